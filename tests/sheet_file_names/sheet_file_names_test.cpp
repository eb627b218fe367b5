// sheet_file_names_test.cpp - the per-sheet file names: what a name cannot
// hold, equal names ignoring case, device names, the path limit and
// Unicode, each row a workbook's sheets and the paths they must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SheetFileNames.h"

namespace {

// Makes readable text for failure messages; the checks themselves compare the UTF-16 strings.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // Joins a surrogate pair into one code point and steps over its second unit: D83D DCC8
        // gives 0x10000 + (0x3D << 10) + 0xC8 = 0x1F4C8.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // The lead byte carries the top 4 bits and the two after it 6 each: U+6771 gives E6 9D
            // B1.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Joined(const std::vector<std::u16string>& paths) {
    std::string out;
    for (const std::u16string& path : paths) out += "  " + Utf8(path) + "\n";
    return out;
}

const std::u16string kFolder = u"C:\\Reports";

// Names are compared after they are made safe and have lost their trailing dots and spaces: a:b
// and a/b both become a_b, so the second turns into a_b (2). A number that another sheet has by
// itself is passed over, even when that sheet comes later: x, X and x (2) give x, X (3) and x (2).
TEST(SheetFileNames, NamesForEachKindOfSheetName) {
    const struct {
        const char* name;
        std::u16string workbook;
        std::vector<std::u16string> sheets;
        std::vector<std::u16string> expected;   // below kFolder
    } rows[] = {
        {"plain names in the user's order, the extension dropped", u"Sales-Q3.xlsx", {u"Summary", u"Figures"},
         {u"Sales-Q3 - Summary.pdf", u"Sales-Q3 - Figures.pdf"}},
        {"a never-saved workbook keeps its name; only the last extension goes", u"Book1", {u"Sheet1"},
         {u"Book1 - Sheet1.pdf"}},
        {"a dotted workbook name", u"archive.2024.xlsm", {u"A"}, {u"archive.2024 - A.pdf"}},
        {"each forbidden character becomes _", u"B.xlsx", {u"a\\b/c:d*e?f\"g<h>i|j"}, {u"B - a_b_c_d_e_f_g_h_i_j.pdf"}},
        {"control characters become _", u"B.xlsx", {u"tab\there\nnew\x01\x1F"}, {u"B - tab_here_new__.pdf"}},
        {"trailing dots and spaces go, inner ones stay", u"B.xlsx", {u"v1.0 final. . ", u" lead"},
         {u"B - v1.0 final.pdf", u"B -  lead.pdf"}},
        {"a name of dots and spaces alone keeps a _", u"B.xlsx", {u". .", u"..."}, {u"B - _.pdf", u"B - _ (2).pdf"}},
        {"device names stay as they are", u"B.xlsx", {u"CON", u"nul", u"COM1", u"LPT9.txt"},
         {u"B - CON.pdf", u"B - nul.pdf", u"B - COM1.pdf", u"B - LPT9.txt.pdf"}},
        {"equal names ignoring case get (2), (3)", u"B.xlsx", {u"Data", u"DATA", u"data", u"Other"},
         {u"B - Data.pdf", u"B - DATA (2).pdf", u"B - data (3).pdf", u"B - Other.pdf"}},
        {"names equal once made safe", u"B.xlsx", {u"a:b", u"a/b", u"A_B"},
         {u"B - a_b.pdf", u"B - a_b (2).pdf", u"B - A_B (3).pdf"}},
        {"a number no other sheet has by itself", u"B.xlsx", {u"x", u"X", u"x (2)"},
         {u"B - x.pdf", u"B - X (3).pdf", u"B - x (2).pdf"}},
        {"equal ignoring the case of accented, Greek and Cyrillic letters", u"B.xlsx",
         {u"Zürich", u"ZÜRICH", u"σοφία", u"ΣΟΦΊΑ", u"Москва", u"МОСКВА", u"Straße"},
         {u"B - Zürich.pdf", u"B - ZÜRICH (2).pdf", u"B - σοφία.pdf", u"B - ΣΟΦΊΑ (2).pdf", u"B - Москва.pdf",
          u"B - МОСКВА (2).pdf", u"B - Straße.pdf"}},
        {"Unicode stays: CJK and emoji", u"Bericht.xlsx", {u"東京", u"\U0001F4C8 Growth", u"\U0001F4C8 growth"},
         {u"Bericht - 東京.pdf", u"Bericht - \U0001F4C8 Growth.pdf", u"Bericht - \U0001F4C8 growth (2).pdf"}},
        {"an unpaired surrogate becomes _", u"B.xlsx", {std::u16string(u"a") + char16_t(0xD800) + u"b", std::u16string(1, char16_t(0xDC00))},
         {u"B - a_b.pdf", u"B - _.pdf"}},
        {"the workbook's name is made safe too", u"Q*3.xlsx", {u"S"}, {u"Q_3 - S.pdf"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::u16string> paths;
        ASSERT_TRUE(BuildSheetFilePaths(kFolder, row.workbook, row.sheets, &paths));
        std::vector<std::u16string> expected;
        for (const std::u16string& name : row.expected) expected.push_back(kFolder + u"\\" + name);
        // The whole lists are compared, so the number of paths and their order, which is that of
        // the sheets, count too.
        EXPECT_EQ(paths, expected) << "got:\n" << Joined(paths) << "expected:\n" << Joined(expected);
    }
}

TEST(SheetFileNames, FolderSeparatorIsAddedOnlyWhenMissing) {
    for (const std::u16string folder : {u"C:\\", u"C:\\Out\\", u"\\\\server\\share\\x", u"C:\\Out/"}) {
        std::vector<std::u16string> paths;
        ASSERT_TRUE(BuildSheetFilePaths(folder, u"B.xlsx", {u"S"}, &paths));
        // A forward slash counts as a separator too: C:\Out/ gives C:\Out/B - S.pdf with no
        // backslash added. back() needs a folder that is not empty, as each one here is.
        const bool ends = folder.back() == u'\\' || folder.back() == u'/';
        EXPECT_EQ(paths[0], folder + (ends ? u"" : u"\\") + u"B - S.pdf") << Utf8(folder);
    }
}

// A folder that leaves exactly room units for the sheet's part.
std::u16string FolderLeaving(size_t room, const std::u16string& workbookStem) {
    // folder + "\" + stem + " - " + part + ".pdf" = kSheetPathLimit
    const size_t fixed = 1 + workbookStem.size() + 3 + 4;
    std::u16string folder = u"C:\\";
    // With the stem B, fixed is 1 + 1 + 3 + 4 = 9, so a room of 10 takes kSheetPathLimit - 22
    // letters f after the 3 units of C:\. The numbers are unsigned: a stem or room too long for
    // the limit would wrap to a huge count.
    folder += std::u16string(kSheetPathLimit - fixed - room - folder.size(), u'f');
    return folder;
}

// The folder leaves 10 units for the sheet's part, and a number has to fit inside them. "Quarterly
// two" is cut to 10 units, loses its trailing space and then equals the first name; the suffix
// with its blank takes 4 units, so 6 remain and the part becomes "Quarte (2)".
TEST(SheetFileNames, LongPathsShortenTheSheetPartAndStayUnique) {
    const std::u16string folder = FolderLeaving(10, u"B");
    // Behind 9 units the pair would need units 10 and 11, so it is left out whole; behind 8 it
    // fills units 9 and 10 and stays.
    const std::u16string emoji = u"\U0001F4C8";   // two units
    const struct {
        const char* name;
        std::vector<std::u16string> sheets;
        std::vector<std::u16string> parts;   // the sheet parts expected
    } rows[] = {
        {"fits exactly", {u"0123456789"}, {u"0123456789"}},
        {"one unit over: cut", {u"0123456789X"}, {u"0123456789"}},
        {"cut names that become equal are numbered within the room",
         {u"Quarterly one", u"Quarterly two", u"QUARTERLY three"}, {u"Quarterly", u"Quarte (2)", u"QUARTE (3)"}},
        {"a cut that would split a pair keeps it whole or leaves it out",
         {u"123456789" + emoji, u"12345678" + emoji + u"x"}, {u"123456789", u"12345678" + emoji}},
        {"a cut ending in dots and spaces drops them", {u"abcdefg.. zzz"}, {u"abcdefg"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::u16string> paths;
        ASSERT_TRUE(BuildSheetFilePaths(folder, u"B.xlsx", row.sheets, &paths));
        std::vector<std::u16string> expected;
        for (const std::u16string& part : row.parts) expected.push_back(folder + u"\\B - " + part + u".pdf");
        EXPECT_EQ(paths, expected) << "got:\n" << Joined(paths) << "expected:\n" << Joined(expected);
        for (const std::u16string& path : paths) EXPECT_LE(path.size(), kSheetPathLimit) << Utf8(path);
    }
}

TEST(SheetFileNames, NoRoomForASheetPartGivesNoNames) {
    // The old entry has to go on success as well: paths[0] is checked to be the new path.
    std::vector<std::u16string> paths = {u"left from before"};
    // One unit of room is enough for a name, not for a number.
    ASSERT_TRUE(BuildSheetFilePaths(FolderLeaving(1, u"B"), u"B.xlsx", {u"abc"}, &paths));
    EXPECT_EQ(paths[0].substr(paths[0].size() - 9), u"B - a.pdf");
    // abc and ABD are both cut to one letter, a and A, which are equal ignoring case. The suffix
    // (2) with its blank needs 4 units and there is 1, so the call fails as a whole and does not
    // give even the first name.
    EXPECT_FALSE(BuildSheetFilePaths(FolderLeaving(1, u"B"), u"B.xlsx", {u"abc", u"ABD"}, &paths));
    EXPECT_TRUE(paths.empty());
    // Filled again, since the failure before emptied it and the clearing would not show.
    paths = {u"left from before"};
    EXPECT_FALSE(BuildSheetFilePaths(FolderLeaving(0, u"B"), u"B.xlsx", {u"abc"}, &paths));
    EXPECT_TRUE(paths.empty());
    // No sheets: no names, and that is no failure.
    EXPECT_TRUE(BuildSheetFilePaths(kFolder, u"B.xlsx", {}, &paths));
    EXPECT_TRUE(paths.empty());
}

// Folding goes to the capital, so a capital must give itself. ς gives Σ, the capital it shares
// with σ. ÿ shows that a fixed distance is not enough: 0xFF - 0x20 is ß, while the capital Ÿ lies
// at 0x178.
TEST(SheetFileNames, FoldingMatchesCapitalsOnly) {
    const struct {
        char16_t small, capital;
    } pairs[] = {{u'a', u'A'}, {u'z', u'Z'}, {u'ä', u'Ä'}, {u'þ', u'Þ'}, {u'ÿ', u'Ÿ'}, {u'ā', u'Ā'}, {u'ł', u'Ł'},
                 {u'ž', u'Ž'}, {u'ŷ', u'Ŷ'}, {u'ω', u'Ω'}, {u'ς', u'Σ'}, {u'ώ', u'Ώ'}, {u'я', u'Я'}, {u'ё', u'Ё'},
                 {u'ｚ', u'Ｚ'}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(FoldFileNameUnit(pair.small), pair.capital) << static_cast<unsigned>(pair.small);
        EXPECT_EQ(FoldFileNameUnit(pair.capital), pair.capital) << static_cast<unsigned>(pair.capital);
    }
    // Not letters with a capital: unchanged.
    for (char16_t unit : {u'÷', u'ß', u'ĸ', u'1', u'_', u'東', char16_t(0xD83D)})
        EXPECT_EQ(FoldFileNameUnit(unit), unit) << static_cast<unsigned>(unit);
}

}  // namespace
