// Handing a job to the conversion library, running the printer plug-in and
// opening the PDF, against the stand-in printer product installed in the
// prefix: the order and arguments of every call as the stand-ins recorded
// them, the messages the user saw, the debugger output, what was opened.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "ConversionJob.h"
#include "Convertor.h"
#include "FunctionUtility.h"
#include "printer_product_install.h"
#include "printer_test_support.h"

namespace {

using printer_product::CInstall;
using printer_product::ProductSetup;

const wchar_t kCaption[] = L"Zarvo BriskenPDF Printer";
const wchar_t kBlank[] = L"Can't print blank excel document";
const wchar_t kPrintError[] = L"An unexpected error occurred while printing the file";

class ConvertorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseBuiltInTexts(); }
};

// What one run left: the result, the boxes answered, the debugger texts and
// the records of the stand-ins.
struct RunOutcome {
    int result = -1;
    std::vector<AnsweredBox> boxes;
    std::vector<std::wstring> debugTexts;
    std::vector<std::string> calls;
    std::string job;
    bool pdfExists = false;
};

// owner, when given, is made the active window first.
RunOutcome RunInvocation(const ProductSetup& setup, const ConversionJob& job, HWND owner = nullptr) {
    RunOutcome outcome;
    CInstall install(setup);
    EXPECT_TRUE(install.Ok()) << Utf8(install.Error());
    if (!install.Ok()) return outcome;
    DeleteFileW(job.outputPath);
    if (owner) SetActiveWindow(owner);
    {
        CDebugOutputCapture debug;
        CMessageBoxWatcher boxes(IDOK);
        outcome.result = InvokeConvertor(job);
        outcome.boxes = boxes.Stop();
        outcome.debugTexts = debug.Texts();
    }
    // Whatever the shell started has written its line once it has ended.
    printer_product::WaitForPdfRecorders();
    outcome.calls = install.CallLog();
    outcome.job = install.LastJob();
    outcome.pdfExists = GetFileAttributesW(job.outputPath) != INVALID_FILE_ATTRIBUTES;
    return outcome;
}

ConversionJob MakeJob(const std::wstring& output) {
    ConversionJob job;
    std::memset(&job, 0, sizeof job);
    CopyField(job.sourcePath, 260, L"C:\\Reports\\Q1 Sales.xlsx");
    CopyField(job.outputPath, 260, output);
    job.settingA = 1;
    job.addDocumentInfo = 1;
    job.settingC = 3;
    CopyField(job.title, 200, L"Quarterly report");
    CopyField(job.author, 100, L"Ana Lima");
    CopyField(job.versionText, 200, L"Zarvo BriskenPDF Printer Version 6.0.0.1");
    return job;
}

// Expected record lines: each actual line must begin with its entry, in
// order, and there must be as many. {pdf} and {exe} stand for the quoted
// output path and this executable's path.
std::vector<std::string> Expand(const std::vector<std::string>& lines, const std::wstring& pdf) {
    std::vector<std::string> out;
    for (std::string line : lines) {
        for (const auto& hole : {std::make_pair(std::string("{pdf}"), Quoted(pdf)),
                                 std::make_pair(std::string("{exe}"), Quoted(OwnModulePath()))}) {
            size_t at = line.find(hole.first);
            if (at != std::string::npos) line.replace(at, hole.first.size(), hole.second);
        }
        out.push_back(line);
    }
    return out;
}

const std::vector<std::string> kConversion = {
    "convertor: loaded",
    "convertor: CreateZVPDFConvertor() -> object",
    "convertor: Configure(9)",
    "convertor: SetPrinterName(\"Zarvo BriskenPDF Printer\") -> 0",
    "convertor: Convert(job, 0, 0) ",
    "convertor: DestorZVPDFConvertor(object)",
    "convertor: unloaded",
};

std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> PluginRun(int pdfA1b, int version) {
    return {"plugin: loaded",
            "plugin: CreatePluginMgr() -> object",
            "plugin: Attach({exe}, 0)",
            "plugin: Prepare()",
            "plugin: ProcessFile({pdf}, 2, low=" + std::to_string(pdfA1b) + " high=" + std::to_string(version) + ")",
            "plugin: DestoryPluginMgr() manager",
            "plugin: unloaded"};
}

