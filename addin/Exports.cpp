// Exports.cpp - the DLL entry point and the four exports of the COM server.
#include <windows.h>

#include "AddinModule.h"
#include "BL_Language.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        ZvrModuleInitialize(instance);
        DisableThreadLibraryCalls(instance);
        // Without the language object there are no texts: refuse to load.
        g_pLanguage = GetLanguageObject();
        if (!g_pLanguage) {
            ZvrModuleTerminate();
            return FALSE;
        }
        g_pLanguage->SetModuleInstance(instance);
        g_pLanguage->GetStringById(5109, g_szCaption, 260);
    } else if (reason == DLL_PROCESS_DETACH) {
        ZvrModuleTerminate();
        ReleaseLanguageObject();
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() { return ZvrCanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) { return ZvrGetClassObject(clsid, iid, object); }

STDAPI DllRegisterServer() { return ZvrRegisterServer(); }

STDAPI DllUnregisterServer() { return ZvrUnregisterServer(); }
