// ConversionSteps.cpp - the host, registry and profile steps of a run.
#include "ConversionSteps.h"

#include "HostIds.h"
#include "PrinterProfile.h"
#include "UserMessage.h"
#include "WorkbookWalk.h"
#include "resource_strings.h"

using namespace ZvrHost;

// Carries out the run's steps that touch the host, the printer profile and the cursor. The driver
// asks here whether a visible worksheet would print at all, then has the workbook saved, and later
// reads the profile's texts for the job. A false from either of the first two ends the run; a host
// error in the page check passes through to the caller.
bool HasPrintableContent(const CHostObject& application, const CHostObject& workbook, int32_t majorVersion) {
    const CHostObject sheets = workbook.GetObj(L"Sheets", IID_Sheets);
    const long count = sheets.GetLong(L"Count");
    long pages = 0;
    ForEachVisibleWorksheet(sheets, count, [&](long, const CHostObject& worksheet) {
        if (majorVersion >= kPagesObjectVersion) {
            const CHostObject pageSetup = worksheet.GetObj(L"PageSetup");
            const CHostObject pageList = pageSetup.GetObj(DISPID_PageSetup_Pages);
            pages = pageList.GetLong(DISPID_Pages_Count);
        } else {
            // A count the macro could not tell is no page.
            pages = MacroPageCount(application, worksheet.GetString(L"Name"), 0);
        }
        // True goes on to the next sheet. Stopping at the first sheet with a page matters because
        // pages holds only the latest count: sheets of 0, 3 and 0 pages end the walk at 3.
        return pages < 1;
    });
    return pages >= 1;
}

bool SaveForConversion(const CHostObject& application, const CHostObject& workbook, bool hasFileLocation) {
    // A new, unchanged workbook can report Saved without having a file, so both conditions are
    // needed.
    if (workbook.GetBool(L"Saved") && hasFileLocation) return true;
    if (ShowLanguageMessage(IDS_ZVR_SAVE_BEFORE_CONVERT, MB_OKCANCEL) != IDOK) return false;
    try {
        if (hasFileLocation) {
            workbook.Call(L"Save");
            return true;
        }
        const CHostObject dialog = application.GetObj(L"FileDialog", IID_FileDialog, {msoFileDialogSaveAs});
        dialog.Put(L"InitialFileName", workbook.GetString(L"Name"));
        const CVariant shown = dialog.Call(L"Show");
        // Show returns 0 on Cancel; otherwise nothing is saved until Execute runs.
        if (dialog.ToLong(shown.get(), L"Show") == 0) return false;
        dialog.Call(L"Execute");
        return true;
    } catch (const CHostError&) {
        return false;
    }
}

CProfileJobTexts ReadProfileJobTexts() {
    CProfileJobTexts texts;
    CPrinterProfileReader profile;
    auto text = [&profile](const char* key) {
        CZV_WideText value = profile.Text("DocumentInfo", key);
        return std::wstring(ZV_AsWide(value.c_str()), static_cast<size_t>(value.GetLength()));
    };
    if (profile.Integer("DocumentInfo", "AddDocInfo", 0) != 0) {
        texts.title = text("DocTitle");
        texts.subject = text("DocSubject");
        texts.author = text("DocAuthor");
        texts.keywords = text("DocKeyWords");
        texts.creator = text("DocCreator");
    }
    // Read whatever AddDocInfo says, since PDF/A does not depend on the document texts.
    texts.pdfA1b = profile.Integer(kProfileGeneral, kProfilePdfA1b, 0);
    return texts;
}

// SetCursor returns the cursor it replaces, which the destructor puts back, even when an exception
// leaves the scope.
CWaitCursor::CWaitCursor() : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
CWaitCursor::~CWaitCursor() { SetCursor(m_previous); }
