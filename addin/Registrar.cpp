// Registrar.cpp - a small registrar for the module's registration script.
//
// The script is parsed completely into a tree before anything is written, so
// a malformed script leaves the registry untouched.
#include "Registrar.h"

#include <cwctype>
#include <memory>
#include <vector>

#include "DecimalText.h"
#include "Owners.h"

namespace {

struct CScriptValue {
    std::wstring name;   // empty: the key's default value
    DWORD type = REG_SZ;
    std::wstring text;
    DWORD number = 0;
};

struct CScriptKey {
    std::wstring name;
    bool forceRemove = false;
    bool noRemove = false;
    std::vector<CScriptValue> values;   // the default value first, when given
    std::vector<CScriptKey> subkeys;
};

struct CScriptRoot {
    HKEY root = nullptr;
    std::vector<CScriptKey> keys;
};

enum class ETokenKind { End, Open, Close, Equals, Word, Text, Error };

struct CToken {
    ETokenKind kind = ETokenKind::End;
    std::wstring text;
};

class CScriptLexer {
public:
    explicit CScriptLexer(const std::wstring& script) : m_text(script) {}

    CToken Next() {
        SkipBlanks();
        CToken token;
        if (m_pos >= m_text.size()) return token;
        wchar_t c = m_text[m_pos];
        // A brace followed by a blank is a block delimiter; a brace that
        // starts a longer word is part of a key name such as a GUID.
        if ((c == L'{' || c == L'}') && (m_pos + 1 >= m_text.size() || IsBlank(m_text[m_pos + 1]))) {
            ++m_pos;
            token.kind = c == L'{' ? ETokenKind::Open : ETokenKind::Close;
            return token;
        }
        if (c == L'=') {
            ++m_pos;
            token.kind = ETokenKind::Equals;
            return token;
        }
        if (c == L'\'') {
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size()) {
                    token.kind = ETokenKind::Error;   // unterminated text
                    return token;
                }
                wchar_t t = m_text[m_pos++];
                if (t == L'\'') {
                    if (m_pos < m_text.size() && m_text[m_pos] == L'\'') {
                        token.text += L'\'';
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                token.text += t;
            }
            token.kind = ETokenKind::Text;
            return token;
        }
        while (m_pos < m_text.size() && !IsBlank(m_text[m_pos]) && m_text[m_pos] != L'=' && m_text[m_pos] != L'\'') {
            token.text += m_text[m_pos++];
        }
        token.kind = ETokenKind::Word;
        return token;
    }

private:
    static bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
    void SkipBlanks() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
    }

    const std::wstring& m_text;
    size_t m_pos = 0;
};

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

class CScriptParser {
public:
    CScriptParser(const std::wstring& script, const CRegistrarRoots& roots) : m_lexer(script), m_roots(roots) {
        Advance();
    }

    bool Parse(std::vector<CScriptRoot>& out) {
        while (m_token.kind != ETokenKind::End) {
            if (m_token.kind != ETokenKind::Word) return false;
            CScriptRoot root;
            root.root = RootFor(m_token.text);
            if (!root.root) return false;
            Advance();
            if (m_token.kind != ETokenKind::Open) return false;
            Advance();
            if (!ParseBlock(root.keys, nullptr)) return false;
            out.push_back(std::move(root));
        }
        return true;
    }

private:
    HKEY RootFor(const std::wstring& name) const {
        if (EqualsNoCase(name, L"HKCR") || EqualsNoCase(name, L"HKEY_CLASSES_ROOT")) return m_roots.classesRoot;
        if (EqualsNoCase(name, L"HKLM") || EqualsNoCase(name, L"HKEY_LOCAL_MACHINE")) return m_roots.localMachine;
        if (EqualsNoCase(name, L"HKCU") || EqualsNoCase(name, L"HKEY_CURRENT_USER")) return m_roots.currentUser;
        return nullptr;
    }

    void Advance() { m_token = m_lexer.Next(); }

    // Reads entries up to and including the closing brace. Values are only
    // allowed inside a key (owner not null).
    bool ParseBlock(std::vector<CScriptKey>& keys, CScriptKey* owner) {
        for (;;) {
            if (m_token.kind == ETokenKind::Close) {
                Advance();
                return true;
            }
            if (m_token.kind != ETokenKind::Word) return false;
            if (EqualsNoCase(m_token.text, L"val")) {
                if (!owner) return false;
                Advance();
                if (m_token.kind != ETokenKind::Word && m_token.kind != ETokenKind::Text) return false;
                CScriptValue value;
                value.name = m_token.text;
                if (value.name.empty()) return false;
                Advance();
                if (m_token.kind != ETokenKind::Equals) return false;
                Advance();
                if (!ParseData(value)) return false;
                owner->values.push_back(std::move(value));
                continue;
            }
            CScriptKey key;
            if (EqualsNoCase(m_token.text, L"ForceRemove")) {
                key.forceRemove = true;
                Advance();
            } else if (EqualsNoCase(m_token.text, L"NoRemove")) {
                key.noRemove = true;
                Advance();
            }
            if (m_token.kind != ETokenKind::Word && m_token.kind != ETokenKind::Text) return false;
            key.name = m_token.text;
            if (key.name.empty() || key.name.find(L'\\') != std::wstring::npos) return false;
            Advance();
            if (m_token.kind == ETokenKind::Equals) {
                Advance();
                CScriptValue value;
                if (!ParseData(value)) return false;
                key.values.push_back(std::move(value));
            }
            if (m_token.kind == ETokenKind::Open) {
                Advance();
                if (!ParseBlock(key.subkeys, &key)) return false;
            }
            keys.push_back(std::move(key));
        }
    }

