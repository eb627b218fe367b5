// Blocks and pages (see zv_pages.h).
#include "zv_pages.h"

namespace {

// A page starts with the count of its blocks still in use (plus one while
// the allocator still cuts from it).
constexpr size_t kPageHeader = 8;
constexpr size_t kOwnerWord = sizeof(void*);

inline int64_t& LiveBlocks(void* page) { return *static_cast<int64_t*>(page); }

}  // namespace

void* ZV_AllocBlock(size_t bytes) {
    void** raw = static_cast<void**>(ZV_Alloc(bytes + kOwnerWord));
    if (!raw)
        return nullptr;
    raw[0] = nullptr;
    return raw + 1;
}

void ZV_FreeBlock(void* block) {
    if (!block)
        return;
    void** raw = static_cast<void**>(block) - 1;
    void* page = raw[0];
    if (!page)
        ZV_Free(raw);
    else if (--LiveBlocks(page) == 0)
        ZV_Free(page);
}

CZV_PageAllocator::~CZV_PageAllocator() { DropPage(); }

void CZV_PageAllocator::DropPage() {
    if (m_pPage && --LiveBlocks(m_pPage) == 0)
        ZV_Free(m_pPage);
    m_pPage = nullptr;
}

void* CZV_PageAllocator::AllocSlow(size_t bytes) {
    const size_t need = ((bytes + 7) & ~static_cast<size_t>(7)) + kOwnerWord;
    if (need > kPageSize / 8)
        return ZV_AllocBlock(bytes);
    char* page = static_cast<char*>(ZV_Alloc(kPageSize));
    if (!page)
        return nullptr;
    DropPage();
    m_pPage = page;
    LiveBlocks(page) = 1;
    m_nUsed = kPageHeader;
    return Alloc(bytes);
}
