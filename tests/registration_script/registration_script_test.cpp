// The registration script reader and the module variables: script snippets
// and the tree they read as, the scripts that are refused, and the
// variables' replacement.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RegistrationScript.h"

namespace {

// Turns UTF-16 text into printable ASCII, so results can be compared with plain literals and read
// in a failure message. A unit outside 0x20..0x7E becomes its hexadecimal number: U+00E9 gives
// \x{E9}. It works unit by unit, so a surrogate pair gives two escapes.
std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F) {
            out += static_cast<char>(unit);
        } else {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\x{%X}", static_cast<unsigned>(unit));
            out += escaped;
        }
    }
    return out;
}

// The tree in one line: ROOT{keys}; a key as [FR |NR ]'name', its values
// in <...> ("@" for the default value, s'text' or dNUMBER), its subkeys in
// {...}.
std::string DescribeKey(const CBL_RegistrationKey& key) {
    std::string out = key.m_bForceRemove ? "FR " : key.m_bNoRemove ? "NR " : "";
    out += "'" + Narrow(key.m_name) + "'";
    if (!key.m_values.empty()) {
        out += "<";
        for (size_t i = 0; i < key.m_values.size(); ++i) {
            const CBL_RegistrationValue& value = key.m_values[i];
            if (i) out += " ";
            // An empty name can stand for the default value because the reader refuses val ''.
            // Quotes inside a text are not doubled again here, so it''s in a script shows as
            // s'it's'.
            out += value.m_name.empty() ? "@" : Narrow(value.m_name);
            out += value.m_bNumber ? "=d" + std::to_string(value.m_nNumber) : "=s'" + Narrow(value.m_text) + "'";
        }
        out += ">";
    }
    // An empty block leaves no braces, so K { } and a bare K describe alike, as 'K'. The call to
    // itself for each subkey makes the nesting of the braces that of the keys.
    if (!key.m_subkeys.empty()) {
        out += "{";
        for (size_t i = 0; i < key.m_subkeys.size(); ++i) out += (i ? " " : "") + DescribeKey(key.m_subkeys[i]);
        out += "}";
    }
    return out;
}

std::string Describe(const std::vector<CBL_RegistrationBlock>& blocks) {
    // Indexed by the numeric value of ERegistrationRoot, so the order must follow the enumeration;
    // a root added there needs an entry here, or the index runs past the end.
    static const char* const kRoots[] = {"HKCR", "HKLM", "HKCU"};
    std::string out;
    for (const CBL_RegistrationBlock& block : blocks) {
        if (!out.empty()) out += " ";
        out += kRoots[static_cast<int>(block.m_root)];
        out += "{";
        for (size_t i = 0; i < block.m_keys.size(); ++i) out += (i ? " " : "") + DescribeKey(block.m_keys[i]);
        out += "}";
    }
    return out;
}

