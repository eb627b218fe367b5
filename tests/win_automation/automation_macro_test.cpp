// automation_macro_test.cpp - the registered add-in in the stand-in Excel,
// called by VBScript macros written as a VBA user writes them: every outcome
// that the ribbon shows as a message reaches the macro as Err.Number,
// Err.Description and Err.Source, no window is created meanwhile (the host's
// window record), a failed call leaves no sheet-list file and no PDF, and
// the range choice the dialog remembers is never changed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "addin_test_support.h"
#include "dialog_test_support.h"
#include "fake_excel.h"
#include "printer_product_install.h"

namespace {

// Runs VBScript macros in a separate host process that loads the registered add-in, then compares
// what the macros wrote with the expected lines. The fixture registers the DLL, describes the
// workbooks in books.txt and, through Install, puts a printer product in place. RunMacro builds
// the script and the host's command line; Results, Windows and Conversions then read back what
// that run left behind. Install has to come first, because the conversions are read from
// m_product, which is null until then. The files of a test share one temporary folder, so a test
// that runs several macros reads each run's results before it starts the next.
std::wstring DllPath() { return printer_product::WindowsPath(ZVR_ADDIN_DLL); }

// Three workbooks: the active one saved with three worksheets, a hidden one
// and a chart; one with unsaved changes; one never saved; one with nothing
// to print. The macro activates the one it needs.
const char kBooks[] =
    "[workbook]\nFullName = C:\\data\\Main.xlsx\n"
    "[sheet]\nName = Summary\n[sheet]\nName = Figures\n[sheet]\nName = Secret\nVisible = hidden\n"
    "[sheet]\nName = Plot\nKind = chart\n"
    "[workbook]\nFullName = C:\\data\\Changed.xlsx\nSaved = no\n[sheet]\nName = Data\n"
    "[workbook]\nFullName = Book3\nSaved = no\n[sheet]\nName = Sheet1\n"
    "[workbook]\nFullName = C:\\data\\Blank.xlsx\n[sheet]\nName = Empty\nPages = 0\n[sheet]\nName = Chart1\nKind = chart\n";

// The last field of a failure line. The same ProgID is spelled out in RunMacro, in the script's
// prelude and on the host's command line, so a change here has to be made there too.
const char kSource[] = "ZVR_ExcelAddin.ZvrExcelAddin";

// The texts a script gets, in the built-in English.
const char kBadPath[] =
    "OutputPath must be a full path (a drive letter or a network share) ending in .pdf, of at most 259 characters.";
// Expected both for a text that names no range ("Pages") and for a value that is no text at all
// (3).
const char kBadWhat[] = "What must be \"Workbook\", \"Selection\" or \"Sheets\".";
// Expected when Sheets is left out, when its array is empty and when an entry is neither a name
// nor a number, such as Null. One entry of that kind refuses the whole call.
const char kBadSheets[] = "Sheets must be a non-empty array of sheet names or 1-based sheet positions.";
// Covers positions as well as names: with the four sheets of Main.xlsx, 0, 5 and 1.5 all end here,
// and so does the name "Missing", even though "Summary" beside it exists.
const char kNoSuchSheet[] = "Sheets names a sheet the workbook does not have.";
// Reached by the name "plot", so names are matched without regard to case, and by position 4, so
// chart sheets count when positions are numbered.
const char kChartSheet[] = "Sheets names a chart sheet; only worksheets can be chosen.";
const char kHiddenSheet[] = "Sheets names a hidden sheet; only visible worksheets can be chosen.";
// Expected even when the array itself would be valid, as Array("Summary") is: What decides whether
// Sheets may be given at all.
const char kSheetsNotWanted[] = "Sheets can only be given when What is \"Sheets\".";
const char kBadOption[] = "DocumentInformation must be True or False.";

// gtest builds a fresh fixture for each test, so the folder, the registration and the product
// belong to one test. Files inside the folder are shared by the macro runs of that test.
class AutomationMacroTest : public testing::Test {
protected:
    // The lock is taken before the DLL is registered, and TearDown gives it up last, so
    // registering, running the host and unregistering all happen while it is held. A failed ASSERT
    // leaves SetUp early, but gtest still calls TearDown, which therefore has to cope with
    // m_product being null.
    void SetUp() override {
        m_keyLock = std::make_unique<CSharedStateLock>(kExcelAddinsKeyLock);
        m_folder = MakeTempFolder(L"automation");
        ASSERT_EQ(CallRegistrationExport(DllPath(), "DllRegisterServer"), S_OK);
        ASSERT_TRUE(WriteFileBytes(m_folder + L"\\books.txt", kBooks));
        // The tests check that no sheet list is left, so one remaining from an earlier run would
        // make them fail. The result is ignored because normally there is nothing to delete.
        DeleteFileW(SheetListPath().c_str());
    }
    // The product goes first because it is installed below m_folder, which is removed afterwards.
    // The lock is given up last, once the registration has been undone.
    void TearDown() override {
        m_product.reset();
        CallRegistrationExport(DllPath(), "DllUnregisterServer");
        RemoveFolder(m_folder);
        m_keyLock.reset();
    }
    // May be called several times in a test, once for each product setup. The setup is taken by
    // value because the install folder and, where the case gives none, a default profile are
    // filled in here.
    void Install(printer_product::ProductSetup setup) {
        // Without this reset, the assignment below would build the new product first and destroy
        // the old one after it, so the old one's clean-up would run on top of the new
        // installation.
        m_product.reset();
        setup.installFolder = m_folder + L"\\product\\";
        if (setup.profile.empty()) setup.profile = {{L"General", L"OpenFile", L"0"}};
        m_product = std::make_unique<printer_product::CInstall>(setup);
        ASSERT_TRUE(m_product->Ok()) << Utf8(m_product->Error());
    }
    std::string Folder() const { return Utf8(m_folder); }
    // Runs the macro (its lines after the prelude, which sets pdf to the
    // add-in's object and out to the result file) in the host; the host's
    // exit code, its output in *text.
    long RunMacro(const std::string& lines, std::string* text, const std::wstring& more = std::wstring()) {
        // "On Error Resume Next" comes after the two Set lines, so it does not hide a failure to
        // find the add-in or to create the result file. Report writes
        // name|number|description|source, with the number in hex, and then clears Err; without
        // that, a call that succeeds would show the error of the call before it. Success reads
        // "name|0||". The caller's lines must end with a line break, because "out.Close" is
        // appended directly behind them.
        std::string script =
            "Set pdf = Application.COMAddIns(\"ZVR_ExcelAddin.ZvrExcelAddin\").Object\n"
            "Set out = CreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"" + Folder() +
            "\\result.txt\", True)\n"
            "Sub Report(what)\n"
            "    out.WriteLine what & \"|\" & Hex(Err.Number) & \"|\" & Err.Description & \"|\" & Err.Source\n"
            "    Err.Clear\n"
            "End Sub\n"
            "On Error Resume Next\n" + lines + "out.Close\n";
        EXPECT_TRUE(WriteFileBytes(m_folder + L"\\macro.vbs", script));
        // The paths are quoted because the temporary folder may contain spaces. Whatever is passed
        // in more goes straight behind "--wait 20", so it has to begin with a space, as in " --log
        // ...".
        std::wstring line = L"\"" + printer_product::WindowsPath(ZVR_EXCEL_HOST) + L"\" --workbook \"" + m_folder +
                            L"\\books.txt\" --addin ZVR_ExcelAddin.ZvrExcelAddin --macro \"" + m_folder +
                            L"\\macro.vbs\" --windows \"" + m_folder + L"\\windows.txt\" --wait 20" + more;
        // The host's output goes to a file and from there into *text, which the tests mostly print
        // when a check fails.
        long rc = RunProgramTo(line, m_folder + L"\\host.txt");
        ReadFileBytes(m_folder + L"\\host.txt", text);
        return rc;
    }
    // Splits at line feeds and drops the carriage return that WriteLine puts before them:
    // "a|0||\r\nb|0||\r\n" gives two entries. A final line break adds no empty entry, an empty
    // line in between is kept, and a last line without a break still counts.
    std::vector<std::string> Results() const {
        std::string bytes;
        ReadFileBytes(m_folder + L"\\result.txt", &bytes);
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            std::string line = bytes.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }
    std::string Windows() const {
        std::string record;
        ReadFileBytes(m_folder + L"\\windows.txt", &record);
        return record;
    }
    // Reads the current product's record and dereferences m_product, so Install must have
    // succeeded before. The product is replaced by the next Install, and the counts the tests
    // expect are those since the last one.
    std::vector<std::string> Conversions() const { return m_product->Conversions(); }

