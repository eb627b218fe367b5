// legacy_host_program_test.cpp - the registered DLL loaded by the stand-in
// host program as a version 11 host: the toolbar and menu built from the
// DLL's own resources, clicks on the menu item, and the bar's state written
// when the host shuts down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addin_test_support.h"
#include "fake_excel.h"
#include "printer_product_install.h"

namespace {

const wchar_t kStateKey[] = L"Software\\Zarvo Software\\PDF Creator";
// SetUp and TearDown match saved values to names by position, so m_state keeps the order of this
// list.
const wchar_t* const kStateValues[] = {L"BtnShowExcel", L"BarRowIndex", L"BarLeft"};
const wchar_t kClassKey[] = L"CLSID\\{7DC507E4-D97B-41EA-843E-3E7805EE4B41}\\InprocServer32";

// The DLL registered for the test; an earlier registration (of another
// copy) and the bar's state values are put back afterwards.
class LegacyHostProgramTest : public testing::Test {
protected:
    void SetUp() override {
        // A null name reads the key's default value, which for InprocServer32 is the path of the
        // registered DLL. It has to be read before DllRegisterServer runs, because registering
        // replaces it.
        CRegValue server = ReadRegValue(HKEY_CLASSES_ROOT, kClassKey, nullptr);
        // Empty stands for no earlier registration, and TearDown then has nothing to put back.
        m_previous = server.exists ? server.Text() : std::wstring();
        for (const wchar_t* name : kStateValues) m_state.push_back(ReadRegValue(HKEY_CURRENT_USER, kStateKey, name));
        // If registration fails, the test body is skipped but TearDown still runs, so everything
        // it needs has been saved before this line.
        ASSERT_EQ(CallRegistrationExport(FromUnixPath(ZVR_ADDIN_DLL), "DllRegisterServer"), S_OK);
    }
    void TearDown() override {
        // The test's copy is unregistered before the earlier one is registered again. Both use the
        // same class key, so the other order would remove the registration just put back.
        CallRegistrationExport(FromUnixPath(ZVR_ADDIN_DLL), "DllUnregisterServer");
        // The earlier DLL may have been deleted since it was registered, so its file is looked for
        // before it is loaded.
        if (!m_previous.empty() && FileExists(m_previous)) CallRegistrationExport(m_previous, "DllRegisterServer");
        for (size_t i = 0; i < m_state.size(); ++i) WriteRegValue(HKEY_CURRENT_USER, kStateKey, kStateValues[i], m_state[i]);
    }

