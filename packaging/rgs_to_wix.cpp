// rgs_to_wix.cpp - the installer packages' registry rows from the module's
// registration scripts, so that a package writes exactly the keys and values
// the module's own registration writes.
//
//   rgs_to_wix machine|user FILE_ID FOLDER_PROPERTY OUTPUT SCRIPT...
//
// The scripts are read as the module's registrar reads them (root blocks of
// keys, "= s 'text'" and "= d number" default values, "val name = ..."
// values, ForceRemove and NoRemove marks, quotes doubled inside texts).
// %MODULE% becomes the full path of the file FILE_ID, %MODULEFOLDER% the
// folder property (Windows Installer ends it with a backslash). The roots
// are those of the registration: "machine" keeps them, "user" moves the
// classes root to HKEY_CURRENT_USER\Software\Classes and the machine root to
// HKEY_CURRENT_USER, as the per-user registration does. Every value is a row;
// a key without values or subkeys is a row of its own, created at install
// and removed with the package. OUTPUT: a WiX include of RegistryValue
// elements, in the scripts' order. Exit code 1 and a message on a script
// that does not parse (OUTPUT is then not written).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CValue {
    std::string name;   // empty: the key's default value
    bool number = false;
    std::string text;
};

struct CKey {
    std::string name;
    std::vector<CValue> values;
    std::vector<CKey> subkeys;
};

struct CRoot {
    std::string name;   // HKCR, HKLM or HKCU
    std::vector<CKey> keys;
};

enum class EKind { End, Open, Close, Equals, Word, Text, Error };

struct CToken {
    EKind kind = EKind::End;
    std::string text;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The registrar's lexer: a brace is a delimiter only when a blank or the end
// follows it, so "{GUID}" is a word.
class CLexer {
public:
    explicit CLexer(const std::string& text) : m_text(text) {}
    CToken Next() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
        CToken token;
        if (m_pos >= m_text.size()) return token;
        char c = m_text[m_pos];
        if ((c == '{' || c == '}') && (m_pos + 1 >= m_text.size() || IsBlank(m_text[m_pos + 1]))) {
            ++m_pos;
            token.kind = c == '{' ? EKind::Open : EKind::Close;
            return token;
        }
        if (c == '=') {
            ++m_pos;
            token.kind = EKind::Equals;
            return token;
        }
        if (c == '\'') {
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size()) {
                    token.kind = EKind::Error;
                    return token;
                }
                char t = m_text[m_pos++];
                if (t == '\'') {
                    if (m_pos < m_text.size() && m_text[m_pos] == '\'') {
                        token.text += '\'';
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                token.text += t;
            }
            token.kind = EKind::Text;
            return token;
        }
        while (m_pos < m_text.size() && !IsBlank(m_text[m_pos]) && m_text[m_pos] != '=' && m_text[m_pos] != '\'')
            token.text += m_text[m_pos++];
        token.kind = EKind::Word;
        return token;
    }

private:
    const std::string& m_text;
    size_t m_pos = 0;
};

bool SameNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

class CParser {
public:
    explicit CParser(const std::string& text) : m_lexer(text) { Advance(); }

    bool Parse(std::vector<CRoot>& out) {
        while (m_token.kind != EKind::End) {
            if (m_token.kind != EKind::Word) return false;
            CRoot root;
            if (SameNoCase(m_token.text, "HKCR") || SameNoCase(m_token.text, "HKEY_CLASSES_ROOT"))
                root.name = "HKCR";
            else if (SameNoCase(m_token.text, "HKLM") || SameNoCase(m_token.text, "HKEY_LOCAL_MACHINE"))
                root.name = "HKLM";
            else if (SameNoCase(m_token.text, "HKCU") || SameNoCase(m_token.text, "HKEY_CURRENT_USER"))
                root.name = "HKCU";
            else
                return false;
            Advance();
            if (m_token.kind != EKind::Open) return false;
            Advance();
            if (!ParseBlock(root.keys, nullptr)) return false;
            out.push_back(std::move(root));
        }
        return true;
    }

private:
    void Advance() { m_token = m_lexer.Next(); }

    bool ParseBlock(std::vector<CKey>& keys, CKey* owner) {
        for (;;) {
            if (m_token.kind == EKind::Close) {
                Advance();
                return true;
            }
            if (m_token.kind != EKind::Word) return false;
            if (SameNoCase(m_token.text, "val")) {
                if (!owner) return false;
                Advance();
                if (m_token.kind != EKind::Word && m_token.kind != EKind::Text) return false;
                CValue value;
                value.name = m_token.text;
                if (value.name.empty()) return false;
                Advance();
                if (m_token.kind != EKind::Equals) return false;
                Advance();
                if (!ParseData(value)) return false;
                owner->values.push_back(std::move(value));
                continue;
            }
            // The marks decide only what removal does; a package removes
            // what it wrote.
            if (SameNoCase(m_token.text, "ForceRemove") || SameNoCase(m_token.text, "NoRemove")) Advance();
            if (m_token.kind != EKind::Word && m_token.kind != EKind::Text) return false;
            CKey key;
            key.name = m_token.text;
            if (key.name.empty() || key.name.find('\\') != std::string::npos) return false;
            Advance();
            if (m_token.kind == EKind::Equals) {
                Advance();
                CValue value;
                if (!ParseData(value)) return false;
                key.values.push_back(std::move(value));
            }
            if (m_token.kind == EKind::Open) {
                Advance();
                if (!ParseBlock(key.subkeys, &key)) return false;
            }
            keys.push_back(std::move(key));
        }
    }