    // Declared first, so it is built before SetUp runs and destroyed after TearDown and after the
    // other members. What it guards is thus covered for the whole life of the test.
    CProductStateGuard m_state;
    // Held through a pointer so that SetUp and TearDown decide when the lock is taken and given
    // up, instead of the fixture's construction and destruction.
    std::unique_ptr<CSharedStateLock> m_keyLock;
    std::wstring m_folder;
    std::unique_ptr<printer_product::CInstall> m_product;
};

// Builds the line that Report writes for a failure. The number is given the way VBScript's Hex
// prints it, in capitals and without a prefix: Expected("no workbook", "8004020A", text) gives "no
// workbook|8004020A|text|ZVR_ExcelAddin.ZvrExcelAddin".
std::string Expected(const std::string& name, const char* number, const std::string& text) {
    return name + "|" + number + "|" + text + "|" + kSource;
}

// Every wrong argument: its own text, the one bad-argument number, no
// conversion, no PDF, no sheet-list file, no window.
TEST_F(AutomationMacroTest, BadArgumentsAreRefusedBeforeAnythingIsConverted) {
    // A complete, working product, so that a refusal can only come from the arguments and not from
    // a missing printer or library.
    Install({});
    // The rows pass other ranges in What, and the stored choice is read again at the end. A call
    // that saved its own range as the choice would change the 2.
    SetStoredChoice(2);
    const std::string pdf = Folder() + "\\out.pdf";
    struct Row {
        const char* name;
        std::string call;   // the arguments of CreatePdf
        const char* text;
    };
    // The row "260 characters" is one above the limit: "C:\" is 3, the repeated letter 253 and
    // ".pdf" 4. Positions run over the four sheets of the active Main.xlsx, the hidden one and the
    // chart included, so 4 is the chart and 5 lies beyond the last.
    const Row rows[] = {
        {"relative path", "\"out.pdf\"", kBadPath},
        {"drive without a folder separator", "\"C:out.pdf\"", kBadPath},
        {"not ending in .pdf", "\"" + Folder() + "\\out.txt\"", kBadPath},
        {"only the ending", "\"" + Folder() + "\\.pdf\"", kBadPath},
        {"260 characters", "\"C:\\\" & String(253, \"a\") & \".pdf\"", kBadPath},
        {"empty", "\"\"", kBadPath},
        {"What that is no range", "\"" + pdf + "\", \"Pages\"", kBadWhat},
        {"What that is no text", "\"" + pdf + "\", 3", kBadWhat},
        {"Sheets with Workbook", "\"" + pdf + "\", \"Workbook\", Array(\"Summary\")", kSheetsNotWanted},
        {"Sheets with Selection", "\"" + pdf + "\", \"selection\", Array(1)", kSheetsNotWanted},
        {"Sheets without sheets", "\"" + pdf + "\", \"Sheets\"", kBadSheets},
        {"an empty array", "\"" + pdf + "\", \"Sheets\", Array()", kBadSheets},
        {"an entry that is neither", "\"" + pdf + "\", \"Sheets\", Array(Null)", kBadSheets},
        {"a name the workbook lacks", "\"" + pdf + "\", \"Sheets\", Array(\"Summary\", \"Missing\")", kNoSuchSheet},
        {"position 0", "\"" + pdf + "\", \"Sheets\", Array(0)", kNoSuchSheet},
        {"position beyond the last", "\"" + pdf + "\", \"Sheets\", Array(5)", kNoSuchSheet},
        {"a fractional position", "\"" + pdf + "\", \"Sheets\", Array(1.5)", kNoSuchSheet},
        {"a chart sheet by name", "\"" + pdf + "\", \"Sheets\", Array(\"plot\")", kChartSheet},
        {"a chart sheet by position", "\"" + pdf + "\", \"Sheets\", Array(4)", kChartSheet},
        {"a hidden sheet", "\"" + pdf + "\", \"Sheets\", Array(\"Summary\", \"Secret\")", kHiddenSheet},
        {"DocumentInformation that is no flag", "\"" + pdf + "\", \"Workbook\", Empty, \"perhaps\"", kBadOption},
    };
    std::string lines;
    // All rows go into one macro and need one host run. A row's name stands inside a VBScript
    // string here, so it must not contain a double quote.
    for (const Row& row : rows) lines += "x = pdf.CreatePdf(" + row.call + ")\nReport \"" + row.name + "\"\n";
    std::string text;
    EXPECT_EQ(RunMacro(lines, &text), 0) << text;
    std::vector<std::string> results = Results();
    // Fatal, because the loop below uses the index of a result to look up its row. A macro that
    // stopped early would otherwise be compared only in part, and surplus lines would read past
    // the table.
    ASSERT_EQ(results.size(), sizeof rows / sizeof rows[0]) << text;
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], Expected(rows[i].name, "80040207", rows[i].text)) << rows[i].name;
    EXPECT_EQ(Windows(), "") << "no window while the macro ran";
    EXPECT_TRUE(Conversions().empty());
    EXPECT_FALSE(FileExists(Wide(pdf)));
    EXPECT_FALSE(FileExists(SheetListPath()));
    EXPECT_EQ(StoredChoice().Number(), 2u) << "the range choice is the user's";
}

