// standard_user.cpp - refusing an add-in's creation of machine keys.
#include "standard_user.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex g_refusedLock;
std::vector<std::wstring> g_refused;

LSTATUS WINAPI RefusingCreateKey(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                 REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                 LPDWORD disposition) {
    if (root != HKEY_LOCAL_MACHINE)
        return RegCreateKeyExW(root, subKey, reserved, keyClass, options, access, security, result, disposition);
    LSTATUS status = RegOpenKeyExW(root, subKey, 0, access, result);
    if (status == ERROR_SUCCESS) {
        if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
        return status;
    }
    if (result) *result = nullptr;
    std::lock_guard<std::mutex> hold(g_refusedLock);
    g_refused.push_back(subKey ? subKey : L"");
    return ERROR_ACCESS_DENIED;
}

// The module's import address table slot of advapi32's RegCreateKeyExW.
void** FindImport(HMODULE module) {
    auto base = reinterpret_cast<BYTE*>(module);
    auto dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return nullptr;
    for (auto import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); import->Name;
         ++import) {
        if (_stricmp(reinterpret_cast<const char*>(base + import->Name), "advapi32.dll") != 0) continue;
        auto names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (import->OriginalFirstThunk ? import->OriginalFirstThunk : import->FirstThunk));
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "RegCreateKeyExW") == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

}  // namespace

bool RefuseMachineKeysFor(const std::wstring& path) {
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return false;
    void** slot = FindImport(module);
    if (!slot) return false;
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return false;
    *slot = reinterpret_cast<void*>(&RefusingCreateKey);
    VirtualProtect(slot, sizeof *slot, old, &old);
    return true;
}

std::vector<std::wstring> RefusedMachineKeys() {
    std::lock_guard<std::mutex> hold(g_refusedLock);
    return g_refused;
}
