// Decimal numbers in text: the lenient signed conversion, the strict
// unsigned one, the host's major version and the decimal text of a number.
#include <gtest/gtest.h>

#include <string>

#include "DecimalText.h"
#include "core_test_support.h"

namespace {

// Forty digits: far beyond 64 bits, so an accumulator that is not held at a
// cap would wrap.
const char16_t kHugeDigitRun[] = u"9999999999999999999999999999999999999999";

TEST(DecimalTextToInt32, ConvertsLikeTheSignedBase10Conversion) {
    struct Row {
        const char* name;
        const char16_t* text;
        int32_t expected;
    };
    const Row rows[] = {
        {"plain number", u"49016", 49016},
        {"leading blanks and tabs skipped", u" \t\r\n 49014", 49014},
        {"plus sign", u"+1", 1},
        {"minus sign", u"-7", -7},
        {"stops at the first non-digit", u"12abc", 12},
        {"digits after a blank are not read", u"1 2", 1},
        {"no digits give 0", u"abc", 0},
        {"a lone sign gives 0", u"-", 0},
        {"empty text", u"", 0},
        {"null text", nullptr, 0},
        {"leading zeros", u"0049016", 49016},
        {"largest value", u"2147483647", 2147483647},
        {"above the range is clamped", u"2147483648", 2147483647},
        {"smallest value", u"-2147483648", -2147483647 - 1},
        {"below the range is clamped", u"-99999999999999999999", -2147483647 - 1},
        {"a long digit run is clamped, not wrapped", u"4294967296000", 2147483647},
        // A REG_DWORD 49016 read into a text buffer: 0xBF78 then a terminator.
        {"raw DWORD bytes in a text buffer", u"\xBF78", 0},
        {"blank then a sign then blank", u" - 5", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TextToInt32(row.text), row.expected) << row.name;
    // A span stops at its length, not at a terminator.
    EXPECT_EQ(TextToInt32(CZV_WideSpan(u"12345", 3)), 123);
}

TEST(DecimalTextWholeUnsigned32, OnlyDigitsThatFitThirtyTwoBits) {
    struct Row {
        const char* name;
        const char16_t* text;
        bool parsed;
        uint32_t value;
    };
    const Row rows[] = {
        {"zero", u"0", true, 0},
        {"a number", u"3", true, 3},
        {"largest", u"4294967295", true, 0xFFFFFFFFu},
        {"leading zeros", u"00000000003", true, 3},
        {"one beyond 32 bits", u"4294967296", false, 0},
        {"a huge digit run", kHugeDigitRun, false, 0},
        {"a letter after the digits", u"12a", false, 0},
        {"a sign", u"+1", false, 0},
        {"a minus sign", u"-1", false, 0},
        {"a blank before", u" 1", false, 0},
        {"a blank after", u"1 ", false, 0},
        {"empty", u"", false, 0},
        {"null", nullptr, false, 0},
    };
    for (const Row& row : rows) {
        uint32_t value = 0xA5A5A5A5u;
        EXPECT_EQ(ParseWholeUnsigned32(CZV_WideSpan(row.text), &value), row.parsed) << row.name;
        EXPECT_EQ(value, row.parsed ? row.value : 0xA5A5A5A5u) << row.name << ": a refused text leaves the value";
    }
}

// The host's version text decides the user interface: 11 is the toolbar's,
// 12 and later count pages through the page-setup object. The major version
// is the leading integer as the signed conversion reads it, so a blank
// before it does not hide it.
TEST(DecimalTextMajorVersion, LeadingIntegerOfTheVersionText) {
    struct Row {
        const char16_t* text;
        int32_t major;
    };
    const Row rows[] = {
        {u"11.0", 11},
        {u" 11.0", 11},
        {u"\t11.0", 11},
        {u"16.0", 16},
        {u"12.0", 12},
        {u"9", 9},
        {u"+15.1", 15},
        {u"-3", -3},
        {u"12a", 12},
        {u"", 0},
        {u"abc", 0},
        {u"x12", 0},
        {u".5", 0},
        {u"99999999999", 2147483647},
        {kHugeDigitRun, 2147483647},
        {u"-99999999999", -2147483647 - 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseMajorVersion(CZV_WideSpan(row.text)), row.major) << "version text \"" << Printable(row.text) << "\"";
}

TEST(DecimalTextFormat, FormatsSignedAndUnsigned) {
    EXPECT_EQ(U16(FormatDecimal(5123)), u"5123");
    EXPECT_EQ(U16(FormatDecimal(0)), u"0");
    EXPECT_EQ(U16(FormatDecimal(-5)), u"-5");
    EXPECT_EQ(U16(FormatDecimal(-2147483647 - 1)), u"-2147483648");
    EXPECT_EQ(U16(FormatUnsignedDecimal(0)), u"0");
    EXPECT_EQ(U16(FormatUnsignedDecimal(218)), u"218");
    EXPECT_EQ(U16(FormatUnsignedDecimal(0xFFFFFFFFu)), u"4294967295");
}

}  // namespace
