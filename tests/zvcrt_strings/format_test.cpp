// CZV_WideText::Format: printf conventions of the Windows wide routines in
// both builds, the length estimate that sizes the buffer, "Bad width" and
// "Bad precision", and exact sizing where the estimate falls short.
#include "text_support.h"
#include "zvcrt/zv_test_access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <cwchar>
#endif

namespace {

// Checks what CZV_WideText::Format writes, how large a buffer it reserves and when it answers with
// an error text instead. Many cases are table rows whose lambda makes one Format call, since the
// arguments differ in number and type; CheckRows runs such a table on strings that already hold
// text. Other tests look at the buffer: sharing, arguments that point into the target, the
// capacity taken from the estimate, and exact sizing when a fixed-point number outgrows it. On
// Windows a further table compares the results with the platform's own formatter.
const double kPositiveNan = std::copysign(std::numeric_limits<double>::quiet_NaN(), 1.0);

// One format call with its expected text. The lambdas capture nothing, so they convert to a plain
// function pointer, and a row needs no storage for the arguments.
struct FormatRow {
    const char* name;
    void (*format)(CZV_WideText&);
    const char16_t* expected;   // nullptr: the empty string
};

// Runs the rows in order and names the failing one in its message; a failed expectation does not
// stop the rows after it.
void CheckRows(const FormatRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const FormatRow& row = rows[i];
        // The target starts with text in it, so a Format that appended, or that left the old
        // content after an empty result, would fail the row.
        CZV_WideText text(u"previous");
        row.format(text);
        if (!row.expected) {
            // A row without expected text demands that the buffer is gone, not merely that its
            // length is 0.
            EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), nullptr) << row.name << ": " << Show(text);
            continue;
        }
        EXPECT_TRUE(text.Equals(row.expected))
            << row.name << ": got \"" << Show(text) << "\", want \"" << Show(row.expected) << "\"";
        // Equals alone would not notice a missing terminator, so the unit just behind the text is
        // read as well.
        EXPECT_EQ(text.c_str()[text.GetLength()], u'\0') << row.name;
    }
}

TEST(WideFormat, TheSystemsOwnFormats) {
    CZV_WideText text;
    text.Format(u"err = %d", 17);
    EXPECT_TRUE(text.Equals(u"err = 17")) << Show(text);
    // Written as a subtraction because 2147483648 does not fit an int: the plain negative literal
    // would have a wider type than %d reads.
    text.Format(u"err = %d", -2147483647 - 1);
    EXPECT_TRUE(text.Equals(u"err = -2147483648")) << Show(text);

    // A sheet name passed as a string object and as its characters.
    const CZV_WideText sheetName(u"Q3 \u00DCbersicht");
    // The string object itself goes through the variable arguments, and %s must read it just as it
    // reads the pointer from c_str() below.
    text.Format(u"%s", sheetName);
    EXPECT_TRUE(text.Equals(sheetName)) << Show(text);
    // Formatting copies the characters; a lone "%s" is no shortcut to sharing the argument's
    // buffer.
    EXPECT_NE(CZV_TestAccess::BufferIdentity(text), CZV_TestAccess::BufferIdentity(sheetName));
    text.Format(u"%s", sheetName.c_str());
    EXPECT_TRUE(text.Equals(sheetName)) << Show(text);
}

