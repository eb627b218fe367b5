// Localization of a real dialog: the test dialog is created from this
// program's resources, localized while it initialises, and its windows are
// read back. The 96 dpi suite runs in a Wine prefix at the default
// resolution, the 120 dpi suite in a prefix whose LogPixels is 120.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "BL_Language.h"
#include "win_language_support.h"
#include "win_language_test_ids.h"

namespace {

// Checks what LocalizeDialog does to the texts and rectangles of a live dialog by comparing
// snapshots taken on either side of the call. Run loads a document and creates the dialog;
// TestDialogProc takes the first snapshot and localizes during WM_INITDIALOG; Run takes the second
// once the messages are pumped. The before, after and controls lists share one order, so an index
// found by IndexOf in the first list is valid in the others. ExpectLocalizedTexts and ExpectBox
// then hold the snapshots against tables of expected values, which ExpectGeometryCases picks by
// screen resolution.
struct CWindowState {
    int id;
    std::wstring text;
    RECT rect;   // screen coordinates for the dialog, parent client coordinates for a control
};

struct CDialogObservation {
    CWindowState dialogBefore = {};
    CWindowState dialogAfter = {};
    std::vector<CWindowState> before;   // controls, in enumeration order
    std::vector<CWindowState> after;
    // Raw handles, valid only until Run destroys the dialog. Afterwards the recorded states are
    // what a test can use; work on a live window belongs in Run's inspect callback.
    std::vector<HWND> controls;
    // Starts at -1 so that a dialog procedure that never reached the call can't pass for a result
    // of 0.
    int localizeResult = -1;
};

CWindowState ReadState(HWND window) {
    CWindowState state = {};
    state.id = GetDlgCtrlID(window);
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    state.text = text;
    GetWindowRect(window, &state.rect);
    // Control geometry in a language document is relative to the parent, so a child's rectangle is
    // mapped from screen to parent client coordinates. The count of 2 treats the RECT as its two
    // corner points. The dialog itself is no child window and keeps screen coordinates.
    if (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)
        MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&state.rect), 2);
    return state;
}

// Returning TRUE keeps the enumeration going; FALSE would end it after the first control.
BOOL CALLBACK CollectChild(HWND window, LPARAM parameter) {
    reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(window);
    return TRUE;
}

// Travels through the creation parameter to WM_INITDIALOG. Both pointers are borrowed from Run's
// stack, which works because CreateDialogParamW delivers that message before it returns.
struct CDialogRun {
    CBL_Language* language;
    CDialogObservation* observation;
};

INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM, LPARAM parameter) {
    if (message != WM_INITDIALOG)
        return FALSE;
    // As the conversion-range dialog does: localize while initialising.
    CDialogRun* run = reinterpret_cast<CDialogRun*>(parameter);
    CDialogObservation& observation = *run->observation;
    // The dialog and its controls must be read before LocalizeDialog, since that call changes them
    // in place. The handles collected here are used again for the second snapshot, which keeps the
    // two lists in step without a second enumeration.
    observation.dialogBefore = ReadState(dialog);
    EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&observation.controls));
    for (HWND control : observation.controls)
        observation.before.push_back(ReadState(control));
    observation.localizeResult = run->language->LocalizeDialog(dialog, IDD_ZVR_TEST_DIALOG);
    return TRUE;
}

int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }
bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// A language document whose dialog 218 carries dialogAttributes, with the
// control entries every test uses.
std::string DialogDocument(const std::string& dialogAttributes) {
    // Several entries are decoys: 212 also occurs under dialog 217, 4294967295 (-1 as an unsigned
    // 32-bit number) occurs twice, and 301 occurs nested before its direct entry. The \\n in entry
    // 310 reaches the file as a backslash and an n, not as a line break.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<Language>\r\n"
           "  <Strings><String id=\"5113\" text=\"PDF erstellen\"/></Strings>\r\n"
           "  <Dialogs>\r\n"
           "    <Dialog id=\"217\" text=\"another dialog\"><C id=\"212\" text=\"wrong dialog\"/></Dialog>\r\n"
           "    <Dialog id=\"218\" " + dialogAttributes + ">\r\n"
           "      <Control id=\"212\" text=\"In PDF umwandeln\"/>\r\n"
           "      <Control id=\"2\" text=\"Abbrechen\" left=\"1\" top=\"2\" width=\"0\" height=\"14\"/>\r\n"
           "      <Control id=\"4294967295\" text=\"Bereich\"/>\r\n"
           "      <Control id=\"4294967295\" text=\"second unnamed entry\"/>\r\n"
           "      <Group>\r\n"
           "        <Control id=\"300\" text=\"Ganze Arbeitsmappe\"/>\r\n"
           "        <Control id=\"301\" text=\"nested entry loses\"/>\r\n"
           "      </Group>\r\n"
           "      <Control id=\"301\" text=\"Auswahl\"/>\r\n"
           "      <Control id=\"310\" text=\"Zeile eins\\nZeile zwei\" left=\"5\" top=\"6\" width=\"150\" height=\"30\"/>\r\n"
           "      <Control id=\"320\" text=\"Teil|||A\" left=\"4\" top=\"5\" width=\"60\" height=\"12\"/>\r\n"
           "    </Dialog>\r\n"
           "  </Dialogs>\r\n"
           "</Language>\r\n";
}

