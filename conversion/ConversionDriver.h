// ConversionDriver.h - runs one conversion request from the saved options to
// the hand-over to the conversion library (and e-mail).
#ifndef ZVR_CONVERSION_CONVERSIONDRIVER_H
#define ZVR_CONVERSION_CONVERSIONDRIVER_H

struct ConversionRequest;

// 1 once the conversion step was reached, 0 when the run ended before it
// (the caller then deletes the sheet-list file). The request is being
// converted while it runs (CConversionUnderWay); 0 at once, with nothing
// done, while another request is being converted.
int RunConversion(ConversionRequest& request);

#endif  // ZVR_CONVERSION_CONVERSIONDRIVER_H