// The outcomes the ribbon shows as messages, each with its own number: the
// same text, a question turned into a statement.
TEST_F(AutomationMacroTest, EachOutcomeOfTheRunHasItsNumberAndText) {
    Install({});
    SetStoredChoice(1);
    const std::string existing = Folder() + "\\existing.pdf";
    ASSERT_TRUE(WriteFileBytes(Wide(existing), "the user's own file"));
    // After the two optional arguments passed as Empty come the flags for e-mail, Overwrite and
    // SaveChanges. "never saved" passes SaveChanges as True and is refused all the same, since
    // there is no file yet to save to. The workbooks are closed from the highest index down,
    // because closing one moves those behind it forward.
    const std::string lines =
        "x = pdf.CreatePdf(\"" + existing + "\")\nReport \"file exists\"\n"
        "x = pdf.CreatePdf(\"" + Folder() + "\\no such folder\\a.pdf\")\nReport \"not writable\"\n"
        "Workbooks(2).Activate\n"
        "x = pdf.CreatePdf(\"" + Folder() + "\\changed.pdf\")\nReport \"unsaved changes\"\n"
        "Workbooks(3).Activate\n"
        "x = pdf.CreatePdf(\"" + Folder() + "\\never.pdf\", \"Workbook\", Empty, Empty, False, False, True)\n"
        "Report \"never saved\"\n"
        "Workbooks(4).Activate\n"
        "x = pdf.CreatePdf(\"" + Folder() + "\\blank.pdf\")\nReport \"nothing to print\"\n"
        "Workbooks(4).Close False\nWorkbooks(3).Close False\nWorkbooks(2).Close False\nWorkbooks(1).Close False\n"
        "x = pdf.CreatePdf(\"" + Folder() + "\\none.pdf\")\nReport \"no workbook\"\n"
        "out.WriteLine \"printer \" & pdf.PrinterName & \" version \" & pdf.Version\n";
    std::string text;
    EXPECT_EQ(RunMacro(lines, &text, L" --log \"" + m_folder + L"\\calls.txt\""), 0) << text;
    // Two outcomes share 80040203 and differ only in their text: unsaved changes and a workbook
    // never saved. The last entry does not come from Report; it shows that PrinterName and Version
    // can be read with no workbook open.
    const std::vector<std::string> expected = {
        Expected("file exists", "80040208", "The PDF file exists already. Pass Overwrite:=True to replace it."),
        Expected("not writable", "80040204",
                 "Could not write to the file. It might be an invalid path, or the file is in use by another application."),
        Expected("unsaved changes", "80040203",
                 "The workbook has unsaved changes. Save it first, or pass SaveChanges:=True to have it saved before converting."),
        Expected("never saved", "80040203",
                 "The workbook has never been saved to a file. Save it with SaveAs before converting."),
        Expected("nothing to print", "80040202", "Can't print blank excel document"),
        Expected("no workbook", "8004020A", "There is no active workbook to convert."),
        "printer Zarvo BriskenPDF Printer version 6.0.0.1001",
    };
    EXPECT_EQ(Results(), expected) << text;
    EXPECT_EQ(Windows(), "") << "no window while the macro ran";
    EXPECT_TRUE(Conversions().empty());
    std::string kept;
    ASSERT_TRUE(ReadFileBytes(Wide(existing), &kept));
    EXPECT_EQ(kept, "the user's own file") << "Overwrite False leaves the file untouched";
    EXPECT_FALSE(FileExists(SheetListPath()));
    EXPECT_EQ(StoredChoice().Number(), 1u);
    // Nothing was saved behind the user's back.
    std::string calls;
    ASSERT_TRUE(ReadFileBytes(m_folder + L"\\calls.txt", &calls));
    // Shows that the log did record the question about unsaved changes, so the absence of a Save
    // call below means something. That search includes the word "method" because ".Save" alone
    // would also match ".Saved get()".
    EXPECT_NE(calls.find("_Workbook[Changed.xlsx].Saved get()"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("].Save method"), std::string::npos) << calls;
}

// What the printer product reports, as the ribbon would show it.
TEST_F(AutomationMacroTest, PrinterProductFailuresHaveTheirNumbersAndTheRibbonsTexts) {
    struct Row {
        const char* name;
        printer_product::ProductSetup setup;
        const char* number;
        const char* text;
        bool converted;   // the library was asked
    };
    // Each setup changes one thing in a product that otherwise works: no printer, no conversion
    // library, or a library that answers Convert with the given code. The rows show that -55 ends
    // like a workbook with nothing to print and -7 in the general error.
    printer_product::ProductSetup noPrinter;
    noPrinter.printers = {};
    printer_product::ProductSetup noLibrary;
    noLibrary.convertor = L"none";
    printer_product::ProductSetup failing;
    failing.results = {{"Convert", "-7"}};
    printer_product::ProductSetup blank;
    blank.results = {{"Convert", "-55"}};
    const Row rows[] = {
        {"no printer", noPrinter, "80040201", "Can't find Zarvo BriskenPDF Printer.", false},
        {"no conversion library", noLibrary, "80040205", "An unexpected error occurred while printing the file", false},
        {"the library fails", failing, "80040205", "An unexpected error occurred while printing the file", true},
        {"the library finds nothing", blank, "80040202", "Can't print blank excel document", true},
    };
    for (const Row& row : rows) {
        // A new product for each row, so the number of conversions checked below counts this row's
        // call alone.
        Install(row.setup);
        const std::string pdf = Folder() + "\\" + row.name + ".pdf";
        std::string text;
        // The printer's name is read after the failed call, which shows that the object still
        // answers. The brackets make an empty name visible in the result, as "[]".
        EXPECT_EQ(RunMacro("x = pdf.CreatePdf(\"" + pdf + "\")\nReport \"" + std::string(row.name) + "\"\n"
                           "out.WriteLine \"[\" & pdf.PrinterName & \"]\"\n",
                           &text),
                  0)
            << row.name << "\n" << text;
        std::vector<std::string> results = Results();
        ASSERT_EQ(results.size(), 2u) << row.name << "\n" << text;
        EXPECT_EQ(results[0], Expected(row.name, row.number, row.text)) << row.name;
        EXPECT_EQ(results[1], row.setup.printers.empty() ? "[]" : "[Zarvo BriskenPDF Printer]") << row.name;
        EXPECT_EQ(Windows(), "") << row.name;
        EXPECT_EQ(Conversions().size(), row.converted ? 1u : 0u) << row.name;
        EXPECT_FALSE(FileExists(Wide(pdf))) << row.name;
        EXPECT_FALSE(FileExists(SheetListPath())) << row.name << ": a failed run leaves no sheet list";
    }
}

// Overwrite True onto an existing PDF: a failed conversion leaves the old
// PDF byte for byte and its folder as it was; a successful one replaces it.
TEST_F(AutomationMacroTest, AFailedConversionKeepsTheOldPdfAndASuccessfulOneReplacesIt) {
    printer_product::ProductSetup noLibrary;
    noLibrary.convertor = L"none";
    printer_product::ProductSetup failing;
    failing.results = {{"Convert", "-7"}, {"ConvertPartial", "yes"}};
    // The expected lines are beginnings: the failures leave out Err.Source, and the comparison
    // below cuts the result to the length of the row's text.
    const struct {
        const char* name;
        printer_product::ProductSetup setup;
        const char* line;
    } rows[] = {
        {"no conversion library", noLibrary, "replace|80040205|An unexpected error occurred while printing the file|"},
        {"the library fails after writing part of the file", failing, "replace|80040205|An unexpected error occurred while printing the file|"},
        {"the conversion succeeds", {}, "replace|0||"},
    };
    // The PDF gets a folder of its own, so the listing at the end of each row would show any
    // temporary or backup file left beside it. The temporary folder itself also holds the macro,
    // the logs and the product.
    const std::wstring out = m_folder + L"\\out", pdf = out + L"\\Main.pdf";
    ASSERT_TRUE(CreateDirectoryW(out.c_str(), nullptr));
    const std::string old = "%PDF-1.4 last month's figures";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Install(row.setup);
        ASSERT_TRUE(WriteFileBytes(pdf, old));
        std::string text;
        EXPECT_EQ(RunMacro("x = pdf.CreatePdf(\"" + Utf8(pdf) + "\", \"Workbook\", Empty, Empty, False, True)\n"
                           "Report \"replace\"\n",
                           &text),
                  0)
            << text;
        std::vector<std::string> results = Results();
        ASSERT_EQ(results.size(), 1u) << text;
        EXPECT_EQ(results[0].substr(0, std::string(row.line).size()), row.line);
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(pdf, &bytes));
        // The old file begins with "%PDF-1.4" and the new one must begin with "%PDF-1.7", so eight
        // bytes are enough to tell a replaced file from a kept one.
        if (std::string(row.line) == "replace|0||") {
            EXPECT_EQ(bytes.compare(0, 8, "%PDF-1.7"), 0) << bytes.substr(0, 40);
        } else {
            EXPECT_EQ(bytes, old);
        }
        EXPECT_EQ(FolderNames(out), std::vector<std::wstring>{L"Main.pdf"});
        EXPECT_EQ(Windows(), "");
    }
}

