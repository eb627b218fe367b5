/*
 * Lets a test run code that opens dialogs, writes debugger output or reads files in the user's
 * data folder, and see what it did. Message boxes are answered from a second thread, because the
 * thread showing one is blocked in it. Debugger texts arrive through an exception handler and
 * gather in a list shared by the whole process under a lock. The objects undo their work in their
 * destructors, so a test keeps them alive around the call it checks. The remaining functions
 * convert, quote and lay out text.
 */
#include "printer_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "BL_Language.h"
#include "dialog_driver.h"
#include "resource_strings.h"

namespace {

struct BoxSearch {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectBoxes(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    // Class #32770 is shared by all standard dialogs, so the control 0xFFFF is what separates a
    // message box from, say, a property sheet.
    if (pid == search->processId && IsWindowVisible(window) && lstrcmpW(cls, L"#32770") == 0 &&
        GetDlgItem(window, 0xFFFF))
        search->found.push_back(window);
    // Goes on after a match, since several boxes may be open at once.
    return TRUE;
}

// Needed because the handler runs on whichever thread wrote the debugger text, while a test reads
// the list from its own.
std::mutex g_debugLock;
std::vector<std::wstring> g_debugTexts;

// OutputDebugString raises an exception whose second parameter points to the text. The text is
// copied at once, as the pointer belongs to the caller.
LONG CALLBACK CatchDebugText(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == 0x4001000A /* wide debug text */ && record->NumberParameters >= 2) {
        std::lock_guard<std::mutex> hold(g_debugLock);
        g_debugTexts.emplace_back(reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]));
    } else if (record->ExceptionCode == 0x40010006 /* narrow debug text */ && record->NumberParameters >= 2) {
        std::lock_guard<std::mutex> hold(g_debugLock);
        const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        g_debugTexts.emplace_back(Wide(text));
    }
    // The handler only listens; the exception goes on to the handlers that would have received it
    // anyway.
    return EXCEPTION_CONTINUE_SEARCH;
}

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// m_thread is the last member declared, so the flag, lock and list that Run() uses exist before it
// starts.
CMessageBoxWatcher::CMessageBoxWatcher(int buttonId) : m_button(buttonId), m_thread([this] { Run(); }) {}

CMessageBoxWatcher::~CMessageBoxWatcher() {
    if (m_thread.joinable()) Stop();
}

void CMessageBoxWatcher::Run() {
    std::vector<HWND> answered;
    while (!m_stop.load()) {
        BoxSearch search{GetCurrentProcessId(), {}};
        EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&search));
        for (HWND box : search.found) {
            bool seen = false;
            // A box can still be listed in the next round while it is closing; its remembered
            // handle keeps it from being entered twice.
            for (HWND old : answered) seen = seen || old == box;
            if (seen && IsWindow(box)) continue;
            AnsweredBox entry;
            entry.caption = GetWindowTextString(box);
            entry.text = MessageBoxText(box);
            entry.owner = GetWindow(box, GW_OWNER);
            // The system icon is shared, so each load gives the same handle; comparing handles is
            // enough and nothing has to be destroyed.
            HICON warning = LoadIconW(nullptr, IDI_WARNING);
            for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                if (reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0)) == warning && warning)
                    entry.warningIcon = true;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_boxes.push_back(entry);
            }
            answered.push_back(box);
            // Pressed after everything has been read, because the press closes the box.
            PressButton(box, m_button);
        }
        Sleep(20);
    }
}

// The thread notices the flag at the start of its next round, after at most one 20 ms pause. A
// second call finds nothing to join and returns the same list.
std::vector<AnsweredBox> CMessageBoxWatcher::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard<std::mutex> hold(m_lock);
    return m_boxes;
}

CDebugOutputCapture::CDebugOutputCapture() {
    {
        std::lock_guard<std::mutex> hold(g_debugLock);
        // Drops the texts of an earlier capture. The list is shared, so a second capture created
        // while one is alive would empty the first one's.
        g_debugTexts.clear();
    }
    // The 1 places the handler first in the list of vectored handlers.
    m_handler = AddVectoredExceptionHandler(1, CatchDebugText);
}

