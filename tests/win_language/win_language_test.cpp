// The language object against the real registry and real files: the choice
// of the language, the language file path, loading the file, and texts by
// number from the document or from the module's own string table.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "BL_Language.h"
#include "version.h"
#include "win_language_support.h"
#include "win_language_test_ids.h"

namespace {

// Two macros are needed because ## pastes its operand unexpanded: ZVR_WIDEN2(ZVR_VERSION_TEXT)
// alone would give the name LZVR_VERSION_TEXT, while ZVR_WIDEN expands the macro to its literal
// first and then puts the L before it.
#define ZVR_WIDEN2(text) L##text
#define ZVR_WIDEN(text) ZVR_WIDEN2(text)

// A language file with the name of its language in the text of 5113.
std::string LanguageFile(const std::string& createPdf) {
    // createPdf is pasted in as it stands, so it has to be UTF-8 and free of characters that XML
    // reserves. Text 5109 carries the extra word "Caption" so that a test can tell which of the
    // two entries it was given.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<zvqLanguage>\r\n"
           "  <Strings>\r\n"
           "    <String id=\"5109\" text=\"Caption " + createPdf + "\"/>\r\n"
           "    <String id=\"5113\" text=\"" + createPdf + "\"/>\r\n"
           "  </Strings>\r\n"
           "</zvqLanguage>\r\n";
}

const char kGerman[] = "PDF erstellen";
const wchar_t kGermanWide[] = L"PDF erstellen";
const char kFrench[] = "Cr\xC3\xA9" "er un PDF";   // UTF-8 e acute
const wchar_t kFrenchWide[] = L"Cr\u00E9er un PDF";
const char kSerbian[] = "Napravi PDF";
const wchar_t kSerbianWide[] = L"Napravi PDF";

// Text id from the object, with the function result.
std::wstring TextOf(CBL_Language& language, int32_t id, int* result = nullptr, int32_t capacity = 260) {
    // The buffer is larger than the default capacity of 260; a caller that passes its own capacity
    // must stay within these 512 units.
    wchar_t buffer[512];
    // The filling makes sure that an empty text in a result comes from a terminator written by the
    // call and not from a buffer that happened to hold zeros.
    for (wchar_t& unit : buffer)
        unit = L'X';
    const int got = language.GetStringById(id, buffer, capacity);
    if (result)
        *result = got;
    // With a capacity of 0 or less no terminator is written, so the buffer must not be read as a
    // string.
    return capacity > 0 ? std::wstring(buffer) : std::wstring();
}

// The product's registry values, saved and restored; InstallPath points at a
// temporary folder that holds the test's language files.
class WinLanguageRegistry : public testing::Test {
protected:
    // The four values are saved before the first one is deleted or written, otherwise the snapshot
    // would put back the test's state and not the machine's. A failed assertion in SetUp keeps the
    // test body from running, so no case runs against a half-prepared registry.
    void SetUp() override {
        ASSERT_FALSE(m_install.Path().empty()) << "no temporary folder";
        m_snapshot.Save(HKEY_CURRENT_USER, kTestUserLanguageKey, L"nChooseLan");
        m_snapshot.Save(HKEY_CURRENT_USER, kTestUserLanguageKey, L"langid");
        m_snapshot.Save(HKEY_LOCAL_MACHINE, kTestInstallKey, L"installLangid");
        m_snapshot.Save(HKEY_LOCAL_MACHINE, kTestInstallKey, L"InstallPath");
        // Each test starts with no choice stored. A language set on the machine running the tests
        // would otherwise decide cases that expect 49001.
        DeleteRegistryValue(HKEY_CURRENT_USER, kTestUserLanguageKey, L"nChooseLan");
        DeleteRegistryValue(HKEY_CURRENT_USER, kTestUserLanguageKey, L"langid");
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, kTestInstallKey, L"installLangid");
        ASSERT_TRUE(SetRegistryText(HKEY_LOCAL_MACHINE, kTestInstallKey, L"InstallPath", m_install.Path()));
        ASSERT_TRUE(m_install.CreateFolder(L"Lang"));
        // Files exist for German, French and Serbian only. There is none for Italian, and the case
        // of identifier 49018 depends on that: its path is formed, but nothing can be loaded from
        // it.
        ASSERT_TRUE(m_install.WriteFile(L"Lang\\de_de\\zvqcreatorlang_de_de.xml", LanguageFile(kGerman)));
        ASSERT_TRUE(m_install.WriteFile(L"Lang\\fr_fr\\zvqcreatorlang_fr_fr.xml", LanguageFile(kFrench)));
        ASSERT_TRUE(m_install.WriteFile(L"Lang\\sr_sr\\zvqcreatorlang_sr_rs.xml", LanguageFile(kSerbian)));
    }