const char kTitleOnly[] = "text=\"Konvertierungsbereich\"";
// Zeros for left and top mean no move, so this entry tests the sizing by itself; kGeometryMoved
// adds the position.
const char kGeometryAtOrigin[] = "text=\"Konvertierungsbereich\" left=\"0\" top=\"0\" width=\"500\" height=\"400\"";
const char kGeometryMoved[] = "text=\"Konvertierungsbereich\" left=\"10\" top=\"20\" width=\"500\" height=\"400\"";

class LocalizedDialogTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()) << "no temporary folder"; }

    // Loads the document (none for an empty text), creates the test dialog
    // and reads it back after localization.
    // inspect, when given, sees the live dialog before it is destroyed.
    CDialogObservation Run(const std::string& document, const std::function<void(HWND)>& inspect = nullptr) {
        // A new object for each run, so that a document loaded for one table row can't carry over
        // into the next.
        CBL_Language language;
        language.SetModuleInstance(GetModuleHandleW(nullptr));
        if (!document.empty()) {
            // The counter is raised here and only read on the next line, so the path and the
            // written file carry the same number. The folder path already ends in a backslash.
            const std::wstring path = m_folder.Path() + L"dialog" + std::to_wstring(++m_files) + L".xml";
            EXPECT_TRUE(m_folder.WriteFile(L"dialog" + std::to_wstring(m_files) + L".xml", document));
            language.LoadLanguageFile(CZV_WideText(ZV_AsU16(path.c_str())));
            EXPECT_TRUE(language.HasLanguageDocument()) << "the test document did not parse";
        }
        CDialogObservation observation;
        CDialogRun run = {&language, &observation};
        HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ZVR_TEST_DIALOG), nullptr,
                                         TestDialogProc, reinterpret_cast<LPARAM>(&run));
        // EXPECT with an explicit return, because the ASSERT macros return without a value and
        // can't be used in a function that returns an observation.
        EXPECT_NE(dialog, nullptr) << "CreateDialogParamW failed, error " << GetLastError();
        if (!dialog)
            return observation;
        ShowWindow(dialog, SW_SHOWNOACTIVATE);
        PumpMessages();
        // Read after the pump, so that the state includes whatever the pending messages still did
        // to the windows.
        observation.dialogAfter = ReadState(dialog);
        for (HWND control : observation.controls)
            observation.after.push_back(ReadState(control));
        // The last moment at which the handles are alive; the dialog is destroyed right after.
        if (inspect)
            inspect(dialog);
        DestroyWindow(dialog);
        PumpMessages();
        return observation;
    }

    // Runs every row of kGeometryCases made for this resolution.
    void ExpectGeometryCases(int logPixels);

    CTempFolder m_folder;
    int m_files = 0;
};