// Argument sizes follow Windows on every platform: %ld and %lx read 32 bits even where long has
// 64, so -1L prints ffffffff, and %hd keeps the low 16 bits, so 65537 (0x10001) prints 1. In a
// wide format %s and %c take wide arguments and %S and %C narrow ones, while an h or l prefix
// fixes the kind.
TEST(WideFormat, Conversions) {
    // The double nearest 2.675 lies just below it, hence 2.67. %n uses up its pointer argument
    // without writing through it: count stays 99, and the %d behind it still finds its own
    // argument. An item cut off by the end of the format is dropped, so "abc%5" gives "abc".
    static const FormatRow rows[] = {
        {"%d 17", [](CZV_WideText& t) { t.Format(u"%d", 17); }, u"17"},
        {"%i negative", [](CZV_WideText& t) { t.Format(u"%i", -42); }, u"-42"},
        {"%u of -1 is 32 bits", [](CZV_WideText& t) { t.Format(u"%u", -1); }, u"4294967295"},
        {"%x %X", [](CZV_WideText& t) { t.Format(u"%x %X", 0xBEEF, 0xBEEF); }, u"beef BEEF"},
        {"%o", [](CZV_WideText& t) { t.Format(u"%o", 8); }, u"10"},
        {"%#x %#o", [](CZV_WideText& t) { t.Format(u"%#x %#X %#o", 255, 255, 8); }, u"0xff 0XFF 010"},
        {"%I64d", [](CZV_WideText& t) { t.Format(u"%I64d", -(1LL << 40)); }, u"-1099511627776"},
        {"%I64u %I64x", [](CZV_WideText& t) { t.Format(u"%I64u %I64x", ~0ULL, 0x123456789ULL); }, u"18446744073709551615 123456789"},
        {"%lld", [](CZV_WideText& t) { t.Format(u"%lld", 9000000000LL); }, u"9000000000"},
        {"%ld is 32 bits", [](CZV_WideText& t) { t.Format(u"%ld %lx", -5L, -1L); }, u"-5 ffffffff"},
        {"%hd truncates to short", [](CZV_WideText& t) { t.Format(u"%hd", 65537); }, u"1"},
        {"%p is 16 upper-case digits", [](CZV_WideText& t) { t.Format(u"%p", reinterpret_cast<void*>(0xABC)); }, u"0000000000000ABC"},
        {"%p of null", [](CZV_WideText& t) { t.Format(u"%p", static_cast<void*>(nullptr)); }, u"0000000000000000"},
        {"%s wide", [](CZV_WideText& t) { t.Format(u"[%s]", u"wide"); }, u"[wide]"},
        {"%ls wide", [](CZV_WideText& t) { t.Format(u"[%ls]", u"wide"); }, u"[wide]"},
        {"%S narrow", [](CZV_WideText& t) { t.Format(u"[%S]", "narrow"); }, u"[narrow]"},
        {"%hs narrow", [](CZV_WideText& t) { t.Format(u"[%hs]", "narrow"); }, u"[narrow]"},
        {"narrow bytes map to units", [](CZV_WideText& t) { t.Format(u"%S", "\xE9"); }, u"\u00E9"},
        {"%s of null", [](CZV_WideText& t) { t.Format(u"%s", static_cast<const char16_t*>(nullptr)); }, u"(null)"},
        {"%S of null", [](CZV_WideText& t) { t.Format(u"%S", static_cast<const char*>(nullptr)); }, u"(null)"},
        {"%c wide unit", [](CZV_WideText& t) { t.Format(u"%c%c", u'A', u'\u20AC'); }, u"A\u20AC"},
        {"%C and %hc narrow", [](CZV_WideText& t) { t.Format(u"%C%hc", 'x', 'y'); }, u"xy"},
        {"%lc wide", [](CZV_WideText& t) { t.Format(u"%lc", u'\u00FC'); }, u"\u00FC"},
        // The result ends at its first NUL, as committing up to the terminator does.
        {"%c of 0 ends the text", [](CZV_WideText& t) { t.Format(u"a%cb", 0); }, u"a"},
        {"%c of 0 alone leaves no buffer", [](CZV_WideText& t) { t.Format(u"%c", 0); }, nullptr},
        {"%3c of 0 keeps the padding before it", [](CZV_WideText& t) { t.Format(u"%3c|", 0); }, u"  "},
        {"%f", [](CZV_WideText& t) { t.Format(u"%f", 1.5); }, u"1.500000"},
        {"%.2f rounds", [](CZV_WideText& t) { t.Format(u"%.2f", 2.675); }, u"2.67"},
        {"%e two exponent digits", [](CZV_WideText& t) { t.Format(u"%e", 1.5); }, u"1.500000e+00"},
        {"%E", [](CZV_WideText& t) { t.Format(u"%.2E", 12345.678); }, u"1.23E+04"},
        {"%e three exponent digits", [](CZV_WideText& t) { t.Format(u"%.1e", 1e300); }, u"1.0e+300"},
        {"%g", [](CZV_WideText& t) { t.Format(u"%g %g %G", 0.0001, 1e-5, 1e20); }, u"0.0001 1e-05 1E+20"},
        // The NaNs carry an explicit sign: the sign bit of std::nan("") differs
        // between compilers (a mingw-w64 run-time's own nan() sets it).
        {"%f infinity", [](CZV_WideText& t) { t.Format(u"%f|%5f|%E", -HUGE_VAL, HUGE_VAL, kPositiveNan); }, u"-inf|  inf|NAN"},
        {"%f NaN keeps its sign", [](CZV_WideText& t) { t.Format(u"%f|%+f|%5e", -kPositiveNan, kPositiveNan, -kPositiveNan); }, u"-nan|+nan| -nan"},
        {"%%", [](CZV_WideText& t) { t.Format(u"100%%"); }, u"100%"},
        {"%n writes nothing", [](CZV_WideText& t) { int count = 99; t.Format(u"ab%ncd%d", &count, count); EXPECT_EQ(count, 99); }, u"abcd99"},
        {"unknown conversion shows as it stands", [](CZV_WideText& t) { t.Format(u"a%yb"); }, u"ayb"},
        {"format ending in %", [](CZV_WideText& t) { t.Format(u"abc%"); }, u"abc"},
        {"format ending inside an item", [](CZV_WideText& t) { t.Format(u"abc%5", 1); }, u"abc"},
        {"F N L prefixes are skipped", [](CZV_WideText& t) { t.Format(u"%Fs %Nd %Lf", u"x", 3, 0.5); }, u"x 3 0.500000"},
    };
    CheckRows(rows, sizeof rows / sizeof rows[0]);
}