    // Members are destroyed in reverse order, so the folder goes first and the registry values are
    // put back after it.
    CRegistrySnapshot m_snapshot;
    CTempFolder m_install;
};

// One registry value of a case: absent, a text, or a number.
struct CValue {
    // The kind decides which of the other two members counts: text for kText, number for kNumber,
    // neither for kAbsent.
    enum Kind { kAbsent, kText, kNumber } kind;
    const wchar_t* text;
    DWORD number;
};
// This constant shares its name with the enumerator, which is reached only as CValue::kAbsent; a
// plain kAbsent in the tables below is therefore a whole CValue.
const CValue kAbsent = {CValue::kAbsent, nullptr, 0};
CValue Text(const wchar_t* text) { return {CValue::kText, text, 0}; }
CValue Number(DWORD number) { return {CValue::kNumber, nullptr, number}; }

// An absent value is deleted and not just skipped, because the row before may have written it.
void Apply(HKEY root, const wchar_t* key, const wchar_t* name, const CValue& value) {
    switch (value.kind) {
    case CValue::kAbsent:
        DeleteRegistryValue(root, key, name);
        break;
    case CValue::kText:
        SetRegistryText(root, key, name, value.text);
        break;
    case CValue::kNumber:
        SetRegistryDword(root, key, name, value.number);
        break;
    }
}

