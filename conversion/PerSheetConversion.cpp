// PerSheetConversion.cpp - one PDF per sheet.
#include "PerSheetConversion.h"

#include <memory>
#include <string>
#include <vector>

#include "ConversionChoices.h"
#include "ConversionHost.h"
#include "ConversionJob.h"
#include "ConversionRequest.h"
#include "ConversionSteps.h"
#include "Convertor.h"
#include "DocumentInfo.h"
#include "HostIds.h"
#include "LanguageText.h"
#include "Mail.h"
#include "MessageText.h"
#include "ProgressWindow.h"
#include "SetAsideFile.h"
#include "SheetFileNames.h"
#include "SheetList.h"
#include "UserMessage.h"
#include "resource_strings.h"

using namespace ZvrHost;

namespace {

// Copied unit by unit: both character types are 16 bits wide on Windows, so surrogate pairs pass
// through unchanged.
std::u16string U16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// False for a missing path and for a folder, so only files that exist reach the question about
// replacing them.
bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Takes the message a failing conversion shows, to show it as part of the
// run's own message.
class CCapturedMessage final : public IUserMessageSink {
public:
    int Receive(int32_t, const std::wstring& text, UINT) override {
        // The first text wins and later ones are dropped; the caller gets IDOK as if the user had
        // closed the box.
        if (m_text.empty()) m_text = text;
        return IDOK;
    }
    const std::wstring& Text() const { return m_text; }

private:
    std::wstring m_text;
};

// The folder and the PDFs' paths: until a folder whose names fit and whose
// files can be written is chosen, or the run ends (false).
bool ChoosePaths(ConversionRequest& request, IConversionChoices& choices, const wchar_t* sourcePath,
                 const std::wstring& workbookName, const std::vector<std::wstring>& sheetNames,
                 std::vector<std::wstring>* paths) {
    std::vector<std::u16string> sheetParts;
    for (const std::wstring& name : sheetNames) sheetParts.push_back(U16(name));
    for (;;) {
        std::wstring folder;
        if (!choices.ChooseFolder(sourcePath, &folder)) return false;
        std::vector<std::u16string> built;
        // When the paths cannot be built, the write test is skipped and the user gets the same
        // question as for a file that cannot be written.
        bool writable = BuildSheetFilePaths(U16(folder), U16(workbookName), sheetParts, &built);
        // Refilled on each round, so a rejected folder leaves no paths behind for the next one.
        paths->clear();
        for (const std::u16string& path : built) paths->push_back(Wide(path));
        for (size_t i = 0; writable && i < paths->size(); ++i) writable = ProveWritable((*paths)[i]);
        if (writable) return true;
        // Yes: another folder.
        if (ShowLanguageMessage(IDS_ZVR_CANNOT_WRITE_FILE, MB_YESNO | MB_SETFOREGROUND) != IDYES) return false;
    }
}

}  // namespace

