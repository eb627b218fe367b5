// FunctionUtility.h - the printer product's install folder, the per-user data
// folder, and raw registry reads and writes.
#ifndef ZVR_SRC_FUNCTIONUTILITY_H
#define ZVR_SRC_FUNCTIONUTILITY_H

#include <windows.h>

#include "zvcrt/zv_basic.h"

class CFunctionUtility {
public:
    virtual ~CFunctionUtility() = default;

    // HKLM "SOFTWARE\Wow6432Node\Zarvo Software\Zarvo BriskenPDF" InstallPath,
    // never empty, always ending in '\' or '/' ("\" when missing).
    CZV_WideText GetInstallPath();
    // <roaming app data>\Zarvo Software\Zarvo PDF Creator\ ; both levels are
    // created when missing. Recomputed on every call.
    CZV_WideText GetUserDataFolder();
    // Copies a REG_SZ / REG_EXPAND_SZ / REG_DWORD value raw into destination
    // (260 wide characters for text, or a 32-bit integer); 1 when found,
    // 0 when defaultText (empty when null) was copied instead.
    int ReadRegistryValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName,
                          void* destination, const wchar_t* defaultText);
    // 0 when the key cannot be opened or created, otherwise 1.
    int WriteRegistryValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName,
                           const void* data, DWORD type);
};

extern CFunctionUtility g_FunctionUtility;

#endif  // ZVR_SRC_FUNCTIONUTILITY_H
