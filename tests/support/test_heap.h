// test_heap.h - the heap the core runtime's memory manager uses in a test
// program: the C runtime heap, counted, with one chosen allocation failed.
// It is installed before main in every program that calls it.
#ifndef ZVR_TESTS_SUPPORT_TEST_HEAP_H
#define ZVR_TESTS_SUPPORT_TEST_HEAP_H

#include <cstddef>
#include <cstdint>

class CTestHeap {
public:
    // The n-th allocation or reallocation from now on (1 = the next one)
    // fails; 0 fails none.
    static void FailAllocationAfter(int32_t n);
    // Allocations and reallocations that reached the heap so far, failed or not.
    static int64_t AllocationCount();
    // Bytes asked for by the last of them.
    static size_t LastAllocationSize();
};

// Fails the n-th allocation from now on for its lifetime, and none after
// it, so one test cannot disturb the next.
class CFailAllocation {
public:
    explicit CFailAllocation(int32_t n) { CTestHeap::FailAllocationAfter(n); }
    ~CFailAllocation() { CTestHeap::FailAllocationAfter(0); }
    CFailAllocation(const CFailAllocation&) = delete;
    CFailAllocation& operator=(const CFailAllocation&) = delete;
};

#endif  // ZVR_TESTS_SUPPORT_TEST_HEAP_H