TEST_F(WinLanguageRegistry, ChoosesTheLanguageAndLoadsItsFile) {
    struct Row {
        const char* name;
        CValue chooseLanguage;   // HKCU nChooseLan
        CValue userLanguage;     // HKCU langid
        CValue installLanguage;  // HKLM installLangid
        int32_t expectedId;
        const wchar_t* relativeFile;   // below the install folder; nullptr: the Lang folder itself
        const wchar_t* createPdf;      // text 5113
        bool loaded;
    };
    // The rows fix the order of choice. A non-zero nChooseLan takes langid, anything else takes
    // installLangid, and an absent identifier gives 49001. Numbers are read from text: " 2" counts
    // as a choice in spite of its space, while a REG_DWORD reads as 0. So Number(1) in nChooseLan
    // leads to the installer's 49014, and Number(49016) in langid gives identifier 0, which has no
    // file.
    const Row rows[] = {
        {"no values at all: 49001, built-in table", kAbsent, kAbsent, kAbsent, 49001, nullptr, L"Create PDF", false},
        {"user chose German", Text(L"1"), Text(L"49016"), Text(L"49014"), 49016,
         L"Lang\\de_de\\zvqcreatorlang_de_de.xml", kGermanWide, true},
        {"not chosen: the installer's French", Text(L"0"), Text(L"49016"), Text(L"49014"), 49014,
         L"Lang\\fr_fr\\zvqcreatorlang_fr_fr.xml", kFrenchWide, true},
        {"nChooseLan missing: the installer's German", kAbsent, Text(L"49014"), Text(L"49016"), 49016,
         L"Lang\\de_de\\zvqcreatorlang_de_de.xml", kGermanWide, true},
        {"chosen, langid missing: 49001", Text(L"1"), kAbsent, Text(L"49014"), 49001, nullptr, L"Create PDF", false},
        {"any non-zero choice counts", Text(L" 2"), Text(L"49016"), Text(L"49014"), 49016,
         L"Lang\\de_de\\zvqcreatorlang_de_de.xml", kGermanWide, true},
        {"langid stored as REG_DWORD reads as 0", Text(L"1"), Number(49016), Text(L"49014"), 0, nullptr,
         L"Create PDF", false},
        {"nChooseLan as REG_DWORD 1 reads as 0: installer", Number(1), Text(L"49016"), Text(L"49014"), 49014,
         L"Lang\\fr_fr\\zvqcreatorlang_fr_fr.xml", kFrenchWide, true},
        {"identifier without a table row", kAbsent, kAbsent, Text(L"49040"), 49040, nullptr, L"Create PDF", false},
        {"row whose file is missing", kAbsent, kAbsent, Text(L"49018"), 49018,
         L"Lang\\it_it\\zvqcreatorlang_it_it.xml", L"Create PDF", false},
        {"Serbian folder and file names differ", kAbsent, kAbsent, Text(L"49038"), 49038,
         L"Lang\\sr_sr\\zvqcreatorlang_sr_rs.xml", kSerbianWide, true},
    };
    for (const Row& row : rows) {
        // All three values are set in every round, so no row depends on what an earlier one left
        // behind.
        Apply(HKEY_CURRENT_USER, kTestUserLanguageKey, L"nChooseLan", row.chooseLanguage);
        Apply(HKEY_CURRENT_USER, kTestUserLanguageKey, L"langid", row.userLanguage);
        Apply(HKEY_LOCAL_MACHINE, kTestInstallKey, L"installLangid", row.installLanguage);

        EXPECT_EQ(GetLanguageId(), row.expectedId) << row.name;
        // The install folder already ends in a backslash, so the parts are joined without another.
        // An identifier without a file of its own gives the Lang folder itself, still with its
        // closing backslash.
        const std::wstring expectedPath = m_install.Path() + (row.relativeFile ? row.relativeFile : L"Lang\\");
        // The text is copied into a std::wstring within the same expression, so the comparison
        // does not depend on how long the returned path object lives.
        EXPECT_EQ(std::wstring(ZV_AsWide(GetLanguageFilePath().c_str())), expectedPath) << row.name;

        // Each row gets an object of its own, which the test deletes. The later tests use the
        // shared object, which is given back through ReleaseLanguageObject.
        CBL_Language* language = CreateLanguageObject();
        ASSERT_NE(language, nullptr) << row.name;
        // The built-in texts come from the string table of the module named here, which is the
        // test program itself.
        language->SetModuleInstance(GetModuleHandleW(nullptr));
        EXPECT_EQ(language->HasLanguageDocument(), row.loaded) << row.name;
        int result = -1;
        EXPECT_EQ(TextOf(*language, 5113, &result), row.createPdf) << row.name;
        // The result is 1 for a text from the file and for one from the built-in table alike, so
        // it does not tell the source; that is why the document is asked about separately.
        EXPECT_EQ(result, 1) << row.name;
        delete language;
    }
}

TEST_F(WinLanguageRegistry, MissingInstallPathGivesTheLangFolderBelowABackslash) {
    // SetUp has already saved the original InstallPath, so deleting the test's own value here
    // loses nothing.
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, kTestInstallKey, L"InstallPath");
    EXPECT_EQ(GetLanguageId(), 49001);
    // An empty install path still gets the backslash before Lang, whereas the temporary folder
    // above, which ends in one, gets no second.
    EXPECT_EQ(std::wstring(ZV_AsWide(GetLanguageFilePath().c_str())), L"\\Lang\\");
    CBL_Language* language = CreateLanguageObject();
    ASSERT_NE(language, nullptr);
    EXPECT_FALSE(language->HasLanguageDocument());
    delete language;
}

