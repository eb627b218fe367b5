// conversion_test_support.cpp - helpers of the conversion tests.
#include "conversion_test_support.h"

#include <commctrl.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "BL_Language.h"
#include "PrinterProfile.h"
#include "dialog_driver.h"
#include "resource_strings.h"
#include "zvcrt/zv_basic.h"

namespace {

// Per-user key shared by the CRangeChoiceGuard methods, which all work on its one value named
// "Excel".
const wchar_t kRangeKey[] = L"SOFTWARE\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Addin";
// Also tells the window kinds apart: a dialog with this control counts as Save As, and it is
// tested before the item dialog's box.
constexpr int kFileNameBox = 1148;
// The name box of the file dialog in folder mode (the item dialog).
constexpr int kItemDialogNameBox = 1152;

// The names the item dialog's list shows, "|"-joined; waited for a moment,
// as the list fills after the dialog shows.
BOOL CALLBACK FindListView(HWND window, LPARAM found) {
    // EnumChildWindows visits nested children too, so the list is found however deep it sits.
    // Returning FALSE stops at the first match.
    wchar_t cls[32] = {};
    GetClassNameW(window, cls, 32);
    if (std::wstring(cls) != L"SysListView32") return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}
// Tries up to 25 times with 40 ms between, so an empty folder costs about a second and gives "".
// The list item message carries a pointer to a local buffer, which works because the dialogs
// belong to this process.
std::wstring ListedNames(HWND dialog) {
    std::wstring names;
    for (int attempt = 0; attempt < 25 && names.empty(); ++attempt) {
        HWND list = nullptr;
        EnumChildWindows(dialog, FindListView, reinterpret_cast<LPARAM>(&list));
        // The list is looked up afresh on each attempt. While it does not exist yet the count is 0
        // and the loop simply waits.
        const int count = list ? static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
        for (int i = 0; i < count; ++i) {
            wchar_t text[MAX_PATH] = {};
            LVITEMW item = {};
            item.iSubItem = 0;
            item.pszText = text;
            item.cchTextMax = MAX_PATH;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            names += (names.empty() ? L"" : L"|") + std::wstring(text);
        }
        if (names.empty()) Sleep(40);
    }
    return names;
}

// False means the file could not be opened. An empty file gives true with no bytes, so
// CProfileGuard can tell "was empty" from "was not there".
bool ReadBytes(const std::wstring& path, std::string* bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes->clear();
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes->append(buffer, got);
    CloseHandle(file);
    return true;
}

// A window's title without sending it a message: the window may belong to a
// thread that is not reading its messages right now.
std::wstring CaptionOf(HWND window) {
    wchar_t text[512] = {};
    InternalGetWindowText(window, text, 512);
    return text;
}

// The text of a control, once it has one (a window's controls get their
// texts just after they are made); "" when none came within timeoutMs.
std::wstring SettledText(HWND control, DWORD timeoutMs = 5000) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
    // 0x20, or 32 ms.
    DWORD start = GetTickCount();
    for (;;) {
        // The text is read before the time is checked, so the control is read at least once, even
        // with a timeout of 0.
        std::wstring text = GetWindowTextString(control);
        if (!text.empty() || GetTickCount() - start > timeoutMs) return text;
        Sleep(20);
    }
}

// Input and output of one CollectWindows pass. A null caption matches any window; the string is
// only pointed to and must outlive the enumeration.
struct EnumData {
    const std::wstring* caption;
    DWORD pid;
    std::vector<HWND> found;
};

// Returns TRUE on every path, so the enumeration goes on past windows that do not match and past
// those that do.
BOOL CALLBACK CollectWindows(HWND window, LPARAM param) {
    auto* data = reinterpret_cast<EnumData*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != data->pid || !IsWindowVisible(window)) return TRUE;
    // CaptionOf is used here because a message to a window whose thread is busy would block the
    // whole enumeration.
    if (data->caption && CaptionOf(window) != *data->caption) return TRUE;
    data->found.push_back(window);
    return TRUE;
}