// E-mail: the PDF is written and handed to the mail program; its failure is
// an error of its own. The only window is the mail program's compose window.
TEST_F(AutomationMacroTest, SendByEmailHandsThePdfOverAndReportsAFailedSend) {
    Install({});
    // The first field is the answer the recording mail library is set up with: "0" lets the call
    // succeed, "2" makes it fail with an error number used for nothing but a failed send.
    const struct {
        const wchar_t* result;
        const char* line;
    } rows[] = {
        {L"0", "mailed|0||"},
        {L"2", "mailed|80040206|Sorry, failed to launch your default email client software.|ZVR_ExcelAddin.ZvrExcelAddin"},
    };
    for (const auto& row : rows) {
        const std::wstring record = m_folder + L"\\mapi-" + row.result + L".log";
        // One recorder for each row, alive while the host runs, with its own log and its own
        // answer. The log's name contains the answer, so the second row cannot read the first
        // one's record.
        CRecordingMapi mapi(printer_product::WindowsPath(ZVR_MAPI_DIR), record, row.result);
        ASSERT_TRUE(mapi.Ok());
        const std::string pdf = Folder() + "\\mailed-" + Utf8(row.result) + ".pdf";
        std::string text;
        EXPECT_EQ(RunMacro("x = pdf.CreatePdf(\"" + pdf + "\", \"Workbook\", Empty, Empty, True)\nReport \"mailed\"\n", &text),
                  0)
            << text;
        EXPECT_EQ(Results(), std::vector<std::string>{row.line}) << text;
        // Holds for both rows: a failed send is reported as an error, but the PDF that was already
        // written stays.
        EXPECT_TRUE(FileExists(Wide(pdf)));
        std::string sent;
        ASSERT_TRUE(ReadFileBytes(record, &sent)) << text;
        EXPECT_NE(sent.find("MAPISendMailW("), std::string::npos) << sent;
        std::string windows = Windows();
        EXPECT_EQ(windows.find("#32770"), std::string::npos) << "no dialog or message box: " << windows;
        EXPECT_NE(windows.find("\"Compose message\""), std::string::npos) << windows;
        if (HWND compose = FindWindowW(L"Static", L"Compose message")) DestroyWindow(compose);
    }
}

