// dialog_host_test.cpp - the registered add-in in the stand-in Excel, with
// the stand-in printer product installed: the range dialog opened from the
// ribbon and used with the keyboard alone, by real key presses, in a host
// whose message loop (like Excel's) does not call IsDialogMessageW.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "addin_test_support.h"
#include "dialog_test_support.h"
#include "fake_excel.h"
#include "printer_product_install.h"

namespace {

std::wstring DllPath() { return printer_product::WindowsPath(ZVR_ADDIN_DLL); }

// Figures (2) is the active sheet: "Sheets in PDF" starts with it.
const char kWorkbook[] =
    "[application]\nVersion = 16.0\n[workbook]\nFullName = C:\\data\\Keys.xlsx\nActiveSheet = 2\n"
    "[sheet]\nName = Summary\nUsedRange = $A$1:$B$2\n"
    "[sheet]\nName = Figures\nUsedRange = $A$1:$B$2\n"
    "[sheet]\nName = Chart\nKind = chart\n";

class DialogInHostTest : public testing::Test {
protected:
    void SetUp() override {
        m_keyLock = std::make_unique<CSharedStateLock>(kExcelAddinsKeyLock);
        m_folder = MakeTempFolder(L"dialoghost");
        ASSERT_EQ(CallRegistrationExport(DllPath(), "DllRegisterServer"), S_OK);
        printer_product::ProductSetup setup;
        setup.installFolder = m_folder + L"\\product\\";
        setup.profile = {{L"General", L"OpenFile", L"0"}};
        m_product = std::make_unique<printer_product::CInstall>(setup);
        ASSERT_TRUE(m_product->Ok()) << Utf8(m_product->Error());
        ASSERT_TRUE(WriteFileBytes(m_folder + L"\\book.txt", kWorkbook));
    }
    void TearDown() override {
        m_product.reset();
        CallRegistrationExport(DllPath(), "DllUnregisterServer");
        RemoveFolder(m_folder);
        m_keyLock.reset();
    }
    // The host run with a click on this ribbon button and these --answer
    // arguments; its output in *text.
    long RunHost(const std::vector<std::wstring>& answers, std::string* text, const wchar_t* button = L"ZarvoButton") {
        std::wstring line = L"\"" + printer_product::WindowsPath(ZVR_EXCEL_HOST) + L"\" --workbook \"" + m_folder +
                            L"\\book.txt\" --addin ZVR_ExcelAddin.ZvrExcelAddin --click " + button + L" --wait 20";
        for (const std::wstring& answer : answers) line += L" --answer \"" + answer + L"\"";
        long rc = RunProgramTo(line, m_folder + L"\\host.txt");
        ReadFileBytes(m_folder + L"\\host.txt", text);
        return rc;
    }
    std::vector<std::string> Conversions() const { return m_product->Conversions(); }

    CProductStateGuard m_state;
    std::unique_ptr<CSharedStateLock> m_keyLock;
    std::wstring m_folder;
    std::unique_ptr<printer_product::CInstall> m_product;
};

// Tab to "Add >", Space presses it, Shift+Tab back to the list, Enter is
// "Convert to PDF": the PDF holds Figures, then Summary.
TEST_F(DialogInHostTest, TabSpaceShiftTabAndEnterConvertTheChosenSheets) {
    SetStoredChoice(1);
    std::wstring pdf = m_folder + L"\\keys.pdf";
    std::string text;
    long rc = RunHost({L"BriskenPDF Creator|0|select:210=Summary|key:tab|key:space|key:shift+tab|key:enter",
                       L"Zarvo BriskenPDF Printer|1|1148=" + pdf},
                      &text);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("answer Zarvo BriskenPDF Printer: typed into 1148, pressed 1"), std::string::npos) << text;
    std::vector<std::string> converts = Conversions();
    ASSERT_EQ(converts.size(), 1u) << text;
    EXPECT_NE(converts[0].find(" sheets=2,1 "), std::string::npos) << converts[0];
    EXPECT_TRUE(FileExists(pdf));
    EXPECT_EQ(StoredChoice().Number(), 1u);
}

// Esc is Cancel: no conversion, the choice not stored, the host not busy.
TEST_F(DialogInHostTest, EscCancelsTheDialog) {
    SetStoredChoice(1);
    std::string text;
    long rc = RunHost({L"BriskenPDF Creator|0|click:207|key:esc"}, &text);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("answer BriskenPDF Creator: clicked 207, key esc"), std::string::npos) << text;
    EXPECT_EQ(text.find("still busy"), std::string::npos) << text;
    EXPECT_TRUE(Conversions().empty());
    EXPECT_EQ(StoredChoice().Number(), 1u) << "Cancel stores nothing";
}