// Takes a snapshot of top-level windows only; a window may close or become disabled right after,
// so callers check again and poll.
std::vector<HWND> WindowsWithCaption(const std::wstring* caption) {
    EnumData data{caption, GetCurrentProcessId(), {}};
    EnumWindows(CollectWindows, reinterpret_cast<LPARAM>(&data));
    return data.found;
}

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void SetUpModuleTexts() {
    // Both must be set to return early, so a call that left the caption empty is repeated by the
    // next one.
    if (g_pLanguage && g_szCaption[0]) return;
    HINSTANCE self = GetModuleHandleW(nullptr);
    g_pLanguage = GetLanguageObject();
    if (!g_pLanguage) return;
    g_pLanguage->SetModuleInstance(self);
    g_pLanguage->GetStringById(IDS_ZVR_CAPTION, g_szCaption, 260);
}

// An id without a string leaves the zeroed buffer as it is and gives "". Longer texts are cut to
// 1023 characters.
std::wstring BuiltInText(UINT id) {
    wchar_t text[1024] = {};
    LoadStringW(GetModuleHandleW(nullptr), id, text, 1024);
    return text;
}

// --- profile and registry

CProfileGuard::CProfileGuard() {
    const CZV_WideText path = PrinterProfilePath();
    m_path.assign(ZV_AsWide(path.c_str()), static_cast<size_t>(path.GetLength()));
    // The bytes must be read before the file is deleted, as this memory copy is the only one. Each
    // guarded test then starts with no profile.
    m_had = ReadBytes(m_path, &m_bytes);
    DeleteFileW(m_path.c_str());
}

CProfileGuard::~CProfileGuard() {
    // Without an earlier profile, the one a test may have written is removed, so the user's folder
    // ends as it began.
    if (m_had) {
        WriteFileAt(m_path, m_bytes);
    } else {
        DeleteFileW(m_path.c_str());
    }
}

void CProfileGuard::Write(const std::string& xml) { WriteFileAt(m_path, xml); }
void CProfileGuard::Remove() { DeleteFileW(m_path.c_str()); }

CRangeChoiceGuard::CRangeChoiceGuard() {
    HKEY key = nullptr;
    // With no key there is nothing to keep; m_had stays false and the destructor deletes the value
    // instead of writing one.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRangeKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    DWORD size = 0;
    // The first query asks only for type and size, the second fills the buffer sized from it. The
    // stored value itself is left in place; a test that needs it gone calls Delete().
    if (RegQueryValueExW(key, L"Excel", nullptr, &m_type, nullptr, &size) == ERROR_SUCCESS) {
        m_data.resize(size);
        m_had = RegQueryValueExW(key, L"Excel", nullptr, &m_type, m_data.data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
}

CRangeChoiceGuard::~CRangeChoiceGuard() {
    HKEY key = nullptr;
    // Creates the key if it is missing, so the kept value can be written back even when the key
    // went away during the test.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRangeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    if (m_had) {
        // Type and bytes go back exactly as they were read, whatever the type was.
        RegSetValueExW(key, L"Excel", 0, m_type, m_data.data(), static_cast<DWORD>(m_data.size()));
    } else {
        RegDeleteValueW(key, L"Excel");
    }
    RegCloseKey(key);
}

bool CRangeChoiceGuard::Read(DWORD* type, DWORD* value, DWORD* size) const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRangeKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    // A value of more than 16 bytes does not fit, the query fails, and the value is reported as
    // not found.
    BYTE data[16] = {};
    DWORD got = sizeof data;
    bool found = RegQueryValueExW(key, L"Excel", nullptr, type, data, &got) == ERROR_SUCCESS;
    RegCloseKey(key);
    // size and value are set only when the value was found. A value shorter than 4 bytes gives the
    // number 0, with size telling how much was stored.
    if (found) {
        *size = got;
        *value = got >= 4 ? *reinterpret_cast<DWORD*>(data) : 0;
    }
    return found;
}

void CRangeChoiceGuard::Delete() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRangeKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, L"Excel");
    RegCloseKey(key);
}

// --- windows

