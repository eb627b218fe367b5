// driver_test.cpp - whole conversion runs against the stand-in Excel and the
// stand-in printer product installed in the prefix, with the windows they
// show answered as a person would, and a run for every host call made to
// fail in turn.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BL_Language.h"
#include "ConversionDriver.h"
#include "ConversionRequest.h"
#include "HostError.h"
#include "conversion_test_support.h"
#include "dialog_driver.h"
#include "fake_excel.h"
#include "printer_product_install.h"
#include "resource_strings.h"

namespace {

const wchar_t kNoPrinter[] = L"Can't find Zarvo BriskenPDF Printer.";
const wchar_t kBlank[] = L"Can't print blank excel document";
const wchar_t kSaveQuestion[] =
    L"Your document needs to be saved before converting. \nDo you wish to save the document and continue?";

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new CModuleTextsEnvironment);

// A request as the command handler makes it and the range dialog fills it.
std::unique_ptr<ConversionRequest> MakeRequest(IDispatch* application, CTestConversionHost& host, HWND owner) {
    auto request = std::make_unique<ConversionRequest>();
    request->application = CComRef<IDispatch>::Retain(application);
    request->host = &host;
    request->ownerWindow = owner;
    request->moduleInstance = GetModuleHandleW(nullptr);
    return request;
}

struct CRunOutcome {
    int result = 0;
    bool raised = false;
    HRESULT error = S_OK;
};

// What the "Convert to PDF" click does around the driver: the host window
// stays disabled while the driver runs, a host error that leaves it is
// stopped, and the window is enabled again.
CRunOutcome RunAsConvertClick(ConversionRequest& request, HWND owner) {
    CRunOutcome outcome;
    EnableWindow(owner, FALSE);
    try {
        outcome.result = RunConversion(request);
    } catch (const CHostError& error) {
        outcome.raised = true;
        outcome.error = error.Result();
    }
    EnableWindow(owner, TRUE);
    return outcome;
}

// --- without the printer product

class DriverWithoutPrinterTest : public testing::Test {
protected:
    CRangeChoiceGuard m_range;
    CProfileGuard m_profile;
    CHostWindow m_window;
};

TEST_F(DriverWithoutPrinterTest, PrinterIsCheckedBeforeAnyLookAtTheWorkbook) {
    for (const auto& printer : printer_product::LocalPrinters())
        ASSERT_NE(printer.second, printer_product::kDriverName) << "a printer on the driver was left installed";
    // The range choice is stored first, whatever follows; a value outside
    // the three that the dialog read goes back as it came.
    for (RangeMode mode : {Selection, ChosenSheets, EntireWorkbook, static_cast<RangeMode>(7)}) {
        SCOPED_TRACE(mode);
        m_range.Delete();
        auto excel = MakeExcel(L"[application]\nWorkbooks = no\n");
        ASSERT_TRUE(excel);
        CTestConversionHost host(excel->Application());
        auto request = MakeRequest(excel->Application(), host, m_window.get());
        request->rangeMode = mode;
        CWindowScript script(g_szCaption, {Press(IDOK)});
        const CRunOutcome outcome = RunAsConvertClick(*request, m_window.get());
        ASSERT_TRUE(script.Finish()) << Utf8Text(script.Missing());
        EXPECT_EQ(outcome.result, 0);
        EXPECT_FALSE(outcome.raised);
        EXPECT_EQ(script.Seen()[0].text, kNoPrinter);
        EXPECT_EQ(host.m_saves, 1);
        DWORD type = 0, value = 99, size = 0;
        ASSERT_TRUE(m_range.Read(&type, &value, &size));
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(value, static_cast<DWORD>(mode));
        // Nothing was asked of the host at all.
        EXPECT_TRUE(excel->Calls().empty()) << Utf8Text(excel->CallLogText());
        EXPECT_EQ(request->workbookFullName.get(), nullptr);
        request.reset();
        EXPECT_EQ(excel->OutstandingReferences(), 0);
    }
}

// --- with the printer product installed

class DriverTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        Install({{L"General", L"OpenFile", L"0"}, {L"General", L"Overwrite", L"1"}});
    }
    void Install(const std::vector<printer_product::ProfileEntry>& profile,
                 const std::vector<std::pair<std::string, std::string>>& results = {}, bool writeProfile = true) {
        m_install.reset();
        printer_product::ProductSetup setup;
        setup.installFolder = m_dir.File(L"product");
        setup.profile = profile;
        setup.results = results;
        setup.writeProfile = writeProfile;
        // Without a profile the PDF is opened: by the recorder, not a viewer.
        setup.pdfRecorder = true;
        m_install = std::make_unique<printer_product::CInstall>(setup);
        ASSERT_TRUE(m_install->Ok()) << Utf8Text(m_install->Error());
    }
    // One run answered by a person who goes on; what was shown, in order.
    CRunOutcome Run(CFakeExcel& excel, CTestConversionHost& host, std::vector<CWindowSeen>* seen,
                    ConversionRequest** kept = nullptr, const std::wstring& output = L"out.pdf") {
        m_request = MakeRequest(excel.Application(), host, m_window.get());
        if (m_prepare) m_prepare(*m_request);
        if (kept) *kept = m_request.get();
        // A folder picker (one PDF per sheet) is answered with the test's folder.
        CWindowResponder responder(g_szCaption, m_dir.File(output), m_dir.Path());
        const CRunOutcome outcome = RunAsConvertClick(*m_request, m_window.get());
        *seen = responder.Stop();
        return outcome;
    }

    CRangeChoiceGuard m_range;
    CProfileGuard m_profile;   // the install writes its own and puts this one back
    CTempFolder m_dir;
    CHostWindow m_window;
    std::unique_ptr<printer_product::CInstall> m_install;
    // Holds a reference on its stand-in application: reset it before the
    // stand-in goes.
    std::unique_ptr<ConversionRequest> m_request;
    // What the range dialog would have set in Run's request, if anything.
    std::function<void(ConversionRequest&)> m_prepare;
};

