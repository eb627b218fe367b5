// range_dialog_test.cpp - the conversion-range dialog created from this
// executable's resources by the command handler, over the stand-in Excel,
// and driven as a person would: clicks, list selections, the close box and
// key presses. The conversion driver is the recording stand-in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BL_Language.h"
#include "Commands.h"
#include "HostIds.h"
#include "HostObject.h"
#include "RangeDialog.h"
#include "dialog_driver.h"
#include "dialog_test_support.h"
#include "fake_excel.h"

namespace {

using Names = std::vector<std::wstring>;

// Worksheets of every kind the lists tell apart, in this order:
// 1 Sheet1 (only A1 filled), 2 Chart1, 3 Blank (used range $A$1, A1 empty),
// 4 Hidden, 5 Data, 6 NoPages (no page to print).
std::wstring Book(const wchar_t* version, int activeSheet) {
    // activeSheet counts from 1 over all sheets, the chart and the hidden one included; 2 makes
    // Chart1 active and 0 is how the tests ask for no active sheet. The text ends with a line
    // break, so a caller can append another [sheet] section, which then is sheet 7.
    return std::wstring(L"[application]\nVersion = ") + version +
           L"\n[workbook]\nFullName = C:\\data\\Book.xlsx\nActiveSheet = " + std::to_wstring(activeSheet) +
           L"\n[sheet]\nName = Sheet1\nUsedRange = $A$1\nA1 = x\n"
           L"[sheet]\nName = Chart1\nKind = chart\n"
           L"[sheet]\nName = Blank\nUsedRange = $A$1\n"
           L"[sheet]\nName = Hidden\nVisible = hidden\nUsedRange = $A$1:$B$2\n"
           L"[sheet]\nName = Data\nUsedRange = $A$1:$C$5\n"
           L"[sheet]\nName = NoPages\nUsedRange = $A$1:$A$2\nPages = 0\n";
}

// The workbook of the sheet-list examples: Sheet1, a chart sheet, Sheet3, Sheet4.
const wchar_t kFourSheets[] =
    L"[application]\nVersion = 16.0\n[workbook]\nFullName = C:\\data\\Four.xlsx\n"
    L"[sheet]\nName = Sheet1\nUsedRange = $A$1:$B$3\n"
    L"[sheet]\nName = Chart2\nKind = chart\n"
    L"[sheet]\nName = Sheet3\nUsedRange = $A$1:$B$3\n"
    L"[sheet]\nName = Sheet4\nUsedRange = $A$1:$B$3\n";

// There is no ActiveSheet line; RemoveDeletesExactlyTheSelectedEntries relies on S1 being the
// sheet that starts in the PDF list. The names also tell workbook order from sorted order: sorted
// as text, S10 would come before S2 and S99 would be the last of 200.
std::wstring ManySheets(int count) {
    std::wstring text = L"[application]\nVersion = 16.0\n[workbook]\nFullName = C:\\data\\Many.xlsx\n";
    for (int i = 1; i <= count; ++i) text += L"[sheet]\nName = S" + std::to_wstring(i) + L"\nUsedRange = $A$1:$B$2\n";
    return text;
}

class RangeDialogTest : public testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ResetDriver();
    }
    void TearDown() override {
        // The order matters: the dialog works on the request that m_host owns, so the window goes
        // first, then the host with its request, and then the reference count is read. Counting
        // earlier would report the request's own reference as a leak.
        if (HWND left = FindRangeDialog()) DestroyWindow(left);
        Pump();
        m_host.reset();
        // Null when the test reset m_excel itself; such a test makes its own reference check where
        // it wants one.
        if (m_excel) {
            EXPECT_EQ(m_excel->OutstandingReferences(), 0) << "references the command kept on the host";
            // The opposite mistake to a leak: a Release without a matching reference. A balanced
            // count alone could hide one leak and one extra Release that cancel out.
            EXPECT_EQ(m_excel->OverReleases(), 0);
        }
        m_excel.reset();
        CoUninitialize();
    }

    // Builds the stand-in from description and runs the command as a click
    // on the main window's button does; the dialog it shows, or null.
    HWND Open(const std::wstring& description, bool email = false) {
        std::wstring error;
        m_excel = CFakeExcel::FromText(description, &error);
        // EXPECT and a plain return, because a fatal ASSERT can't be used in a function that
        // returns a value. A test sees the failure as a null dialog.
        EXPECT_TRUE(m_excel) << Utf8(error);
        if (!m_excel) return nullptr;
        m_host = std::make_unique<CTestConversionHost>(m_excel->Application());
        // The main window has to be the active one before the command runs: the tests expect it as
        // the request's ownerWindow, as the dialog's owner and as the window disabled meanwhile.
        SetForegroundWindow(m_main.Get());
        SetActiveWindow(m_main.Get());
        RunCreatePdfCommand(*m_host, email);
        Pump();
        return FindRangeDialog();
    }
    bool MainEnabled() const { return IsWindowEnabled(m_main.Get()) != FALSE; }

    // The command run again on the same host after the last one ended: it
    // makes a new request, not only bringing an ended dialog forward. The
    // dialog it shows, or null.
    HWND RunCommandAgain(const char* name) {
        // The count tells a new request from an open dialog merely brought forward, which leaves
        // it unchanged. It rises even when the initialization then fails, so the check also holds
        // where null is the expected return.
        const int replaced = m_host->Replaced();
        SetForegroundWindow(m_main.Get());
        SetActiveWindow(m_main.Get());
        RunCreatePdfCommand(*m_host, false);
        Pump();
        EXPECT_EQ(m_host->Replaced(), replaced + 1) << name << ": a new request";
        return FindRangeDialog();
    }

public:
    // The sheet at position of the active workbook, through the host.
    CHostObject SheetAt(long position) {
        // Public because the lambdas of TheSheetListFileHoldsTheChoiceByteForByte reach it through
        // a RangeDialogTest&, and a class derived from the fixture may not use a protected member
        // through a reference to the base. position counts from 1 and includes chart sheets: in
        // kFourSheets, 3 is Sheet3. The item comes back as a plain IDispatch, so callers wrap it
        // again as a worksheet before they set a property.
        CHostObject app = CHostObject::Retain(m_excel->Application(), ZvrHost::IID__Application);
        CHostObject sheets = app.GetObj(L"ActiveWorkbook").GetObj(L"Sheets");
        return sheets.GetObj(L"Item", IID_IDispatch, {CHostArg(position)});
    }

protected:
    // Declared first, so it is built before and destroyed after the other members: the registry
    // value and the file are saved before anything can change them and put back when nothing is
    // left that could write them.
    CProductStateGuard m_state;
    CMainWindow m_main;
    std::unique_ptr<CFakeExcel> m_excel;
    std::unique_ptr<CTestConversionHost> m_host;
};

// ---------------------------------------------------------------------------
// The dialog as it opens.