// Sign, precision and width apply in that order: %5.3d of -7 gives the digits 007, then -007, then
// one blank in front. With a precision the 0 flag no longer counts, so %06.3d of 5 is padded with
// blanks to "   005".
TEST(WideFormat, FlagsWidthsAndPrecisions) {
    // 131072 is the largest width and precision, so 131073 and 0x20001 (the same number) are the
    // first bad ones. A negative star argument is an error here, where standard printf would
    // left-align or ignore the precision. The error text replaces the whole result: "ok %d
    // %200000s" leaves no "ok 1" behind.
    static const FormatRow rows[] = {
        {"width pads left", [](CZV_WideText& t) { t.Format(u"[%5d]", 42); }, u"[   42]"},
        {"- pads right", [](CZV_WideText& t) { t.Format(u"[%-5d]", 42); }, u"[42   ]"},
        {"0 pads with zeros after the sign", [](CZV_WideText& t) { t.Format(u"[%05d]", -42); }, u"[-0042]"},
        {"+ and space", [](CZV_WideText& t) { t.Format(u"[%+d|% d|%+d]", 7, 7, -7); }, u"[+7| 7|-7]"},
        {"precision gives minimum digits", [](CZV_WideText& t) { t.Format(u"[%.3d|%5.3d]", 7, -7); }, u"[007| -007]"},
        {"precision 0 and value 0", [](CZV_WideText& t) { t.Format(u"[%.0d]", 0); }, u"[]"},
        {"0 is ignored with a precision", [](CZV_WideText& t) { t.Format(u"[%06.3d]", 5); }, u"[   005]"},
        {"* width from the argument", [](CZV_WideText& t) { t.Format(u"[%*d]", 4, 9); }, u"[   9]"},
        {"* precision from the argument", [](CZV_WideText& t) { t.Format(u"[%.*s]", 2, u"abcdef"); }, u"[ab]"},
        {"string width and precision", [](CZV_WideText& t) { t.Format(u"[%6.3s|%-4s]", u"abcdef", u"ab"); }, u"[   abc|ab  ]"},
        {"string precision on unterminated text", [](CZV_WideText& t) {
             // There is no NUL after the third unit, so the precision must end the reading before
             // a fourth unit is touched.
             static const char16_t kNoNul[3] = {u'x', u'y', u'z'};
             t.Format(u"%.3s", kNoNul);
         }, u"xyz"},
        {"0 pads strings with zeros", [](CZV_WideText& t) { t.Format(u"[%05s]", u"ab"); }, u"[000ab]"},
        {"char width", [](CZV_WideText& t) { t.Format(u"[%3c|%-3c]", u'a', u'b'); }, u"[  a|b  ]"},
        {"float width and zeros", [](CZV_WideText& t) { t.Format(u"[%8.2f|%-8.1f|%08.2f]", 3.14159, 2.5, -1.5); }, u"[    3.14|2.5     |-0001.50]"},
        {"float + and #", [](CZV_WideText& t) { t.Format(u"[%+.1f|%#.0f]", 1.0, 2.0); }, u"[+1.0|2.]"},
        {"width 0 is allowed", [](CZV_WideText& t) { t.Format(u"[%0d]", 3); }, u"[3]"},
        {"* width -5 is bad", [](CZV_WideText& t) { t.Format(u"[%*d]", -5, 3); }, u"Bad width"},
        {"width 131073 is bad", [](CZV_WideText& t) { t.Format(u"%131073d", 3); }, u"Bad width"},
        {"width 200000 is bad", [](CZV_WideText& t) { t.Format(u"ok %d %200000s", 1, u"x"); }, u"Bad width"},
        {"* width above the limit is bad", [](CZV_WideText& t) { t.Format(u"%*s", 0x20001, u"x"); }, u"Bad width"},
        {"* precision -1 is bad", [](CZV_WideText& t) { t.Format(u"%.*d", -1, 3); }, u"Bad precision"},
        {"precision 131073 is bad", [](CZV_WideText& t) { t.Format(u"%.131073f", 1.0); }, u"Bad precision"},
        {"the first bad item decides", [](CZV_WideText& t) { t.Format(u"%.*d %*d", -1, 1, -1, 2); }, u"Bad precision"},
        {"empty format", [](CZV_WideText& t) { t.Format(u""); }, nullptr},
        {"null format", [](CZV_WideText& t) { t.Format(static_cast<const char16_t*>(nullptr)); }, nullptr},
        {"empty result", [](CZV_WideText& t) { t.Format(u"%s", u""); }, nullptr},
    };
    CheckRows(rows, sizeof rows / sizeof rows[0]);
}