TEST_F(DriverTest, EndsAtTheFirstMissingPieceWithItsMessageOrSilently) {
    const struct {
        const char* name;
        std::wstring description;
        std::vector<std::wstring> shown;   // message texts, in order ("save as": the dialog)
        int result;
    } cases[] = {
        {"no workbooks collection", L"[application]\nWorkbooks = no\n", {}, 0},
        {"no active workbook", L"[application]\nActiveWorkbook = 0\n[workbook]\n", {}, 0},
        {"chart sheets only", L"[workbook]\nFullName = C:\\B\\a.xlsx\n[sheet]\nKind = chart\n", {kBlank}, 0},
        {"only the hidden sheet has pages", L"[workbook]\nFullName = C:\\B\\a.xlsx\n[sheet]\nPages = 0\n[sheet]\nVisible = hidden\n",
         {kBlank}, 0},
        {"version 11, no page by the macro", L"[application]\nVersion = 11.0\n[workbook]\nFullName = C:\\B\\a.xlsx\n[sheet]\nPages = 0\n",
         {kBlank}, 0},
        {"Save As of the host cancelled", L"[workbook]\nFullName = Book1\nSaved = no\n[sheet]\n[filedialog]\nShow = 0\n",
         {kSaveQuestion}, 0},
        {"everything there", L"[workbook]\nFullName = C:\\B\\a.xlsx\n[sheet]\n", {L"save as"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto excel = MakeExcel(c.description);
        ASSERT_TRUE(excel);
        CTestConversionHost host(excel->Application());
        std::vector<CWindowSeen> seen;
        const CRunOutcome outcome = Run(*excel, host, &seen);
        EXPECT_FALSE(outcome.raised) << Hex(outcome.error);
        EXPECT_EQ(outcome.result, c.result);
        std::vector<std::wstring> shown;
        for (const CWindowSeen& s : seen) shown.push_back(s.kind == CWindowStep::kSaveAs ? L"save as" : s.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(VisibleWindowsOfThisProcess(m_window.get()).empty());
        m_request.reset();
        EXPECT_EQ(excel->OutstandingReferences(), 0);
    }
}

TEST_F(DriverTest, NoApplicationEndsSilently) {
    CTestConversionHost host(nullptr);
    auto request = MakeRequest(nullptr, host, m_window.get());
    CWindowResponder responder(g_szCaption, m_dir.File(L"out.pdf"));
    const CRunOutcome outcome = RunAsConvertClick(*request, m_window.get());
    EXPECT_TRUE(responder.Stop().empty());
    EXPECT_EQ(outcome.result, 0);
    EXPECT_FALSE(outcome.raised);
}

TEST_F(DriverTest, FullNameIsReadOnceBeforeTheWorkbookIsSaved) {
    auto excel = MakeExcel(L"[workbook]\nFullName = Book1\nSaved = no\n[sheet]\n[filedialog]\nSaveAs = " +
                      m_dir.File(L"Saved.xlsx") + L"\n");
    ASSERT_TRUE(excel);
    CTestConversionHost host(excel->Application());
    std::vector<CWindowSeen> seen;
    ConversionRequest* request = nullptr;
    const CRunOutcome outcome = Run(*excel, host, &seen, &request);
    EXPECT_EQ(outcome.result, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, kSaveQuestion);
    // The host saved the workbook under its new name, but the run goes on
    // with the name it read before.
    EXPECT_EQ(excel->WorkbookFullName(), m_dir.File(L"Saved.xlsx"));
    EXPECT_EQ(excel->FileDialogInitialFileName(), L"Book1");
    EXPECT_EQ(seen[1].kind, CWindowStep::kSaveAs);
    EXPECT_EQ(seen[1].text, L"Book1.pdf");
    EXPECT_STREQ(request->workbookFullName.get(), L"Book1");
    EXPECT_EQ(Invocations(*excel, L"_Workbook.FullName").size(), 1u);
    EXPECT_STREQ(request->outputPath, m_dir.File(L"out.pdf").c_str());
    m_request.reset();
    EXPECT_EQ(excel->OutstandingReferences(), 0);
}

TEST_F(DriverTest, SaveQuestionAnsweredCancelEndsWithNothingChosen) {
    auto excel = MakeExcel(L"[workbook]\nFullName = C:\\B\\a.xlsx\nSaved = no\n[sheet]\n");
    ASSERT_TRUE(excel);
    CTestConversionHost host(excel->Application());
    auto request = MakeRequest(excel->Application(), host, m_window.get());
    CWindowScript script(g_szCaption, {Press(IDCANCEL)});
    const CRunOutcome outcome = RunAsConvertClick(*request, m_window.get());
    ASSERT_TRUE(script.Finish());
    EXPECT_EQ(script.Seen()[0].text, kSaveQuestion);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(Invocations(*excel, L"_Workbook.Save").empty());
    EXPECT_STREQ(request->outputPath, L"");
    EXPECT_TRUE(VisibleWindowsOfThisProcess(m_window.get()).empty());
}

TEST_F(DriverTest, OutputFileCancelledEndsTheRun) {
    auto excel = MakeExcel(L"[workbook]\nFullName = C:\\B\\a.xlsx\n[sheet]\n");
    ASSERT_TRUE(excel);
    CTestConversionHost host(excel->Application());
    auto request = MakeRequest(excel->Application(), host, m_window.get());
    CWindowScript script(g_szCaption, {CancelSaveAs()});
    const CRunOutcome outcome = RunAsConvertClick(*request, m_window.get());
    ASSERT_TRUE(script.Finish());
    EXPECT_EQ(script.Seen()[0].text, L"a.pdf");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(m_install->Calls("convertor").empty());
}

// --- the job handed over, read back from the stand-in conversion library

struct CJobTexts {
    std::wstring title, subject, author, keywords, creator;
    int32_t docInfo = 0;
    int32_t pdfA1b = 0;
};

// The record as the library must receive it, every byte in place.
std::string ExpectedJob(const std::wstring& source, const std::wstring& output, const CJobTexts& t) {
    std::string job;
    job += Field(source, 520);
    job += Field(output, 520);
    job += std::string(8, '\0');
    job += Int32(1);
    job += Int32(0);
    job += Int32(t.docInfo);
    job += Int32(3);
    job += std::string(512, '\0');
    job += Field(t.title, 400);
    job += Field(t.subject, 400);
    job += Field(t.author, 200);
    job += Field(t.keywords, 1000);
    job += Field(t.creator, 400);
    job += Field(BuiltInText(IDS_ZVR_VERSION), 400);
    job += Int32(t.pdfA1b);
    return job;
}

// The first offset at which two records differ, for the failure message.
std::string FirstDifference(const std::string& got, const std::string& expected) {
    for (size_t i = 0; i < got.size() && i < expected.size(); ++i)
        if (got[i] != expected[i]) return "first difference at offset " + std::to_string(i);
    return got.size() == expected.size() ? "equal" : "sizes differ";
}

TEST_F(DriverTest, JobReachesTheLibraryWithEveryFieldInPlace) {
    const std::wstring source = L"C:\\Books\\Q1 Sales.xlsx";
    const std::vector<printer_product::ProfileEntry> profileTexts = {
        {L"DocumentInfo", L"DocTitle", L"Profile title"},     {L"DocumentInfo", L"DocSubject", L"Profile subject"},
        {L"DocumentInfo", L"DocAuthor", L"Profile author"},   {L"DocumentInfo", L"DocKeyWords", L"Profile keywords"},
        {L"DocumentInfo", L"DocCreator", L"Profile creator"},
    };
    auto with = [&](std::vector<printer_product::ProfileEntry> entries) {
        entries.insert(entries.end(), profileTexts.begin(), profileTexts.end());
        entries.push_back({L"General", L"OpenFile", L"0"});
        return entries;
    };
    const struct {
        const char* name;
        std::vector<printer_product::ProfileEntry> profile;
        bool writeProfile;
        int32_t option;
        const wchar_t* properties;
        CJobTexts expected;
    } cases[] = {
        {"option off, profile texts not asked for", with({{L"DocumentInfo", L"AddDocInfo", L"0"}}), true, 0,
         L"Title = Workbook title\n", {L"", L"", L"", L"", L"", 0, 0}},
        {"option off, profile texts and PDF/A asked for",
         with({{L"DocumentInfo", L"AddDocInfo", L"1"}, {L"General", L"PDFA1B", L"1"}}), true, 0,
         L"Title = Workbook title\n",
         {L"Profile title", L"Profile subject", L"Profile author", L"Profile keywords", L"Profile creator", 0, 1}},
        {"option on: the workbook's texts, an empty title included", with({{L"DocumentInfo", L"AddDocInfo", L"1"}}), true, 1,
         L"Author = Workbook author\nKeywords = a, b\n",
         {L"", L"", L"Workbook author", L"a, b", L"Zarvo Corporation", 1, 0}},
        {"no profile file", {}, false, 0, L"Title = Workbook title\n", {L"", L"", L"", L"", L"", 0, 0}},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Install(c.profile, {}, c.writeProfile);
        auto excel = MakeExcel(L"[workbook]\nFullName = " + source + L"\n[sheet]\nPages = 2\n[properties]\n" + c.properties);
        ASSERT_TRUE(excel);
        CTestConversionHost host(excel->Application());
        host.m_docInfo = c.option;
        std::vector<CWindowSeen> seen;
        const std::wstring output = L"job" + std::to_wstring(++run) + L".pdf";
        const CRunOutcome outcome = Run(*excel, host, &seen, nullptr, output);
        EXPECT_FALSE(outcome.raised) << Hex(outcome.error);
        EXPECT_EQ(outcome.result, 1);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, L"Q1 Sales.pdf");
        const std::string job = m_install->LastJob();
        const std::string expected = ExpectedJob(source, m_dir.File(output), c.expected);
        ASSERT_EQ(job.size(), 4380u);
        EXPECT_TRUE(job == expected) << FirstDifference(job, expected);
        // Named to the PDF printer first, then converted, and the PDF is there.
        const std::vector<std::string> calls = m_install->Calls("convertor");
        std::string convert;
        for (const std::string& line : calls)
            if (line.rfind("Convert(", 0) == 0) convert = line;
        EXPECT_NE(convert.find("printer=\"Zarvo BriskenPDF Printer\""), std::string::npos) << convert;
        EXPECT_NE(convert.find("pdf=written -> 0"), std::string::npos) << convert;
        EXPECT_TRUE(FileExistsAt(m_dir.File(output)));
        m_request.reset();
        EXPECT_EQ(excel->OutstandingReferences(), 0);
    }
}

// --- replacing an existing PDF

TEST_F(DriverTest, AnExistingPdfIsReplacedOnlyByANewOne) {
    const std::wstring pdf = m_dir.File(L"out.pdf");
    const std::string old = "%PDF-1.4 the old report";
    const struct {
        const char* name;
        const wchar_t* convertor;
        const char* convert;
        bool replaced;
        bool partial = false;   // the failing library leaves the start of a PDF
    } rows[] = {
        {"no conversion library", L"none", "0", false},
        {"the library fails", L"full", "7", false},
        {"the library fails after writing part of the file", L"full", "7", false, true},
        {"the library finds nothing to print", L"full", "-55", false},
        {"the library converts", L"full", "0", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_install.reset();
        printer_product::ProductSetup setup;
        setup.installFolder = m_dir.File(L"product");
        setup.profile = {{L"General", L"OpenFile", L"0"}, {L"General", L"Overwrite", L"1"}};
        setup.convertor = row.convertor;
        setup.results = {{"Convert", row.convert}, {"ConvertPartial", row.partial ? "yes" : "no"}};
        m_install = std::make_unique<printer_product::CInstall>(setup);
        ASSERT_TRUE(m_install->Ok()) << Utf8Text(m_install->Error());
        ASSERT_TRUE(WriteFileAt(pdf, old));
        const std::vector<std::wstring> before = FolderEntries(m_dir.Path());
        auto excel = MakeExcel(L"[workbook]\nFullName = C:\\B\\a.xlsx\n[sheet]\n");
        ASSERT_TRUE(excel);
        CTestConversionHost host(excel->Application());
        std::vector<CWindowSeen> seen;
        const CRunOutcome outcome = Run(*excel, host, &seen);
        EXPECT_FALSE(outcome.raised);
        EXPECT_EQ(outcome.result, 1);
        // The Save As dialog, and a message after a failure.
        EXPECT_EQ(seen.size(), row.replaced ? 1u : 2u);
        if (row.partial) {
            const std::vector<std::string> calls = m_install->Calls("convertor");
            ASSERT_FALSE(calls.empty());
            bool partial = false;
            for (const std::string& line : calls) partial |= line.find(" pdf=partial -> 7") != std::string::npos;
            EXPECT_TRUE(partial) << "the library wrote no part of the file";
        }
        EXPECT_EQ(FolderEntries(m_dir.Path()), before);
        const std::string bytes = ReadFileAt(pdf);
        if (row.replaced) {
            EXPECT_EQ(bytes.compare(0, 8, "%PDF-1.7"), 0) << bytes.substr(0, 40);
        } else {
            EXPECT_EQ(bytes, old);
        }
        m_request.reset();
        EXPECT_EQ(excel->OutstandingReferences(), 0);
    }
}

// --- one PDF per sheet

// A workbook whose file is a description the stand-in library prints from:
// North, South, a chart, a hidden sheet, West.
std::wstring PerSheetBook(const std::wstring& fullName) {
    return L"[workbook]\nFullName = " + fullName +
           L"\n[sheet]\nName = North\nA1 = North figures\n[sheet]\nName = South\nA1 = South figures\n"
           L"[sheet]\nName = Plot\nKind = chart\n[sheet]\nName = Old\nVisible = hidden\n"
           L"[sheet]\nName = West\nA1 = West figures\n";
}

class DriverPerSheetTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        m_book = m_dir.File(L"Q3 Report.xlsx");
        m_out = m_dir.File(L"out");
        ASSERT_TRUE(CreateDirectoryW(m_out.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(m_dir.File(L"beside the workbook").c_str(), nullptr));
        ASSERT_TRUE(WriteFileAt(m_book, Utf8Text(PerSheetBook(m_book))));
        m_excel = MakeExcel(PerSheetBook(m_book));
        ASSERT_TRUE(m_excel);
        m_host.m_application = m_excel->Application();
    }
    void TearDown() override {
        m_request.reset();
        if (m_excel) {
            EXPECT_EQ(m_excel->OutstandingReferences(), 0);
        }
        RemoveDirectoryW(m_dir.File(L"beside the workbook").c_str());
        for (const std::wstring& name : FolderEntries(m_out)) DeleteFileW((m_out + L"\\" + name).c_str());
        RemoveDirectoryW(m_out.c_str());
    }
    // A per-sheet request for these positions, run with the windows answered
    // by script (the folder picker, messages); what the library converted.
    CRunOutcome RunPerSheet(const std::vector<int32_t>& positions, std::vector<CWindowStep> steps,
                            std::vector<CWindowSeen>* seen) {
        m_request = MakeRequest(m_excel->Application(), m_host, m_window.get());
        m_request->rangeMode = ChosenSheets;
        m_request->onePdfPerSheet = true;
        m_request->sheetIndices = positions;
        m_install->ClearCallLog();
        CWindowScript script(g_szCaption, std::move(steps), 30000);
        const CRunOutcome outcome = RunAsConvertClick(*m_request, m_window.get());
        EXPECT_TRUE(script.Finish()) << Utf8Text(script.Missing());
        *seen = script.Seen();
        return outcome;
    }
    // The output= and sheets= of each Convert call, in order.
    std::vector<std::string> Converted() {
        std::vector<std::string> out;
        for (const std::string& line : m_install->Calls("convertor")) {
            if (line.rfind("Convert(", 0) != 0) continue;
            const size_t output = line.find(" output=\""), sheets = line.find(" sheets=");
            const std::string path = line.substr(output + 9, line.find('"', output + 9) - output - 9);
            const std::string name = path.substr(path.rfind("\\\\") + 2);
            out.push_back(name + " " + line.substr(sheets + 8, line.find(' ', sheets + 8) - sheets - 8) +
                          (line.find("pdf=written") != std::string::npos ? " written" : " not written"));
        }
        return out;
    }
    std::wstring Out(const std::wstring& name) const { return m_out + L"\\" + name; }

    std::wstring m_book, m_out;
    std::unique_ptr<CFakeExcel> m_excel;
    CTestConversionHost m_host;
};

TEST_F(DriverPerSheetTest, EachSheetBecomesItsOwnPdfInTheUsersOrder) {
    std::vector<CWindowSeen> seen;
    const CRunOutcome outcome = RunPerSheet({5, 1, 2}, {PickFolder(m_out)}, &seen);
    EXPECT_FALSE(outcome.raised) << Hex(outcome.error);
    EXPECT_EQ(outcome.result, 1);
    // The picker started in the workbook's folder: it listed its folder.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, CWindowStep::kFolder);
    EXPECT_NE(seen[0].folder.find(L"beside the workbook"), std::wstring::npos) << Utf8Text(seen[0].folder);
    // One conversion of one sheet each, named after it, in the given order.
    EXPECT_EQ(Converted(), (std::vector<std::string>{"Q3 Report - West.pdf 5 written", "Q3 Report - North.pdf 1 written",
                                                     "Q3 Report - South.pdf 2 written"}));
    EXPECT_EQ(m_request->pdfPaths,
              (std::vector<std::wstring>{Out(L"Q3 Report - West.pdf"), Out(L"Q3 Report - North.pdf"), Out(L"Q3 Report - South.pdf")}));
    EXPECT_EQ(FolderEntries(m_out), (std::vector<std::wstring>{L"Q3 Report - North.pdf", L"Q3 Report - South.pdf",
                                                               L"Q3 Report - West.pdf"}));
    // The document information of a single conversion, read once.
    EXPECT_EQ(Invocations(*m_excel, L"_Workbook.BuiltinDocumentProperties").size(), 1u);
    EXPECT_TRUE(IsWindowEnabled(m_window.get()));
    EXPECT_TRUE(VisibleWindowsOfThisProcess(m_window.get()).empty()) << "the progress window is gone";
}

TEST_F(DriverPerSheetTest, ExistingFilesAreAskedAboutOnceUnlessTheProfileOverwrites) {
    const std::string old = "%PDF-1.4 last quarter";
    ASSERT_TRUE(WriteFileAt(Out(L"Q3 Report - North.pdf"), old));
    ASSERT_TRUE(WriteFileAt(Out(L"Q3 Report - West.pdf"), old));
    Install({{L"General", L"OpenFile", L"0"}});
    std::vector<CWindowSeen> seen;
    // No: nothing is converted, nothing changes.
    RunPerSheet({1, 2, 5}, {PickFolder(m_out), Press(IDNO)}, &seen);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, L"2 of the PDF files exist already in this folder.\nDo you want to replace them?");
    EXPECT_TRUE(Converted().empty());
    EXPECT_EQ(ReadFileAt(Out(L"Q3 Report - North.pdf")), old);
    EXPECT_EQ(FolderEntries(m_out), (std::vector<std::wstring>{L"Q3 Report - North.pdf", L"Q3 Report - West.pdf"}));
    // Yes: all three made, the two old ones replaced, asked once.
    RunPerSheet({1, 2, 5}, {PickFolder(m_out), Press(IDYES)}, &seen);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(Converted().size(), 3u);
    EXPECT_EQ(ReadFileAt(Out(L"Q3 Report - North.pdf")).compare(0, 8, "%PDF-1.7"), 0);
    EXPECT_EQ(FolderEntries(m_out).size(), 3u);
    // With Overwrite in the profile nothing is asked.
    Install({{L"General", L"OpenFile", L"0"}, {L"General", L"Overwrite", L"1"}});
    RunPerSheet({1, 2, 5}, {PickFolder(m_out)}, &seen);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(Converted().size(), 3u);
}

TEST_F(DriverPerSheetTest, AFailingSheetEndsTheRunKeepingThePdfsBeforeIt) {
    ASSERT_TRUE(WriteFileAt(Out(L"Q3 Report - South.pdf"), "%PDF-1.4 old South"));
    Install({{L"General", L"OpenFile", L"0"}, {L"General", L"Overwrite", L"1"}},
            {{"ConvertFailsAt", "2"}, {"ConvertPartial", "yes"}});
    std::vector<CWindowSeen> seen;
    const CRunOutcome outcome = RunPerSheet({1, 2, 5}, {PickFolder(m_out), Press(IDOK)}, &seen);
    EXPECT_EQ(outcome.result, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, L"An unexpected error occurred while printing the file\n\nThe PDF of sheet \"South\" could "
                            L"not be made. 1 PDF file(s) made before it are in the folder.");
    EXPECT_EQ(Converted(), (std::vector<std::string>{"Q3 Report - North.pdf 1 written", "Q3 Report - South.pdf 2 not written"}));
    // North stays, South is the old one as it was, West was never started.
    EXPECT_EQ(m_request->pdfPaths, std::vector<std::wstring>{Out(L"Q3 Report - North.pdf")});
    EXPECT_EQ(FolderEntries(m_out), (std::vector<std::wstring>{L"Q3 Report - North.pdf", L"Q3 Report - South.pdf"}));
    EXPECT_EQ(ReadFileAt(Out(L"Q3 Report - South.pdf")), "%PDF-1.4 old South");
}

TEST_F(DriverPerSheetTest, CancelAfterTheSecondOfFiveKeepsTwo) {
    ASSERT_TRUE(WriteFileAt(m_book, Utf8Text(PerSheetBook(m_book))));
    Install({{L"General", L"OpenFile", L"0"}, {L"General", L"Overwrite", L"1"}}, {{"ConvertDelayMs", "400"}});
    // A person presses Cancel while the second sheet converts.
    std::thread person([] {
        HWND progress = WaitForWindow(L"BriskenPDF Creator", 20000);
        if (!progress) return;
        for (int i = 0; i < 400; ++i) {
            // Read as the screen shows it: asking the busy window would wait
            // for the run to look at its messages.
            wchar_t step[64] = {};
            InternalGetWindowText(GetDlgItem(progress, 220), step, 64);
            if (std::wstring(step) == L"Sheet 2 of 5") {
                PressButton(progress, IDCANCEL);
                return;
            }
            Sleep(10);
        }
    });
    std::vector<CWindowSeen> seen;
    const CRunOutcome outcome = RunPerSheet({1, 2, 5, 1, 2}, {PickFolder(m_out), Press(IDOK)}, &seen);
    person.join();
    EXPECT_EQ(outcome.result, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, L"Cancelled. 2 PDF file(s) were made.");
    EXPECT_EQ(Converted().size(), 2u);
    EXPECT_EQ(FolderEntries(m_out), (std::vector<std::wstring>{L"Q3 Report - North.pdf", L"Q3 Report - South.pdf"}));
    EXPECT_TRUE(IsWindowEnabled(m_window.get()));
}

TEST_F(DriverPerSheetTest, TheFolderIsOpenedOnceAndNoPdf) {
    Install({{L"General", L"OpenFile", L"1"}, {L"General", L"Overwrite", L"1"}});
    std::vector<CWindowSeen> seen;
    RunPerSheet({1, 2, 5}, {PickFolder(m_out)}, &seen);
    EXPECT_EQ(Converted().size(), 3u);
    printer_product::WaitForPdfRecorders();
    const std::vector<std::string> opened = m_install->Calls("opener");
    ASSERT_EQ(opened.size(), 1u);
    std::string quoted;
    for (char ch : Utf8Text(m_out)) quoted += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    EXPECT_EQ(opened[0].rfind("open \"" + quoted + "\" show=", 0), 0u) << opened[0];
    EXPECT_EQ(opened[0].find(".pdf"), std::string::npos) << opened[0];
}

TEST_F(DriverPerSheetTest, CancellingThePickerEndsTheRun) {
    std::vector<CWindowSeen> seen;
    const CRunOutcome outcome = RunPerSheet({1, 2}, {CancelFolder()}, &seen);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(Converted().empty());
    EXPECT_TRUE(FolderEntries(m_out).empty());
}

// --- after the conversion: the wait cursor, and e-mail

TEST_F(DriverTest, WaitCursorShowsWhileTheLibraryRunsAndGoesAfter) {
    const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    for (const char* convert : {"0", "7", "-55"}) {
        SCOPED_TRACE(std::string("Convert returns ") + convert);
        Install({{L"General", L"OpenFile", L"0"}, {L"General", L"Overwrite", L"1"}}, {{"Convert", convert}});
        auto excel = MakeExcel(L"[workbook]\nFullName = C:\\B\\a.xlsx\n[sheet]\n");
        ASSERT_TRUE(excel);
        CTestConversionHost host(excel->Application());
        std::vector<CWindowSeen> seen;
        SetCursor(LoadCursorW(nullptr, IDC_CROSS));
        const CRunOutcome outcome = Run(*excel, host, &seen);
        EXPECT_EQ(outcome.result, 1);
        // The library saw the wait cursor on its thread.
        std::string convertLine;
        for (const std::string& line : m_install->Calls("convertor"))
            if (line.rfind("Convert(", 0) == 0) convertLine = line;
        EXPECT_NE(convertLine.find(" cursor=wait "), std::string::npos) << convertLine;
        // A failure message shows over it with its own arrow; afterwards the
        // wait cursor is gone.
        EXPECT_EQ(seen.size(), convert[0] == '0' ? 1u : 2u);
        EXPECT_NE(GetCursor(), wait);
        m_request.reset();
        EXPECT_EQ(excel->OutstandingReferences(), 0);
    }
}

std::wstring SystemMapi() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\mapi32.dll";
}

