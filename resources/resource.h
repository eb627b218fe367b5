// resource.h - identifiers of the module's own resources.
#ifndef ZVR_RESOURCES_RESOURCE_H
#define ZVR_RESOURCES_RESOURCE_H

// Registration script (type "REGISTRY", ANSI text).
#define IDR_ZVREXCELADDIN 105
// The type library's and its interface's keys as the system's type-library
// registration writes them; used where that registration cannot be (for one
// user) and by the installer packages.
#define IDR_ZVREXCELADDIN_TYPELIB 106

// Type libraries (type "TYPELIB"): the registered one, and the host
// interfaces' one, loaded by index as "<module path>\2".
#define IDTL_ZVREXCELADDIN 1
#define IDTL_HOSTPARTS 2

// Ribbon pictures, 32 x 32, 32 bits per pixel.
#define IDB_BITMAP4 204   // Settings
#define IDB_BITMAP5 205   // Create and email
#define IDB_BITMAP1 5202  // Create PDF

// The conversion-range dialog and its controls.
#define IDD_RANGE_DIALOG 218
#define IDC_RANGE_PDF_LIST 203        // "Sheets in PDF"
#define IDC_RANGE_ADD 204             // "Add >"
#define IDC_RANGE_REMOVE 205          // "< Remove"
#define IDC_RANGE_ADD_ALL 206         // "Add All >>"
#define IDC_RANGE_ENTIRE 207          // "Entire Workbook"
#define IDC_RANGE_SELECTION 208       // "Selection"
#define IDC_RANGE_SHEETS 209          // "Sheet(s)"
#define IDC_RANGE_EXCEL_LIST 210      // "Sheets in Excel"
#define IDC_RANGE_CANCEL 211          // "Cancel"
#define IDC_RANGE_CONVERT 212         // "Convert to PDF"

// The progress window of a run of one PDF per sheet, and the range
// dialog's "One PDF per sheet" check box.
#define IDD_PROGRESS_DIALOG 219
#define IDC_PROGRESS_STEP 220         // "Sheet i of n"
#define IDC_PROGRESS_SHEET 221        // the sheet's name
#define IDC_RANGE_PER_SHEET 213       // "One PDF per sheet"

// Faces of the legacy toolbar buttons and menu items: 16 x 16, 24 bits per
// pixel; the document-information item's 48 x 48, 8 bits per pixel.
#define IDB_FACE_CREATE_PDF 207
#define IDB_FACE_CREATE_AND_EMAIL 208
#define IDB_FACE_SETTINGS 209
#define IDB_FACE_DOCINFO 222

#endif  // ZVR_RESOURCES_RESOURCE_H
