// rgs_to_wix.cpp - the installer packages' registry rows from the module's
// registration scripts, so that a package writes exactly the keys and values
// the module's own registration writes.
//
//   rgs_to_wix machine|machine32|user FILE_ID FOLDER_PROPERTY OUTPUT [--key-path=KEY] SCRIPT...
//
// The scripts are read, as ASCII text, by the module's own script reader
// (src/core). %MODULE% becomes the full path of the file FILE_ID,
// %MODULEFOLDER% the folder property (Windows Installer ends it with a
// backslash). The roots
// are those of the registration: "machine" keeps them, "user" moves the
// classes root to HKEY_CURRENT_USER\Software\Classes and the machine root to
// HKEY_CURRENT_USER, as the per-user registration does; "machine32" writes
// only the keys below the classes root's Interface, which the system's
// type-library registration writes into the 32-bit view of the registry too
// (a package writes them there from a 32-bit component). Every value is a row;
// a key without values or subkeys is a row of its own, created at install
// and removed with the package. OUTPUT: a WiX include of RegistryValue
// elements, in the scripts' order. --key-path marks the first row of the key
// KEY (its path below the root, as written) as its component's key path.
// Exit code 1 and a message on a script
// that does not parse or is not ASCII (OUTPUT is then not written).
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "RegistrationScript.h"

namespace {

// The module reads its scripts in the system's ANSI code page, which the
// build machine cannot know; only ASCII reads the same everywhere.
bool WidenAscii(const std::string& bytes, std::u16string& text) {
    text.clear();
    for (char byte : bytes) {
        const unsigned char unit = static_cast<unsigned char>(byte);
        if (unit > 0x7F) return false;
        text += static_cast<char16_t>(unit);
    }
    return true;
}

std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t unit : text) out += static_cast<char>(unit);
    return out;
}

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

// Registry names compare without regard to ASCII case.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

class CWriter {
public:
    CWriter(const std::string& fileReference, const std::string& folderReference, const std::string& keyPath)
        : m_file(fileReference), m_folder(folderReference), m_keyPath(keyPath) {}

    // A text of the script as a formatted value: the variables become
    // references, everything else is escaped.
    std::string Expand(const std::u16string& text) const {
            const CBL_ScriptVariable variables[] = {{ZVR_MODULE_FOLDER_VARIABLE, {}}, {ZVR_MODULE_VARIABLE, {}}};
        std::vector<CBL_ScriptTextRun> runs;
        if (!SplitScriptVariables(text, variables, 2, runs)) throw std::bad_alloc();
        std::string out;
        for (const CBL_ScriptTextRun& run : runs) {
            if (run.m_nVariable == 0) out += m_folder;
            else if (run.m_nVariable == 1) out += m_file;
            else out += Formatted(Narrow(run.m_text));
        }
        return out;
    }

    // The marks decide only what removal does; a package removes what it
    // wrote.
    void Key(const std::string& root, const std::string& path, const CBL_RegistrationKey& key) {
        const std::string name = Narrow(key.m_name);
        const std::string here = path.empty() ? name : path + "\\" + name;
        for (const CBL_RegistrationValue& value : key.m_values) {
            std::string data = value.m_bNumber ? std::to_string(value.m_nNumber) : Expand(value.m_text);
            if (!value.m_bNumber && !data.empty() && data[0] == '#') data = "#" + data;
            m_out << "  <RegistryValue Root=\"" << root << "\" Key=\"" << Xml(Formatted(here)) << "\"";
            if (!value.m_name.empty()) m_out << " Name=\"" << Xml(Formatted(Narrow(value.m_name))) << "\"";
            m_out << " Type=\"" << (value.m_bNumber ? "integer" : "string") << "\" Value=\"" << Xml(data) << "\""
                  << KeyPath(here) << "/>\n";
        }
        if (key.m_values.empty() && key.m_subkeys.empty())
            m_out << "  <RegistryValue Root=\"" << root << "\" Key=\"" << Xml(Formatted(here))
                  << "\" Name=\"*\" Type=\"string\" Value=\"\"" << KeyPath(here) << "/>\n";
        for (const CBL_RegistrationKey& subkey : key.m_subkeys) Key(root, here, subkey);
    }

    std::string Text() const { return m_out.str(); }
    bool KeyPathWritten() const { return m_bKeyPathWritten; }

private:
    // The attribute that makes the row the component's key path: on the
    // first row of the key asked for, once.
    std::string KeyPath(const std::string& key) {
        if (m_keyPath.empty() || m_bKeyPathWritten || !SameName(key, m_keyPath)) return "";
        m_bKeyPathWritten = true;
        return " KeyPath=\"yes\"";
    }

    std::string m_file, m_folder, m_keyPath;
    bool m_bKeyPathWritten = false;
    std::ostringstream m_out;
};

const char* RootName(ERegistrationRoot root) {
    switch (root) {
        case ERegistrationRoot::ClassesRoot: return "HKCR";
        case ERegistrationRoot::LocalMachine: return "HKLM";
        case ERegistrationRoot::CurrentUser: return "HKCU";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scope = argc > 1 ? argv[1] : "";
    int first = 5;
    std::string keyPath;
    const std::string keyPathOption = "--key-path=";
    if (argc > first && std::string(argv[first]).compare(0, keyPathOption.size(), keyPathOption) == 0) {
        keyPath = argv[first++] + keyPathOption.size();
    }
    if (argc <= first || (scope != "machine" && scope != "machine32" && scope != "user")) {
        std::fprintf(stderr,
                     "usage: rgs_to_wix machine|machine32|user FILE_ID FOLDER_PROPERTY OUTPUT [--key-path=KEY] "
                     "SCRIPT...\n");
        return 2;
    }
    const bool user = scope == "user", interfacesOnly = scope == "machine32";
    CWriter writer(std::string("[#") + argv[2] + "]", std::string("[") + argv[3] + "]", keyPath);
    for (int i = first; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "rgs_to_wix: cannot read %s\n", argv[i]);
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::u16string script;
        if (!WidenAscii(text.str(), script)) {
            std::fprintf(stderr, "rgs_to_wix: %s holds a byte beyond ASCII\n", argv[i]);
            return 1;
        }
        std::vector<CBL_RegistrationBlock> blocks;
        const ERegistrationParse parse = ParseRegistrationScript(script, blocks);
        if (parse != ERegistrationParse::Parsed) {
            std::fprintf(stderr, "rgs_to_wix: %s %s\n", argv[i],
                         parse == ERegistrationParse::Malformed ? "does not parse" : "is too large to read");
            return 1;
        }
        for (const CBL_RegistrationBlock& block : blocks) {
            std::string name = RootName(block.m_root), prefix;
            if (user) {
                if (block.m_root == ERegistrationRoot::ClassesRoot) prefix = "Software\\Classes";
                name = "HKCU";
            }
            for (const CBL_RegistrationKey& key : block.m_keys) {
                if (interfacesOnly && (block.m_root != ERegistrationRoot::ClassesRoot ||
                                       !SameName(Narrow(key.m_name), "Interface")))
                    continue;
                writer.Key(name, prefix, key);
            }
        }
    }
    if (!keyPath.empty() && !writer.KeyPathWritten()) {
        std::fprintf(stderr, "rgs_to_wix: no row of the key %s for the key path\n", keyPath.c_str());
        return 1;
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