const std::vector<std::string> kOpened = {"opener: open {pdf} show=8"};

using Profile = std::vector<printer_product::ProfileEntry>;
using Results = std::vector<std::pair<std::string, std::string>>;

// One run of the invocation: the product as set up, and what it must give.
struct CInvocationCase {
    const char* name;
    Profile profile;
    Results results;
    std::wstring convertor = L"full";
    std::wstring plugin = L"full";
    std::vector<std::wstring> printers = {L"Zarvo BriskenPDF Printer"};
    int result;
    std::vector<std::wstring> messages;
    std::vector<std::wstring> debugTexts;
    std::vector<std::string> calls;
};

std::vector<CInvocationCase> InvocationCases() {
    return {
        {"no profile keys: plug-in with 0 and 17, PDF opened with SW_SHOWNA", {}, {}, L"full", L"full",
         {L"Zarvo BriskenPDF Printer"}, 1, {}, {}, Plus(Plus(kConversion, PluginRun(0, 17)), kOpened)},
        {"blank workbook: message 5123, no plug-in, nothing opened", {}, {{"Convert", "-55"}}, L"full", L"full",
         {L"Zarvo BriskenPDF Printer"}, 0, {kBlank}, {}, kConversion},
        {"conversion fails with 7: err = 7 and message 5122", {}, {{"Convert", "7"}}, L"full", L"full",
         {L"Zarvo BriskenPDF Printer"}, 0, {kPrintError}, {L"err = 7"}, kConversion},
        {"printer name refused with 3: no conversion, its code reported", {}, {{"SetPrinterName", "3"}}, L"full", L"full",
         {L"Zarvo BriskenPDF Printer"}, 0, {kPrintError}, {L"err = 3"},
         {"convertor: loaded", "convertor: CreateZVPDFConvertor() -> object", "convertor: Configure(9)",
          "convertor: SetPrinterName(\"Zarvo BriskenPDF Printer\") -> 3", "convertor: DestorZVPDFConvertor(object)",
          "convertor: unloaded"}},
        {"printer refused with -55: handled as a blank workbook", {}, {{"SetPrinterName", "-55"}}, L"full", L"full",
         {L"Zarvo BriskenPDF Printer"}, 0, {kBlank}, {},
         {"convertor: loaded", "convertor: CreateZVPDFConvertor() -> object", "convertor: Configure(9)",
          "convertor: SetPrinterName(\"Zarvo BriskenPDF Printer\") -> -55", "convertor: DestorZVPDFConvertor(object)",
          "convertor: unloaded"}},
        {"no PDF printer: converted without naming one", {{L"General", L"OpenFile", L"0"}}, {}, L"full", L"none", {}, 1, {}, {},
         {"convertor: loaded", "convertor: CreateZVPDFConvertor() -> object", "convertor: Configure(9)",
          "convertor: Convert(job, 0, 0) ", "convertor: DestorZVPDFConvertor(object)", "convertor: unloaded"}},
        {"PDFA1B 1: the plug-in is not loaded", {{L"General", L"PDFA1B", L"1"}}, {}, L"full", L"full",
         {L"Zarvo BriskenPDF Printer"}, 1, {}, {}, Plus(kConversion, kOpened)},
        {"PDFVersion 13: the plug-in is not loaded", {{L"General", L"PDFVersion", L"13"}}, {}, L"full", L"full",
         {L"Zarvo BriskenPDF Printer"}, 1, {}, {}, Plus(kConversion, kOpened)},
        {"PDFVersion 14: the plug-in runs with 14 in the high half",
         {{L"General", L"PDFVersion", L"14"}, {L"General", L"PDFA1B", L"0"}}, {}, L"full", L"full",
         {L"Zarvo BriskenPDF Printer"}, 1, {}, {}, Plus(Plus(kConversion, PluginRun(0, 14)), kOpened)},
        {"OpenFile 0: nothing opened", {{L"General", L"OpenFile", L"0"}}, {}, L"full", L"full",
         {L"Zarvo BriskenPDF Printer"}, 1, {}, {}, Plus(kConversion, PluginRun(0, 17))},
        {"plug-in with only DestoryPluginMgr: only that is called", {}, {}, L"full", L"destroy-only",
         {L"Zarvo BriskenPDF Printer"}, 1, {}, {},
         Plus(Plus(kConversion, {"plugin: loaded", "plugin: DestoryPluginMgr() no manager", "plugin: unloaded"}), kOpened)},
        {"plug-in making no manager: DestoryPluginMgr still called", {}, {{"CreatePluginMgr", "null"}}, L"full", L"full",
         {L"Zarvo BriskenPDF Printer"}, 1, {}, {},
         Plus(Plus(kConversion, {"plugin: loaded", "plugin: CreatePluginMgr() -> null",
                                 "plugin: DestoryPluginMgr() no manager", "plugin: unloaded"}),
              kOpened)},
        {"no plug-in installed: skipped silently", {}, {}, L"full", L"none", {L"Zarvo BriskenPDF Printer"}, 1, {}, {},
         Plus(kConversion, kOpened)},
        // A conversion library that cannot convert leaves no PDF: the user
        // is told, and nothing that was never written is handed on.
        {"no conversion library: message 5122, no plug-in, nothing opened", {}, {}, L"none", L"full",
         {L"Zarvo BriskenPDF Printer"}, 0, {kPrintError}, {}, {}},
        {"library lacking CreateZVPDFConvertor: message 5122 only", {}, {}, L"no-create", L"full",
         {L"Zarvo BriskenPDF Printer"}, 0, {kPrintError}, {}, {"convertor: loaded", "convertor: unloaded"}},
        {"library lacking DestorZVPDFConvertor: no object made, message 5122", {}, {}, L"no-destroy", L"full",
         {L"Zarvo BriskenPDF Printer"}, 0, {kPrintError}, {}, {"convertor: loaded", "convertor: unloaded"}},
        {"library making no object: message 5122, nothing destroyed", {}, {{"CreateZVPDFConvertor", "null"}}, L"full",
         L"full", {L"Zarvo BriskenPDF Printer"}, 0, {kPrintError}, {},
         {"convertor: loaded", "convertor: CreateZVPDFConvertor() -> null", "convertor: unloaded"}},
    };
}

