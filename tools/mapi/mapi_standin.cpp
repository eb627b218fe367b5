// mapi_standin.cpp - a Simple MAPI library (MAPI32.DLL) that records the
// message it is given instead of opening an e-mail program. Built in
// variants: with MAPISendMailW beside MAPISendMail (MAPI_EXPORT_WIDE), with
// MAPISendMail only, or with neither (MAPI_EXPORT_NONE).
//
// Environment:
//   ZVR_MAPI_RECORD   file the calls are appended to (UTF-8, one line each)
//   ZVR_MAPI_RESULT   the result every send call returns (decimal; 0)
// While a call runs, a "Compose message" window (a plain static control, so
// that it outlives the library) is made the active window, as an e-mail
// program's compose window would be. It stays; the caller destroys it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime_release.h"

namespace {

// The message as documented for Simple MAPI; ULONG is 32 bits.
template <class Char>
struct FileDesc {
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;
    Char* lpszPathName;
    Char* lpszFileName;
    void* lpFileType;
};
template <class Char>
struct RecipDesc {
    ULONG ulReserved;
    ULONG ulRecipClass;
    Char* lpszName;
    Char* lpszAddress;
    ULONG ulEIDSize;
    void* lpEntryID;
};
template <class Char>
struct Message {
    ULONG ulReserved;
    Char* lpszSubject;
    Char* lpszNoteText;
    Char* lpszMessageType;
    Char* lpszDateReceived;
    Char* lpszConversationID;
    ULONG flFlags;
    RecipDesc<Char>* lpOriginator;
    ULONG nRecipCount;
    RecipDesc<Char>* lpRecips;
    ULONG nFileCount;
    FileDesc<Char>* lpFiles;
};

HINSTANCE g_module = nullptr;
HWND g_compose = nullptr;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring FromAnsi(const char* text) {
    int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], size);
    out.resize(wcslen(out.c_str()));
    return out;
}

std::string Quoted(const std::wstring& text) {
    std::string out = "\"";
    for (char c : Utf8(text)) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

[[maybe_unused]] std::string Text(const char* text) { return text ? Quoted(FromAnsi(text)) + "(" + std::to_string(strlen(text)) + " bytes)" : "null"; }
[[maybe_unused]] std::string Text(const wchar_t* text) { return text ? Quoted(text) : "null"; }
[[maybe_unused]] bool Exists(const char* path) { return path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
[[maybe_unused]] bool Exists(const wchar_t* path) { return path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// Unused in the variant that exports no send function.
[[maybe_unused]] std::string Environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return (length > 0 && length < 1024) ? Utf8(value) : std::string();
}

void Record(const std::string& line) {
    wchar_t path[1024] = {};
    DWORD length = GetEnvironmentVariableW(L"ZVR_MAPI_RECORD", path, 1024);
    if (length == 0 || length >= 1024) return;
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string ModulePath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_module, path, MAX_PATH);
    return Quoted(path);
}

[[maybe_unused]] void ShowComposeWindow() {
    if (!g_compose || !IsWindow(g_compose))
        g_compose = CreateWindowExW(0, L"STATIC", L"Compose message", WS_POPUP | WS_CAPTION | WS_VISIBLE, 200, 200, 300,
                                    200, nullptr, nullptr, g_module, nullptr);
    if (g_compose) SetActiveWindow(g_compose);
}

template <class Char>
ULONG Send(const char* name, ULONG_PTR session, ULONG_PTR uiParam, Message<Char>* message, ULONG flags, ULONG reserved) {
    ShowComposeWindow();
    std::string result = Environment(L"ZVR_MAPI_RESULT");
    ULONG code = result.empty() ? 0 : static_cast<ULONG>(std::strtol(result.c_str(), nullptr, 10));
    char head[160];
    std::snprintf(head, sizeof head, "%s(session=%llu, ui=%llu, flags=%lu, reserved=%lu) module=", name,
                  static_cast<unsigned long long>(session), static_cast<unsigned long long>(uiParam),
                  static_cast<unsigned long>(flags), static_cast<unsigned long>(reserved));
    std::string line = head + ModulePath();
    if (!message) {
        Record(line + " message=null -> " + std::to_string(code));
        return code;
    }
    line += " ulReserved=" + std::to_string(message->ulReserved) + " subject=" + Text(message->lpszSubject) +
            " note=" + Text(message->lpszNoteText) + " type=" + Text(message->lpszMessageType) +
            " date=" + Text(message->lpszDateReceived) + " conversation=" + Text(message->lpszConversationID) +
            " flFlags=" + std::to_string(message->flFlags) +
            " originator=" + (message->lpOriginator ? "set" : "null") + " recips=" + std::to_string(message->nRecipCount) +
            (message->lpRecips ? "/set" : "/null") + " files=" + std::to_string(message->nFileCount);
    for (ULONG i = 0; message->lpFiles && i < message->nFileCount && i < 8; ++i) {
        const FileDesc<Char>& file = message->lpFiles[i];
        line += " file[" + std::to_string(i) + "]={ulReserved=" + std::to_string(file.ulReserved) +
                " flFlags=" + std::to_string(file.flFlags) + " nPosition=" + std::to_string(file.nPosition) +
                " path=" + Text(file.lpszPathName) + " name=" + Text(file.lpszFileName) +
                " fileType=" + (file.lpFileType ? "set" : "null") + " found=" + (Exists(file.lpszPathName) ? "yes" : "no") + "}";
    }
    Record(line + " -> " + std::to_string(code));
    return code;
}

}  // namespace

#ifndef MAPI_EXPORT_NONE
extern "C" __declspec(dllexport) ULONG WINAPI MAPISendMail(ULONG_PTR session, ULONG_PTR uiParam, Message<char>* message,
                                                           ULONG flags, ULONG reserved) {
    return Send("MAPISendMail", session, uiParam, message, flags, reserved);
}
#endif

#ifdef MAPI_EXPORT_WIDE
extern "C" __declspec(dllexport) ULONG WINAPI MAPISendMailW(ULONG_PTR session, ULONG_PTR uiParam,
                                                            Message<wchar_t>* message, ULONG flags, ULONG reserved) {
    return Send("MAPISendMailW", session, uiParam, message, flags, reserved);
}
#endif

// Something to export in every variant, so that the library is a library.
extern "C" __declspec(dllexport) ULONG WINAPI MAPIFreeBuffer(void*) { return 0; }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        Record("loaded module=" + ModulePath());
    }
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) Record("unloaded");
    if (reason == DLL_PROCESS_DETACH) standin::NoteModuleDetach(reserved);
    return TRUE;
}
