// PerUserRegistration.cpp - DllInstall's registration for one user.
//
// A user without administrator rights can write only below his own key. The
// per-user registration runs the module's own registration script, the one
// DllRegisterServer runs, with its roots moved: the classes root to
// HKEY_CURRENT_USER\Software\Classes (which Windows reads before the
// machine's classes) and the machine root to HKEY_CURRENT_USER (where Office
// also reads add-in keys). The system's type-library registration writes
// below the machine's classes even when asked for one user, so the type
// library's and its interface's keys come from a second script of the same
// form, which holds exactly what that registration writes.
#include "PerUserRegistration.h"

#include <cwchar>

#include "AddinModule.h"
#include "Owners.h"
#include "Registrar.h"
#include "resource.h"

namespace {

const wchar_t kUserClassesPath[] = L"Software\\Classes";

// The module's full path, as DllRegisterServer takes it: a path of MAX_PATH
// characters or more is refused rather than cut.
HRESULT ModuleFullPath(std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetModuleFileNameW(g_hModuleInstance, buffer, MAX_PATH);
    if (length == 0) {
        DWORD error = GetLastError();
        return HRESULT_FROM_WIN32(error != ERROR_SUCCESS ? error : ERROR_INVALID_HANDLE);
    }
    if (length >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    path.assign(buffer, length);
    return S_OK;
}

// A REGISTRY resource of the module (ANSI text) as UTF-16.
HRESULT LoadScript(int id, std::wstring& script) {
    HRSRC found = FindResourceW(g_hModuleInstance, MAKEINTRESOURCEW(id), L"REGISTRY");
    if (!found) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    DWORD bytes = SizeofResource(g_hModuleInstance, found);
    HGLOBAL loaded = LoadResource(g_hModuleInstance, found);
    const char* text = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!text || bytes == 0 || bytes > 0x7FFFFFFF) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(bytes), nullptr, 0);
    if (units <= 0) return HRESULT_FROM_WIN32(GetLastError());
    script.assign(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(bytes), &script[0], units);
    return S_OK;
}

std::wstring Quoted(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        out += c;
        if (c == L'\'') out += L'\'';
    }
    return out;
}

enum class EScope { Machine, User, Unknown };

EScope ScopeOf(const wchar_t* commandLine) {
    if (!commandLine || !*commandLine || _wcsicmp(commandLine, L"machine") == 0) return EScope::Machine;
    if (_wcsicmp(commandLine, L"user") == 0) return EScope::User;
    return EScope::Unknown;
}

HRESULT RunUserRegistration(ERegistrarMode mode) {
    std::wstring path;
    HRESULT hr = ModuleFullPath(path);
    if (FAILED(hr)) return hr;
    std::wstring classes, typeLibrary;
    hr = LoadScript(IDR_ZVREXCELADDIN, classes);
    if (FAILED(hr)) return hr;
    hr = LoadScript(IDR_ZVREXCELADDIN_TYPELIB, typeLibrary);
    if (FAILED(hr)) return hr;

    CRegistryKeyOwner userClasses;
    LONG rc = mode == ERegistrarMode::Register
                  ? RegCreateKeyExW(HKEY_CURRENT_USER, kUserClassesPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_READ | KEY_WRITE, nullptr, userClasses.put(), nullptr)
                  : RegOpenKeyExW(HKEY_CURRENT_USER, kUserClassesPath, 0, KEY_READ | KEY_WRITE, userClasses.put());
    if (mode == ERegistrarMode::Unregister && rc == ERROR_FILE_NOT_FOUND) {
        userClasses.reset();
    } else if (rc != ERROR_SUCCESS) {
        return HRESULT_FROM_WIN32(rc);
    }
    CRegistrarRoots roots;
    roots.classesRoot = userClasses.get();   // null without the key: only its removal finds nothing to do
    roots.localMachine = HKEY_CURRENT_USER;
    roots.currentUser = HKEY_CURRENT_USER;

    // The variables are expanded here, both in one pass; the registrar's own
    // expansion then puts %MODULE% for %MODULE%, which changes nothing.
    const std::wstring unchanged = L"%MODULE%";
    for (const std::wstring* script : {&classes, &typeLibrary}) {
        if (!roots.classesRoot) break;
        hr = RunRegistrationScript(ExpandModuleVariables(*script, path), mode, unchanged, roots);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace

std::wstring ExpandModuleVariables(const std::wstring& script, const std::wstring& modulePath) {
    size_t slash = modulePath.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : modulePath.substr(0, slash);
    struct CVariable {
        const wchar_t* name;
        std::wstring value;
    };
    const CVariable variables[] = {{L"%MODULEFOLDER%", Quoted(folder)}, {L"%MODULE%", Quoted(modulePath)}};
    std::wstring out;
    size_t pos = 0;
    while (pos < script.size()) {
        bool replaced = false;
        for (const CVariable& v : variables) {
            size_t length = std::wcslen(v.name);
            if (script.compare(pos, length, v.name) == 0) {
                out += v.value;
                pos += length;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += script[pos++];
    }
    return out;
}

HRESULT ZvrInstall(BOOL install, const wchar_t* commandLine) {
    try {
        switch (ScopeOf(commandLine)) {
            case EScope::Machine:
                return install ? ZvrRegisterServer() : ZvrUnregisterServer();
            case EScope::User:
                return RunUserRegistration(install ? ERegistrarMode::Register : ERegistrarMode::Unregister);
            case EScope::Unknown:
                break;
        }
        return E_INVALIDARG;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
