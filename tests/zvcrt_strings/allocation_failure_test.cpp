// Failure paths of the memory manager: a failed allocation leaves the target
// empty (construction, copy-before-write, reserve buffer, format) or unchanged
// (append), never with partial text; oversized requests never reach the heap,
// and the heap is the one installed last.
#include "text_support.h"
#include "zvcrt/zv_test_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextAllocationFailure, WideOperations) {
    struct Row {
        const char* name;
        int32_t failAt;                        // which allocation from now on fails
        const char16_t* initial;               // text of the target before
        bool shareFirst;                       // a second string shares the target's buffer
        void (*operation)(CZV_WideText&);
        const char16_t* expected;              // nullptr: the target must be empty
    } rows[] = {
        {"construct from units", 1, nullptr, false, [](CZV_WideText& t) { t = CZV_WideText(u"abc", 3); }, nullptr},
        {"construct from a span", 1, nullptr, false, [](CZV_WideText& t) { t = CZV_WideText(CZV_WideSpan(u"abc")); }, nullptr},
        {"construct from two spans", 1, nullptr, false,
         [](CZV_WideText& t) { t = CZV_WideText(CZV_WideSpan(u"C:\\"), CZV_WideSpan(u"x")); }, nullptr},
        {"assign text too long for the buffer", 1, u"ab", false, [](CZV_WideText& t) { t = u"abcdef"; }, nullptr},
        {"append to an exclusive buffer keeps the text", 1, u"abc", false, [](CZV_WideText& t) { t += u"def"; }, u"abc"},
        {"append to a shared buffer keeps the text", 1, u"abc", true, [](CZV_WideText& t) { t += u"def"; }, u"abc"},
        {"append a unit keeps the text", 1, u"abc", false, [](CZV_WideText& t) { t += u'd'; }, u"abc"},
        {"append to empty stays empty", 1, nullptr, false, [](CZV_WideText& t) { t.Append(u"abc", 3); }, nullptr},
        {"copy-before-write of set unit", 1, u"abc", true, [](CZV_WideText& t) { t.SetAt(0, u'x'); }, nullptr},
        {"copy-before-write of delete", 1, u"abcdef", true,
         [](CZV_WideText& t) { EXPECT_EQ(t.Delete(1, 1), 0); }, nullptr},
        {"copy-before-write of commit", 1, u"abcdef", true, [](CZV_WideText& t) { t.CommitBuffer(2); }, nullptr},
        {"reserve on empty", 1, nullptr, false, [](CZV_WideText& t) { EXPECT_EQ(t.ReserveBuffer(8), nullptr); }, nullptr},
        {"reserve larger", 1, u"abc", false, [](CZV_WideText& t) { EXPECT_EQ(t.ReserveBuffer(8), nullptr); }, nullptr},
        {"reserve on a shared buffer", 1, u"abc", true, [](CZV_WideText& t) { EXPECT_EQ(t.ReserveBuffer(2), nullptr); }, nullptr},
        {"format", 1, u"previous", false, [](CZV_WideText& t) { t.Format(u"err = %d", 5); }, nullptr},
        {"format of a shared target", 1, u"previous", true, [](CZV_WideText& t) { t.Format(u"%s", u"x"); }, nullptr},
        {"format, exact resize beyond the estimate", 2, u"previous", false,
         [](CZV_WideText& t) { t.Format(u"%f", 1e300); }, nullptr},
        {"format, bad width text", 1, u"previous", false, [](CZV_WideText& t) { t.Format(u"%*d", -5, 1); }, nullptr},
        {"left", 1, u"abcdef", false, [](CZV_WideText& t) { t = t.Left(2); }, nullptr},
        {"right", 1, u"abcdef", false, [](CZV_WideText& t) { t = t.Right(2); }, nullptr},
    };
    for (const Row& row : rows) {
        CZV_WideText target(row.initial);
        CZV_WideText sharer;
        if (row.shareFirst)
            sharer = target;
        const void* bufferBefore = CZV_TestAccess::BufferIdentity(target);
        {
            CFailAllocation fail(row.failAt);
            row.operation(target);
        }
        if (!row.expected) {
            EXPECT_EQ(CZV_TestAccess::BufferIdentity(target), nullptr) << row.name << ": " << Show(target);
            EXPECT_EQ(target.GetLength(), 0) << row.name;
            EXPECT_EQ(target.c_str()[0], u'\0') << row.name;
        } else {
            EXPECT_TRUE(target.Equals(row.expected)) << row.name << ": " << Show(target);
            EXPECT_EQ(CZV_TestAccess::BufferIdentity(target), bufferBefore) << row.name;
        }
        if (row.shareFirst) {
            // The other string keeps its text, and holds the only other reference.
            EXPECT_TRUE(sharer.Equals(row.initial)) << row.name << ": " << Show(sharer);
            EXPECT_EQ(HeaderOf(sharer)->m_nRefs, CZV_TestAccess::BufferIdentity(target) == CZV_TestAccess::BufferIdentity(sharer) ? 2 : 1)
                << row.name;
        }
        // After the failure the string works again.
        target += u"ok";
        EXPECT_EQ(target.GetLength(), (row.expected ? ZV_TextLength(row.expected) : 0) + 2) << row.name;
    }
}