// The stand-in Simple MAPI in the system folder while the object lives; the
// tests using it run with the library override set (CMakeLists.txt).
class CStandInMapi {
public:
    CStandInMapi() {
        m_existed = GetFileAttributesW(SystemMapi().c_str()) != INVALID_FILE_ATTRIBUTES;
        m_bytes = printer_product::ReadFileBytes(SystemMapi());
        const std::wstring built = printer_product::WindowsPath(ZVR_MAPI_DIR) + L"\\wide\\mapi32.dll";
        m_ok = CopyFileW(built.c_str(), SystemMapi().c_str(), FALSE) != FALSE;
    }
    ~CStandInMapi() {
        if (m_existed) {
            printer_product::WriteFileBytes(SystemMapi(), m_bytes);
        } else {
            DeleteFileW(SystemMapi().c_str());
        }
    }
    bool Ok() const { return m_ok; }

private:
    bool m_ok = false;
    bool m_existed = false;
    std::string m_bytes;
};

TEST_F(DriverTest, MailAfterAConversionThatWasNotReportedFailed) {
    CStandInMapi mapi;
    ASSERT_TRUE(mapi.Ok());
    const std::wstring record = m_dir.File(L"mapi.log");
    SetEnvironmentVariableW(L"ZVR_MAPI_RECORD", record.c_str());
    const struct {
        const char* name;
        const char* convert;
        int32_t email;
        bool mailed;
        int32_t emailAfter;
    } cases[] = {
        {"Create and email", "0", 1, true, 0},
        {"Create and email, conversion failed", "7", 1, false, 1},
        {"Create and email, blank workbook", "-55", 1, false, 1},
        {"Create PDF", "0", 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(record.c_str());
        Install({{L"General", L"OpenFile", L"0"}, {L"General", L"Overwrite", L"1"}}, {{"Convert", c.convert}});
        auto excel = MakeExcel(L"[workbook]\nFullName = C:\\B\\a.xlsx\n[sheet]\n");
        ASSERT_TRUE(excel);
        CTestConversionHost host(excel->Application());
        std::vector<CWindowSeen> seen;
        ConversionRequest* request = nullptr;
        m_request = MakeRequest(excel->Application(), host, m_window.get());
        request = m_request.get();
        request->sendByEmail = c.email;
        CRunOutcome outcome;
        {
            CWindowResponder responder(g_szCaption, m_dir.File(L"out.pdf"));
            outcome = RunAsConvertClick(*request, m_window.get());
            seen = responder.Stop();
        }
        // The conversion step was reached either way.
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(request->sendByEmail, c.emailAfter);
        const std::string log = printer_product::ReadFileBytes(record);
        const bool mailed = log.find("MAPISendMailW(") != std::string::npos;
        EXPECT_EQ(mailed, c.mailed) << log;
        if (c.mailed) {
            std::string quoted;
            for (char ch : Utf8Text(m_dir.File(L"out.pdf"))) quoted += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
            EXPECT_NE(log.find("path=\"" + quoted + "\" name=\"out.pdf\""), std::string::npos) << log;
            EXPECT_NE(log.find("found=yes"), std::string::npos) << log;
        }
        if (HWND compose = FindWindowW(L"Static", L"Compose message")) DestroyWindow(compose);
        m_request.reset();
        EXPECT_EQ(excel->OutstandingReferences(), 0);
    }
    SetEnvironmentVariableW(L"ZVR_MAPI_RECORD", nullptr);
}

TEST_F(DriverPerSheetTest, CreateAndEmailSendsOneMessageWithEveryPdf) {
    CStandInMapi mapi;
    ASSERT_TRUE(mapi.Ok());
    const std::wstring record = m_dir.File(L"mapi.log");
    SetEnvironmentVariableW(L"ZVR_MAPI_RECORD", record.c_str());
    m_request = MakeRequest(m_excel->Application(), m_host, m_window.get());
    m_request->rangeMode = ChosenSheets;
    m_request->onePdfPerSheet = true;
    m_request->sheetIndices = {2, 5, 1};
    m_request->sendByEmail = 1;
    CRunOutcome outcome;
    {
        CWindowScript script(g_szCaption, {PickFolder(m_out)}, 30000);
        outcome = RunAsConvertClick(*m_request, m_window.get());
        EXPECT_TRUE(script.Finish()) << Utf8Text(script.Missing());
    }
    SetEnvironmentVariableW(L"ZVR_MAPI_RECORD", nullptr);
    if (HWND compose = FindWindowW(L"Static", L"Compose message")) DestroyWindow(compose);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(m_request->sendByEmail, 0);
    const std::string log = printer_product::ReadFileBytes(record);
    size_t sends = 0;
    for (size_t at = 0; (at = log.find("MAPISendMailW(", at)) != std::string::npos; ++at) ++sends;
    EXPECT_EQ(sends, 1u) << log;
    EXPECT_NE(log.find(" files=3 "), std::string::npos) << log;
    size_t at = 0;
    for (const wchar_t* name : {L"Q3 Report - South.pdf", L"Q3 Report - West.pdf", L"Q3 Report - North.pdf"}) {
        at = log.find("name=\"" + Utf8Text(name) + "\"", at);
        EXPECT_NE(at, std::string::npos) << Utf8Text(name) << " in order:\n" << log;
    }
}

// --- every host call failed in turn

struct CSweepScenario {
    const char* name;
    const wchar_t* description;
    int32_t docInfo;
    std::vector<int32_t> onePdfPerSheet;   // the sheets of a run of one PDF per sheet; empty: one PDF
};

const CSweepScenario kSweepScenarios[] = {
    // Pages object, a chart and a hidden sheet skipped, saved in place,
    // document properties read.
    {"pages object and document properties",
     L"[application]\nVersion = 16.0\n[workbook]\nFullName = C:\\Books\\Q1.xlsx\nSaved = no\n"
     L"[sheet]\nKind = chart\n[sheet]\nVisible = hidden\n[sheet]\nName = Data\nPages = 2\n"
     L"[properties]\nTitle = T\nAuthor = A\nSubject = S\nKeywords = K\n",
     1, {}},
    // The page-count macro, a never-saved workbook saved through the host's
    // Save As dialog, no document properties.
    {"macro and the host's Save As",
     L"[application]\nVersion = 11.0\n[workbook]\nFullName = Book1\nSaved = no\n"
     L"[sheet]\nName = Empty\nPages = 0\n[sheet]\nName = Full\nPages = 1\n",
     0, {}},
    // One PDF per sheet: the sheets' and the workbook's names, the
    // document properties read once.
    {"one PDF per sheet",
     L"[application]\nVersion = 16.0\n[workbook]\nFullName = C:\\Books\\Q1.xlsx\n"
     L"[sheet]\nName = Data\nPages = 2\n[sheet]\nName = Other\n[properties]\nTitle = T\n",
     1, {2, 1}},
};

// The PDFs in folder and their bytes.
std::vector<std::pair<std::wstring, std::string>> PdfsIn(const std::wstring& folder) {
    std::vector<std::pair<std::wstring, std::string>> pdfs;
    for (const std::wstring& name : FolderEntries(folder))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, L".pdf") == 0)
            pdfs.emplace_back(name, ReadFileAt(folder + L"\\" + name));
    return pdfs;
}

