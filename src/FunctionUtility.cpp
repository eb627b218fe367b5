// The install folder, the per-user data folder and raw registry access.
// Keys are opened with create-if-missing semantics, also for reading, and
// the machine-wide key is named by its literal 32-bit-view path from the
// 64-bit module, without a registry-view flag.
#include "FunctionUtility.h"

#include <shlobj.h>

#include "Owners.h"

#include <cstring>
#include <cwchar>

CFunctionUtility g_FunctionUtility;

namespace {

const wchar_t kInstallKeyPath[] = L"SOFTWARE\\Wow6432Node\\Zarvo Software\\Zarvo BriskenPDF";
const wchar_t kInstallPathValue[] = L"InstallPath";

// Create-if-missing: a key that does not exist is created (where the caller
// may create keys), one that does is opened, which is the cheaper call.
bool OpenOrCreateKey(HKEY root, const wchar_t* keyPath, REGSAM access, CRegistryKeyOwner& key) {
    if (RegOpenKeyExW(root, keyPath, 0, access, key.put()) == ERROR_SUCCESS)
        return true;
    return RegCreateKeyExW(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                           key.put(), nullptr) == ERROR_SUCCESS;
}

bool IsCopiedType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_DWORD;
}

bool IsTextType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

void SetUnit(BYTE* destination, DWORD index, wchar_t unit) {
    std::memcpy(destination + index * sizeof(wchar_t), &unit, sizeof unit);
}

wchar_t GetUnit(const BYTE* destination, DWORD index) {
    wchar_t unit;
    std::memcpy(&unit, destination + index * sizeof(wchar_t), sizeof unit);
    return unit;
}

// Copies a value of a copied type raw into destination. The size is learnt
// first, so data larger than the destination is never written; it counts as
// missing (false). Text is left terminated: a value stored without its
// terminator gets one, and must leave room for it. A REG_DWORD is a number
// of four bytes: stored with any other size it is no number and no text
// either, and counts as missing; in a text buffer its four bytes get a
// terminator. On false the destination may hold anything within its bounds
// when destinationIsScratch is true (the caller puts a default there); with
// destinationIsScratch false it is left untouched unless the value is taken.
bool ReadRawValue(HKEY key, const wchar_t* valueName, BYTE* destination, DWORD destinationBytes,
                  bool destinationIsScratch) {
    DWORD type = REG_NONE;
    DWORD copied = destinationBytes;
    if (destinationIsScratch) {
        // One query: a value larger than the destination is refused whole.
        if (RegQueryValueExW(key, valueName, nullptr, &type, destination, &copied) != ERROR_SUCCESS)
            return false;
        if (!IsCopiedType(type) || copied > destinationBytes || (type == REG_DWORD && copied != sizeof(DWORD)))
            return false;
    } else {
        // The size and type first, so that nothing else is ever written.
        DWORD size = 0;
        if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        if (!IsCopiedType(type) || size > destinationBytes || (type == REG_DWORD && size != sizeof(DWORD)))
            return false;
        copied = size;
        DWORD copiedType = REG_NONE;
        // A value changed in between (grown, or of another type) is not taken.
        if (RegQueryValueExW(key, valueName, nullptr, &copiedType, destination, &copied) != ERROR_SUCCESS ||
            copiedType != type || copied > destinationBytes || (type == REG_DWORD && copied != sizeof(DWORD)))
            return false;
    }
    DWORD units = (copied + 1) / sizeof(wchar_t);
    if (copied % sizeof(wchar_t) != 0) {
        if (copied + 1 > destinationBytes)
            return false;   // only text has an odd size here, and it has no room left
        destination[copied] = 0;   // a lone last byte forms a unit with a zero high byte
    }
    bool terminated = units > 0 && GetUnit(destination, units - 1) == 0;
    bool roomForTerminator = (units + 1) * sizeof(wchar_t) <= destinationBytes;
    if (IsTextType(type) && !terminated && !roomForTerminator)
        return false;
    if (!terminated && roomForTerminator)
        SetUnit(destination, units, 0);
    return true;
}

// The default text, cut to the destination and terminated; nothing when the
// default is the destination itself (a number left as it was).
void CopyDefault(BYTE* destination, const wchar_t* defaultText, DWORD destinationBytes) {
    if (static_cast<const void*>(destination) == static_cast<const void*>(defaultText))
        return;
    if (destinationBytes < sizeof(wchar_t))
        return;
    const wchar_t* text = defaultText != nullptr ? defaultText : L"";
    size_t maxUnits = destinationBytes / sizeof(wchar_t) - 1;
    size_t units = std::wcslen(text);
    if (units > maxUnits) {
        // Never half of a surrogate pair at the end.
        units = maxUnits;
        if (units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF && text[units] >= 0xDC00 &&
            text[units] <= 0xDFFF)
            --units;
    }
    std::memmove(destination, text, units * sizeof(wchar_t));
    SetUnit(destination, static_cast<DWORD>(units), 0);
}

void CreateFolderIfMissing(const CZV_WideText& folder) {
    if (GetFileAttributesW(ZV_AsWide(folder.c_str())) == INVALID_FILE_ATTRIBUTES)
        CreateDirectoryW(ZV_AsWide(folder.c_str()), nullptr);   // a failure shows at the caller's file access
}

// The roaming application-data folder as the shell named it, ending in '\'.
// Asking the shell costs it several registry reads and a registry write on
// every call, and the answer does not change while the process runs; an
// answer of none is not kept, so the next call asks again.
SRWLOCK g_appDataLock = SRWLOCK_INIT;
CZV_WideText g_appDataFolder;   // empty until the shell named a folder