TEST_F(ConvertorTest, CallsResultsMessagesAndWhatIsOpened) {
    const std::wstring pdf = TestFolder(L"convertor-out") + L"Q1 Sales.pdf";
    CSheetListFile sheets(CSheetListFile::Positions({1, 2}));
    CActiveWindow owner(L"Workbook window");
    ASSERT_NE(owner.get(), nullptr);
    for (const CInvocationCase& row : InvocationCases()) {
        ProductSetup setup;
        setup.installFolder = TestFolder(L"convertor-product");
        setup.profile = row.profile;
        setup.results = row.results;
        setup.convertor = row.convertor;
        setup.plugin = row.plugin;
        setup.printers = row.printers;
        setup.pdfRecorder = true;
        RunOutcome outcome = RunInvocation(setup, MakeJob(pdf), owner.get());
        EXPECT_EQ(outcome.result, row.result) << row.name;
        ASSERT_EQ(outcome.boxes.size(), row.messages.size()) << row.name;
        for (size_t i = 0; i < row.messages.size(); ++i) {
            EXPECT_EQ(outcome.boxes[i].text, row.messages[i]) << row.name;
            EXPECT_EQ(outcome.boxes[i].caption, kCaption) << row.name;
            EXPECT_EQ(outcome.boxes[i].owner, owner.get()) << row.name << ": owned by the active window";
        }
        EXPECT_EQ(outcome.debugTexts, row.debugTexts) << row.name;
        const std::vector<std::string> expected = Expand(row.calls, pdf);
        ASSERT_EQ(outcome.calls.size(), expected.size())
            << row.name << "\nexpected:\n" << Joined(expected) << "got:\n" << Joined(outcome.calls);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(outcome.calls[i].compare(0, expected[i].size(), expected[i]), 0)
                << row.name << ": line " << i << "\nexpected: " << expected[i] << "\ngot:      " << outcome.calls[i];
    }
}