CHostWindow::CHostWindow() {
    WNDCLASSW cls = {};
    cls.lpfnWndProc = HostWindowProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"ZvrTestHostWindow";
    // The class stays registered for the life of the process. A second host window's registration
    // fails, but its window is still created from the class already there.
    RegisterClassW(&cls);
    m_hwnd = CreateWindowExW(0, L"ZvrTestHostWindow", L"Test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400,
                             300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

CHostWindow::~CHostWindow() {
    // Windows lets only the creating thread destroy a window, so the object must be destroyed on
    // the thread that made it.
    if (m_hwnd) DestroyWindow(m_hwnd);
}

std::vector<HWND> VisibleWindowsOfThisProcess(HWND except) {
    std::vector<HWND> all = WindowsWithCaption(nullptr);
    // With except null nothing is removed, as the enumeration yields no null handles.
    all.erase(std::remove(all.begin(), all.end(), except), all.end());
    return all;
}

// Closes whatever dialog of this process is left, so that a test whose
// script went wrong fails instead of waiting forever.
static void DismissDialogs() {
    // Bounded to about 10 seconds, so a dialog that will not close cannot hang the helper thread.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000) {
        bool any = false;
        for (HWND w : WindowsWithCaption(nullptr)) {
            wchar_t cls[64] = {};
            GetClassNameW(w, cls, 64);
            // #32770 is the system's window class for dialogs, message boxes included. Other
            // windows, such as the host window, are left alone.
            if (lstrcmpW(cls, L"#32770") != 0) continue;
            any = true;
            // Both buttons are tried because a Yes/No message box has no Cancel button.
            PressButton(w, IDCANCEL);
            PressButton(w, IDNO);
        }
        if (!any) return;
        // Closing one dialog can bring up or uncover another, so the windows are listed again
        // until a pass finds none.
        Sleep(200);
    }
}

CWindowStep Press(int button) { return CWindowStep{CWindowStep::kMessage, button, L""}; }
CWindowStep TypeAndSave(const std::wstring& path) { return CWindowStep{CWindowStep::kSaveAs, IDOK, path}; }
// The cancelling steps carry no text: the script types only when the button is IDOK.
CWindowStep CancelSaveAs() { return CWindowStep{CWindowStep::kSaveAs, IDCANCEL, L""}; }
CWindowStep PickFolder(const std::wstring& folder) { return CWindowStep{CWindowStep::kFolder, IDOK, folder}; }
CWindowStep CancelFolder() { return CWindowStep{CWindowStep::kFolder, IDCANCEL, L""}; }

CWindowScript::CWindowScript(std::wstring caption, std::vector<CWindowStep> steps, DWORD timeoutMs)
    : m_steps(std::move(steps)) {
    // The thread works on this object's members without a lock, so Seen() and Missing() are to be
    // read only after Finish() has joined it. The steps are in place before the thread starts.
    m_thread = std::thread([this, caption = std::move(caption), timeoutMs] {
        // The window answered last stays out until it is gone; one answered
        // earlier may come back (the Save As dialog after its overwrite
        // prompt). A window under a modal one of its own is disabled.
        HWND last = nullptr;
        for (const CWindowStep& step : m_steps) {
            HWND window = nullptr;
            // The timeout starts anew for each step: three steps at 60000 ms may wait up to three
            // minutes in all.
            DWORD start = GetTickCount();
            while (!window && GetTickCount() - start < timeoutMs) {
                for (HWND w : WindowsWithCaption(&caption))
                    if (w != last && IsWindowEnabled(w)) window = w;
                if (!window) Sleep(20);
            }
            if (!window) {
                // For the failure message: what showed instead.
                for (HWND w : WindowsWithCaption(nullptr)) {
                    wchar_t cls[64] = {};
                    GetClassNameW(w, cls, 64);
                    m_missing += L"[" + CaptionOf(w) + L"|" + cls + L"] ";
                }
                // Keeps the message non-empty, so a failed wait can be told from a script without
                // trouble.
                if (m_missing.empty()) m_missing = L"none";
                // Comes after the windows were written down, since closing them removes what the
                // failure message should show.
                DismissDialogs();
                return;
            }
            last = window;
            // Its controls may still be being made.
            const int marker = step.kind == CWindowStep::kSaveAs   ? kFileNameBox
                               : step.kind == CWindowStep::kFolder ? kItemDialogNameBox
                                                                   : 0xFFFF;
            // Null when the control for the expected kind does not come in 3 seconds, for example
            // when a message box shows where Save As was expected.
            HWND control = WaitForControl(window, marker, 3000);
            // The kind is judged from the controls the window really has, not from the step, so
            // that the two can be compared below.
            const bool isSaveAs = GetDlgItem(window, kFileNameBox) != nullptr;
            const bool isFolder = !isSaveAs && GetDlgItem(window, kItemDialogNameBox) != nullptr;
            CWindowSeen seen;
            seen.kind = isSaveAs ? CWindowStep::kSaveAs : isFolder ? CWindowStep::kFolder : CWindowStep::kMessage;
            if (isFolder) {
                // The picker opens with an empty name box: nothing to wait for.
                seen.text = GetWindowTextString(control);
                seen.folder = ListedNames(window);
            } else if (isSaveAs) {
                seen.text = SettledText(control);
                wchar_t folder[MAX_PATH] = {};
                SendMessageW(window, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
                seen.folder = folder;
            } else if (control) {
                seen.text = SettledText(control);
            }
            // Recorded before the kind is checked, so a window of the wrong kind appears in Seen()
            // as well.
            m_seen.push_back(seen);
            if (!control || seen.kind != step.kind) {
                m_missing = L"a window of the other kind: " + seen.text;
                DismissDialogs();
                return;
            }
            // SendMessageW returns only after the box has taken the text, so the path is in place
            // before the button is pressed.
            if ((isSaveAs || isFolder) && step.button == IDOK)
                SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.typed.c_str()));
            PressButton(window, step.button);
        }
        // Reached only when no step returned early; an empty list of steps also counts as done.
        m_done = true;
    });
}