// Each row gives a script and the line Describe must make of it. In K=s'v' { val V=d'3' } the word
// K ends at the equals sign, s'v' becomes the default value and V follows it: 'K'<@=s'v' V=d3>. A
// brace opens or closes a block when it stands as a word by itself; in {A}, x{ and }y it belongs
// to the name.
TEST(RegistrationScriptParse, SnippetsReadAsTheirTree) {
    struct Row {
        const char* name;
        const char16_t* script;
        const char* tree;
    } rows[] = {
        // The shape of the module's own class registration.
        {"class with marks and a brace-named key",
         u"HKCR\r\n{\r\n\tNoRemove CLSID\r\n\t{\r\n\t\tForceRemove {7DC507E4-D97B-41EA-843E-3E7805EE4B41} = s 'C'\r\n"
         u"\t\t{\r\n\t\t\tForceRemove Programmable\r\n\t\t\tInprocServer32 = s '%MODULE%'\r\n\t\t\t{\r\n"
         u"\t\t\t\tval ThreadingModel = s 'Apartment'\r\n\t\t\t}\r\n\t\t}\r\n\t}\r\n}\r\n",
         "HKCR{NR 'CLSID'{FR '{7DC507E4-D97B-41EA-843E-3E7805EE4B41}'<@=s'C'>{FR 'Programmable' "
         "'InprocServer32'<@=s'%MODULE%' ThreadingModel=s'Apartment'>}}}"},
        {"nothing at all", u"", ""},
        {"blanks only", u" \t\r\n", ""},
        {"long root names, any case", u"hkey_classes_root { a } HKEY_LOCAL_MACHINE { b } hkcu { c } HkLm { d }",
         "HKCR{'a'} HKLM{'b'} HKCU{'c'} HKLM{'d'}"},
        {"keywords in any case",
         u"HKCR { forceremove A NOREMOVE B K = S 'x' { VAL n = D 7 Val m = s 'y' } }",
         "HKCR{FR 'A' NR 'B' 'K'<@=s'x' n=d7 m=s'y'>}"},
        {"the default value comes first, values in script order",
         u"HKCR { K = s 'dflt' { val B = s 'b' val A = d 1 Sub } }", "HKCR{'K'<@=s'dflt' B=s'b' A=d1>{'Sub'}}"},
        {"doubled quotes, an empty text", u"HKCR { K = s 'it''s ''x''' E = s '' }",
         "HKCR{'K'<@=s'it's 'x''> 'E'<@=s''>}"},
        {"a text keeps blanks, braces and equals", u"HKCR { K = s ' { = } ' }", "HKCR{'K'<@=s' { = } '>}"},
        {"numbers: quoted, zeros in front, the largest",
         u"HKCR { K { val Q = d '42' val Z = d 007 val M = d 4294967295 val N = d 0 } }",
         "HKCR{'K'<Q=d42 Z=d7 M=d4294967295 N=d0>}"},
        {"equals and quotes end a word without blanks", u"HKCR { K=s'v' { val V=d'3' } }",
         "HKCR{'K'<@=s'v' V=d3>}"},
        {"a brace before a non-blank is part of a name", u"HKCR { {A} x{ }y }", "HKCR{'{A}' 'x{' '}y'}"},
        {"a closing brace at the very end", u"HKCR { K }", "HKCR{'K'}"},
        {"a quoted name after a mark", u"HKLM { ForceRemove 'Two words' NoRemove '%x%' }",
         "HKLM{FR 'Two words' NR '%x%'}"},
        {"a quoted value name", u"HKCR { K { val 'a b' = s 'c' } }", "HKCR{'K'<a b=s'c'>}"},
        {"after a mark a keyword is a name", u"HKCR { K { ForceRemove val NoRemove ForceRemove } }",
         "HKCR{'K'{FR 'val' NR 'ForceRemove'}}"},
        {"an empty block", u"HKCR { K { } }", "HKCR{'K'}"},
        {"blocks of one root stay apart, in order", u"HKCU { B } HKCR { A } HKCU { C }",
         "HKCU{'B'} HKCR{'A'} HKCU{'C'}"},
        {"non-ASCII units pass through", u"HKCR { K\u00e9 = s '\u20ac' }", "HKCR{'K\\x{E9}'<@=s'\\x{20AC}'>}"},
    };
    for (const Row& row : rows) {
        std::vector<CBL_RegistrationBlock> blocks;
        ASSERT_EQ(ParseRegistrationScript(row.script, blocks), ERegistrationParse::Parsed) << row.name;
        EXPECT_EQ(Describe(blocks), row.tree) << row.name;
    }
}

