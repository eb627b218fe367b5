// ScriptConversion.h - a conversion asked for by a macro or script: the
// ribbon's conversion driver, run with the call's arguments as its answers,
// without any window, each outcome the ribbon would show as a message
// reported as an error of its own.
#ifndef ZVR_CONVERSION_SCRIPTCONVERSION_H
#define ZVR_CONVERSION_SCRIPTCONVERSION_H

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

class IConversionHost;

// The errors a call reports, one per outcome (the README lists them for
// script writers).
constexpr HRESULT ZVR_E_NO_PRINTER = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0201);
constexpr HRESULT ZVR_E_NOTHING_TO_PRINT = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0202);
constexpr HRESULT ZVR_E_NOT_SAVED = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0203);
constexpr HRESULT ZVR_E_CANNOT_WRITE = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0204);
constexpr HRESULT ZVR_E_CONVERSION_FAILED = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0205);
constexpr HRESULT ZVR_E_MAIL_FAILED = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0206);
constexpr HRESULT ZVR_E_BAD_ARGUMENT = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0207);
constexpr HRESULT ZVR_E_FILE_EXISTS = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0208);
constexpr HRESULT ZVR_E_BUSY = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0209);
constexpr HRESULT ZVR_E_NO_WORKBOOK = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x020A);
constexpr HRESULT ZVR_E_HOST_FAILED = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x020B);
constexpr HRESULT ZVR_E_DISCONNECTED = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x020C);
constexpr HRESULT ZVR_E_EMAIL_DISABLED = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x020D);   // by policy

// A call's arguments as they came. A VARIANT that is VT_EMPTY, or VT_ERROR
// with DISP_E_PARAMNOTFOUND (an omitted optional argument), was not given;
// they are decoded as ScriptArguments.h says, never trusted for their type.
struct CScriptRequest {
    std::wstring outputPath;                       // CreatePdfPerSheet: the folder
    bool onePdfPerSheet = false;                   // CreatePdfPerSheet: no What; Sheets left out: every visible worksheet
    const VARIANT* what = nullptr;                 // a text; null: not given
    const VARIANT* sheets = nullptr;               // an array of names and positions, or one of them
    const VARIANT* documentInformation = nullptr;  // True/False; not given: the add-in's option
    bool sendByEmail = false;
    bool overwrite = false;                        // false: an existing file is an error and stays untouched
    bool saveChanges = false;                      // false: unsaved changes are an error, never a question
};

// What the call ends with: S_OK and the PDF's full path, or one of the
// errors above with the text to show for it (the same text, from the same
// language, as the ribbon's message for that outcome; the built-in English
// one for a text the loaded language lacks).
struct CScriptOutcome {
    HRESULT result = S_OK;
    int32_t textId = 0;   // the description's text number (0: none)
    std::wstring description;
    std::wstring pdfPath;
    std::vector<std::wstring> pdfPaths;   // CreatePdfPerSheet: the PDFs, in the sheets' order
};

// Converts the host's active workbook for a macro's call through the same
// driver as the ribbon; with onePdfPerSheet, one PDF per sheet into the
// folder, all or nothing (a failure leaves no PDF of the call and every file
// it would have replaced as it was). Shows no window and never disables one; while it or
// any other conversion runs, a further call is refused with ZVR_E_BUSY. A
// call that fails leaves no sheet-list file behind and opens nothing; the
// range choice the range dialog remembers is never changed. Never throws.
CScriptOutcome RunScriptConversion(IConversionHost& host, const CScriptRequest& request);

#endif  // ZVR_CONVERSION_SCRIPTCONVERSION_H
