// legacy_toolbar_test.cpp - the toolbar, the menu and the button sinks that a
// connection to a version 11 host builds in the stand-in Excel: what reaches
// the host, the registry state across connections, the clipboard around the
// button faces, and the clicks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AddinIds.h"
#include "AddinModule.h"
#include "BL_Language.h"
#include "ClipboardCopy.h"
#include "ConversionRequest.h"
#include "HostIds.h"
#include "HostObject.h"
#include "ZvrExcelAddin.h"
#include "addin_test_support.h"
#include "dialog_driver.h"
#include "fake_excel.h"
#include "RangeDialog.h"
#include "printer_product_install.h"

namespace {

// Connects an add-in object to a scripted host that reports version 11.0, then compares the host's
// call log, its bars and menus, the stored registry values and the clipboard with exact
// expectations. The usual path is Excel11, Connect, inspection through Bar and MenuBar, and then
// Finish, which requires the reference counts to return to zero. The registry values and the
// clipboard outlive a single test, so the fixture's members take hold of both before a test body
// runs. Failure tests script one failing host call before the connection or the disconnection, and
// then examine what stayed in the host.
const wchar_t kBar[] = L"Zarvo BriskenPDF Printer";
const wchar_t kMenuBar[] = L"Worksheet Menu Bar";
const wchar_t kStateKey[] = L"Software\\Zarvo Software\\PDF Creator";
// CStateValuesGuard pairs these names with its saved values by position, and the set-up failure
// test clears the stored state through this list between its rounds. A further value that the
// add-in stores has to be added here, or it would leak from one test into the next.
const wchar_t* const kStateValues[] = {L"BtnShowExcel", L"BarRowIndex", L"BarLeft"};
// The range choice the range dialog starts from.
const wchar_t kChoiceKey[] = L"SOFTWARE\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Addin";

// The three state values moved aside for a test (absent while it runs) and
// put back afterwards.
class CStateValuesGuard {
public:
    // Each value is read before it is overwritten, because writing a default CRegValue removes it
    // from the registry. The pushes follow the order of kStateValues, which the destructor relies
    // on.
    CStateValuesGuard() {
        for (const wchar_t* name : kStateValues) {
            m_saved.push_back(ReadRegValue(HKEY_CURRENT_USER, kStateKey, name));
            WriteRegValue(HKEY_CURRENT_USER, kStateKey, name, CRegValue());
        }
    }
    // Writes back by index, so m_saved[1] goes to BarRowIndex. A value that did not exist
    // beforehand was saved as a non-existing CRegValue, and writing that removes whatever the test
    // has stored since.
    ~CStateValuesGuard() {
        for (size_t i = 0; i < m_saved.size(); ++i) WriteRegValue(HKEY_CURRENT_USER, kStateKey, kStateValues[i], m_saved[i]);
    }

private:
    std::vector<CRegValue> m_saved;
};

// A default CRegValue means "no such value". Passed to SetState it deletes the value, which is how
// table rows express that nothing is stored.
CRegValue Absent() { return CRegValue(); }
void SetState(const wchar_t* name, const CRegValue& value) { WriteRegValue(HKEY_CURRENT_USER, kStateKey, name, value); }
CRegValue State(const wchar_t* name) { return ReadRegValue(HKEY_CURRENT_USER, kStateKey, name); }

// Only the version is scripted. The fake brings its own Worksheet Menu Bar with the four pop-ups
// &File, &Edit, &View and &Help, and no bar of the add-in, so the expected positions on the menu
// bar start from four controls.
std::unique_ptr<CFakeExcel> Excel11() { return CFakeExcel::FromText(L"[application]\nversion = 11.0\n"); }

// Uses EXPECT because the fatal ASSERT macros work only in functions that return void. When the
// bar is missing the test goes on with an empty description, so callers check the number of
// controls with ASSERT before they index into it.
CFakeBarInfo Bar(const CFakeExcel& fake) {
    CFakeBarInfo bar;
    EXPECT_TRUE(fake.FindCommandBar(kBar, &bar)) << "the add-in's bar";
    return bar;
}

CFakeBarInfo MenuBar(const CFakeExcel& fake) {
    CFakeBarInfo bar;
    EXPECT_TRUE(fake.FindCommandBar(kMenuBar, &bar));
    return bar;
}

std::vector<std::wstring> Captions(const std::vector<CFakeControlInfo>& controls) {
    std::vector<std::wstring> out;
    for (const CFakeControlInfo& c : controls) out.push_back(c.caption);
    return out;
}

// The separator is added only once something has been collected: {"I4:1", "missing"} becomes
// "I4:1, missing". Empty parts at the start therefore leave no trace in the result.
std::wstring Joined(const std::vector<std::wstring>& parts) {
    std::wstring out;
    for (const std::wstring& p : parts) out += (out.empty() ? L"" : L", ") + p;
    return out;
}

// The sinks connected to the add-in's controls, by the sink of each: the
// Create PDF button and item, the Create and email button and item, the
// Settings button and item, the document-information item.
std::vector<int> ConnectedSinksByControl(const CFakeExcel& fake) {
    // The numbers come from position: button i of the bar gives 2*i, menu item i gives 2*i+1, and
    // the fourth item gives 6. Interleaving the two keeps the result in ascending order, so it can
    // be compared directly with the lists in the tables. If the third button is gone while all the
    // items are connected, the result is {0, 1, 2, 3, 5, 6}.
    std::vector<int> connected;
    CFakeBarInfo bar, menu;
    fake.FindCommandBar(kBar, &bar);
    fake.FindCommandBar(kMenuBar, &menu);
    const std::vector<CFakeControlInfo> none;
    // The emptiness check has to come before back(). If the last control of the menu bar is not
    // the add-in's pop-up, the empty vector is used instead and the size checks below skip the
    // items. Both branches are lvalues, so nothing is copied and the reference stays valid as long
    // as menu and none do.
    const std::vector<CFakeControlInfo>& items =
        !menu.controls.empty() && menu.controls.back().caption == L"Zarvo PDF" ? menu.controls.back().controls : none;
    for (size_t i = 0; i < 3; ++i) {
        if (i < bar.controls.size() && bar.controls[i].sinks > 0) connected.push_back(static_cast<int>(2 * i));
        if (i < items.size() && items[i].sinks > 0) connected.push_back(static_cast<int>(2 * i + 1));
    }
    if (items.size() > 3 && items[3].sinks > 0) connected.push_back(6);
    return connected;
}

// ---------------------------------------------------------------------------
// The clipboard, read back in full.

std::vector<BYTE> BlockBytes(HANDLE data) {
    // The length is what GlobalSize reports for the block, which can be more than was requested at
    // allocation, so the comparison covers the block as a whole. A handle that cannot be locked
    // gives an empty result.
    std::vector<BYTE> bytes;
    SIZE_T size = GlobalSize(data);
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(data));
    if (p) {
        bytes.assign(p, p + size);
        GlobalUnlock(data);
    }
    return bytes;
}

// Converts the picture to 32 bits per pixel so that bitmaps of different layout are read in one
// form. A handle that is no bitmap gives an empty result.
std::vector<BYTE> BitmapBytes(HBITMAP bitmap) {
    BITMAP info = {};
    if (!GetObjectW(bitmap, sizeof info, &info)) return {};
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = info.bmWidth;
    header.bmiHeader.biHeight = info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    // At 32 bits a row of pixels is a multiple of four bytes anyway, so no row padding enters the
    // size. The 5 by 3 picture of PutUserContents takes 5 * 3 * 4 = 60 bytes plus 12 for the three
    // LONGs at the end, 72 in all.
    std::vector<BYTE> bytes(static_cast<size_t>(info.bmWidth) * info.bmHeight * 4 + 3 * sizeof(LONG));
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, info.bmHeight, bytes.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // The width, height and original depth are appended because the conversion hides them. Without
    // the depth, a 24-bit picture that came back as a 32-bit one with the same colours would
    // compare as equal.
    LONG dims[3] = {info.bmWidth, info.bmHeight, info.bmBitsPixel};
    std::memcpy(bytes.data() + bytes.size() - sizeof dims, dims, sizeof dims);
    return bytes;
}

std::vector<BYTE> EnhMetafileBytes(HENHMETAFILE metafile) {
    // The first call has no buffer and returns the size needed; the second fills a buffer of
    // exactly that size.
    std::vector<BYTE> bytes(GetEnhMetaFileBits(metafile, 0, nullptr));
    GetEnhMetaFileBits(metafile, static_cast<UINT>(bytes.size()), bytes.data());
    return bytes;
}

// The clipboard block holds a METAFILEPICT, and its hMF member is a handle that differs between an
// original and its copy. The result is therefore built from the mapping mode, the two extents and
// the recorded bits of the metafile, which are the same in a faithful copy.
std::vector<BYTE> MetafilePictureBytes(HANDLE data) {
    std::vector<BYTE> bytes;
    const METAFILEPICT* picture = static_cast<const METAFILEPICT*>(GlobalLock(data));
    if (!picture) return bytes;
    LONG head[3] = {picture->mm, picture->xExt, picture->yExt};
    bytes.assign(reinterpret_cast<const BYTE*>(head), reinterpret_cast<const BYTE*>(head) + sizeof head);
    std::vector<BYTE> bits(GetMetaFileBitsEx(picture->hMF, 0, nullptr));
    GetMetaFileBitsEx(picture->hMF, static_cast<UINT>(bits.size()), bits.data());
    GlobalUnlock(data);
    bytes.insert(bytes.end(), bits.begin(), bits.end());
    return bytes;
}

// For a palette GetObjectW writes only the number of entries, as a WORD. An entry takes four
// bytes, so the three-colour palette of MakeClipboardData gives 12 bytes. If the call fails the
// count stays 0 and the result is empty.
std::vector<BYTE> PaletteBytes(HPALETTE palette) {
    WORD count = 0;
    GetObjectW(palette, sizeof count, &count);
    std::vector<BYTE> bytes(count * sizeof(PALETTEENTRY));
    if (count) GetPaletteEntries(palette, 0, count, reinterpret_cast<PALETTEENTRY*>(bytes.data()));
    return bytes;
}

struct CClipboardFormat {
    UINT format;
    std::vector<BYTE> content;
    // Entries whose handle was not read, such as private ones, have empty content on both sides
    // and so compare by format number alone.
    bool operator==(const CClipboardFormat& o) const { return format == o.format && content == o.content; }
};

