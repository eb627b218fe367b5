// The language table, the file path, the language choice, escape expansion
// and the text lookup in a parsed language document.
#include <gtest/gtest.h>

#include <string>

#include "LanguageCore.h"
#include "core_test_support.h"

namespace {

// Checks the language core functions against expected values written out beside each test: the row
// table, path building, the choice text, escape expansion, text lookup and copying into a fixed
// buffer. Most tests loop over a local array of rows and stream the row's name or label into the
// failure message, so a new case is usually one more row. The tests share no changing state and
// can run in any order. ASSERT is used where going on would index past an array, read through a
// null pointer or make later rows meaningless; EXPECT lets the remaining rows still report.
TEST(LanguageCoreLanguageTable, HoldsEveryRowWithItsOwnFolderAndFile) {
    int32_t count = 0;
    const CBL_LanguageRow* rows = GetLanguageTable(&count);
    // Stops here on another count, because the loop below takes its bound from it. The identifiers
    // 49002 to 49039 make exactly 38 rows.
    ASSERT_EQ(count, 38);
    for (int32_t i = 0; i < count; ++i) {
        const CBL_LanguageRow& row = rows[i];
        // Identifiers run from 49002 without gaps, in table order.
        EXPECT_EQ(row.m_nId, 49002 + i) << row.m_pszLabel;
        // Every path is "<folder>\zvqcreatorlang_<folder>.xml", except the
        // Serbian row whose file is named after "sr_rs".
        const std::u16string path = row.m_pszRelativePath;
        // Without a backslash, find gives npos and the folder becomes the whole path, which the
        // length check on the next line then rejects.
        const std::u16string folder = path.substr(0, path.find(u'\\'));
        ASSERT_EQ(folder.size(), 5u) << row.m_pszLabel;
        // For 49038 the folder is sr_sr but the file code is sr_rs, so the expected path is
        // "sr_sr\zvqcreatorlang_sr_rs.xml". Building the name from the folder alone would look for
        // a file that the table does not list.
        const std::u16string fileCode = row.m_nId == 49038 ? u"sr_rs" : folder;
        EXPECT_EQ(path, folder + u"\\zvqcreatorlang_" + fileCode + u".xml") << row.m_pszLabel;
        // Compares two pointers, not two texts: the lookup must return the very string the table
        // row holds, and an equal copy elsewhere would fail.
        EXPECT_EQ(FindLanguageRelativePath(row.m_nId), row.m_pszRelativePath) << row.m_pszLabel;
    }
}

// Every row as the printer product installs its language files: identifier,
// label and relative path, in table order.
TEST(LanguageCoreLanguageTable, RowsAreExactlyTheInstalledFiles) {
    struct Row {
        int32_t id;
        const char* label;
        const char16_t* path;
    };
    // Written out in full rather than derived, so a wrong folder or label in the table cannot be
    // hidden by a rule that repeats the same mistake. The order matters, since rows are compared
    // by index.
    const Row rows[] = {
        {49002, "Arabic", u"ar_ae\\zvqcreatorlang_ar_ae.xml"},
        {49003, "Bulgarian", u"bg_bg\\zvqcreatorlang_bg_bg.xml"},
        {49004, "Hungarian", u"hu_hu\\zvqcreatorlang_hu_hu.xml"},
        {49005, "Catalan", u"ca_es\\zvqcreatorlang_ca_es.xml"},
        {49006, "Czech", u"cz_cz\\zvqcreatorlang_cz_cz.xml"},
        {49007, "Chinese-Simplified", u"zh_cn\\zvqcreatorlang_zh_cn.xml"},
        {49008, "Chinese-Traditional", u"tw_cn\\zvqcreatorlang_tw_cn.xml"},
        {49009, "Danish", u"da_dk\\zvqcreatorlang_da_dk.xml"},
        {49010, "Dutch", u"nl_nl\\zvqcreatorlang_nl_nl.xml"},
        {49011, "English", u"en_us\\zvqcreatorlang_en_us.xml"},
        {49012, "Estonian", u"et_ee\\zvqcreatorlang_et_ee.xml"},
        {49013, "Finnish", u"fi_fi\\zvqcreatorlang_fi_fi.xml"},
        {49014, "French", u"fr_fr\\zvqcreatorlang_fr_fr.xml"},
        {49015, "Galician", u"gl_es\\zvqcreatorlang_gl_es.xml"},
        {49016, "German", u"de_de\\zvqcreatorlang_de_de.xml"},
        {49017, "Greek", u"el_gr\\zvqcreatorlang_el_gr.xml"},
        {49018, "Italian", u"it_it\\zvqcreatorlang_it_it.xml"},
        {49019, "Korean", u"ko_kr\\zvqcreatorlang_ko_kr.xml"},
        {49020, "Latvian", u"lv_lv\\zvqcreatorlang_lv_lv.xml"},
        {49021, "Lithuanian", u"lt_lt\\zvqcreatorlang_lt_lt.xml"},
        {49022, "Norwegian", u"nb_no\\zvqcreatorlang_nb_no.xml"},
        {49023, "Polish", u"pl_pl\\zvqcreatorlang_pl_pl.xml"},
        {49024, "Portuguese", u"pt_pt\\zvqcreatorlang_pt_pt.xml"},
        {49025, "Portuguese_Brazilian", u"pt_br\\zvqcreatorlang_pt_br.xml"},
        {49026, "Romanian", u"ro_ro\\zvqcreatorlang_ro_ro.xml"},
        {49027, "Russian", u"ru_ru\\zvqcreatorlang_ru_ru.xml"},
        {49028, "Slovenian", u"sl_si\\zvqcreatorlang_sl_si.xml"},
        {49029, "Spanish", u"es_es\\zvqcreatorlang_es_es.xml"},
        {49030, "Swedish", u"sv_se\\zvqcreatorlang_sv_se.xml"},
        {49031, "Turkish", u"tr_tr\\zvqcreatorlang_tr_tr.xml"},
        {49032, "Hebrew", u"he_il\\zvqcreatorlang_he_il.xml"},
        {49033, "Japanese", u"jp_jp\\zvqcreatorlang_jp_jp.xml"},
        {49034, "Thai", u"th_th\\zvqcreatorlang_th_th.xml"},
        {49035, "Valencian", u"va_es\\zvqcreatorlang_va_es.xml"},
        {49036, "Ireland", u"ga_ie\\zvqcreatorlang_ga_ie.xml"},
        {49037, "Hong Kong", u"hk_cn\\zvqcreatorlang_hk_cn.xml"},
        {49038, "Serbian", u"sr_sr\\zvqcreatorlang_sr_rs.xml"},
        {49039, "Spanish_Latin American", u"es_la\\zvqcreatorlang_es_la.xml"},
    };
    int32_t count = 0;
    const CBL_LanguageRow* table = GetLanguageTable(&count);
    // Both arrays must have the same length before the loop, as count comes from the table but
    // also indexes the local rows.
    ASSERT_EQ(count, static_cast<int32_t>(sizeof rows / sizeof rows[0]));
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(table[i].m_nId, rows[i].id) << "row " << i << " " << rows[i].label;
        // Wrapped in std::string so that the characters are compared; comparing the bare pointers
        // would compare addresses.
        EXPECT_EQ(std::string(table[i].m_pszLabel), std::string(rows[i].label)) << "row " << i;
        EXPECT_EQ(std::u16string(table[i].m_pszRelativePath), std::u16string(rows[i].path))
            << "row " << i << " " << rows[i].label;
    }
}

