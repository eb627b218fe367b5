// ConversionRequest.h - one command's request: created by the command
// handler, filled by the range dialog, run by the conversion driver.
#ifndef ZVR_CONVERSION_CONVERSIONREQUEST_H
#define ZVR_CONVERSION_CONVERSIONREQUEST_H

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <vector>

class IConversionHost;

enum RangeMode : int32_t { EntireWorkbook = 0, ChosenSheets = 1, Selection = 2 };

struct ConversionRequest {
    ConversionRequest() = default;
    ~ConversionRequest() {
        // A range dialog still open works on this request: it goes first.
        if (dialogWindow && IsWindow(dialogWindow)) DestroyWindow(dialogWindow);
        if (workbookFullName) SysFreeString(workbookFullName);
        if (application) application->Release();
    }
    ConversionRequest(const ConversionRequest&) = delete;
    ConversionRequest& operator=(const ConversionRequest&) = delete;

    HWND dialogWindow = nullptr;            // the range dialog, once created
    wchar_t printerName[MAX_PATH] = {};     // filled by FindPdfPrinter
    wchar_t outputPath[MAX_PATH] = {};      // the chosen PDF file
    BSTR workbookFullName = nullptr;        // owned; read once by the driver
    IDispatch* application = nullptr;       // counted reference to _Application
    int32_t sheetCount = 0;                 // Sheets.Count at "Convert to PDF"
    std::vector<int32_t> sheetIndices;      // the sheet list, in conversion order (no cap)
    int32_t rangeMode = EntireWorkbook;
    int32_t sendByEmail = 0;                // 1 for "Create and email"
    HWND ownerWindow = nullptr;             // active at the command; disabled meanwhile
    HINSTANCE moduleInstance = nullptr;     // holds the dialog resource
    IConversionHost* host = nullptr;        // the add-in that started the command (not owned)
};

#endif  // ZVR_CONVERSION_CONVERSIONREQUEST_H