// Every format the clipboard lists, in its order, with what it holds.
std::vector<CClipboardFormat> ReadClipboard() {
    std::vector<CClipboardFormat> out;
    if (!OpenClipboard(nullptr)) {
        ADD_FAILURE() << "clipboard cannot be opened";
        return out;
    }
    // Zero starts the enumeration and also ends it. Windows lists the formats it can synthesize as
    // well, such as further text formats beside CF_UNICODETEXT, so the list can be longer than
    // what was put there. The tests therefore check for a minimum number of entries.
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        // The handle remains the property of the clipboard, so the content is copied out and the
        // handle is not freed. For a format announced without data, this call makes the owner
        // window render it.
        HANDLE data = GetClipboardData(format);
        CClipboardFormat entry{format, {}};
        if (data) {
            switch (format) {
                case CF_BITMAP:
                case CF_DSPBITMAP: entry.content = BitmapBytes(static_cast<HBITMAP>(data)); break;
                case CF_ENHMETAFILE:
                case CF_DSPENHMETAFILE: entry.content = EnhMetafileBytes(static_cast<HENHMETAFILE>(data)); break;
                case CF_METAFILEPICT:
                case CF_DSPMETAFILEPICT: entry.content = MetafilePictureBytes(data); break;
                case CF_PALETTE: entry.content = PaletteBytes(static_cast<HPALETTE>(data)); break;
                default:
                    // Handles of these ranges are no memory blocks.
                    if (format < CF_PRIVATEFIRST || format > CF_GDIOBJLAST) entry.content = BlockBytes(data);
                    break;
            }
        }
        // The entry is added even when no data could be had, so that the number and order of the
        // formats stay comparable between two readings.
        out.push_back(entry);
    }
    CloseClipboard();
    return out;
}

// The clipboard requires movable memory. After a successful SetClipboardData the block belongs to
// the system and the test must not free it; private formats are the exception, see
// MakeClipboardData.
HGLOBAL Block(const void* bytes, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

// What a user might have copied: text alone, or text, bytes of an
// application's own format, a picture and a drawing.
void PutUserContents(bool textOnly) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const wchar_t text[] = L"copied by the user";
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, Block(text, sizeof text)), nullptr);
    if (textOnly) {
        CloseClipboard();
        return;
    }
    UINT own = RegisterClipboardFormatW(L"ZVR legacy test bytes");
    // The values rise in steps of 7 and wrap at 256, so byte 37 is 259 - 256 = 3. A block that was
    // cut short, shifted or zeroed therefore differs from the original.
    std::vector<BYTE> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7);
    ASSERT_NE(SetClipboardData(own, Block(bytes.data(), bytes.size())), nullptr);
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = 5;
    header.bmiHeader.biHeight = 3;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 24;
    void* pixels = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(picture, nullptr);
    // A row of five pixels at 24 bits takes 15 bytes and is padded to 16, so the three rows take
    // 48 bytes. The loop fills the padding too.
    for (int i = 0; i < 3 * 16; ++i) static_cast<BYTE*>(pixels)[i] = static_cast<BYTE>(40 + i * 5);
    ASSERT_NE(SetClipboardData(CF_BITMAP, picture), nullptr);
    HDC recorder = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    Rectangle(recorder, 1, 2, 60, 40);
    Ellipse(recorder, 5, 5, 30, 20);
    // CloseEnhMetaFile ends the recording and returns the metafile handle, which passes to the
    // clipboard. The recorder's device context is gone after that.
    ASSERT_NE(SetClipboardData(CF_ENHMETAFILE, CloseEnhMetaFile(recorder)), nullptr);
    CloseClipboard();
}

// The byte count must include the terminating null, which is why callers pass sizeof of an array.
// ClipboardText reads up to that terminator.
void PutText(const wchar_t* text, size_t bytes) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, Block(text, bytes)), nullptr);
    CloseClipboard();
}

// A clipboard that cannot be opened gives a marker text rather than an empty string, so a failed
// comparison tells it apart from a clipboard without text.
std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"<cannot open>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// Returns -1 when the clipboard cannot be opened, which keeps that case apart from the 0 that the
// tests expect of an emptied clipboard.
int ClipboardFormatCount() {
    if (!OpenClipboard(nullptr)) return -1;
    int count = CountClipboardFormats();
    CloseClipboard();
    return count;
}

