// ScriptConversion.cpp - a macro's conversion: its arguments checked and
// turned into a request and a sheet list, then the conversion driver with
// the call's answers in place of the user's.
#include "ScriptConversion.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "CommandState.h"
#include "ConversionChoices.h"
#include "ConversionDriver.h"
#include "ConversionHost.h"
#include "ConversionRequest.h"
#include "HostIds.h"
#include "Log.h"
#include "Policies.h"
#include "LanguageText.h"
#include "MessageText.h"
#include "OutputFile.h"
#include "ScriptArguments.h"
#include "SetAsideFile.h"
#include "SheetList.h"
#include "UserMessage.h"
#include "WorkbookWalk.h"
#include "resource_strings.h"

using namespace ZvrHost;

namespace {

// The first outcome of a run that is not a success.
struct CFailure {
    HRESULT result = S_OK;
    int32_t textId = 0;
    std::wstring text;     // when set, shown instead of textId's text
    std::wstring detail;   // when set, put into textId's text (a file's path)
};

// The error a ribbon message stands for, and the text a script gets for it:
// a question becomes a statement of its own.
struct CMessageOutcome {
    int32_t messageId;
    HRESULT result;
    int32_t statementId;   // 0: the message's own text
};
constexpr CMessageOutcome kMessageOutcomes[] = {
    {IDS_ZVR_NO_PRINTER, ZVR_E_NO_PRINTER, 0},
    {IDS_ZVR_BLANK_DOCUMENT, ZVR_E_NOTHING_TO_PRINT, 0},
    {IDS_ZVR_SAVE_BEFORE_CONVERT, ZVR_E_NOT_SAVED, IDS_ZVR_SCRIPT_UNSAVED_CHANGES},
    {IDS_ZVR_CANNOT_WRITE_FILE, ZVR_E_CANNOT_WRITE, IDS_ZVR_SCRIPT_CANNOT_WRITE},
    {IDS_ZVR_PRINT_ERROR, ZVR_E_CONVERSION_FAILED, 0},
    {IDS_ZVR_NO_MAIL_CLIENT, ZVR_E_MAIL_FAILED, 0},
};

// The workbook's sheets, in Sheets order, with what the choice needs.
std::vector<CWorkbookSheet> WorkbookSheets(const CHostObject& sheets, long count) {
    std::vector<CWorkbookSheet> all;
    ForEachSheet(sheets, count, [&all](const CWalkedSheet& walked) {
        CWorkbookSheet entry;
        entry.name = walked.sheet.GetString(L"Name");
        entry.worksheet = static_cast<bool>(walked.worksheet);
        entry.visible = walked.visible;
        all.push_back(entry);
        return true;
    });
    return all;
}

bool FileExists(const std::wstring& path, bool* isFolder) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    *isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

// A folder a run of one PDF per sheet may write into: the full path (a
// drive letter, a colon and a separator, or a share "\\server\share") of an
// existing folder, at most 259 units.
bool IsScriptFolder(const std::wstring& path) {
    if (path.empty() || path.size() > MAX_PATH - 1 || path.find(L'\0') != std::wstring::npos) return false;
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const bool drive = path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && separator(path[2]);
    bool share = false;
    if (path.size() > 4 && separator(path[0]) && separator(path[1]) && !separator(path[2])) {
        size_t server = 2;
        while (server < path.size() && !separator(path[server])) ++server;
        share = server + 1 < path.size() && !separator(path[server + 1]);
    }
    if (!drive && !share) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The call's answers to the driver, and the first failure of the run.
class CScriptChoices final : public IConversionChoices, public IUserMessageSink {
public:
    CScriptChoices(const CScriptRequest& request, int32_t documentInfo)
        : m_request(request), m_documentInfo(documentInfo) {}

    const CFailure& Failure() const { return m_failure; }
    void Fail(HRESULT result, int32_t textId) {
        if (FAILED(m_failure.result)) return;
        m_failure.result = result;
        m_failure.textId = textId;
    }

    IUserMessageSink* Messages() override { return this; }
    bool KeepsRangeChoice() override { return false; }
    // The administrator's DocInfo wins over the argument (addinOption has it
    // already when no argument is given); the log says when it overrode one.
    int32_t DocumentInfoOption(int32_t addinOption) override {
        if (m_documentInfo < 0) return addinOption;
        const int32_t fixed = ReadPolicies().DocInfo();
        if (fixed < 0 || fixed == m_documentInfo) return m_documentInfo;
        ZvrLog(kLogDefault, "policy.override", {{"policy", "DocInfo"}, {"argument", "DocumentInformation"},
                                                 {"given", m_documentInfo != 0}, {"used", fixed != 0}});
        return fixed;
    }

    bool SaveWorkbook(const CHostObject&, const CHostObject& workbook, bool hasFileLocation) override {
        if (hasFileLocation && workbook.GetBool(L"Saved")) return true;
        // Saving a workbook that has no file means the host's Save As dialog.
        if (!hasFileLocation) {
            Fail(ZVR_E_NOT_SAVED, IDS_ZVR_SCRIPT_NEVER_SAVED);
            return false;
        }
        if (!m_request.saveChanges) {
            Fail(ZVR_E_NOT_SAVED, IDS_ZVR_SCRIPT_UNSAVED_CHANGES);
            return false;
        }
        try {
            workbook.Call(L"Save");
            return true;
        } catch (const CHostError&) {
            Fail(ZVR_E_NOT_SAVED, IDS_ZVR_SCRIPT_SAVE_FAILED);
            return false;
        }
    }

    int ChooseOutput(const wchar_t*, wchar_t* outputPath) override {
        const std::wstring& path = m_request.outputPath;
        bool isFolder = false;
        const bool exists = FileExists(path, &isFolder);
        // The script's word alone decides, whatever the printer profile says.
        if (exists && !isFolder && !m_request.overwrite) {
            Fail(ZVR_E_FILE_EXISTS, IDS_ZVR_SCRIPT_FILE_EXISTS);
            return 0;
        }
        if (isFolder || !ProveWritable(path)) {
            Fail(ZVR_E_CANNOT_WRITE, IDS_ZVR_SCRIPT_CANNOT_WRITE);
            return 0;
        }
        wmemcpy(outputPath, path.c_str(), path.size());   // fits: checked with the arguments
        outputPath[path.size()] = L'\0';
        return 1;
    }

    void MailUnavailable() override { Fail(ZVR_E_MAIL_FAILED, IDS_ZVR_NO_MAIL_CLIENT); }

    // The folder was checked with the arguments.
    bool ChooseFolder(const wchar_t*, std::wstring* folder) override {
        *folder = m_request.outputPath;
        return true;
    }
    // The script's word alone decides, whatever the printer profile says;
    // the error names the first file that exists.
    bool ReplaceExisting(const std::vector<std::wstring>& existing) override {
        if (m_request.overwrite) return true;
        Fail(ZVR_E_FILE_EXISTS, IDS_ZVR_SCRIPT_FILE_EXISTS_NAMED);
        if (m_failure.textId == IDS_ZVR_SCRIPT_FILE_EXISTS_NAMED) m_failure.detail = existing.front();
        return false;
    }
    bool KeepsEachPdf() override { return false; }

    int Receive(int32_t id, const std::wstring& text, UINT type) override {
        if (!FAILED(m_failure.result)) {
            m_failure.result = ZVR_E_CONVERSION_FAILED;
            m_failure.text = text;
            for (const CMessageOutcome& outcome : kMessageOutcomes) {
                if (outcome.messageId != id) continue;
                m_failure.result = outcome.result;
                if (outcome.statementId) {
                    m_failure.textId = outcome.statementId;
                    m_failure.text.clear();
                }
            }
        }
        // Every question is answered No: the run ends where the user could
        // have said so.
        switch (type & MB_TYPEMASK) {
            case MB_OKCANCEL: return IDCANCEL;
            case MB_YESNO: return IDNO;
            case MB_YESNOCANCEL: return IDCANCEL;
            case MB_RETRYCANCEL: return IDCANCEL;
            default: return IDOK;
        }
    }

private:
    const CScriptRequest& m_request;
    int32_t m_documentInfo;   // -1: the add-in's option
    CFailure m_failure;
};

// A script sees the texts a language file written before them lacks in
// their built-in English.
CScriptOutcome Failed(const CFailure& failure) {
    CScriptOutcome outcome;
    outcome.result = failure.result;
    outcome.textId = failure.textId;
    outcome.description = failure.text.empty() ? LanguageTextOrBuiltIn(failure.textId) : failure.text;
    if (failure.text.empty() && !failure.detail.empty())
        outcome.description = FillPlaceholders(outcome.description, {failure.detail});
    return outcome;
}

CScriptOutcome Failed(HRESULT result, int32_t textId) {
    CFailure failure;
    failure.result = result;
    failure.textId = textId;
    return Failed(failure);
}

// The checks that need no host; 0 or the failure's text id (with *result).
int32_t CheckArguments(const CScriptRequest& request, HRESULT* result, int32_t* documentInfo) {
    *result = ZVR_E_BAD_ARGUMENT;
    if (request.onePdfPerSheet) {
        if (!IsScriptFolder(request.outputPath)) return IDS_ZVR_SCRIPT_BAD_FOLDER;
    } else if (!IsScriptOutputPath(request.outputPath)) {
        return IDS_ZVR_SCRIPT_BAD_PATH;
    }
    *documentInfo = -1;
    if (IsScriptArgumentGiven(request.documentInformation)) {
        bool flag = false;
        if (!DecodeScriptFlag(request.documentInformation, &flag)) return IDS_ZVR_SCRIPT_BAD_OPTION;
        *documentInfo = flag ? 1 : 0;
    }
    return 0;
}

// What a request's arguments ask for, once they are found sound.
struct CScriptRange {
    RangeMode mode = EntireWorkbook;
    std::vector<CSheetWanted> wanted;
    int32_t documentInfo = -1;   // -1: the add-in's option
};

// The argument checks that need no workbook; 0 or the failure's text id
// (with *result).
int32_t DecideScriptRange(const CScriptRequest& request, CScriptRange* range, HRESULT* result) {
    if (int32_t wrong = CheckArguments(request, result, &range->documentInfo)) return wrong;
    *result = ZVR_E_BAD_ARGUMENT;
    if (request.onePdfPerSheet) {
        // Sheets left out: every visible worksheet (found with the workbook).
        range->mode = ChosenSheets;
        if (IsScriptArgumentGiven(request.sheets) &&
            (!DecodeScriptSheets(request.sheets, &range->wanted) || range->wanted.empty()))
            return IDS_ZVR_SCRIPT_BAD_SHEETS;
        return 0;
    }
    std::wstring what;
    const bool whatGiven = IsScriptArgumentGiven(request.what);
    if (whatGiven && !DecodeScriptText(request.what, &what)) return IDS_ZVR_SCRIPT_BAD_WHAT;
    const bool sheetsGiven = IsScriptArgumentGiven(request.sheets);
    if (int32_t wrong = ChooseScriptRange(whatGiven, what, sheetsGiven, &range->mode)) return wrong;
    if (sheetsGiven && !DecodeScriptSheets(request.sheets, &range->wanted)) return IDS_ZVR_SCRIPT_BAD_SHEETS;
    return 0;
}

// The sheet-list file a run wrote, removed again unless the run keeps it.
class CWrittenSheetList {
public:
    CWrittenSheetList() = default;
    CWrittenSheetList(const CWrittenSheetList&) = delete;
    CWrittenSheetList& operator=(const CWrittenSheetList&) = delete;
    ~CWrittenSheetList() {
        if (!m_path.empty()) DeleteFileW(m_path.c_str());
    }
    bool Write(int32_t count, const std::vector<int32_t>& indices) {
        std::wstring path = SheetListFilePath();
        if (!WriteSheetListFile(path, count, indices)) return false;
        m_path = std::move(path);
        return true;
    }
    // A conversion that succeeded leaves the file, as the ribbon's does.
    void Keep() { m_path.clear(); }

private:
    std::wstring m_path;
};

// The call itself; run is the request it fills (and the log reports).
CScriptOutcome RunScript(IConversionHost& host, const CScriptRequest& request, ConversionRequest& run) {
    CWrittenSheetList sheetList;
    try {
        if (CCommandState::Get().MayStart() == ECommandStart::Busy) return Failed(ZVR_E_BUSY, IDS_ZVR_SCRIPT_BUSY);
        if (!host.Application()) return Failed(ZVR_E_DISCONNECTED, IDS_ZVR_SCRIPT_DISCONNECTED);
        CScriptRange range;
        HRESULT argumentError = S_OK;
        if (int32_t wrong = DecideScriptRange(request, &range, &argumentError))
            return Failed(argumentError, wrong);

        // From here on the call is the command under way (asked above: nothing
        // else is being converted).
        const CConversionUnderWay running(run);
        run.application = CComRef<IDispatch>::Retain(host.Application());
        const CHostObject application = CHostObject::Retain(run.application.get(), IID__Application);
        const CHostObject sheets = ActiveWorkbookSheets(application);
        if (!sheets) return Failed(ZVR_E_NO_WORKBOOK, IDS_ZVR_SCRIPT_NO_WORKBOOK);
        run.sheetCount = sheets.GetLong(L"Count");

        int32_t count = 0;
        if (request.onePdfPerSheet && range.wanted.empty()) {
            // Every visible worksheet, in tab order.
            const std::vector<CWorkbookSheet> all = WorkbookSheets(sheets, run.sheetCount);
            for (size_t i = 0; i < all.size(); ++i)
                if (all[i].worksheet && all[i].visible) run.sheetIndices.push_back(static_cast<int32_t>(i + 1));
            count = static_cast<int32_t>(run.sheetIndices.size());
        } else if (range.mode == ChosenSheets) {
            if (int32_t wrong =
                    ResolveScriptSheets(range.wanted, WorkbookSheets(sheets, run.sheetCount), &run.sheetIndices))
                return Failed(ZVR_E_BAD_ARGUMENT, wrong);
            count = static_cast<int32_t>(run.sheetIndices.size());
        } else {
            count = BuildSheetList(range.mode, run.sheetCount, {}, {}, &run.sheetIndices);
        }
        // The same file the range dialog writes, in the same form.
        if (!sheetList.Write(count, run.sheetIndices)) return Failed(ZVR_E_CONVERSION_FAILED, IDS_ZVR_PRINT_ERROR);

        CScriptChoices choices(request, range.documentInfo);
        run.rangeMode = range.mode;
        run.onePdfPerSheet = request.onePdfPerSheet;
        run.sendByEmail = request.sendByEmail ? 1 : 0;
        run.moduleInstance = host.ModuleInstance();
        run.host = &host;
        run.choices = &choices;
        // No owner: nothing is disabled while the script's conversion runs.
        run.ownerWindow = nullptr;

        int reached = 0;
        try {
            reached = RunConversion(run);
        } catch (const CHostError&) {
            choices.Fail(ZVR_E_HOST_FAILED, IDS_ZVR_SCRIPT_HOST_FAILED);
        }
        if (!FAILED(choices.Failure().result) && !reached) {
            // The driver ended without a word: the workbook went away meanwhile.
            choices.Fail(ZVR_E_NO_WORKBOOK, IDS_ZVR_SCRIPT_NO_WORKBOOK);
        }
        if (FAILED(choices.Failure().result)) return Failed(choices.Failure());
        sheetList.Keep();
        CScriptOutcome outcome;
        outcome.pdfPath = run.outputPath;
        outcome.pdfPaths = run.pdfPaths;
        return outcome;
    } catch (const CHostError&) {
        return Failed(ZVR_E_HOST_FAILED, IDS_ZVR_SCRIPT_HOST_FAILED);
    } catch (...) {
        CScriptOutcome outcome;
        outcome.result = E_OUTOFMEMORY;
        return outcome;
    }
}

}  // namespace

CScriptOutcome RunScriptConversion(IConversionHost& host, const CScriptRequest& request) {
    CScriptOutcome outcome;
    try {
        const CPolicies policies = BeginCommandLog();
        auto conversion = std::make_unique<ConversionRequest>();
        ConversionRequest& run = *conversion;
        run.record.source = "script";
        run.sendByEmail = request.sendByEmail ? 1 : 0;
        // Refused before anything is looked at: the administrator turned
        // e-mail off.
        if (request.sendByEmail && policies.EmailDisabled())
            outcome = Failed(ZVR_E_EMAIL_DISABLED, IDS_ZVR_EMAIL_DISABLED_SCRIPT);
        else
            outcome = RunScript(host, request, run);
        run.record.written = SUCCEEDED(outcome.result);
        LogCommandOutcome(run, outcome.result, outcome.textId);
    } catch (...) {
        outcome = CScriptOutcome();
        outcome.result = E_OUTOFMEMORY;
    }
    return outcome;
}