// The job as the library receives it: the record itself, by address, and
// the PDF written from it at the output path.
TEST_F(ConvertorTest, LibraryReceivesTheJobRecordAsItIs) {
    const std::wstring pdf = TestFolder(L"convertor-out") + L"Record check.pdf";
    ConversionJob job = MakeJob(pdf);
    CopyField(job.subject, 200, L"Sales \u03A9 figures");
    CopyField(job.keywords, 500, L"sales, q1");
    CopyField(job.creator, 200, L"Zarvo Corporation");
    job.pdfA1b = 1;
    CSheetListFile sheets(CSheetListFile::Positions({3, 1}));
    ProductSetup setup;
    setup.installFolder = TestFolder(L"convertor-product");
    setup.profile = {{L"General", L"OpenFile", L"0"}};
    RunOutcome outcome = RunInvocation(setup, job);
    EXPECT_EQ(outcome.result, 1);
    ASSERT_EQ(outcome.job.size(), sizeof job);
    EXPECT_EQ(std::memcmp(outcome.job.data(), &job, sizeof job), 0) << "the record, byte for byte";
    std::string convert;
    for (const std::string& line : outcome.calls)
        if (line.rfind("convertor: Convert(", 0) == 0) convert = line;
    for (const std::string& field :
         {std::string("source=\"C:\\\\Reports\\\\Q1 Sales.xlsx\""), "output=" + Quoted(pdf), std::string("title=\"Quarterly report\""),
          "subject=" + Quoted(L"Sales \u03A9 figures"), std::string("author=\"Ana Lima\""), std::string("keywords=\"sales, q1\""),
          std::string("creator=\"Zarvo Corporation\""), std::string("settingA=1 settingB=0 docinfo=1 settingC=3 pdfA1b=1"),
          std::string("reserved=zero reservedText=zero"), std::string("printer=\"Zarvo BriskenPDF Printer\""),
          std::string("sheets=3,1"), std::string("pdf=written -> 0")})
        EXPECT_NE(convert.find(field), std::string::npos) << field << "\nin: " << convert;
    EXPECT_TRUE(outcome.pdfExists);
}

// A PDF whose path holds characters of any script reaches the plug-in and
// the shell as it is.
TEST_F(ConvertorTest, OutputPathOfAnyScriptReachesPluginAndShell) {
    const std::wstring pdf = TestFolder(L"convertor-out \u03A9") + L"R\u00E9sum\u00E9 \u65E5\u672C.pdf";
    CSheetListFile sheets(CSheetListFile::Selection());
    ProductSetup setup;
    setup.installFolder = TestFolder(L"convertor-product");
    setup.pdfRecorder = true;
    RunOutcome outcome = RunInvocation(setup, MakeJob(pdf));
    EXPECT_EQ(outcome.result, 1);
    EXPECT_TRUE(outcome.pdfExists);
    std::vector<std::string> tail(outcome.calls.end() - std::min<size_t>(outcome.calls.size(), 4), outcome.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"plugin: ProcessFile(" + Quoted(pdf) + ", 2, low=0 high=17)",
                                              "plugin: DestoryPluginMgr() manager", "plugin: unloaded",
                                              "opener: open " + Quoted(pdf) + " show=8"}));
    bool selection = false;
    for (const std::string& line : outcome.calls) selection = selection || line.find(" sheets=selection ") != std::string::npos;
    EXPECT_TRUE(selection);
}

TEST(PluginPath, InstallFolderAndThePluginsName) {
    struct Row {
        const char* name;
        std::wstring installPath;
        std::wstring expected;
    } rows[] = {
        {"folder with separator", L"C:\\Program Files\\Zarvo\\", L"C:\\Program Files\\Zarvo\\plugins\\ZarvoPrinterPlugin_x64.dll"},
        {"folder without separator", L"D:\\Zarvo", L"D:\\Zarvo\\plugins\\ZarvoPrinterPlugin_x64.dll"},
        {"folder ending in a slash", L"E:/Zarvo/", L"E:/Zarvo/plugins\\ZarvoPrinterPlugin_x64.dll"},
    };
    for (const Row& row : rows) {
        ProductSetup setup;
        setup.installFolder = TestFolder(L"plugin-path");
        setup.installPathValue = row.installPath;
        setup.printers = {};
        setup.writeProfile = false;
        CInstall install(setup);
        ASSERT_TRUE(install.Ok()) << row.name;
        CZV_WideText path = GetPluginPath();
        EXPECT_EQ(std::wstring(ZV_AsWide(path.c_str())), row.expected) << row.name;
    }
}

}  // namespace
