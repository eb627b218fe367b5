// CZV_WideText: buffer layout, sharing, copy-before-write and every operation
// on wide strings, with the decimal-value routine.
#include "text_support.h"
#include "zvcrt/zv_test_access.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// An empty string has no buffer and reads as a static empty text.
void ExpectEmpty(const CZV_WideText& text, const char* name) {
    // The strictest check comes first: a string of length 0 that still held a buffer would pass
    // the other checks but break the rule.
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), nullptr) << name;
    EXPECT_EQ(text.GetLength(), 0) << name;
    EXPECT_TRUE(text.IsEmpty()) << name;
    // The assertion leaves just this helper, not the calling test, and keeps the next line from
    // reading through a null pointer.
    ASSERT_NE(text.c_str(), nullptr) << name;
    EXPECT_EQ(text.c_str()[0], u'\0') << name;
}

TEST(WideText, ConstructionFromUnits) {
    // With length 3 the string is 'a', NUL, 'b'; the last zero lies outside it.
    static const char16_t kEmbedded[] = {u'a', 0, u'b', 0};
    // Length -1 means "up to the first NUL". Any other negative length gives the empty string, as
    // -5 shows, and a null pointer gives it whatever the length says.
    struct Row {
        const char* name;
        const char16_t* units;
        int32_t length;
        const char16_t* expected;   // nullptr: expect the empty string
        int32_t expectedLength;
    } rows[] = {
        {"null pointer, length -1", nullptr, -1, nullptr, 0},
        {"null pointer, length 3", nullptr, 3, nullptr, 0},
        {"text with length 0", u"abc", 0, nullptr, 0},
        {"empty literal, length -1", u"", -1, nullptr, 0},
        {"negative length other than -1", u"abc", -5, nullptr, 0},
        {"up to the first NUL", u"abc", -1, u"abc", 3},
        {"explicit length takes a prefix", u"abcdef", 3, u"abc", 3},
        {"explicit length keeps an embedded NUL", kEmbedded, 3, kEmbedded, 3},
    };
    for (const Row& row : rows) {
        CZV_WideText text(row.units, row.length);
        if (!row.expected) {
            ExpectEmpty(text, row.name);
            continue;
        }
        // Asserted, because the comparison below reads this many units from the string.
        ASSERT_EQ(text.GetLength(), row.expectedLength) << row.name;
        // Compared as raw units: a comparison with terminated text would end at the embedded NUL
        // and never see the 'b' behind it.
        EXPECT_EQ(std::memcmp(text.c_str(), row.expected, sizeof(char16_t) * row.expectedLength), 0) << row.name;
        // The terminator is placed by the string itself, also where the source goes on, as
        // "abcdef" with length 3 does.
        EXPECT_EQ(text.c_str()[row.expectedLength], u'\0') << row.name;
        EXPECT_NE(static_cast<const void*>(text.c_str()), static_cast<const void*>(row.units))
            << row.name << ": the text must be copied";
    }
}

TEST(WideText, BufferLayout) {
    CZV_WideText text(u"hello");
    // A wide buffer for capacity n takes (n + 1) * 2 + 12 bytes.
    EXPECT_EQ(CTestHeap::LastAllocationSize(), size_t((5 + 1) * 2 + 12));
    // The header is the start of the allocation, so the three counts can be read straight from the
    // buffer identity.
    const CZV_TextBufferHeader* header = HeaderOf(text);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->m_nRefs, 1);
    EXPECT_EQ(header->m_nLength, 5);
    EXPECT_EQ(header->m_nCapacity, 5);
    // The units follow the three 32-bit fields directly, NUL-terminated.
    const char16_t* units = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(header) + 12);
    EXPECT_EQ(units, text.c_str());
    // The terminator's place comes on top of the capacity: capacity 5 means six units of storage.
    EXPECT_EQ(units[5], u'\0');
    EXPECT_EQ(Show(text), "hello");
}