TEST(LanguageCoreLanguageTable, FindsTheRowsByIdentifier) {
    struct Row {
        const char* name;
        int32_t id;
        const char16_t* expected;   // nullptr: no row
    };
    // Besides ordinary rows, this takes both ends of the identifier range and their neighbours:
    // 49002 and 49039 are found, 49001 and 49040 are not. The negative case is German's 49016 with
    // its sign changed, so a lookup that dropped the sign would be noticed.
    const Row rows[] = {
        {"first row, Arabic", 49002, u"ar_ae\\zvqcreatorlang_ar_ae.xml"},
        {"Czech folder is cz_cz", 49006, u"cz_cz\\zvqcreatorlang_cz_cz.xml"},
        {"Chinese-Traditional folder is tw_cn", 49008, u"tw_cn\\zvqcreatorlang_tw_cn.xml"},
        {"French", 49014, u"fr_fr\\zvqcreatorlang_fr_fr.xml"},
        {"German", 49016, u"de_de\\zvqcreatorlang_de_de.xml"},
        {"Portuguese_Brazilian", 49025, u"pt_br\\zvqcreatorlang_pt_br.xml"},
        {"Japanese folder is jp_jp", 49033, u"jp_jp\\zvqcreatorlang_jp_jp.xml"},
        {"Hong Kong", 49037, u"hk_cn\\zvqcreatorlang_hk_cn.xml"},
        {"Serbian folder sr_sr, file sr_rs", 49038, u"sr_sr\\zvqcreatorlang_sr_rs.xml"},
        {"last row, Spanish_Latin American", 49039, u"es_la\\zvqcreatorlang_es_la.xml"},
        {"the default 49001 has no row", 49001, nullptr},
        {"one past the last row", 49040, nullptr},
        {"a REG_DWORD read as text gives 0", 0, nullptr},
        {"negative", -49016, nullptr},
    };
    for (const Row& row : rows) {
        const char16_t* found = FindLanguageRelativePath(row.id);
        // An identifier without a row must give a null pointer, not an empty text, so callers have
        // to test for null before using the result.
        if (!row.expected) {
            EXPECT_EQ(found, nullptr) << row.name;
            continue;
        }
        // Ends the test on null, because building a std::u16string from a null pointer on the next
        // line would be undefined.
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_EQ(std::u16string(found), std::u16string(row.expected)) << row.name;
    }
}