// The module's entry point makes the object without its language; the
// language is chosen and loaded when asked for, outside the entry point.
TEST_F(WinLanguageRegistry, TheLanguageIsChosenWhenAskedForNotWhenTheObjectIsMade) {
    // An object left over from an earlier test would be handed out again with its document and
    // make the checks below meaningless.
    ASSERT_EQ(g_pLanguage, nullptr);
    ASSERT_TRUE(SetRegistryText(HKEY_CURRENT_USER, kTestUserLanguageKey, L"nChooseLan", L"1"));
    ASSERT_TRUE(SetRegistryText(HKEY_CURRENT_USER, kTestUserLanguageKey, L"langid", L"49016"));
    CBL_Language* language = GetUnloadedLanguageObject();
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(g_pLanguage, language);
    // The second call returns the same pointer, so the object belongs to the process and must not
    // be deleted by the caller.
    EXPECT_EQ(GetUnloadedLanguageObject(), language) << "one object per process";
    language->SetModuleInstance(GetModuleHandleW(nullptr));
    EXPECT_FALSE(language->HasLanguageDocument());
    // The registry already names German at this point; the English text shows that making the
    // object did not load it.
    EXPECT_EQ(TextOf(*language, 5113), L"Create PDF") << "nothing loaded yet: the built-in table";
    // The stored choice is turned into a document here, and from then on the same object answers
    // from the German file.
    language->LoadChosenLanguage();
    EXPECT_TRUE(language->HasLanguageDocument());
    EXPECT_EQ(TextOf(*language, 5113), kGermanWide);
    // Releasing also clears the global pointer. The local pointer is not valid after this.
    ReleaseLanguageObject();
    EXPECT_EQ(g_pLanguage, nullptr);
}

TEST_F(WinLanguageRegistry, LanguageObjectIsCreatedOncePerProcess) {
    ASSERT_EQ(g_pLanguage, nullptr);
    ASSERT_TRUE(SetRegistryText(HKEY_CURRENT_USER, kTestUserLanguageKey, L"nChooseLan", L"1"));
    ASSERT_TRUE(SetRegistryText(HKEY_CURRENT_USER, kTestUserLanguageKey, L"langid", L"49016"));

    // What the module does at load: the object, its module, the caption.
    g_pLanguage = GetLanguageObject();
    ASSERT_NE(g_pLanguage, nullptr);
    g_pLanguage->SetModuleInstance(GetModuleHandleW(nullptr));
    // GetLanguageObject, unlike GetUnloadedLanguageObject, returns the object with its language
    // loaded, so the caption can be fetched without a separate loading step.
    EXPECT_EQ(g_pLanguage->GetStringById(5109, g_szCaption, 260), 1);
    EXPECT_EQ(std::wstring(g_szCaption), L"Caption PDF erstellen");

    // A later change of the registry does not change the language: the one
    // object stays, with the document it loaded.
    ASSERT_TRUE(SetRegistryText(HKEY_CURRENT_USER, kTestUserLanguageKey, L"langid", L"49014"));
    // The registry now names French, but the existing object is returned with its German document.
    // A new language takes effect only after the object has been released and made again.
    CBL_Language* again = GetLanguageObject();
    EXPECT_EQ(again, g_pLanguage);
    EXPECT_EQ(TextOf(*again, 5113), kGermanWide);

    // Leaves the global pointer null, which the tests that assert it at their start rely on
    // whatever order they run in.
    ReleaseLanguageObject();
    EXPECT_EQ(g_pLanguage, nullptr);
}

// Language objects over documents written for each case; no registry.
class WinLanguageStrings : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()) << "no temporary folder"; }

    // A new object with the module's string table and the file's document,
    // if it parses.
    CBL_Language* Load(const std::string& bytes) {
        // The counter gives every file of one test its own name, lang1.xml, lang2.xml and so on,
        // so a second Load does not overwrite the first file.
        const std::wstring name = L"lang" + std::to_wstring(++m_files) + L".xml";
        // Null means that the test could not write its file. A file that was written but does not
        // parse still gives an object, and HasLanguageDocument tells the two outcomes apart.
        if (!m_folder.WriteFile(name, bytes))
            return nullptr;
        return LoadPath(m_folder.Path() + name);
    }
    CBL_Language* LoadPath(const std::wstring& path) {
        // The caller owns the object and deletes it.
        CBL_Language* language = new CBL_Language();
        language->SetModuleInstance(GetModuleHandleW(nullptr));
        language->LoadLanguageFile(CZV_WideText(ZV_AsU16(path.c_str())));
        return language;
    }

    // The test framework makes a new fixture for each test, so each one has a folder of its own
    // and starts counting from 0.
    CTempFolder m_folder;
    int m_files = 0;
};