TEST(WideText, Spans) {
    // Built from terminated text, a span measures its length once and leaves out the NUL.
    const CZV_WideSpan literal(u"abc");
    EXPECT_EQ(literal.m_nLength, 3);
    // A null pointer is accepted and gives length 0, so callers can wrap optional text without a
    // check of their own.
    const CZV_WideSpan fromNull(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(fromNull.m_nLength, 0);
    EXPECT_TRUE(fromNull.IsEmpty());

    ExpectEmpty(CZV_WideText(CZV_WideSpan()), "default span");
    ExpectEmpty(CZV_WideText(CZV_WideSpan(u"abc", 0)), "span of length 0");

    // A span need not be terminated: a slice copies just its units.
    const CZV_WideText slice(CZV_WideSpan(&u"abcdef"[1], 3));
    // The slice starts at 'b', and the 'e' and 'f' behind it must not be copied.
    EXPECT_TRUE(slice.Equals(u"bcd")) << Show(slice);

    // A string views itself as a span of its characters.
    const CZV_WideText text(u"xyz");
    // The view borrows the string's own units and holds no reference, so it is good just as long
    // as that buffer is neither released nor replaced.
    const CZV_WideSpan view = text;
    EXPECT_EQ(view.m_pData, text.c_str());
    EXPECT_EQ(view.m_nLength, 3);
}

// The sum of both lengths has to be known before anything is copied. Building the first part and
// appending the second would give the same text but take two buffers.
TEST(WideText, ConstructionFromTwoSpans) {
    struct Row {
        const char* name;
        CZV_WideSpan a, b;
        const char16_t* expected;   // nullptr: empty
    } rows[] = {
        {"path joined", CZV_WideSpan(u"C:\\Users\\me"), CZV_WideSpan(u"\\fileaddin.txt"), u"C:\\Users\\me\\fileaddin.txt"},
        {"first empty", CZV_WideSpan(), CZV_WideSpan(u"b"), u"b"},
        {"second empty", CZV_WideSpan(u"a"), CZV_WideSpan(nullptr, 0), u"a"},
        {"both empty", CZV_WideSpan(), CZV_WideSpan(u"", 0), nullptr},
        {"slices", CZV_WideSpan(u"abcdef", 2), CZV_WideSpan(&u"xyz"[1], 1), u"aby"},
    };
    for (const Row& row : rows) {
        // Read for each row anew, because the loop itself allocates a string per row.
        const int64_t before = CTestHeap::AllocationCount();
        CZV_WideText text(row.a, row.b);
        if (!row.expected) {
            ExpectEmpty(text, row.name);
            continue;
        }
        EXPECT_TRUE(text.Equals(row.expected)) << row.name << ": " << Show(text);
        EXPECT_EQ(CTestHeap::AllocationCount() - before, 1) << row.name << ": one buffer for both parts";
        // The buffer holds exactly the joined text: the slices "ab" and "y" give a capacity of 3.
        EXPECT_EQ(HeaderOf(text)->m_nCapacity, text.GetLength()) << row.name;
    }
}

TEST(WideText, CopyAndAssignShareTheBufferWithoutCopyingCharacters) {
    CZV_WideText source(u"shared text");
    // Kept for comparing addresses only; nothing is read through it.
    const void* buffer = CZV_TestAccess::BufferIdentity(source);
    const int64_t before = CTestHeap::AllocationCount();
    {
        CZV_WideText copy(source);
        EXPECT_EQ(CZV_TestAccess::BufferIdentity(copy), buffer);
        EXPECT_EQ(HeaderOf(source)->m_nRefs, 2);
        // This string starts with a buffer of its own, so the assignment below has to release one
        // buffer and take a reference on another. It is the single allocation counted at the end.
        CZV_WideText assigned(u"other");
        assigned = source;
        EXPECT_EQ(CZV_TestAccess::BufferIdentity(assigned), buffer);
        EXPECT_EQ(HeaderOf(source)->m_nRefs, 3);
        // Assigning a string that already shares the buffer changes nothing.
        assigned = copy;
        EXPECT_EQ(HeaderOf(source)->m_nRefs, 3);
        // The reference makes the next line a true self-assignment. Releasing the old buffer
        // before taking the new reference could destroy it when there is just one owner.
        CZV_WideText& alias = assigned;
        assigned = alias;
        EXPECT_EQ(HeaderOf(source)->m_nRefs, 3);
        // A move hands the reference over: the source of the move becomes empty, and the count
        // stays at 3 instead of going to 4.
        CZV_WideText moved(static_cast<CZV_WideText&&>(copy));
        EXPECT_EQ(CZV_TestAccess::BufferIdentity(moved), buffer);
        EXPECT_EQ(CZV_TestAccess::BufferIdentity(copy), nullptr);
        EXPECT_EQ(HeaderOf(source)->m_nRefs, 3);
    }
    // The copies are gone; only the allocation of "other" was made.
    EXPECT_EQ(HeaderOf(source)->m_nRefs, 1);
    // Two of the three references went with "assigned" and "moved"; "copy" had none left to
    // release.
    EXPECT_EQ(CTestHeap::AllocationCount() - before, 1);

    // Assigning the empty string drops the buffer.
    CZV_WideText target(source);
    // The shared buffer is released and not cleared, so the source keeps its text and is the sole
    // owner again.
    target = CZV_WideText();
    ExpectEmpty(target, "assigned empty");
    EXPECT_EQ(HeaderOf(source)->m_nRefs, 1);
}

// Every changing operation on one of two sharing strings leaves the other as
// it was, and gives the changed one a buffer of its own.
TEST(WideText, ChangingOneOfTwoSharingStringsLeavesTheOtherUnchanged) {
    // The operations take different arguments, so each sits in a lambda. In "reserve and commit" a
    // NUL is written at index 2 and the commit with -1 measures up to it, giving "ab"; "commit
    // shorter" cuts the shared text to 3 units without any reserve before it, so the commit itself
    // must separate the strings.
    struct Row {
        const char* name;
        void (*change)(CZV_WideText&);
        const char16_t* expected;   // nullptr: empty
    } rows[] = {
        {"set unit", [](CZV_WideText& t) { t.SetAt(0, u'X'); }, u"Xbcdef"},
        {"append text", [](CZV_WideText& t) { t += u"gh"; }, u"abcdefgh"},
        {"append unit", [](CZV_WideText& t) { t += u'!'; }, u"abcdef!"},
        {"delete", [](CZV_WideText& t) { t.Delete(1, 2); }, u"adef"},
        {"delete all", [](CZV_WideText& t) { t.Delete(0, 6); }, nullptr},
        {"assign text", [](CZV_WideText& t) { t = u"new"; }, u"new"},
        {"format", [](CZV_WideText& t) { t.Format(u"%d", 5); }, u"5"},
        {"reserve and commit", [](CZV_WideText& t) { t.ReserveBuffer(10)[2] = 0; t.CommitBuffer(-1); }, u"ab"},
        {"commit shorter", [](CZV_WideText& t) { t.CommitBuffer(3); }, u"abc"},
    };
    for (const Row& row : rows) {
        CZV_WideText original(u"abcdef");
        // Both strings now share one buffer with a count of 2, which is the state every row starts
        // from.
        CZV_WideText changed(original);
        row.change(changed);
        EXPECT_TRUE(original.Equals(u"abcdef")) << row.name << ": " << Show(original);
        // A count of 1 shows that the changed string gave its reference back; a missed release
        // would leave 2 and leak the buffer.
        EXPECT_EQ(HeaderOf(original)->m_nRefs, 1) << row.name;
        if (!row.expected) {
            ExpectEmpty(changed, row.name);
            // The row that deletes everything ends with no buffer, so there is no header to
            // compare below.
            continue;
        }
        EXPECT_TRUE(changed.Equals(row.expected)) << row.name << ": " << Show(changed);
        EXPECT_NE(CZV_TestAccess::BufferIdentity(changed), CZV_TestAccess::BufferIdentity(original)) << row.name;
        // The new buffer belongs to the changed string alone.
        EXPECT_EQ(HeaderOf(changed)->m_nRefs, 1) << row.name;
    }
}

TEST(WideText, CopyBeforeWriteGivesCapacityOfTheCurrentLength) {
    CZV_WideText reserved;
    // Reserving far more than the text needs makes capacity and length differ, so the copy below
    // shows which of the two it follows.
    char16_t* p = reserved.ReserveBuffer(40);
    ASSERT_NE(p, nullptr);
    // Seven units are six letters and the NUL that the commit with -1 looks for.
    std::memcpy(p, u"abcdef", 7 * sizeof(char16_t));
    reserved.CommitBuffer(-1);
    ASSERT_EQ(HeaderOf(reserved)->m_nCapacity, 40);
    CZV_WideText sharer(reserved);
    // The write separates the strings, and the private copy gets room for the 6 units in use, not
    // for the 40 reserved. Later appends to it will therefore need a new buffer.
    sharer.SetAt(1, u'B');
    EXPECT_TRUE(sharer.Equals(u"aBcdef")) << Show(sharer);
    EXPECT_EQ(HeaderOf(sharer)->m_nCapacity, 6);
    EXPECT_EQ(HeaderOf(sharer)->m_nLength, 6);
    // The first string keeps its spare room, since the separation took nothing from it.
    EXPECT_EQ(HeaderOf(reserved)->m_nCapacity, 40);
}

TEST(WideText, AssignTerminatedText) {
    CZV_WideText text(u"original");
    const void* buffer = CZV_TestAccess::BufferIdentity(text);
    // Exclusive with room enough: the buffer is reused.
    text = u"short";
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), buffer);
    EXPECT_TRUE(text.Equals(u"short"));
    // The capacity is still that of "original", 8 units, although the text is now 5 long.
    EXPECT_EQ(HeaderOf(text)->m_nCapacity, 8);
    // A text taken from the string's own buffer.
    text = text.c_str() + 2;
    // Source and target overlap: "ort" begins at unit 2 of the very buffer being written, so the
    // copy has to cope with overlapping ranges.
    EXPECT_TRUE(text.Equals(u"ort")) << Show(text);
    // Too long for the capacity: a new buffer holding the copy.
    text = u"a much longer text";
    EXPECT_TRUE(text.Equals(u"a much longer text"));
    // The new text has 18 units. The check asks for at least that many, so it would also hold if
    // assignment left spare room.
    EXPECT_GE(HeaderOf(text)->m_nCapacity, 18);
    // A shared buffer is never written: the target gets its own.
    CZV_WideText other(text);
    // The new text is shorter than the capacity, but room alone is not enough: the buffer has two
    // owners and so may not be reused.
    other = u"x";
    EXPECT_TRUE(text.Equals(u"a much longer text"));
    EXPECT_TRUE(other.Equals(u"x"));
    other.Assign(u"abcdef", 2);
    EXPECT_TRUE(other.Equals(u"ab"));
    // The cast gives the null a pointer type, so this is an assignment of terminated text and must
    // empty the string.
    other = static_cast<const char16_t*>(nullptr);
    ExpectEmpty(other, "null text");
    text = u"";
    ExpectEmpty(text, "empty text");
    // A length of 0 wins over the characters behind the pointer and drops the buffer as null text
    // does.
    text.Assign(u"abc", 0);
    ExpectEmpty(text, "length 0");
}