TEST(LanguageCoreLanguageFilePath, AppendsLangFolderAndTheRowsPath) {
    struct Row {
        const char* name;
        const char16_t* installPath;
        int32_t id;
        const char16_t* expected;
    };
    // Every install path here already ends in a separator, and the result is that path, then
    // "Lang\", then the row's relative path. "D:/Zarvo/" with 49014 therefore gives
    // "D:/Zarvo/Lang\fr_fr\..." with mixed separators. An identifier without a row adds nothing
    // after "Lang\", so the result names a folder and not a file.
    const Row rows[] = {
        {"German below the install folder", u"C:\\Program Files\\Zarvo\\", 49016,
         u"C:\\Program Files\\Zarvo\\Lang\\de_de\\zvqcreatorlang_de_de.xml"},
        {"forward slash kept as the separator", u"D:/Zarvo/", 49014, u"D:/Zarvo/Lang\\fr_fr\\zvqcreatorlang_fr_fr.xml"},
        {"no row: the Lang folder itself", u"C:\\Zarvo\\", 49001, u"C:\\Zarvo\\Lang\\"},
        {"missing install path reads as a single backslash", u"\\", 49001, u"\\Lang\\"},
        {"odd Serbian file name", u"C:\\Z\\", 49038, u"C:\\Z\\Lang\\sr_sr\\zvqcreatorlang_sr_rs.xml"},
    };
    for (const Row& row : rows) {
        const CZV_WideText path = ComposeLanguageFilePath(CZV_WideText(row.installPath), row.id);
        EXPECT_EQ(U16(path), std::u16string(row.expected)) << row.name;
    }
}

