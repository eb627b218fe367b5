// CZV_ByteText: the byte kind shares the wide kind's rules; these tests prove
// its own layout, its operations and its ASCII-only case folding.
#include "text_support.h"
#include "zvcrt/zv_test_access.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Puts byte strings through construction, sharing, growth, comparison and direct buffer writes,
// checking the visible text together with the buffer behind it. The tests build their own strings
// and do not depend on one another. Sharing is proved by comparing buffer identities and reading
// the reference count through HeaderOf, and the absence of copying by reading CTestHeap's counter
// before and after the steps in question. An empty string is recognised by having no buffer, which
// is stricter than length 0.
TEST(ByteText, BufferLayoutAndConstruction) {
    CZV_ByteText text("abcd");
    // A byte buffer for capacity n takes n + 1 + 12 bytes.
    EXPECT_EQ(CTestHeap::LastAllocationSize(), size_t(4 + 1 + 12));
    const CZV_TextBufferHeader* header = HeaderOf(text);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->m_nRefs, 1);
    EXPECT_EQ(header->m_nLength, 4);
    EXPECT_EQ(header->m_nCapacity, 4);
    EXPECT_EQ(reinterpret_cast<const char*>(header) + 12, text.c_str());
    EXPECT_STREQ(text.c_str(), "abcd");

    struct Row {
        const char* name;
        const char* units;
        int32_t length;
        const char* expected;   // nullptr: empty
    } rows[] = {
        {"null, -1", nullptr, -1, nullptr},
        {"length 0", "abc", 0, nullptr},
        {"empty literal", "", -1, nullptr},
        {"prefix", "abcdef", 2, "ab"},
        {"terminated", "xyz", -1, "xyz"},
    };
    for (const Row& row : rows) {
        const CZV_ByteText t(row.units, row.length);
        if (!row.expected) {
            // With no buffer there is no header to look at, yet c_str() must still give a readable
            // "".
            EXPECT_EQ(CZV_TestAccess::BufferIdentity(t), nullptr) << row.name;
            EXPECT_STREQ(t.c_str(), "") << row.name;
            EXPECT_EQ(t.GetLength(), 0) << row.name;
            continue;
        }
        EXPECT_STREQ(t.c_str(), row.expected) << row.name;
    }
    const CZV_ByteText joined(CZV_ByteSpan("xml:"), CZV_ByteSpan("lang"));
    EXPECT_STREQ(joined.c_str(), "xml:lang");
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(CZV_ByteText(CZV_ByteSpan(), CZV_ByteSpan("", 0))), nullptr);
    // The span starts at 'c' and holds 3 units, so leaving out 'f' shows that the length ends the
    // copy, not the NUL.
    EXPECT_STREQ(CZV_ByteText(CZV_ByteSpan(&"abcdef"[2], 3)).c_str(), "cde");
}

TEST(ByteText, SharingAndCopyBeforeWrite) {
    CZV_ByteText a("name");
    // Read after the first string is built, so an unchanged count proves that the two copies took
    // references and no memory.
    const int64_t before = CTestHeap::AllocationCount();
    CZV_ByteText b(a);
    CZV_ByteText c;
    c = b;
    EXPECT_EQ(CTestHeap::AllocationCount(), before);
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(b), CZV_TestAccess::BufferIdentity(a));
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(c), CZV_TestAccess::BufferIdentity(a));
    EXPECT_EQ(HeaderOf(a)->m_nRefs, 3);

    // The buffer has three owners, so b moves to its own with exactly 4 + 5 = 9 units, and the old
    // count falls from 3 to 2.
    b += "space";
    EXPECT_STREQ(a.c_str(), "name");
    EXPECT_STREQ(b.c_str(), "namespace");
    EXPECT_EQ(HeaderOf(b)->m_nCapacity, 9);
    EXPECT_EQ(HeaderOf(a)->m_nRefs, 2);

    // Asking for 2 units must not cut the 4 already there: the private copy keeps "name", so
    // changing one unit yields "Name".
    char* p = c.ReserveBuffer(2);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(CZV_TestAccess::BufferIdentity(c), CZV_TestAccess::BufferIdentity(a));
    p[0] = 'N';
    c.CommitBuffer(-1);
    EXPECT_STREQ(c.c_str(), "Name");
    EXPECT_STREQ(a.c_str(), "name");
    EXPECT_EQ(HeaderOf(a)->m_nRefs, 1);
}