TEST(WideText, AppendForms) {
    // Used by the "string" row; the other rows ignore it and bring their own text.
    const CZV_WideText tail(u"de");
    struct Row {
        const char* name;
        // Takes the target and a second string, so that one signature fits the rows with and
        // without a string operand.
        void (*append)(CZV_WideText&, const CZV_WideText&);
        const char16_t* expected;
    } rows[] = {
        {"string", [](CZV_WideText& t, const CZV_WideText& s) { t += s; }, u"abcde"},
        {"terminated text", [](CZV_WideText& t, const CZV_WideText&) { t += u"de"; }, u"abcde"},
        {"span", [](CZV_WideText& t, const CZV_WideText&) { t += CZV_WideSpan(u"dexx", 2); }, u"abcde"},
        {"unit", [](CZV_WideText& t, const CZV_WideText&) { t += u'd'; }, u"abcd"},
        {"pointer and length", [](CZV_WideText& t, const CZV_WideText&) { t.Append(u"dexx", 2); }, u"abcde"},
        {"itself", [](CZV_WideText& t, const CZV_WideText&) { t += t; }, u"abcabc"},
        {"its own characters", [](CZV_WideText& t, const CZV_WideText&) { t.Append(t.c_str() + 1, 2); }, u"abcbc"},
    };
    for (const Row& row : rows) {
        // A new target per row starts with capacity 3 and no spare room, so every row has to move
        // to a new buffer.
        CZV_WideText text(u"abc");
        row.append(text, tail);
        // In the last two rows the appended text lies in the target's old buffer. That buffer may
        // be released only after the copy: units 1 and 2 of "abc" give "abcbc".
        EXPECT_TRUE(text.Equals(row.expected)) << row.name << ": " << Show(text);
        // No spare capacity: the new buffer holds exactly the new length.
        EXPECT_EQ(HeaderOf(text)->m_nCapacity, text.GetLength()) << row.name;
    }
}

