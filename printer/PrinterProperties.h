// PrinterProperties.h - the printing-preferences dialog of the PDF printer.
#ifndef ZVR_PRINTER_PRINTERPROPERTIES_H
#define ZVR_PRINTER_PRINTERPROPERTIES_H

#include <windows.h>

// Shows the PDF printer's printing preferences; 0 on success, otherwise the
// thread's last Win32 error code. Shows no message of its own.
DWORD ShowPrinterProperties();

#endif  // ZVR_PRINTER_PRINTERPROPERTIES_H