// One control of the dialog resource, in creation order.
struct CControlDesign {
    // -1 for the group boxes, which share that id. They can't be told apart by id, so the test
    // finds controls by their place in the order instead.
    int id;
    const wchar_t* className;
    const wchar_t* text;
    RECT dlu;     // x, y, width, height in dialog units
    LONG type;    // the low style bits that make the kind (BS_TYPEMASK for buttons); -1 for a list
    LONG styles;  // further bits that must be set
};

// Compares one child window with its row. A type of -1 switches to the checks for a list, which
// has no caption and whose low style bits are LBS_ flags rather than a button kind. Everything is
// an EXPECT, so that one run reports all differences of a control.
void ExpectControlAsDesigned(HWND dialog, HWND child, const CControlDesign& row) {
    std::string name = Utf8(row.text) + " (" + std::to_string(row.id) + ")";
    // An extended template keeps the 32-bit id: -1 stays -1.
    EXPECT_EQ(GetDlgCtrlID(child), row.id) << name;
    wchar_t className[32] = L"";
    GetClassNameW(child, className, 32);
    // Window class names don't depend on case, so a template that spells the class differently
    // still passes.
    EXPECT_EQ(lstrcmpiW(className, row.className), 0) << name;
    if (row.type != -1) {
        EXPECT_EQ(GetWindowTextString(child), row.text) << name;
    }
    // Position and size are each converted from dialog units.
    RECT place = {row.dlu.left, row.dlu.top, row.dlu.right, row.dlu.bottom};
    // Width and height travel in right and bottom and are converted on their own, not as edges,
    // because rounding can differ by a pixel. With a horizontal base unit of 7, left 14 gives
    // 24.5, rounded to 25, and width 66 gives 115.5, rounded to 116; the edge 80 gives 140, and
    // 140 - 25 would be 115.
    MapDialogRect(dialog, &place);
    RECT actual = {};
    GetWindowRect(child, &actual);
    // Treats the rectangle as two points, to bring it from screen coordinates to the dialog's
    // client coordinates, the ones the template uses.
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&actual), 2);
    EXPECT_EQ(actual.left, place.left) << name;
    EXPECT_EQ(actual.top, place.top) << name;
    EXPECT_EQ(actual.right - actual.left, place.right) << name;
    EXPECT_EQ(actual.bottom - actual.top, place.bottom) << name;
    LONG childStyle = GetWindowLongW(child, GWL_STYLE);
    if (row.type != -1) {
        // The button kind is a number in the low bits, not a set of flags, so it is masked out and
        // compared as a whole; testing single bits would let one kind pass for another.
        EXPECT_EQ(childStyle & BS_TYPEMASK, row.type) << name;
    }
    EXPECT_EQ(childStyle & row.styles, row.styles) << name;
    if (row.type == -1) {
        EXPECT_TRUE((childStyle & WS_BORDER) || (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) << name;
    }
}

TEST_F(RangeDialogTest, TheResourceIsTheDesignedDialog) {
    // Removes the stored choice, so that the dialog opens as on first use.
    SetStoredChoice(-1);
    HWND dialog = Open(Book(L"16.0", 1));
    ASSERT_NE(dialog, nullptr);
    LONG style = GetWindowLongW(dialog, GWL_STYLE);
    const LONG frame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    EXPECT_EQ(style & frame, frame);
    EXPECT_EQ(GetWindowTextString(dialog), L"BriskenPDF Creator");
    LOGFONTW font = {};
    ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font));
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");
    HDC screen = GetDC(nullptr);
    // A negative height is the character height without internal leading. At 96 dpi this is 8 * 96
    // / 72 = 10.67, rounded to 11, so lfHeight is -11.
    EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72)) << "8 points";
    ReleaseDC(nullptr, screen);
    // The size in a dialog template is that of the client area, so it is compared with the client
    // rectangle and not with the window, which adds caption and frame.
    RECT size = {0, 0, 250, 226};
    MapDialogRect(dialog, &size);
    RECT client = {};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);

    // The border shows as a client edge, and the scroll bar only once the
    // entries need it (TwoHundredSheetsAreAllHandedOver).
    const LONG list = LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_EXTENDEDSEL;
    // The rows stand in the order of the template, since the loop below pairs each row with the
    // next child window. A control added to the resource needs its row at the same place,
    // otherwise all later rows are compared with the wrong window.
    const CControlDesign rows[] = {
        {-1, L"Button", L"Conversion Range", {8, 6, 231, 53}, BS_GROUPBOX, 0},
        {207, L"Button", L"Entire Workbook", {16, 18, 69, 10}, BS_AUTORADIOBUTTON, 0},
        {208, L"Button", L"Selection", {16, 30, 45, 10}, BS_AUTORADIOBUTTON, 0},
        {209, L"Button", L"Sheet(s)", {16, 43, 43, 10}, BS_AUTORADIOBUTTON, 0},
        {213, L"Button", L"One PDF per sheet", {70, 43, 120, 10}, BS_AUTOCHECKBOX, WS_GROUP | WS_TABSTOP},
        {-1, L"Button", L"Sheets in Excel", {8, 64, 81, 118}, BS_GROUPBOX, 0},
        {210, L"ListBox", L"", {14, 76, 66, 96}, -1, list},
        {-1, L"Button", L"Sheet Selection", {94, 64, 61, 119}, BS_GROUPBOX, 0},
        {204, L"Button", L"Add >", {99, 77, 50, 14}, BS_PUSHBUTTON, 0},
        {205, L"Button", L"< Remove", {99, 117, 50, 14}, BS_PUSHBUTTON, 0},
        {206, L"Button", L"Add All >>", {99, 157, 50, 14}, BS_PUSHBUTTON, 0},
        {-1, L"Button", L"Sheets in PDF", {158, 64, 82, 119}, BS_GROUPBOX, 0},
        {203, L"ListBox", L"", {164, 76, 66, 96}, -1, list},
        {212, L"Button", L"Convert to PDF", {117, 194, 58, 14}, BS_DEFPUSHBUTTON, 0},
        {211, L"Button", L"Cancel", {184, 194, 56, 14}, BS_PUSHBUTTON, 0},
    };
    // Children of a dialog are linked in creation order, which is also the Tab order, so this walk
    // checks the order of the controls as well. A missing control stops the test at its row, and
    // one too many is caught by the null check after the loop.
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const auto& row : rows) {
        ASSERT_NE(child, nullptr) << "control " << row.id << " is missing";
        ExpectControlAsDesigned(dialog, child, row);
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr) << "no further control";
}

