#include "window_record.h"

#include <windows.h>

#include <string>

namespace {

HANDLE g_file = INVALID_HANDLE_VALUE;
HHOOK g_creations = nullptr;
HHOOK g_shows = nullptr;

void Write(const wchar_t* what, HWND window, const std::wstring& title) {
    wchar_t cls[256] = L"";
    GetClassNameW(window, cls, 256);
    std::wstring line = std::wstring(what) + L" " + cls + L" \"" + title + L"\"\n";
    int n = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &bytes[0], n, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(g_file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring WindowText(HWND window) {
    wchar_t text[512] = L"";
    // InternalGetWindowText sends no message: safe inside a hook.
    InternalGetWindowText(window, text, 512);
    return text;
}

LRESULT CALLBACK OnCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && g_file != INVALID_HANDLE_VALUE) {
        const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        bool topLevel = !(create->style & WS_CHILD) && create->hwndParent != HWND_MESSAGE;
        if (topLevel) {
            std::wstring title = create->lpszName && !IS_INTRESOURCE(create->lpszName) ? create->lpszName : L"";
            Write(L"created", reinterpret_cast<HWND>(wParam), title);
        }
    }
    return CallNextHookEx(g_creations, code, wParam, lParam);
}

LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && g_file != INVALID_HANDLE_VALUE && message->message == WM_SHOWWINDOW && message->wParam &&
        !(GetWindowLongW(message->hwnd, GWL_STYLE) & WS_CHILD))
        Write(L"shown", message->hwnd, WindowText(message->hwnd));
    return CallNextHookEx(g_shows, code, wParam, lParam);
}

}  // namespace

bool StartWindowRecord(const std::wstring& path) {
    if (g_file != INVALID_HANDLE_VALUE) return false;
    g_file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (g_file == INVALID_HANDLE_VALUE) return false;
    DWORD thread = GetCurrentThreadId();
    g_creations = SetWindowsHookExW(WH_CBT, OnCreation, nullptr, thread);
    g_shows = SetWindowsHookExW(WH_CALLWNDPROC, OnMessage, nullptr, thread);
    if (g_creations && g_shows) return true;
    StopWindowRecord();
    return false;
}

void StopWindowRecord() {
    if (g_creations) UnhookWindowsHookEx(g_creations);
    if (g_shows) UnhookWindowsHookEx(g_shows);
    g_creations = g_shows = nullptr;
    if (g_file != INVALID_HANDLE_VALUE) CloseHandle(g_file);
    g_file = INVALID_HANDLE_VALUE;
}
