// large_workbook_test.cpp - the range dialog on workbooks of many sheets:
// the lists' contents and order after "Add All >>" on a thousand sheets, the
// rows, scroll bar and selection each button leaves (against lists fed entry
// by entry with drawing on, as a list box is fed one message at a time), and
// the host calls of a command: the same Invoke calls as without resolving
// names once per command, with each name asked once per interface, however
// many sheets.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Commands.h"
#include "ConversionRequest.h"
#include "RangeDialog.h"
#include "SheetList.h"
#include "dialog_driver.h"
#include "dialog_test_support.h"
#include "fake_excel.h"

namespace {

using Names = std::vector<std::wstring>;

// A workbook of count sheets, "Region 1" ... : every 10th from the 5th a
// chart sheet, every 13th hidden, every 17th empty (used range $A$1, A1
// empty), every 19th with only A1 filled; active is the active sheet.
// *listable receives the names the lists offer, in workbook order.
std::wstring LargeBook(int count, int active, const wchar_t* version, Names* listable) {
    std::wstring text = std::wstring(L"[application]\nVersion = ") + version +
                        L"\n[workbook]\nFullName = C:\\data\\Large.xlsx\nActiveSheet = " + std::to_wstring(active) + L"\n";
    listable->clear();
    for (int i = 1; i <= count; ++i) {
        std::wstring name = L"Region " + std::to_wstring(i);
        text += L"[sheet]\nName = " + name + L"\n";
        if (i % 10 == 5) {
            text += L"Kind = chart\n";
            continue;
        }
        if (i % 13 == 0) {
            text += L"Visible = hidden\nUsedRange = $A$1:$B$2\n";
            continue;
        }
        if (i % 17 == 0) {
            text += L"UsedRange = $A$1\n";
            // Version 11 offers every visible worksheet with 0 or more pages.
            if (std::wstring(version) == L"11.0") listable->push_back(name);
            continue;
        }
        text += i % 19 == 0 ? L"UsedRange = $A$1\nA1 = x\n" : L"UsedRange = $A$1:$C$" + std::to_wstring(3 + i % 5) + L"\n";
        listable->push_back(name);
    }
    return text;
}

int PositionOf(const std::wstring& name) { return std::stoi(name.substr(7)); }

class LargeWorkbookTest : public testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ResetDriver();
    }
    void TearDown() override {
        if (HWND left = FindAnyRangeDialog()) DestroyWindow(left);
        Pump();
        m_host.reset();
        if (m_excel) {
            EXPECT_EQ(m_excel->OutstandingReferences(), 0) << "references the command kept on the host";
        }
        m_excel.reset();
        CoUninitialize();
    }
    void MakeHost(const std::wstring& description) {
        m_host.reset();
        std::wstring error;
        m_excel = CFakeExcel::FromText(description, &error);
        ASSERT_TRUE(m_excel) << Utf8(error);
        m_host = std::make_unique<CTestConversionHost>(m_excel->Application());
        SetForegroundWindow(m_main.Get());
        SetActiveWindow(m_main.Get());
    }
    // The command as a click on the ribbon starts it; its dialog or null.
    HWND Open(const std::wstring& description) {
        MakeHost(description);
        if (!m_excel) return nullptr;
        RunCreatePdfCommand(*m_host, false);
        Pump();
        return FindRangeDialog();
    }

    CProductStateGuard m_state;
    CMainWindow m_main;
    std::unique_ptr<CFakeExcel> m_excel;
    std::unique_ptr<CTestConversionHost> m_host;
};

// ---------------------------------------------------------------------------
// A thousand sheets.