    // As members, the locks exist from before SetUp until after TearDown, so registering the DLL
    // and putting the old state back both happen while they are held.
    CSharedStateLock m_clipboard{kClipboardLock};
    CSharedStateLock m_addinsKey{kExcelAddinsKeyLock};
    CSettingsFileGuard m_settings;
    std::wstring m_previous;
    std::vector<CRegValue> m_state;
};

// The host's log of one run, line by line: what the bar was told
// (barPutsWanted), the faces the DLL pasted, the option's style flipped twice,
// every sink advised and taken back.
void ExpectTheLoggedRun(const std::string& logText, const std::vector<std::wstring>& barPutsWanted, const char* name) {
    std::vector<std::string> lines;
    // Splits at line breaks and also keeps a last line that has none: end then becomes the size of
    // the text and the next start lies behind it, which ends the loop.
    for (size_t start = 0; start < logText.size();) {
        size_t end = logText.find('\n', start);
        if (end == std::string::npos) end = logText.size();
        lines.push_back(logText.substr(start, end - start));
        start = end + 1;
    }
    // Counts lines, not occurrences: a line that holds the part twice adds 1.
    auto count = [&](const std::string& part) {
        size_t n = 0;
        for (const std::string& l : lines) n += l.find(part) != std::string::npos;
        return n;
    };
    std::vector<std::string> barPuts;
    // rfind with position 0 looks only at the start of the line, so it tests for a prefix without
    // searching further.
    for (const std::string& l : lines)
        if (l.rfind("CommandBar[Zarvo BriskenPDF Printer].", 0) == 0 && l.find(" put(") != std::string::npos)
            barPuts.push_back(l);
    std::vector<std::string> expectedPuts;
    for (const std::wstring& w : barPutsWanted) expectedPuts.push_back(Utf8(w));
    // The whole list is compared, so an additional put on the bar or a different order fails as
    // well as a missing one.
    EXPECT_EQ(barPuts, expectedPuts) << name;
    EXPECT_EQ(count(".PasteFace method() lcid=0 -> 0x00000000"), 7u) << name << "\n" << logText;
    // The two clicks on the menu item each set the style once, first to 2 and then to 3, so the
    // order of the lines matters here too.
    std::vector<std::string> styles;
    for (const std::string& l : lines)
        if (l.rfind("CommandBarControl[Convert document information].Style put(", 0) == 0) styles.push_back(l);
    EXPECT_EQ(styles, (std::vector<std::string>{
                          "CommandBarControl[Convert document information].Style put(I4:2) lcid=0 -> 0x00000000",
                          "CommandBarControl[Convert document information].Style put(I4:3) lcid=0 -> 0x00000000",
                      }))
        << name;
    EXPECT_EQ(count(".Advise advise() lcid=0 -> 0x00000000"), 7u) << name;
    size_t takenBack = 0;
    // Each line carries its own number after UI4:, so the text before it and the outcome at the
    // end are looked for separately. Seven successes match the seven Advise lines: no connection
    // is left open.
    for (const std::string& l : lines)
        takenBack += l.find(".Unadvise unadvise(UI4:") != std::string::npos && l.find(" -> 0x00000000") != std::string::npos;
    EXPECT_EQ(takenBack, 7u) << name << "\n" << logText;
}

TEST_F(LegacyHostProgramTest, TheHostBuildsTheToolbarFromTheDllClicksItAndKeepsItsState) {
    // With nothing stored the bar is only made visible, and row and position are left to the host.
    // Stored values are applied as row, left and then visibility. BOOL:-1 is the COM value for
    // true. The visibility is stored as text, the other two as numbers.
    struct Row {
        const char* name;
        CRegValue show, rowIndex, left;        // stored before the host starts
        std::vector<std::wstring> barPuts;     // log lines of the bar's state being applied
    } rows[] = {
        {"nothing stored", CRegValue(), CRegValue(), CRegValue(),
         {L"CommandBar[Zarvo BriskenPDF Printer].Visible put(BOOL:-1) lcid=0 -> 0x00000000"}},
        {"hidden and moved", TextValue(L"0"), DwordValue(2), DwordValue(40),
         {L"CommandBar[Zarvo BriskenPDF Printer].RowIndex put(I4:2) lcid=0 -> 0x00000000",
          L"CommandBar[Zarvo BriskenPDF Printer].Left put(I4:40) lcid=0 -> 0x00000000",
          L"CommandBar[Zarvo BriskenPDF Printer].Visible put(BOOL:0) lcid=0 -> 0x00000000"}},
    };
    for (const Row& row : rows) {
        // All three are written for each row, since the shutdown in the round before has stored
        // its own state under the same names.
        WriteRegValue(HKEY_CURRENT_USER, kStateKey, L"BtnShowExcel", row.show);
        WriteRegValue(HKEY_CURRENT_USER, kStateKey, L"BarRowIndex", row.rowIndex);
        WriteRegValue(HKEY_CURRENT_USER, kStateKey, L"BarLeft", row.left);
        std::wstring folder = MakeTempFolder(L"legacyhost");
        ASSERT_FALSE(folder.empty());
        std::wstring output = folder + L"\\output.txt", log = folder + L"\\log.txt";
        // The same item is clicked twice in one run, so the log shows the option changing both
        // ways. The version given here is what makes the host report that it has no ribbon.
        long rc = RunProgramTo(L"\"" + FromUnixPath(ZVR_EXCEL_HOST) +
                                   L"\" --version 11.0 --addin ZVR_ExcelAddin.ZvrExcelAddin"
                                   L" --click \"Worksheet Menu Bar/Zarvo PDF/4\" --click \"Worksheet Menu Bar/Zarvo PDF/4\""
                                   L" --log \"" + log + L"\"",
                               output);
        std::string text, logText;
        ASSERT_TRUE(ReadFileBytes(output, &text)) << row.name;
        ASSERT_TRUE(ReadFileBytes(log, &logText)) << row.name;
        // The output is read before the exit code is checked, so that a failure message can show
        // it.
        EXPECT_EQ(rc, 0) << row.name << "\n" << text;
        // The pieces are searched for independently, so their order is not checked. The two click
        // lines form one piece and must therefore follow each other directly.
        for (const char* line : {
                 "addin ZVR_ExcelAddin.ZvrExcelAddin: OnConnection -> 0x00000000\n",
                 "host: version 11.0 has no ribbon\n",
                 "click Worksheet Menu Bar/Zarvo PDF/4: Click -> 0x00000000\n"
                 "click Worksheet Menu Bar/Zarvo PDF/4: Click -> 0x00000000\n",
                 "addin ZVR_ExcelAddin.ZvrExcelAddin: OnDisconnection -> 0x00000000\n",
                 "host: references still held: 0\n",
             }) {
            EXPECT_NE(text.find(line), std::string::npos) << row.name << ": " << line << "\n" << text;
        }

        ExpectTheLoggedRun(logText, row.barPuts, row.name);

        // The shutdown kept the bar's state as the host had it.
        bool shown = !row.show.exists;
        // The value is the text "1" or "0" in UTF-16 with its terminator, four bytes: for a
        // visible bar 0x31, 0, 0, 0. The expectation for shown holds because the only text stored
        // in the rows is "0"; a row that stores "1" would need it worked out differently.
        EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, kStateKey, L"BtnShowExcel").data,
                  (std::vector<BYTE>{static_cast<BYTE>(shown ? '1' : '0'), 0, 0, 0}))
            << row.name;
        // With nothing stored beforehand the value reads as 0 after the run; in the second row the
        // stored 2 comes back unchanged.
        EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, kStateKey, L"BarRowIndex").Number(),
                  row.rowIndex.exists ? row.rowIndex.Number() : 0u)
            << row.name;
        EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, kStateKey, L"BarLeft").Number(), row.left.exists ? row.left.Number() : 0u)
            << row.name;
        RemoveFolder(folder);
    }
}

