// conversion_rules_test.cpp - the conversion's decisions on plain values: the
// output name derivation, the ".pdf" ending, the dialog failure text, the
// version parse, the page-count macro, the file-location rule and the job's
// texts and options, read back as bytes at their offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ConversionJob.h"
#include "ConversionRules.h"
#include "DocumentInfo.h"
#include "OutputFile.h"
#include "conversion_test_support.h"

namespace {

struct DerivationCase {
    const wchar_t* fullName;
    const wchar_t* initialName;   // what the file name box starts with
    const wchar_t* folder;
};

TEST(OutputNameTest, DerivesNameAndFolderFromTheFullName) {
    const DerivationCase cases[] = {
        {L"C:\\Reports\\Q1 Sales.xlsx", L"Q1 Sales.pdf", L"C:\\Reports\\"},
        {L"C:\\Reports\\ budget.xls", L"budget.pdf", L"C:\\Reports\\ "},
        {L"C:\\Reports\\   three.xls", L"three.pdf", L"C:\\Reports\\   "},
        {L"Book1", L"Book1.pdf", L""},
        {L"C:\\data.old\\Book1", L"C:\\data.old\\Book1.pdf", L""},
        {L"archive.tar.xlsx", L"archive.tar.pdf", L""},
        {L".xlsx", L".xlsx.pdf", L""},
        {L"", L".pdf", L""},
        {L"Book1.", L"Book1.pdf", L""},
        {L" lead.xlsx", L"lead.pdf", L" "},
        // Each of the nine separators ends the folder part.
        {L"C:/Reports/q.xlsx", L"q.pdf", L"C:/Reports/"},
        {L"C:q.xlsx", L"q.pdf", L"C:"},
        {L"a*q.xlsx", L"q.pdf", L"a*"},
        {L"a?q.xlsx", L"q.pdf", L"a?"},
        {L"a\"q.xlsx", L"q.pdf", L"a\""},
        {L"a<q.xlsx", L"q.pdf", L"a<"},
        {L"a>q.xlsx", L"q.pdf", L"a>"},
        {L"a|q.xlsx", L"q.pdf", L"a|"},
        // Other punctuation does not.
        {L"a;b,c=d+q.xlsx", L"a;b,c=d+q.pdf", L""},
        {L"\\\\server\\share\\Plan.xlsm", L"Plan.pdf", L"\\\\server\\share\\"},
        // A dot right at the start of the name leaves nothing before it.
        {L"C:\\Reports\\.xlsx", L"C:\\Reports\\.xlsx.pdf", L""},
        {L"C:\\Reports\\ .xlsx", L"C:\\Reports\\ .xlsx.pdf", L""},
        {L"C:\\Reports\\.hidden.xlsx", L".hidden.pdf", L"C:\\Reports\\"},
        // Only spaces after the separator: there is no dot after the start.
        {L"C:\\x.y\\   ", L"C:\\x.y\\   .pdf", L""},
        {L"C:\\Reports\\", L"C:\\Reports\\.pdf", L""},
        // Separators are only looked for, never removed elsewhere.
        {L"C:\\a|b\\c?d.xls", L"d.pdf", L"C:\\a|b\\c?"},
    };
    for (const DerivationCase& c : cases) {
        // Copies each wide unit into one char, which is enough here because the full names in the
        // table are plain ASCII.
        SCOPED_TRACE(testing::Message() << "full name [" << std::string(c.fullName, c.fullName + wcslen(c.fullName)) << "]");
        const COutputSuggestion suggestion = DeriveOutputName(c.fullName);
        EXPECT_EQ(InitialFileName(suggestion, kOutputPathCapacity), c.initialName);
        EXPECT_EQ(suggestion.folder, c.folder);
    }
}

// Tries each unit from 1 up to 0x2FFF and collects the hits, so an extra separator fails the test
// just as a missing one does. The expected string is in code order because the loop finds them
// that way.
TEST(OutputNameTest, SeparatorsAreExactlyTheNine) {
    std::wstring found;
    for (wchar_t c = 1; c < 0x3000; ++c)
        if (IsOutputNameSeparator(c)) found += c;
    EXPECT_EQ(found, L"\"*/:<>?\\|");
}

TEST(OutputNameTest, LongDefaultNameIsCutToLeaveRoomForTheEnding) {
    // The dialog shows what it starts with, so a cut here is seen by the user.
    const std::wstring longName(300, L'n');
    // Of the capacity of 260, the ending takes 4 units and the terminator 1, which leaves 255 for
    // the name; 300 letters are therefore cut to 255.
    const std::wstring initial = InitialFileName(DeriveOutputName(L"C:\\x\\" + longName + L".xlsx"), 260);
    EXPECT_EQ(initial, std::wstring(255, L'n') + L".pdf");
    // Exactly fitting: 255 + 4 = 259 units and the terminator.
    EXPECT_EQ(InitialFileName(DeriveOutputName(std::wstring(255, L'm') + L".xls"), 260), std::wstring(255, L'm') + L".pdf");
    // A surrogate pair across the cut is left out whole.
    const std::wstring pair = L"\xD83D\xDE00";
    // The pair takes the 255th and 256th units, so a plain cut at 255 would keep its first half.
    // The name has to stop at 254 instead, one unit short of what would fit.
    const std::wstring name = std::wstring(254, L'a') + pair + L"tail";
    EXPECT_EQ(InitialFileName(DeriveOutputName(name + L".xls"), 260), std::wstring(254, L'a') + L".pdf");
}

// Unlike the suggested name, a name the user chose is refused when it is too long, since a cut
// would write to a different file. 255 units plus the ending make 259 and fit; 256 would make 260
// and leave no room for the terminator. A name that already has the ending gets nothing added, so
// 259 units with it still fit.
TEST(OutputNameTest, PdfEndingIgnoresCaseAndIsNeverCut) {
    struct Case {
        std::wstring chosen;
        bool fits;
        std::wstring written;
    };
    const std::wstring at255(255, L'x');
    const Case cases[] = {
        {L"report", true, L"report.pdf"},
        {L"report.pdf", true, L"report.pdf"},
        {L"report.PDF", true, L"report.PDF"},   // Windows names ignore case
        {L"report.Pdf", true, L"report.Pdf"},
        {L"pdf", true, L"pdf.pdf"},
        {L".pd", true, L".pd.pdf"},
        {L"", true, L".pdf"},
        {L".pdf", true, L".pdf"},
        {L"a.pdf ", true, L"a.pdf .pdf"},
        {at255, true, at255 + L".pdf"},                    // 259 units
        {at255 + L"y", false, L""},                         // would be 260
        {std::wstring(255, L'z') + L".pdf", true, std::wstring(255, L'z') + L".pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chosen length " << c.chosen.size());
        // The marker text shows that a refusal leaves the caller's string alone.
        std::wstring written = L"unchanged";
        EXPECT_EQ(CompletePdfName(c.chosen, 260, &written), c.fits);
        EXPECT_EQ(written, c.fits ? c.written : L"unchanged");
    }
    EXPECT_TRUE(EndsWithPdfExtension(L"x.pdf"));
    EXPECT_TRUE(EndsWithPdfExtension(L"x.PDF"));
    EXPECT_TRUE(EndsWithPdfExtension(L"x.pDf"));
    EXPECT_FALSE(EndsWithPdfExtension(L"x.pdfx"));
    EXPECT_FALSE(EndsWithPdfExtension(L"x_pdf"));
    EXPECT_FALSE(EndsWithPdfExtension(L"pdf"));
}

// The code is put in as unsigned decimal even though the placeholder reads %d: 0x3003 appears as
// 12291 and 0xFFFFFFFF as 4294967295, not -1. Only the first %d is replaced, and a text without
// one comes back as it is.
TEST(OutputNameTest, DialogFailureTextTakesTheCodeAtItsPlaceholderOnly) {
    const struct {
        const wchar_t* text;
        uint32_t code;
        const wchar_t* shown;
    } cases[] = {
        {L"The Save As dialog could not be opened (error %d).", 0x3003, L"The Save As dialog could not be opened (error 12291)."},
        {L"%d", 0xFFFFFFFF, L"4294967295"},
        {L"no placeholder", 2, L"no placeholder"},
        // Other directives are text, not format instructions.
        {L"%s %n %d %d", 7, L"%s %n 7 %d"},
        {L"", 1, L""},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDialogFailure(c.text, c.code), c.shown);
}

// Leading blanks and a sign are accepted and reading stops at the first unit that is not a digit,
// so "12a" gives 12. Without a digit to start from the result is 0, and a number too large for 32
// bits stops at 2147483647 instead of wrapping round.
TEST(ConversionRulesTest, MajorVersionIsTheLeadingInteger) {
    const struct {
        const wchar_t* text;
        int32_t major;
    } cases[] = {
        {L"12.0", 12}, {L"16.0", 16}, {L"11.0", 11}, {L"9", 9},  {L"  14.0", 14}, {L"+15.1", 15}, {L"-3", -3},
        {L"x12", 0},   {L"", 0},      {L".5", 0},    {L"12a", 12}, {L"99999999999", 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseMajorVersion(c.text), c.major) << "version text " << c.text[0];
}

// Quotes in a sheet name are doubled. Left single, the quote in the second name would end the
// string early and the rest would be read as a further macro call. A name of one quote gives four
// in a row: the opening one, two for the quote itself and the closing one.
TEST(ConversionRulesTest, PageCountMacroKeepsTheSheetNameOneString) {
    const struct {
        const wchar_t* name;
        const wchar_t* macro;
    } cases[] = {
        {L"Sheet1", L"Get.Document(50, \"Sheet1\")"},
        {L"a\"),EXEC(\"calc", L"Get.Document(50, \"a\"\"),EXEC(\"\"calc\")"},
        {L"\"", L"Get.Document(50, \"\"\"\")"},
        {L"", L"Get.Document(50, \"\")"},
        {L"It's Q1", L"Get.Document(50, \"It's Q1\")"},
    };
    for (const auto& c : cases) EXPECT_EQ(PageCountMacro(c.name), c.macro);
}

// The colon alone decides: a drive path and a web address have one, while an unsaved "Book1" and a
// network share path do not. A null name is allowed and counts as having no location.
TEST(ConversionRulesTest, FileLocationNeedsAColon) {
    EXPECT_TRUE(HasFileLocation(L"C:\\Reports\\a.xlsx"));
    EXPECT_TRUE(HasFileLocation(L"https://host/a.xlsx"));
    EXPECT_FALSE(HasFileLocation(L"Book1"));
    EXPECT_FALSE(HasFileLocation(L"\\\\server\\share\\a.xlsx"));
    EXPECT_FALSE(HasFileLocation(L""));
    EXPECT_FALSE(HasFileLocation(nullptr));
}

// The result is a pointer into the job passed in, so the addresses themselves are compared and the
// job's contents are never read. Capacities count wide units, not bytes: the title's 200 units are
// the 400 bytes found at its offset further down.
TEST(DocumentInfoRulesTest, OnlyTheFourExactNamesHaveFields) {
    ConversionJob job;
    const struct {
        const wchar_t* name;
        const wchar_t* field;
        int32_t capacity;
    } cases[] = {
        {L"Title", job.title, 200},       {L"Author", job.author, 100}, {L"Subject", job.subject, 200},
        {L"Keywords", job.keywords, 500}, {L"TITLE", nullptr, 0},       {L"title", nullptr, 0},
        {L"Comments", nullptr, 0},        {L"Keywords ", nullptr, 0},   {L"", nullptr, 0},
    };
    for (const auto& c : cases) {
        // Starts at -1 so that an unknown name must really set the capacity to 0, not just leave
        // it untouched.
        int32_t capacity = -1;
        EXPECT_EQ(DocumentPropertyField(job, c.name, &capacity), c.field) << "name length " << wcslen(c.name);
        EXPECT_EQ(capacity, c.capacity);
    }
}

// --- the job's bytes, read at their offsets

std::string Bytes(const ConversionJob& job) {
    return std::string(reinterpret_cast<const char*>(&job), sizeof job);
}

struct Span {
    size_t offset;
    std::string expected;
};

// Checks that the spans follow one another without a gap and end at 4380, so no byte of the job
// escapes comparison. For example, the first path covers 0 to 519 and the next span must start at
// 520. The ASSERT leaves only this helper; the calling test goes on.
void ExpectSpans(const ConversionJob& job, const std::vector<Span>& spans) {
    const std::string bytes = Bytes(job);
    ASSERT_EQ(bytes.size(), 4380u);
    size_t covered = 0;
    for (const Span& s : spans) {
        EXPECT_EQ(s.offset, covered) << "spans must follow each other";
        EXPECT_EQ(bytes.substr(s.offset, s.expected.size()), s.expected) << "at offset " << s.offset;
        covered = s.offset + s.expected.size();
    }
    EXPECT_EQ(covered, 4380u);
}

TEST(ConversionJobTest, BuilderFillsEveryOffset) {
    ConversionJob job;
    // The job is filled with a byte that is not zero, so any place the three steps below fail to
    // write shows up as a difference.
    std::memset(&job, 0xA5, sizeof job);   // whatever the stack held before
    PrepareConversionJob(job, L"C:\\Books\\Q1.xlsx", L"C:\\Out\\Q1.pdf", L"Version text");
    CProfileJobTexts texts;
    texts.title = L"T";
    texts.subject = L"S";
    texts.author = L"A";
    texts.keywords = L"K";
    texts.creator = L"C";
    texts.pdfA1b = 1;
    ApplyProfileTexts(job, texts);
    ApplyJobOptions(job, 1);
    // Offsets and sizes are in bytes, two for each text unit, so a path field of 520 holds 260
    // units. The numbers at 1056 and 4376 are 1 here and 0 in the next test, following the two
    // number inputs that change between them: pdfA1b and the argument of ApplyJobOptions.
    ExpectSpans(job, {
                         {0, Field(L"C:\\Books\\Q1.xlsx", 520)},
                         {520, Field(L"C:\\Out\\Q1.pdf", 520)},
                         {1040, std::string(8, '\0')},
                         {1048, Int32(1)},
                         {1052, Int32(0)},
                         {1056, Int32(1)},
                         {1060, Int32(3)},
                         {1064, std::string(512, '\0')},
                         {1576, Field(L"T", 400)},
                         {1976, Field(L"S", 400)},
                         {2376, Field(L"A", 200)},
                         {2576, Field(L"K", 1000)},
                         {3576, Field(L"C", 400)},
                         {3976, Field(L"Version text", 400)},
                         {4376, Int32(1)},
                     });
}

// Each text is longer than its field and must end one unit short of it, to keep the terminator:
// 520 bytes are 260 units and hold 259 letters, the author's 200 bytes hold 99, the keywords' 1000
// bytes hold 499. Overrunning a field would also damage its neighbour, which the next span would
// show.
TEST(ConversionJobTest, LongTextsAreCutToTheirFields) {
    ConversionJob job;
    const std::wstring path(400, L'p');
    PrepareConversionJob(job, path.c_str(), path.c_str(), std::wstring(300, L'v'));
    CProfileJobTexts texts;
    texts.title = std::wstring(250, L't');
    texts.subject = std::wstring(250, L's');
    texts.author = std::wstring(150, L'a');
    texts.keywords = std::wstring(600, L'k');
    texts.creator = std::wstring(250, L'c');
    ApplyProfileTexts(job, texts);
    ApplyJobOptions(job, 0);
    ExpectSpans(job, {
                         {0, Field(std::wstring(259, L'p'), 520)},
                         {520, Field(std::wstring(259, L'p'), 520)},
                         {1040, std::string(8, '\0')},
                         {1048, Int32(1)},
                         {1052, Int32(0)},
                         {1056, Int32(0)},
                         {1060, Int32(3)},
                         {1064, std::string(512, '\0')},
                         {1576, Field(std::wstring(199, L't'), 400)},
                         {1976, Field(std::wstring(199, L's'), 400)},
                         {2376, Field(std::wstring(99, L'a'), 200)},
                         {2576, Field(std::wstring(499, L'k'), 1000)},
                         {3576, Field(std::wstring(199, L'c'), 400)},
                         {3976, Field(std::wstring(199, L'v'), 400)},
                         {4376, Int32(0)},
                     });
}

// The author field has 100 units and 99 of them may hold text. A plain cut would keep unit 98, the
// first half of the pair, so the text has to end after the 98 letters, with zeros from there on.
TEST(ConversionJobTest, CutNeverKeepsHalfASurrogatePair) {
    ConversionJob job;
    PrepareConversionJob(job, L"Book1", L"C:\\o.pdf", L"V");
    CProfileJobTexts texts;
    texts.author = std::wstring(98, L'a') + L"\xD83D\xDE00";   // the pair would take units 98 and 99
    ApplyProfileTexts(job, texts);
    EXPECT_EQ(Bytes(job).substr(2376, 200), Field(std::wstring(98, L'a'), 200));
}

TEST(ConversionJobTest, EmptyProfileTextsEmptyTheFields) {
    ConversionJob job;
    PrepareConversionJob(job, L"Book1", L"C:\\o.pdf", L"V");
    CProfileJobTexts filled;
    filled.title = filled.subject = filled.author = filled.keywords = filled.creator = L"x";
    ApplyProfileTexts(job, filled);
    CProfileJobTexts longer;
    // 90 letters fit uncut even in the author field, the smallest, and fill 180 of its 200 bytes.
    // If an empty text wrote only a terminator, the rest of these letters would still stand behind
    // it.
    longer.title = longer.subject = longer.author = longer.keywords = longer.creator = std::wstring(90, L'y');
    ApplyProfileTexts(job, longer);
    ApplyProfileTexts(job, CProfileJobTexts());
    // Zero to the end of each field: nothing of the earlier texts is left
    // behind the terminator.
    const std::string bytes = Bytes(job);
    const struct {
        size_t offset, size;
    } fields[] = {{1576, 400}, {1976, 400}, {2376, 200}, {2576, 1000}, {3576, 400}};
    for (const auto& f : fields) EXPECT_EQ(bytes.substr(f.offset, f.size), std::string(f.size, '\0')) << f.offset;
    // The version text comes from PrepareConversionJob and not from the profile, so emptying the
    // profile's texts must leave it in place.
    EXPECT_EQ(bytes.substr(3976, 400), Field(L"V", 400));
}

}  // namespace
