// FunctionUtility.h - the printer product's install folder, the per-user data
// folder, and raw registry reads and writes.
#ifndef ZVR_SRC_FUNCTIONUTILITY_H
#define ZVR_SRC_FUNCTIONUTILITY_H

#include <windows.h>

#include "Owners.h"
#include "zvcrt/zv_basic.h"

// A text destination of ReadRegistryValue: 260 wide characters, terminator included.
constexpr DWORD ZVR_REGISTRY_TEXT_BYTES = 260 * sizeof(wchar_t);

class CFunctionUtility {
public:
    virtual ~CFunctionUtility() = default;

    // HKLM "SOFTWARE\Wow6432Node\Zarvo Software\Zarvo BriskenPDF" InstallPath
    // (REG_SZ, REG_EXPAND_SZ unexpanded, or the raw bytes of a REG_DWORD),
    // never empty, always ending in '\' or '/' ("\" when missing, of another
    // type, longer than 259 characters, or a REG_DWORD of any size but four
    // bytes: nothing that cannot be a terminated path is taken).
    CZV_WideText GetInstallPath();
    // GetInstallPath, and from the same key, opened once, the value
    // valueName read first as ReadRegistryValue reads it into destination
    // (260 wide characters) with defaultText.
    CZV_WideText GetInstallPathAndValue(const wchar_t* valueName, wchar_t* destination, const wchar_t* defaultText);
    // <roaming app data>\Zarvo Software\Zarvo PDF Creator\ ; both levels are
    // created when missing at the moment of the call (failure to create is
    // not reported). The application-data folder is asked of the shell once
    // per process and kept, once it named one. Empty, and nothing created,
    // when the shell names no application-data folder.
    CZV_WideText GetUserDataFolder();
    // Copies a REG_SZ / REG_EXPAND_SZ / REG_DWORD value raw into destination;
    // 1 when found, 0 when defaultText (empty when null) was copied instead.
    // Text copied is always terminated (a terminator is added when the value
    // was stored without one); a REG_DWORD in a text destination is its two
    // raw wide characters, terminated. destinationBytes 0 means the usual
    // destinations: 4 bytes (a 32-bit integer) when defaultText is the
    // destination itself, else 260 wide characters. A value that does not fit
    // the destination, and a REG_DWORD stored with a size other than four
    // bytes, are treated as missing. When defaultText is the
    // destination, the default leaves it unchanged; a longer default text is
    // cut to the destination, terminated.
    int ReadRegistryValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName,
                          void* destination, const wchar_t* defaultText, DWORD destinationBytes = 0);
    // A number stored as a REG_DWORD of four bytes into *number: true. False,
    // with *number untouched, when the value is absent, of another type, or a
    // REG_DWORD of any other size (the key is created when missing, as for
    // every read).
    bool ReadRegistryDword(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD* number);
    // REG_DWORD (4 bytes) or REG_SZ / REG_EXPAND_SZ (text and terminator).
    // 0 when the key cannot be opened or created, or for data that is null or
    // of another type (nothing written); otherwise 1 (the write itself is not
    // examined).
    int WriteRegistryValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName,
                           const void* data, DWORD type);
};

// Values of one key, opened (or created when missing) once for all of them.
class CRegistryValueReader {
public:
    CRegistryValueReader(HKEY root, const wchar_t* keyPath);
    CRegistryValueReader(const CRegistryValueReader&) = delete;
    CRegistryValueReader& operator=(const CRegistryValueReader&) = delete;
    // As CFunctionUtility::ReadRegistryValue reads the value from this key;
    // the default when the key could be neither opened nor created.
    int Read(const wchar_t* valueName, void* destination, const wchar_t* defaultText, DWORD destinationBytes = 0);

private:
    CRegistryKeyOwner m_key;
};

extern CFunctionUtility g_FunctionUtility;

#endif  // ZVR_SRC_FUNCTIONUTILITY_H