// Runs the messages of this thread, as the host's loop does.
void Pump() {
    // PeekMessageW does not wait, so this returns as soon as the queue is empty and can be called
    // when nothing is pending.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

BOOL CALLBACK FindRangeDialogWindow(HWND window, LPARAM found) {
    // Windows of other processes on the same desktop may carry the same caption, hence the check
    // of the process. Both exits return TRUE so that the enumeration goes on and a second dialog
    // is collected too; the test for a repeated click depends on that.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || wcscmp(caption, L"BriskenPDF Creator") != 0)
        return TRUE;
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

// The range dialogs this process shows.
std::vector<HWND> RangeDialogs() {
    // Pending messages run first, so that a dialog which is still being shown or closed through
    // the queue has settled before the windows are listed.
    Pump();
    std::vector<HWND> found;
    EnumWindows(FindRangeDialogWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Closes every range dialog with its close box, as a person would.
void CloseRangeDialogs() {
    // The list is complete before the first dialog is closed, so no window disappears during the
    // enumeration. SendMessageW returns after the dialog has handled the command, and the Pump
    // afterwards deals with whatever was posted meanwhile.
    for (HWND dialog : RangeDialogs()) SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
}

// Cancels the first dialog window this process shows, whatever its caption,
// from a helper thread, as a user would.
class CSheetCanceller {
public:
    // The click that opens the sheet returns only once the sheet is closed, so the clicking thread
    // cannot press the button itself. The object must therefore exist before the click.
    CSheetCanceller() : m_thread([this] { Run(); }) {}
    ~CSheetCanceller() { Wait(); }
    // Joins; true when a window came and was cancelled.
    bool Wait() {
        // The result is read after the join, so the two threads do not touch m_found at the same
        // time. The joinable check lets the destructor call this again after a test already has.
        if (m_thread.joinable()) m_thread.join();
        return m_found;
    }

private:
    // Takes the first visible window of this process with the standard dialog class "#32770".
    // Returning FALSE stops the enumeration there, so a single handle is enough to carry the
    // result.
    static BOOL CALLBACK Find(HWND window, LPARAM found) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        if (process != GetCurrentProcessId() || !IsWindowVisible(window) || wcscmp(className, L"#32770") != 0)
            return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    void Run() {
        // Gives up after ten seconds, so that a sheet that never comes fails
        // the test instead of hanging it.
        for (int tries = 0; tries < 200 && !m_found; ++tries) {
            HWND window = nullptr;
            EnumWindows(Find, reinterpret_cast<LPARAM>(&window));
            if (window) {
                PressButton(window, IDCANCEL);
                m_found = true;
            } else {
                // Two hundred tries with a pause of 50 ms each add up to the ten seconds. After a
                // successful press the loop condition ends the search without a further pause.
                Sleep(50);
            }
        }
    }
    // Must stay declared before m_thread. Members are initialized in the order of their
    // declaration, and the thread starts to run while m_thread is being constructed, so the flag
    // has to hold its value by then.
    bool m_found = false;
    std::thread m_thread;
};

// ---------------------------------------------------------------------------

class LegacyToolbarTest : public testing::Test {
protected:
    // The order of these members matters. The COM apartment is entered first and left last, and
    // the state values are moved aside only once the clipboard lock is held and are put back
    // before it is released.
    CComApartment m_apartment;
    CSettingsFileGuard m_settings;
    CSharedStateLock m_clipboard{kClipboardLock};
    CStateValuesGuard m_state;

    // A new add-in connected to fake.
    IZvrExcelAddin* Connect(CFakeExcel& fake) {
        // The caller owns the one reference of the returned add-in, which Finish gives back. A
        // failed connection is recorded but the pointer is still returned; the null check is left
        // to the caller, because a fatal assertion cannot be used here.
        IZvrExcelAddin* addin = NewAddin();
        EXPECT_NE(addin, nullptr);
        if (addin) {
            EXPECT_EQ(ConnectAddin(addin, fake.Application()), S_OK);
        }
        return addin;
    }
    // Disconnects and releases addin; every reference on fake is given back.
    void Finish(IZvrExcelAddin* addin, CFakeExcel& fake, const std::string& what = "") {
        // The disconnection has to come first, since a sink still connected to a control keeps the
        // add-in referenced. The Release must then give 0, and only after it can the references on
        // the host be expected to be gone. The text in what names the table row in a failure
        // message.
        EXPECT_EQ(DisconnectAddin(addin), S_OK) << what;
        EXPECT_EQ(addin->Release(), 0u) << what;
        EXPECT_EQ(fake.OutstandingReferences(), 0) << what;
        EXPECT_EQ(fake.OverReleases(), 0) << what;
    }
};

// The bar's three buttons and, after the host's own pop-ups, ours with its
// four items, each as the connection left it.
void ExpectTheControlsAsBuilt(const CFakeBarInfo& bar, const CFakeBarInfo& menu) {
    struct Control {
        const wchar_t* caption;
        const wchar_t* tooltip;
        const wchar_t* tag;
        long style, faceWidth, faceHeight, faceBits;
    };
    // The texts are compared exactly, including the blank at the end of the first tooltip.
    // Tooltips are expected on the bar only; the menu items below leave theirs empty.
    const Control barButtons[] = {
        {L"Create PDF", L"Convert the current document to PDF ", L"", 1, 16, 16, 24},
        {L"Create and email", L"Convert the current document to PDF and attach to an email", L"", 1, 16, 16, 24},
        {L"Settings", L"Set BriskenPDF printer properties", L"", 1, 16, 16, 24},
    };
    // The fourth item differs from the others: it alone has a tag, and its face is 48 by 48 at 8
    // bits instead of 16 by 16 at 24.
    const Control menuItems[] = {
        {L"Create PDF", L"", L"", 3, 16, 16, 24},
        {L"Create and email", L"", L"", 3, 16, 16, 24},
        {L"Settings", L"", L"", 3, 16, 16, 24},
        {L"Convert document information", L"", L"Docinfo", 3, 48, 48, 8},
    };
    // The temporary flag is a parameter because it is the same for a whole group: false for the
    // buttons, true for the menu items. A face count of 1 means that exactly one picture was
    // pasted, and a sink count of 1 that one click is handled once.
    auto check = [](const CFakeControlInfo& got, const Control& want, bool temporary) {
        std::string name = Utf8(want.caption);
        EXPECT_EQ(got.type, 1) << name;
        EXPECT_EQ(got.caption, want.caption) << name;
        EXPECT_EQ(got.tooltip, want.tooltip) << name;
        EXPECT_EQ(got.tag, want.tag) << name;
        EXPECT_EQ(got.style, want.style) << name;
        EXPECT_EQ(got.temporary, temporary) << name;
        EXPECT_TRUE(got.visible && got.enabled) << name;
        EXPECT_EQ(got.faceCount, 1) << name;
        EXPECT_EQ(got.faceWidth, want.faceWidth) << name;
        EXPECT_EQ(got.faceHeight, want.faceHeight) << name;
        EXPECT_EQ(got.faceBits, want.faceBits) << name;
        EXPECT_EQ(got.sinks, 1) << name;
    };
    // Fatal, because the loop below indexes three controls. The check of the pop-up's items
    // further down is fatal for the same reason.
    ASSERT_EQ(bar.controls.size(), 3u);
    for (size_t i = 0; i < 3; ++i) check(bar.controls[i], barButtons[i], false);

    // The pop-up comes after the host's own, temporary, with four items.
    EXPECT_EQ(Captions(menu.controls),
              (std::vector<std::wstring>{L"&File", L"&Edit", L"&View", L"&Help", L"Zarvo PDF"}));
    const CFakeControlInfo& popup = menu.controls.back();
    EXPECT_EQ(popup.type, 10);
    EXPECT_TRUE(popup.temporary && popup.visible && popup.enabled);
    ASSERT_EQ(popup.controls.size(), 4u);
    for (size_t i = 0; i < 4; ++i) check(popup.controls[i], menuItems[i], true);

}

// What each control was told, in order: its sink advised as soon as it is
// added, buttons first, then the items.
void ExpectControlStepsInOrder(const CFakeExcel& fake) {
    std::vector<std::wstring> steps;
    for (const CFakeCall& call : fake.Calls()) {
        // A control without a caption yet has no label.
        bool control = call.object == L"CommandBarControl" || call.object.rfind(L"CommandBarControl[", 0) == 0;
        // Reference queries and name lookups are dropped from the log, which leaves the calls that
        // change a control or connect to it, and the pop-up's Controls read.
        if (!control || call.kind == L"names" || call.kind == L"query") continue;
        if (call.member == L"Caption" && call.kind == L"get") continue;   // the search for old pop-ups
        // The prefix "CommandBarControl[" is 18 characters long and the closing bracket is one
        // more. "CommandBarControl[Create PDF]" has 29 characters, so 29 - 19 = 10 characters from
        // position 18 give "Create PDF". The bare name has 17 characters and gives an empty label.
        std::wstring label = call.object.size() > 18 ? call.object.substr(18, call.object.size() - 19) : L"";
        std::wstring step = label + L"." + call.member + L" " + call.kind;
        if (call.kind == L"put") step += L" " + call.args.back();
        steps.push_back(step);
    }
    // The log names a control by the caption it has at the time, so the Caption put itself still
    // has an empty label and the next step carries the new one. Buttons get their caption before
    // the style, menu items the style before the caption. For buttons and items alike the face
    // comes last, so a refused face leaves a control that is otherwise finished.
    const std::vector<std::wstring> expected = {
        L".Advise advise",
        L".Caption put BSTR:\"Create PDF\"",
        L"Create PDF.TooltipText put BSTR:\"Convert the current document to PDF \"",
        L"Create PDF.Style put I4:1",
        L"Create PDF.PasteFace method",
        L".Advise advise",
        L".Caption put BSTR:\"Create and email\"",
        L"Create and email.TooltipText put BSTR:\"Convert the current document to PDF and attach to an email\"",
        L"Create and email.Style put I4:1",
        L"Create and email.PasteFace method",
        L".Advise advise",
        L".Caption put BSTR:\"Settings\"",
        L"Settings.TooltipText put BSTR:\"Set BriskenPDF printer properties\"",
        L"Settings.Style put I4:1",
        L"Settings.PasteFace method",
        L".Visible put BOOL:-1",
        L".Caption put BSTR:\"Zarvo PDF\"",
        L"Zarvo PDF.Enabled put BOOL:-1",
        L"Zarvo PDF.Controls get",
        L".Advise advise",
        L".Style put I4:3",
        L".Caption put BSTR:\"Create PDF\"",
        L"Create PDF.Enabled put BOOL:-1",
        L"Create PDF.Visible put BOOL:-1",
        L"Create PDF.PasteFace method",
        L".Advise advise",
        L".Style put I4:3",
        L".Caption put BSTR:\"Create and email\"",
        L"Create and email.Enabled put BOOL:-1",
        L"Create and email.Visible put BOOL:-1",
        L"Create and email.PasteFace method",
        L".Advise advise",
        L".Style put I4:3",
        L".Caption put BSTR:\"Settings\"",
        L"Settings.Enabled put BOOL:-1",
        L"Settings.Visible put BOOL:-1",
        L"Settings.PasteFace method",
        L".Advise advise",
        L".Style put I4:3",
        L".Caption put BSTR:\"Convert document information\"",
        L"Convert document information.Tag put BSTR:\"Docinfo\"",
        L"Convert document information.Enabled put BOOL:-1",
        L"Convert document information.Visible put BOOL:-1",
        L"Convert document information.PasteFace method",
    };
    EXPECT_EQ(steps, expected) << Utf8(Joined(steps));
}

TEST_F(LegacyToolbarTest, AConnectionBuildsTheBarTheMenuAndTheSinksInOrder) {
    auto fake = Excel11();
    ASSERT_TRUE(fake);
    IZvrExcelAddin* addin = Connect(*fake);
    ASSERT_NE(addin, nullptr);

    // The bar did not exist: asked for by name, then added at the top as a
    // temporary bar, and made visible.
    auto items = CallsOfKind(*fake, L"_CommandBars.Item", L"get");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].args, std::vector<std::wstring>{L"BSTR:\"Zarvo BriskenPDF Printer\""});
    // The failed lookup is part of the normal path: it is how the add-in learns that it has to add
    // the bar.
    EXPECT_TRUE(FAILED(items[0].result));
    auto adds = CallsOfKind(*fake, L"_CommandBars.Add", L"method");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(Joined(adds[0].args), L"BSTR:\"Zarvo BriskenPDF Printer\", I2:1, missing, I2:1");
    CFakeBarInfo bar = Bar(*fake);
    EXPECT_TRUE(bar.visible);
    EXPECT_TRUE(bar.temporary);
    EXPECT_EQ(bar.position, 1);
    EXPECT_TRUE(CallsOfKind(*fake, L"CommandBar.RowIndex", L"put").empty()) << "no stored row index";
    EXPECT_TRUE(CallsOfKind(*fake, L"CommandBar.Left", L"put").empty()) << "no stored left position";

    ExpectTheControlsAsBuilt(bar, MenuBar(*fake));

    // The arguments of every Add: the buttons of the bar, the pop-up after
    // the fourth control, the items.
    std::vector<std::wstring> controlAdds;
    for (const CFakeCall& call : CallsOfKind(*fake, L"CommandBarControls.Add", L"method"))
        controlAdds.push_back(call.object + L" " + Joined(call.args));
    // The buttons are added without a temporary argument, and the pop-up and its items with -1.
    // The pop-up is placed before index 5 because the menu bar holds four controls, so that index
    // is one past the last and the pop-up lands at the end.
    EXPECT_EQ(controlAdds, (std::vector<std::wstring>{
                               L"CommandBarControls[Zarvo BriskenPDF Printer] I4:1, missing, missing, missing, missing",
                               L"CommandBarControls[Zarvo BriskenPDF Printer] I4:1, missing, missing, missing, missing",
                               L"CommandBarControls[Zarvo BriskenPDF Printer] I4:1, missing, missing, missing, missing",
                               L"CommandBarControls[Worksheet Menu Bar] I4:10, missing, missing, I4:5, I2:-1",
                               L"CommandBarControls[Zarvo PDF] I4:1, missing, missing, missing, I2:-1",
                               L"CommandBarControls[Zarvo PDF] I4:1, missing, missing, missing, I2:-1",
                               L"CommandBarControls[Zarvo PDF] I4:1, missing, missing, missing, I2:-1",
                               L"CommandBarControls[Zarvo PDF] I4:1, missing, missing, missing, I2:-1",
                           }));

    ExpectControlStepsInOrder(*fake);
    // Three buttons and four menu items; the pop-up itself has no sink.
    EXPECT_EQ(ConnectedSinks(*fake), 7);
    EXPECT_EQ(ClipboardFormatCount(), 0) << "the menu items leave the clipboard empty";

    // The user moves the bar; the disconnection keeps where it is.
    {
        // The wrappers live in a block of their own, so that their references on the host are
        // given back before the add-in is disconnected and the references are counted.
        CHostObject app(fake->Application(), ZvrHost::IID__Application);
        CHostObject moved = app.GetObj(L"CommandBars").GetObj(L"Item", ZvrHost::IID_CommandBar, {kBar});
        moved.Put(L"RowIndex", 3);
        moved.Put(L"Left", 250);
    }
    EXPECT_EQ(DisconnectAddin(addin), S_OK);
    CRegValue shown = State(L"BtnShowExcel");
    EXPECT_EQ(shown.type, static_cast<DWORD>(REG_SZ));
    // The text is stored as UTF-16: two bytes for the digit and two for the terminator.
    EXPECT_EQ(shown.data, (std::vector<BYTE>{'1', 0, 0, 0})) << "the terminator is stored";
    CRegValue row = State(L"BarRowIndex");
    EXPECT_EQ(row.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(row.data.size(), 4u);
    EXPECT_EQ(row.Number(), 3u);
    CRegValue left = State(L"BarLeft");
    EXPECT_EQ(left.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(left.Number(), 250u);
    EXPECT_EQ(ConnectedSinks(*fake), 0);
    // The log still reaches back to the connection, so seven calls in total means that one
    // Unadvise was made for each sink and none during the build.
    EXPECT_EQ(CallsOfKind(*fake, L"CommandBarControl.Unadvise", L"unadvise").size(), 7u);
    for (const CFakeCall& call : CallsOfKind(*fake, L"CommandBarControl.Unadvise", L"unadvise"))
        EXPECT_EQ(call.result, S_OK) << Utf8(call.Text());
    bar = Bar(*fake);
    for (const CFakeControlInfo& c : bar.controls) EXPECT_EQ(c.sinks, 0) << Utf8(c.caption);
    CFakeBarInfo menuAfter = MenuBar(*fake);
    for (const CFakeControlInfo& c : menuAfter.controls.back().controls) EXPECT_EQ(c.sinks, 0) << Utf8(c.caption);
    EXPECT_EQ(bar.controls.size(), 3u) << "the controls stay in the host";
    EXPECT_EQ(addin->Release(), 0u);
    EXPECT_EQ(fake->OutstandingReferences(), 0);
    EXPECT_EQ(fake->OverReleases(), 0);
}

TEST_F(LegacyToolbarTest, StoredStateDecidesVisibilityAndPosition) {
    // Only the text "1" in a value of type REG_SZ shows the bar, and any other readable text hides
    // it. A value that is missing, too long, without terminator or of another type counts as
    // absent, and an absent value shows the bar. The two positions are judged separately, so a
    // usable BarLeft is applied even when BarRowIndex is not. They are read as signed numbers:
    // 0xFFFFFF9C arrives in the host as -100.
    struct Row {
        const char* name;
        CRegValue show, rowIndex, left;
        bool visible;
        const wchar_t* rowPut;    // the argument of RowIndex put, null for none
        const wchar_t* leftPut;
    } rows[] = {
        {"nothing stored", Absent(), Absent(), Absent(), true, nullptr, nullptr},
        {"shown", TextValue(L"1"), Absent(), Absent(), true, nullptr, nullptr},
        {"hidden", TextValue(L"0"), Absent(), Absent(), false, nullptr, nullptr},
        {"a blank after the one", TextValue(L"1 "), Absent(), Absent(), false, nullptr, nullptr},
        {"empty text", TextValue(L""), Absent(), Absent(), false, nullptr, nullptr},
        {"text of another word", TextValue(L"true"), Absent(), Absent(), false, nullptr, nullptr},
        {"text longer than its buffer is absent", TextValue(std::wstring(300, L'0')), Absent(), Absent(), true, nullptr,
         nullptr},
        {"a one stored without terminator", RawValue(REG_SZ, {'1', 0}), Absent(), Absent(), true, nullptr, nullptr},
        {"a number instead of text is absent", DwordValue(0), Absent(), Absent(), true, nullptr, nullptr},
        {"expandable text is of another type", RawValue(REG_EXPAND_SZ, {'0', 0, 0, 0}), Absent(), Absent(), true, nullptr,
         nullptr},
        {"row and left", Absent(), DwordValue(2), DwordValue(300), true, L"I4:2", L"I4:300"},
        {"left of the screen", Absent(), DwordValue(0), DwordValue(0xFFFFFF9C), true, L"I4:0", L"I4:-100"},
        {"left alone", TextValue(L"0"), Absent(), DwordValue(40), false, nullptr, L"I4:40"},
        {"row index as text is absent", Absent(), TextValue(L"5"), Absent(), true, nullptr, nullptr},
        {"two bytes are of another size", Absent(), RawValue(REG_DWORD, {7, 0}), DwordValue(9), true, nullptr, L"I4:9"},
        {"eight bytes are of another type", Absent(), RawValue(REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}), Absent(), true,
         nullptr, nullptr},
    };
    for (const Row& row : rows) {
        // The values have to be in place before Connect, which is when they are read. All three
        // are set for each row, because the disconnection of the row before has stored new ones.
        SetState(L"BtnShowExcel", row.show);
        SetState(L"BarRowIndex", row.rowIndex);
        SetState(L"BarLeft", row.left);
        // A new host for each row, so the bar does not exist yet and its visibility can come only
        // from the stored state.
        auto fake = Excel11();
        ASSERT_TRUE(fake);
        IZvrExcelAddin* addin = Connect(*fake);
        ASSERT_NE(addin, nullptr);
        CFakeBarInfo bar = Bar(*fake);
        EXPECT_EQ(bar.visible, row.visible) << row.name;
        auto rowPuts = CallsOfKind(*fake, L"CommandBar.RowIndex", L"put");
        auto leftPuts = CallsOfKind(*fake, L"CommandBar.Left", L"put");
        ASSERT_EQ(rowPuts.size(), row.rowPut ? 1u : 0u) << row.name;
        ASSERT_EQ(leftPuts.size(), row.leftPut ? 1u : 0u) << row.name;
        if (row.rowPut) {
            EXPECT_EQ(rowPuts[0].args.back(), row.rowPut) << row.name;
        }
        if (row.leftPut) {
            EXPECT_EQ(leftPuts[0].args.back(), row.leftPut) << row.name;
        }
        // The position first, then the visibility.
        std::vector<std::wstring> order;
        for (const CFakeCall& call : fake->Calls())
            if (call.object == std::wstring(L"CommandBar[") + kBar + L"]" && call.kind == L"put") order.push_back(call.member);
        std::vector<std::wstring> expectedOrder;
        if (row.rowPut) expectedOrder.push_back(L"RowIndex");
        if (row.leftPut) expectedOrder.push_back(L"Left");
        // Visible is put in each row, for a hidden bar too, so the outcome does not depend on what
        // the host gives a new bar.
        expectedOrder.push_back(L"Visible");
        EXPECT_EQ(order, expectedOrder) << row.name;
        EXPECT_EQ(ConnectedSinks(*fake), 7) << row.name;
        Finish(addin, *fake, row.name);
    }
}

TEST_F(LegacyToolbarTest, TheBarsStateSurvivesIntoTheNextHostRun) {
    auto first = Excel11();
    ASSERT_TRUE(first);
    IZvrExcelAddin* addin = Connect(*first);
    ASSERT_NE(addin, nullptr);
    {
        // The user hides the bar and drags it.
        CHostObject app(first->Application(), ZvrHost::IID__Application);
        // The changes go through the host's own object, as a user's would, so the add-in can learn
        // of them only by reading the bar when it is disconnected.
        CHostObject bar = app.GetObj(L"CommandBars").GetObj(L"Item", ZvrHost::IID_CommandBar, {kBar});
        bar.Put(L"Visible", false);
        bar.Put(L"RowIndex", 4);
        bar.Put(L"Left", -30);
    }
    Finish(addin, *first);
    EXPECT_EQ(State(L"BtnShowExcel").data, (std::vector<BYTE>{'0', 0, 0, 0}));
    EXPECT_EQ(State(L"BarRowIndex").Number(), 4u);
    // The position is stored as an unsigned 32-bit number, so -30 becomes 4294967266, which is
    // 0xFFFFFFE2. The second connection has to turn it back into -30.
    EXPECT_EQ(State(L"BarLeft").Number(), 0xFFFFFFE2u);

    // This host has never seen the bar, so the visibility and position found below can have come
    // only from the registry.
    auto second = Excel11();
    ASSERT_TRUE(second);
    addin = Connect(*second);
    ASSERT_NE(addin, nullptr);
    CFakeBarInfo bar = Bar(*second);
    EXPECT_FALSE(bar.visible);
    EXPECT_EQ(bar.rowIndex, 4);
    EXPECT_EQ(bar.left, -30);
    Finish(addin, *second);
}

TEST_F(LegacyToolbarTest, OldPopupsWithTheExactCaptionAreDeletedFromTheLastIndexDown) {
    auto fake = Excel11();
    ASSERT_TRUE(fake);
    {
        // Left over from earlier runs, beside look-alikes of other add-ins.
        CHostObject app(fake->Application(), ZvrHost::IID__Application);
        CHostObject controls = app.GetObj(L"CommandBars").GetObj(L"ActiveMenuBar").GetObj(L"Controls");
        // before is the index in front of which the control is inserted. The first goes between
        // &File and &Edit and makes five controls; 6, 7 and 8 are then each one past the end and
        // append. Only two captions match exactly: one look-alike differs in case, the other by a
        // blank at its end.
        struct Old {
            const wchar_t* caption;
            long before;
        } olds[] = {{L"Zarvo PDF", 2}, {L"zarvo pdf", 6}, {L"Zarvo PDF", 7}, {L"Zarvo PDF ", 8}};
        for (const Old& old : olds) {
            CHostObject popup = controls.CallObj(L"Add", ZvrHost::IID_CommandBarPopup,
                                                 {10, CHostArg::Missing(), CHostArg::Missing(), old.before, true});
            popup.Put(L"Caption", old.caption);
        }
    }
    ASSERT_EQ(Captions(MenuBar(*fake).controls),
              (std::vector<std::wstring>{L"&File", L"Zarvo PDF", L"&Edit", L"&View", L"&Help", L"zarvo pdf", L"Zarvo PDF",
                                         L"Zarvo PDF "}));
    // The test's own calls on the menu bar are dropped, so the Add and Item calls counted below
    // are those of the add-in.
    fake->ClearCalls();
    IZvrExcelAddin* addin = Connect(*fake);
    ASSERT_NE(addin, nullptr);
    CFakeBarInfo menu = MenuBar(*fake);
    EXPECT_EQ(Captions(menu.controls),
              (std::vector<std::wstring>{L"&File", L"&Edit", L"&View", L"&Help", L"zarvo pdf", L"Zarvo PDF ",
                                         L"Zarvo PDF"}));
    EXPECT_EQ(menu.controls.back().controls.size(), 4u) << "the last one is the new pop-up";
    std::vector<std::wstring> indexes;
    for (const CFakeCall& call : CallsOfKind(*fake, L"CommandBarControls[Worksheet Menu Bar].Item", L"get"))
        indexes.push_back(call.args[0]);
    // Walking from 8 down to 1 keeps the remaining indexes valid: deleting control 7 does not move
    // controls 1 to 6. In ascending order, a deletion would move the next control into the index
    // just visited, and that one would be skipped.
    EXPECT_EQ(indexes, (std::vector<std::wstring>{L"I4:8", L"I4:7", L"I4:6", L"I4:5", L"I4:4", L"I4:3", L"I4:2",
                                                  L"I4:1"}));
    auto deletes = CallsOfKind(*fake, L"CommandBarControl.Delete", L"method");
    ASSERT_EQ(deletes.size(), 2u);
    for (const CFakeCall& call : deletes) EXPECT_EQ(Joined(call.args), L"missing");
    auto popupAdds = CallsOfKind(*fake, L"CommandBarControls[Worksheet Menu Bar].Add", L"method");
    ASSERT_EQ(popupAdds.size(), 1u);
    // Eight controls less the two deleted leave six, so the new pop-up goes before index 7, which
    // is the end.
    EXPECT_EQ(popupAdds[0].args[3], L"I4:7") << "after the six controls left";
    Finish(addin, *fake);
}

TEST_F(LegacyToolbarTest, ASecondConnectionInTheSameHostRunReusesTheBar) {
    auto fake = Excel11();
    ASSERT_TRUE(fake);
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(ConnectAddin(addin, fake->Application(), ext_cm_AfterStartup), S_OK);
        std::string name = "connection " + std::to_string(round);
        // The log is not cleared between the rounds. A count that is still 1 after the second
        // round therefore shows that the bar was reused, while the number of lookups grows with
        // the rounds.
        EXPECT_EQ(CallsOfKind(*fake, L"_CommandBars.Add", L"method").size(), 1u) << name << ": one bar added";
        auto items = CallsOfKind(*fake, L"_CommandBars.Item", L"get");
        ASSERT_EQ(items.size(), static_cast<size_t>(round)) << name;
        EXPECT_EQ(SUCCEEDED(items.back().result), round == 2) << name << ": found by its name";
        CFakeBarInfo bar = Bar(*fake);
        // The disconnection leaves the buttons in the host and the next connection adds its own
        // three. After round 2 there are six: buttons 0 to 2 are left over without a sink, and
        // buttons 3 to 5 are connected.
        ASSERT_EQ(bar.controls.size(), 3u * round) << name << ": three more buttons";
        for (size_t i = 0; i < bar.controls.size(); ++i)
            EXPECT_EQ(bar.controls[i].sinks, i >= bar.controls.size() - 3 ? 1 : 0) << name << " button " << i;
        CFakeBarInfo menu = MenuBar(*fake);
        int ours = 0;
        for (const CFakeControlInfo& c : menu.controls) ours += c.caption == L"Zarvo PDF";
        EXPECT_EQ(ours, 1) << name << ": the old pop-up is replaced";
        ASSERT_EQ(menu.controls.back().controls.size(), 4u) << name;
        for (const CFakeControlInfo& item : menu.controls.back().controls) EXPECT_EQ(item.sinks, 1) << name;
        EXPECT_EQ(ConnectedSinks(*fake), 7) << name;
        EXPECT_EQ(DisconnectAddin(addin), S_OK) << name;
        EXPECT_EQ(ConnectedSinks(*fake), 0) << name;
    }
    EXPECT_EQ(addin->Release(), 0u);
    EXPECT_EQ(fake->OutstandingReferences(), 0);
}

TEST_F(LegacyToolbarTest, TheDocumentInformationItemTogglesSavesAndShowsTheOption) {
    // Builds the exact bytes expected on disk. The other two options have different values, 1 and
    // 0, so a save that mixed them up or reset them alike would change the text.
    auto settingsFile = [](int32_t docInfo) {
        return "<ZVCreatorData><Excel Bookmark=\"1\" DocInfo=\"" + std::to_string(docInfo) +
               "\" Link=\"0\"/>\r\n</ZVCreatorData>\r\n";
    };
    struct Row {
        const char* name;
        int32_t docInfo;   // in the settings file
        long style;        // of the item after the connection
    } rows[] = {
        {"option on", 1, 3},
        {"option off", 0, 2},
    };
    // A path names the bar, then the pop-up, then the control counted from 1. Item 4 here is
    // therefore index 3 in the fake's list of controls.
    const wchar_t kItem[] = L"Worksheet Menu Bar/Zarvo PDF/4";
    for (const Row& row : rows) {
        ASSERT_TRUE(WriteFileBytes(m_settings.Path(), settingsFile(row.docInfo)));
        auto fake = Excel11();
        ASSERT_TRUE(fake);
        IZvrExcelAddin* addin = Connect(*fake);
        ASSERT_NE(addin, nullptr);
        ASSERT_EQ(ReportedOptions(addin).docInfo, row.docInfo) << row.name;
        auto itemStyle = [&] { return MenuBar(*fake).controls.back().controls.at(3).style; };
        EXPECT_EQ(itemStyle(), row.style) << row.name;
        for (int click = 1; click <= 2; ++click) {
            // Starts as true, so that a false afterwards shows the click has reported a value.
            bool cancel = true;
            ASSERT_EQ(fake->ClickControl(kItem, &cancel), S_OK) << row.name;
            EXPECT_FALSE(cancel) << row.name << ": CancelDefault is left alone";
            bool flipped = click == 1;
            const int docInfo = ReportedOptions(addin).docInfo;
            // The first click turns the option to 1 - docInfo and the second turns it back. The
            // style follows it: 3 with the option on and 2 with it off, so 5 - style is the other
            // of the two.
            EXPECT_EQ(docInfo, flipped ? 1 - row.docInfo : row.docInfo) << row.name << " click " << click;
            EXPECT_EQ(itemStyle(), flipped ? 5 - row.style : row.style) << row.name << " click " << click;
            // Each change is in the settings file at once, beside the other
            // two options as they were.
            std::string bytes;
            ASSERT_TRUE(ReadFileBytes(m_settings.Path(), &bytes)) << row.name << " click " << click;
            EXPECT_EQ(bytes, settingsFile(docInfo)) << row.name << " click " << click;
        }
        Finish(addin, *fake, row.name);
    }
}

// A version 11 host with a workbook, for the range dialog to list.
const wchar_t kBook11[] =
    L"[application]\nVersion = 11.0\n[workbook]\nFullName = C:\\data\\Legacy.xls\nActiveSheet = 1\n"
    L"[sheet]\nName = First\nUsedRange = $A$1:$B$2\n[sheet]\nName = Second\nUsedRange = $A$1:$C$3\n";

TEST_F(LegacyToolbarTest, CreatePdfAndCreateAndEmailOpenTheRangeDialogForTheirRequest) {
    // The dialog works with this stored choice, so it is read before the first dialog opens and
    // written back after the last one.
    CRegValue choice = ReadRegValue(HKEY_CURRENT_USER, kChoiceKey, L"Excel");
    auto fake = CFakeExcel::FromText(kBook11);
    ASSERT_TRUE(fake);
    IZvrExcelAddin* addin = Connect(*fake);
    ASSERT_NE(addin, nullptr);
    struct Row {
        const wchar_t* path;
        int32_t sendByEmail;
    } rows[] = {
        {L"Zarvo BriskenPDF Printer/1", 0},
        {L"Zarvo BriskenPDF Printer/2", 1},
        {L"Worksheet Menu Bar/Zarvo PDF/1", 0},
        {L"Worksheet Menu Bar/Zarvo PDF/2", 1},
    };
    // Both sides are compared as the same interface, since an object with several interfaces has a
    // different address for each. The check of the request's host below casts to IConversionHost
    // for the same reason.
    ASSERT_EQ(static_cast<IZvrExcelAddin*>(g_pAddin), addin);
    for (const Row& row : rows) {
        EXPECT_TRUE(RangeDialogs().empty()) << Utf8(row.path) << ": no dialog open before the click";
        EXPECT_EQ(fake->ClickControl(row.path), S_OK) << Utf8(row.path);
        std::vector<HWND> dialogs = RangeDialogs();
        ASSERT_EQ(dialogs.size(), 1u) << Utf8(row.path);
        // The dialog carries the request it was opened for.
        auto* request = reinterpret_cast<ConversionRequest*>(GetWindowLongPtrW(dialogs[0], DWLP_USER));
        ASSERT_NE(request, nullptr) << Utf8(row.path) << ": a new request";
        EXPECT_EQ(request->sendByEmail, row.sendByEmail) << Utf8(row.path);
        EXPECT_EQ(request->host, static_cast<IConversionHost*>(g_pAddin)) << Utf8(row.path);
        // While the dialog shows, another click brings no second one.
        EXPECT_EQ(fake->ClickControl(row.path), S_OK) << Utf8(row.path);
        // Window handles are compared, not just their number, so a dialog that was closed and
        // opened again for the second click would be noticed.
        EXPECT_EQ(RangeDialogs(), dialogs) << Utf8(row.path);
        // The dialog has to be gone before the next row, because a click brings no new one while
        // it shows, and the next row would then examine the request of this one.
        CloseRangeDialogs();
        EXPECT_TRUE(RangeDialogs().empty()) << Utf8(row.path);
    }
    Finish(addin, *fake);
    WriteRegValue(HKEY_CURRENT_USER, kChoiceKey, L"Excel", choice);
}

TEST_F(LegacyToolbarTest, EachClickReachesItsOwnHandler) {
    auto fake = Excel11();
    ASSERT_TRUE(fake);
    IZvrExcelAddin* addin = Connect(*fake);
    ASSERT_NE(addin, nullptr);
    struct Row {
        const wchar_t* path;
        bool togglesDocInfo;
    } rows[] = {
        {L"Zarvo BriskenPDF Printer/1", false},          {L"Zarvo BriskenPDF Printer/2", false},
        {L"Zarvo BriskenPDF Printer/3", false},          {L"Worksheet Menu Bar/Zarvo PDF/1", false},
        {L"Worksheet Menu Bar/Zarvo PDF/2", false},      {L"Worksheet Menu Bar/Zarvo PDF/3", false},
        {L"Worksheet Menu Bar/Zarvo PDF/4", true},
    };
    for (const Row& row : rows) {
        const int before = ReportedOptions(addin).docInfo;
        // Clearing the log here ties the Style put counted below to this one click.
        fake->ClearCalls();
        bool cancel = true;
        EXPECT_EQ(fake->ClickControl(row.path, &cancel), S_OK) << Utf8(row.path);
        // Four of the clicks can open the range dialog. It is closed after each, so that it does
        // not swallow the next click.
        CloseRangeDialogs();
        EXPECT_FALSE(cancel) << Utf8(row.path);
        EXPECT_EQ(ReportedOptions(addin).docInfo != before, row.togglesDocInfo) << Utf8(row.path);
        EXPECT_EQ(CallsOfKind(*fake, L"CommandBarControl.Style", L"put").size(), row.togglesDocInfo ? 1u : 0u)
            << Utf8(row.path);
    }
    // Every control has exactly its own sink: the clicks above ran once each.
    CFakeBarInfo bar = Bar(*fake);
    CFakeBarInfo menu = MenuBar(*fake);
    for (const CFakeControlInfo& c : bar.controls) EXPECT_EQ(c.sinks, 1) << Utf8(c.caption);
    for (const CFakeControlInfo& c : menu.controls.back().controls) EXPECT_EQ(c.sinks, 1) << Utf8(c.caption);
    // After the disconnection the clicks reach nothing.
    EXPECT_EQ(DisconnectAddin(addin), S_OK);
    const int before = ReportedOptions(addin).docInfo;
    // The control is still in the host and the click succeeds, but no sink is connected to it. The
    // add-in has not been released yet, so its options can still be read for the comparison.
    EXPECT_EQ(fake->ClickControl(L"Worksheet Menu Bar/Zarvo PDF/4"), S_OK);
    EXPECT_EQ(ReportedOptions(addin).docInfo, before);
    EXPECT_EQ(addin->Release(), 0u);
    EXPECT_EQ(fake->OutstandingReferences(), 0);
}

TEST_F(LegacyToolbarTest, TheSettingsButtonAndItemShowThePrintersPreferences) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    printer_product::ProductSetup setup;
    setup.installFolder = std::wstring(temp) + L"zvr-legacy-test\\";
    // Declared before the host and connected before the add-in exists, so the printer is in place
    // for all of the clicks and is removed only after the add-in is gone.
    printer_product::CInstall install(setup);
    ASSERT_TRUE(install.Ok()) << Utf8(install.Error());
    auto fake = Excel11();
    ASSERT_TRUE(fake);
    IZvrExcelAddin* addin = Connect(*fake);
    ASSERT_NE(addin, nullptr);
    struct Row {
        const wchar_t* path;
        bool sheet;   // the printing preferences are shown
    } rows[] = {
        {L"Zarvo BriskenPDF Printer/3", true},
        {L"Worksheet Menu Bar/Zarvo PDF/3", true},
        {L"Zarvo BriskenPDF Printer/1", false},
        {L"Zarvo BriskenPDF Printer/2", false},
        {L"Worksheet Menu Bar/Zarvo PDF/1", false},
        {L"Worksheet Menu Bar/Zarvo PDF/2", false},
        {L"Worksheet Menu Bar/Zarvo PDF/4", false},
    };
    for (const Row& row : rows) {
        // The log of the printer's pages is cleared for each row, so the lines read afterwards
        // belong to this click.
        install.ClearCallLog();
        if (row.sheet) {
            // The user looks at the preferences and cancels them. The sheet's
            // caption is the spooler's business (Wine's reads "Options").
            CSheetCanceller canceller;
            // The canceller on the line above is already watching when this call starts. The call
            // comes back once the sheet has been cancelled.
            EXPECT_EQ(fake->ClickControl(row.path), S_OK) << Utf8(row.path);
            EXPECT_TRUE(canceller.Wait()) << Utf8(row.path) << ": the preferences were shown";
        } else {
            EXPECT_EQ(fake->ClickControl(row.path), S_OK) << Utf8(row.path);
            CloseRangeDialogs();
        }
        std::vector<std::string> calls = install.Calls("printerui");
        bool shown = false, cancelled = false;
        for (const std::string& line : calls) {
            // "page shown" may be followed by more text, so only the start of the line is
            // compared, while "page cancelled" has to be the entire line. Both flags must agree
            // with the row: a sheet that was shown must have been cancelled, and the other clicks
            // must show none.
            shown |= line.rfind("page shown", 0) == 0;
            cancelled |= line == "page cancelled";
        }
        EXPECT_EQ(shown, row.sheet) << Utf8(row.path);
        EXPECT_EQ(cancelled, row.sheet) << Utf8(row.path);
    }
    Finish(addin, *fake);
}

TEST_F(LegacyToolbarTest, TheUsersClipboardIsKeptAcrossTheBarButtonsAndEmptyAfterTheMenu) {
    struct Row {
        const char* name;
        bool textOnly;
    } rows[] = {
        {"text alone: no face is left beside it", true},
        {"text, own bytes, a picture and a drawing", false},
    };
    // The two rows look for different traces. Beside text alone, a button face left behind would
    // appear as an additional bitmap format. Where the user had copied a picture, the format would
    // be listed either way, and only the pixels show whether it is still the user's picture or a
    // face.
    for (const Row& row : rows) {
        // With the menu bar refused the build ends after the bar's buttons.
        PutUserContents(row.textOnly);
        std::vector<CClipboardFormat> before = ReadClipboard();
        ASSERT_GE(before.size(), row.textOnly ? 1u : 4u) << row.name;
        auto fake = Excel11();
        ASSERT_TRUE(fake);
        fake->FailCall(L"_CommandBars.ActiveMenuBar", E_FAIL);
        IZvrExcelAddin* addin = Connect(*fake);
        ASSERT_NE(addin, nullptr);
        CFakeBarInfo bar = Bar(*fake);
        ASSERT_EQ(bar.controls.size(), 3u) << row.name;
        for (const CFakeControlInfo& c : bar.controls) {
            EXPECT_EQ(c.faceCount, 1) << row.name << ", " << Utf8(c.caption) << ": the face went through the clipboard";
            EXPECT_EQ(c.faceBits, 24) << row.name << ", " << Utf8(c.caption);
        }
        std::vector<CClipboardFormat> after = ReadClipboard();
        // Fatal on a difference in number, because the loop compares the two lists by index. The
        // entries must also come back in their former order.
        ASSERT_EQ(after.size(), before.size()) << row.name;
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].format, before[i].format) << row.name << ", entry " << i;
            EXPECT_TRUE(after[i].content == before[i].content)
                << row.name << ", format " << before[i].format << ": " << before[i].content.size()
                << " bytes before, " << after[i].content.size() << " after";
        }
        Finish(addin, *fake, row.name);

        // The whole build: the menu items leave nothing.
        PutUserContents(row.textOnly);
        // Assigning the new host destroys the first one. That is possible at this point because
        // Finish has shown that no reference on it is left.
        fake = Excel11();
        ASSERT_TRUE(fake);
        addin = Connect(*fake);
        ASSERT_NE(addin, nullptr);
        EXPECT_EQ(ConnectedSinks(*fake), 7) << row.name;
        EXPECT_EQ(ClipboardFormatCount(), 0) << row.name;
        Finish(addin, *fake, row.name);
    }
}