// A doubled backslash in these literals is a single one in the file, so the document holds \n as
// two characters and expanding it is left to the language object. The entry 05123 stands before
// both 5123 entries on purpose: if identifiers were compared as numbers, "leading zero" would be
// found first.
const char kEntriesDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Language>\r\n"
    "  <Strings>\r\n"
    "    <String id=\"5113\" text=\"PDF erstellen\"/>\r\n"
    "    <String id=\"05123\" text=\"leading zero\"/>\r\n"
    "    <String id=\"5123\" text=\"Leeres Dokument\"/>\r\n"
    "    <String id=\"5123\" text=\"second of two\"/>\r\n"
    "    <String id=\"5102\" text=\"Speichern?\\nWeiter?\"/>\r\n"
    "    <String id=\"5107\" text=\"C:\\temp\"/>\r\n"
    "    <String id=\"5101\" text=\"a\\xb\\n\"/>\r\n"
    "    <String id=\"5117\" text=\"\"/>\r\n"
    "  </Strings>\r\n"
    "</Language>\r\n";

TEST_F(WinLanguageStrings, DocumentIsTheOnlySourceOfTexts) {
    CBL_Language* language = Load(kEntriesDocument);
    ASSERT_NE(language, nullptr);
    ASSERT_TRUE(language->HasLanguageDocument());
    struct Row {
        const char* name;
        int32_t id;
        const wchar_t* expected;
        int result;
    };
    // Once a document is loaded, the string table is not consulted, even for identifiers it holds.
    // Escapes are expanded for the whole text or not at all: the unknown \x in 5101 also leaves
    // the \n after it as it is, while the \t in C:\temp does become a tab. An entry with empty
    // text and a missing entry both give an empty text and 0.
    const Row rows[] = {
        {"entry of the document", 5113, L"PDF erstellen", 1},
        {"05123 does not match; the first 5123 wins", 5123, L"Leeres Dokument", 1},
        {"\\n between two words gives two lines", 5102, L"Speichern?\nWeiter?", 1},
        {"C:\\temp gives C:, a tab and emp", 5107, L"C:\temp", 1},
        {"in a\\xb\\n nothing is expanded", 5101, L"a\\xb\\n", 1},
        {"empty entry text: empty, 0", 5117, L"", 0},
        {"lacking 5122 gives empty although the table has it", 5122, L"", 0},
        {"lacking 5109: no fallback for the caption either", 5109, L"", 0},
    };
    for (const Row& row : rows) {
        int result = -1;
        EXPECT_EQ(TextOf(*language, row.id, &result), row.expected) << row.name;
        EXPECT_EQ(result, row.result) << row.name;
    }
    delete language;
}

