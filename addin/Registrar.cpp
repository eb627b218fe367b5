// Registrar.cpp - a small registrar for the module's registration script:
// the script is read by the portable reader into a tree before anything is
// written, so a malformed script leaves the registry untouched.
#include "Registrar.h"

#include <new>
#include <vector>

#include "Owners.h"

namespace {

HKEY RootKey(ERegistrationRoot root, const CRegistrarRoots& roots) {
    switch (root) {
        case ERegistrationRoot::ClassesRoot: return roots.classesRoot;
        case ERegistrationRoot::LocalMachine: return roots.localMachine;
        case ERegistrationRoot::CurrentUser: return roots.currentUser;
    }
    return nullptr;
}

const wchar_t* Wide(const std::u16string& text) { return ZV_AsWide(text.c_str()); }

bool EqualsNoCase(const std::u16string& a, const wchar_t* b) { return _wcsicmp(Wide(a), b) == 0; }

bool IsProtectedTopLevel(const std::u16string& name) {
    static const wchar_t* const kProtected[] = {L"AppID",  L"CLSID", L"Component Categories", L"FileType",
                                                L"Interface", L"Hardware", L"Mime", L"SAM",
                                                L"SECURITY", L"SYSTEM", L"Software", L"TypeLib"};
    for (const wchar_t* p : kProtected) {
        if (EqualsNoCase(name, p)) return true;
    }
    return false;
}

LONG DeleteTree(HKEY parent, const std::u16string& name) {
    LONG rc = RegDeleteTreeW(parent, Wide(name));
    if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(parent, Wide(name));
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LONG WriteValue(HKEY key, const CBL_RegistrationValue& value) {
    const wchar_t* name = value.m_name.empty() ? nullptr : Wide(value.m_name);
    if (value.m_bNumber) {
        const DWORD number = value.m_nNumber;
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(DWORD));
    }
    DWORD bytes = static_cast<DWORD>((value.m_text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.m_text.c_str()), bytes);
}

HRESULT RegisterKey(HKEY parent, const CBL_RegistrationKey& key, bool topLevel) {
    if (key.m_bForceRemove && !(topLevel && IsProtectedTopLevel(key.m_name))) {
        LONG rc = DeleteTree(parent, key.m_name);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    }
    CRegistryKeyOwner opened;
    LONG rc = RegCreateKeyExW(parent, Wide(key.m_name), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                              nullptr, opened.put(), nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    for (const CBL_RegistrationValue& value : key.m_values) {
        rc = WriteValue(opened.get(), value);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    }
    for (const CBL_RegistrationKey& subkey : key.m_subkeys) {
        HRESULT hr = RegisterKey(opened.get(), subkey, false);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT UnregisterKey(HKEY parent, const CBL_RegistrationKey& key, bool topLevel) {
    const bool keep = key.m_bNoRemove || (topLevel && IsProtectedTopLevel(key.m_name));
    if (key.m_bForceRemove && !keep) {
        LONG rc = DeleteTree(parent, key.m_name);
        return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
    }
    CRegistryKeyOwner opened;
    LONG rc = RegOpenKeyExW(parent, Wide(key.m_name), 0, KEY_READ | KEY_WRITE, opened.put());
    if (rc == ERROR_FILE_NOT_FOUND) return S_OK;   // nothing of ours below a key that is not there
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    for (const CBL_RegistrationValue& value : key.m_values) {
        if (value.m_name.empty()) continue;   // the default value goes with its key
        rc = RegDeleteValueW(opened.get(), Wide(value.m_name));
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(rc);
    }
    for (const CBL_RegistrationKey& subkey : key.m_subkeys) {
        HRESULT hr = UnregisterKey(opened.get(), subkey, false);
        if (FAILED(hr)) return hr;
    }
    if (keep) return S_OK;
    DWORD subkeys = 0;
    rc = RegQueryInfoKeyW(opened.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    opened.reset();
    if (subkeys != 0) return S_OK;
    rc = RegDeleteKeyW(parent, Wide(key.m_name));
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

}  // namespace

std::wstring ExpandRegistrationVariables(const std::wstring& script, const CBL_ScriptVariable* variables,
                                         size_t count) {
    std::u16string expanded;
    if (!ExpandScriptVariables(ScriptView(script), variables, count, expanded)) throw std::bad_alloc();
    return std::wstring(ZV_AsWide(expanded.c_str()), expanded.size());
}

std::wstring ExpandModulePath(const std::wstring& script, const std::wstring& modulePath) {
    const CBL_ScriptVariable variables[] = {{ZVR_MODULE_VARIABLE, ScriptView(modulePath)}};
    return ExpandRegistrationVariables(script, variables, 1);
}

HRESULT RunExpandedRegistrationScript(const std::wstring& script, ERegistrarMode mode, const CRegistrarRoots& roots) {
    try {
        std::vector<CBL_RegistrationBlock> blocks;
        switch (ParseRegistrationScript(ScriptView(script), blocks)) {
            case ERegistrationParse::Parsed: break;
            case ERegistrationParse::Malformed: return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
            case ERegistrationParse::OutOfMemory: return E_OUTOFMEMORY;
        }
        // A root that stands for no key is refused before anything is written.
        for (const CBL_RegistrationBlock& block : blocks) {
            if (!RootKey(block.m_root, roots)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        }
        for (const CBL_RegistrationBlock& block : blocks) {
            const HKEY root = RootKey(block.m_root, roots);
            for (const CBL_RegistrationKey& key : block.m_keys) {
                HRESULT hr = mode == ERegistrarMode::Register ? RegisterKey(root, key, true)
                                                              : UnregisterKey(root, key, true);
                if (FAILED(hr)) return hr;
            }
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RunRegistrationScript(const std::wstring& script, ERegistrarMode mode, const std::wstring& modulePath,
                              const CRegistrarRoots& roots) {
    try {
        return RunExpandedRegistrationScript(ExpandModulePath(script, modulePath), mode, roots);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LoadRegistrationScript(HMODULE module, int id, std::wstring& script) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"REGISTRY");
    if (!found) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    DWORD bytes = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const char* text = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!text || bytes == 0 || bytes > 0x7FFFFFFF) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(bytes), nullptr, 0);
    if (units <= 0) return HRESULT_FROM_WIN32(GetLastError());
    try {
        script.assign(static_cast<size_t>(units), L'\0');
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(bytes), &script[0], units);
    return S_OK;
}