bool CWindowScript::Finish() {
    // The joinable check lets Finish() be called again, as the destructor does after a test has
    // called it.
    if (m_thread.joinable()) m_thread.join();
    return m_done;
}

// Destroying a std::thread that is still joinable ends the process, so the destructor joins and
// may wait for the running steps to finish or time out.
CWindowScript::~CWindowScript() { Finish(); }

CWindowResponder::CWindowResponder(std::wstring caption, std::wstring savePath, std::wstring folder) {
    m_thread = std::thread([this, caption = std::move(caption), savePath = std::move(savePath),
                            folder = std::move(folder)] {
        // Each window handle is answered once. Without this list, a window slow to close would be
        // answered and recorded again on the next pass.
        std::vector<HWND> answered;
        // Exchanging 0 for 0 changes nothing and serves as an atomic read of the stop flag.
        while (!InterlockedCompareExchange(&m_stop, 0, 0)) {
            for (HWND w : WindowsWithCaption(&caption)) {
                if (!IsWindowEnabled(w) || std::find(answered.begin(), answered.end(), w) != answered.end()) continue;
                CWindowSeen seen;
                // name is non-null only when the Save As box is absent and the item dialog's box
                // is present; a window with both counts as Save As.
                if (HWND name = GetDlgItem(w, kFileNameBox) ? nullptr : GetDlgItem(w, kItemDialogNameBox)) {
                    seen.kind = CWindowStep::kFolder;
                    seen.text = GetWindowTextString(name);
                    seen.folder = ListedNames(w);
                    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
                    PressButton(w, IDOK);
                } else if (HWND box = GetDlgItem(w, kFileNameBox)) {
                    seen.kind = CWindowStep::kSaveAs;
                    seen.text = SettledText(box);
                    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(savePath.c_str()));
                    PressButton(w, IDOK);
                } else if (HWND text = GetDlgItem(w, 0xFFFF)) {
                    seen.kind = CWindowStep::kMessage;
                    seen.text = SettledText(text);
                    // The cursor is per input queue: shared for the moment
                    // it is read.
                    const DWORD owner = GetWindowThreadProcessId(w, nullptr);
                    // If the queues cannot be attached, seen.cursor stays null. They are detached
                    // straight after the read, so the two threads do not go on sharing input
                    // state.
                    if (AttachThreadInput(GetCurrentThreadId(), owner, TRUE)) {
                        seen.cursor = GetCursor();
                        AttachThreadInput(GetCurrentThreadId(), owner, FALSE);
                    }
                    PressButton(w, GetDlgItem(w, IDOK) ? IDOK : IDNO);
                } else {
                    // Not added to answered, so the next pass, about 20 ms later, looks at the
                    // window again.
                    continue;   // still being made
                }
                answered.push_back(w);
                m_seen.push_back(seen);
            }
            Sleep(20);
        }
    });
}