// Several rows sit just beyond an accepted one above. 4294967296 is one more than the largest
// number read, 2^32 - 1. In 'abc'' } the doubled quote stands for one quote, so the text runs
// unclosed to the end of the script. In HKCR {A } the brace joins the word {A, so no block opens.
TEST(RegistrationScriptParse, MalformedScriptsAreRefusedWhole) {
    struct Row {
        const char* name;
        const char16_t* script;
    } rows[] = {
        {"unterminated text", u"HKCR { A = s 'abc }"},
        {"unterminated after a doubled quote", u"HKCR { A = s 'abc'' }"},
        {"missing closing brace", u"HKCR { A { B }"},
        {"a root's block never closed", u"HKCR {"},
        {"root without a block", u"HKCR A"},
        {"root alone", u"HKCR"},
        {"unknown root", u"HKXX { A }"},
        {"quoted root", u"'HKCR' { A }"},
        {"a root's block opened without a blank", u"HKCR {A }"},
        {"stray closing brace", u"HKCR { A } }"},
        {"value outside a key", u"HKCR { val X = s 'a' }"},
        {"a default value in a root's block", u"HKCR { = s 'a' }"},
        {"unknown value type", u"HKCR { A { val X = q 'a' } }"},
        {"value type quoted", u"HKCR { A = 's' 'a' }"},
        {"text data not quoted", u"HKCR { A = s abc }"},
        {"text where a name belongs", u"HKCR { A = s }"},
        {"no data after equals", u"HKCR { A = }"},
        {"a value without equals", u"HKCR { A { val X s 'a' } }"},
        {"a value without a name", u"HKCR { A { val = s 'a' } }"},
        {"a value with an empty name", u"HKCR { A { val '' = s 'a' } }"},
        {"number with a letter", u"HKCR { A { val X = d 12a } }"},
        {"number beyond 32 bits", u"HKCR { A { val X = d 4294967296 } }"},
        {"negative number", u"HKCR { A { val X = d -1 } }"},
        {"number with a plus", u"HKCR { A { val X = d +1 } }"},
        {"number with a fraction", u"HKCR { A { val X = d 1.5 } }"},
        {"empty quoted number", u"HKCR { A { val X = d '' } }"},
        {"number with a blank inside its quotes", u"HKCR { A { val X = d ' 1' } }"},
        {"key name with a backslash", u"HKLM { ForceRemove 'A\\B' }"},
        {"key path as a word", u"HKCR { A\\B }"},
        {"empty key name", u"HKLM { NoRemove '' }"},
        {"a quoted key name without a mark", u"HKCR { 'A' }"},
        {"a mark without a name", u"HKCR { ForceRemove }"},
        {"two defaults", u"HKCR { A = s 'a' = s 'b' }"},
    };
    for (const Row& row : rows) {
        // A valid block first: it must not be handed out either.
        const std::u16string script = std::u16string(u"HKLM { Good = s 'yes' } ") + row.script;
        // One empty HKCU block is put in first to tell the outcomes apart: untouched output reads
        // HKCU{}, cleared output reads as nothing, and the valid first block would show as
        // HKLM{'Good'<@=s'yes'>}. A reader that fills the caller's vector as it goes would fail
        // here.
        std::vector<CBL_RegistrationBlock> blocks(1);
        blocks[0].m_root = ERegistrationRoot::CurrentUser;
        EXPECT_EQ(ParseRegistrationScript(script, blocks), ERegistrationParse::Malformed) << row.name;
        EXPECT_EQ(Describe(blocks), "HKCU{}") << row.name << ": what the caller held stays";
    }
}

// The length 16 is given by hand because a string built from the bare literal would stop at the
// NUL: HKCR { A } takes 10 units, the NUL one, the blank and HKXX five.
TEST(RegistrationScriptParse, AScriptIsReadUpToItsLengthNotItsTerminator) {
    // A view may stop before a NUL or hold one: only its own units count.
    const std::u16string withNul(u"HKCR { A }\0 HKXX", 16);
    std::vector<CBL_RegistrationBlock> blocks;
    EXPECT_EQ(ParseRegistrationScript(withNul, blocks), ERegistrationParse::Malformed);
    // Cut as a view and not as a new string, so that the NUL and HKXX still lie in memory right
    // behind the end the reader must respect.
    EXPECT_EQ(ParseRegistrationScript(std::u16string_view(withNul).substr(0, 10), blocks),
              ERegistrationParse::Parsed);
    EXPECT_EQ(Describe(blocks), "HKCR{'A'}");
}

// The split test relies on this order: 0 is the folder, 1 the module. Both values hold a quote so
// that its doubling shows. The names part at their eighth unit, F against %, so neither is the
// start of the other and the order cannot change which one is found.
const CBL_ScriptVariable kModuleVariables[] = {{ZVR_MODULE_FOLDER_VARIABLE, u"C:\\it's"},
                                               {ZVR_MODULE_VARIABLE, u"C:\\it's\\m.dll"}};

