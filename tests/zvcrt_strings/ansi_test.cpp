// ZV_ToAnsi: the system ANSI code page on Windows, UTF-8 in the native build.
#include "text_support.h"
#include "zvcrt/zv_test_access.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Takes the bytes by the reported length and not up to the first zero, so a terminator counted by
// mistake would make the comparison fail.
std::string Bytes(const CZV_ByteText& text) { return std::string(text.c_str(), static_cast<size_t>(text.GetLength())); }

// An empty result must own no buffer at all, which is more than having length 0. A length of -1
// means up to the terminator, and a null pointer with it counts as empty text.
TEST(ToAnsi, EmptyInputsGiveEmpty) {
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(ZV_ToAnsi(CZV_WideText())), nullptr);
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(ZV_ToAnsi(nullptr, -1)), nullptr);
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(ZV_ToAnsi(u"abc", 0)), nullptr);
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(ZV_ToAnsi(u"", -1)), nullptr);
}

TEST(ToAnsi, AsciiAndLengths) {
    const CZV_ByteText all = ZV_ToAnsi(u"Sheet1 (2).pdf");
    EXPECT_EQ(Bytes(all), "Sheet1 (2).pdf");
    // The converted size is the length: no terminator is counted in it.
    EXPECT_EQ(all.GetLength(), 14);
    // The buffer is made to fit the converted text exactly, with no spare room.
    EXPECT_EQ(HeaderOf(all)->m_nCapacity, 14);
    EXPECT_EQ(Bytes(ZV_ToAnsi(u"abcdef", 3)), "abc");
    EXPECT_EQ(Bytes(ZV_ToAnsi(CZV_WideText(u"C:\\out"))), "C:\\out");
}

#ifdef _WIN32
TEST(ToAnsi, SystemCodePage) {
    // The expected bytes hold for one code page only, so on other systems the test is skipped and
    // does not fail.
    if (GetACP() != 1252)
        GTEST_SKIP() << "the rows below are the bytes of code page 1252; this system uses " << GetACP();
    struct Row {
        const char* name;
        const char16_t* text;
        const char* expected;
    } rows[] = {
        {"Latin-1 letter", u"\u00E9t\u00E9", "\xE9t\xE9"},
        {"euro sign", u"\u20AC", "\x80"},
        {"character the code page lacks", u"\u4E2D", "?"},
        {"mixed", u"a\u00FC\u4E2Db", "a\xFC?b"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Bytes(ZV_ToAnsi(row.text)), row.expected) << row.name;
}
#else
TEST(ToAnsi, Utf8StandsInForTheCodePage) {
    static const char16_t kPair[] = {0xD83D, 0xDE00, 0};
    static const char16_t kLoneHigh[] = {u'a', 0xD800, u'b', 0};
    static const char16_t kLoneLow[] = {0xDC00, 0};
    // With length 1 only the high half is seen. It then counts as a lone surrogate and becomes
    // U+FFFD, the bytes EF BF BD, even though its partner follows in memory.
    static const char16_t kPairCut[] = {0xD83D, 0xDE00, 0};
    struct Row {
        const char* name;
        const char16_t* text;
        int32_t length;
        // Where a letter such as b follows a hex escape the literal is split in two, since the
        // escape would otherwise take the letter in as another digit.
        const char* expected;
    } rows[] = {
        {"two-byte form", u"\u00E9", -1, "\xC3\xA9"},
        {"three-byte form", u"\u20AC", -1, "\xE2\x82\xAC"},
        {"surrogate pair", kPair, -1, "\xF0\x9F\x98\x80"},
        {"lone high surrogate", kLoneHigh, -1, "a\xEF\xBF\xBD" "b"},
        {"lone low surrogate", kLoneLow, -1, "\xEF\xBF\xBD"},
        {"pair cut by the length", kPairCut, 1, "\xEF\xBF\xBD"},
        {"largest BMP unit", u"\uFFFF", -1, "\xEF\xBF\xBF"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Bytes(ZV_ToAnsi(row.text, row.length)), row.expected) << row.name;
}
#endif

}  // namespace