// The host calls of a run that can be made to fail, in order: the
// stand-in's key, which call with that key it is, and whether it belongs to
// the save step (whose failures end the run quietly).
struct CCallSite {
    std::wstring key;
    int nth;
    std::wstring text;
    bool saving;
};

std::vector<CCallSite> FailableCalls(const std::vector<CFakeCall>& calls) {
    // The save step runs from the Saved read to the last Save, FileDialog
    // or Execute call.
    size_t savedRead = calls.size(), lastSaving = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const CFakeCall& call = calls[i];
        if (call.kind == L"names") continue;
        if (call.member == L"Saved" && savedRead == calls.size()) savedRead = i;
        if (call.member == L"Save" || call.member == L"FileDialog" || call.object == L"FileDialog") lastSaving = i;
    }
    std::vector<CCallSite> sites;
    for (size_t i = 0; i < calls.size(); ++i) {
        const CFakeCall& call = calls[i];
        // Name look-ups are not failed by the stand-in, and a query for an
        // interface the object does not have (a chart sheet asked for a
        // worksheet) already fails.
        if (call.kind == L"names" || FAILED(call.result)) continue;
        const std::wstring key = call.object + L"." + call.member;
        int nth = 1;
        for (const CCallSite& s : sites)
            if (s.key == key) ++nth;
        sites.push_back({key, nth, call.Text(), i > savedRead && i <= lastSaving});
    }
    return sites;
}

