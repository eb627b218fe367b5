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

enum class EScope { Machine, User, Unknown };

EScope ScopeOf(const wchar_t* commandLine) {
    if (!commandLine || !*commandLine || _wcsicmp(commandLine, L"machine") == 0) return EScope::Machine;
    if (_wcsicmp(commandLine, L"user") == 0) return EScope::User;
    return EScope::Unknown;
}

HRESULT RunUserRegistration(ERegistrarMode mode) {
    // The module's path as DllRegisterServer takes it.
    wchar_t modulePath[MAX_PATH];
    HRESULT hr = ZvrModulePath(modulePath);
    if (FAILED(hr)) return hr;
    const std::wstring path(modulePath);
    std::wstring classes, typeLibrary;
    hr = LoadRegistrationScript(g_hModuleInstance, IDR_ZVREXCELADDIN, classes);
    if (FAILED(hr)) return hr;
    hr = LoadRegistrationScript(g_hModuleInstance, IDR_ZVREXCELADDIN_TYPELIB, typeLibrary);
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

    for (const std::wstring* script : {&classes, &typeLibrary}) {
        if (!roots.classesRoot) break;
        hr = RunExpandedRegistrationScript(ExpandModuleVariables(*script, path), mode, roots);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace

std::wstring ExpandModuleVariables(const std::wstring& script, const std::wstring& modulePath) {
    size_t slash = modulePath.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : modulePath.substr(0, slash);
    const CBL_ScriptVariable variables[] = {{ZVR_MODULE_FOLDER_VARIABLE, ScriptView(folder)},
                                            {ZVR_MODULE_VARIABLE, ScriptView(modulePath)}};
    return ExpandRegistrationVariables(script, variables, 2);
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