// Index of the nth control (from 0) with this identifier, or -1.
int IndexOf(const CDialogObservation& observation, int id, int nth = 0) {
    for (size_t i = 0; i < observation.before.size(); ++i) {
        // The count goes down only on a matching identifier, because && skips the decrement
        // otherwise. For id -1 and nth 1 the first group box lowers nth to 0 and the second one is
        // returned.
        if (observation.before[i].id == id && nth-- == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Texts of the controls after localization, whatever the resolution.
void ExpectLocalizedTexts(const CDialogObservation& observation, const wchar_t* title) {
    // A failed ASSERT leaves only this helper, not the calling test. The caller goes on, which is
    // why ExpectGeometryCases checks its own indexes again.
    ASSERT_EQ(observation.before.size(), 10u) << "the test dialog's controls were not all seen";
    EXPECT_EQ(observation.localizeResult, 0);
    EXPECT_EQ(observation.dialogBefore.text, L"Conversion range");
    EXPECT_EQ(observation.dialogAfter.text, title);
    struct Row {
        const char* name;
        int id;
        int nth;
        const wchar_t* text;
    };
    const Row rows[] = {
        {"button with a text-only entry", IDC_ZVR_TEST_CONVERT, 0, L"In PDF umwandeln"},
        {"entry with width 0: text applied", IDCANCEL, 0, L"Abbrechen"},
        {"first group box takes the 4294967295 entry", -1, 0, L"Bereich"},
        {"second group box takes the same first entry", -1, 1, L"Bereich"},
        {"entry nested in an intermediate element", IDC_ZVR_TEST_NESTED, 0, L"Ganze Arbeitsmappe"},
        {"direct entry wins over the nested one", IDC_ZVR_TEST_DIRECT, 0, L"Auswahl"},
        {"\\n expanded into a line feed", IDC_ZVR_TEST_LINES, 0, L"Zeile eins\nZeile zwei"},
        {"text cut at its own |||", IDC_ZVR_TEST_PIPE, 0, L"Teil"},
        {"control without an entry keeps its text", IDC_ZVR_TEST_UNLISTED, 0, L"Untouched"},
        {"control with identifier 0 takes the dialog's entry", 0, 0, title},
    };
    for (const Row& row : rows) {
        const int index = IndexOf(observation, row.id, row.nth);
        ASSERT_GE(index, 0) << row.name << ": control not found";
        EXPECT_EQ(observation.after[index].text, row.text) << row.name;
    }
}

// Where a window ends up: its left and top in the coordinates ReadState
// uses, its width and height. kKept: as it was before localization.
constexpr int kKept = INT_MIN;
struct CBox {
    int left, top, width, height;
};
constexpr CBox kUnchanged = {kKept, kKept, kKept, kKept};

// Each number is compared separately, with kKept replaced by the value from before. {kKept, kKept,
// 500, 400} therefore demands the old corner together with a new size.
void ExpectBox(const CWindowState& before, const CWindowState& after, const CBox& expected, const std::string& name) {
    auto pick = [](int wanted, int was) { return wanted == kKept ? was : wanted; };
    EXPECT_EQ(after.rect.left, pick(expected.left, before.rect.left)) << name << ": left";
    EXPECT_EQ(after.rect.top, pick(expected.top, before.rect.top)) << name << ": top";
    EXPECT_EQ(Width(after.rect), pick(expected.width, Width(before.rect))) << name << ": width";
    EXPECT_EQ(Height(after.rect), pick(expected.height, Height(before.rect))) << name << ": height";
}

// The dialog entry's geometry at each resolution. Numbers are in 96-dpi
// pixels and scaled by dpi / 96, truncated; a window moves only when its
// scaled left or top is not 0. The control entries are the same in every
// row: 310 (5, 6, 150, 30), and 320 whose text holds a "|||" so that its
// numbers shift by one place (0, 4, 5, 60).
struct CGeometryCase {
    const char* name;
    int logPixels;
    const char* dialogAttributes;
    CBox dialog;   // the dialog window, and the control numbered 0 that takes its entry
    CBox lines;    // IDC_ZVR_TEST_LINES
    // The text "Teil|||A" is followed by 4, 5, 60, 12. The "A" lands in the place of left and
    // counts as 0, so 4 becomes the top, 5 the width and 60 the height, and 12 drops out.
    CBox pipe;     // IDC_ZVR_TEST_PIPE
};
// At 120 dpi the moved dialog's 10, 20, 500, 400 become 12.5, 25, 625, 500, and the left is
// truncated to 12. Expected values for a new row have to be truncated too, not rounded.
const CGeometryCase kGeometryCases[] = {
    {"title only: the dialog keeps its box", 96, kTitleOnly, kUnchanged, {5, 6, 150, 30}, {0, 4, 5, 60}},
    {"at the origin: sized, not moved", 96, kGeometryAtOrigin, {kKept, kKept, 500, 400}, {5, 6, 150, 30},
     {0, 4, 5, 60}},
    {"with a position: moved and sized", 96, kGeometryMoved, {10, 20, 500, 400}, {5, 6, 150, 30}, {0, 4, 5, 60}},
    // 5, 6, 150, 30 at 120 dpi: 6.25, 7.5, 187.5, 37.5 truncated; 0, 4, 5,
    // 60: left stays 0 but top does not, so that control moves.
    {"title only: controls scaled", 120, kTitleOnly, kUnchanged, {6, 7, 187, 37}, {0, 5, 6, 75}},
    {"at the origin: scaled, not moved", 120, kGeometryAtOrigin, {kKept, kKept, 625, 500}, {6, 7, 187, 37},
     {0, 5, 6, 75}},
    {"with a position: scaled and moved", 120, kGeometryMoved, {12, 25, 625, 500}, {6, 7, 187, 37}, {0, 5, 6, 75}},
};

void LocalizedDialogTest::ExpectGeometryCases(int logPixels) {
    // A prefix with another resolution fails the test at once instead of comparing numbers made
    // for a different scale.
    ASSERT_EQ(ScreenLogPixels(), logPixels) << "this suite needs a prefix whose LogPixels is " << logPixels;
    // Counted so that a resolution without a row in the table fails at the end instead of passing
    // with nothing checked.
    int casesRun = 0;
    for (const CGeometryCase& row : kGeometryCases) {
        if (row.logPixels != logPixels)
            continue;
        ++casesRun;
        const std::string name = std::to_string(logPixels) + " dpi, " + row.name;
        const CDialogObservation observation = Run(DialogDocument(row.dialogAttributes));
        ExpectLocalizedTexts(observation, L"Konvertierungsbereich");
        // If the dialog started at 0, 0, a wrong move to the entry's zeros would look the same as
        // no move, and the row would prove nothing.
        if (row.dialog.left == kKept) {
            ASSERT_FALSE(observation.dialogBefore.rect.left == 0 && observation.dialogBefore.rect.top == 0)
                << name << ": the dialog must start away from the origin";
        }
        ExpectBox(observation.dialogBefore, observation.dialogAfter, row.dialog, name + ", dialog");
        // Control 0 shares the dialog's box because it takes the dialog's entry, though its
        // coordinates are relative to the parent. The entry for IDCANCEL has left 1, top 2 and
        // height 14, yet its width of 0 keeps the whole rectangle from being applied.
        const struct {
            int id;
            CBox box;
            const char* what;
        } controls[] = {
            {0, row.dialog, "identifier 0, with the dialog's entry"},
            {IDC_ZVR_TEST_LINES, row.lines, "control geometry"},
            {IDC_ZVR_TEST_PIPE, row.pipe, "numbers after a ||| in the text"},
            {IDCANCEL, kUnchanged, "width 0: geometry not applied"},
            {IDC_ZVR_TEST_CONVERT, kUnchanged, "text-only entry"},
            {IDC_ZVR_TEST_UNLISTED, kUnchanged, "no entry"},
        };
        for (const auto& control : controls) {
            const int index = IndexOf(observation, control.id);
            ASSERT_GE(index, 0) << name << ", " << control.what;
            ExpectBox(observation.before[index], observation.after[index], control.box, name + ", " + control.what);
        }
    }
    EXPECT_GT(casesRun, 0) << "no geometry case for " << logPixels << " dpi";
}

using WinLanguageDialog96 = LocalizedDialogTest;
using WinLanguageDialog120 = LocalizedDialogTest;

// The two suite names stand for one fixture, so that a test filter can select the suite that suits
// the prefix. The body is shared; only the expected LogPixels differs.
TEST_F(WinLanguageDialog96, GeometryFollowsTheEntriesAtThisResolution) {
    ExpectGeometryCases(96);
}

TEST_F(WinLanguageDialog120, GeometryFollowsTheEntriesAtThisResolution) {
    ExpectGeometryCases(120);
}

// Four ways of finding nothing to apply, each expected to return 0 and leave texts and rectangles
// exactly alike. The entry for control 212 under dialog 217 must not reach the button of the same
// number in this dialog.
TEST_F(WinLanguageDialog96, WithoutDocumentOrEntryTheDialogStaysAsBuilt) {
    struct Row {
        const char* name;
        std::string document;   // empty: no document loaded
    };
    const Row rows[] = {
        {"no language document", ""},
        {"document without a Dialogs section", "<L><Strings><S id=\"5113\" text=\"x\"/></Strings></L>"},
        {"no entry for this dialog", "<L><Dialogs><D id=\"217\" text=\"other\"><C id=\"212\" text=\"y\"/></D></Dialogs></L>"},
        {"dialog entry without text or controls", "<L><Dialogs><D id=\"218\"/></Dialogs></L>"},
    };
    for (const Row& row : rows) {
        const CDialogObservation observation = Run(row.document);
        ASSERT_EQ(observation.before.size(), 10u) << row.name;
        EXPECT_EQ(observation.localizeResult, 0) << row.name;
        EXPECT_EQ(observation.dialogAfter.text, L"Conversion range") << row.name;
        EXPECT_TRUE(SameRect(observation.dialogAfter.rect, observation.dialogBefore.rect)) << row.name;
        for (size_t i = 0; i < observation.before.size(); ++i) {
            EXPECT_EQ(observation.after[i].text, observation.before[i].text) << row.name << ", control " << i;
            EXPECT_TRUE(SameRect(observation.after[i].rect, observation.before[i].rect)) << row.name << ", control " << i;
        }
    }
}

// Bands of rows holding ink when the control paints itself into a bitmap:
// one band per line of text.
int CountTextLines(HWND control) {
    RECT client = {};
    GetClientRect(control, &client);
    const int width = Width(client);
    const int height = Height(client);
    // -1 means there was nothing to measure, which keeps it apart from 0, a control that painted
    // no ink.
    if (width <= 0 || height <= 0)
        return -1;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top-down rows
    info.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel is one DWORD and rows have no padding, so pixel x of row y is at y *
    // width + x.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // White first, so that rows without text read as one colour whatever
    // the control erases.
    RECT all = {0, 0, width, height};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
    // GDI may batch its drawing; the flush completes it before the bitmap's memory is read
    // directly.
    GdiFlush();
    const DWORD* pixels = static_cast<const DWORD*>(bits);
    // The bottom right pixel stands for the background, so the measure needs a control whose text
    // doesn't reach that corner.
    const DWORD background = pixels[(height - 1) * width + (width - 1)];
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < height; ++y) {
        bool ink = false;
        // The mask leaves out the unused top byte, so only colour counts. A row is done at its
        // first differing pixel.
        for (int x = 0; x < width && !ink; ++x)
            ink = (pixels[y * width + x] & 0xFFFFFF) != (background & 0xFFFFFF);
        // A band is counted on the step from a blank row to one with ink: blank, ink, ink, blank,
        // ink gives 2. A blank row within one line of text would split it; in "Zeile eins" the
        // tall letters bridge the gap below the dots.
        if (ink && !inBand)
            ++bands;
        inBand = ink;
    }
    // The bitmap must be out of the device context before it can be deleted, and its pixels are
    // gone after that, so the cleanup follows the counting.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bands;
}

TEST_F(WinLanguageDialog96, LineFeedShowsAsTwoLines) {
    int twoLines = -1;
    int oneLine = -1;
    // The lines are counted inside the callback because the control handles no longer exist when
    // Run returns.
    const CDialogObservation observation = Run(DialogDocument(kTitleOnly), [&](HWND dialog) {
        twoLines = CountTextLines(GetDlgItem(dialog, IDC_ZVR_TEST_LINES));
        oneLine = CountTextLines(GetDlgItem(dialog, IDC_ZVR_TEST_UNLISTED));
    });
    const int index = IndexOf(observation, IDC_ZVR_TEST_LINES);
    ASSERT_GE(index, 0);
    EXPECT_EQ(observation.after[index].text, L"Zeile eins\nZeile zwei");
    // The text comparison shows that the line feed is stored; only the painted bands show that it
    // breaks the line. The single-line control proves that the count doesn't simply yield 2.
    EXPECT_EQ(oneLine, 1) << "the single-line control, as a check of the measure";
    EXPECT_EQ(twoLines, 2);
}

// A document with an entry for the dialog is loaded first, since a missing document gives 0 as
// well and would hide how the null window is handled.
TEST_F(WinLanguageDialog96, AbsentWindowIsIgnored) {
    CBL_Language language;
    const std::wstring name = L"absent.xml";
    ASSERT_TRUE(m_folder.WriteFile(name, DialogDocument(kTitleOnly)));
    language.LoadLanguageFile(CZV_WideText(ZV_AsU16((m_folder.Path() + name).c_str())));
    ASSERT_TRUE(language.HasLanguageDocument());
    EXPECT_EQ(language.LocalizeDialog(nullptr, IDD_ZVR_TEST_DIALOG), 0);
}

}  // namespace
