// PdfPrinter.h - finding the PDF printer by its driver name, and its
// printing-preferences dialog.
#ifndef ZVR_PRINTER_PDFPRINTER_H
#define ZVR_PRINTER_PDFPRINTER_H

#include <windows.h>

// 1 when a printer on the product's driver is installed and can be opened;
// name (260 units) then holds its printer name. 0 otherwise.
int FindPdfPrinter(wchar_t* name);

// Shows the PDF printer's printing preferences; 0 on success, otherwise the
// thread's last Win32 error code. Shows no message of its own.
DWORD ShowPrinterProperties();

#endif  // ZVR_PRINTER_PDFPRINTER_H