TEST_F(LargeWorkbookTest, AddAllOnAThousandSheetsListsEverySheetInWorkbookOrder) {
    SetStoredChoice(1);
    Names listable;
    const std::wstring book = LargeBook(1000, 501, L"16.0", &listable);
    ASSERT_EQ(listable.size(), 784u);
    HWND dialog = Open(book);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ListEntries(dialog, 210), listable) << "the visible listable worksheets, in workbook order";
    ASSERT_EQ(ListEntries(dialog, 203), (Names{L"Region 501"}));

    // Two entries added first, clicked in reverse order: they go in list order.
    SelectEntries(dialog, 210, {600, 2});
    Click(dialog, 204);
    Names pdf = {L"Region 501", listable[2], listable[600]};
    ASSERT_EQ(ListEntries(dialog, 203), pdf);

    Click(dialog, 206);
    for (const std::wstring& name : listable)
        if (name != pdf[0] && name != pdf[1] && name != pdf[2]) pdf.push_back(name);
    ASSERT_EQ(pdf.size(), listable.size());
    EXPECT_EQ(ListEntries(dialog, 203), pdf) << "the three first, then every other listable sheet in workbook order";
    Click(dialog, 206);
    EXPECT_EQ(ListEntries(dialog, 203), pdf) << "nothing is missing the second time";
    EXPECT_EQ(ListEntries(dialog, 210), listable) << "the source list stays";

    // Each entry hands over its sheet's position, in list order.
    Click(dialog, 212);
    ASSERT_EQ(g_driverRecord.calls, 1);
    std::string expected = Bytes({static_cast<unsigned>(pdf.size() & 0xFF), static_cast<unsigned>(pdf.size() >> 8), 0, 0});
    for (const std::wstring& name : pdf) {
        unsigned position = static_cast<unsigned>(PositionOf(name));
        expected += Bytes({position & 0xFF, position >> 8, 0, 0});
    }
    EXPECT_EQ(g_driverRecord.fileBytes, expected);
    EXPECT_EQ(g_driverRecord.sheetCount, 1000);
}

// ---------------------------------------------------------------------------
// What a person sees of the lists after each button.

// What a list shows: its entries, the first row shown, the caret and anchor,
// the selected entries, its vertical scroll bar, whether it is drawn.
struct CListView {
    Names entries;
    LRESULT top = 0, caret = 0, anchor = 0;
    std::vector<int> selected;
    int scrollMin = 0, scrollMax = 0, scrollPos = 0;
    UINT scrollPage = 0;
    bool visible = false;
    bool operator==(const CListView& o) const {
        return entries == o.entries && top == o.top && caret == o.caret && anchor == o.anchor && selected == o.selected &&
               scrollMin == o.scrollMin && scrollMax == o.scrollMax && scrollPos == o.scrollPos &&
               scrollPage == o.scrollPage && visible == o.visible;
    }
};

std::ostream& operator<<(std::ostream& out, const CListView& v) {
    out << v.entries.size() << " entries, top " << v.top << ", caret " << v.caret << ", anchor " << v.anchor
        << ", scroll " << v.scrollMin << ".." << v.scrollMax << " page " << v.scrollPage << " at " << v.scrollPos
        << (v.visible ? ", drawn" : ", not drawn") << ", selected";
    for (int i : v.selected) out << " " << i;
    return out;
}

CListView ViewOf(HWND list) {
    CListView v;
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[256] = L"";
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        v.entries.push_back(text);
        if (SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) v.selected.push_back(static_cast<int>(i));
    }
    v.top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    v.caret = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
    v.anchor = SendMessageW(list, LB_GETANCHORINDEX, 0, 0);
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(list, SB_VERT, &info);
    v.scrollMin = info.nMin;
    v.scrollMax = info.nMax;
    v.scrollPos = info.nPos;
    v.scrollPage = info.nPage;
    v.visible = IsWindowVisible(list) != FALSE;
    return v;
}