// "One PDF per sheet": off unless the add-in kept it on, usable with
// "Sheet(s)" only (its check kept while it is not), kept at each click, and
// handed over only with "Sheet(s)".
TEST_F(RangeDialogTest, OnePdfPerSheetGoesWithSheetsAndIsKeptAtEachClick) {
    const int kPerSheet = 213;   // "One PDF per sheet"
    // 0 opens the dialog on "Entire Workbook", where the box is disabled.
    SetStoredChoice(0);
    HWND dialog = Open(Book(L"16.0", 1));
    ASSERT_NE(dialog, nullptr);
    HWND box = GetDlgItem(dialog, kPerSheet);
    EXPECT_FALSE(IsWindowEnabled(box)) << "with the entire workbook";
    EXPECT_EQ(IsDlgButtonChecked(dialog, kPerSheet), BST_UNCHECKED) << "off by default";
    Click(dialog, 209);
    EXPECT_TRUE(IsWindowEnabled(box));
    Click(dialog, kPerSheet);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kPerSheet), BST_CHECKED);
    EXPECT_EQ(m_host->m_onePdfPerSheet, 1);
    EXPECT_EQ(m_host->m_onePdfPerSheetSaves, 1) << "kept at the click, before any conversion";
    Click(dialog, 208);
    EXPECT_FALSE(IsWindowEnabled(box));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kPerSheet), BST_CHECKED) << "kept for the next Sheet(s)";
    // With the selection the request is one PDF.
    ResetDriver();
    // The box is still checked at this point but the mode is "Selection", so this shows that the
    // mode decides what is handed over, not the check alone.
    Click(dialog, 212);
    Pump();
    EXPECT_EQ(g_driverRecord.calls, 1);
    EXPECT_FALSE(g_driverRecord.onePdfPerSheet);

    // The next dialog opens with it checked; with Sheet(s) it is handed over.
    SetStoredChoice(1);
    // The stored choice is read as the dialog opens, so it is set to 1 before the command and the
    // dialog comes up on "Sheet(s)" with the box enabled at once.
    dialog = RunCommandAgain("checked");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kPerSheet), BST_CHECKED);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kPerSheet)));
    ResetDriver();
    Click(dialog, 212);
    Pump();
    EXPECT_EQ(g_driverRecord.calls, 1);
    EXPECT_TRUE(g_driverRecord.onePdfPerSheet);
    EXPECT_EQ(g_driverRecord.rangeMode, ChosenSheets);
}

TEST_F(RangeDialogTest, OpensOwnedCentredAndActiveWithTheHostDisabled) {
    HWND dialog = Open(Book(L"16.0", 1));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), m_main.Get());
    EXPECT_FALSE(MainEnabled());
    // Tests of other processes share the desktop: one that shows a window
    // meanwhile takes the activation away, which says nothing about this one.
    if (!ForegroundElsewhere()) {
        EXPECT_EQ(GetActiveWindow(), dialog);
    }
    RECT frame = {};
    GetWindowRect(dialog, &frame);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Centred on the primary screen, not over the owner window. The halving is an integer
    // division, so with an odd difference the spare pixel goes to the right or the bottom: 1920 -
    // 701 = 1219 gives 609.
    EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    ASSERT_NE(m_host->Current(), nullptr);
    // The request knows its window while the dialog is open. The tests below expect null here once
    // the dialog was cancelled or could not be initialized.
    EXPECT_EQ(m_host->Current()->dialogWindow.get(), dialog);
}

// Each row opens the dialog on one workbook with one stored choice. From version 12 on, the left
// list leaves out a sheet with used range $A$1 and an empty A1, and the active sheet starts in the
// right list by the same rule. In version 11 the left list takes Blank and NoPages alike, but the
// active sheet starts in the right list only if it has a page: Blank does, NoPages doesn't.
TEST_F(RangeDialogTest, ListsAndChoiceFollowTheWorkbookAndTheStoredChoice) {
    const Names listed16 = {L"Sheet1", L"Data", L"NoPages"};
    const Names listed11 = {L"Sheet1", L"Blank", L"Data", L"NoPages"};
    const struct {
        const char* name;
        std::wstring book;
        long stored;              // -1: no value
        Names excel, pdf;
        int radio;                // 0: none checked
        bool listsEnabled;
    } rows[] = {
        {"first use: no stored choice", Book(L"16.0", 1), -1, listed16, {L"Sheet1"}, 207, false},
        {"stored 0", Book(L"16.0", 1), 0, listed16, {L"Sheet1"}, 207, false},
        {"stored 1", Book(L"16.0", 1), 1, listed16, {L"Sheet1"}, 209, true},
        {"stored 2", Book(L"16.0", 1), 2, listed16, {L"Sheet1"}, 208, false},
        {"another stored value reads as the selection", Book(L"16.0", 1), 7, listed16, {L"Sheet1"}, 208, false},
        {"an active sheet with A1 alone in its used range and A1 empty", Book(L"16.0", 3), 0, listed16, {}, 207, false},
        {"an active sheet without pages, version 16", Book(L"16.0", 6), 0, listed16, {L"NoPages"}, 207, false},
        {"version 11: every visible worksheet", Book(L"11.0", 1), 0, listed11, {L"Sheet1"}, 207, false},
        {"version 11: an active sheet without pages", Book(L"11.0", 6), 0, listed11, {}, 207, false},
        {"version 11: an empty active sheet with a page", Book(L"11.0", 3), 1, listed11, {L"Blank"}, 209, true},
        // The macro's error value (it could not tell) offers the sheet in neither list.
        {"version 11: a sheet the macro cannot tell", Book(L"11.0", 7) + L"[sheet]\nName = Unknown\nPages = #VALUE!\n",
         0, listed11, {}, 207, false},
        {"version 12 is the first of the used-range rule", Book(L"12.0", 3), 0, listed16, {}, 207, false},
        {"no active workbook: the dialog as designed",
         L"[application]\nVersion = 16.0\nActiveWorkbook = 0\n[workbook]\n[sheet]\n", 1, {}, {}, 0, true},
        {"no workbook collection", L"[application]\nWorkbooks = none\n", 1, {}, {}, 0, true},
    };
    for (const auto& row : rows) {
        SetStoredChoice(row.stored);
        HWND dialog = Open(row.book);
        ASSERT_NE(dialog, nullptr) << row.name;
        EXPECT_EQ(ListEntries(dialog, 210), row.excel) << row.name;
        EXPECT_EQ(ListEntries(dialog, 203), row.pdf) << row.name;
        EXPECT_EQ(CheckedRadio(dialog), row.radio) << row.name;
        // The lists and their buttons are usable with "Sheet(s)" alone. The two rows without a
        // workbook store 1 and still expect no radio button checked: there the stored choice isn't
        // applied and the controls keep the state the resource gives them.
        for (int id : {210, 203, 204, 205, 206}) EXPECT_EQ(Enabled(dialog, id), row.listsEnabled) << row.name << ", " << id;
        for (int id : {207, 208, 209, 211, 212}) EXPECT_TRUE(Enabled(dialog, id)) << row.name << ", " << id;
        Click(dialog, 211);
        EXPECT_EQ(FindRangeDialog(), nullptr) << row.name;
        m_host.reset();
        EXPECT_EQ(m_excel->OutstandingReferences(), 0) << row.name;
        m_excel.reset();
    }
}