CDebugOutputCapture::~CDebugOutputCapture() {
    if (m_handler) RemoveVectoredExceptionHandler(m_handler);
}

std::vector<std::wstring> CDebugOutputCapture::Texts() const {
    std::lock_guard<std::mutex> hold(g_debugLock);
    return g_debugTexts;
}

CActiveWindow::CActiveWindow(const wchar_t* title) {
    WNDCLASSW cls = {};
    cls.lpfnWndProc = PlainWindowProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"ZvrPrinterTestWindow";
    RegisterClassW(&cls);   // once per process; later calls fail harmlessly
    m_window = CreateWindowExW(0, cls.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                               nullptr, nullptr, cls.hInstance, nullptr);
    if (m_window) {
        SetForegroundWindow(m_window);
        // Active windows are kept per thread, so the object has to be created on the thread that
        // runs the code under test.
        SetActiveWindow(m_window);
    }
}

CActiveWindow::~CActiveWindow() {
    // Windows lets only the creating thread destroy a window, so the object must also end on that
    // thread.
    if (m_window) DestroyWindow(m_window);
}

void UseBuiltInTexts() {
    g_pLanguage = GetLanguageObject();
    // Without a language object the caption is left as it was.
    if (!g_pLanguage) return;
    g_pLanguage->SetModuleInstance(GetModuleHandleW(nullptr));
    g_pLanguage->GetStringById(IDS_ZVR_CAPTION, g_szCaption, 260);
}

CSheetListFile::CSheetListFile(const std::string& bytes) {
    m_path = printer_product::UserDataFolder() + printer_product::kSheetListName;
    // Recorded separately from the bytes, since an empty file and an absent one both have no
    // content to put back. Both are read before the file is overwritten.
    m_existed = GetFileAttributesW(m_path.c_str()) != INVALID_FILE_ATTRIBUTES;
    m_bytes = printer_product::ReadFileBytes(m_path);
    printer_product::WriteFileBytes(m_path, bytes);
}

CSheetListFile::~CSheetListFile() {
    if (m_existed)
        printer_product::WriteFileBytes(m_path, m_bytes);
    else
        DeleteFileW(m_path.c_str());
}

// Writes 32-bit values with the low byte first. Positions {3, 258} give 02 00 00 00, 03 00 00 00,
// 02 01 00 00; an empty list gives four zero bytes.
std::string CSheetListFile::Positions(const std::vector<int>& positions) {
    std::string bytes;
    auto put = [&bytes](int32_t value) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    };
    put(static_cast<int32_t>(positions.size()));
    for (int position : positions) put(position);
    return bytes;
}

// Read as a count this is -1, which no list written by Positions() starts with.
std::string CSheetListFile::Selection() { return std::string(4, '\xFF'); }

std::string Utf8(const std::wstring& text) {
    // The conversion call treats a length of zero as an error, so empty text is answered here.
    if (text.empty()) return std::string();
    // The first call only measures. With an explicit length no terminator is counted, so the
    // string gets exactly the converted bytes.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

std::wstring TestFolder(const wchar_t* leaf) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"zvr-printer-test\\";
    // CreateDirectoryW makes one level at a time, so the parent comes first. A folder that already
    // exists is kept with its contents.
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += leaf;
    folder += L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::wstring OwnModulePath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::string Quoted(const std::wstring& text) {
    std::string out = "\"";
    // Working byte by byte is sound in UTF-8, where neither a backslash nor a quote occurs inside
    // a longer character. The text a\b becomes "a\\b".
    for (char c : Utf8(text)) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

void CopyField(wchar_t* field, size_t units, const std::wstring& text) {
    std::wmemset(field, 0, units);
    // units must be at least 1, or units - 1 wraps around. A text of 300 units in a field of 260
    // is cut to 259, and the last unit keeps its zero.
    std::wmemcpy(field, text.c_str(), std::min(text.size(), units - 1));
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += "  " + line + "\n";
    return all;
}