TEST(WideFormat, LargestWidthAndPrecision) {
    CZV_WideText text;
    // Exactly at the limit, so this must still format: 131071 blanks and then the digit.
    text.Format(u"%131072d", 5);
    // The length is asserted because the index reads below rely on it.
    ASSERT_EQ(text.GetLength(), 131072);
    EXPECT_EQ(text[0], u' ');
    EXPECT_EQ(text[131071], u'5');
    // Now the precision asks for the same number of digits, so the filling is zeros. The minus
    // flag has no width to work on and changes nothing.
    text.Format(u"%-.131072d", 5);
    ASSERT_EQ(text.GetLength(), 131072);
    // A '0' in the last place before the digit tells precision filling from the blanks of the
    // width case.
    EXPECT_EQ(text[131070], u'0');
    EXPECT_EQ(text[131071], u'5');
}

TEST(WideFormat, EmptyFormatOnEmptyTargetStaysEmptyWithoutAllocating) {
    CZV_WideText text;
    // Taken after the target exists, so the count covers the Format call alone.
    const int64_t before = CTestHeap::AllocationCount();
    text.Format(u"");
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), nullptr);
    EXPECT_EQ(CTestHeap::AllocationCount(), before);
}

TEST(WideFormat, BadWidthFormatsNoArgument) {
    // A null string with a bad width is never read: only the walk's width check runs.
    CZV_WideText text(u"old");
    // Address 1 stands for the second %s and could not be read without a fault. The error text
    // must therefore be decided before any string argument is touched, including those behind the
    // bad item.
    text.Format(u"%*s%s", -1, static_cast<const char16_t*>(nullptr), reinterpret_cast<const char16_t*>(1));
    EXPECT_TRUE(text.Equals(u"Bad width")) << Show(text);
}

TEST(WideFormat, ArgumentMayBeTheTargetItself) {
    CZV_WideText text(u"abc");
    // Both arguments point into the buffer that Format is about to replace. The result needs 9
    // units and the old buffer holds 3, so the old one must live until both copies of "abc" are
    // written.
    text.Format(u"<%s|%s>", text, text.c_str());
    EXPECT_TRUE(text.Equals(u"<abc|abc>")) << Show(text);
}

TEST(WideFormat, SharedTargetLeavesTheSharerUnchanged) {
    CZV_WideText a(u"keep");
    CZV_WideText b(a);
    // b gives up its share before anything is written, which the count of 1 on a's buffer
    // confirms.
    b.Format(u"%d", 1);
    EXPECT_TRUE(a.Equals(u"keep"));
    EXPECT_EQ(HeaderOf(a)->m_nRefs, 1);
    EXPECT_TRUE(b.Equals(u"1"));
}

