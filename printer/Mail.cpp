// Mail.cpp - e-mail delivery through Simple MAPI. The library is loaded for
// the one call and freed again.
#include "Mail.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "Log.h"
#include "Owners.h"
#include "UserMessage.h"
#include "resource_strings.h"

namespace {

// The Simple MAPI message and attachment, ANSI and UTF-16, as the library
// takes them (ULONG is 32 bits on every Windows target).
template <class Char>
struct MapiFileDescOf {
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;
    Char* lpszPathName;
    Char* lpszFileName;
    void* lpFileType;
};

template <class Char>
struct MapiRecipDescOf {
    ULONG ulReserved;
    ULONG ulRecipClass;
    Char* lpszName;
    Char* lpszAddress;
    ULONG ulEIDSize;
    void* lpEntryID;
};

template <class Char>
struct MapiMessageOf {
    ULONG ulReserved;
    Char* lpszSubject;
    Char* lpszNoteText;
    Char* lpszMessageType;
    Char* lpszDateReceived;
    Char* lpszConversationID;
    ULONG flFlags;
    MapiRecipDescOf<Char>* lpOriginator;
    ULONG nRecipCount;
    MapiRecipDescOf<Char>* lpRecips;
    ULONG nFileCount;
    MapiFileDescOf<Char>* lpFiles;
};

using SendMailAnsiFn = ULONG(WINAPI*)(ULONG_PTR session, ULONG_PTR uiParam, MapiMessageOf<char>* message, ULONG flags,
                                      ULONG reserved);
using SendMailWideFn = ULONG(WINAPI*)(ULONG_PTR session, ULONG_PTR uiParam, MapiMessageOf<wchar_t>* message,
                                      ULONG flags, ULONG reserved);

constexpr ULONG kLogonUiAndDialog = 0x00000001 /* MAPI_LOGON_UI */ | 0x00000008 /* MAPI_DIALOG */;
constexpr ULONG kNotInNoteText = 0xFFFFFFFF;
constexpr ULONG kSuccess = 0, kUserAbort = 1, kLoginFailure = 3;
// Outcome of a message that was never handed over.
constexpr ULONG kNotSent = 0xFFFFFFFF;
constexpr size_t kAnsiBufferBytes = 260;

// The system folder's MAPI32.DLL only: never one lying in the folder of
// whatever document is open. Systems whose loader lacks the search flag
// get the same file by its full path.
HMODULE LoadSystemMapi() {
    HMODULE library = LoadLibraryExW(L"MAPI32.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library || GetLastError() != ERROR_INVALID_PARAMETER) return library;
    wchar_t path[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 12 >= MAX_PATH) return nullptr;
    std::wcscat(path, L"\\MAPI32.DLL");
    return LoadLibraryW(path);
}

// A message holding the files, no recipient, subject or text; files must
// outlive it.
template <class Char>
MapiMessageOf<Char> MessageWithFiles(std::vector<MapiFileDescOf<Char>>& files) {
    MapiMessageOf<Char> message = {};
    message.nFileCount = static_cast<ULONG>(files.size());
    message.lpFiles = files.data();
    return message;
}

template <class Char>
MapiFileDescOf<Char> FileEntry(Char* path, Char* name) {
    MapiFileDescOf<Char> file = {};
    file.nPosition = kNotInNoteText;
    file.lpszPathName = path;
    file.lpszFileName = name;
    return file;
}

ULONG SendWide(SendMailWideFn send, const std::vector<std::wstring>& pdfPaths) {
    // Writable copies of each path and name, as the call's structures take them.
    std::vector<std::vector<wchar_t>> texts;
    for (const std::wstring& pdfPath : pdfPaths) {
        const CZV_WideText fileName = GetFileNamePart(pdfPath.c_str());
        texts.emplace_back(pdfPath.c_str(), pdfPath.c_str() + pdfPath.size() + 1);
        texts.emplace_back(ZV_AsWide(fileName.c_str()), ZV_AsWide(fileName.c_str()) + fileName.GetLength() + 1);
    }
    std::vector<MapiFileDescOf<wchar_t>> files;
    for (size_t i = 0; i < pdfPaths.size(); ++i) files.push_back(FileEntry(texts[2 * i].data(), texts[2 * i + 1].data()));
    MapiMessageOf<wchar_t> message = MessageWithFiles(files);
    return send(0, 0, &message, kLogonUiAndDialog, 0);
}

// Copies the ANSI form of text into a buffer of 260 bytes; false when it
// does not fit with its terminator, or the text has no ANSI form.
bool ToAnsiBuffer(const CZV_WideText& text, char (&buffer)[kAnsiBufferBytes]) {
    const CZV_ByteText ansi = ZV_ToAnsi(text);
    const size_t length = static_cast<size_t>(ansi.GetLength());
    if (length + 1 > kAnsiBufferBytes || (length == 0 && !text.IsEmpty())) return false;
    std::memcpy(buffer, ansi.c_str(), length);
    buffer[length] = '\0';
    return true;
}

ULONG SendAnsi(SendMailAnsiFn send, const std::vector<std::wstring>& pdfPaths) {
    struct CAnsiFile {
        char path[kAnsiBufferBytes];
        char name[kAnsiBufferBytes];
    };
    std::vector<CAnsiFile> texts(pdfPaths.size());
    for (size_t i = 0; i < pdfPaths.size(); ++i) {
        const CZV_WideText path(ZV_AsU16(pdfPaths[i].c_str()));
        if (!ToAnsiBuffer(path, texts[i].path) || !ToAnsiBuffer(GetFileNamePart(pdfPaths[i].c_str()), texts[i].name))
            return kNotSent;
    }
    std::vector<MapiFileDescOf<char>> files;
    for (CAnsiFile& text : texts) files.push_back(FileEntry(text.path, text.name));
    MapiMessageOf<char> message = MessageWithFiles(files);
    return send(0, 0, &message, kLogonUiAndDialog, 0);
}

}  // namespace

CZV_WideText GetFileNamePart(const wchar_t* path) {
    if (!path) return CZV_WideText();
    const size_t length = std::wcslen(path);
    size_t start = 0;
    for (size_t i = 0; i < length; ++i)
        if (path[i] == L'\\' || path[i] == L'/' || (i == 1 && path[i] == L':')) start = i + 1;
    return CZV_WideText(ZV_AsU16(path + start), static_cast<int32_t>(length - start));
}

int SendPdfsByMail(const std::vector<std::wstring>& pdfPaths) {
    CLibrary library(LoadSystemMapi());
    if (!library) {
        ZvrLog(kLogErrors, "mapi.load", {{"result", "not-loaded"}, {"error", GetLastError()}});
        return 0;
    }
    auto sendWide = reinterpret_cast<SendMailWideFn>(reinterpret_cast<void*>(GetProcAddress(library.get(), "MAPISendMailW")));
    auto sendAnsi = reinterpret_cast<SendMailAnsiFn>(reinterpret_cast<void*>(GetProcAddress(library.get(), "MAPISendMail")));
    if (!sendWide && !sendAnsi) {
        ZvrLog(kLogErrors, "mapi.load", {{"result", "export-missing"}, {"export", "MAPISendMail"}});
        return 0;
    }
    HWND remembered = GetActiveWindow();
    const ULONG result = sendWide ? SendWide(sendWide, pdfPaths) : SendAnsi(sendAnsi, pdfPaths);
    const bool failed = result != kSuccess && result != kUserAbort && result != kLoginFailure;
    // The attachment's path only: no recipient, subject or text is ever set
    // here, and none is logged.
    const std::wstring first = pdfPaths.empty() ? std::wstring() : pdfPaths[0];
    const long long code = static_cast<long long>(static_cast<long>(result));
    if (pdfPaths.size() == 1) {
        ZvrLog(failed ? kLogErrors : kLogDefault, "mapi.send",
               {{"function", sendWide ? "MAPISendMailW" : "MAPISendMail"}, {"pdf", first}, {"result", code}});
    } else {
        ZvrLog(failed ? kLogErrors : kLogDefault, "mapi.send",
               {{"function", sendWide ? "MAPISendMailW" : "MAPISendMail"}, {"pdf", first},
                {"files", static_cast<long long>(pdfPaths.size())}, {"result", code}});
    }
    if (failed)
        ShowLanguageMessage(remembered, IDS_ZVR_NO_MAIL_CLIENT, IDS_ZVR_CAPTION, MB_OK | MB_ICONWARNING);
    SetActiveWindow(remembered);
    return 1;
}

int SendPdfByMail(const wchar_t* pdfPath) { return SendPdfsByMail({std::wstring(pdfPath ? pdfPath : L"")}); }
