// Exports.cpp - the DLL entry point, the four exports of the COM server and
// DllInstall (registration for the machine or for one user).
//
// The entry point runs under the loader's lock, where reading the registry
// and parsing a language file do not belong: it only records the module and
// makes the language object. The language is chosen, its file loaded and
// the message caption fetched on the first call of any export, before that
// export does its own work.
#include <windows.h>

#include "AddinModule.h"
#include "BL_Language.h"
#include "Log.h"
#include "PerUserRegistration.h"
#include "RuntimeRelease.h"
#include "resource_strings.h"

namespace {

INIT_ONCE g_languageReady = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK LoadLanguage(PINIT_ONCE, PVOID, PVOID*) {
    if (g_pLanguage) {
        g_pLanguage->LoadChosenLanguage();
        g_pLanguage->GetStringById(IDS_ZVR_CAPTION, g_szCaption, 260);
    }
    return TRUE;
}

void EnsureLanguageLoaded() { InitOnceExecuteOnce(&g_languageReady, LoadLanguage, nullptr, nullptr); }

// A registration's outcome in the log: what was asked, of which file, and
// its HRESULT (a failure at level 1 too).
HRESULT LogRegistration(const char* action, const wchar_t* commandLine, HRESULT hr) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(g_hModuleInstance, module, MAX_PATH);
    module[MAX_PATH - 1] = L'\0';
    const int level = SUCCEEDED(hr) ? kLogDefault : kLogErrors;
    const CLogField result = CLogField::Hex("hr", static_cast<unsigned long>(hr));
    if (commandLine)
        ZvrLog(level, "registration", {{"action", action}, {"command", commandLine}, {"module", module}, result});
    else
        ZvrLog(level, "registration", {{"action", action}, {"module", module}, result});
    return hr;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        ZvrModuleInitialize(instance);
        DisableThreadLibraryCalls(instance);
        // Without the language object there are no texts: refuse to load.
        if (!GetUnloadedLanguageObject()) {
            ZvrModuleTerminate();
            return FALSE;
        }
        g_pLanguage->SetModuleInstance(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        ZvrModuleTerminate();
        ReleaseLanguageObject();
        ZvrNoteModuleDetach(reserved);
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() {
    EnsureLanguageLoaded();
    return ZvrCanUnloadNow();
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    EnsureLanguageLoaded();
    return ZvrGetClassObject(clsid, iid, object);
}

STDAPI DllRegisterServer() {
    EnsureLanguageLoaded();
    return LogRegistration("register", nullptr, ZvrRegisterServer());
}

STDAPI DllUnregisterServer() {
    EnsureLanguageLoaded();
    return LogRegistration("unregister", nullptr, ZvrUnregisterServer());
}

// regsvr32 /i:user (with /n: alone) registers for the current user.
STDAPI DllInstall(BOOL install, LPCWSTR commandLine) {
    EnsureLanguageLoaded();
    return LogRegistration(install ? "install" : "uninstall", commandLine ? commandLine : L"",
                           ZvrInstall(install, commandLine));
}
