// Convertor.h - hands a job to the printer product's conversion library,
// runs its printer plug-in and opens the PDF.
#ifndef ZVR_PRINTER_CONVERTOR_H
#define ZVR_PRINTER_CONVERTOR_H

struct ConversionJob;

// 1 when the conversion was not reported as failed, 0 after a failure
// message.
int InvokeConvertor(const ConversionJob& job);

#endif  // ZVR_PRINTER_CONVERTOR_H