// An owner that renders its format only when asked.
LRESULT CALLBACK RenderingOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // While it handles this message a window puts the data on the clipboard without opening it,
    // since the program asking for the format already has it open. wParam is the requested format.
    if (message == WM_RENDERFORMAT) {
        const char rendered[] = "rendered when asked";
        SetClipboardData(static_cast<UINT>(wParam), Block(rendered, sizeof rendered));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HBITMAP SmallSection(int width, int height, int bits) {
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = width;
    header.bmiHeader.biHeight = height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = static_cast<WORD>(bits);
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap) {
        BITMAP info = {};
        GetObjectW(bitmap, sizeof info, &info);
        // bmWidthBytes includes the padding of a row. For the 7 by 5 picture at 24 bits, 21 bytes
        // are padded to 24, so the loop writes 5 * 24 = 120 bytes. If the section could not be
        // made, the function returns null.
        for (LONG i = 0; i < info.bmWidthBytes * height; ++i) static_cast<BYTE*>(pixels)[i] = static_cast<BYTE>(i * 13);
    }
    return bitmap;
}

// Data of format for the clipboard, made as its kind needs; null for a
// format its owner renders when asked. A private block is also left in
// *privateBlock: it stays its owner's to free.
HANDLE MakeClipboardData(UINT format, HGLOBAL* privateBlock) {
    HANDLE data = nullptr;
    switch (format) {
        case CF_PALETTE: {
            // LOGPALETTE already contains one entry, so room for two more makes the three that
            // palNumEntries announces.
            BYTE bytes[sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY)] = {};
            LOGPALETTE* logical = reinterpret_cast<LOGPALETTE*>(bytes);
            logical->palVersion = 0x300;
            logical->palNumEntries = 3;
            for (int i = 0; i < 3; ++i) logical->palPalEntry[i] = {BYTE(10 * i), BYTE(20 + i), BYTE(200 - i), 0};
            data = CreatePalette(logical);
            break;
        }
        case CF_METAFILEPICT: {
            HDC recorder = CreateMetaFileW(nullptr);
            Rectangle(recorder, 0, 0, 40, 30);
            LineTo(recorder, 12, 17);
            // Two objects are involved: the metafile and the movable block that holds its handle.
            // A copy that duplicated only the block would share the metafile with the original, so
            // saving this kind means copying both.
            METAFILEPICT picture = {MM_ANISOTROPIC, 1000, 750, CloseMetaFile(recorder)};
            data = Block(&picture, sizeof picture);
            break;
        }
        case CF_DSPTEXT: {
            const char text[] = "shown as text";
            data = Block(text, sizeof text);
            break;
        }
        case CF_DSPBITMAP: data = SmallSection(7, 5, 24); break;
        case CF_DSPENHMETAFILE: {
            HDC recorder = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
            Ellipse(recorder, 3, 4, 50, 40);
            data = CloseEnhMetaFile(recorder);
            break;
        }
        case CF_PRIVATEFIRST: {
            const char bytes[] = "private";
            // The system does not free private data when the clipboard is emptied. The caller
            // therefore gets the handle a second time and frees it at the end of the test.
            data = *privateBlock = Block(bytes, sizeof bytes);
            break;
        }
        default: break;   // any other: none, its owner renders it when asked
    }
    return data;
}

