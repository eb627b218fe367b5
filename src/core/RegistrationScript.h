// RegistrationScript.h - the module's registration script on plain values:
// its text read into root blocks of keys and values with their marks, and
// the module variables its texts name. The registrar that writes the keys
// and the generator of the installer packages' rows both read scripts here,
// so they cannot disagree on what a script says.
// Portable: no Windows calls, nothing thrown.
//
// Script form: root blocks "HKCR { ... }", "HKLM { ... }", "HKCU { ... }"
// (also spelt HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER);
// inside, keys "[ForceRemove|NoRemove] name [= s 'text' | = d number]
// [{ ... }]" and, inside a key only, values "val name = s 'text'" or
// "val name = d number" (the number also quoted). Tokens are separated by
// blanks (space, tab, CR, LF); a brace is a block delimiter only when a blank
// or the end follows it, so "{7DC507E4-...}" is a name. Texts are delimited
// by single quotes, a quote inside is written twice; a key's name is quoted
// only after its mark. Keywords are compared ignoring ASCII letter case.
#ifndef ZVR_SRC_CORE_REGISTRATIONSCRIPT_H
#define ZVR_SRC_CORE_REGISTRATIONSCRIPT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The variables of the module's scripts: its full path, and the folder that
// holds it.
constexpr std::u16string_view ZVR_MODULE_VARIABLE = u"%MODULE%";
constexpr std::u16string_view ZVR_MODULE_FOLDER_VARIABLE = u"%MODULEFOLDER%";

enum class ERegistrationRoot { ClassesRoot, LocalMachine, CurrentUser };

struct CBL_RegistrationValue {
    std::u16string m_name;       // empty: the key's default value
    bool m_bNumber = false;      // "d": m_nNumber holds it; "s": m_text does
    std::u16string m_text;
    uint32_t m_nNumber = 0;
};

struct CBL_RegistrationKey {
    std::u16string m_name;       // never empty, never holds a backslash
    bool m_bForceRemove = false;
    bool m_bNoRemove = false;    // at most one of the two marks
    std::vector<CBL_RegistrationValue> m_values;   // the default value first, when given
    std::vector<CBL_RegistrationKey> m_subkeys;
};

struct CBL_RegistrationBlock {
    ERegistrationRoot m_root = ERegistrationRoot::ClassesRoot;
    std::vector<CBL_RegistrationKey> m_keys;
};

enum class ERegistrationParse { Parsed, Malformed, OutOfMemory };

// Reads the whole script, blocks and keys in the script's order. Parsed:
// blocks holds them. Malformed (any part of the script does not read, a "d"
// number that is not the whole unsigned 32-bit decimal text) or
// OutOfMemory: blocks is left as it was.
ERegistrationParse ParseRegistrationScript(std::u16string_view script,
                                           std::vector<CBL_RegistrationBlock>& blocks) noexcept;

// A variable's name and what stands for it.
struct CBL_ScriptVariable {
    std::u16string_view m_name;
    std::u16string_view m_value;
};

// A run of a text: literal units, or where one of the variables stands.
struct CBL_ScriptTextRun {
    std::u16string_view m_text;  // the units of the run, inside the text split
    int32_t m_nVariable = -1;    // index of the variable named there; -1: literal
};

// text cut into literal runs and the places where a variable's name stands,
// in one pass from the left: at each place the first variable of the list
// whose name starts there wins, and the scan goes on after it. Variables with an empty
// name are never found. False (runs left as they were) when memory runs out.
bool SplitScriptVariables(std::u16string_view text, const CBL_ScriptVariable* variables, size_t count,
                          std::vector<CBL_ScriptTextRun>& runs) noexcept;

// script with every variable's name replaced by its value, single quotes of
// the value doubled (the values stand inside quoted texts); a value is not
// searched again, so a path that holds a variable's name stays as it is.
// False (expanded left as it was) when memory runs out.
bool ExpandScriptVariables(std::u16string_view script, const CBL_ScriptVariable* variables, size_t count,
                           std::u16string& expanded) noexcept;

#endif  // ZVR_SRC_CORE_REGISTRATIONSCRIPT_H