// A chart sheet as the active sheet makes the initialization fail: the
// command ends with no dialog, visible or not, and the host enabled.
TEST_F(RangeDialogTest, AFailedInitializationLeavesNoDialog) {
    const struct {
        const char* name;
        std::wstring book;
    } rows[] = {
        {"a chart sheet active", Book(L"16.0", 2)},
        {"no active sheet", Book(L"16.0", 0)},
        {"a sheet's name cannot be read", Book(L"16.0", 1)},
    };
    for (const auto& row : rows) {
        std::wstring error;
        m_excel = CFakeExcel::FromText(row.book, &error);
        ASSERT_TRUE(m_excel) << row.name;
        // The first two rows fail through their workbook text alone; the third uses a sound
        // workbook and needs one call to fail. It is picked by the word "name" in the row's text,
        // so a new row with that word would get the failure too.
        if (std::string(row.name).find("name") != std::string::npos)
            m_excel->FailCall(L"_Worksheet[Data].Name", E_FAIL);
        m_host = std::make_unique<CTestConversionHost>(m_excel->Application());
        SetForegroundWindow(m_main.Get());
        SetActiveWindow(m_main.Get());
        RunCreatePdfCommand(*m_host, false);
        Pump();
        // The request becomes current before the dialog is initialized, so a failure leaves it
        // there without a window.
        EXPECT_EQ(m_host->Replaced(), 1) << row.name;
        ASSERT_NE(m_host->Current(), nullptr) << row.name;
        EXPECT_EQ(m_host->Current()->dialogWindow.get(), nullptr) << row.name;
        EXPECT_EQ(FindAnyRangeDialog(), nullptr) << row.name << ": not even hidden";
        EXPECT_TRUE(MainEnabled()) << row.name;
        EXPECT_EQ(g_driverRecord.calls, 0) << row.name;
        // The failure is still installed, so a null dialog is expected again; the point is that
        // the first failure doesn't keep a second command from starting.
        EXPECT_EQ(RunCommandAgain(row.name), nullptr) << row.name << ": fails the same way";
        EXPECT_TRUE(MainEnabled()) << row.name;
        m_host.reset();
        EXPECT_EQ(m_excel->OutstandingReferences(), 0) << row.name;
        m_excel.reset();
    }
    // The next command opens its dialog as usual.
    HWND dialog = Open(Book(L"16.0", 1));
    EXPECT_NE(dialog, nullptr);
}

// ---------------------------------------------------------------------------
// Range choice and lists.

TEST_F(RangeDialogTest, RadioButtonsSetTheChoiceAndTheListControls) {
    // Opens on 207, and the rows then go into "Sheet(s)" from the entire workbook and from the
    // selection and leave it for both, so that enabling and disabling are seen in each direction.
    // The button ids don't follow the modes: 207 is 0, 209 is 1 and 208 is 2.
    SetStoredChoice(0);
    HWND dialog = Open(Book(L"16.0", 1));
    ASSERT_NE(dialog, nullptr);
    const struct {
        int radio;
        int32_t mode;
        bool enabled;
    } rows[] = {{209, 1, true}, {208, 2, false}, {209, 1, true}, {207, 0, false}, {208, 2, false}};
    for (const auto& row : rows) {
        Click(dialog, row.radio);
        EXPECT_EQ(CheckedRadio(dialog), row.radio);
        EXPECT_EQ(m_host->Current()->rangeMode, row.mode) << row.radio;
        for (int id : {210, 203, 204, 205, 206}) EXPECT_EQ(Enabled(dialog, id), row.enabled) << row.radio << ", " << id;
    }
    Click(dialog, 212);
    EXPECT_EQ(g_driverRecord.rangeMode, 2) << "the last choice is handed over";
}

TEST_F(RangeDialogTest, AddAppendsSelectedEntriesInListOrderWithoutDuplicates) {
    SetStoredChoice(1);
    HWND dialog = Open(Book(L"16.0", 1));   // Excel: Sheet1 Data NoPages; PDF: Sheet1
    ASSERT_NE(dialog, nullptr);
    // Entry 0 is Sheet1, which the right list already holds as the active sheet, so this Add has
    // nothing to append.
    SelectEntries(dialog, 210, {0});
    Click(dialog, 204);
    EXPECT_EQ(ListEntries(dialog, 203), (Names{L"Sheet1"})) << "already there: unchanged";
    SelectEntries(dialog, 210, {2, 1});   // clicked in reverse order
    Click(dialog, 204);
    EXPECT_EQ(ListEntries(dialog, 203), (Names{L"Sheet1", L"Data", L"NoPages"})) << "appended in list order";
    // All three are in the right list by now: a selection made of duplicates alone changes neither
    // its contents nor its order.
    SelectEntries(dialog, 210, {0, 1, 2});
    Click(dialog, 204);
    EXPECT_EQ(ListEntries(dialog, 203), (Names{L"Sheet1", L"Data", L"NoPages"}));
    EXPECT_EQ(ListEntries(dialog, 210), (Names{L"Sheet1", L"Data", L"NoPages"})) << "the source list stays";
}

TEST_F(RangeDialogTest, RemoveDeletesExactlyTheSelectedEntries) {
    SetStoredChoice(1);
    HWND dialog = Open(ManySheets(5));   // PDF: S1
    ASSERT_NE(dialog, nullptr);
    Click(dialog, 206);
    ASSERT_EQ(ListEntries(dialog, 203), (Names{L"S1", L"S2", L"S3", L"S4", L"S5"}));
    // Two entries with one between them show whether the positions shift during removal: if S1
    // were deleted first and position 2 taken afterwards, S4 would go instead of S3. S2, S4, S5 is
    // the right remainder.
    SelectEntries(dialog, 203, {0, 2});
    Click(dialog, 205);
    EXPECT_EQ(ListEntries(dialog, 203), (Names{L"S2", L"S4", L"S5"}));
    // Position 2 is S5 now, the last entry; after its removal no selection is left, which the next
    // click relies on.
    SelectEntries(dialog, 203, {2});
    Click(dialog, 205);
    EXPECT_EQ(ListEntries(dialog, 203), (Names{L"S2", L"S4"}));
    Click(dialog, 205);
    EXPECT_EQ(ListEntries(dialog, 203), (Names{L"S2", L"S4"})) << "nothing selected: nothing removed";
}

TEST_F(RangeDialogTest, AddAllKeepsTheOrderAndAppendsMissingSheetsInWorkbookOrder) {
    SetStoredChoice(1);
    // With sheet 6 active the right list starts with NoPages, the last sheet of the workbook.
    // After Data is added, Add All has to append Sheet1 at the end although it comes first in the
    // workbook, so a list rebuilt in workbook order would fail here.
    HWND dialog = Open(Book(L"16.0", 6));   // PDF: NoPages
    ASSERT_NE(dialog, nullptr);
    SelectEntries(dialog, 210, {1});
    Click(dialog, 204);
    ASSERT_EQ(ListEntries(dialog, 203), (Names{L"NoPages", L"Data"}));
    Click(dialog, 206);
    EXPECT_EQ(ListEntries(dialog, 203), (Names{L"NoPages", L"Data", L"Sheet1"}))
        << "no chart, hidden or empty sheet; existing order kept";
    Click(dialog, 206);
    EXPECT_EQ(ListEntries(dialog, 203), (Names{L"NoPages", L"Data", L"Sheet1"}));
}