std::vector<CWindowSeen> CWindowResponder::Stop() {
    // The flag must be set before the join, or the loop would never end. The join also makes
    // m_seen readable without a lock, and a second call returns the same list.
    InterlockedExchange(&m_stop, 1);
    if (m_thread.joinable()) m_thread.join();
    return m_seen;
}

CWindowResponder::~CWindowResponder() { Stop(); }

// --- files

CTempFolder::CTempFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    // Shared by all instances, so several folders in one process get different names.
    static int counter = 0;
    for (;;) {
        // In process 4321 the second folder is named zvr_conv_4321_2. GetTempPathW ends its path
        // with a backslash, so none is added.
        std::wstring path = std::wstring(base) + L"zvr_conv_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                            std::to_wstring(++counter);
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            m_path = path;
            break;
        }
        // A name already taken, perhaps left by an earlier process with the same id, moves on to
        // the next number. Any other error would repeat forever, so the loop ends with an empty
        // path.
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
}

CTempFolder::~CTempFolder() {
    // An empty path means no folder was made; going on would search and delete in the root of the
    // current drive.
    if (m_path.empty()) return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((m_path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") DeleteFileW((m_path + L"\\" + name).c_str());
        } while (FindNextFileW(search, &found));
        // The search handle is closed first because an open one keeps the directory in use, and
        // RemoveDirectoryW also needs it to be empty.
        FindClose(search);
    }
    RemoveDirectoryW(m_path.c_str());
}

// True for a folder as well as for a file.
bool FileExistsAt(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// An empty file gives "" too; FileExistsAt tells the two cases apart.
std::string ReadFileAt(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

// A folder that cannot be searched gives an empty list. Sorting makes the result independent of
// the order in which the file system returns names.
std::vector<std::wstring> FolderEntries(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") names.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool WriteFileAt(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS replaces earlier content entirely; the folder itself must already exist.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Writing fewer bytes than asked counts as failure, even when the call itself succeeds.
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    CloseHandle(file);
    return ok;
}

std::string Utf8Text(const std::wstring& text) {
    if (text.empty()) return std::string();
    // The first call only measures. The explicit length keeps a terminating zero out of the count:
    // the one character U+00E9 gives size 2, for the bytes C3 A9.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

std::string Hex(HRESULT hr) {
    char text[16];
    // E_FAIL gives "0x80004005", 10 characters and a terminator, which fits the buffer.
    snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

std::string Field(const std::wstring& text, size_t size) {
    std::string bytes(size, '\0');
    // A unit is written only if both its bytes fit. "abcd" in 6 bytes keeps a, b and c, as i = 3
    // would need byte 7; no terminating zero is left then. The last byte of an odd size stays
    // zero.
    for (size_t i = 0; i < text.size() && 2 * i + 1 < size; ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

std::string Int32(int32_t value) {
    std::string bytes(4, '\0');
    // 258 is 0x102 and gives 02 01 00 00. The cast to unsigned makes negative values shift
    // plainly: -1 gives four FF bytes.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

std::unique_ptr<CFakeExcel> MakeExcel(const std::wstring& text) {
    std::wstring error;
    auto excel = CFakeExcel::FromText(text, &error);
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value. The caller goes on and must be ready for null.
    EXPECT_TRUE(excel) << Utf8Text(error);
    return excel;
}

std::vector<CFakeCall> Invocations(const CFakeExcel& excel, const wchar_t* key) {
    std::vector<CFakeCall> calls;
    for (CFakeCall& call : excel.CallsTo(key))
        if (call.kind != L"names") calls.push_back(call);
    return calls;
}

void CModuleTextsEnvironment::SetUp() {
    // The apartment belongs to the calling thread, so TearDown must close it from the same one. It
    // stays single-threaded, as the shell's dialogs require.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SetUpModuleTexts();
}

void CModuleTextsEnvironment::TearDown() { CoUninitialize(); }