// The same dialog with the mouse: the Entire Workbook choice hands over
// every sheet, the chart sheet included, and is stored.
TEST_F(DialogInHostTest, ClicksConvertTheEntireWorkbook) {
    SetStoredChoice(-1);
    std::wstring pdf = m_folder + L"\\all.pdf";
    std::string text;
    long rc = RunHost({L"BriskenPDF Creator|212", L"Zarvo BriskenPDF Printer|1|1148=" + pdf}, &text);
    EXPECT_EQ(rc, 0) << text;
    std::vector<std::string> converts = Conversions();
    ASSERT_EQ(converts.size(), 1u) << text;
    EXPECT_NE(converts[0].find(" sheets=1,2,3 "), std::string::npos) << converts[0];
    EXPECT_TRUE(FileExists(pdf));
    CRegValue stored = StoredChoice();
    EXPECT_TRUE(stored.exists);
    EXPECT_EQ(stored.Number(), 0u);
    std::string sheetList;
    EXPECT_TRUE(ReadFileBytes(SheetListPath(), &sheetList)) << "kept after a run that reached the conversion";
    EXPECT_EQ(Hex(sheetList), "03 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00");
}

// Converting onto an existing PDF, with "Overwrite" set in the profile: a
// conversion that fails (no conversion library, the library failing after
// writing part of the file) leaves
// the old PDF byte for byte and the folder as it was; one that succeeds
// replaces it and leaves nothing else.
TEST_F(DialogInHostTest, TheOldPdfStaysUntilANewOneReplacesIt) {
    SetStoredChoice(-1);
    const std::wstring out = m_folder + L"\\out", pdf = out + L"\\Keys.pdf";
    ASSERT_TRUE(CreateDirectoryW(out.c_str(), nullptr));
    const std::string old = "%PDF-1.4 the report of last month";
    const struct {
        const char* name;
        const wchar_t* convertor;
        const char* convert;
        bool replaced;
    } rows[] = {
        {"no conversion library", L"none", "0", false},
        {"the library fails after writing part of the file", L"full", "7", false},
        {"the conversion succeeds", L"full", "0", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_product.reset();
        printer_product::ProductSetup setup;
        setup.installFolder = m_folder + L"\\product\\";
        setup.profile = {{L"General", L"OpenFile", L"0"}, {L"General", L"Overwrite", L"1"}};
        setup.convertor = row.convertor;
        setup.results = {{"Convert", row.convert}, {"ConvertPartial", "yes"}};
        m_product = std::make_unique<printer_product::CInstall>(setup);
        ASSERT_TRUE(m_product->Ok()) << Utf8(m_product->Error());
        ASSERT_TRUE(WriteFileBytes(pdf, old));
        std::vector<std::wstring> answers = {L"BriskenPDF Creator|212", L"Zarvo BriskenPDF Printer|1|1148=" + pdf};
        if (!row.replaced) answers.push_back(L"Zarvo BriskenPDF Printer|1");
        std::string text;
        EXPECT_EQ(RunHost(answers, &text), 0) << text;
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(pdf, &bytes)) << text;
        EXPECT_EQ(FolderNames(out), std::vector<std::wstring>{L"Keys.pdf"}) << text;
        if (row.replaced) {
            EXPECT_EQ(bytes.compare(0, 8, "%PDF-1.7"), 0) << bytes.substr(0, 40);
        } else {
            EXPECT_EQ(bytes, old);
            EXPECT_NE(text.find("An unexpected error occurred while printing the file"), std::string::npos) << text;
        }
    }
}

// "Create and email", then "Convert to PDF": the PDF is handed to Simple
// MAPI. "Create PDF" converts the same way and sends nothing.
TEST_F(DialogInHostTest, CreateAndEmailSendsThePdfAndCreatePdfDoesNot) {
    const struct {
        const wchar_t* button;
        bool mailed;
    } rows[] = {{L"ZarvoEmail", true}, {L"ZarvoButton", false}};
    for (const auto& row : rows) {
        std::string name = Utf8(row.button);
        std::wstring record = m_folder + L"\\mapi-" + row.button + L".log";
        std::wstring pdf = m_folder + L"\\" + row.button + L".pdf";
        CRecordingMapi mapi(printer_product::WindowsPath(ZVR_MAPI_DIR), record);
        ASSERT_TRUE(mapi.Ok()) << name;
        std::string text;
        long rc = RunHost({L"BriskenPDF Creator|212|click:208", L"Zarvo BriskenPDF Printer|1|1148=" + pdf}, &text, row.button);
        EXPECT_EQ(rc, 0) << name << "\n" << text;
        EXPECT_TRUE(FileExists(pdf)) << name;
        std::string sent;
        bool recorded = ReadFileBytes(record, &sent);
        std::string wanted = "path=\"" + Utf8(pdf) + "\"";
        std::string escaped;
        for (char c : wanted) {
            if (c == '\\') escaped += '\\';
            escaped += c;
        }
        if (row.mailed) {
            EXPECT_TRUE(recorded) << name << "\n" << text;
            EXPECT_NE(sent.find("MAPISendMailW("), std::string::npos) << name << "\n" << sent;
            EXPECT_NE(sent.find(escaped), std::string::npos) << name << "\n" << sent;
        } else {
            EXPECT_EQ(sent.find("MAPISendMail"), std::string::npos) << name << "\n" << sent;
        }
    }
}

}  // namespace