// ---------------------------------------------------------------------------
// Ending without a conversion.

TEST_F(RangeDialogTest, CancelAndTheCloseBoxEndWithoutStoringTheChoice) {
    const struct {
        const char* name;
        std::function<void(HWND)> end;
    } rows[] = {
        {"Cancel", [](HWND dialog) { Click(dialog, 211); }},
        {"the close box", [](HWND dialog) { ClickCloseBox(dialog); }},
    };
    for (const auto& row : rows) {
        SetStoredChoice(0);
        HWND dialog = Open(Book(L"16.0", 1));
        ASSERT_NE(dialog, nullptr) << row.name;
        ASSERT_FALSE(MainEnabled()) << row.name;
        // Changes the dialog's mode to 1 while 0 is stored, so that a choice stored by Cancel or
        // the close box would show up as 1 below.
        Click(dialog, 209);
        row.end(dialog);
        EXPECT_FALSE(IsWindow(dialog)) << row.name;
        EXPECT_TRUE(MainEnabled()) << row.name;
        if (!ForegroundElsewhere()) {   // see OpensOwnedCentredAndActiveWithTheHostDisabled
            EXPECT_EQ(GetActiveWindow(), m_main.Get()) << row.name;
        }
        EXPECT_EQ(StoredChoice().Number(), 0u) << row.name << ": only a conversion stores the choice";
        EXPECT_EQ(g_driverRecord.calls, 0) << row.name;
        EXPECT_FALSE(FileExists(SheetListPath())) << row.name;
        EXPECT_EQ(m_host->Current()->dialogWindow.get(), nullptr) << row.name;
        // Drops the ended request, so that the next command starts with no current request and
        // can't lean on the old one.
        m_host->Drop();
        HWND next = RunCommandAgain(row.name);
        ASSERT_NE(next, nullptr) << row.name;
        EXPECT_NE(next, dialog) << row.name;
        // Closes the second dialog too, so that the next row starts with the main window enabled.
        Click(next, 211);
    }
}

// ---------------------------------------------------------------------------
// "Convert to PDF" and the sheet-list file.

TEST_F(RangeDialogTest, TheSheetListFileHoldsTheChoiceByteForByte) {
    // The file is a row of 32-bit little-endian numbers: a count, then one workbook position per
    // sheet, from 1 and with chart sheets counted. Sheet3 then Sheet1 is 2, 3, 1, so 12 bytes. The
    // selection is a count of -1, four FF bytes with nothing after it, while "Sheet(s)" with an
    // empty list is a count of 0.
    const struct {
        const char* name;
        std::function<void(RangeDialogTest&, HWND)> choose;
        std::string bytes;
        int32_t mode;
    } rows[] = {
        {"entire workbook: every sheet, the chart too",
         [](RangeDialogTest&, HWND d) { Click(d, 207); },
         Bytes({4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}), 0},
        {"Sheet3 then Sheet1",
         [](RangeDialogTest&, HWND d) {
             // The right list starts with Sheet1, which is removed so that Sheet3 can come first.
             // List positions aren't workbook positions: the left list leaves out Chart2, so its
             // entry 1 is Sheet3, written to the file as 3.
             Click(d, 209);
             SelectEntries(d, 203, {0});
             Click(d, 205);
             SelectEntries(d, 210, {1});
             Click(d, 204);
             SelectEntries(d, 210, {0});
             Click(d, 204);
         },
         Bytes({2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0}), 1},
        {"selection", [](RangeDialogTest&, HWND d) { Click(d, 208); }, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 2},
        {"chosen sheets with an empty list",
         [](RangeDialogTest&, HWND d) {
             Click(d, 209);
             SelectEntries(d, 203, {0});
             Click(d, 205);
         },
         Bytes({0, 0, 0, 0}), 1},
        {"an entry renamed after the dialog opened",
         [](RangeDialogTest& t, HWND d) {
             // The list holds names, and these are matched with the workbook at the conversion.
             // The entry Sheet3 no longer finds a sheet and is left out; it isn't an error, and
             // the count drops from 2 to 1.
             Click(d, 209);
             SelectEntries(d, 210, {1});
             Click(d, 204);   // Sheet1 Sheet3
             CHostObject(t.SheetAt(3).Dispatch(), ZvrHost::IID__Worksheet).Put(L"Name", CHostArg(L"Renamed"));
         },
         Bytes({1, 0, 0, 0, 1, 0, 0, 0}), 1},
        {"an entry hidden after the dialog opened",
         [](RangeDialogTest& t, HWND d) {
             // Entry 2 of the left list is Sheet4. Sheet1 keeps its name but is hidden by the 0
             // put into Visible, so it is left out as well and position 4 remains alone.
             Click(d, 209);
             SelectEntries(d, 210, {2});
             Click(d, 204);   // Sheet1 Sheet4
             CHostObject(t.SheetAt(1).Dispatch(), ZvrHost::IID__Worksheet).Put(L"Visible", CHostArg(0));
         },
         Bytes({1, 0, 0, 0, 4, 0, 0, 0}), 1},
    };
    for (const auto& row : rows) {
        ResetDriver();
        // Every row opens on the entire workbook, so the rows that choose sheets click 209 first;
        // until then the lists and their buttons are disabled.
        SetStoredChoice(0);
        HWND dialog = Open(kFourSheets);
        ASSERT_NE(dialog, nullptr) << row.name;
        row.choose(*this, dialog);
        Click(dialog, 212);
        const CDriverRecord& seen = g_driverRecord;
        // Fatal, because without a call the record holds just its initial values and the checks
        // below would say nothing.
        ASSERT_EQ(seen.calls, 1) << row.name;
        EXPECT_TRUE(seen.fileThere) << row.name;
        EXPECT_EQ(Hex(seen.fileBytes), Hex(row.bytes)) << row.name;
        EXPECT_EQ(seen.rangeMode, row.mode) << row.name;
        EXPECT_EQ(seen.sheetCount, 4) << row.name;
        EXPECT_TRUE(seen.dialogGone) << row.name << ": the dialog closes before the driver runs";
        EXPECT_TRUE(seen.ownerDisabled) << row.name << ": the host stays disabled while the driver runs";
        EXPECT_TRUE(MainEnabled()) << row.name << ": and is enabled afterwards";
        std::string after;
        EXPECT_TRUE(ReadFileBytes(SheetListPath(), &after)) << row.name << ": a run that reached the conversion keeps it";
        EXPECT_EQ(after, row.bytes) << row.name;
        m_host.reset();
        EXPECT_EQ(m_excel->OutstandingReferences(), 0) << row.name;
        m_excel.reset();
    }
}

// The dialog shows another stored value as the selection and hands it over
// unchanged, so that the driver stores back what it read.
TEST_F(RangeDialogTest, AStoredValueOutsideTheChoicesIsHandedOverAsItIs) {
    SetStoredChoice(7);
    HWND dialog = Open(kFourSheets);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(CheckedRadio(dialog), 208);
    Click(dialog, 212);
    ASSERT_EQ(g_driverRecord.calls, 1);
    EXPECT_EQ(g_driverRecord.rangeMode, 7);
    // The mode and the file part ways here: the request carries 7 as it was read, while the file
    // gets the count -1 of a selection, as it does for mode 2.
    EXPECT_EQ(Hex(g_driverRecord.fileBytes), "FF FF FF FF");
}