TEST(ByteText, AssignAndAppend) {
    CZV_ByteText text("abc");
    // The pieces add 2, 1, 1 and 1 units to 3, and the capacity ends at exactly 8.
    text += CZV_ByteText("de");
    text += 'f';
    text += CZV_ByteSpan("ghij", 1);
    text.Append("hxx", 1);
    EXPECT_STREQ(text.c_str(), "abcdefgh");
    EXPECT_EQ(HeaderOf(text)->m_nCapacity, 8);
    // Source and target are one string, so its old characters must stay readable until both halves
    // are written.
    text += text;
    EXPECT_STREQ(text.c_str(), "abcdefghabcdefgh");
    const void* buffer = CZV_TestAccess::BufferIdentity(text);
    // The buffer has one owner and room for 16 units, so the 5 new ones go into it without an
    // allocation.
    text = "short";
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), buffer);
    EXPECT_STREQ(text.c_str(), "short");
    text.Assign("xyz", 2);
    EXPECT_STREQ(text.c_str(), "xy");
    text = static_cast<const char*>(nullptr);
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), nullptr);
    text += "";
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), nullptr);
}

TEST(ByteText, Equals) {
    struct Row {
        const char* name;
        const char* text;   // nullptr: empty
        const char* other;
        bool equals;
    } rows[] = {
        {"empty and \"\"", nullptr, "", true},
        {"empty and null", nullptr, nullptr, true},
        {"empty and text", nullptr, "a", false},
        {"same", "abc", "abc", true},
        {"prefix", "ab", "abc", false},
        {"case differs", "abc", "ABC", false},
    };
    for (const Row& row : rows) {
        const CZV_ByteText text(row.text);
        EXPECT_EQ(text.Equals(row.other), row.equals) << row.name;
        EXPECT_EQ(text.Equals(CZV_ByteSpan(row.other)), row.equals) << row.name << " (span)";
        EXPECT_EQ(text == CZV_ByteText(row.other), row.equals) << row.name << " (string)";
    }
}

// '@' and '`', '[' and '{', and 0xC4 and 0xE4 differ just in bit 0x20, as 'A' and 'a' do. A fold
// that set this bit without a check for letters would wrongly match them.
TEST(ByteText, EqualsNoCaseFoldsOnlyAsciiLetters) {
    struct Row {
        const char* name;
        const char* text;
        CZV_ByteSpan other;
        bool expected;
    } rows[] = {
        {"letters of both cases", "LanguageFile", CZV_ByteSpan("languagefile"), true},
        {"digits and marks equal", "ID_212-x", CZV_ByteSpan("id_212-X"), true},
        {"lengths differ", "abc", CZV_ByteSpan("abcd"), false},
        {"@ is not `", "@", CZV_ByteSpan("`"), false},                 // 0x40 / 0x60
        {"[ is not {", "[", CZV_ByteSpan("{"), false},                 // 0x5B / 0x7B
        {"no folding beyond ASCII", "\xC4", CZV_ByteSpan("\xE4"), false},   // Latin-1 A/a umlaut
        {"empty and empty span", nullptr, CZV_ByteSpan(), true},
        {"empty and text", nullptr, CZV_ByteSpan("a"), false},
        {"span slice", "AB", CZV_ByteSpan("abc", 2), true},
    };
    for (const Row& row : rows) {
        const CZV_ByteText text(row.text);
        EXPECT_EQ(text.EqualsNoCase(row.other), row.expected) << row.name;
    }
}

TEST(ByteText, ReserveAndCommit) {
    CZV_ByteText text;
    EXPECT_EQ(text.ReserveBuffer(0), nullptr);
    char* p = text.ReserveBuffer(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeaderOf(text)->m_nLength, 0);
    // No NUL is copied, so the commit with length 3 has to place the terminator.
    std::memcpy(p, "abc", 3);
    text.CommitBuffer(3);
    EXPECT_STREQ(text.c_str(), "abc");
    text.CommitBuffer(0);
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), nullptr);
}

}  // namespace