    bool ParseData(CValue& value) {
        if (m_token.kind != EKind::Word) return false;
        std::string kind = m_token.text;
        Advance();
        if (SameNoCase(kind, "s")) {
            if (m_token.kind != EKind::Text) return false;
            value.text = m_token.text;
            Advance();
            return true;
        }
        if (SameNoCase(kind, "d")) {
            if (m_token.kind != EKind::Text && m_token.kind != EKind::Word) return false;
            const std::string& digits = m_token.text;
            if (digits.empty() || digits.size() > 10) return false;
            unsigned long long n = 0;
            for (char c : digits) {
                if (c < '0' || c > '9') return false;
                n = n * 10 + static_cast<unsigned>(c - '0');
            }
            if (n > 0xFFFFFFFFull) return false;
            value.number = true;
            value.text = std::to_string(n);
            Advance();
            return true;
        }
        return false;
    }

    CLexer m_lexer;
    CToken m_token;
};

// Windows Installer reads the Key and Value columns as formatted text:
// brackets are escaped, and a text starting with '#' would be taken for a
// number.
std::string Formatted(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '[') out += "[\\[]";
        else if (c == ']') out += "[\\]]";
        else out += c;
    }
    return out;
}

std::string Xml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

class CWriter {
public:
    CWriter(const std::string& fileReference, const std::string& folderReference)
        : m_file(fileReference), m_folder(folderReference) {}

    // A text of the script as a formatted value: the variables become
    // references, everything else is escaped.
    std::string Expand(const std::string& text) const {
        static const std::string kFolder = "%MODULEFOLDER%", kModule = "%MODULE%";
        std::string out, plain;
        for (size_t pos = 0; pos < text.size();) {
            if (text.compare(pos, kFolder.size(), kFolder) == 0) {
                out += Formatted(plain) + m_folder;
                plain.clear();
                pos += kFolder.size();
            } else if (text.compare(pos, kModule.size(), kModule) == 0) {
                out += Formatted(plain) + m_file;
                plain.clear();
                pos += kModule.size();
            } else {
                plain += text[pos++];
            }
        }
        return out + Formatted(plain);
    }

    void Key(const std::string& root, const std::string& path, const CKey& key) {
        const std::string here = path.empty() ? key.name : path + "\\" + key.name;
        for (const CValue& value : key.values) {
            std::string data = value.number ? value.text : Expand(value.text);
            if (!value.number && !data.empty() && data[0] == '#') data = "#" + data;
            m_out << "  <RegistryValue Root=\"" << root << "\" Key=\"" << Xml(Formatted(here)) << "\"";
            if (!value.name.empty()) m_out << " Name=\"" << Xml(Formatted(value.name)) << "\"";
            m_out << " Type=\"" << (value.number ? "integer" : "string") << "\" Value=\"" << Xml(data)
                  << "\"/>\n";
        }
        if (key.values.empty() && key.subkeys.empty())
            m_out << "  <RegistryValue Root=\"" << root << "\" Key=\"" << Xml(Formatted(here))
                  << "\" Name=\"*\" Type=\"string\" Value=\"\"/>\n";
        for (const CKey& subkey : key.subkeys) Key(root, here, subkey);
    }

    std::string Text() const { return m_out.str(); }

private:
    std::string m_file, m_folder;
    std::ostringstream m_out;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || (std::string(argv[1]) != "machine" && std::string(argv[1]) != "user")) {
        std::fprintf(stderr, "usage: rgs_to_wix machine|user FILE_ID FOLDER_PROPERTY OUTPUT SCRIPT...\n");
        return 2;
    }
    const bool user = std::string(argv[1]) == "user";
    CWriter writer(std::string("[#") + argv[2] + "]", std::string("[") + argv[3] + "]");
    for (int i = 5; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "rgs_to_wix: cannot read %s\n", argv[i]);
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        const std::string script = text.str();
        std::vector<CRoot> roots;
        CParser parser(script);
        if (!parser.Parse(roots)) {
            std::fprintf(stderr, "rgs_to_wix: %s does not parse\n", argv[i]);
            return 1;
        }
        for (const CRoot& root : roots) {
            std::string name = root.name, prefix;
            if (user) {
                if (name == "HKCR") prefix = "Software\\Classes";
                name = "HKCU";
            }
            for (const CKey& key : root.keys) writer.Key(name, prefix, key);
        }
    }
    std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<!-- Generated from the module's registration scripts; do not edit. -->\n"
        << "<Include>\n"
        << writer.Text() << "</Include>\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "rgs_to_wix: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