TEST_F(RangeDialogTest, TheDriverOutcomeDecidesWhetherTheFileStays) {
    const struct {
        const char* name;
        int result;
        bool throws;
        bool fileStays;
    } rows[] = {
        {"the conversion step was reached", 1, false, true},
        {"the driver ended before it", 0, false, false},
        {"a host error left the driver", 1, true, false},
    };
    for (const auto& row : rows) {
        ResetDriver();
        // Set after ResetDriver, so that the reset can't undo the row's answer. In the row that
        // throws, the result of 1 is never returned; it shows that the error counts and not the
        // value.
        g_driverResult = row.result;
        g_driverThrows = row.throws;
        HWND dialog = Open(kFourSheets);
        ASSERT_NE(dialog, nullptr) << row.name;
        Click(dialog, 212);
        EXPECT_EQ(g_driverRecord.calls, 1) << row.name;
        // The file is there during the run in all three rows, so where it is missing afterwards it
        // was deleted after the driver ended, not left unwritten.
        EXPECT_TRUE(g_driverRecord.fileThere) << row.name;
        EXPECT_EQ(FileExists(SheetListPath()), row.fileStays) << row.name;
        EXPECT_TRUE(MainEnabled()) << row.name;
        EXPECT_EQ(FindRangeDialog(), nullptr) << row.name;
        m_host.reset();
        m_excel.reset();
        // The first row leaves its file behind; without this the next row would start with a file
        // that its own run didn't write.
        DeleteFileW(SheetListPath().c_str());
    }
}

TEST_F(RangeDialogTest, AFileThatCannotBeCreatedKeepsTheDialogOpen) {
    HWND dialog = Open(kFourSheets);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WriteFileBytes(SheetListPath(), "old"));
    // A share mode of 0 makes each further attempt to open the file fail until the handle is
    // closed, which stands for another program that holds it.
    HANDLE held = CreateFileW(SheetListPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Click(dialog, 212);
    EXPECT_EQ(g_driverRecord.calls, 0);
    EXPECT_TRUE(IsWindow(dialog) && IsWindowVisible(dialog));
    EXPECT_FALSE(MainEnabled());
    CloseHandle(held);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(SheetListPath(), &bytes));
    // The failed attempt must not have emptied the old file on its way. The dialog stays open with
    // its choices, so the same click succeeds once the file is free.
    EXPECT_EQ(bytes, "old") << "nothing was written";
    Click(dialog, 212);
    EXPECT_EQ(g_driverRecord.calls, 1) << "the next try goes through";
    EXPECT_TRUE(MainEnabled());
}

TEST_F(RangeDialogTest, WithoutAnActiveWorkbookConvertAndAddAllDoNothing) {
    HWND dialog = Open(L"[application]\nVersion = 16.0\nActiveWorkbook = 0\n[workbook]\n[sheet]\n");
    ASSERT_NE(dialog, nullptr);
    Click(dialog, 206);
    EXPECT_EQ(ListEntries(dialog, 203), Names{});
    // With no active workbook there are no sheets to list, so the click ends before a file is
    // written or the driver is called, and it doesn't close the dialog. Cancel then is the way out
    // and has to enable the main window.
    Click(dialog, 212);
    EXPECT_EQ(g_driverRecord.calls, 0);
    EXPECT_FALSE(FileExists(SheetListPath()));
    EXPECT_EQ(FindRangeDialog(), dialog) << "the dialog stays open";
    Click(dialog, 211);
    EXPECT_TRUE(MainEnabled());
}

// A failing host call while the dialog handles a click ends the command:
// no dialog, the host enabled, no file left.
TEST_F(RangeDialogTest, AHostErrorInAClickEndsTheCommandQuietly) {
    const struct {
        const char* name;
        int button;
        const wchar_t* failing;
    } rows[] = {
        {"Convert to PDF, the sheet count", 212, L"Sheets.Count"},
        {"Convert to PDF, a sheet's name", 212, L"_Worksheet.Name"},
        {"Add All, a sheet", 206, L"Sheets.Item"},
    };
    for (const auto& row : rows) {
        ResetDriver();
        // "Sheet(s)" is needed in all rows: it enables "Add All >>", and it makes the conversion
        // look the listed names up in the workbook, which is the call the second row lets fail.
        SetStoredChoice(1);
        HWND dialog = Open(kFourSheets);
        ASSERT_NE(dialog, nullptr) << row.name;
        // Installed after the dialog opened, because the initialization reads sheets and names too
        // and would already fail there, as in AFailedInitializationLeavesNoDialog.
        m_excel->FailCall(row.failing, E_FAIL);
        Click(dialog, row.button);
        EXPECT_FALSE(IsWindow(dialog)) << row.name;
        EXPECT_TRUE(MainEnabled()) << row.name;
        EXPECT_EQ(g_driverRecord.calls, 0) << row.name;
        EXPECT_FALSE(FileExists(SheetListPath())) << row.name;
        m_excel->ClearFailures();
        HWND next = RunCommandAgain(row.name);
        ASSERT_NE(next, nullptr) << row.name;
        Click(next, 211);
        m_host.reset();
        m_excel.reset();
    }
}

// More than 32 selected entries and more than 128 sheets are all taken.
TEST_F(RangeDialogTest, TwoHundredSheetsAreAllHandedOver) {
    SetStoredChoice(1);
    HWND dialog = Open(ManySheets(200));
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(ListEntries(dialog, 210).size(), 200u);
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dialog, 210), GWL_STYLE) & WS_VSCROLL) << "a vertical scroll bar";
    // Empties the right list first, so that all 200 entries come from the one Add below and none
    // was there before.
    SelectEntries(dialog, 203, {0});
    Click(dialog, 205);
    SelectRange(dialog, 210, 0, 199);
    ASSERT_EQ(SendMessageW(GetDlgItem(dialog, 210), LB_GETSELCOUNT, 0, 0), 200);
    Click(dialog, 204);
    Names pdf = ListEntries(dialog, 203);
    ASSERT_EQ(pdf.size(), 200u) << "every selected entry";
    // The list has the sort style, yet its entries stay in the order they were added: sorted as
    // text, S99 would be last.
    EXPECT_EQ(pdf.back(), L"S200");
    Click(dialog, 212);
    ASSERT_EQ(g_driverRecord.calls, 1);
    // 200 is below 256, so the count and all positions fit into their lowest byte and the other
    // three are 0. The file is 4 + 200 * 4 = 804 bytes long.
    std::string expected = Bytes({200, 0, 0, 0});
    for (int i = 1; i <= 200; ++i) expected += Bytes({static_cast<unsigned>(i), 0, 0, 0});
    EXPECT_EQ(g_driverRecord.fileBytes, expected);
    m_host.reset();
    m_excel.reset();

    ResetDriver();
    SetStoredChoice(0);
    dialog = Open(ManySheets(200));
    ASSERT_NE(dialog, nullptr);
    Click(dialog, 212);
    // The same bytes are right for the entire workbook because ManySheets has no chart, hidden or
    // empty sheet: all 200 are listed, in workbook order.
    EXPECT_EQ(g_driverRecord.fileBytes, expected) << "the entire workbook";
}

