#include "functionutility_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

std::wstring ToStd(const CZV_WideText& text) {
    return std::wstring(ZV_AsWide(text.c_str()), static_cast<size_t>(text.GetLength()));
}

std::vector<BYTE> TextBytes(const std::wstring& text, bool terminator) {
    size_t bytes = (text.size() + (terminator ? 1 : 0)) * sizeof(wchar_t);
    std::vector<BYTE> data(bytes);
    std::memcpy(data.data(), text.c_str(), bytes);
    return data;
}

std::vector<BYTE> DwordBytes(DWORD value) {
    std::vector<BYTE> data(sizeof value);
    std::memcpy(data.data(), &value, sizeof value);
    return data;
}

bool KeyExists(HKEY root, const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void SetValue(HKEY root, const wchar_t* path, const wchar_t* name, DWORD type, const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, data.empty() ? nullptr : data.data(),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void DeleteValue(HKEY root, const wchar_t* path, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
}

StoredValue QueryValue(HKEY root, const wchar_t* path, const wchar_t* name) {
    StoredValue value;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        if (RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &size) == ERROR_SUCCESS) {
            value.exists = true;
            value.data.resize(size);
        }
    }
    RegCloseKey(key);
    return value;
}

// Raw bytes of units (no terminator added), cut or padded to bytes.
std::vector<BYTE> UnitBytes(wchar_t unit, size_t bytes) {
    std::vector<BYTE> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<BYTE>(i % 2 == 0 ? unit & 0xFF : unit >> 8);
    return data;
}