// A scenario, and which share of its calls one test case fails.
struct CSweepPart {
    int scenario;
    int slice;
    int slices;
};

void PrintTo(const CSweepPart& part, std::ostream* out) {
    *out << "scenario " << part.scenario << ", part " << part.slice + 1 << " of " << part.slices;
}

class DriverFaultSweepTest : public DriverTest, public testing::WithParamInterface<CSweepPart> {};

TEST_P(DriverFaultSweepTest, EveryHostCallFailedInTurnStopsCleanly) {
    const CSweepPart part = GetParam();
    const CSweepScenario& scenario = kSweepScenarios[part.scenario];
    SCOPED_TRACE(scenario.name);
    if (!scenario.onePdfPerSheet.empty()) {
        m_prepare = [&scenario](ConversionRequest& request) {
            request.rangeMode = ChosenSheets;
            request.onePdfPerSheet = true;
            request.sheetIndices = scenario.onePdfPerSheet;
        };
    }
    // The clean run: which calls there are.
    std::vector<CCallSite> sites;
    {
        auto excel = MakeExcel(scenario.description);
        ASSERT_TRUE(excel);
        CTestConversionHost host(excel->Application());
        host.m_docInfo = scenario.docInfo;
        std::vector<CWindowSeen> seen;
        const CRunOutcome outcome = Run(*excel, host, &seen);
        ASSERT_FALSE(outcome.raised) << Hex(outcome.error);
        ASSERT_EQ(outcome.result, 1);
        sites = FailableCalls(excel->Calls());
        m_request.reset();
        EXPECT_EQ(excel->OutstandingReferences(), 0);
    }
    ASSERT_GT(sites.size(), 10u);
    const size_t first = sites.size() * part.slice / part.slices;
    const size_t end = sites.size() * (part.slice + 1) / part.slices;
    // Members by interface, whatever object they were called on.
    std::set<std::wstring> members;
    for (const CCallSite& site : sites) {
        std::wstring member = site.key;
        const size_t open = member.find(L'['), close = member.find(L']');
        if (open != std::wstring::npos && close != std::wstring::npos) member.erase(open, close - open + 1);
        members.insert(member);
    }
    std::string list;
    for (const std::wstring& member : members) list += (list.empty() ? "" : " ") + Utf8Text(member);
    std::printf("[ sweep    ] %s: host calls %u to %u of %u (%u members: %s) failed in turn\n", scenario.name,
                static_cast<unsigned>(first + 1), static_cast<unsigned>(end), static_cast<unsigned>(sites.size()),
                static_cast<unsigned>(members.size()), list.c_str());

    for (size_t i = first; i < end; ++i) {
        const CCallSite& site = sites[i];
        SCOPED_TRACE(Utf8Text(site.text) + " (call " + std::to_string(site.nth) + " of its key)");
        auto excel = MakeExcel(scenario.description);
        ASSERT_TRUE(excel);
        excel->FailCall(site.key, E_FAIL, site.nth);
        m_install->ClearCallLog();
        // The clean run's PDFs are there: a run that fails gives them back
        // as they were, with no other file beside them.
        const auto pdfsBefore = PdfsIn(m_dir.Path());
        ASSERT_FALSE(pdfsBefore.empty());
        const std::vector<std::wstring> folderBefore = FolderEntries(m_dir.Path());
        CTestConversionHost host(excel->Application());
        host.m_docInfo = scenario.docInfo;
        std::vector<CWindowSeen> seen;
        const CRunOutcome outcome = Run(*excel, host, &seen);
        // The call was reached and failed.
        bool failed = false;
        for (const CFakeCall& call : excel->Calls())
            if (call.object + L"." + call.member == site.key && call.result == E_FAIL) failed = true;
        EXPECT_TRUE(failed);
        // A saving call ends the run quietly; any other failure reaches the
        // click handler with its code, and nothing after it is called.
        if (site.saving) {
            EXPECT_FALSE(outcome.raised);
            EXPECT_EQ(outcome.result, 0);
        } else {
            EXPECT_TRUE(outcome.raised);
            EXPECT_EQ(Hex(outcome.error), Hex(E_FAIL));
        }
        EXPECT_EQ(excel->Calls().back().result, E_FAIL) << Utf8Text(excel->Calls().back().Text());
        EXPECT_TRUE(m_install->Calls("convertor").empty());
        EXPECT_TRUE(PdfsIn(m_dir.Path()) == pdfsBefore);
        EXPECT_EQ(FolderEntries(m_dir.Path()), folderBefore);
        EXPECT_TRUE(IsWindowEnabled(m_window.get()));
        EXPECT_TRUE(VisibleWindowsOfThisProcess(m_window.get()).empty());
        // Only the request's own reference on the application is left.
        const std::vector<CFakeReference> held = excel->References();
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0].object, L"_Application");
        EXPECT_EQ(held[0].count, 1);
        m_request.reset();
        EXPECT_EQ(excel->OutstandingReferences(), 0);
        EXPECT_EQ(excel->OverReleases(), 0);
    }
}

// Parts keep each test case short on a slow machine.
INSTANTIATE_TEST_SUITE_P(Scenarios, DriverFaultSweepTest,
                         testing::Values(CSweepPart{0, 0, 2}, CSweepPart{0, 1, 2}, CSweepPart{1, 0, 1},
                                         CSweepPart{2, 0, 2}, CSweepPart{2, 1, 2}),
                         [](const testing::TestParamInfo<CSweepPart>& info) {
                             return "Scenario" + std::to_string(info.param.scenario) + "Part" +
                                    std::to_string(info.param.slice + 1) + "Of" + std::to_string(info.param.slices);
                         });

}  // namespace
