// Registration scripts: one reader of the text, and the module variables.
//
// The script is read completely before anyone acts on it, so a script that
// does not parse is refused as a whole.
#include "RegistrationScript.h"

#include <new>
#include <utility>

#include "DecimalText.h"

namespace {

enum class ETokenKind { End, Open, Close, Equals, Word, Text, Error };

struct CToken {
    ETokenKind m_kind = ETokenKind::End;
    std::u16string m_text;
};

bool IsBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}

char16_t AsciiLower(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

bool IsKeyword(std::u16string_view text, std::u16string_view keyword) {
    if (text.size() != keyword.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (AsciiLower(text[i]) != AsciiLower(keyword[i]))
            return false;
    }
    return true;
}

class CScriptLexer {
public:
    explicit CScriptLexer(std::u16string_view script) : m_text(script) {}

    // The next token; an unterminated text is an Error token.
    CToken Next() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos]))
            ++m_pos;
        CToken token;
        if (m_pos >= m_text.size())
            return token;
        const char16_t unit = m_text[m_pos];
        if ((unit == u'{' || unit == u'}') && (m_pos + 1 >= m_text.size() || IsBlank(m_text[m_pos + 1]))) {
            ++m_pos;
            token.m_kind = unit == u'{' ? ETokenKind::Open : ETokenKind::Close;
            return token;
        }
        if (unit == u'=') {
            ++m_pos;
            token.m_kind = ETokenKind::Equals;
            return token;
        }
        if (unit == u'\'') {
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size()) {
                    token.m_kind = ETokenKind::Error;
                    return token;
                }
                const char16_t inside = m_text[m_pos++];
                if (inside == u'\'') {
                    if (m_pos < m_text.size() && m_text[m_pos] == u'\'') {
                        token.m_text += u'\'';
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                token.m_text += inside;
            }
            token.m_kind = ETokenKind::Text;
            return token;
        }
        const size_t start = m_pos;
        while (m_pos < m_text.size() && !IsBlank(m_text[m_pos]) && m_text[m_pos] != u'=' && m_text[m_pos] != u'\'')
            ++m_pos;
        token.m_text.assign(m_text.substr(start, m_pos - start));
        token.m_kind = ETokenKind::Word;
        return token;
    }

private:
    std::u16string_view m_text;
    size_t m_pos = 0;
};

bool RootOf(std::u16string_view name, ERegistrationRoot& root) {
    if (IsKeyword(name, u"HKCR") || IsKeyword(name, u"HKEY_CLASSES_ROOT")) {
        root = ERegistrationRoot::ClassesRoot;
    } else if (IsKeyword(name, u"HKLM") || IsKeyword(name, u"HKEY_LOCAL_MACHINE")) {
        root = ERegistrationRoot::LocalMachine;
    } else if (IsKeyword(name, u"HKCU") || IsKeyword(name, u"HKEY_CURRENT_USER")) {
        root = ERegistrationRoot::CurrentUser;
    } else {
        return false;
    }
    return true;
}

// Strings and vectors may throw on allocation; ParseRegistrationScript
// turns that into its result.
class CScriptParser {
public:
    explicit CScriptParser(std::u16string_view script) : m_lexer(script) { Advance(); }

    bool Parse(std::vector<CBL_RegistrationBlock>& blocks) {
        while (m_token.m_kind != ETokenKind::End) {
            if (m_token.m_kind != ETokenKind::Word)
                return false;
            CBL_RegistrationBlock block;
            if (!RootOf(m_token.m_text, block.m_root))
                return false;
            Advance();
            if (m_token.m_kind != ETokenKind::Open)
                return false;
            Advance();
            if (!ParseBlock(block.m_keys, nullptr))
                return false;
            blocks.push_back(std::move(block));
        }
        return true;
    }

private:
    void Advance() { m_token = m_lexer.Next(); }

    bool IsName() const { return m_token.m_kind == ETokenKind::Word || m_token.m_kind == ETokenKind::Text; }

