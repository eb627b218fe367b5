// The counting heap. Its state is atomic: the programs that use it also run
// threads (dialogs answered from another thread, the host's calls).
#include "test_heap.h"

#include <atomic>

#include "zvcrt/zv_basic.h"

namespace {

std::atomic<int32_t> g_nFailAfter{0};   // 0: none; n: the n-th call from now fails
std::atomic<int64_t> g_nAllocations{0};
std::atomic<size_t> g_nLastAllocationSize{0};

// Counts the call; true when it is the one to fail.
bool CountAndDecide(size_t bytes) {
    g_nLastAllocationSize.store(bytes);
    g_nAllocations.fetch_add(1);
    int32_t left = g_nFailAfter.load();
    while (left > 0 && !g_nFailAfter.compare_exchange_weak(left, left - 1)) {
    }
    return left == 1;
}

void* CountedAlloc(size_t bytes) {
    return CountAndDecide(bytes) ? nullptr : ZV_RuntimeHeapFunctions()->m_pfnAlloc(bytes);
}

void* CountedRealloc(void* block, size_t bytes) {
    return CountAndDecide(bytes) ? nullptr : ZV_RuntimeHeapFunctions()->m_pfnRealloc(block, bytes);
}

void CountedFree(void* block) { ZV_RuntimeHeapFunctions()->m_pfnFree(block); }

const CZV_HeapFunctions kCountedHeap = {CountedAlloc, CountedRealloc, CountedFree};

// Installed while the program starts, before any test runs. Blocks the
// runtime heap handed out before are freed by the same heap through it.
const bool g_bInstalled = (ZV_SetHeapFunctions(&kCountedHeap), true);

}  // namespace

void CTestHeap::FailAllocationAfter(int32_t n) {
    (void)g_bInstalled;
    g_nFailAfter.store(n);
}

int64_t CTestHeap::AllocationCount() { return g_nAllocations.load(); }

size_t CTestHeap::LastAllocationSize() { return g_nLastAllocationSize.load(); }