TEST_F(WinLanguageStrings, TextsAreCutToCapacityMinusOne) {
    // Longer than the usual capacity of 260, so that the cut happens there too.
    const std::string longText(300, 'L');
    // The root and the entries have other names here than in the files above; Strings, id and text
    // are the names that stay the same.
    CBL_Language* language = Load("<L><Strings><S id=\"5113\" text=\"" + longText + "\"/></Strings></L>");
    ASSERT_NE(language, nullptr);
    ASSERT_TRUE(language->HasLanguageDocument());
    CBL_Language builtIn;
    builtIn.SetModuleInstance(GetModuleHandleW(nullptr));
    struct Row {
        const char* name;
        CBL_Language* language;
        int32_t capacity;
        const std::wstring expected;
        int result;
    };
    // The capacity includes the terminator. "Create PDF" has 10 units: a capacity of 11 holds it
    // whole, 10 leaves room for 9 and gives "Create PD". A cut text still returns 1, and so does a
    // capacity of 1, where only the terminator fits.
    const Row rows[] = {
        {"document text into 260", language, 260, std::wstring(259, L'L'), 1},
        {"document text into 5", language, 5, L"LLLL", 1},
        {"document text into 1: only the terminator", language, 1, L"", 1},
        {"built-in text into 5", &builtIn, 5, L"Crea", 1},
        {"built-in text that just fits", &builtIn, 11, L"Create PDF", 1},
        {"built-in text one short", &builtIn, 10, L"Create PD", 1},
    };
    for (const Row& row : rows) {
        // The buffer must be longer than the largest capacity of the rows, because the unit just
        // behind the capacity is looked at below.
        wchar_t buffer[300];
        for (wchar_t& unit : buffer)
            unit = L'X';
        EXPECT_EQ(row.language->GetStringById(5113, buffer, row.capacity), row.result) << row.name;
        EXPECT_EQ(std::wstring(buffer), row.expected) << row.name;
        EXPECT_EQ(buffer[row.capacity], L'X') << row.name << ": written past the capacity";
    }
    // Without room for a terminator nothing is written at all.
    for (CBL_Language* each : {language, &builtIn}) {
        // The buffer has no terminator and the calls add none, so it is checked by its first unit
        // and not read as a string.
        wchar_t buffer[4] = {L'X', L'X', L'X', L'X'};
        EXPECT_EQ(each->GetStringById(5113, buffer, 0), 0);
        EXPECT_EQ(each->GetStringById(5113, buffer, -1), 0);
        EXPECT_EQ(buffer[0], L'X');
        EXPECT_EQ(each->GetStringById(5113, nullptr, 260), 0);
    }
    delete language;
}

// A supplementary character is two units; a cut at the capacity never keeps
// the first without the second, from the document or from the string table.
TEST_F(WinLanguageStrings, SupplementaryCharactersAreNeverCutInHalf) {
    const std::string grin = "\xF0\x9F\x98\x80";   // U+1F600 in UTF-8
    // Two escapes are the two UTF-16 halves of the one character, D83D and DE00, as the wide
    // buffer holds them.
    const std::wstring grinWide = L"\xD83D\xDE00";
    // The text has 261 units: 258 letters, the pair at positions 258 and 259, and the x at 260.
    // The capacities in the rows are chosen around these positions.
    CBL_Language* language =
        Load("<L><Strings><S id=\"5113\" text=\"" + std::string(258, 'L') + grin + "x\"/></Strings></L>");
    ASSERT_NE(language, nullptr);
    ASSERT_TRUE(language->HasLanguageDocument());
    CBL_Language builtIn;
    builtIn.SetModuleInstance(GetModuleHandleW(nullptr));
    struct Row {
        const char* name;
        CBL_Language* language;
        int32_t id;
        int32_t capacity;
        const std::wstring expected;
    };
    // A capacity of 260 leaves room for 259 units, which would end with the first half of the
    // pair, so the text stops at 258. With 261 the pair fits and with 262 the x as well. The
    // table's text has six units, "ab", the pair and "cd": capacity 4 would keep three units and
    // gives "ab", capacity 5 gives "ab" and the pair.
    const Row rows[] = {
        {"document: the limit of 259 falls between the halves", language, 5113, 260, std::wstring(258, L'L')},
        {"document: room for the pair", language, 5113, 261, std::wstring(258, L'L') + grinWide},
        {"document: room for all", language, 5113, 262, std::wstring(258, L'L') + grinWide + L"x"},
        {"document: cut before the pair", language, 5113, 259, std::wstring(258, L'L')},
        {"table: cut between the halves", &builtIn, IDS_ZVR_TEST_SUPPLEMENTARY, 4, L"ab"},
        {"table: room for the pair", &builtIn, IDS_ZVR_TEST_SUPPLEMENTARY, 5, L"ab" + grinWide},
        {"table: whole text", &builtIn, IDS_ZVR_TEST_SUPPLEMENTARY, 260, L"ab" + grinWide + L"cd"},
    };
    for (const Row& row : rows) {
        wchar_t buffer[300];
        for (wchar_t& unit : buffer)
            unit = L'X';
        // Dropping half a pair does not change the result: the text was found, so it is 1.
        EXPECT_EQ(row.language->GetStringById(row.id, buffer, row.capacity), 1) << row.name;
        EXPECT_EQ(std::wstring(buffer), row.expected) << row.name;
        EXPECT_EQ(buffer[row.capacity], L'X') << row.name << ": written past the capacity";
    }
    delete language;
}

