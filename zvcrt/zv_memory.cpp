// The process-wide memory manager: forwards to the heap functions installed
// last, by default the C runtime heap. The size limit is the manager's own,
// so no installed heap ever sees a request above it.
#include "zvcrt/zv_basic.h"
#include "zv_pages.h"

#include <atomic>
#include <cstdlib>

namespace {

constexpr size_t kMaxAllocation = 0x7FFFFFFF;   // no single block above 2^31 - 1 bytes

// malloc may answer a request of 0 bytes with null, which would read as a
// failure: every block has at least one byte.
void* RuntimeAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void* RuntimeRealloc(void* block, size_t bytes) { return std::realloc(block, bytes ? bytes : 1); }
void RuntimeFree(void* block) { std::free(block); }

constexpr CZV_HeapFunctions kRuntimeHeap = {RuntimeAlloc, RuntimeRealloc, RuntimeFree};

// One pointer to the whole set, so a call never pairs the allocation of one
// set with the release of another.
std::atomic<const CZV_HeapFunctions*> g_pHeap{&kRuntimeHeap};

const CZV_HeapFunctions* Heap() { return g_pHeap.load(std::memory_order_acquire); }

}  // namespace

// The runtime heap is called directly, not through its pointers: a parse
// allocates often, and the direct calls cost what the manager cost without
// an installable heap.
void* ZV_Alloc(size_t bytes) {
    if (bytes > kMaxAllocation)
        return nullptr;
    const CZV_HeapFunctions* heap = Heap();
    if (heap == &kRuntimeHeap)
        return RuntimeAlloc(bytes);
    return heap->m_pfnAlloc(bytes);
}

void* ZV_Realloc(void* block, size_t bytes) {
    if (bytes > kMaxAllocation)
        return nullptr;
    const CZV_HeapFunctions* heap = Heap();
    if (heap == &kRuntimeHeap)
        return RuntimeRealloc(block, bytes);
    return heap->m_pfnRealloc(block, bytes);
}

void ZV_Free(void* block) {
    if (!block)
        return;
    const CZV_HeapFunctions* heap = Heap();
    if (heap == &kRuntimeHeap)
        RuntimeFree(block);
    else
        heap->m_pfnFree(block);
}

const CZV_HeapFunctions* ZV_SetHeapFunctions(const CZV_HeapFunctions* functions) {
    return g_pHeap.exchange(functions ? functions : &kRuntimeHeap, std::memory_order_acq_rel);
}

const CZV_HeapFunctions* ZV_RuntimeHeapFunctions() { return &kRuntimeHeap; }

bool ZV_RuntimeHeapInstalled() { return Heap() == &kRuntimeHeap; }
