// ConversionRequest.h - one command's request: created by the command
// handler, filled by the range dialog, run by the conversion driver.
#ifndef ZVR_CONVERSION_CONVERSIONREQUEST_H
#define ZVR_CONVERSION_CONVERSIONREQUEST_H

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLog.h"
#include "CommandState.h"
#include "HostNames.h"
#include "Owners.h"
#include "RangeChoice.h"

class IConversionChoices;
class IConversionHost;

struct ConversionRequest {
    ConversionRequest() = default;
    // The range dialog keeps the request's address: it never moves.
    ConversionRequest(const ConversionRequest&) = delete;
    ConversionRequest& operator=(const ConversionRequest&) = delete;

    wchar_t printerName[MAX_PATH] = {};     // filled by FindPdfPrinter
    wchar_t outputPath[MAX_PATH] = {};      // the chosen PDF file
    CBstr workbookFullName;                 // read once by the driver
    CComRef<IDispatch> application;         // _Application
    int32_t sheetCount = 0;                 // Sheets.Count at "Convert to PDF"
    std::vector<int32_t> sheetIndices;      // the sheet list, in conversion order (no cap)
    RangeMode rangeMode = EntireWorkbook;
    int32_t sendByEmail = 0;                // 1 for "Create and email"
    HWND ownerWindow = nullptr;             // active at the command; disabled meanwhile (not owned)
    HINSTANCE moduleInstance = nullptr;     // holds the dialog resource
    IConversionHost* host = nullptr;        // the add-in that started the command (not owned)
    CHostNameCache hostNames;               // the command's resolved member names; cleared at its end
    IConversionChoices* choices = nullptr;  // null: the user answers (InteractiveChoices); not owned
    CCommandRecord record;                  // what the support log says of the command
    // Marks the range dialog as the process's open one while it is open
    // (made at its WM_INITDIALOG, let go at its WM_DESTROY).
    std::optional<COpenRangeDialog> openDialog;
    bool onePdfPerSheet = false;            // ChosenSheets only: each sheet of sheetIndices its own PDF
    std::vector<std::wstring> pdfPaths;     // one PDF per sheet: those made, in order
    // The range dialog, once created. Declared last so that it is destroyed
    // first: the dialog's last messages still read the fields above.
    CWindowOwner dialogWindow;
};

#endif  // ZVR_CONVERSION_CONVERSIONREQUEST_H