    // Entries up to and including the closing brace. Values belong to a key,
    // so a root's block (owner null) holds none.
    bool ParseBlock(std::vector<CBL_RegistrationKey>& keys, CBL_RegistrationKey* owner) {
        for (;;) {
            if (m_token.m_kind == ETokenKind::Close) {
                Advance();
                return true;
            }
            if (m_token.m_kind != ETokenKind::Word)
                return false;
            if (IsKeyword(m_token.m_text, u"val")) {
                if (!owner)
                    return false;
                Advance();
                if (!IsName() || m_token.m_text.empty())
                    return false;
                CBL_RegistrationValue value;
                value.m_name = std::move(m_token.m_text);
                Advance();
                if (m_token.m_kind != ETokenKind::Equals)
                    return false;
                Advance();
                if (!ParseData(value))
                    return false;
                owner->m_values.push_back(std::move(value));
                continue;
            }
            CBL_RegistrationKey key;
            if (IsKeyword(m_token.m_text, u"ForceRemove")) {
                key.m_bForceRemove = true;
                Advance();
            } else if (IsKeyword(m_token.m_text, u"NoRemove")) {
                key.m_bNoRemove = true;
                Advance();
            }
            if (!IsName() || m_token.m_text.empty() || m_token.m_text.find(u'\\') != std::u16string::npos)
                return false;
            key.m_name = std::move(m_token.m_text);
            Advance();
            if (m_token.m_kind == ETokenKind::Equals) {
                Advance();
                CBL_RegistrationValue value;
                if (!ParseData(value))
                    return false;
                key.m_values.push_back(std::move(value));
            }
            if (m_token.m_kind == ETokenKind::Open) {
                Advance();
                if (!ParseBlock(key.m_subkeys, &key))
                    return false;
            }
            keys.push_back(std::move(key));
        }
    }

    // "s 'text'", "d number" or "d 'number'".
    bool ParseData(CBL_RegistrationValue& value) {
        if (m_token.m_kind != ETokenKind::Word)
            return false;
        const bool text = IsKeyword(m_token.m_text, u"s");
        const bool number = IsKeyword(m_token.m_text, u"d");
        if (!text && !number)
            return false;
        Advance();
        if (text) {
            if (m_token.m_kind != ETokenKind::Text)
                return false;
            value.m_text = std::move(m_token.m_text);
        } else {
            if (!IsName())
                return false;
            const std::u16string& digits = m_token.m_text;
            if (digits.size() > static_cast<size_t>(INT32_MAX) ||
                !ParseWholeUnsigned32(CZV_WideSpan(digits.data(), static_cast<int32_t>(digits.size())),
                                      &value.m_nNumber))
                return false;
            value.m_bNumber = true;
        }
        Advance();
        return true;
    }

    CScriptLexer m_lexer;
    CToken m_token;
};

// The variable whose name starts at text[at]; -1 when none.
int32_t VariableAt(std::u16string_view text, size_t at, const CBL_ScriptVariable* variables, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const std::u16string_view name = variables[i].m_name;
        if (!name.empty() && text.compare(at, name.size(), name) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

ERegistrationParse ParseRegistrationScript(std::u16string_view script,
                                           std::vector<CBL_RegistrationBlock>& blocks) noexcept {
    try {
        std::vector<CBL_RegistrationBlock> parsed;
        CScriptParser parser(script);
        if (!parser.Parse(parsed))
            return ERegistrationParse::Malformed;
        blocks = std::move(parsed);
        return ERegistrationParse::Parsed;
    } catch (const std::bad_alloc&) {
        return ERegistrationParse::OutOfMemory;
    }
}

bool SplitScriptVariables(std::u16string_view text, const CBL_ScriptVariable* variables, size_t count,
                          std::vector<CBL_ScriptTextRun>& runs) noexcept {
    try {
        std::vector<CBL_ScriptTextRun> found;
        size_t literal = 0;
        size_t at = 0;
        while (at < text.size()) {
            const int32_t variable = VariableAt(text, at, variables, count);
            if (variable < 0) {
                ++at;
                continue;
            }
            if (at > literal)
                found.push_back({text.substr(literal, at - literal), -1});
            const size_t length = variables[variable].m_name.size();
            found.push_back({text.substr(at, length), variable});
            at += length;
            literal = at;
        }
        if (text.size() > literal)
            found.push_back({text.substr(literal), -1});
        runs = std::move(found);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ExpandScriptVariables(std::u16string_view script, const CBL_ScriptVariable* variables, size_t count,
                           std::u16string& expanded) noexcept {
    try {
        std::vector<CBL_ScriptTextRun> runs;
        if (!SplitScriptVariables(script, variables, count, runs))
            return false;
        std::u16string out;
        for (const CBL_ScriptTextRun& run : runs) {
            if (run.m_nVariable < 0) {
                out.append(run.m_text);
                continue;
            }
            for (char16_t unit : variables[run.m_nVariable].m_value) {
                out += unit;
                if (unit == u'\'')
                    out += u'\'';
            }
        }
        expanded = std::move(out);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