// The ribbon in the same host run after the macro's conversion: it still
// converts, with the range the dialog remembers.
TEST_F(AutomationMacroTest, TheRibbonWorksAfterTheMacro) {
    Install({});
    // The macro asks for "Selection" while the stored choice stays 0. The second conversion shows
    // which of the two the ribbon follows: it gets all four positions, not the selection.
    SetStoredChoice(0);
    const std::string script = Folder() + "\\script.pdf";
    const std::wstring ribbon = m_folder + L"\\ribbon.pdf";
    std::string text;
    // CreatePdf is written out directly here, so the first result line is its return value, the
    // full path of the PDF. The text passed in more opens a quote before the printer's name and
    // closes it after the ribbon's path.
    long rc = RunMacro("out.WriteLine pdf.CreatePdf(\"" + script + "\", \"Selection\")\nReport \"after\"\n", &text,
                       L" --click ZarvoButton --answer \"BriskenPDF Creator|212\" --answer \"Zarvo BriskenPDF Printer|1|1148=" +
                           ribbon + L"\"");
    EXPECT_EQ(rc, 0) << text;
    EXPECT_EQ(Results(), (std::vector<std::string>{script, "after|0||"})) << text;
    std::vector<std::string> converts = Conversions();
    ASSERT_EQ(converts.size(), 2u) << text;
    EXPECT_NE(converts[0].find(" sheets=selection "), std::string::npos) << converts[0];
    EXPECT_NE(converts[1].find(" sheets=1,2,3,4 "), std::string::npos) << converts[1];
    EXPECT_TRUE(FileExists(ribbon));
    EXPECT_EQ(StoredChoice().Number(), 0u);
    EXPECT_EQ(text.find("still busy"), std::string::npos) << text;
}