// A quote in a value is doubled so that the value can stand inside a quoted script text: C:\it's
// goes in as C:\it''s, which the reader takes as C:\it's again. The doubling does not depend on
// quotes around the name, as the rows without them show.
TEST(RegistrationScriptVariables, ExpansionReplacesEachNameOnce) {
    struct Row {
        const char* name;
        const char16_t* script;
        const char16_t* expanded;
    } rows[] = {
        {"none", u"A = s 'b'", u"A = s 'b'"},
        {"module, its quote doubled", u"'%MODULE%'", u"'C:\\it''s\\m.dll'"},
        {"folder", u"'%MODULEFOLDER%'", u"'C:\\it''s'"},
        {"both, side by side", u"%MODULEFOLDER%%MODULE%", u"C:\\it''sC:\\it''s\\m.dll"},
        {"at the start and the end", u"%MODULE%-%MODULE%", u"C:\\it''s\\m.dll-C:\\it''s\\m.dll"},
        {"a part of a name stays", u"%MODULE %MODULEFOLDER MODULE%", u"%MODULE %MODULEFOLDER MODULE%"},
        {"case counts", u"%module%", u"%module%"},
        {"empty", u"", u""},
    };
    for (const Row& row : rows) {
        // Filled beforehand, so a call that appends, or that leaves the string alone for an empty
        // script, is noticed.
        std::u16string expanded = u"left over";
        ASSERT_TRUE(ExpandScriptVariables(row.script, kModuleVariables, 2, expanded)) << row.name;
        EXPECT_EQ(Narrow(expanded), Narrow(row.expanded)) << row.name;
    }
}

TEST(RegistrationScriptVariables, ValuesAreNotSearchedAgainAndTheListOrderDecides) {
    // A path that holds a variable's name keeps it.
    const CBL_ScriptVariable tricky[] = {{ZVR_MODULE_VARIABLE, u"C:\\100%MODULE%"}};
    std::u16string expanded;
    // The value holds the very name it replaces, so searching the result again would go on without
    // end; the search has to continue behind the inserted value.
    ASSERT_TRUE(ExpandScriptVariables(u"'%MODULE%'", tricky, 1, expanded));
    EXPECT_EQ(Narrow(expanded), "'C:\\100%MODULE%'");

    // Where two names start at one place, the first of the list wins.
    const CBL_ScriptVariable shortFirst[] = {{u"%A", u"1"}, {u"%AB", u"2"}};
    // Both names match at the first unit. %A is taken, the search goes on behind it, and B is left
    // as plain text: 1B.
    ASSERT_TRUE(ExpandScriptVariables(u"%AB", shortFirst, 2, expanded));
    EXPECT_EQ(Narrow(expanded), "1B");
    const CBL_ScriptVariable longFirst[] = {{u"%AB", u"2"}, {u"%A", u"1"}};
    ASSERT_TRUE(ExpandScriptVariables(u"%AB%A", longFirst, 2, expanded));
    EXPECT_EQ(Narrow(expanded), "21");

    // A variable without a name is never found; an empty value removes the name.
    const CBL_ScriptVariable odd[] = {{u"", u"never"}, {u"%X%", u""}};
    // An empty name would match at each place without moving the search on, so it has to be passed
    // over.
    ASSERT_TRUE(ExpandScriptVariables(u"a%X%b", odd, 2, expanded));
    EXPECT_EQ(Narrow(expanded), "ab");
}

TEST(RegistrationScriptVariables, SplitGivesLiteralRunsAndVariablePlaces) {
    // Kept in a named string because the runs point into it and are compared with its address
    // range below.
    const std::u16string text = u"[%MODULEFOLDER%]%MODULE%%MODULE%x";
    std::vector<CBL_ScriptTextRun> runs;
    ASSERT_TRUE(SplitScriptVariables(text, kModuleVariables, 2, runs));
    std::string described;
    for (const CBL_ScriptTextRun& run : runs) {
        described += "(" + std::to_string(run.m_nVariable) + ":" + Narrow(run.m_text) + ")";
        // Every run is a piece of the text itself.
        EXPECT_GE(run.m_text.data(), text.data());
        EXPECT_LE(run.m_text.data() + run.m_text.size(), text.data() + text.size());
    }
    // -1 marks literal text; other numbers are places in the variable list. The two %MODULE% names
    // stand side by side, and no empty literal run comes between them.
    EXPECT_EQ(described, "(-1:[)(0:%MODULEFOLDER%)(-1:])(1:%MODULE%)(1:%MODULE%)(-1:x)");

    // runs still holds six entries from the call above, so the empty result shows that old ones
    // are dropped.
    ASSERT_TRUE(SplitScriptVariables(u"", kModuleVariables, 2, runs));
    EXPECT_TRUE(runs.empty()) << "an empty text has no runs";
    ASSERT_TRUE(SplitScriptVariables(u"plain", kModuleVariables, 2, runs));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].m_nVariable, -1);
    EXPECT_EQ(Narrow(runs[0].m_text), "plain");
}

}  // namespace
