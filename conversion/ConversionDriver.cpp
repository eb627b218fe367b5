// ConversionDriver.cpp - one conversion run, from the saved options to the
// hand-over to the conversion library and e-mail. Host errors are not caught
// here, except those of the saving calls (ConversionSteps.cpp): they reach
// the "Convert to PDF" handler, which stops them.
#include "ConversionDriver.h"

#include "CommandState.h"
#include "ConversionChoices.h"
#include "ConversionHost.h"
#include "ConversionJob.h"
#include "ConversionRequest.h"
#include "ConversionSteps.h"
#include "Convertor.h"
#include "DocumentInfo.h"
#include "FolderPicker.h"
#include "HostIds.h"
#include "LanguageText.h"
#include "Mail.h"
#include "MessageText.h"
#include "OutputFile.h"
#include "PdfPrinter.h"
#include "PerSheetConversion.h"
#include "PrinterProfile.h"
#include "RangeChoice.h"
#include "SetAsideFile.h"
#include "UserMessage.h"
#include "WorkbookWalk.h"
#include "resource_strings.h"

using namespace ZvrHost;

namespace {

class CInteractiveChoices final : public IConversionChoices {
public:
    IUserMessageSink* Messages() override { return nullptr; }
    bool KeepsRangeChoice() override { return true; }
    int32_t DocumentInfoOption(int32_t addinOption) override { return addinOption; }
    bool SaveWorkbook(const CHostObject& application, const CHostObject& workbook, bool hasFileLocation) override {
        return SaveForConversion(application, workbook, hasFileLocation);
    }
    int ChooseOutput(const wchar_t* workbookFullName, wchar_t* outputPath) override {
        return ChooseOutputFile(workbookFullName, outputPath);
    }
    // No message: the command ends with the PDF written.
    void MailUnavailable() override {}

    // The picker is titled as the Save As dialog is.
    bool ChooseFolder(const wchar_t* workbookFullName, std::wstring* folder) override {
        HWND owner = GetForegroundWindow();
        HRESULT error = S_OK;
        const FolderChoice choice = ChooseOutputFolder(owner ? owner : GetDesktopWindow(), PickerStartFolder(workbookFullName),
                                                       LanguageText(IDS_ZVR_CAPTION), folder, &error);
        if (choice == FolderChoice::kFailed)
            ShowLanguageMessage(FillPlaceholders(LanguageTextOrBuiltIn(IDS_ZVR_FOLDER_DIALOG_FAILED),
                                                 {std::to_wstring(static_cast<unsigned long>(error))}),
                                MB_OK | MB_SETFOREGROUND);
        return choice == FolderChoice::kChosen;
    }
    // With "Overwrite" in the printer profile nothing is asked, as the Save
    // As dialog asks nothing then.
    bool ReplaceExisting(const std::vector<std::wstring>& existing) override {
        CPrinterProfileReader profile;
        if (profile.Integer(kProfileGeneral, "Overwrite", 0) != 0) return true;
        const std::wstring text =
            FillPlaceholders(LanguageTextOrBuiltIn(IDS_ZVR_FILES_EXIST), {std::to_wstring(existing.size())});
        return ShowLanguageMessage(text, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
    }
    bool KeepsEachPdf() override { return true; }
};

}  // namespace

IConversionChoices& InteractiveChoices() {
    static CInteractiveChoices choices;
    return choices;
}

int RunConversion(ConversionRequest& request) {
    IConversionHost* host = request.host;
    const CConversionUnderWay running(request);
    if (!host || !running) return 0;
    IConversionChoices& choices = request.choices ? *request.choices : InteractiveChoices();
    const CUserMessageRedirect messages(choices.Messages());
    host->SaveAddinSettings();
    if (choices.KeepsRangeChoice()) StoreRangeChoice(request.rangeMode);
    // The printer comes before any look at the workbook.
    if (!FindPdfPrinter(request.printerName)) {
        ShowLanguageMessage(IDS_ZVR_NO_PRINTER, MB_OK);
        return 0;
    }
    if (!request.application) return 0;
    const CHostObject application = CHostObject::Retain(request.application.get(), IID__Application);
    const CHostObject workbook = ActiveWorkbookOf(application);
    if (!workbook) return 0;
    const int32_t majorVersion = ParseMajorVersion(application.GetString(L"Version"));
    if (!HasPrintableContent(application, workbook, majorVersion)) {
        ShowLanguageMessage(IDS_ZVR_BLANK_DOCUMENT, MB_OK);
        return 0;
    }

    // The full name is read once, before saving: a workbook saved under a
    // new name below still converts under the name read here.
    request.workbookFullName = workbook.GetBstr(L"FullName");
    const wchar_t* sourcePath = request.workbookFullName.text();
    if (!choices.SaveWorkbook(application, workbook, HasFileLocation(sourcePath))) return 0;
    if (request.onePdfPerSheet && request.rangeMode == ChosenSheets)
        return RunOnePdfPerSheet(request, choices, workbook, sourcePath);

    // An existing PDF of the chosen name is moved aside until the new one is
    // there; whatever ends the run before that gives it back.
    CSetAsideFile previous;
    for (;;) {
        if (!choices.ChooseOutput(sourcePath, request.outputPath)) return 0;
        if (previous.SetAside(request.outputPath)) break;
        if (ShowLanguageMessage(IDS_ZVR_CANNOT_WRITE_FILE, MB_YESNO | MB_SETFOREGROUND) != IDYES) return 0;
    }

    ConversionJob job;
    PrepareConversionJob(job, sourcePath, request.outputPath, LanguageText(IDS_ZVR_VERSION));
    ApplyProfileTexts(job, ReadProfileJobTexts());
    const int32_t documentInfo = choices.DocumentInfoOption(host->DocInfoOption());
    if (documentInfo) CollectDocumentProperties(host->Application(), job);
    ApplyJobOptions(job, documentInfo);

    int converted = 0;
    {
        // The library prints on this thread and blocks the host meanwhile.
        CWaitCursor wait;
        converted = InvokeConvertor(job);
    }
    // Without the new file in its place the old one is back, and there is
    // nothing to send.
    converted = previous.Finish(converted != 0) ? 1 : 0;
    request.record.written = converted != 0;
    // After a failure that the library reported there is no PDF to send.
    if (request.sendByEmail == 1 && converted) {
        if (!SendPdfByMail(request.outputPath)) choices.MailUnavailable();
        request.sendByEmail = 0;
    }
    return 1;
}