// The buffer is reserved for the walk's estimate; each row's capacity is the
// sum the estimate rules give for its format.
TEST(WideFormat, TheEstimateSizesTheBuffer) {
    // A numeric item counts 32 until width plus precision is larger, so %30.5d gives 35, and #
    // adds 2 for a prefix such as 0x. A string counts the larger of its width and its length, the
    // length being cut by the precision first: %5s of "ab" gives 5, %.2s of "abcdef" gives 2.
    static const struct {
        const char* name;
        void (*format)(CZV_WideText&);
        // The expected m_nCapacity, in units and without the terminator's place.
        int32_t capacity;
    } rows[] = {
        // "err = " counts 8+7+6+5+4+3 (the remainder at each unit), %d 32.
        {"err = %d", [](CZV_WideText& t) { t.Format(u"err = %d", 5); }, 33 + 32},
        {"%d", [](CZV_WideText& t) { t.Format(u"%d", 17); }, 32},
        {"%d with width + precision above 32", [](CZV_WideText& t) { t.Format(u"%30.5d", 1); }, 35},
        {"%s counts the length", [](CZV_WideText& t) { t.Format(u"%s", u"abc"); }, 3},
        {"%5s counts the width", [](CZV_WideText& t) { t.Format(u"%5s", u"ab"); }, 5},
        {"%.2s counts the precision", [](CZV_WideText& t) { t.Format(u"%.2s", u"abcdef"); }, 2},
        {"%s of null counts 6", [](CZV_WideText& t) { t.Format(u"%s", static_cast<const char16_t*>(nullptr)); }, 6},
        {"%c counts 2", [](CZV_WideText& t) { t.Format(u"%c", u'x'); }, 2},
        {"%% counts its remainder", [](CZV_WideText& t) { t.Format(u"%%"); }, 1},
        {"# adds 2", [](CZV_WideText& t) { t.Format(u"%#x", 1); }, 34},
        {"%e counts 128", [](CZV_WideText& t) { t.Format(u"%e", 1.0); }, 128},
        // %f counts the number printed at precision + 6: "3.50000000".
        {"%10.2f", [](CZV_WideText& t) { t.Format(u"%10.2f", 3.5); }, 10},
        // The double nearest 1e200 lies just below it: 200 digits, "." and
        // 0 + 6 decimals (no precision given).
        {"%f of 1e200", [](CZV_WideText& t) { t.Format(u"%f", 1e200); }, 207},
        {"%f beyond 100", [](CZV_WideText& t) { t.Format(u"%60.50f", 1.0); }, 60 + 50 + 128},
        {"%n counts nothing", [](CZV_WideText& t) { t.Format(u"%n%d", static_cast<int*>(nullptr), 1); }, 32},
    };
    for (const auto& row : rows) {
        // A new string for each row: a buffer left over from an earlier row could be large enough
        // to be reused, and its capacity would hide the estimate.
        CZV_WideText text;
        row.format(text);
        // Stops here on an empty result, because the next line reads through the header.
        ASSERT_NE(HeaderOf(text), nullptr) << row.name;
        EXPECT_EQ(HeaderOf(text)->m_nCapacity, row.capacity) << row.name;
        // The estimate may be too generous but must not be too small for these rows.
        EXPECT_LE(text.GetLength(), row.capacity) << row.name;
    }
}

// A fixed-point number longer than the estimate's 255-byte scratch is not
// cut: the buffer is sized exactly and the whole number written.
TEST(WideFormat, OutputBeyondTheEstimateIsSizedExactly) {
    struct Row {
        const char* name;
        double value;
        int precision;
    } rows[] = {
        {"1e300", 1e300, 6},
        {"-1e308, precision 2", -1e308, 2},
        {"1e250 with a long fraction", 1e250, 90},
    };
    for (const Row& row : rows) {
        // The longest of these numbers has a few hundred characters, so 1024 leaves snprintf room
        // to write it whole.
        char expected[1024];
        // The C library's output is the reference for the digits, and its return value the
        // reference for the length.
        const int n = std::snprintf(expected, sizeof expected, "%.*f", row.precision, row.value);
        // Guards the table: a row of 255 characters or fewer would not reach the exact sizing and
        // would prove nothing.
        ASSERT_GT(n, 255) << row.name;
        CZV_WideText text;
        text.Format(u"%.*f", row.precision, row.value);
        ASSERT_EQ(text.GetLength(), n) << row.name;
        // A capacity equal to the length shows that the buffer was sized from the finished number
        // and not from the estimate.
        EXPECT_EQ(HeaderOf(text)->m_nCapacity, n) << row.name;
        std::string got;
        // The text holds just digits, a sign and a point, so narrowing its units to char loses
        // nothing.
        for (int32_t i = 0; i < text.GetLength(); ++i)
            got += static_cast<char>(text[i]);
        EXPECT_EQ(got, expected) << row.name;
    }
}

