// functionutility_test_support.h - outside state for the registry and folder
// tests: registry values written, read and deleted as raw bytes, a key put
// back as it was, a turn on the real product key, and a predefined root
// redirected to a private key.
#ifndef ZVR_TESTS_WIN_FUNCTIONUTILITY_SUPPORT_H
#define ZVR_TESTS_WIN_FUNCTIONUTILITY_SUPPORT_H

#include <windows.h>

#include <string>
#include <vector>

#include "zvcrt/zv_basic.h"

std::wstring ToStd(const CZV_WideText& text);
// A text's UTF-16 bytes, with its terminator unless told otherwise.
std::vector<BYTE> TextBytes(const std::wstring& text, bool terminator = true);
std::vector<BYTE> DwordBytes(DWORD value);
// Raw bytes of units (no terminator added), cut or padded to bytes.
std::vector<BYTE> UnitBytes(wchar_t unit, size_t bytes);

bool KeyExists(HKEY root, const wchar_t* path);
// Creates the key when missing and stores data exactly, as type.
void SetValue(HKEY root, const wchar_t* path, const wchar_t* name, DWORD type, const std::vector<BYTE>& data);
void DeleteValue(HKEY root, const wchar_t* path, const wchar_t* name);

struct StoredValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

StoredValue QueryValue(HKEY root, const wchar_t* path, const wchar_t* name);

// Every value of a key, and whether the key and its parent existed, put back
// as they were afterwards.
class CKeySnapshot {
public:
    CKeySnapshot(HKEY root, std::wstring path, std::wstring parentPath)
        : m_root(root), m_path(std::move(path)), m_parentPath(std::move(parentPath)) {
        m_parentExisted = m_parentPath.empty() || KeyExists(m_root, m_parentPath.c_str());
        HKEY key = nullptr;
        m_existed = RegOpenKeyExW(m_root, m_path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (!m_existed)
            return;
        for (DWORD index = 0;; ++index) {
            wchar_t name[16384];
            DWORD nameLength = 16384, type = 0, size = 0;
            if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
                break;
            Saved saved{name, {}};
            saved.value = QueryValue(m_root, m_path.c_str(), name);
            m_values.push_back(saved);
        }
        RegCloseKey(key);
    }
    ~CKeySnapshot() {
        if (!m_parentExisted) {
            RegDeleteTreeW(m_root, m_parentPath.c_str());
            return;
        }
        if (!m_existed) {
            RegDeleteTreeW(m_root, m_path.c_str());
            return;
        }
        HKEY key = nullptr;
        if (RegCreateKeyExW(m_root, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        // Values added meanwhile go; the saved ones come back.
        for (;;) {
            wchar_t name[16384];
            DWORD nameLength = 16384;
            if (RegEnumValueW(key, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            if (RegDeleteValueW(key, name) != ERROR_SUCCESS)
                break;
        }
        for (const Saved& saved : m_values)
            RegSetValueExW(key, saved.name.c_str(), 0, saved.value.type, saved.value.data.data(),
                           static_cast<DWORD>(saved.value.data.size()));
        RegCloseKey(key);
    }

private:
    struct Saved {
        std::wstring name;
        StoredValue value;
    };
    HKEY m_root;
    std::wstring m_path, m_parentPath;
    bool m_existed = false, m_parentExisted = false;
    std::vector<Saved> m_values;
};

// Held by the tests that change or check the real product key or the real
// shell folders, so that the test processes of this suite, run in parallel,
// take turns.
class CRealKeyTurn {
public:
    CRealKeyTurn() : m_mutex(CreateMutexW(nullptr, FALSE, L"Local\\ZvrFunctionUtilityRealProductKey")) {
        if (m_mutex != nullptr)
            WaitForSingleObject(m_mutex, 60000);
    }
    ~CRealKeyTurn() {
        if (m_mutex != nullptr) {
            ReleaseMutex(m_mutex);
            CloseHandle(m_mutex);
        }
    }
    CRealKeyTurn(const CRealKeyTurn&) = delete;
    CRealKeyTurn& operator=(const CRealKeyTurn&) = delete;

private:
    HANDLE m_mutex;
};

// Redirects a predefined root (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER) of
// this process to a private key below the real HKEY_CURRENT_USER, so tests
// can remove and rewrite the product's machine-wide key and the user's shell
// folders without touching what other test processes see. Removed afterwards.
class CRootOverride {
public:
    CRootOverride(HKEY root, const std::wstring& name) : m_root(root) {
        m_ownPath = L"Software\\ZvrTests\\Override" + std::to_wstring(GetCurrentProcessId());
        m_privatePath = m_ownPath + L"\\" + name;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, m_privatePath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &m_private, nullptr) != ERROR_SUCCESS)
            return;
        // The real HKCU stays reachable through a handle taken before the override.
        RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_ALL_ACCESS, &m_realCurrentUser);
        m_active = RegOverridePredefKey(m_root, m_private) == ERROR_SUCCESS;
    }
    ~CRootOverride() {
        if (m_active)
            RegOverridePredefKey(m_root, nullptr);
        if (m_private != nullptr)
            RegCloseKey(m_private);
        if (m_realCurrentUser != nullptr) {
            RegDeleteTreeW(m_realCurrentUser, m_ownPath.c_str());
            RegDeleteKeyW(m_realCurrentUser, L"Software\\ZvrTests");   // only when empty
            RegCloseKey(m_realCurrentUser);
        }
    }
    bool Active() const { return m_active; }

private:
    HKEY m_root;
    std::wstring m_ownPath, m_privatePath;
    HKEY m_private = nullptr;
    HKEY m_realCurrentUser = nullptr;
    bool m_active = false;
};

#endif  // ZVR_TESTS_WIN_FUNCTIONUTILITY_SUPPORT_H