// Under a language file, a message's text is the language's, as the ribbon
// would show it; a text the file was written without is the built-in
// English one.
TEST_F(AutomationMacroTest, TextsComeFromTheChosenLanguage) {
    printer_product::ProductSetup noPrinter;
    noPrinter.printers = {};
    Install(noPrinter);
    const std::wstring languages = L"Software\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Preferences\\Languages";
    // Both values are read before they are overwritten and put back right after the macro, ahead
    // of the checks. The ASSERT on the language file stands before the first write, so leaving the
    // test there cannot leave the registry changed.
    const CRegValue choose = ReadRegValue(HKEY_CURRENT_USER, languages, L"nChooseLan");
    const CRegValue langid = ReadRegValue(HKEY_CURRENT_USER, languages, L"langid");
    const std::wstring folder = m_product->InstallFolder() + L"Lang\\de_de";
    // CreateDirectoryW makes just the last folder of a path, so Lang has to be made before de_de.
    CreateDirectoryW((m_product->InstallFolder() + L"Lang").c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(folder + L"\\zvqcreatorlang_de_de.xml",
                               "<Language><Strings><S id=\"5101\" text=\"Der Drucker wurde nicht gefunden.\"/>"
                               "<S id=\"5109\" text=\"Zarvo BriskenPDF-Drucker\"/></Strings></Language>"));
    WriteRegText(HKEY_CURRENT_USER, languages, L"nChooseLan", L"1");
    WriteRegText(HKEY_CURRENT_USER, languages, L"langid", L"49016");
    std::string text;
    // The printer is missing for both calls, yet the second one reports its relative path: the
    // arguments are checked before the printer is looked for. The language file has no entry for
    // that text, so it comes out in English.
    const long rc = RunMacro("x = pdf.CreatePdf(\"" + Folder() + "\\de.pdf\")\nReport \"no printer\"\n"
                             "x = pdf.CreatePdf(\"de.pdf\")\nReport \"bad path\"\n",
                             &text);
    WriteRegValue(HKEY_CURRENT_USER, languages, L"nChooseLan", choose);
    WriteRegValue(HKEY_CURRENT_USER, languages, L"langid", langid);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_EQ(Results(), (std::vector<std::string>{Expected("no printer", "80040201", "Der Drucker wurde nicht gefunden."),
                                                    Expected("bad path", "80040207", kBadPath)}))
        << text;
    EXPECT_EQ(Windows(), "");
}

}  // namespace
