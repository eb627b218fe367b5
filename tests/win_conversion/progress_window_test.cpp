// progress_window_test.cpp - the progress window of a run of several
// conversions, over a disabled host window as during a run: owned by it,
// centred over it, active, its texts; Cancel by a click, by Esc, by Space on
// the focused button and by the close box, each seen only when the run
// hands the window its messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageText.h"
#include "ProgressWindow.h"
#include "conversion_test_support.h"
#include "dialog_driver.h"
#include "resource.h"

namespace {

TEST(MessageText, PlaceholdersFilledInOrderAndNothingElse) {
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> values;
        const wchar_t* expected;
    } rows[] = {
        {L"Sheet %d of %d", {L"2", L"5"}, L"Sheet 2 of 5"},
        {L"Sheet \"%s\": %d made", {L"Zürich", L"3"}, L"Sheet \"Zürich\": 3 made"},
        // Other directives are text; a value is never searched itself.
        {L"%x %n %s %d", {L"%d%s", L"7"}, L"%x %n %d%s 7"},
        {L"Blatt %d", {L"3", L"4"}, L"Blatt 3"},
        {L"%d and %s", {L"1"}, L"1 and %s"},
        {L"none", {L"1"}, L"none"},
        {L"%d%d", {L"1", L"2"}, L"12"},
        {L"", {}, L""},
    };
    for (const auto& row : rows) EXPECT_EQ(FillPlaceholders(row.text, row.values), row.expected) << Utf8Text(row.text);
}

class ProgressWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(m_host.get(), nullptr);
        // As during a run: the host's window is disabled.
        EnableWindow(m_host.get(), FALSE);
    }
    void TearDown() override { EnableWindow(m_host.get(), TRUE); }
    CHostWindow m_host;
};

TEST_F(ProgressWindowTest, OwnedCentredActiveAndShowingTheSheet) {
    CProgressWindow progress(GetModuleHandleW(nullptr), m_host.get(), 5, L"Sheet %d of %d");
    ASSERT_TRUE(progress.Exists());
    const HWND window = progress.Window();
    EXPECT_EQ(GetWindow(window, GW_OWNER), m_host.get());
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(IsWindowEnabled(window)) << "usable while its owner is disabled";
    // Tests of other processes share the desktop: one that shows a window
    // meanwhile takes the activation away, which says nothing about this one.
    DWORD foregroundProcess = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &foregroundProcess);
    if (foregroundProcess == GetCurrentProcessId()) {
        EXPECT_EQ(GetActiveWindow(), window);
        EXPECT_EQ(GetFocus(), GetDlgItem(window, IDCANCEL));
    }
    RECT frame = {}, over = {};
    GetWindowRect(window, &frame);
    GetWindowRect(m_host.get(), &over);
    EXPECT_LE(std::abs((frame.left + frame.right) - (over.left + over.right)), 2);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (over.top + over.bottom)), 2);

    progress.ShowSheet(2, L"Z\u00FCrich \u6771\u4EAC");
    EXPECT_EQ(GetWindowTextString(GetDlgItem(window, IDC_PROGRESS_STEP)), L"Sheet 2 of 5");
    EXPECT_EQ(GetWindowTextString(GetDlgItem(window, IDC_PROGRESS_SHEET)), L"Z\u00FCrich \u6771\u4EAC");
    EXPECT_EQ(GetWindowTextString(GetDlgItem(window, IDCANCEL)), L"Cancel");
    EXPECT_FALSE(progress.Cancelled());
}

TEST_F(ProgressWindowTest, EachWayOfCancellingIsSeenAtTheNextLook) {
    const struct {
        const char* name;
        void (*act)(HWND window);
    } rows[] = {
        // Keys go to the control with the focus: Cancel, the only one.
        {"a click on Cancel", [](HWND window) { PressButton(window, IDCANCEL); }},
        {"Esc", [](HWND window) {
             PostMessageW(GetDlgItem(window, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
             PostMessageW(GetDlgItem(window, IDCANCEL), WM_KEYUP, VK_ESCAPE, 0xC0010001);
         }},
        {"Space on the focused Cancel", [](HWND window) {
             PostMessageW(GetDlgItem(window, IDCANCEL), WM_KEYDOWN, VK_SPACE, 0x00390001);
             PostMessageW(GetDlgItem(window, IDCANCEL), WM_KEYUP, VK_SPACE, 0xC0390001);
         }},
        {"Enter", [](HWND window) {
             PostMessageW(GetDlgItem(window, IDCANCEL), WM_KEYDOWN, VK_RETURN, 0x001C0001);
             PostMessageW(GetDlgItem(window, IDCANCEL), WM_KEYUP, VK_RETURN, 0xC01C0001);
         }},
        {"the close box", [](HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CProgressWindow progress(GetModuleHandleW(nullptr), m_host.get(), 3, L"Sheet %d of %d");
        ASSERT_TRUE(progress.Exists());
        progress.ShowSheet(1, L"First");
        row.act(progress.Window());
        // Nothing happens while the run does not look (a sheet converting).
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(progress.Window(), IDCANCEL)));
        EXPECT_TRUE(progress.Cancelled());
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(progress.Window(), IDCANCEL))) << "pressed once";
        EXPECT_TRUE(IsWindow(progress.Window())) << "the window stays until the run ends";
        progress.ShowSheet(2, L"Second");
        EXPECT_TRUE(progress.Cancelled());
    }
    // Gone with the object; the host window is as the run left it.
    EXPECT_TRUE(VisibleWindowsOfThisProcess(m_host.get()).empty());
    EXPECT_FALSE(IsWindowEnabled(m_host.get()));
}

}  // namespace