TEST(WideText, AppendNothingAndAppendToEmpty) {
    CZV_WideText text(u"abc");
    const void* buffer = CZV_TestAccess::BufferIdentity(text);
    // Counted across six appends of nothing, which must neither allocate nor replace the buffer.
    const int64_t before = CTestHeap::AllocationCount();
    text += static_cast<const char16_t*>(nullptr);
    text += u"";
    text += CZV_WideSpan();
    text += CZV_WideText();
    text.Append(u"xyz", 0);
    // A null pointer appends nothing even when the length says 5; the length must not be believed
    // here.
    text.Append(nullptr, 5);
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), buffer);
    EXPECT_EQ(CTestHeap::AllocationCount(), before);
    EXPECT_TRUE(text.Equals(u"abc"));

    CZV_WideText empty;
    empty += u"xy";
    EXPECT_TRUE(empty.Equals(u"xy"));
    // Appending to a string without a buffer creates one of exactly the appended length.
    EXPECT_EQ(HeaderOf(empty)->m_nCapacity, 2);
}

TEST(WideText, AppendInPlaceWhenTheCapacityHoldsTheSum) {
    CZV_WideText text;
    char16_t* p = text.ReserveBuffer(8);
    ASSERT_NE(p, nullptr);
    p[0] = u'a';
    // Ends the text after one unit, so the commit with -1 finds length 1 while the capacity stays
    // 8.
    p[1] = 0;
    text.CommitBuffer(-1);
    // Taken after the commit, as the reference for both appends: the first must keep this buffer
    // and the second must leave it.
    const void* buffer = CZV_TestAccess::BufferIdentity(text);
    const int64_t before = CTestHeap::AllocationCount();
    text += u"bcdefgh";   // 8 units: exactly the capacity
    EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), buffer);
    EXPECT_EQ(CTestHeap::AllocationCount(), before);
    EXPECT_TRUE(text.Equals(u"abcdefgh")) << Show(text);
    text += u'i';          // one beyond: a new buffer of exactly 9
    EXPECT_NE(CZV_TestAccess::BufferIdentity(text), buffer);
    EXPECT_EQ(HeaderOf(text)->m_nCapacity, 9);
    EXPECT_TRUE(text.Equals(u"abcdefghi"));

    // A shared buffer is never appended to in place.
    CZV_WideText a;
    // Writing the NUL into the reserved buffer gives an empty text with room for 10 units, so the
    // next append goes in without a new buffer.
    a.ReserveBuffer(10)[0] = 0;
    a.Append(u"ab", 2);
    CZV_WideText b(a);
    // Three units would fit into the 10, yet b must move to its own buffer, or the 'c' would be
    // written into memory that a still uses.
    b += u"c";
    EXPECT_TRUE(a.Equals(u"ab"));
    EXPECT_TRUE(b.Equals(u"abc"));
}

TEST(WideText, EqualsAndCompare) {
    // As a signed 16-bit value 0xFFFF would be -1 and sort below 'a'. The row expects it above, so
    // units must be compared as unsigned numbers.
    static const char16_t kHigh[] = {0xFFFF, 0};
    struct Row {
        const char* name;
        const char16_t* text;   // nullptr: the empty string
        const char16_t* other;
        bool equals;
        // Compare is held to exactly -1, 0 or 1, not merely to the sign of the result.
        int compare;
    } rows[] = {
        {"empty with \"\"", nullptr, u"", true, 0},
        {"empty with null", nullptr, nullptr, true, 0},
        {"empty with \"a\"", nullptr, u"a", false, -1},
        {"same text", u"abc", u"abc", true, 0},
        {"text with null", u"a", nullptr, false, 1},
        {"first difference decides", u"abc", u"abd", false, -1},
        {"shorter is below", u"ab", u"abc", false, -1},
        {"longer is above", u"abc", u"ab", false, 1},
        {"units compare unsigned", kHigh, u"a", false, 1},
        {"case matters", u"ABC", u"abc", false, -1},
    };
    for (const Row& row : rows) {
        // A null text builds the empty string, so one table serves both kinds of row.
        const CZV_WideText text(row.text);
        EXPECT_EQ(text.Equals(row.other), row.equals) << row.name;
        // The null of the other side becomes an empty span here, and the result must be the same
        // as for the pointer.
        EXPECT_EQ(text.Equals(CZV_WideSpan(row.other)), row.equals) << row.name << " (span)";
        EXPECT_EQ(text.Equals(CZV_WideText(row.other)), row.equals) << row.name << " (string)";
        EXPECT_EQ(text == CZV_WideText(row.other), row.equals) << row.name << " (==)";
        EXPECT_EQ(text.Compare(row.other), row.compare) << row.name;
    }
    // An empty string equals an empty span with a null pointer.
    EXPECT_TRUE(CZV_WideText().Equals(CZV_WideSpan(nullptr, 0)));
    // Equal lengths with different units differ.
    EXPECT_FALSE(CZV_WideText(u"abc").Equals(CZV_WideSpan(u"abd", 3)));
}