TEST_F(WinLanguageStrings, FilesWithoutAnElementLeaveTheBuiltInTable) {
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The UTF-16 file is well formed and has an entry for 5113, yet it is not taken as a document.
    // A file that yields no element counts as no document, and the built-in table stays in use.
    const Row rows[] = {
        {"UTF-16 language file", Utf16FileBytes(L"<Language><Strings><S id=\"5113\" text=\"UTF-16\"/></Strings></Language>")},
        {"empty file", ""},
        {"text without any element", "just some words"},
    };
    for (const Row& row : rows) {
        CBL_Language* language = Load(row.bytes);
        ASSERT_NE(language, nullptr) << row.name;
        EXPECT_FALSE(language->HasLanguageDocument()) << row.name;
        int result = -1;
        EXPECT_EQ(TextOf(*language, 5113, &result), L"Create PDF") << row.name;
        EXPECT_EQ(result, 1) << row.name;
        delete language;
    }
    // Paths that cannot be read as a file.
    const std::wstring paths[] = {m_folder.Path(), m_folder.Path() + L"missing.xml", L""};
    // These go through LoadPath because there is no content to write: the path itself is the case.
    for (const std::wstring& path : paths) {
        CBL_Language* language = LoadPath(path);
        EXPECT_FALSE(language->HasLanguageDocument()) << "path '" << std::string(path.begin(), path.end()) << "'";
        EXPECT_EQ(TextOf(*language, 5113), L"Create PDF");
        delete language;
    }
}

TEST_F(WinLanguageStrings, Utf8FileWithByteOrderMarkIsRead) {
    // Saved by an editor that writes a byte-order mark; non-ASCII text.
    CBL_Language* language = Load("\xEF\xBB\xBF<Language><Strings><S id=\"5114\" text=\"Param\xC3\xA8tres\"/></Strings></Language>");
    ASSERT_NE(language, nullptr);
    EXPECT_TRUE(language->HasLanguageDocument());
    EXPECT_EQ(TextOf(*language, 5114), L"Param\u00E8tres");
    delete language;
}

TEST_F(WinLanguageStrings, DocumentWithoutStringsSectionGivesEmptyTexts) {
    // The file has an element, so it counts as a document although it holds no texts by number.
    CBL_Language* language = Load("<Language><Dialogs><D id=\"218\" text=\"x\"/></Dialogs></Language>");
    ASSERT_NE(language, nullptr);
    ASSERT_TRUE(language->HasLanguageDocument());
    int result = -1;
    // The built-in "Create PDF" does not step in: a loaded document without a Strings section is
    // the same as one that lacks the entry.
    EXPECT_EQ(TextOf(*language, 5113, &result), L"");
    EXPECT_EQ(result, 0);
    delete language;
}

