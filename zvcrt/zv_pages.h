// zv_pages.h - blocks cut from pages, for the many small pieces a parse makes
// (elements, attribute lists, attribute values). Not a public header.
//
// Each block has one word before it naming the page it was cut from, or null
// for a block of its own. A page goes back to the heap when its last block is
// freed, so a block may outlive the allocator that cut it (a value shared by a
// string that outlives its tree keeps its page).
//
// A page whose last block is freed is kept for the next allocator that needs
// one, up to kKeptPages of them in the process (while the runtime heap is the
// installed one), so a parse after a freed tree writes to memory that is
// already the process's rather than asking the system for it again. The
// kept pages go back to the heap when the runtime is unloaded, or when
// ZV_ReleaseKeptPages is called.
#ifndef ZVCRT_ZV_PAGES_H
#define ZVCRT_ZV_PAGES_H

#include "zvcrt/zv_basic.h"

void* ZV_AllocBlock(size_t bytes);   // a block of its own; nullptr when out of memory
void ZV_FreeBlock(void* block);      // either kind; nullptr is ignored

// Gives every kept page back to the heap.
void ZV_ReleaseKeptPages();

// Defined by the memory manager: true while the runtime heap is installed.
bool ZV_RuntimeHeapInstalled();

class CZV_PageAllocator {
public:
    static constexpr size_t kPageSize = 65536;
    static constexpr size_t kKeptPages = 1024;   // 64 MiB kept at most
    CZV_PageAllocator() = default;
    ~CZV_PageAllocator();   // gives up its hold on the current page
    CZV_PageAllocator(const CZV_PageAllocator&) = delete;
    CZV_PageAllocator& operator=(const CZV_PageAllocator&) = delete;
    // A block from the current or a new page (large ones on their own), its
    // start aligned to 8 bytes; nullptr when out of memory.
    void* Alloc(size_t bytes) {
        const size_t need = ((bytes + 7) & ~static_cast<size_t>(7)) + sizeof(void*);
        if (m_pPage && need <= kPageSize - m_nUsed) {
            void** raw = reinterpret_cast<void**>(m_pPage + m_nUsed);
            raw[0] = m_pPage;
            m_nUsed += need;
            ++*reinterpret_cast<int64_t*>(m_pPage);
            return raw + 1;
        }
        return AllocSlow(bytes);
    }
    // The block cut last, which now needs only bytes (no more than it was cut
    // for): its end goes back to the page. A block of its own, or one cut
    // before another, stays as it is.
    void ShrinkLast(void* block, size_t oldBytes, size_t newBytes) {
        const size_t oldNeed = ((oldBytes + 7) & ~static_cast<size_t>(7)) + sizeof(void*);
        const size_t newNeed = ((newBytes + 7) & ~static_cast<size_t>(7)) + sizeof(void*);
        const uintptr_t start = reinterpret_cast<uintptr_t>(block) - sizeof(void*);
        if (m_pPage && newNeed <= oldNeed && start + oldNeed == reinterpret_cast<uintptr_t>(m_pPage) + m_nUsed)
            m_nUsed -= oldNeed - newNeed;
    }

private:
    void* AllocSlow(size_t bytes);
    void DropPage();
    char* m_pPage = nullptr;   // starts with the count of its blocks in use (+1 while cut from)
    size_t m_nUsed = 0;
};

#endif  // ZVCRT_ZV_PAGES_H