TEST(TextAllocationFailure, ByteOperationsAndConversion) {
    {
        CFailAllocation fail(1);
        const CZV_ByteText text("abc");
        EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), nullptr);
    }
    CZV_ByteText text("abc");
    {
        CFailAllocation fail(1);
        text += "def";
    }
    EXPECT_STREQ(text.c_str(), "abc");
    {
        CZV_ByteText sharer(text);
        CFailAllocation fail(1);
        EXPECT_EQ(text.ReserveBuffer(1), nullptr);
        EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), nullptr);
        EXPECT_STREQ(sharer.c_str(), "abc");
    }
    {
        CFailAllocation fail(1);
        const CZV_ByteText ansi = ZV_ToAnsi(u"abc");
        EXPECT_EQ(CZV_TestAccess::BufferIdentity(ansi), nullptr);
    }
}

TEST(TextAllocationFailure, ARequestAbove2To31BytesNeverReachesTheHeap) {
    struct Row {
        const char* name;
        bool wide;
        int32_t units;
        bool reachesHeap;
        size_t bytes;   // what reaches the heap
    } rows[] = {
        // (n + 1) * 2 + 12 = 2^31 - 2: the largest wide buffer that may be asked for.
        {"largest wide capacity", true, 1073741816, true, 2147483646u},
        {"one wide unit more", true, 1073741817, false, 0},
        {"largest 32-bit count, wide", true, INT32_MAX, false, 0},
        // n + 1 + 12 = 2^31 - 1: the largest byte buffer.
        {"largest byte capacity", false, 2147483634, true, 2147483647u},
        {"one byte more", false, 2147483635, false, 0},
    };
    for (const Row& row : rows) {
        // The allocation that does reach the heap is failed, so no test
        // depends on the machine granting gigabytes.
        CFailAllocation fail(1);
        const int64_t before = CTestHeap::AllocationCount();
        bool gotPointer;
        if (row.wide) {
            CZV_WideText text;
            gotPointer = text.ReserveBuffer(row.units) != nullptr;
            EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), nullptr) << row.name;
        } else {
            CZV_ByteText text;
            gotPointer = text.ReserveBuffer(row.units) != nullptr;
            EXPECT_EQ(CZV_TestAccess::BufferIdentity(text), nullptr) << row.name;
        }
        EXPECT_FALSE(gotPointer) << row.name;
        EXPECT_EQ(CTestHeap::AllocationCount() - before, row.reachesHeap ? 1 : 0) << row.name;
        if (row.reachesHeap) {
            EXPECT_EQ(CTestHeap::LastAllocationSize(), row.bytes) << row.name;
        }
        CTestHeap::FailAllocationAfter(0);
    }
    // The memory manager itself refuses blocks above 2^31 - 1 bytes.
    EXPECT_EQ(ZV_Alloc(size_t(0x80000000u)), nullptr);
    void* block = ZV_Alloc(16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ZV_Realloc(block, size_t(0x80000000u)), nullptr);
    ZV_Free(block);
}

// A heap that records what reaches it and hands out blocks of its own store.
struct CRecordingHeap {
    static inline std::vector<std::string> s_calls;
    alignas(16) static inline unsigned char s_block[64];
    static void* Alloc(size_t bytes) {
        s_calls.push_back("alloc " + std::to_string(bytes));
        return bytes <= sizeof s_block ? s_block : nullptr;
    }
    static void* Realloc(void* block, size_t bytes) {
        s_calls.push_back(std::string("realloc ") + (block == s_block ? "own " : "other ") + std::to_string(bytes));
        return bytes <= sizeof s_block ? block : nullptr;
    }
    static void Free(void* block) { s_calls.push_back(std::string("free ") + (block == s_block ? "own" : "other")); }
};

TEST(MemoryManager, ForwardsToTheInstalledHeapWithinItsLimit) {
    static const CZV_HeapFunctions recording = {CRecordingHeap::Alloc, CRecordingHeap::Realloc, CRecordingHeap::Free};
    CRecordingHeap::s_calls.clear();
    const CZV_HeapFunctions* const before = ZV_SetHeapFunctions(&recording);
    ASSERT_NE(before, nullptr);
    void* block = ZV_Alloc(10);
    const bool own = block == CRecordingHeap::s_block;
    void* grown = ZV_Realloc(block, 20);
    void* tooLarge = ZV_Alloc(size_t(0x80000000u));
    void* notGrown = ZV_Realloc(block, size_t(0x80000000u));
    ZV_Free(grown);
    ZV_Free(nullptr);
    // The previous heap comes back, and with nullptr the runtime's own.
    EXPECT_EQ(ZV_SetHeapFunctions(before), &recording);
    EXPECT_EQ(ZV_SetHeapFunctions(nullptr), before);
    EXPECT_EQ(ZV_SetHeapFunctions(before), ZV_RuntimeHeapFunctions());

    EXPECT_TRUE(own);
    EXPECT_EQ(grown, block);
    EXPECT_EQ(tooLarge, nullptr);
    EXPECT_EQ(notGrown, nullptr);
    // Requests above 2^31 - 1 bytes and frees of nothing never reach it.
    const std::vector<std::string> expected = {"alloc 10", "realloc own 20", "free own"};
    EXPECT_EQ(CRecordingHeap::s_calls, expected);

    // The runtime heap gives a block for a request of 0 bytes too.
    const CZV_HeapFunctions* runtime = ZV_RuntimeHeapFunctions();
    void* empty = runtime->m_pfnAlloc(0);
    EXPECT_NE(empty, nullptr);
    void* stillEmpty = runtime->m_pfnRealloc(empty, 0);
    EXPECT_NE(stillEmpty, nullptr);
    runtime->m_pfnFree(stillEmpty ? stillEmpty : empty);
}

}  // namespace