// Both sides are folded unit by unit before they are compared: "b" against "A" compares 'b' with
// 'a' and gives 1. A text that runs out first is below, so "ab" against "ABC" gives -1. The two
// umlauts stay as they are, and 0xC4 is below 0xE4.
TEST(WideText, CompareNoCase) {
    struct Row {
        const char* name;
        const char16_t* text;
        const char16_t* other;
        int expected;
    } rows[] = {
        {"upper and lower ASCII", u"Sheet1", u"SHEET1", 0},
        {"empty with \"\"", nullptr, u"", 0},
        {"empty with null", nullptr, nullptr, 0},
        {"empty with \"a\"", nullptr, u"a", -1},
        {"folding is to lower case", u"_", u"A", -1},   // '_' 0x5F is below 'a' 0x61, above 'A' 0x41
        {"text above", u"b", u"A", 1},
        {"prefix is below", u"ab", u"ABC", -1},
        {"no folding beyond ASCII", u"\u00C4", u"\u00E4", -1},
    };
    for (const Row& row : rows) {
        const CZV_WideText text(row.text);
        EXPECT_EQ(text.CompareNoCase(row.other), row.expected) << row.name;
    }
}

TEST(WideText, SetAt) {
    CZV_WideText text(u"abc");
    text.SetAt(1, u'X');
    EXPECT_TRUE(text.Equals(u"aXc"));
    // The euro sign is a single 16-bit unit and replaces one letter, so the length does not
    // change.
    text.SetAt(2, u'\u20AC');
    EXPECT_EQ(text[2], u'\u20AC');
    // Outside the string nothing is written.
    text.SetAt(3, u'!');
    // A negative index must be refused as well; it would point into the header in front of the
    // units.
    text.SetAt(-1, u'!');
    EXPECT_EQ(text.GetLength(), 3);
    // Index 3 was the terminator's place. Had the write gone through, the text would no longer end
    // there.
    EXPECT_EQ(text.c_str()[3], u'\0');
    CZV_WideText empty;
    // There is no unit 0 to replace, so the call must neither write nor create a buffer.
    empty.SetAt(0, u'x');
    ExpectEmpty(empty, "set unit on empty");
}

// A result is an index from the start of the text, not from the start position: "bc" searched from
// 2 in "abcabc" gives 4. With start 4 just two units remain, so a needle of three cannot match. A
// negative start counts as 0.
TEST(WideText, Find) {
    struct Row {
        const char* name;
        const char16_t* text;
        const char16_t* needle;   // nullptr with unit != 0: find the unit
        char16_t unit;
        int32_t start;
        int32_t expected;
    } rows[] = {
        {"text at 0", u"abcabc", u"bc", 0, 0, 1},
        {"text after start", u"abcabc", u"bc", 0, 2, 4},
        {"text at start", u"abcabc", u"ca", 0, 2, 2},
        {"text missing", u"abcabc", u"cb", 0, 0, -1},
        {"text longer than remainder", u"abcabc", u"bcd", 0, 4, -1},
        {"text at start == length searches nothing", u"abc", u"c", 0, 3, -1},
        {"text at start beyond length", u"abc", u"a", 0, 9, -1},
        {"text with negative start", u"abc", u"a", 0, -3, 0},
        {"text in the empty string", nullptr, u"a", 0, 0, -1},
        {"whole text", u"abc", u"abc", 0, 0, 0},
        {"unit", u"a.b.c", nullptr, u'.', 0, 1},
        {"unit after start", u"a.b.c", nullptr, u'.', 2, 3},
        {"unit missing", u"abc", nullptr, u'.', 0, -1},
        {"unit at start == length", u"abc", nullptr, u'c', 3, -1},
        {"unit in the empty string", nullptr, nullptr, u'a', 0, -1},
        {"unit with negative start", u"abc", nullptr, u'a', -1, 0},
    };
    for (const Row& row : rows) {
        const CZV_WideText text(row.text);
        // The needle decides which overload runs; rows that look for a single unit leave it null.
        const int32_t found = row.needle ? text.Find(row.needle, row.start) : text.Find(row.unit, row.start);
        EXPECT_EQ(found, row.expected) << row.name;
    }
}

// The range is cut to the text before anything moves: index 4 with count 10 removes the last two
// of six units and returns 4. A negative index becomes 0 without shortening the count, so -2 with
// count 1 removes the 'a' of "abc".
TEST(WideText, Delete) {
    struct Row {
        const char* name;
        const char16_t* text;
        int32_t index, count;
        const char16_t* expected;   // nullptr: empty
        int32_t result;
    } rows[] = {
        {"range past the end removes to the end", u"abcdef", 4, 10, u"abcd", 4},
        {"negative index counts as 0", u"abc", -2, 1, u"bc", 2},
        {"middle", u"abcdef", 1, 2, u"adef", 4},
        {"count 0 changes nothing", u"abc", 1, 0, u"abc", 3},
        {"negative count changes nothing", u"abc", 1, -1, u"abc", 3},
        {"index at length changes nothing", u"abc", 3, 1, u"abc", 3},
        {"every character", u"abc", 0, 3, nullptr, 0},
        {"every character, count beyond", u"abc", -1, 100, nullptr, 0},
        {"empty string", nullptr, 0, 1, nullptr, 0},
    };
    for (const Row& row : rows) {
        CZV_WideText text(row.text);
        // Delete returns the length that is left, also when it changed nothing.
        EXPECT_EQ(text.Delete(row.index, row.count), row.result) << row.name;
        if (!row.expected) {
            ExpectEmpty(text, row.name);
            continue;
        }
        EXPECT_TRUE(text.Equals(row.expected)) << row.name << ": " << Show(text);
        // The tail moves down over the gap, and the terminator has to move with it.
        EXPECT_EQ(text.c_str()[text.GetLength()], u'\0') << row.name;
    }
}