// ---------------------------------------------------------------------------
// The request.

TEST_F(RangeDialogTest, TheRequestStartsWithTheCommandsValues) {
    for (bool email : {false, true}) {
        ResetDriver();
        HWND dialog = Open(kFourSheets, email);
        ASSERT_NE(dialog, nullptr);
        ConversionRequest* request = m_host->Current();
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->sendByEmail, email ? 1 : 0);
        EXPECT_EQ(request->ownerWindow, m_main.Get());
        EXPECT_EQ(request->moduleInstance, GetModuleHandleW(nullptr));
        // Not filled in yet while the dialog is open, and neither is the output path; the command
        // itself sets just the values checked above.
        EXPECT_EQ(request->workbookFullName.get(), nullptr);
        EXPECT_EQ(request->host, m_host.get());
        EXPECT_EQ(request->outputPath[0], L'\0');
        Click(dialog, 212);
        EXPECT_EQ(g_driverRecord.sendByEmail, email ? 1 : 0);
        EXPECT_EQ(g_driverRecord.application, m_excel->Application());
        m_host.reset();
        m_excel.reset();
    }
}

TEST_F(RangeDialogTest, ASecondCommandWhileTheDialogIsOpenBringsItForward) {
    HWND dialog = Open(kFourSheets);
    ASSERT_NE(dialog, nullptr);
    ConversionRequest* first = m_host->Current();
    // Started with email on, unlike the first command. The 0 the driver sees in the end shows that
    // the open dialog's request wasn't changed by the second click.
    RunCreatePdfCommand(*m_host, true);
    Pump();
    EXPECT_EQ(m_host->Replaced(), 1);
    EXPECT_EQ(m_host->Current(), first);
    EXPECT_EQ(FindRangeDialog(), dialog);
    Click(dialog, 212);
    EXPECT_EQ(g_driverRecord.sendByEmail, 0);
}

// The host window is usable again once a modal window of the driver closed:
// a click meanwhile leaves the running conversion's request alone.
TEST_F(RangeDialogTest, ACommandWhileTheConversionRunsStartsNothing) {
    HWND dialog = Open(kFourSheets);
    ASSERT_NE(dialog, nullptr);
    g_driverClicksAgain = true;
    Click(dialog, 212);
    ASSERT_EQ(g_driverRecord.calls, 1);
    EXPECT_TRUE(g_driverRecord.againOpenedNothing);
    EXPECT_TRUE(g_driverRecord.requestKept);
    EXPECT_EQ(m_host->Replaced(), 1);
    EXPECT_TRUE(MainEnabled());
    // Afterwards commands start again.
    RunCreatePdfCommand(*m_host, false);
    Pump();
    EXPECT_NE(FindRangeDialog(), nullptr);
    // 2, not 3: the command started during the conversion made no request, and this one does,
    // which shows that the block ends with the conversion.
    EXPECT_EQ(m_host->Replaced(), 2);
}

TEST_F(RangeDialogTest, AReplacedRequestTakesItsOpenDialogWithIt) {
    HWND dialog = Open(kFourSheets);
    ASSERT_NE(dialog, nullptr);
    // Destroying the request while its dialog is open has to close the window and enable the
    // owner; otherwise the dialog would go on with a request that no longer exists, over a main
    // window that can't be used.
    m_host->Drop();
    Pump();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(MainEnabled());
    HWND next = RunCommandAgain("after the replaced request");
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, dialog);
    Click(next, 211);
    EXPECT_TRUE(MainEnabled());
}

// ---------------------------------------------------------------------------
// The language file's entries for dialog 218.

// An install folder of this test, put back as it was afterwards.
struct CInstallFolder {
    // The order of the members matters. The two key names come first because the initializers
    // after them use them, and those read the old values before the constructor's body writes new
    // ones. The destructor then puts these back, also when a failed ASSERT leaves the test early.
    const wchar_t* key = L"SOFTWARE\\Wow6432Node\\Zarvo Software\\Zarvo BriskenPDF";
    const wchar_t* languages = L"Software\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Preferences\\Languages";
    CRegValue saved = ReadRegValue(HKEY_LOCAL_MACHINE, key, L"InstallPath");
    CRegValue chosen = ReadRegValue(HKEY_CURRENT_USER, languages, L"nChooseLan");
    CRegValue language = ReadRegValue(HKEY_CURRENT_USER, languages, L"langid");
    std::wstring folder = MakeTempFolder(L"rangelang");
    // A language of the table, chosen by the user (Danish).
    CInstallFolder() {
        WriteRegText(HKEY_LOCAL_MACHINE, key, L"InstallPath", folder + L"\\");
        WriteRegText(HKEY_CURRENT_USER, languages, L"nChooseLan", L"1");
        WriteRegText(HKEY_CURRENT_USER, languages, L"langid", L"49009");
    }
    ~CInstallFolder() {
        WriteRegValue(HKEY_LOCAL_MACHINE, key, L"InstallPath", saved);
        WriteRegValue(HKEY_CURRENT_USER, languages, L"nChooseLan", chosen);
        WriteRegValue(HKEY_CURRENT_USER, languages, L"langid", language);
        RemoveFolder(folder);
    }
};

