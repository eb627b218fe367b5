// Blocks and pages (see zv_pages.h).
#include "zv_pages.h"

#include <atomic>

namespace {

// A page starts with the count of its blocks still in use (plus one while
// the allocator still cuts from it).
constexpr size_t kPageHeader = 8;
constexpr size_t kOwnerWord = sizeof(void*);

inline int64_t& LiveBlocks(void* page) { return *static_cast<int64_t*>(page); }

// The pages kept for reuse: a list linked through each page's first word,
// newest first (its memory is the likeliest to be in the cache). Taking and
// giving happen once per page, so a spin lock is all it needs. Only pages of
// the runtime heap are kept and handed out: an installed heap sees every
// page asked of it, as it did before pages were kept.
struct CKeptPages {
    std::atomic_flag m_busy = ATOMIC_FLAG_INIT;
    void* m_pFirst = nullptr;
    size_t m_nCount = 0;
    bool m_bClosed = false;   // the runtime is being unloaded: nothing more is kept

    void Lock() {
        while (m_busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    void Unlock() { m_busy.clear(std::memory_order_release); }
};

// Constant-initialised and trivially destroyed, so it is usable from the
// start of the process to its end, whatever the order of other statics.
CKeptPages g_keptPages;

// Gives the kept pages back when the runtime is unloaded (or the process
// ends), and keeps none after that.
struct CKeptPagesRelease {
    ~CKeptPagesRelease() {
        g_keptPages.Lock();
        g_keptPages.m_bClosed = true;
        g_keptPages.Unlock();
        ZV_ReleaseKeptPages();
    }
} g_keptPagesRelease;

void* NewPage() {
    if (ZV_RuntimeHeapInstalled()) {
        g_keptPages.Lock();
        void* page = g_keptPages.m_pFirst;
        if (page) {
            g_keptPages.m_pFirst = *static_cast<void**>(page);
            --g_keptPages.m_nCount;
        }
        g_keptPages.Unlock();
        if (page)
            return page;
    }
    return ZV_Alloc(CZV_PageAllocator::kPageSize);
}

void FreePage(void* page) {
    if (ZV_RuntimeHeapInstalled()) {
        g_keptPages.Lock();
        const bool keep = !g_keptPages.m_bClosed && g_keptPages.m_nCount < CZV_PageAllocator::kKeptPages;
        if (keep) {
            *static_cast<void**>(page) = g_keptPages.m_pFirst;
            g_keptPages.m_pFirst = page;
            ++g_keptPages.m_nCount;
        }
        g_keptPages.Unlock();
        if (keep)
            return;
    }
    ZV_Free(page);
}

}  // namespace

void* ZV_AllocBlock(size_t bytes) {
    void** raw = static_cast<void**>(ZV_Alloc(bytes + kOwnerWord));
    if (!raw)
        return nullptr;
    raw[0] = nullptr;
    return raw + 1;
}

void ZV_ReleaseKeptPages() {
    g_keptPages.Lock();
    void* page = g_keptPages.m_pFirst;
    g_keptPages.m_pFirst = nullptr;
    g_keptPages.m_nCount = 0;
    g_keptPages.Unlock();
    while (page) {
        void* next = *static_cast<void**>(page);
        ZV_Free(page);
        page = next;
    }
}

void ZV_FreeBlock(void* block) {
    if (!block)
        return;
    void** raw = static_cast<void**>(block) - 1;
    void* page = raw[0];
    if (!page)
        ZV_Free(raw);
    else if (--LiveBlocks(page) == 0)
        FreePage(page);
}

CZV_PageAllocator::~CZV_PageAllocator() { DropPage(); }

void CZV_PageAllocator::DropPage() {
    if (m_pPage && --LiveBlocks(m_pPage) == 0)
        FreePage(m_pPage);
    m_pPage = nullptr;
}

void* CZV_PageAllocator::AllocSlow(size_t bytes) {
    const size_t need = ((bytes + 7) & ~static_cast<size_t>(7)) + kOwnerWord;
    if (need > kPageSize / 8)
        return ZV_AllocBlock(bytes);
    char* page = static_cast<char*>(NewPage());
    if (!page)
        return nullptr;
    DropPage();
    m_pPage = page;
    LiveBlocks(page) = 1;
    m_nUsed = kPageHeader;
    return Alloc(bytes);
}