TEST_F(LegacyToolbarTest, EachKindOfClipboardDataIsCopiedOrLeftOutAsChosen) {
    // One object serves all rows. Restoring empties it, which is checked in each row, so the next
    // save starts with nothing in it.
    CZvrSavedClipboard saved;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = RenderingOwner;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ZvrRenderingOwner";
    RegisterClassW(&windowClass);
    // A message-only window is enough to own the clipboard. It belongs to this thread, so the
    // request to render arrives here while the test reads the clipboard.
    HWND owner = CreateWindowExW(0, L"ZvrRenderingOwner", L"owner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 windowClass.hInstance, nullptr);
    ASSERT_NE(owner, nullptr);
    const UINT rendered = RegisterClipboardFormatW(L"ZVR legacy rendered format");
    HGLOBAL privateBlock = nullptr;   // private data stays its owner's to free

    struct Row {
        const char* name;
        UINT format;
        bool kept;   // false: left out of the saved set
    } rows[] = {
        {"palette", CF_PALETTE, true},
        {"metafile picture: the block and its metafile", CF_METAFILEPICT, true},
        {"display text", CF_DSPTEXT, true},
        {"display bitmap", CF_DSPBITMAP, true},
        {"display enhanced metafile", CF_DSPENHMETAFILE, true},
        {"a format its owner renders when asked", rendered, true},
        {"a private handle", CF_PRIVATEFIRST, false},
    };
    for (const Row& row : rows) {
        // Opening with a window and then emptying the clipboard makes that window the owner. Only
        // the rendered format needs one, since the request to render is sent to the owner.
        ASSERT_TRUE(OpenClipboard(row.format == rendered ? owner : nullptr)) << row.name;
        EmptyClipboard();
        HANDLE data = MakeClipboardData(row.format, &privateBlock);
        ASSERT_TRUE(data || row.format == rendered) << row.name;
        // A null handle announces the format without data; this is how delayed rendering begins.
        SetClipboardData(row.format, data);
        CloseClipboard();
        std::vector<CClipboardFormat> before = ReadClipboard();
        bool listed = false;
        for (const CClipboardFormat& entry : before) listed |= entry.format == row.format;
        ASSERT_TRUE(listed) << row.name;

        ASSERT_TRUE(SaveClipboardContents(saved)) << row.name;
        // For the private handle the save succeeds with an empty set: leaving a format out is no
        // failure. Restoring that set then leaves the clipboard empty, as the last branch of the
        // loop expects.
        EXPECT_EQ(saved.empty(), !row.kept) << row.name;
        // What the face does in between: the clipboard emptied.
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
        ASSERT_TRUE(RestoreClipboardContents(saved)) << row.name;
        EXPECT_TRUE(saved.empty()) << row.name;
        std::vector<CClipboardFormat> after = ReadClipboard();
        if (row.kept) {
            EXPECT_TRUE(after == before) << row.name << ": " << before.size() << " formats before, " << after.size()
                                         << " after";
        } else {
            EXPECT_TRUE(after.empty()) << row.name << ": " << after.size() << " formats after";
        }
    }
    // The clipboard is emptied before the private block is freed and the owner window destroyed,
    // so that it refers to neither of them afterwards.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    if (privateBlock) GlobalFree(privateBlock);
    DestroyWindow(owner);
}

TEST_F(LegacyToolbarTest, AFaceTheHostRefusesStillGivesTheClipboardBack) {
    const wchar_t text[] = L"still here";
    PutText(text, sizeof text);
    auto fake = Excel11();
    ASSERT_TRUE(fake);
    // The failure hits the second PasteFace. By then the second button has been added and its sink
    // connected, so two buttons and two sinks remain, while the third button and the whole menu
    // are not built.
    fake->FailCall(L"CommandBarControl.PasteFace", E_FAIL, 2);
    IZvrExcelAddin* addin = Connect(*fake);
    ASSERT_NE(addin, nullptr);
    EXPECT_EQ(ClipboardText(), text);
    EXPECT_EQ(Bar(*fake).controls.size(), 2u) << "the build ends at the refused face";
    EXPECT_EQ(MenuBar(*fake).controls.size(), 4u) << "no pop-up";
    EXPECT_EQ(ConnectedSinks(*fake), 2) << "each button built answers its click";
    Finish(addin, *fake);
}

TEST_F(LegacyToolbarTest, AClipboardHeldByAnotherWindowIsLeftAloneAndTheButtonsGoWithoutFaces) {
    const wchar_t text[] = L"not ours to touch";
    PutText(text, sizeof text);
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(opened && done);
    bool holderOpened = false;
    // Another window of the desktop has the clipboard open meanwhile.
    std::thread holder([&] {
        HWND window = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        holderOpened = window && OpenClipboard(window) != FALSE;
        // Set whether or not the clipboard could be opened, otherwise the test would wait forever.
        // holderOpened is written before this event and read after the wait, which orders the two
        // accesses.
        SetEvent(opened);
        WaitForSingleObject(done, INFINITE);
        if (holderOpened) CloseClipboard();
        if (window) DestroyWindow(window);
    });
    WaitForSingleObject(opened, INFINITE);
    auto fake = Excel11();
    // No fatal assertion may come before the join: leaving the test with the thread still running
    // would end the process when the thread object is destroyed. The conditions are folded into
    // this expression and asserted after the thread has finished.
    IZvrExcelAddin* addin = fake && holderOpened ? Connect(*fake) : nullptr;
    SetEvent(done);
    holder.join();
    CloseHandle(opened);
    CloseHandle(done);
    ASSERT_TRUE(holderOpened);
    ASSERT_NE(addin, nullptr);
    CFakeBarInfo bar = Bar(*fake);
    ASSERT_EQ(bar.controls.size(), 3u);
    for (const CFakeControlInfo& c : bar.controls) EXPECT_EQ(c.faceCount, 0) << Utf8(c.caption);
    CFakeBarInfo menu = MenuBar(*fake);
    ASSERT_EQ(menu.controls.back().controls.size(), 4u);
    for (const CFakeControlInfo& c : menu.controls.back().controls) EXPECT_EQ(c.faceCount, 0) << Utf8(c.caption);
    // The faces are not merely missing: the add-in does not ask the host to paste at all, since
    // what is on the clipboard belongs to someone else.
    EXPECT_TRUE(CallsOfKind(*fake, L"CommandBarControl.PasteFace", L"method").empty());
    EXPECT_EQ(ConnectedSinks(*fake), 7);
    EXPECT_EQ(ClipboardText(), text);
    Finish(addin, *fake);
}

TEST_F(LegacyToolbarTest, AFailingHostCallEndsTheBuildAndKeepsWhatWasBuilt) {
    // Most failures end the build where they occur and keep what exists. A refused Advise is
    // different: its control is deleted and the build goes on, so without the Settings button
    // there are still two buttons and four items. Counts follow the build order. The fourth use of
    // Caption is the first read of a host pop-up, because the three buttons have used it three
    // times. A refused visibility leaves a bar without buttons, since they come later.
    struct Row {
        const char* name;
        const wchar_t* failing;
        int nth;
        bool barHeld;              // the add-in holds its bar
        size_t barButtons;         // on the add-in's bar
        bool popup;                // ours on the menu bar
        size_t items;
        std::vector<int> connected;   // sinks connected, as ConnectedSinksByControl numbers them
    } rows[] = {
        {"the bar cannot be added", L"_CommandBars.Add", 0, false, 0, false, 0, {}},
        {"the bar refuses its visibility", L"CommandBar.Visible", 1, true, 0, false, 0, {}},
        {"the second button cannot be added", L"CommandBarControls.Add", 2, true, 1, false, 0, {0}},
        {"the menu bar cannot be had", L"_CommandBars.ActiveMenuBar", 0, true, 3, false, 0, {0, 2, 4}},
        {"an old caption cannot be read", L"CommandBarControl.Caption", 4, true, 3, false, 0, {0, 2, 4}},
        {"the pop-up cannot be added", L"CommandBarControls[Worksheet Menu Bar].Add", 0, true, 3, false, 0, {0, 2, 4}},
        {"the last face is refused", L"CommandBarControl[Convert document information].PasteFace", 0, true, 3, true, 4,
         {0, 1, 2, 3, 4, 5, 6}},
        // A control whose sink cannot be connected is deleted again.
        {"the Settings button refuses its sink", L"CommandBarControl.Advise", 3, true, 2, true, 4, {0, 1, 2, 3, 5, 6}},
        {"the last item refuses its sink", L"CommandBarControl.Advise", 7, true, 3, true, 3, {0, 1, 2, 3, 4, 5}},
        {"a button that cannot be reached", L"CommandBarControl.QueryInterface", 3, true, 1, false, 0, {0}},
    };
    for (const Row& row : rows) {
        auto fake = Excel11();
        ASSERT_TRUE(fake);
        fake->FailCall(row.failing, E_FAIL, row.nth);
        IZvrExcelAddin* addin = Connect(*fake);
        ASSERT_NE(addin, nullptr);
        EXPECT_EQ(ReferencesOn(*fake, std::wstring(L"CommandBar[") + kBar + L"]") > 0, row.barHeld) << row.name;
        // Stays empty when the bar does not exist, so the number of buttons is 0 in that row
        // without a special case.
        CFakeBarInfo bar;
        bool hasBar = fake->FindCommandBar(kBar, &bar);
        EXPECT_EQ(hasBar, row.barHeld) << row.name;
        EXPECT_EQ(bar.controls.size(), row.barButtons) << row.name;
        CFakeBarInfo menu = MenuBar(*fake);
        bool popup = menu.controls.back().caption == L"Zarvo PDF";
        EXPECT_EQ(popup, row.popup) << row.name;
        if (popup) {
            EXPECT_EQ(menu.controls.back().controls.size(), row.items) << row.name;
        }
        EXPECT_EQ(ConnectedSinksByControl(*fake), row.connected) << row.name;
        // The scripted failure is lifted so that it cannot disturb the tear-down, and the log is
        // cleared so that the Unadvise calls counted next are those of the disconnection.
        fake->ClearFailures();
        fake->ClearCalls();
        EXPECT_EQ(DisconnectAddin(addin), S_OK) << row.name;
        EXPECT_EQ(CallsOfKind(*fake, L"CommandBarControl.Unadvise", L"unadvise").size(), row.connected.size())
            << row.name << ": only connected sinks are taken back";
        EXPECT_EQ(ConnectedSinks(*fake), 0) << row.name;
        // Without a bar there is no state to keep.
        EXPECT_EQ(State(L"BtnShowExcel").exists, row.barHeld) << row.name;
        EXPECT_EQ(addin->Release(), 0u) << row.name;
        EXPECT_EQ(fake->OutstandingReferences(), 0) << row.name;
        // Without this, a value stored by one row would make the check for an existing value
        // meaningless in the next.
        SetState(L"BtnShowExcel", Absent());
    }
}

// A failure no other host call gives, so that the log shows which call it hit.
constexpr HRESULT kInjectedFailure = static_cast<HRESULT>(0x80047A11);

// Searches the log, so it still answers after ClearFailures, but no longer after ClearCalls. The
// loops below use it to find out that n lies beyond the last call.
bool InjectedFailureHit(const CFakeExcel& fake) {
    for (const CFakeCall& call : fake.Calls())
        if (call.result == kInjectedFailure) return true;
    return false;
}

// The add-in's buttons and menu items in the host: the bar's controls and
// those of the last pop-up captioned "Zarvo PDF".
std::vector<CFakeControlInfo> AddinButtons(const CFakeExcel& fake) {
    // The pop-up is left out because it has no sink, so the check for exactly one sink can be
    // applied to all that is returned.
    std::vector<CFakeControlInfo> buttons;
    CFakeBarInfo bar, menu;
    if (fake.FindCommandBar(kBar, &bar)) buttons = bar.controls;
    fake.FindCommandBar(kMenuBar, &menu);
    if (!menu.controls.empty() && menu.controls.back().caption == L"Zarvo PDF")
        for (const CFakeControlInfo& item : menu.controls.back().controls) buttons.push_back(item);
    return buttons;
}

// Each call of the set-up that can fail, failed in turn (the n-th call that
// can fail, whatever it is): what stays in the host answers its clicks, each
// control with exactly one sink; after the disconnection no sink is left and
// no reference kept.
TEST_F(LegacyToolbarTest, EachFailingCallOfTheSetUpLeavesOnlyControlsThatAnswerTheirClicks) {
    int failures = 0;
    // Round n fails the n-th call, so the number of calls need not be known. The loop ends with
    // the first round in which nothing failed; that round still goes through the same checks, as a
    // normal connection.
    for (int n = 1;; ++n) {
        const std::string name = "set-up call " + std::to_string(n);
        auto fake = Excel11();
        ASSERT_TRUE(fake);
        fake->FailCall(L"*", kInjectedFailure, n);
        IZvrExcelAddin* addin = Connect(*fake);
        ASSERT_NE(addin, nullptr) << name;
        // Asked directly after the connection, so only calls of the set-up count as hits. The
        // failure is then lifted, because in the last round it is still waiting and would strike
        // the click or the disconnection instead.
        const bool hit = InjectedFailureHit(*fake);
        fake->ClearFailures();
        for (const CFakeControlInfo& button : AddinButtons(*fake))
            EXPECT_EQ(button.sinks, 1) << name << ": \"" << Utf8(button.caption) << "\" answers its click";
        // The document-information item, when it was built, toggles on its click.
        CFakeBarInfo menu = MenuBar(*fake);
        // All three conditions are needed: a build that stopped early can leave a fourth item that
        // has not received its tag. Such an item is not clicked here, but its sink has been
        // checked above.
        const bool docInfoItem = menu.controls.back().caption == L"Zarvo PDF" &&
                                 menu.controls.back().controls.size() == 4 &&
                                 menu.controls.back().controls[3].tag == L"Docinfo";
        if (docInfoItem) {
            const int before = ReportedOptions(addin).docInfo;
            EXPECT_EQ(fake->ClickControl(L"Worksheet Menu Bar/Zarvo PDF/4"), S_OK) << name;
            // Compared with the value before the click and not with a fixed one, since the toggle
            // is saved and carries over from round to round.
            EXPECT_NE(ReportedOptions(addin).docInfo, before) << name;
        }
        EXPECT_EQ(DisconnectAddin(addin), S_OK) << name;
        EXPECT_EQ(ConnectedSinks(*fake), 0) << name;
        EXPECT_EQ(addin->Release(), 0u) << name;
        EXPECT_EQ(fake->OutstandingReferences(), 0) << name;
        EXPECT_EQ(fake->OverReleases(), 0) << name;
        // All three are cleared, not only to separate the rounds: a stored row index or left
        // position adds a put to the set-up and would shift which call is the n-th.
        for (const wchar_t* value : kStateValues) SetState(value, Absent());
        if (!hit) break;   // n is past the set-up's last call
        ++failures;
    }
    EXPECT_GT(failures, 0);
}

// Each call of the tear-down that can fail (the bar's Visible, RowIndex and
// Left, the seven Unadvise calls), failed in turn after the user moved and
// hid the bar: a value whose read failed keeps the stored one (and so do the
// ones after it), every sink the host lets go of is disconnected whatever
// failed before, a sink the host refuses to let go of no longer reaches the
// add-in, and once the host lets go of it too, no reference is left.
TEST_F(LegacyToolbarTest, EachFailingCallOfTheTearDownStillDisconnectsEverySink) {
    int failures = 0;
    for (int n = 1;; ++n) {
        const std::string name = "tear-down call " + std::to_string(n);
        // The stored values 1, 7 and 40 differ from what the user then sets, 0, 2 and 300, so each
        // result tells whether the old value was kept or the new one written.
        SetState(L"BtnShowExcel", TextValue(L"1"));
        SetState(L"BarRowIndex", DwordValue(7));
        SetState(L"BarLeft", DwordValue(40));
        auto fake = Excel11();
        ASSERT_TRUE(fake);
        IZvrExcelAddin* addin = Connect(*fake);
        ASSERT_NE(addin, nullptr) << name;
        ASSERT_EQ(ConnectedSinks(*fake), 7) << name;
        {
            const CHostObject app(fake->Application(), ZvrHost::IID__Application);
            const CHostObject bar = app.GetObj(L"CommandBars", ZvrHost::IID__CommandBars)
                                        .GetObj(L"Item", ZvrHost::IID_CommandBar, {kBar});
            bar.Put(L"RowIndex", 2L);
            bar.Put(L"Left", 300L);
            bar.Put(L"Visible", false);
        }
        // The log and the failure count both start after the user's changes, so call 1 is the
        // first call of the disconnection.
        fake->ClearCalls();
        fake->FailCall(L"*", kInjectedFailure, n);
        EXPECT_EQ(DisconnectAddin(addin), S_OK) << name;
        fake->ClearFailures();
        const bool hit = InjectedFailureHit(*fake);
        // The expectation comes from the log and not from n. If the read of RowIndex fails,
        // Visible has been read and "0" is stored, RowIndex keeps 7, and Left is not read any more
        // and keeps 40.
        auto read = [&](const wchar_t* key) {
            for (const CFakeCall& call : CallsOfKind(*fake, key, L"get"))
                if (SUCCEEDED(call.result)) return true;
            return false;
        };
        EXPECT_EQ(State(L"BtnShowExcel").Text(), read(L"CommandBar.Visible") ? L"0" : L"1") << name;
        EXPECT_EQ(State(L"BarRowIndex").Number(), read(L"CommandBar.RowIndex") ? 2u : 7u) << name;
        EXPECT_EQ(State(L"BarLeft").Number(), read(L"CommandBar.Left") ? 300u : 40u) << name;
        EXPECT_EQ(CallsOfKind(*fake, L"CommandBarControl.Unadvise", L"unadvise").size(), 7u)
            << name << ": every sink is taken back";
        int refused = 0;
        for (const CFakeCall& call : CallsOfKind(*fake, L"CommandBarControl.Unadvise", L"unadvise"))
            if (FAILED(call.result)) ++refused;
        // One failure per round means refused is 0 or 1. The control whose Unadvise failed still
        // has its sink, the other six do not.
        EXPECT_EQ(ConnectedSinks(*fake), refused) << name << ": only a refused sink stays with the host";
        if (refused) {
            // Its clicks reach a disconnected add-in, which does nothing.
            const int before = ReportedOptions(addin).docInfo;
            for (const wchar_t* path : {L"Zarvo BriskenPDF Printer/1", L"Zarvo BriskenPDF Printer/2",
                                        L"Zarvo BriskenPDF Printer/3", L"Worksheet Menu Bar/Zarvo PDF/1",
                                        L"Worksheet Menu Bar/Zarvo PDF/2", L"Worksheet Menu Bar/Zarvo PDF/3",
                                        L"Worksheet Menu Bar/Zarvo PDF/4"}) {
                fake->ClearCalls();
                EXPECT_EQ(fake->ClickControl(path), S_OK) << name;
                // The fake does not log the click itself, so an empty log means that the sink made
                // no call on the host.
                EXPECT_EQ(fake->CallCount(), 0u) << name << ": " << Utf8(path) << " reached the add-in";
            }
            EXPECT_TRUE(RangeDialogs().empty()) << name;
            EXPECT_EQ(ReportedOptions(addin).docInfo, before) << name;
        }
        // The host's last release; a refused sink is the host's own until it
        // closes the control.
        EXPECT_EQ(addin->Release(), static_cast<ULONG>(refused)) << name;
        fake->ReleaseSinks();
        EXPECT_EQ(fake->OutstandingReferences(), 0) << name;
        EXPECT_EQ(fake->OverReleases(), 0) << name;
        if (!hit) break;   // n is past the tear-down's last call
        ++failures;
    }
    // The exact number guards the loop itself: the disconnection makes ten calls that can fail,
    // and round 11 is the one without a hit. A further host call in the tear-down would change it.
    EXPECT_EQ(failures, 10) << "the three reads and the seven Unadvise calls";
}

// An empty answer to a read of the tear-down is no value: the stored one
// stays, and the others are still written.
TEST_F(LegacyToolbarTest, AnEmptyAnswerAtTheTearDownKeepsTheStoredValue) {
    const wchar_t* const reads[] = {L"CommandBar.Visible", L"CommandBar.RowIndex", L"CommandBar.Left"};
    for (const wchar_t* empty : reads) {
        const std::string name = Utf8(empty);
        SetState(L"BtnShowExcel", TextValue(L"1"));
        SetState(L"BarRowIndex", DwordValue(7));
        SetState(L"BarLeft", DwordValue(40));
        auto fake = Excel11();
        ASSERT_TRUE(fake);
        IZvrExcelAddin* addin = Connect(*fake);
        ASSERT_NE(addin, nullptr);
        {
            const CHostObject app(fake->Application(), ZvrHost::IID__Application);
            const CHostObject bar = app.GetObj(L"CommandBars", ZvrHost::IID__CommandBars)
                                        .GetObj(L"Item", ZvrHost::IID_CommandBar, {kBar});
            bar.Put(L"RowIndex", 2L);
            bar.Put(L"Left", 300L);
            bar.Put(L"Visible", false);
        }
        // The read succeeds but brings no value. Unlike a failed read it does not stop the ones
        // after it: with an empty Visible the stored "1" stays, while the row index becomes 2 and
        // the left position 300.
        fake->AnswerEmpty(empty);
        EXPECT_EQ(DisconnectAddin(addin), S_OK) << name;
        fake->ClearFailures();
        const bool visible = std::wstring(empty) == reads[0], row = std::wstring(empty) == reads[1];
        EXPECT_EQ(State(L"BtnShowExcel").Text(), visible ? L"1" : L"0") << name;
        EXPECT_EQ(State(L"BarRowIndex").Number(), row ? 7u : 2u) << name;
        // Neither of the first two means that Left was the empty answer. Only then does the stored
        // 40 remain; in the other two rounds the user's 300 is written.
        EXPECT_EQ(State(L"BarLeft").Number(), !visible && !row ? 40u : 300u) << name;
        EXPECT_EQ(ConnectedSinks(*fake), 0) << name;
        EXPECT_EQ(addin->Release(), 0u) << name;
        EXPECT_EQ(fake->OutstandingReferences(), 0) << name;
    }
}

}  // namespace
