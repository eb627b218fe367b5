// The process-wide memory manager: forwards to the C runtime heap, with a
// hook that lets tests fail a chosen allocation.
#include "zvcrt/zv_basic.h"

#include <cstdlib>

namespace {

constexpr size_t kMaxAllocation = 0x7FFFFFFF;   // no single block above 2^31 - 1 bytes

int32_t g_nFailAfter = 0;   // 0: off; n: the n-th allocation from now fails
int64_t g_nAllocations = 0;
size_t g_nLastAllocationSize = 0;

bool ShouldFail() {
    ++g_nAllocations;
    if (g_nFailAfter <= 0)
        return false;
    return --g_nFailAfter == 0;
}

}  // namespace

void* ZV_Alloc(size_t bytes) {
    g_nLastAllocationSize = bytes;
    if (ShouldFail() || bytes > kMaxAllocation)
        return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

void* ZV_Realloc(void* block, size_t bytes) {
    g_nLastAllocationSize = bytes;
    if (ShouldFail() || bytes > kMaxAllocation)
        return nullptr;
    return std::realloc(block, bytes ? bytes : 1);
}

void ZV_Free(void* block) {
    std::free(block);
}

void ZV_TestFailAllocationAfter(int32_t n) {
    g_nFailAfter = n;
}

int64_t ZV_TestAllocationCount() {
    return g_nAllocations;
}

size_t ZV_TestLastAllocationSize() {
    return g_nLastAllocationSize;
}