TEST_F(RangeDialogTest, TheLanguageFileLocalizesTheDialogAsItOpens) {
    CInstallFolder install;
    // Asked after CInstallFolder wrote the registry values, since the path follows from them. The
    // check below makes sure it lies in the temporary folder before anything is written there.
    CZV_WideText languageFile = GetLanguageFilePath();
    std::wstring path(ZV_AsWide(languageFile.c_str()), static_cast<size_t>(languageFile.GetLength()));
    ASSERT_EQ(path.compare(0, install.folder.size(), install.folder), 0) << Utf8(path);
    ASSERT_NE(path.back(), L'\\') << Utf8(path);
    // Creates the folders between the install folder and the file one level at a time, as
    // CreateDirectoryW makes no parents. For T\a\b\file with install folder T, the search starts
    // behind the first backslash and creates T\a and then T\a\b. The last part has no backslash
    // after it, which is checked above, so it isn't made a folder.
    for (size_t at = install.folder.size() + 1; (at = path.find(L'\\', at)) != std::wstring::npos; ++at)
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    // The group boxes (id -1) take the entry 4294967295; 207's width 0 keeps
    // its geometry; 211 gets a new size but, at left 0 and top 0, no move;
    // the dialog's own size applies and it is still centred.
    ASSERT_TRUE(WriteFileBytes(path,
        "<Language><Dialogs>"
        "<Dialog id=\"217\" text=\"not this one\"/>"
        "<Dialog id=\"218\" text=\"Plage \xC3\xA0 convertir\" left=\"0\" top=\"0\" width=\"500\" height=\"400\">"
        "<Control id=\"212\" text=\"Cr\xC3\xA9" "er le PDF\"/>"
        "<Control id=\"4294967295\" text=\"Groupe\"/>"
        "<Control id=\"207\" text=\"Classeur entier\" left=\"0\" top=\"0\" width=\"0\" height=\"10\"/>"
        "<Control id=\"211\" text=\"Annuler\" left=\"0\" top=\"0\" width=\"100\" height=\"30\"/>"
        "</Dialog></Dialogs></Language>"));
    // Created once the file is written, since it has to come up with the document loaded.
    CBL_Language* language = CreateLanguageObject();
    ASSERT_NE(language, nullptr);
    ASSERT_TRUE(language->HasLanguageDocument());
    g_pLanguage = language;

    HWND dialog = Open(kFourSheets);
    // Cleared and deleted right after the dialog opened, before the next ASSERT can leave the
    // test: g_pLanguage must not stay behind for other tests. The dialog doesn't need it any more,
    // its texts and sizes are applied by now.
    g_pLanguage = nullptr;
    delete language;
    EXPECT_EQ(dialog, nullptr) << "no window keeps the resource caption";
    // FindRangeDialog looks for the resource's caption, so the dialog is found by the translated
    // one, with the system's dialog class. TearDown's search passes it over as well; it closes
    // when m_host drops its request.
    dialog = FindWindowW(L"#32770", L"Plage \u00E0 convertir");
    ASSERT_NE(dialog, nullptr);

    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // Sizes in the language file are pixels at 96 dpi, unlike the dialog units of the resource.
    // They are scaled by dpi / 96 and cut off, not rounded: at 120 dpi the factor is 1.25, so 500
    // becomes 625 and 30 becomes 37.
    auto scaled = [dpi](int pixels) { return static_cast<int>(pixels * static_cast<double>(static_cast<float>(dpi) / 96.0f)); };
    RECT frame = {};
    GetWindowRect(dialog, &frame);
    EXPECT_EQ(frame.right - frame.left, scaled(500));
    EXPECT_EQ(frame.bottom - frame.top, scaled(400));
    EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - scaled(500)) / 2) << "centred after the localization";

    EXPECT_EQ(GetWindowTextString(GetDlgItem(dialog, 212)), L"Cr\u00E9er le PDF");
    EXPECT_EQ(GetWindowTextString(GetDlgItem(dialog, 207)), L"Classeur entier");
    EXPECT_EQ(GetWindowTextString(GetDlgItem(dialog, 211)), L"Annuler");
    EXPECT_EQ(GetWindowTextString(GetDlgItem(dialog, 208)), L"Selection") << "no entry: the resource's text";
    int groups = 0;
    // GetDlgItem would return the first control with id -1 again and again, so all children are
    // walked. The entry's id 4294967295 is -1 read as an unsigned 32-bit number, and that one
    // entry names all four group boxes.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) != -1) continue;
        ++groups;
        EXPECT_EQ(GetWindowTextString(child), L"Groupe");
    }
    EXPECT_EQ(groups, 4);
    auto placeOf = [dialog](int id) {
        RECT r = {};
        GetWindowRect(GetDlgItem(dialog, id), &r);
        MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    // One rectangle can serve two controls because MapDialogRect converts its four numbers
    // independently of each other.
    RECT unit = {184, 194, 69, 10};   // 211's position and 207's size, in dialog units
    MapDialogRect(dialog, &unit);
    RECT cancel = placeOf(211);
    EXPECT_EQ(cancel.left, unit.left) << "not moved";
    EXPECT_EQ(cancel.top, unit.top) << "not moved";
    EXPECT_EQ(cancel.right - cancel.left, scaled(100));
    EXPECT_EQ(cancel.bottom - cancel.top, scaled(30));
    RECT entire = placeOf(207);
    EXPECT_EQ(entire.right - entire.left, unit.right) << "a width of 0 is not applied";
    // The entry gives a height of 10 pixels beside the width of 0. The height must stay that of
    // the resource too: a size is applied as a whole or not at all.
    EXPECT_EQ(entire.bottom - entire.top, unit.bottom);
}

// ---------------------------------------------------------------------------
// Keys, with a message loop that does not call IsDialogMessageW.

void PressKeys(std::initializer_list<std::pair<WORD, bool>> keys) {
    // Each pair is a key and whether Shift is held. A key goes out as one batch, 2 events or 4
    // with Shift, so that no other input can get between Shift and the key.
    for (const auto& key : keys) {
        std::vector<INPUT> inputs;
        auto add = [&](WORD vk, bool up) {
            INPUT in = {};
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = vk;
            in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            inputs.push_back(in);
        };
        if (key.second) add(VK_SHIFT, false);
        add(key.first, false);
        add(key.first, true);
        if (key.second) add(VK_SHIFT, true);
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        // SendInput returns before the input reaches the thread's queue, and Pump takes just what
        // is there, so the queue is emptied 20 times with pauses, at least about 100 ms. This
        // comes after each key, since the next one goes to whatever control has the focus by then.
        for (int i = 0; i < 20; ++i) {
            Pump();
            Sleep(5);
        }
    }
}

TEST_F(RangeDialogTest, KeysMoveTheFocusAndEnterAndEscEndTheDialog) {
    SetStoredChoice(1);
    HWND dialog = Open(kFourSheets);
    ASSERT_NE(dialog, nullptr);
    // Injected keys go to the focused control of the foreground window, so both are set and the
    // focus is confirmed before the first key.
    SetForegroundWindow(dialog);
    SetFocus(GetDlgItem(dialog, 210));
    Pump();
    ASSERT_EQ(GetFocus(), GetDlgItem(dialog, 210));
    PressKeys({{VK_TAB, false}});
    // The group box between the list and this button has no tab stop and is skipped.
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 204) << "Tab";
    PressKeys({{VK_TAB, false}});
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 205) << "Tab";
    PressKeys({{VK_TAB, true}, {VK_TAB, true}});
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 210) << "Shift+Tab twice";
    // The focus is back on the list, not on a button, so Enter has to find the default button 212
    // by itself.
    PressKeys({{VK_RETURN, false}});
    EXPECT_EQ(g_driverRecord.calls, 1) << "Enter: Convert to PDF";
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(MainEnabled());
    m_host.reset();
    m_excel.reset();

    dialog = Open(kFourSheets);
    ASSERT_NE(dialog, nullptr);
    SetForegroundWindow(dialog);
    SetFocus(GetDlgItem(dialog, 210));
    Pump();
    PressKeys({{VK_ESCAPE, false}});
    EXPECT_FALSE(IsWindow(dialog)) << "Esc: Cancel";
    EXPECT_TRUE(MainEnabled());
    // The record isn't reset between the two dialogs, so 1 is still the call made by Enter: Esc
    // added none.
    EXPECT_EQ(g_driverRecord.calls, 1);
}

}  // namespace