TEST(WinLanguageBuiltIn, StringTableHoldsEveryEnglishText) {
    CBL_Language language;
    language.SetModuleInstance(GetModuleHandleW(nullptr));
    struct Row {
        int32_t id;
        const wchar_t* text;
    };
    // Texts are compared in full, including the space at the end of 5117 and the one before the
    // line break in 5102. The version in 5111 comes from the macro, joined to the literal before
    // it, so the row follows a new version without being edited.
    const Row rows[] = {
        {221, L"Convert document information"},
        {222, L"Zarvo Corporation"},
        {5101, L"Can't find Zarvo BriskenPDF Printer."},
        {5102, L"Your document needs to be saved before converting. \nDo you wish to save the document and continue?"},
        {5107, L"Could not write to the file. It might be an invalid path, or the file is in use by another "
               L"application.\nDo you want to try another file?"},
        {5109, L"Zarvo BriskenPDF Printer"},
        {5111, L"Zarvo BriskenPDF Printer Version " ZVR_WIDEN(ZVR_VERSION_TEXT)},
        {5112, L"Zarvo PDF"},
        {5113, L"Create PDF"},
        {5114, L"Settings"},
        {5115, L"Create and email"},
        {5116, L"Add links"},
        {5117, L"Convert the current document to PDF "},
        {5118, L"Convert the current document to PDF and attach to an email"},
        {5119, L"Set BriskenPDF printer properties"},
        {5120, L"Sorry, failed to launch your default email client software."},
        {5122, L"An unexpected error occurred while printing the file"},
        {5123, L"Can't print blank excel document"},
        {5124, L"Add links"},
        {5130, L"Create bookmarks"},
        {5137, L"Create bookmarks"},
        {5138, L"Convert document information"},
    };
    for (const Row& row : rows) {
        int result = -1;
        EXPECT_EQ(TextOf(language, row.id, &result), row.text) << "text " << row.id;
        EXPECT_EQ(result, 1) << "text " << row.id;
        // The table is the English (United States) one.
        const HRSRC block = FindResourceExW(GetModuleHandleW(nullptr), RT_STRING,
                                            MAKEINTRESOURCEW((row.id >> 4) + 1),
                                            MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        // String resources are stored in blocks of 16, numbered from 1. For 5113 the shift gives
        // 319, so block 320 is looked up, which covers 5104 to 5119. Finding the block does not
        // prove that one text is in it; the comparison above does that.
        EXPECT_NE(block, nullptr) << "text " << row.id << " is not in a 1033 string table";
    }
}

TEST(WinLanguageBuiltIn, VersionTextHasFourPartsWithAFourDigitRevision) {
    CBL_Language language;
    language.SetModuleInstance(GetModuleHandleW(nullptr));
    const std::wstring prefix = L"Zarvo BriskenPDF Printer Version ";
    const std::wstring text = TextOf(language, 5111);
    // This has to stop the test on failure: the loop below cuts the prefix off, and substr throws
    // when the text is shorter than that.
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << std::string(text.begin(), text.end());
    // major.minor.build.revision, digits only, the revision four of them.
    std::wstring parts[4];
    int part = 0;
    for (wchar_t unit : text.substr(prefix.size())) {
        if (unit == L'.') {
            // The count is checked before it is used as an index, so a fourth dot ends the test
            // and does not write behind parts[3].
            ASSERT_LT(++part, 4);
            continue;
        }
        ASSERT_TRUE(std::iswdigit(unit)) << std::string(text.begin(), text.end());
        parts[part].push_back(unit);
    }
    // Three dots make four parts, counted from 0.
    ASSERT_EQ(part, 3);
    for (const std::wstring& each : parts)
        EXPECT_FALSE(each.empty());
    // The length is taken from the digits as written, so leading zeros count here, while stoi
    // below drops them: "0042" would have four digits and the value 42.
    EXPECT_EQ(parts[3].size(), 4u);
    EXPECT_EQ(std::stoi(parts[0]), ZVR_VERSION_MAJOR);
    EXPECT_EQ(std::stoi(parts[3]), ZVR_VERSION_REVISION);
}

TEST(WinLanguageBuiltIn, UnknownIdentifiersAndMissingSources) {
    CBL_Language language;
    language.SetModuleInstance(GetModuleHandleW(nullptr));
    struct Row {
        const char* name;
        int32_t id;
    };
    // With a module set, an unknown identifier gives an empty text but still returns 1. A loaded
    // document that lacks the entry returns 0 instead, so the result alone does not say whether a
    // text exists.
    const Row rows[] = {
        {"absent from the table", 5199},
        {"in the same block as 5113 but unused", 5121},
        {"negative", -1},
        // Resource numbers have 16 bits: 70649 must not read as 5113.
        {"beyond 16 bits", 65536 + 5113},
    };
    for (const Row& row : rows) {
        int result = -1;
        EXPECT_EQ(TextOf(language, row.id, &result), L"") << row.name;
        EXPECT_EQ(result, 1) << row.name;
    }
    // Neither a document nor a module: empty and 0.
    CBL_Language bare;
    // This object was given neither a module nor a file, so there is no source to ask, and the
    // result differs from that of the rows above.
    int result = -1;
    EXPECT_EQ(TextOf(bare, 5113, &result), L"");
    EXPECT_EQ(result, 0);
}

}  // namespace