#ifdef _WIN32
// On Windows the same formats go through the platform's own wide routine,
// which must give the same text. Exponent forms are left out (this older
// runtime writes three exponent digits where the current one writes two), and
// so are exact ties such as 0.25 at one decimal, which it rounds up where the
// current runtime rounds to even.
TEST(WideFormat, AgreesWithThePlatformRoutine) {
    // A row holds the same format and arguments twice, once as char16_t and once as wchar_t
    // literals. The two lambdas must be changed together, or the comparison means nothing.
    struct Row {
        const char* name;
        void (*ours)(CZV_WideText&);
        int (*platform)(wchar_t*, size_t);
    } rows[] = {
        {"%d", [](CZV_WideText& t) { t.Format(u"err = %d", -17); },
         [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"err = %d", -17); }},
        {"flags", [](CZV_WideText& t) { t.Format(u"[%05d|%-5d|%+d|% d|%.3d]", 42, 42, 42, 42, 42); },
         [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%05d|%-5d|%+d|% d|%.3d]", 42, 42, 42, 42, 42); }},
        {"hex and octal", [](CZV_WideText& t) { t.Format(u"%x %X %#x %o %#o", 255, 255, 255, 8, 8); },
         [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%x %X %#x %o %#o", 255, 255, 255, 8, 8); }},
        {"I64", [](CZV_WideText& t) { t.Format(u"%I64d %I64u", -5LL, ~0ULL); },
         [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%I64d %I64u", -5LL, ~0ULL); }},
        {"pointer", [](CZV_WideText& t) { t.Format(u"%p", reinterpret_cast<void*>(0x12AB)); },
         [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%p", reinterpret_cast<void*>(0x12AB)); }},
        {"strings", [](CZV_WideText& t) { t.Format(u"[%s|%S|%hs|%ls|%6.2s|%-4s|%05s]", u"w", "n", "h", u"l", u"abc", u"x", u"y"); },
         [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%s|%S|%hs|%ls|%6.2s|%-4s|%05s]", L"w", "n", "h", L"l", L"abc", L"x", L"y"); }},
        {"chars", [](CZV_WideText& t) { t.Format(u"[%c|%C|%3c]", u'\u20AC', 'n', u'x'); },
         [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%c|%C|%3c]", L'\u20AC', 'n', L'x'); }},
        // The platform writes the NUL of a "%c" of 0 into the text, which ends there.
        {"char 0", [](CZV_WideText& t) { t.Format(u"a%cb", 0); },
         [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"a%cb", 0); }},
        {"null string", [](CZV_WideText& t) { t.Format(u"%s", static_cast<const char16_t*>(nullptr)); },
         [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"%s", static_cast<const wchar_t*>(nullptr)); }},
        {"star width and precision", [](CZV_WideText& t) { t.Format(u"[%*d|%.*s]", 4, 1, 2, u"abc"); },
         [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%*d|%.*s]", 4, 1, 2, L"abc"); }},
        {"fixed point", [](CZV_WideText& t) { t.Format(u"[%f|%.2f|%8.3f|%-8.1f]", 1.5, 2.675, -3.14159, 0.35); },
         [](wchar_t* b, size_t n) { return _snwprintf(b, n, L"[%f|%.2f|%8.3f|%-8.1f]", 1.5, 2.675, -3.14159, 0.35); }},
    };
    for (const Row& row : rows) {
        // Zero-filled and one unit longer than the count given to the platform: _snwprintf writes
        // no terminator when the text fills the count exactly, and the last zero then ends it.
        wchar_t expected[256] = {};
        const int n = row.platform(expected, 255);
        // _snwprintf returns a negative value when the text does not fit; comparing a cut text
        // would mislead.
        ASSERT_GE(n, 0) << row.name;
        CZV_WideText text;
        row.ours(text);
        // The comparison ends at the first NUL on the platform's side, which is why the row with a
        // character of 0 can be checked like the others.
        EXPECT_TRUE(text.Equals(ZV_AsU16(expected)))
            << row.name << ": ours \"" << Show(text) << "\", platform \"" << Show(ZV_AsU16(expected)) << "\"";
    }
}
#endif

}  // namespace

namespace {

// A span's characters go in with "%.*s" and its length.
TEST(WideFormat, SpanThroughPrecision) {
    // The span ends inside a longer literal, so no NUL follows "Sheet1" and nothing but the length
    // can end it.
    const CZV_WideSpan span(u"Sheet12345", 6);
    CZV_WideText text;
    // The order matters: the star takes the length first, then %s takes the pointer.
    text.Format(u"[%.*s]", span.m_nLength, span.m_pData);
    EXPECT_TRUE(text.Equals(u"[Sheet1]")) << Show(text);
}

}  // namespace