TEST(WideText, LeftAndRight) {
    struct Row {
        const char* name;
        bool right;
        const char16_t* text;
        int32_t n;
        const char16_t* expected;   // nullptr: empty
        // True where the part is the whole text. The result then takes a reference to the source's
        // buffer instead of a copy.
        bool sharesSource;
    } rows[] = {
        {"Right(3) of abcdef", true, u"abcdef", 3, u"def", false},
        {"Right(0) is empty", true, u"abcdef", 0, nullptr, false},
        {"Right(-1) is empty", true, u"abc", -1, nullptr, false},
        {"Right(length) shares", true, u"abc", 3, u"abc", true},
        {"Right(10) of abc shares", true, u"abc", 10, u"abc", true},
        {"Left(10) of abc shares", false, u"abc", 10, u"abc", true},
        {"Left(2)", false, u"abc", 2, u"ab", false},
        {"Left(0) is empty", false, u"abc", 0, nullptr, false},
        {"Left(-4) is empty", false, u"abc", -4, nullptr, false},
        {"Left of empty", false, nullptr, 3, nullptr, false},
    };
    for (const Row& row : rows) {
        const CZV_WideText text(row.text);
        // Counts beyond the length mean the whole text and counts of 0 or less mean nothing, so
        // neither call can reach outside it.
        const CZV_WideText part = row.right ? text.Right(row.n) : text.Left(row.n);
        if (!row.expected) {
            ExpectEmpty(part, row.name);
            continue;
        }
        EXPECT_TRUE(part.Equals(row.expected)) << row.name << ": " << Show(part);
        // Compares "is shared" with the expectation in both directions: a real part must have a
        // buffer of its own.
        EXPECT_EQ(CZV_TestAccess::BufferIdentity(part) == CZV_TestAccess::BufferIdentity(text), row.sharesSource) << row.name;
    }
}

TEST(WideText, ReserveAndCommitBuffer) {
    CZV_WideText text;
    // An empty string with nothing to reserve has no buffer to hand out, so a caller must expect a
    // null pointer here.
    EXPECT_EQ(text.ReserveBuffer(0), nullptr);
    ExpectEmpty(text, "reserve 0 on empty");

    char16_t* p = text.ReserveBuffer(5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeaderOf(text)->m_nCapacity, 5);
    // Reserving gives room but no text: the length stays 0 until the commit, whatever has been
    // written in between.
    EXPECT_EQ(HeaderOf(text)->m_nLength, 0);
    EXPECT_EQ(text.GetLength(), 0);
    EXPECT_TRUE(text.IsEmpty());
    std::memcpy(p, u"hello", 6 * sizeof(char16_t));   // five units and a NUL fit
    text.CommitBuffer(-1);
    EXPECT_TRUE(text.Equals(u"hello"));
    EXPECT_EQ(HeaderOf(text)->m_nCapacity, 5);

    // Exclusive and large enough: the same buffer comes back.
    EXPECT_EQ(text.ReserveBuffer(3), p);
    EXPECT_EQ(text.ReserveBuffer(5), p);
    // Too small: a new buffer of max(n, length) keeps the text.
    char16_t* q = text.ReserveBuffer(9);
    // The old buffer is given up here, so p must not be used any more; q takes its place.
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(HeaderOf(text)->m_nCapacity, 9);
    // The text survives the move without a commit, because its length was already set.
    EXPECT_TRUE(text.Equals(u"hello"));
    // The commit cuts the text to 2 units and writes a new terminator in place of the first 'l'.
    text.CommitBuffer(2);
    EXPECT_TRUE(text.Equals(u"he"));
    EXPECT_EQ(text.c_str()[2], u'\0');

    // Shared: a new buffer of max(n, length) for this string only.
    CZV_WideText other(text);
    // The text has 2 units and the request is for 1, so the new buffer gets capacity 2; taking the
    // request alone would lose the 'e'.
    char16_t* r = other.ReserveBuffer(1);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(CZV_TestAccess::BufferIdentity(other), CZV_TestAccess::BufferIdentity(text));
    EXPECT_EQ(HeaderOf(other)->m_nCapacity, 2);
    r[0] = u'H';
    // The reserve brought the terminator along with the copied text, so measuring up to the NUL
    // gives 2 again.
    other.CommitBuffer(-1);
    EXPECT_TRUE(other.Equals(u"He"));
    EXPECT_TRUE(text.Equals(u"he"));

    // Committing length 0 leaves no buffer behind.
    text.CommitBuffer(0);
    ExpectEmpty(text, "commit 0");
    // Committing an empty string does nothing.
    text.CommitBuffer(4);
    ExpectEmpty(text, "commit on empty");
}