// A click on the toolbar's Create PDF button runs the whole command in the
// host program: the range dialog, the Save As dialog, the conversion library
// of the installed printer product, and a PDF at the chosen path.
TEST_F(LegacyHostProgramTest, TheToolbarsCreatePdfButtonMakesThePdf) {
    const wchar_t kChoiceKey[] = L"SOFTWARE\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Addin";
    // This value lies outside the key that the fixture saves, so the test remembers it here and
    // puts it back at its end.
    CRegValue choice = ReadRegValue(HKEY_CURRENT_USER, kChoiceKey, L"Excel");
    WriteRegValue(HKEY_CURRENT_USER, kChoiceKey, L"Excel", CRegValue());   // the entire workbook
    std::wstring folder = MakeTempFolder(L"legacypdf");
    ASSERT_FALSE(folder.empty());
    {
        printer_product::ProductSetup setup;
        setup.installFolder = folder + L"\\product\\";
        setup.profile = {{L"General", L"OpenFile", L"0"}};
        // The installed product lives in a folder inside the test's own. The enclosing block ends
        // the installation before RemoveFolder deletes that folder.
        printer_product::CInstall install(setup);
        ASSERT_TRUE(install.Ok()) << Utf8(install.Error());
        const std::wstring workbook = folder + L"\\book.txt", output = folder + L"\\output.txt";
        const std::wstring pdf = folder + L"\\Legacy.pdf";
        // The workbook is a plain description for the host: the version is given here and not on
        // the command line, and the two sheets are what the library is later expected to convert
        // as "sheets=1,2".
        ASSERT_TRUE(WriteFileBytes(workbook, "[application]\nVersion = 11.0\n[workbook]\nFullName = C:\\data\\Legacy.xls\n"
                                             "[sheet]\nName = First\nUsedRange = $A$1:$B$2\n"
                                             "[sheet]\nName = Second\nUsedRange = $A$1:$C$3\n"));
        // Each --answer names a dialog by its title and says how to close it. The first is for the
        // range dialog, the second for Save As, which is also given the path of the PDF.
        long rc = RunProgramTo(L"\"" + FromUnixPath(ZVR_EXCEL_HOST) + L"\" --workbook \"" + workbook +
                                   L"\" --addin ZVR_ExcelAddin.ZvrExcelAddin --click \"Zarvo BriskenPDF Printer/1\""
                                   L" --answer \"BriskenPDF Creator|212\" --answer \"Zarvo BriskenPDF Printer|1|1148=" +
                                   pdf + L"\"",
                               output);
        std::string text;
        ASSERT_TRUE(ReadFileBytes(output, &text));
        EXPECT_EQ(rc, 0) << text;
        EXPECT_NE(text.find("click Zarvo BriskenPDF Printer/1: Click -> 0x00000000\n"), std::string::npos) << text;
        EXPECT_NE(text.find("host: references still held: 0\n"), std::string::npos) << text;
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(pdf, &bytes)) << text;
        EXPECT_EQ(bytes.compare(0, 5, "%PDF-"), 0);
        bool converted = false;
        // The library's own record of calls is looked through, because a file at the chosen path
        // alone would not show that both sheets went into it.
        for (const std::string& line : install.Calls("convertor"))
            converted |= line.find("sheets=1,2 pdf=written -> 0") != std::string::npos;
        EXPECT_TRUE(converted) << "the library converted both sheets";

        // The same command onto that PDF with a library that fails after
        // writing part of the file: the failure is shown, and the PDF and
        // its folder are as they were.
        install.SetResults({{"Convert", "7"}, {"ConvertPartial", "yes"}});
        // The chosen path already holds the PDF from the first run, and the conversion now fails.
        // This run takes four answers where the first took two.
        rc = RunProgramTo(L"\"" + FromUnixPath(ZVR_EXCEL_HOST) + L"\" --workbook \"" + workbook +
                              L"\" --addin ZVR_ExcelAddin.ZvrExcelAddin --click \"Zarvo BriskenPDF Printer/1\""
                              L" --answer \"BriskenPDF Creator|212\" --answer \"Zarvo BriskenPDF Printer|1|1148=" +
                              pdf + L"\" --answer \"Zarvo BriskenPDF Printer|6\" --answer \"Zarvo BriskenPDF Printer|1\"",
                          output);
        ASSERT_TRUE(ReadFileBytes(output, &text));
        // A failed conversion is reported to the user in a dialog; the host itself still ends
        // normally, so its exit code stays 0.
        EXPECT_EQ(rc, 0) << text;
        // The wording is that of the built-in text 5122.
        EXPECT_NE(text.find("An unexpected error occurred while printing the file"), std::string::npos) << text;
        std::string after;
        ASSERT_TRUE(ReadFileBytes(pdf, &after));
        EXPECT_EQ(after, bytes) << "the old PDF changed";
        // An exact list of names shows that the partly written output left no file of its own
        // beside the old PDF. Capital letters sort before small ones, so Legacy.pdf comes first.
        EXPECT_EQ(FolderNames(folder), (std::vector<std::wstring>{L"Legacy.pdf", L"book.txt", L"output.txt", L"product"}));
    }
    RemoveFolder(folder);
    WriteRegValue(HKEY_CURRENT_USER, kChoiceKey, L"Excel", choice);
}

}  // namespace
