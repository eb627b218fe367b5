// PdfPrinter.cpp - printer discovery and properties. Not written yet: no
// printer is ever found.
#include "PdfPrinter.h"

int FindPdfPrinter(wchar_t* name) {
    if (name) name[0] = L'\0';
    return 0;
}

DWORD ShowPrinterProperties() { return ERROR_INVALID_PRINTER_NAME; }
