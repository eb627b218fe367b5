// PdfPrinter.h - finding the PDF printer by its driver name, and its
// printing-preferences dialog.
#ifndef ZVR_PRINTER_PDFPRINTER_H
#define ZVR_PRINTER_PDFPRINTER_H

#include <windows.h>
#include <winspool.h>

// The driver the printer product installs its PDF printer on. Printers are
// recognised by it, exactly and case-sensitively, never by their own name.
extern const wchar_t kPdfPrinterDriverName[];

// 1 when a printer on the product's driver is installed and can be opened;
// name (260 units) then holds its printer name. 0 otherwise: the buffer is
// then empty, or holds the name of the printer that would not open.
// A printer whose name does not fit the 260 units counts as not on the
// driver; nothing is ever written past name[259].
int FindPdfPrinter(wchar_t* name);

// The choice FindPdfPrinter makes over the spooler's records, in their
// order: the index of the first record on the product's driver whose name
// fits 260 units (terminator included), copied into name; -1 with name
// emptied when there is none. Records with a null driver or printer name are
// passed over.
int SelectPdfPrinter(const PRINTER_INFO_2W* records, DWORD count, wchar_t* name);

// Shows the PDF printer's printing preferences, owned by the calling
// thread's active window; 0 on success (OK and Cancel alike), otherwise the
// Win32 error code that the failing call left. Shows no message of its own;
// the device mode the sheet returns is not kept.
DWORD ShowPrinterProperties();

#endif  // ZVR_PRINTER_PDFPRINTER_H