// A list box like one of the dialog's (class, styles, size, font), in a
// window of its own, fed one entry at a time with drawing on. (The system
// takes WS_VSCROLL off a list's style while its scroll bar is hidden; both
// lists have one.)
class CMirrorList {
public:
    explicit CMirrorList(HWND like) {
        RECT frame = {};
        GetWindowRect(like, &frame);
        RECT client = {};
        GetClientRect(GetParent(like), &client);
        m_frame = CreateWindowExW(0, L"STATIC", L"mirror", WS_POPUP | WS_VISIBLE, 600, 40, 400, 400, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        m_list = CreateWindowExW(GetWindowLongW(like, GWL_EXSTYLE), L"LISTBOX", L"",
                                 (static_cast<DWORD>(GetWindowLongW(like, GWL_STYLE)) | WS_VSCROLL) & ~WS_DISABLED, 10, 10,
                                 frame.right - frame.left, frame.bottom - frame.top, m_frame, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        SendMessageW(m_list, WM_SETFONT, SendMessageW(like, WM_GETFONT, 0, 0), FALSE);
        Pump();
    }
    ~CMirrorList() { DestroyWindow(m_frame); }
    HWND Get() const { return m_list; }
    void Append(const Names& texts) {
        for (const std::wstring& text : texts) {
            LRESULT count = SendMessageW(m_list, LB_GETCOUNT, 0, 0);
            SendMessageW(m_list, LB_INSERTSTRING, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(text.c_str()));
        }
        Pump();
    }
    // "< Remove" entry by entry.
    void RemoveSelected() {
        std::vector<int32_t> selected;
        LRESULT count = SendMessageW(m_list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
            if (SendMessageW(m_list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) selected.push_back(static_cast<int32_t>(i));
        for (int32_t at : RemovalPositions(selected)) SendMessageW(m_list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
        Pump();
    }

private:
    HWND m_frame = nullptr;
    HWND m_list = nullptr;
};

// The clicks of SelectEntries / SelectRange, on any list.
void ClickRow(HWND list, int index, WPARAM keys) {
    ClickListEntry(list, index, keys);
    Pump();
}

TEST_F(LargeWorkbookTest, EachButtonLeavesTheRowsAndSelectionOfListsFedEntryByEntry) {
    SetStoredChoice(1);
    std::wstring book = L"[application]\nVersion = 16.0\n[workbook]\nFullName = C:\\data\\Forty.xlsx\n";
    Names all;
    for (int i = 1; i <= 40; ++i) {
        all.push_back(L"S" + std::to_wstring(i));
        book += L"[sheet]\nName = S" + std::to_wstring(i) + L"\nUsedRange = $A$1:$B$2\n";
    }
    HWND dialog = Open(book);
    ASSERT_NE(dialog, nullptr);
    HWND excel = GetDlgItem(dialog, 210), pdf = GetDlgItem(dialog, 203);
    CMirrorList excelMirror(excel), pdfMirror(pdf);
    excelMirror.Append(all);
    pdfMirror.Append({L"S1"});
    EXPECT_EQ(ViewOf(excel), ViewOf(excelMirror.Get())) << "as the dialog opens";
    EXPECT_EQ(ViewOf(pdf), ViewOf(pdfMirror.Get())) << "as the dialog opens";
    LRESULT itemHeight = SendMessageW(pdf, LB_GETITEMHEIGHT, 0, 0);
    RECT client = {};
    GetClientRect(pdf, &client);
    const int page = static_cast<int>((client.bottom - client.top) / itemHeight);
    ASSERT_GT(page, 4);
    ASSERT_LT(page, 30);

    // Both lists get the same clicks; the dialog's list then its button,
    // the mirror the same entries one at a time.
    auto selectPdf = [&](std::vector<int> rows, bool range) {
        for (size_t i = 0; i < rows.size(); ++i) {
            WPARAM keys = i == 0 ? 0 : range ? MK_SHIFT : MK_CONTROL;
            ClickRow(pdf, rows[i], keys);
            ClickRow(pdfMirror.Get(), rows[i], keys);
        }
    };
    auto missing = [](const Names& in, const Names& candidates) { return EntriesToAppend(in, candidates); };
    const struct {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"Add All >> into a list of one", [&] {
             pdfMirror.Append(missing(ViewOf(pdfMirror.Get()).entries, all));
             Click(dialog, 206);
         }},
        {"< Remove of the last five with the list scrolled to its end", [&] {
             selectPdf({35, 39}, true);
             pdfMirror.RemoveSelected();
             Click(dialog, 205);
         }},
        {"Add > of two into the rows left empty below the last entry", [&] {
             ClickRow(excel, 36, 0);
             ClickRow(excel, 37, MK_CONTROL);
             ClickRow(excelMirror.Get(), 36, 0);
             ClickRow(excelMirror.Get(), 37, MK_CONTROL);
             pdfMirror.Append(missing(ViewOf(pdfMirror.Get()).entries, {all[36], all[37]}));
             Click(dialog, 204);
         }},
        {"Add All >> filling the list again", [&] {
             pdfMirror.Append(missing(ViewOf(pdfMirror.Get()).entries, all));
             Click(dialog, 206);
         }},
        {"< Remove of the first and third", [&] {
             selectPdf({0, 2}, false);
             pdfMirror.RemoveSelected();
             Click(dialog, 205);
         }},
        {"< Remove from a list scrolled to its middle", [&] {
             selectPdf({20, 24}, true);
             pdfMirror.RemoveSelected();
             Click(dialog, 205);
         }},
        {"< Remove down to fewer entries than a page", [&] {
             int count = static_cast<int>(ViewOf(pdf).entries.size());
             selectPdf({count - 1, page - 2}, true);
             pdfMirror.RemoveSelected();
             Click(dialog, 205);
         }},
        {"Add > of every entry", [&] {
             ClickRow(excel, 0, 0);
             ClickRow(excel, 39, MK_SHIFT);
             ClickRow(excelMirror.Get(), 0, 0);
             ClickRow(excelMirror.Get(), 39, MK_SHIFT);
             pdfMirror.Append(missing(ViewOf(pdfMirror.Get()).entries, all));
             Click(dialog, 204);
         }},
        {"< Remove with nothing selected", [&] {
             pdfMirror.RemoveSelected();
             Click(dialog, 205);
         }},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(ViewOf(pdf), ViewOf(pdfMirror.Get())) << step.name;
        EXPECT_EQ(ViewOf(excel), ViewOf(excelMirror.Get())) << step.name;
    }
}

// ---------------------------------------------------------------------------
// The host calls of a command.

struct CCommandCalls {
    std::vector<std::wstring> invokes;   // every call but GetIDsOfNames, as logged
    std::vector<std::wstring> names;     // "Interface.Member" of each GetIDsOfNames
};

CCommandCalls Split(const std::vector<CFakeCall>& calls) {
    CCommandCalls split;
    for (const CFakeCall& call : calls) {
        if (call.kind != L"names") {
            split.invokes.push_back(call.Text());
            continue;
        }
        split.names.push_back(call.object.substr(0, call.object.find(L'[')) + L"." + call.member);
    }
    return split;
}

// One command on the workbook, the dialog's buttons pressed in this order:
// Add > with two entries, Add All >>, < Remove of one, Convert to PDF.
// byClicks: the command handler and real clicks, as a person starts them;
// otherwise the same steps called one by one, outside any command.
CCommandCalls RunSteps(CFakeExcel& excel, CTestConversionHost& host, HWND main, bool byClicks) {
    excel.ClearCalls();
    ResetDriver();
    SetForegroundWindow(main);
    SetActiveWindow(main);
    HWND dialog = nullptr;
    ConversionRequest* request = nullptr;
    if (byClicks) {
        RunCreatePdfCommand(host, false);
        Pump();
        dialog = FindRangeDialog();
        request = host.Current();
    } else {
        auto fresh = std::make_unique<ConversionRequest>();
        fresh->application = CComRef<IDispatch>::Retain(host.Application());
        fresh->ownerWindow = GetActiveWindow();
        fresh->moduleInstance = host.ModuleInstance();
        fresh->host = &host;
        request = fresh.release();
        host.ReplaceRequest(request);
        EXPECT_EQ(ShowRangeDialog(*request), 1);
        Pump();
        dialog = FindRangeDialog();
    }
    EXPECT_NE(dialog, nullptr);
    if (!dialog || !request) return CCommandCalls();
    auto press = [&](int id) {
        if (byClicks) {
            Click(dialog, id);
        } else {
            OnRangeDialogCommand(dialog, *request, id);
            Pump();
        }
    };
    SelectEntries(dialog, 210, {1, 0});
    press(204);
    press(206);
    SelectEntries(dialog, 203, {1});
    press(205);
    press(212);
    EXPECT_EQ(g_driverRecord.calls, 1);
    EXPECT_EQ(FindAnyRangeDialog(), nullptr);
    return Split(excel.Calls());
}

TEST_F(LargeWorkbookTest, ACommandMakesTheSameInvokeCallsAndAsksEachNameOncePerInterface) {
    for (const wchar_t* version : {L"16.0", L"11.0"}) {
        const std::string at = "version " + Utf8(version);
        std::map<int, size_t> namesBySize;
        for (int sheets : {40, 400}) {
            SetStoredChoice(1);
            Names listable;
            MakeHost(LargeBook(sheets, 1, version, &listable));
            ASSERT_TRUE(m_excel);
            const std::string name = at + ", " + std::to_string(sheets) + " sheets";
            CCommandCalls each = RunSteps(*m_excel, *m_host, m_main.Get(), false);
            CCommandCalls once = RunSteps(*m_excel, *m_host, m_main.Get(), true);
            ASSERT_FALSE(once.invokes.empty()) << name;
            EXPECT_EQ(once.invokes, each.invokes) << name << ": nothing but the look-ups differs";
            std::set<std::wstring> distinct(once.names.begin(), once.names.end());
            EXPECT_EQ(distinct.size(), once.names.size()) << name << ": a name asked twice for one interface";
            EXPECT_EQ(std::set<std::wstring>(each.names.begin(), each.names.end()), distinct)
                << name << ": the same names, each asked once";
            EXPECT_GT(each.names.size(), 3 * static_cast<size_t>(sheets)) << name << ": outside a command, once per call";
            namesBySize[sheets] = once.names.size();
            m_host.reset();
            EXPECT_EQ(m_excel->OutstandingReferences(), 0) << name;
            m_excel.reset();
        }
        EXPECT_EQ(namesBySize[40], namesBySize[400]) << at << ": as many look-ups for ten times the sheets";
    }
}

}  // namespace