CZV_WideText AppDataFolder() {
    AcquireSRWLockExclusive(&g_appDataLock);
    if (g_appDataFolder.IsEmpty()) {
        wchar_t buffer[MAX_PATH] = {};
        if (SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, FALSE)) {
            buffer[MAX_PATH - 1] = 0;
            CZV_WideText folder(ZV_AsU16(buffer));
            if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'\\')
                folder += u'\\';
            g_appDataFolder = folder;
        }
    }
    // A copy of its own: the kept text's count is a plain counter, not to be
    // shared between threads.
    CZV_WideText folder(g_appDataFolder.c_str(), g_appDataFolder.GetLength());
    ReleaseSRWLockExclusive(&g_appDataLock);
    return folder;
}

}  // namespace

CZV_WideText CFunctionUtility::GetInstallPath() {
    return GetInstallPathAndValue(nullptr, nullptr, nullptr);
}

CZV_WideText CFunctionUtility::GetInstallPathAndValue(const wchar_t* valueName, wchar_t* destination,
                                                      const wchar_t* defaultText) {
    wchar_t buffer[MAX_PATH] = {};
    CRegistryKeyOwner key;
    const bool opened = OpenOrCreateKey(HKEY_LOCAL_MACHINE, kInstallKeyPath, KEY_QUERY_VALUE, key);
    if (destination != nullptr) {
        BYTE* bytes = reinterpret_cast<BYTE*>(destination);
        if (!opened || !ReadRawValue(key.get(), valueName, bytes, ZVR_REGISTRY_TEXT_BYTES, true))
            CopyDefault(bytes, defaultText, ZVR_REGISTRY_TEXT_BYTES);
    }
    if (opened) {
        if (!ReadRawValue(key.get(), kInstallPathValue, reinterpret_cast<BYTE*>(buffer), sizeof buffer, true))
            std::memset(buffer, 0, sizeof buffer);
        key.reset();
    }
    // Whatever the registry held, the path ends inside the buffer.
    if (wcsnlen(buffer, MAX_PATH) == MAX_PATH)
        std::memset(buffer, 0, sizeof buffer);
    CZV_WideText path(ZV_AsU16(buffer));
    int32_t length = path.GetLength();
    if (length == 0 || (path[length - 1] != u'\\' && path[length - 1] != u'/'))
        path += u'\\';
    return path;
}

CZV_WideText CFunctionUtility::GetUserDataFolder() {
    // Without an application-data folder there is no sensible place: an
    // empty base would put the folders at the root of the current drive.
    CZV_WideText folder = AppDataFolder();
    if (folder.IsEmpty())
        return folder;
    folder += u"Zarvo Software\\";
    const CZV_WideText vendorFolder = folder;
    folder += u"Zarvo PDF Creator\\";
    // Both levels are there when the inner one is; otherwise each missing
    // level is created.
    if (GetFileAttributesW(ZV_AsWide(folder.c_str())) == INVALID_FILE_ATTRIBUTES) {
        CreateFolderIfMissing(vendorFolder);
        CreateFolderIfMissing(folder);
    }
    return folder;
}

int CFunctionUtility::ReadRegistryValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName,
                                        void* destination, const wchar_t* defaultText,
                                        DWORD destinationBytes) {
    if (destination == nullptr)
        return 0;
    return CRegistryValueReader(root, keyPath).Read(valueName, destination, defaultText, destinationBytes);
}

CRegistryValueReader::CRegistryValueReader(HKEY root, const wchar_t* keyPath) {
    if (!OpenOrCreateKey(root, keyPath, KEY_QUERY_VALUE, m_key))
        m_key.reset();
}

int CRegistryValueReader::Read(const wchar_t* valueName, void* destination, const wchar_t* defaultText,
                               DWORD destinationBytes) {
    if (destination == nullptr)
        return 0;
    if (destinationBytes == 0)
        destinationBytes = destination == defaultText ? sizeof(DWORD) : ZVR_REGISTRY_TEXT_BYTES;
    BYTE* bytes = static_cast<BYTE*>(destination);
    // A number read onto its own default must stay as it is when the value
    // is not taken; any other destination receives the default then.
    const bool destinationIsScratch = destination != defaultText;
    if (m_key && ReadRawValue(m_key.get(), valueName, bytes, destinationBytes, destinationIsScratch))
        return 1;
    CopyDefault(bytes, defaultText, destinationBytes);
    return 0;
}

int CFunctionUtility::WriteRegistryValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName,
                                         const void* data, DWORD type) {
    if (data == nullptr)
        return 0;
    DWORD bytes = 0;
    if (type == REG_DWORD)
        bytes = sizeof(DWORD);
    else if (IsTextType(type))
        bytes = static_cast<DWORD>((std::wcslen(static_cast<const wchar_t*>(data)) + 1) * sizeof(wchar_t));
    else
        return 0;   // no size is known for other types
    CRegistryKeyOwner key;
    if (!OpenOrCreateKey(root, keyPath, KEY_SET_VALUE, key))
        return 0;
    RegSetValueExW(key.get(), valueName, 0, type, static_cast<const BYTE*>(data), bytes);
    return 1;
}

bool CFunctionUtility::ReadRegistryDword(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD* number) {
    if (number == nullptr)
        return false;
    CRegistryKeyOwner key;
    if (!OpenOrCreateKey(root, keyPath, KEY_QUERY_VALUE, key))
        return false;
    DWORD type = REG_NONE;
    DWORD size = sizeof(DWORD);
    DWORD stored = 0;
    // Data larger than four bytes fails the query with nothing written; a
    // smaller one, or another type, is no number.
    if (RegQueryValueExW(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(DWORD))
        return false;
    *number = stored;
    return true;
}