    // "s 'text'" or "d number" / "d 'number'".
    bool ParseData(CScriptValue& value) {
        if (m_token.kind != ETokenKind::Word) return false;
        std::wstring kind = m_token.text;
        Advance();
        if (EqualsNoCase(kind, L"s")) {
            if (m_token.kind != ETokenKind::Text) return false;
            value.type = REG_SZ;
            value.text = m_token.text;
            Advance();
            return true;
        }
        if (EqualsNoCase(kind, L"d")) {
            if (m_token.kind != ETokenKind::Text && m_token.kind != ETokenKind::Word) return false;
            const std::wstring& digits = m_token.text;
            uint32_t number = 0;
            if (!ParseWholeUnsigned32(CZV_WideSpan(ZV_AsU16(digits.c_str()), static_cast<int32_t>(digits.size())),
                                      &number))
                return false;
            value.type = REG_DWORD;
            value.number = number;
            Advance();
            return true;
        }
        return false;
    }

    CScriptLexer m_lexer;
    const CRegistrarRoots& m_roots;
    CToken m_token;
};

bool IsProtectedTopLevel(const std::wstring& name) {
    static const wchar_t* const kProtected[] = {L"AppID",  L"CLSID", L"Component Categories", L"FileType",
                                                L"Interface", L"Hardware", L"Mime", L"SAM",
                                                L"SECURITY", L"SYSTEM", L"Software", L"TypeLib"};
    for (const wchar_t* p : kProtected) {
        if (EqualsNoCase(name, p)) return true;
    }
    return false;
}

LONG DeleteTree(HKEY parent, const std::wstring& name) {
    LONG rc = RegDeleteTreeW(parent, name.c_str());
    if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(parent, name.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LONG WriteValue(HKEY key, const CScriptValue& value) {
    const wchar_t* name = value.name.empty() ? nullptr : value.name.c_str();
    if (value.type == REG_DWORD) {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number), sizeof(DWORD));
    }
    DWORD bytes = static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()), bytes);
}

HRESULT RegisterKey(HKEY parent, const CScriptKey& key, bool topLevel) {
    if (key.forceRemove && !(topLevel && IsProtectedTopLevel(key.name))) {
        LONG rc = DeleteTree(parent, key.name);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    }
    CRegistryKeyOwner opened;
    LONG rc = RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                              nullptr, opened.put(), nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    for (const CScriptValue& value : key.values) {
        rc = WriteValue(opened.get(), value);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    }
    for (const CScriptKey& subkey : key.subkeys) {
        HRESULT hr = RegisterKey(opened.get(), subkey, false);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT UnregisterKey(HKEY parent, const CScriptKey& key, bool topLevel) {
    const bool keep = key.noRemove || (topLevel && IsProtectedTopLevel(key.name));
    if (key.forceRemove && !keep) {
        LONG rc = DeleteTree(parent, key.name);
        return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
    }
    CRegistryKeyOwner opened;
    LONG rc = RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_READ | KEY_WRITE, opened.put());
    if (rc == ERROR_FILE_NOT_FOUND) return S_OK;   // nothing of ours below a key that is not there
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    for (const CScriptValue& value : key.values) {
        if (value.name.empty()) continue;   // the default value goes with its key
        rc = RegDeleteValueW(opened.get(), value.name.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(rc);
    }
    for (const CScriptKey& subkey : key.subkeys) {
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
    rc = RegDeleteKeyW(parent, key.name.c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

}  // namespace

std::wstring ExpandModulePath(const std::wstring& script, const std::wstring& modulePath) {
    std::wstring quoted;
    for (wchar_t c : modulePath) {
        quoted += c;
        if (c == L'\'') quoted += L'\'';
    }
    static const std::wstring kVariable = L"%MODULE%";
    std::wstring out;
    size_t pos = 0;
    for (;;) {
        size_t hit = script.find(kVariable, pos);
        if (hit == std::wstring::npos) break;
        out.append(script, pos, hit - pos);
        out += quoted;
        pos = hit + kVariable.size();
    }
    out.append(script, pos, std::wstring::npos);
    return out;
}

HRESULT RunRegistrationScript(const std::wstring& script, ERegistrarMode mode, const std::wstring& modulePath,
                              const CRegistrarRoots& roots) {
    try {
        std::wstring text = ExpandModulePath(script, modulePath);
        std::vector<CScriptRoot> tree;
        CScriptParser parser(text, roots);
        if (!parser.Parse(tree)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        for (const CScriptRoot& root : tree) {
            for (const CScriptKey& key : root.keys) {
                HRESULT hr = mode == ERegistrarMode::Register ? RegisterKey(root.root, key, true)
                                                              : UnregisterKey(root.root, key, true);
                if (FAILED(hr)) return hr;
            }
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