TEST(WideText, CommitNeverReachesBeyondTheBuffer) {
    CZV_WideText text;
    char16_t* p = text.ReserveBuffer(4);
    ASSERT_NE(p, nullptr);
    // Fills all five places of the storage, so the search for a NUL has nothing to find and must
    // stop by itself.
    for (int i = 0; i < 5; ++i)
        p[i] = u'x';   // no NUL inside the capacity (the 5th unit is the terminator's place)
    // The search ends at the capacity of 4, and the terminator then goes over the fifth 'x'.
    text.CommitBuffer(-1);
    EXPECT_EQ(text.GetLength(), 4);
    EXPECT_EQ(text.c_str()[4], u'\0');
    // An explicit length is limited in the same way: 100 becomes 4, and no unit beyond the storage
    // is written.
    text.CommitBuffer(100);   // more than the capacity holds
    EXPECT_EQ(text.GetLength(), 4);
    EXPECT_EQ(text.c_str()[4], u'\0');
}

// Forty digits: far beyond 64 bits, so an accumulator that is not held at a
// cap would wrap.
const char16_t kHugeDigitRun[] = u"9999999999999999999999999999999999999999";

// A reading says how far it got as well as what it found. For " \t11.0" two characters are skipped
// and two digits read, so the end is 4. A lone "-" gives no digits but end 1 with the negative
// mark set, so a caller has to look at the digit count to tell whether there was a number.
TEST(DecimalReading, DigitsAfterWhatTheLeadAllows) {
    struct Row {
        const char* name;
        const char16_t* text;
        // Says what may stand before the first digit: nothing, one minus sign, or blanks and then
        // one sign of either kind.
        EZV_DecimalLead lead;
        bool negative;
        int32_t digits;
        int32_t end;
        // The value without its sign; that is kept in the negative mark, so -5 is read as 5.
        uint64_t magnitude;
    };
    constexpr EZV_DecimalLead kStrict = EZV_DecimalLead::DigitsOnly;
    constexpr EZV_DecimalLead kLenient = EZV_DecimalLead::SpaceAndSign;
    constexpr EZV_DecimalLead kMinus = EZV_DecimalLead::MinusOnly;
    const Row rows[] = {
        {"plain digits", u"4711", kStrict, false, 4, 4, 4711},
        {"stops at the first non-digit", u"16.0", kStrict, false, 2, 2, 16},
        {"strict: a blank first is no number", u" 11.0", kStrict, false, 0, 0, 0},
        {"lenient: blanks skipped", u" \t11.0", kLenient, false, 2, 4, 11},
        {"strict: a sign is no digit", u"-5", kStrict, false, 0, 0, 0},
        {"lenient: minus sign", u"-5", kLenient, true, 1, 2, 5},
        {"lenient: plus sign", u"+5", kLenient, false, 1, 2, 5},
        {"lenient: a lone sign is read, no digits", u"-", kLenient, true, 0, 1, 0},
        {"lenient: only one sign", u"--5", kLenient, true, 0, 1, 0},
        {"minus only: minus sign", u"-5", kMinus, true, 1, 2, 5},
        {"minus only: a plus is no number", u"+5", kMinus, false, 0, 0, 0},
        {"minus only: a blank first is no number", u" 5", kMinus, false, 0, 0, 0},
        {"empty text", u"", kLenient, false, 0, 0, 0},
        {"null text", nullptr, kLenient, false, 0, 0, 0},
        {"32 bits exactly", u"4294967295", kStrict, false, 10, 10, 0xFFFFFFFFull},
        {"one beyond 32 bits: held at the cap", u"4294967296", kStrict, false, 10, 10, ZV_DECIMAL_MAGNITUDE_CAP},
        {"a huge run: held at the cap, every digit counted", kHugeDigitRun, kStrict, false, 40, 40,
         ZV_DECIMAL_MAGNITUDE_CAP},
        {"leading zeros count as digits", u"0007", kStrict, false, 4, 4, 7},
        // Full-width digits are letters to this reader.
        {"full-width digit", u"\xFF11", kStrict, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        // Null text becomes an empty span here, which is why that row expects the same reading as
        // the empty text.
        const CZV_DecimalReading reading = ZV_ReadDecimal(CZV_WideSpan(row.text), row.lead);
        EXPECT_EQ(reading.m_bNegative, row.negative) << row.name;
        EXPECT_EQ(reading.m_nDigits, row.digits) << row.name;
        EXPECT_EQ(reading.m_nEnd, row.end) << row.name;
        EXPECT_EQ(reading.m_nMagnitude, row.magnitude) << row.name;
    }
    // The same reading of a byte text.
    const CZV_DecimalReading bytes = ZV_ReadDecimal(CZV_ByteSpan(" -42x"), EZV_DecimalLead::SpaceAndSign);
    EXPECT_TRUE(bytes.m_bNegative);
    // The blank, the minus sign and two digits make 4; the 'x' ends the run without being counted.
    EXPECT_EQ(bytes.m_nEnd, 4);
    EXPECT_EQ(bytes.m_nMagnitude, 42u);
    // A span ends at its length, even inside a digit run.
    const CZV_DecimalReading cut = ZV_ReadDecimal(CZV_WideSpan(u"12345", 2), EZV_DecimalLead::DigitsOnly);
    EXPECT_EQ(cut.m_nMagnitude, 12u);
    // The end equals the span's length, so the '3' behind it was not looked at.
    EXPECT_EQ(cut.m_nEnd, 2);
}

// Beside the capped magnitude, the value as 32-bit accumulation gives it:
// what the wrapping readers build on.
TEST(DecimalReading, KeepsTheWrappedValueBesideTheCap) {
    // The largest value that 32 bits hold, so wrapping has not set in yet.
    EXPECT_EQ(ZV_ReadDecimal(CZV_WideSpan(u"4294967295"), EZV_DecimalLead::DigitsOnly).m_nWrapped, 0xFFFFFFFFu);
    // 4294967297 is 2^32 + 1, and the wrapped value keeps the 1. The capped magnitude cannot give
    // this back, so both are kept.
    EXPECT_EQ(ZV_ReadDecimal(CZV_WideSpan(u"4294967297"), EZV_DecimalLead::DigitsOnly).m_nWrapped, 1u);
    const CZV_DecimalReading huge = ZV_ReadDecimal(CZV_WideSpan(kHugeDigitRun), EZV_DecimalLead::DigitsOnly);
    EXPECT_EQ(huge.m_nMagnitude, ZV_DECIMAL_MAGNITUDE_CAP);
    // 10^40 is a multiple of 2^32: forty nines wrap to 2^32 - 1.
    EXPECT_EQ(huge.m_nWrapped, 0xFFFFFFFFu);
}

// The lead is strict: one minus sign or nothing, so " 1", "+5" and "--1" give 0, the same as text
// without digits. Too large a value wraps instead of stopping at the limit: 2147483648 becomes
// INT32_MIN and 4294967297 becomes 1.
TEST(DecimalValue, WideAndByteTexts) {
    struct Row {
        const char* name;
        const char* text;   // nullptr: null text
        int32_t expected;
    } rows[] = {
        {"digits then letters", "17abc", 17},
        {"negative", "-3", -3},
        {"letters", "abc", 0},
        {"empty", "", 0},
        {"null", nullptr, 0},
        {"leading space", " 1", 0},
        {"leading plus", "+5", 0},
        {"minus alone", "-", 0},
        {"two minus signs", "--1", 0},
        {"leading zeros", "007", 7},
        {"stops at a dot", "12.5", 12},
        {"largest", "2147483647", 2147483647},
        {"smallest", "-2147483648", INT32_MIN},
        {"overflow wraps in 32 bits", "2147483648", INT32_MIN},
        {"overflow wraps twice", "4294967297", 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ZV_DecimalValue(row.text), row.expected) << row.name;
        EXPECT_EQ(ZV_DecimalValue(CZV_ByteSpan(row.text)), row.expected) << row.name << " (byte span)";
        // Zero-filled, so the copied digits are terminated without a further step; the longest row
        // has 11 characters.
        char16_t units[32] = {};
        // The rows are plain ASCII, so widening each character gives the same text in wide units.
        // Null text copies nothing.
        for (int i = 0; row.text && row.text[i]; ++i)
            units[i] = static_cast<char16_t>(row.text[i]);
        // Null has to stay null: passing the zeroed array instead would test empty text a second
        // time.
        const char16_t* wideText = row.text ? units : nullptr;
        EXPECT_EQ(ZV_DecimalValue(wideText), row.expected) << row.name << " (wide)";
        EXPECT_EQ(ZV_DecimalValue(CZV_WideSpan(wideText)), row.expected) << row.name << " (wide span)";
    }
    // A span ends the digits even when the memory goes on.
    EXPECT_EQ(ZV_DecimalValue(CZV_ByteSpan("12345", 2)), 12);
    // The sign counts towards the length: three units of "-987" are "-98".
    EXPECT_EQ(ZV_DecimalValue(CZV_WideSpan(u"-987", 3)), -98);
    // Length 0 hides both digits, and the value is that of an empty text.
    EXPECT_EQ(ZV_DecimalValue(CZV_WideSpan(u"55", 0)), 0);
}

TEST(TextLength, BothKinds) {
    // The cast chooses the character kind; null has length 0 for both.
    EXPECT_EQ(ZV_TextLength(static_cast<const char16_t*>(nullptr)), 0);
    EXPECT_EQ(ZV_TextLength(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(ZV_TextLength(u""), 0);
    // The length counts units, and the umlaut is one of them: five letters, the umlaut and the
    // digit make 7.
    EXPECT_EQ(ZV_TextLength(u"Sheet\u00E41"), 7);
    EXPECT_EQ(ZV_TextLength("abc"), 3);
}

}  // namespace

#ifdef _WIN32
#include <cwchar>

namespace {

// The case-insensitive comparison is the platform routine's in its default
// locale: the signs agree on every row.
TEST(WideText, CompareNoCaseAgreesWithThePlatformRoutine) {
    // The pairs cover the places where folding could go wrong: '_' between the two letter ranges,
    // in both directions, and marks such as '[' and '{' that differ in the same bit as a letter's
    // two cases. The last pair has the highest unit on one side.
    static const char16_t* const pairs[][2] = {
        {u"Sheet1", u"SHEET1"}, {u"_", u"A"}, {u"a", u"_"}, {u"Zeta", u"alpha"}, {u"ab", u"ABC"},
        {u"abc", u"AB"}, {u"\u00C4", u"\u00E4"}, {u"[", u"{"}, {u"@", u"`"}, {u"", u"x"}, {u"\uFFFF", u"z"},
    };
    for (const auto& pair : pairs) {
        // On Windows wchar_t has 16 bits, so the same units can be handed to the platform routine
        // without conversion.
        const int platform = _wcsicmp(ZV_AsWide(pair[0]), ZV_AsWide(pair[1]));
        // Just the sign of the platform's result is defined, while CompareNoCase gives exactly -1,
        // 0 or 1, so the result is reduced before the two are compared.
        const int expected = platform < 0 ? -1 : (platform > 0 ? 1 : 0);
        EXPECT_EQ(CZV_WideText(pair[0]).CompareNoCase(pair[1]), expected)
            << Show(pair[0]) << " / " << Show(pair[1]);
    }
}

}  // namespace
#endif
