// dialog_test_support.cpp - the shared parts of the range dialog tests.
#include "dialog_test_support.h"

#include <shlobj.h>

#include <cstdio>

#include "dialog_driver.h"

// Lets tests in the dialog's own process find it, click in it and read it back, and puts back the
// machine state they change. The helpers that click send messages synchronously and then run Pump,
// so posted follow-up work is done before the caller looks. CProductStateGuard and CRecordingMapi
// save state when built and restore it when destroyed, so each has to outlive the code that relies
// on the changed state.
const wchar_t kChoiceKey[] = L"SOFTWARE\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Addin";

CMainWindow::CMainWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZvrDialogTestMain";
    // The result is not checked because the class stays registered after the destructor: a second
    // object in the process fails here, yet still creates its window from the first registration.
    RegisterClassW(&wc);
    m_window = CreateWindowExW(0, wc.lpszClassName, L"Stand-in main window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                               400, 300, nullptr, nullptr, wc.hInstance, nullptr);
    SetForegroundWindow(m_window);
    SetActiveWindow(m_window);
    Pump();
}

CMainWindow::~CMainWindow() {
    if (m_window) DestroyWindow(m_window);
    Pump();
}

CProductStateGuard::CProductStateGuard() {
    m_choice = ReadRegValue(HKEY_CURRENT_USER, kChoiceKey, L"Excel");
    m_hadFile = ReadFileBytes(SheetListPath(), &m_file);
    // Deleted only after its bytes are in m_file, so a test starts without a sheet list while the
    // stored choice stays as it was.
    DeleteFileW(SheetListPath().c_str());
}

CProductStateGuard::~CProductStateGuard() {
    WriteRegValue(HKEY_CURRENT_USER, kChoiceKey, L"Excel", m_choice);
    if (m_hadFile) {
        WriteFileBytes(SheetListPath(), m_file);
    } else {
        DeleteFileW(SheetListPath().c_str());
    }
}

// A negative mode hands over an untouched CRegValue, which leaves 0 usable as a real choice.
void SetStoredChoice(long mode) {
    CRegValue value;
    if (mode >= 0) {
        value.exists = true;
        value.type = REG_DWORD;
        DWORD number = static_cast<DWORD>(mode);
        // The number's four bytes in memory order: mode 1 becomes 01 00 00 00.
        value.data.assign(reinterpret_cast<BYTE*>(&number), reinterpret_cast<BYTE*>(&number) + 4);
    }
    WriteRegValue(HKEY_CURRENT_USER, kChoiceKey, L"Excel", value);
}

CRegValue StoredChoice() { return ReadRegValue(HKEY_CURRENT_USER, kChoiceKey, L"Excel"); }

std::wstring SheetListPath() {
    wchar_t folder[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, folder, CSIDL_APPDATA, FALSE);
    return std::wstring(folder) + L"\\Zarvo Software\\Zarvo PDF Creator\\fileaddin.txt";
}

// Returns once the thread's queue is empty and never waits for more. IsDialogMessageW is not
// called, so Tab or Esc gets no dialog handling here.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

namespace {
// Initialised with visibleOnly alone; found then stays null unless a window matches.
struct CDialogSearch {
    bool visibleOnly;
    HWND found = nullptr;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM parameter) {
    CDialogSearch* search = reinterpret_cast<CDialogSearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId()) return TRUE;   // never ask another process for a text
    wchar_t caption[64] = L"";
    GetWindowTextW(window, caption, 64);
    if ((IsWindowVisible(window) || !search->visibleOnly) && lstrcmpW(caption, L"BriskenPDF Creator") == 0) {
        search->found = window;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

void ClickEntry(HWND list, int index, WPARAM keys) {
    ClickListEntry(list, index, keys);
    Pump();
}
}  // namespace

HWND FindRangeDialog() {
    CDialogSearch search{true};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Also finds a dialog that exists but is hidden, which FindRangeDialog passes over.
HWND FindAnyRangeDialog() {
    CDialogSearch search{false};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void Click(HWND dialog, int id) {
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    Pump();
}

void ClickCloseBox(HWND dialog) {
    SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
}

// The first click is plain and replaces the old selection; the later ones hold Ctrl and add to it.
// For {0, 2}, entry 0 is selected alone, then 2 joins it. An empty list clicks nothing and leaves
// the selection alone.
void SelectEntries(HWND dialog, int listId, const std::vector<int>& indices) {
    HWND list = GetDlgItem(dialog, listId);
    for (size_t i = 0; i < indices.size(); ++i) ClickEntry(list, indices[i], i == 0 ? 0 : MK_CONTROL);
}

void SelectRange(HWND dialog, int listId, int first, int last) {
    HWND list = GetDlgItem(dialog, listId);
    ClickEntry(list, first, 0);
    ClickEntry(list, last, MK_SHIFT);
}

std::vector<std::wstring> ListEntries(HWND dialog, int listId) {
    HWND list = GetDlgItem(dialog, listId);
    std::vector<std::wstring> entries;
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[256] = L"";
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

int CheckedRadio(HWND dialog) {
    for (int id : {207, 208, 209})
        if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) return id;
    return 0;
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// False when no window has the foreground at all.
bool ForegroundElsewhere() {
    HWND foreground = GetForegroundWindow();
    DWORD pid = 0;
    if (foreground) GetWindowThreadProcessId(foreground, &pid);
    return foreground && pid != GetCurrentProcessId();
}

std::string Hex(const std::string& bytes) {
    std::string text;
    char two[4];
    // Unsigned, because a negative char would be widened with its sign: byte 80 would print as
    // FFFFFF80.
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02X ", b);
        text += two;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

// Keeps zero bytes, at which a string built from a plain literal would end.
std::string Bytes(std::initializer_list<unsigned> values) {
    std::string bytes;
    for (unsigned v : values) bytes.push_back(static_cast<char>(v));
    return bytes;
}

namespace {
std::wstring SystemMapi() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\mapi32.dll";
}
}  // namespace

CRecordingMapi::CRecordingMapi(const std::wstring& standInFolder, const std::wstring& record, const wchar_t* result) {
    // Has to come before the copy, which overwrites the file whose bytes the destructor writes
    // back.
    m_existed = ReadFileBytes(SystemMapi(), &m_bytes);
    m_ok = CopyFileW((standInFolder + L"\\wide\\mapi32.dll").c_str(), SystemMapi().c_str(), FALSE) != FALSE;
    // Child processes inherit the environment as it is when they start, so a host must be launched
    // after this object is built.
    SetEnvironmentVariableW(L"ZVR_MAPI_RECORD", record.c_str());
    SetEnvironmentVariableW(L"ZVR_MAPI_RESULT", result);
}

CRecordingMapi::~CRecordingMapi() {
    SetEnvironmentVariableW(L"ZVR_MAPI_RECORD", nullptr);
    SetEnvironmentVariableW(L"ZVR_MAPI_RESULT", nullptr);
    if (m_existed) {
        WriteFileBytes(SystemMapi(), m_bytes);
    } else {
        DeleteFileW(SystemMapi().c_str());
    }
}