// Asks everything first (folder, then replacing), converts the sheets one after the other, then
// reports, opens the folder and mails. Returns 0 when the run ends before the first conversion and
// 1 once the loop has run, even if a sheet failed or the user cancelled; request.pdfPaths then
// tells which PDFs were made.
int RunOnePdfPerSheet(ConversionRequest& request, IConversionChoices& choices, const CHostObject& workbook,
                      const wchar_t* sourcePath) {
    request.pdfPaths.clear();
    const std::vector<int32_t> positions = request.sheetIndices;
    // The code below uses paths[0], so a run without sheets must end here.
    if (positions.empty()) {
        ShowLanguageMessage(IDS_ZVR_BLANK_DOCUMENT, MB_OK);
        return 0;
    }
    const CHostObject sheets = workbook.GetObj(L"Sheets", IID_Sheets);
    // sheetNames and paths follow the order of positions: index k means the same sheet in all
    // three.
    std::vector<std::wstring> sheetNames;
    for (int32_t position : positions)
        sheetNames.push_back(sheets.GetObj(L"Item", IID_IDispatch, {CHostArg(static_cast<long>(position))}).GetString(L"Name"));
    const std::wstring workbookName = workbook.GetString(L"Name");

    std::vector<std::wstring> paths;
    if (!ChoosePaths(request, choices, sourcePath, workbookName, sheetNames, &paths)) return 0;
    std::vector<std::wstring> existing;
    for (const std::wstring& path : paths)
        if (IsFile(path)) existing.push_back(path);
    if (!existing.empty() && !choices.ReplaceExisting(existing)) return 0;

    // All or nothing: every file the run will replace is set aside before
    // the first conversion and settled when the last one is over.
    const bool keepsEach = choices.KeepsEachPdf();
    std::vector<std::unique_ptr<CSetAsideFile>> wholeRun;
    if (!keepsEach) {
        for (const std::wstring& path : paths) {
            wholeRun.push_back(std::make_unique<CSetAsideFile>());
            if (!wholeRun.back()->SetAside(path)) {
                ShowLanguageMessage(IDS_ZVR_CANNOT_WRITE_FILE, MB_YESNO | MB_SETFOREGROUND);
                return 0;
            }
        }
    }

    // The job of a single conversion, its document information read once.
    ConversionJob job;
    IConversionHost* host = request.host;
    const int32_t documentInfo = choices.DocumentInfoOption(host->DocInfoOption());
    // The first path only fills the job for now: each pass of the loop puts its own path into
    // outputPath. The other settings are shared by all sheets.
    PrepareConversionJob(job, sourcePath, paths[0].c_str(), LanguageText(IDS_ZVR_VERSION));
    ApplyProfileTexts(job, ReadProfileJobTexts());
    if (documentInfo) CollectDocumentProperties(host->Application(), job);
    ApplyJobOptions(job, documentInfo);

    std::unique_ptr<CProgressWindow> progress;
    // Only a run that keeps each PDF gets the window, and with it the means to cancel; an
    // all-or-nothing run therefore ends only by success or failure.
    if (keepsEach && positions.size() > 1)
        progress = std::make_unique<CProgressWindow>(request.moduleInstance, request.ownerWindow,
                                                     static_cast<int>(positions.size()), LanguageTextOrBuiltIn(IDS_ZVR_PROGRESS_STEP));
    const std::wstring sheetList = SheetListFilePath();
    // The sheet count stands for "no failure", since a real index is always below it. With three
    // sheets and the second failing, failedAt is 1.
    size_t failedAt = positions.size();
    bool cancelled = false;
    std::wstring failure;
    for (size_t k = 0; k < positions.size(); ++k) {
        // Asked between sheets only, so a conversion that has begun runs to its end and the PDFs
        // made so far stay listed.
        if (progress && progress->Cancelled()) {
            cancelled = true;
            break;
        }
        if (progress) progress->ShowSheet(static_cast<int>(k + 1), sheetNames[k]);
        // What ends a sheet without the library's word: said as the library's
        // failures are (a macro's call takes it as its error).
        auto fail = [&](int32_t messageId, UINT type, int32_t statementId) {
            if (keepsEach)
                failure = LanguageTextOrBuiltIn(statementId);
            else
                ShowLanguageMessage(messageId, type);
        };
        bool converted = false;
        CSetAsideFile previous;
        // The list is written anew in each pass with this one position, ahead of the conversion,
        // so that each PDF gets its own sheet.
        if (!WriteSheetListFile(sheetList, 1, {positions[k]})) {
            fail(IDS_ZVR_PRINT_ERROR, MB_OK, IDS_ZVR_PRINT_ERROR);
        } else if (!previous.SetAside(paths[k])) {
            fail(IDS_ZVR_CANNOT_WRITE_FILE, MB_YESNO, IDS_ZVR_SCRIPT_CANNOT_WRITE);
        } else {
            CopyJobText(paths[k], job.outputPath);
            CCapturedMessage captured;
            // Declared after captured and so destroyed before it: the redirect never outlives the
            // sink it points to.
            const CUserMessageRedirect redirect(keepsEach ? &captured : nullptr);
            CWaitCursor wait;
            // Finish learns whether the conversion worked, and its own result decides whether the
            // sheet counts. kNever keeps single PDFs from opening during the run; the folder is
            // opened at the end instead.
            converted = previous.Finish(InvokeConvertor(job, EOpenAfter::kNever) != 0);
            failure = captured.Text();
        }
        if (!converted) {
            failedAt = k;
            break;
        }
        // Reached only by a converted sheet, so the list's size is also the number of finished
        // PDFs given in the messages below.
        request.pdfPaths.push_back(paths[k]);
    }
    // The progress window goes before any closing message is shown.
    progress.reset();

    if (!keepsEach) {
        // failedAt alone decides here, because cancelling needs the progress window, which this
        // kind of run never has.
        const bool whole = failedAt == positions.size();
        for (auto& previous : wholeRun) previous->Finish(whole);
        if (!whole) {
            // Nothing of the run stays: its PDFs are gone with the files it
            // set aside back in their place.
            request.pdfPaths.clear();
            return 1;
        }
    } else if (failedAt < positions.size()) {
        // If the second of three sheets fails, the values are that sheet's name and "1", the
        // number of PDFs already made.
        std::wstring text = FillPlaceholders(LanguageTextOrBuiltIn(IDS_ZVR_SHEET_FAILED),
                                             {sheetNames[failedAt], std::to_wstring(request.pdfPaths.size())});
        // The cause comes first, then a blank line and the summary; without a captured text the
        // summary stands alone.
        if (!failure.empty()) text = failure + L"\n\n" + text;
        ShowLanguageMessage(text, MB_OK | MB_ICONWARNING);
    } else if (cancelled) {
        ShowLanguageMessage(FillPlaceholders(LanguageTextOrBuiltIn(IDS_ZVR_PER_SHEET_CANCELLED),
                                             {std::to_wstring(request.pdfPaths.size())}),
                            MB_OK | MB_ICONINFORMATION);
    }

    if (!request.pdfPaths.empty()) {
        if (ProfileOpensFiles()) {
            // The folder as chosen: without the separator, except a drive's root.
            const std::wstring& first = request.pdfPaths[0];
            // "D:\Out\Plan.pdf" gives "D:\Out", but "D:\Plan.pdf" gives "D:", which Windows takes
            // as the current folder of that drive, so the backslash is put back.
            std::wstring folder = first.substr(0, first.find_last_of(L"\\/"));
            if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
            OpenFolder(folder.c_str());
        }
        if (request.sendByEmail == 1) {
            if (!SendPdfsByMail(request.pdfPaths)) choices.MailUnavailable();
            // Cleared even when mailing failed, so the request no longer asks for mail after this
            // run; a run without PDFs leaves it as it was.
            request.sendByEmail = 0;
        }
    }
    return 1;
}
