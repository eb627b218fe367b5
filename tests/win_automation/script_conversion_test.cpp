// script_conversion_test.cpp - a macro's conversion in this process: the
// decisions about its arguments on plain values, and one conversion at a
// time: a macro's call or a ribbon command arriving while a conversion runs
// (as through a window the run shows, or a macro started by a timer) starts
// nothing, and the running conversion goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CommandState.h"
#include "Commands.h"
#include "ConversionDriver.h"
#include "ConversionRequest.h"
#include "RangeDialog.h"
#include "ScriptArguments.h"
#include "ScriptConversion.h"
#include "SheetList.h"
#include "conversion_test_support.h"
#include "fake_excel.h"
#include "printer_product_install.h"
#include "resource_strings.h"

namespace {

// Turns wide text into UTF-8 so that failure messages can stream it. The first call only measures
// and the second fills a string of exactly that size. Lengths are passed explicitly, so no
// terminator is counted or written. Empty text measures as 0 and skips the second call, which
// would have nothing to fill.
std::string Utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// Registration happens while globals are initialised, before main can run the tests. GoogleTest
// owns the environment from then on and deletes it itself, so nothing here may delete it.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new CModuleTextsEnvironment);

// The length rows sit on both sides of the limit: 3 units of drive and backslash, 252 letters and
// 4 units of ending make 259, which with a terminator fills 260; one letter more is refused. The
// row with a terminator inside passes its count of 10, since without it the string would stop at
// "C:\a" and be refused for its ending instead.
TEST(ScriptArgumentsTest, OutputPathsAreFullPathsEndingInPdf) {
    const struct {
        const wchar_t* name;
        std::wstring path;
        bool accepted;
    } rows[] = {
        {L"drive and folder", L"C:\\Reports\\q1.pdf", true},
        {L"forward slashes", L"d:/reports/q1.pdf", true},
        {L"ending in capitals", L"C:\\q1.PDF", true},
        {L"ending in mixed case", L"C:\\q1.pDf", true},
        {L"share", L"\\\\server\\share\\q1.pdf", true},
        {L"share without a file", L"\\\\server\\share\\", false},
        {L"share without a share name", L"\\\\server\\q1.pdf", false},
        {L"relative", L"q1.pdf", false},
        {L"drive relative", L"C:q1.pdf", false},
        {L"rooted without a drive", L"\\q1.pdf", false},
        {L"no name before the ending", L"C:\\Reports\\.pdf", false},
        {L"another ending", L"C:\\q1.xps", false},
        {L"ending then more", L"C:\\q1.pdf.txt", false},
        {L"empty", L"", false},
        {L"259 units", L"C:\\" + std::wstring(252, L'a') + L".pdf", true},
        {L"260 units", L"C:\\" + std::wstring(253, L'a') + L".pdf", false},
        {L"an embedded terminator", std::wstring(L"C:\\a\0b.pdf", 10), false},
    };
    for (const auto& row : rows) EXPECT_EQ(IsScriptOutputPath(row.path), row.accepted) << Utf8(row.name);
}

// A result of 0 means the arguments were accepted; otherwise it is the id of the message to show.
// What is compared without regard to case but not trimmed, so " Workbook" is refused. Leaving What
// out differs from giving it empty: the first falls back on whether Sheets was given, the second
// is an error.
TEST(ScriptArgumentsTest, WhatAndSheetsGiveTheRange) {
    const struct {
        const char* name;
        bool whatGiven;
        const wchar_t* what;
        bool sheetsGiven;
        int32_t wrong;
        RangeMode mode;
    } rows[] = {
        {"nothing given", false, L"", false, 0, EntireWorkbook},
        {"Sheets alone", false, L"", true, 0, ChosenSheets},
        {"Workbook", true, L"Workbook", false, 0, EntireWorkbook},
        {"any case", true, L"sELECTION", false, 0, Selection},
        {"Sheets with sheets", true, L"SHEETS", true, 0, ChosenSheets},
        {"Sheets without sheets", true, L"Sheets", false, IDS_ZVR_SCRIPT_BAD_SHEETS, EntireWorkbook},
        {"Workbook with sheets", true, L"Workbook", true, IDS_ZVR_SCRIPT_SHEETS_NOT_WANTED, EntireWorkbook},
        {"Selection with sheets", true, L"Selection", true, IDS_ZVR_SCRIPT_SHEETS_NOT_WANTED, EntireWorkbook},
        {"no such range", true, L"Pages", false, IDS_ZVR_SCRIPT_BAD_WHAT, EntireWorkbook},
        {"an empty What", true, L"", false, IDS_ZVR_SCRIPT_BAD_WHAT, EntireWorkbook},
        {"a range with blanks", true, L" Workbook", false, IDS_ZVR_SCRIPT_BAD_WHAT, EntireWorkbook},
    };
    for (const auto& row : rows) {
        RangeMode mode = EntireWorkbook;
        EXPECT_EQ(ChooseScriptRange(row.whatGiven, row.what, row.sheetsGiven, &mode), row.wrong) << row.name;
        // A refused call promises nothing about the mode, so the mode in those rows is only there
        // to fill the column.
        if (row.wrong == 0) {
            EXPECT_EQ(mode, row.mode) << row.name;
        }
    }
}

// Positions are 1-based and count each sheet of the book, charts and hidden ones too. Figures is
// therefore 3, although Chart1 before it cannot be converted. Order and repeats are kept as given:
// asking for sheet 1 twice gives {1, 1}.
TEST(ScriptArgumentsTest, SheetsResolveToPositionsInTheGivenOrder) {
    const std::vector<CWorkbookSheet> book = {
        {L"Summary", true, true}, {L"Chart1", false, true}, {L"Figures", true, true}, {L"Secret", true, false},
        {L"Ümlaut", true, true},
    };
    auto name = [](const wchar_t* text) { CSheetWanted w; w.name = text; return w; };
    // The position is a double, so a fraction such as 2.5 reaches the resolver and has to be
    // refused there rather than rounded to a sheet.
    auto at = [](double position) { CSheetWanted w; w.byName = false; w.position = position; return w; };
    const struct {
        const char* name;
        std::vector<CSheetWanted> wanted;
        int32_t wrong;
        std::vector<int32_t> positions;
    } rows[] = {
        {"reverse order", {name(L"Figures"), name(L"Summary")}, 0, {3, 1}},
        {"names ignore case", {name(L"FIGURES"), name(L"summary"), name(L"üMLAUT")}, 0, {3, 1, 5}},
        {"positions", {at(5), at(1)}, 0, {5, 1}},
        {"names and positions", {at(3), name(L"Summary")}, 0, {3, 1}},
        {"twice", {at(1), at(1)}, 0, {1, 1}},
        {"none", {}, IDS_ZVR_SCRIPT_BAD_SHEETS, {}},
        {"a name not there", {name(L"Summary"), name(L"Sum")}, IDS_ZVR_SCRIPT_NO_SUCH_SHEET, {}},
        {"position 0", {at(0)}, IDS_ZVR_SCRIPT_NO_SUCH_SHEET, {}},
        {"beyond the last", {at(6)}, IDS_ZVR_SCRIPT_NO_SUCH_SHEET, {}},
        {"not whole", {at(2.5)}, IDS_ZVR_SCRIPT_NO_SUCH_SHEET, {}},
        {"negative", {at(-1)}, IDS_ZVR_SCRIPT_NO_SUCH_SHEET, {}},
        {"chart by name", {name(L"chart1")}, IDS_ZVR_SCRIPT_CHART_SHEET, {}},
        {"chart by position", {at(2)}, IDS_ZVR_SCRIPT_CHART_SHEET, {}},
        {"hidden", {name(L"Figures"), name(L"Secret")}, IDS_ZVR_SCRIPT_HIDDEN_SHEET, {}},
    };
    for (const auto& row : rows) {
        // Starting with a stray 99 shows whether the resolver replaces the vector or merely
        // appends to it. The failing rows expect it empty, even where an earlier sheet was found:
        // Summary resolves before Sum fails, yet no position may be handed back.
        std::vector<int32_t> positions = {99};
        EXPECT_EQ(ResolveScriptSheets(row.wanted, book, &positions), row.wrong) << row.name;
        EXPECT_EQ(positions, row.positions) << row.name;
    }
}

// A run's surroundings: the range choice and the printer profile put aside,
// a temporary folder, and the stand-in printer product installed there.
class ScriptRunTest : public testing::Test {
protected:
    // The process id in the folder name keeps test processes running side by side apart. The
    // folder has to exist before the product is installed beneath it. A fatal failure here skips
    // the test body, but TearDown still runs.
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"zvr_script_run_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_folder.c_str(), nullptr);
        printer_product::ProductSetup setup;
        setup.installFolder = m_folder + L"\\product\\";
        setup.profile = {{L"General", L"OpenFile", L"0"}};
        m_install = std::make_unique<printer_product::CInstall>(setup);
        ASSERT_TRUE(m_install->Ok()) << Utf8(m_install->Error());
    }
    // The order matters: RemoveDirectoryW only removes an empty folder, so the product and the
    // outputs have to go first. Deleting an output that was never written simply fails, and that
    // is ignored.
    void TearDown() override {
        if (m_install) m_install->Remove();
        DeleteFileW(SheetListFilePath().c_str());
        for (const wchar_t* name : m_outputs) DeleteFileW((m_folder + L"\\" + name).c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    // Records the name before any file exists, so TearDown clears up after a test that stops
    // early. Only the pointer is kept, so the name must outlive the test body; the callers pass
    // string literals.
    std::wstring Output(const wchar_t* name) {
        m_outputs.push_back(name);
        return m_folder + L"\\" + name;
    }
    std::vector<std::string> Conversions() const { return m_install->Conversions(); }

    // The guards are members, so they exist before SetUp installs the product and go only after
    // TearDown has removed it. Moving them into SetUp as locals would end their cover before the
    // test body starts.
    CRangeChoiceGuard m_range;
    CProfileGuard m_profile;
    std::wstring m_folder;
    std::unique_ptr<printer_product::CInstall> m_install;
    std::vector<const wchar_t*> m_outputs;
};

// The add-in side of a macro's call that, while the conversion runs (the
// driver saves the options first), is asked again: by a macro, and by the
// ribbon's Create PDF.
class CReenteredHost final : public CTestConversionHost {
public:
    explicit CReenteredHost(IDispatch* application, std::wstring innerPath)
        : CTestConversionHost(application), m_innerPath(std::move(innerPath)) {}
    // Runs in the middle of the outer conversion and makes both further attempts on the same
    // thread. The flag has to be set before the inner call: if that call ever got as far as saving
    // settings, it would otherwise enter this block again without end. The outcomes are stored
    // here and checked once the outer call has returned.
    int SaveAddinSettings() override {
        CTestConversionHost::SaveAddinSettings();
        if (m_reentered) return 1;
        m_reentered = true;
        CScriptRequest inner;
        inner.outputPath = m_innerPath;
        m_inner = RunScriptConversion(*this, inner);
        RunCreatePdfCommand(*this, false);
        m_dialogOpened = CCommandState::Get().OpenDialog() != nullptr;
        return 1;
    }
    // The host owns a request it is handed, so this one must delete it even though the test
    // expects none to arrive.
    void ReplaceRequest(ConversionRequest* request) override {
        ++m_requests;
        delete request;
    }

    std::wstring m_innerPath;
    bool m_reentered = false;
    CScriptOutcome m_inner;
    int m_requests = 0;
    bool m_dialogOpened = false;
};

TEST_F(ScriptRunTest, ACallOrACommandDuringAConversionStartsNothing) {
    std::unique_ptr<CFakeExcel> excel = CFakeExcel::FromText(
        L"[workbook]\nFullName = C:\\data\\Busy.xlsx\n[sheet]\nName = One\n[sheet]\nName = Two\n");
    ASSERT_TRUE(excel);
    {
        // The inner scope ends the host's life before the count of outstanding references is read
        // at the end of the test; references the host still held would otherwise show up as leaks.
        CReenteredHost host(excel->Application(), Output(L"inner.pdf"));
        CScriptRequest outer;
        outer.outputPath = Output(L"outer.pdf");
        const CScriptOutcome outcome = RunScriptConversion(host, outer);
        // Without this check the test could pass for the wrong reason: had the hook never run, the
        // request count would still be 0 and the dialog flag still false.
        ASSERT_TRUE(host.m_reentered);
        EXPECT_EQ(host.m_inner.result, ZVR_E_BUSY);
        EXPECT_EQ(host.m_inner.description, L"A conversion is already running. Try again when it has finished.");
        EXPECT_EQ(host.m_requests, 0) << "the ribbon's command made no request";
        EXPECT_FALSE(host.m_dialogOpened) << "and opened no range dialog";
        // The conversion under way went on to its end.
        EXPECT_EQ(outcome.result, S_OK) << Utf8(outcome.description);
        EXPECT_EQ(outcome.pdfPath, outer.outputPath);
        const std::vector<std::string> converts = Conversions();
        ASSERT_EQ(converts.size(), 1u);
        // The blanks around the list are part of the match, so "sheets=1,2" cannot be found inside
        // a longer list such as "sheets=1,2,3". Both sheets being there shows that the inner
        // attempts did not disturb the outer call's choice.
        EXPECT_NE(converts[0].find(" sheets=1,2 "), std::string::npos) << converts[0];
        EXPECT_EQ(GetFileAttributesW(host.m_innerPath.c_str()), INVALID_FILE_ATTRIBUTES);
        // Once it has ended, the next call converts.
        CScriptRequest next;
        next.outputPath = Output(L"next.pdf");
        // The host's flag is still set, so this run passes through the hook without another
        // attempt. It would end as busy if the first conversion had left its running state behind.
        EXPECT_EQ(RunScriptConversion(host, next).result, S_OK);
    }
    EXPECT_EQ(excel->OutstandingReferences(), 0);
}

// The add-in side of a ribbon command whose range dialog stays open: the
// host keeps the current request, as the add-in does.
class CKeepingHost final : public CTestConversionHost {
public:
    using CTestConversionHost::CTestConversionHost;
    // Takes ownership and destroys the request held before, if there was one. Since the dialog
    // lives with its request, a second request arriving here would also close the first dialog.
    void ReplaceRequest(ConversionRequest* request) override {
        ++m_requests;
        m_current.reset(request);
    }
    int m_requests = 0;
    std::unique_ptr<ConversionRequest> m_current;
};

// An open range dialog is no conversion: a macro's call converts meanwhile,
// the dialog stays open with its request, and a further ribbon command only
// brings it forward. Once the dialog goes, nothing is under way.
TEST_F(ScriptRunTest, AMacroConvertsWhileARangeDialogIsOpen) {
    std::unique_ptr<CFakeExcel> excel = CFakeExcel::FromText(
        L"[workbook]\nFullName = C:\\data\\Open.xlsx\n[sheet]\nName = One\nUsedRange = $A$1:$B$2\n");
    ASSERT_TRUE(excel);
    {
        CKeepingHost host(excel->Application());
        RunCreatePdfCommand(host, false);
        // The handle is kept so that later checks can tell this very dialog from another one
        // opened in its place.
        const HWND dialog = CCommandState::Get().OpenDialog();
        ASSERT_NE(dialog, nullptr);
        // An open dialog has its own state, apart from Busy. That is what lets the macro's call
        // below go ahead while a second ribbon command does not make a new request.
        EXPECT_EQ(CCommandState::Get().MayStart(), ECommandStart::DialogOpen);
        CScriptRequest request;
        request.outputPath = Output(L"beside.pdf");
        const CScriptOutcome outcome = RunScriptConversion(host, request);
        EXPECT_EQ(outcome.result, S_OK) << Utf8(outcome.description);
        EXPECT_EQ(Conversions().size(), 1u);
        EXPECT_EQ(CCommandState::Get().OpenDialog(), dialog);
        EXPECT_TRUE(IsWindow(dialog));
        RunCreatePdfCommand(host, true);
        EXPECT_EQ(host.m_requests, 1) << "the open dialog's request stays the current one";
        // Dropping the request is how the dialog is closed here: its window is gone straight
        // afterwards and the command state is back to Start, with no message loop in between.
        host.m_current.reset();
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_EQ(CCommandState::Get().MayStart(), ECommandStart::Start);
    }
    EXPECT_EQ(excel->OutstandingReferences(), 0);
}

// A host call that fails, before the driver starts (the workbook's sheets)
// or inside it (the full name read before saving): the host-failure number
// and text, no conversion, no sheet-list file left, every host reference
// given back, and the next call converts.
TEST_F(ScriptRunTest, AFailingHostCallIsTheHostFailureAndLeavesNothing) {
    for (const wchar_t* failing : {L"Sheets.Count", L"_Workbook.FullName"}) {
        // Clears any list left by an earlier run, so that finding none after the call says
        // something about this call alone.
        DeleteFileW(SheetListFilePath().c_str());
        std::unique_ptr<CFakeExcel> excel = CFakeExcel::FromText(
            L"[workbook]\nFullName = C:\\data\\Host.xlsx\n[sheet]\nName = One\n[sheet]\nName = Two\n");
        ASSERT_TRUE(excel);
        {
            CTestConversionHost host(excel->Application());
            // Each round has its own fake Excel, so the failure set in one round cannot carry over
            // into the next.
            excel->FailCall(failing, E_FAIL);
            CScriptRequest request;
            request.outputPath = Output(L"failed.pdf");
            const CScriptOutcome outcome = RunScriptConversion(host, request);
            EXPECT_EQ(outcome.result, ZVR_E_HOST_FAILED) << Utf8(failing);
            EXPECT_EQ(outcome.description, L"Excel reported an error while the workbook was being converted.")
                << Utf8(failing);
            EXPECT_TRUE(outcome.pdfPath.empty()) << Utf8(failing);
            EXPECT_EQ(GetFileAttributesW(SheetListFilePath().c_str()), INVALID_FILE_ATTRIBUTES) << Utf8(failing);
            EXPECT_EQ(GetFileAttributesW(request.outputPath.c_str()), INVALID_FILE_ATTRIBUTES) << Utf8(failing);
            // The running state has to be given up on the failure path too. If it stayed, later
            // macro calls in this process would be turned away as busy.
            EXPECT_NE(CCommandState::Get().MayStart(), ECommandStart::Busy) << Utf8(failing);
        }
        EXPECT_EQ(excel->OutstandingReferences(), 0) << Utf8(failing);
    }
    // The log is not cleared between the rounds, so this one check covers both failing calls.
    EXPECT_TRUE(Conversions().empty());
    // The failure was the host's, not the add-in's: a host that answers converts.
    std::unique_ptr<CFakeExcel> excel =
        CFakeExcel::FromText(L"[workbook]\nFullName = C:\\data\\Host.xlsx\n[sheet]\nName = One\n");
    ASSERT_TRUE(excel);
    // Declared after the fake Excel and therefore destroyed before it, which lets the host give
    // back its references while the fake still exists.
    CTestConversionHost host(excel->Application());
    CScriptRequest request;
    request.outputPath = Output(L"converted.pdf");
    EXPECT_EQ(RunScriptConversion(host, request).result, S_OK);
    EXPECT_EQ(Conversions().size(), 1u);
}

// CreatePdfPerSheet's conversion: every visible worksheet when Sheets is
// left out, the given ones in their order otherwise; an existing file is an
// error naming it unless Overwrite; a failure anywhere takes back the PDFs
// written and gives back every file replaced.
TEST_F(ScriptRunTest, OnePdfPerSheetIsAllOrNothing) {
    // The PDFs go into a folder of their own, so that its listing shows nothing but what the calls
    // leave there. TearDown knows only the names given to Output, so the test itself has to empty
    // and remove this folder.
    const std::wstring folder = m_folder + L"\\sheets";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // The expected name is the workbook's name without its ending, then " - " and the sheet:
    // Month.xlsx with sheet Jan gives "Month - Jan.pdf".
    auto file = [&](const wchar_t* sheet) { return folder + L"\\Month - " + sheet + L".pdf"; };
    // Lists the folder without the "." and ".." entries. The names are sorted because the search
    // promises no order, and two listings are compared below; a leftover helper file would show up
    // as an extra name.
    auto entries = [&] {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    std::unique_ptr<CFakeExcel> excel = CFakeExcel::FromText(
        L"[workbook]\nFullName = C:\\data\\Month.xlsx\n[sheet]\nName = Jan\n[sheet]\nName = Feb\n"
        L"[sheet]\nName = Chart\nKind = chart\n[sheet]\nName = Old\nVisible = hidden\n[sheet]\nName = Mar\n");
    ASSERT_TRUE(excel);
    {
        CTestConversionHost host(excel->Application());
        CScriptRequest request;
        request.onePdfPerSheet = true;
        request.outputPath = folder;
        // Every visible worksheet, in tab order.
        CScriptOutcome outcome = RunScriptConversion(host, request);
        ASSERT_EQ(outcome.result, S_OK) << Utf8(outcome.description);
        EXPECT_EQ(outcome.pdfPaths, (std::vector<std::wstring>{file(L"Jan"), file(L"Feb"), file(L"Mar")}));
        std::vector<std::string> converts = Conversions();
        ASSERT_EQ(converts.size(), 3u);
        // Mar is the third PDF but the fifth tab: the chart at 3 and the hidden sheet at 4 are
        // passed over yet still counted.
        EXPECT_NE(converts[2].find(" sheets=5 "), std::string::npos) << converts[2];

        // The files exist now: without Overwrite the first is named, nothing converts.
        m_install->ClearCallLog();
        outcome = RunScriptConversion(host, request);
        EXPECT_EQ(outcome.result, ZVR_E_FILE_EXISTS);
        EXPECT_EQ(outcome.description, L"The PDF file " + file(L"Jan") + L" exists already. Pass Overwrite:=True to replace it.");
        EXPECT_TRUE(Conversions().empty());

        // Given sheets, in their order; the third conversion fails after
        // writing part of its file: nothing of the call stays, and the
        // files it replaced are back as they were.
        DeleteFileW(file(L"Jan").c_str());
        ASSERT_TRUE(printer_product::WriteFileBytes(file(L"Feb"), "%PDF-1.4 old Feb"));
        ASSERT_TRUE(printer_product::WriteFileBytes(file(L"Mar"), "%PDF-1.4 old Mar"));
        const std::vector<std::wstring> before = entries();
        // With the order Mar, Jan, Feb the failure strikes at Feb. By then Mar has been replaced,
        // Jan newly created and Feb partly written, so one call covers each kind of undoing.
        ASSERT_TRUE(m_install->SetResults({{"ConvertFailsAt", "3"}, {"ConvertPartial", "yes"}}));
        m_install->ClearCallLog();
        CVariant sheets;
        {
            SAFEARRAYBOUND bound = {3, 0};
            // Builds the array a macro would pass as Sheets: one dimension, three elements, lower
            // bound 0.
            SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
            const wchar_t* names[] = {L"Mar", L"Jan", L"Feb"};
            for (LONG i = 0; i < 3; ++i) {
                CVariant name;
                VARIANT* slot = name.put();
                V_VT(slot) = VT_BSTR;
                V_BSTR(slot) = SysAllocString(names[i]);
                // SafeArrayPutElement stores a copy of the VARIANT, its string included, so the
                // element does not depend on name once this pass of the loop ends.
                SafeArrayPutElement(array, &i, const_cast<VARIANT*>(&name.get()));
            }
            VARIANT* slot = sheets.put();
            V_VT(slot) = VT_ARRAY | VT_VARIANT;
            // From here the array belongs to the VARIANT, which is why there is no
            // SafeArrayDestroy.
            V_ARRAY(slot) = array;
        }
        // The request only points at the VARIANT, so sheets has to stay alive and unchanged
        // through both runs that use this request.
        request.sheets = &sheets.get();
        request.overwrite = true;
        outcome = RunScriptConversion(host, request);
        EXPECT_EQ(outcome.result, ZVR_E_CONVERSION_FAILED);
        EXPECT_EQ(outcome.description, L"An unexpected error occurred while printing the file");
        EXPECT_TRUE(outcome.pdfPaths.empty());
        converts = Conversions();
        ASSERT_EQ(converts.size(), 3u);
        EXPECT_NE(converts[0].find(" sheets=5 "), std::string::npos) << converts[0];
        EXPECT_NE(converts[2].find(" pdf=partial "), std::string::npos) << converts[2];
        // An equal listing means that Jan is gone again and that no backup or partial file was
        // left beside the old ones.
        EXPECT_EQ(entries(), before);
        std::string bytes;
        bytes = printer_product::ReadFileBytes(file(L"Feb"));
        EXPECT_EQ(bytes, "%PDF-1.4 old Feb");
        bytes = printer_product::ReadFileBytes(file(L"Mar"));
        EXPECT_EQ(bytes, "%PDF-1.4 old Mar");
        EXPECT_EQ(GetFileAttributesW(SheetListFilePath().c_str()), INVALID_FILE_ATTRIBUTES);

        // And once the printer works, the same call replaces them.
        ASSERT_TRUE(m_install->SetResults({}));
        outcome = RunScriptConversion(host, request);
        EXPECT_EQ(outcome.result, S_OK) << Utf8(outcome.description);
        EXPECT_EQ(outcome.pdfPaths, (std::vector<std::wstring>{file(L"Mar"), file(L"Jan"), file(L"Feb")}));
        EXPECT_EQ(printer_product::ReadFileBytes(file(L"Feb")).compare(0, 8, "%PDF-1.7"), 0);
        // Three names and no more: on success too, nothing kept for a possible undoing may stay in
        // the folder.
        EXPECT_EQ(entries().size(), 3u);
    }
    for (const wchar_t* sheet : {L"Jan", L"Feb", L"Mar"}) DeleteFileW(file(sheet).c_str());
    RemoveDirectoryW(folder.c_str());
    EXPECT_EQ(excel->OutstandingReferences(), 0);
}

// Each value fails in its own way: no drive, a drive without a folder, a folder that is not there,
// a file where a folder is wanted, a server without a share, and nothing at all. They share one
// message, and the empty log at the end shows that none of them reached the printer.
TEST_F(ScriptRunTest, OnePdfPerSheetWantsAnExistingFolder) {
    std::unique_ptr<CFakeExcel> excel =
        CFakeExcel::FromText(L"[workbook]\nFullName = C:\\data\\Month.xlsx\n[sheet]\nName = Jan\n");
    ASSERT_TRUE(excel);
    CTestConversionHost host(excel->Application());
    const std::wstring aFile = Output(L"a file.pdf");
    // The file has to exist, or this case would only repeat the missing folder.
    ASSERT_TRUE(printer_product::WriteFileBytes(aFile, "x"));
    for (const std::wstring& folder : {std::wstring(L"relative"), std::wstring(L"C:"), m_folder + L"\\missing", aFile,
                                       std::wstring(L"\\\\server"), std::wstring()}) {
        CScriptRequest request;
        request.onePdfPerSheet = true;
        request.outputPath = folder;
        const CScriptOutcome outcome = RunScriptConversion(host, request);
        EXPECT_EQ(outcome.result, ZVR_E_BAD_ARGUMENT) << Utf8(folder);
        EXPECT_EQ(outcome.description,
                  L"Folder must be the full path (a drive letter or a network share) of an existing folder.")
            << Utf8(folder);
    }
    EXPECT_TRUE(Conversions().empty());
}

}  // namespace