TEST(LanguageCoreLanguageChoice, UserChoiceWhenChooseTextIsNotZero) {
    struct Row {
        const char* name;
        const char16_t* text;
        bool chosen;
    };
    // The text is read as a number and everything but 0 counts as a choice. The text u"\x0001"
    // holds the character with code 1, not the digit '1', so it reads as 0 and gives false.
    const Row rows[] = {
        {"the default \"0\"", u"0", false},
        {"1: the user chose", u"1", true},
        {"any other number counts", u"2", true},
        {"negative counts", u"-1", true},
        {"not a number reads as 0", u"yes", false},
        {"empty", u"", false},
        {"a REG_DWORD read as text reads as 0", u"\x0001", false},
        {"leading blank", u" 1", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsUserLanguageChosen(row.text), row.chosen) << row.name;
}

TEST(LanguageCoreExpandEscapes, ExpandsTabsAndLineFeedsUpToAnotherBackslash) {
    struct Row {
        const char* name;
        const char16_t* text;
        const char16_t* expected;
    };
    // The scan runs from left to right and ends at the first backslash that is not followed by a
    // lower-case t or n; the rest is copied unchanged. In "a\tb\n\c\n" the first two escapes are
    // expanded, \c ends the scan, and the last \n stays as two characters. With two backslashes
    // before n, the first one already ends the scan, so the pair behind it is not expanded either.
    const Row rows[] = {
        {"line feed between two words", u"first\\nsecond", u"first\nsecond"},
        {"a path with \\t becomes a tab", u"C:\\temp", u"C:\temp"},
        {"backslash before x stops everything", u"a\\xb\\n", u"a\\xb\\n"},
        {"expansions before the stopping backslash stay", u"a\\tb\\n\\c\\n", u"a\tb\n\\c\\n"},
        {"a final backslash stays", u"end\\", u"end\\"},
        {"a lone backslash stays", u"\\", u"\\"},
        {"backslash backslash stops at the first", u"\\\\n", u"\\\\n"},
        {"upper-case N is not an escape", u"a\\Nb", u"a\\Nb"},
        {"escapes in a row", u"\\t\\t\\n", u"\t\t\n"},
        {"nothing to expand", u"Create PDF", u"Create PDF"},
        {"empty text", u"", u""},
        {"escape at the very end", u"x\\n", u"x\n"},
    };
    for (const Row& row : rows) {
        const CZV_WideText expanded = ExpandEscapes(CZV_WideText(row.text));
        EXPECT_EQ(U16(expanded), std::u16string(row.expected)) << row.name;
    }
}

// A language document with the cases of the "Strings" section.
const char kStringsDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Language>\n"
    "  <Other><S id=\"5113\" text=\"not in the Strings section\"/></Other>\n"
    "  <Strings>\n"
    "    <String id=\"5113\" text=\"PDF erstellen\"/>\n"
    "    some character data between entries\n"
    "    <Item id=\"05123\" text=\"leading zero\"/>\n"
    "    <Item id=\"5123\" text=\"first of two\"/>\n"
    "    <Item id=\"5123\" text=\"second of two\"/>\n"
    "    <Item id=\"5102\" text=\"Speichern?\\nWeiter?\"/>\n"
    "    <Item id=\"5117\" text=\"\"/>\n"
    "    <Item id=\"5118\"/>\n"
    "    <Item id=\" 5119\" text=\"blank in the id\"/>\n"
    "    <Item x:id=\"5120\" text=\"prefixed id attribute\"/>\n"
    "    <Group><Item id=\"5124\" text=\"nested, not an entry\"/></Group>\n"
    "    <Item id=\"-3\" text=\"negative\"/>\n"
    "  </Strings>\n"
    "  <Strings><Item id=\"5122\" text=\"second section is ignored\"/></Strings>\n"
    "</Language>\n";

TEST(LanguageCoreLookupStringText, FindsTheFirstExactEntryOfTheFirstStringsSection) {
    CParsedDocument document(kStringsDocument);
    // A null root gives an empty text for every identifier, so without this check the rows that
    // expect an empty text would pass without testing anything.
    ASSERT_NE(document.Root(), nullptr);
    struct Row {
        const char* name;
        int32_t id;
        const char16_t* expected;
    };
    // Identifiers are matched as text: 5123 becomes "5123", which differs from "05123", so that
    // entry is passed over and the next one wins. Only direct children of the first Strings
    // section count, whatever their element name, as String and Item both match. An entry without
    // text, one with an empty text and a missing entry all give the same empty result, so a caller
    // cannot tell them apart.
    const Row rows[] = {
        {"entry found, other sections not searched", 5113, u"PDF erstellen"},
        {"05123 does not match 5123; first of two wins", 5123, u"first of two"},
        {"escapes expanded", 5102, u"Speichern?\nWeiter?"},
        {"empty text attribute", 5117, u""},
        {"absent text attribute", 5118, u""},
        {"an id with a blank does not match", 5119, u""},
        {"an id attribute with a prefix matches", 5120, u"prefixed id attribute"},
        {"entries below an entry are not searched", 5124, u""},
        {"lacking entry, though in the built-in table", 5122, u""},
        {"negative identifiers are formatted with a sign", -3, u"negative"},
        {"no such identifier", 9999, u""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(U16(LookupStringText(document.Root(), row.id)), std::u16string(row.expected)) << row.name;
}

TEST(LanguageCoreLookupStringText, NoDocumentOrNoSectionGivesEmpty) {
    EXPECT_TRUE(LookupStringText(nullptr, 5113).IsEmpty());
    // The matching Item stands directly below the root, which shows that the lookup does not fall
    // back to searching outside a Strings section.
    CParsedDocument noStrings("<Language><Dialogs/><Item id=\"5113\" text=\"x\"/></Language>");
    ASSERT_NE(noStrings.Root(), nullptr);
    EXPECT_EQ(FindStringsSection(noStrings.Root()), nullptr);
    EXPECT_TRUE(LookupStringText(noStrings.Root(), 5113).IsEmpty());
    // The section's tag may carry any prefix; its name must match exactly.
    CParsedDocument prefixed("<L><zv:Strings><E id=\"5113\" text=\"with prefix\"/></zv:Strings></L>");
    EXPECT_EQ(U16(LookupStringText(prefixed.Root(), 5113)), u"with prefix");
    // The section name is case-sensitive: "strings" is not taken for "Strings", although the entry
    // inside would match.
    CParsedDocument otherCase("<L><strings><E id=\"5113\" text=\"lower case\"/></strings></L>");
    EXPECT_TRUE(LookupStringText(otherCase.Root(), 5113).IsEmpty());
}

TEST(LanguageCoreCopyTextCut, CutsToCapacityMinusOneAndTerminates) {
    struct Row {
        const char* name;
        const char16_t* text;
        int32_t capacity;
        const char16_t* expected;   // nullptr: nothing may be written
    };
    // A capacity of n leaves room for n - 1 units and the terminator. With capacity 4, "ab" and a
    // pair would keep a, b and the first half of the pair; that half is dropped too, leaving "ab".
    // A lone surrogate has no partner to protect and stays. The literals with \xD834 and \xDD1E
    // are split before "c" because c is a hex digit and would otherwise be read as part of the
    // escape.
    const Row rows[] = {
        {"fits with its terminator", u"Create PDF", 11, u"Create PDF"},
        {"one short: last character cut", u"Create PDF", 10, u"Create PD"},
        {"cut to capacity - 1", u"Create PDF", 5, u"Crea"},
        {"capacity 1 holds only the terminator", u"Create PDF", 1, u""},
        {"capacity 0 writes nothing", u"Create PDF", 0, nullptr},
        {"negative capacity writes nothing", u"Create PDF", -4, nullptr},
        {"empty text", u"", 8, u""},
        // A supplementary character is two units and is never cut in half.
        {"pair that fits whole", u"ab\U0001D11E", 5, u"ab\U0001D11E"},
        {"cut between the halves: the pair goes", u"ab\U0001D11E", 4, u"ab"},
        {"cut right after the pair", u"ab\U0001D11Ecd", 5, u"ab\U0001D11E"},
        {"cut right before the pair", u"ab\U0001D11Ecd", 3, u"ab"},
        {"a pair alone, room for one unit", u"\U0001D11E", 2, u""},
        {"two pairs, cut inside the second", u"\U0001D11E\U0001F600", 4, u"\U0001D11E"},
        // Units that are no pair are cut like any other unit.
        {"high surrogate before a letter", u"ab\xD834" u"c", 4, u"ab\xD834"},
        {"low surrogate last", u"ab\xDD1E" u"c", 4, u"ab\xDD1E"},
    };
    for (const Row& row : rows) {
        char16_t buffer[16];
        // Fills the buffer with a marker that occurs in none of the texts, so units that were not
        // written can be recognised afterwards.
        for (char16_t& unit : buffer)
            unit = u'#';
        const int32_t copied = CopyTextCut(CZV_WideText(row.text), buffer, row.capacity);
        // With capacity 0 or below there is no room even for a terminator, so the result is 0 and
        // the first unit keeps its marker.
        if (!row.expected) {
            EXPECT_EQ(copied, 0) << row.name;
            EXPECT_EQ(buffer[0], u'#') << row.name;
            continue;
        }
        EXPECT_EQ(std::u16string(buffer), std::u16string(row.expected)) << row.name;
        // The result counts UTF-16 units without the terminator: "Crea" gives 4, and "ab" followed
        // by one pair also gives 4.
        EXPECT_EQ(copied, static_cast<int32_t>(std::u16string(row.expected).size())) << row.name;
        // Nothing beyond the capacity is touched.
        if (row.capacity < 16) {
            // The first unit past the capacity must still hold the marker; a terminator written
            // one place too far would show up here.
            EXPECT_EQ(buffer[row.capacity], u'#') << row.name;
        }
    }
    // A null buffer is accepted even with a positive capacity and gives 0.
    EXPECT_EQ(CopyTextCut(CZV_WideText(u"x"), nullptr, 10), 0);
}

}  // namespace
