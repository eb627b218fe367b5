// zv_text_internal.h - buffer helpers shared by the string sources of the core
// runtime (text, format, conversion). Not a public header.
#ifndef ZVCRT_ZV_TEXT_INTERNAL_H
#define ZVCRT_ZV_TEXT_INTERNAL_H

#include "zvcrt/zv_basic.h"
#include "zv_pages.h"

#include <cstring>

// Forces the small helpers of hot loops inline where the compiler would not.
// Keeps a rarely taken path out of the hot loop it is called from.
#if defined(_MSC_VER)
#define ZV_ALWAYS_INLINE __forceinline
#define ZV_NOINLINE __declspec(noinline)
#else
#define ZV_ALWAYS_INLINE inline __attribute__((always_inline))
#define ZV_NOINLINE __attribute__((noinline))
#endif

class CZV_TextOps {
public:
    // Characters of a buffer: they follow the three header fields.
    template <typename Unit>
    static Unit* Units(CZV_TextBufferHeader* buffer) {
        return reinterpret_cast<Unit*>(buffer + 1);
    }

    // A new buffer with reference count 1 and length = capacity = n, a NUL at
    // [n]. nullptr when n < 0, when the block would exceed 2^31 - 1 bytes, or
    // when the memory manager fails.
    template <typename Unit>
    static CZV_TextBufferHeader* NewBuffer(int32_t n) {
        if (n < 0)
            return nullptr;
        const int64_t bytes = (static_cast<int64_t>(n) + 1) * static_cast<int64_t>(sizeof(Unit)) +
                              static_cast<int64_t>(sizeof(CZV_TextBufferHeader));
        if (bytes > INT32_MAX)
            return nullptr;
        auto* buffer = static_cast<CZV_TextBufferHeader*>(ZV_Alloc(static_cast<size_t>(bytes)));
        if (!buffer)
            return nullptr;
        buffer->m_nRefs = 1;
        buffer->m_nLength = n;
        buffer->m_nCapacity = n;
        Units<Unit>(buffer)[n] = Unit(0);
        return buffer;
    }

    // Drops one reference; the block is freed with the last one.
    static void Release(CZV_TextBufferHeader* buffer) { ZV_ReleaseTextBuffer(buffer); }

    // A buffer as NewBuffer gives, cut from the pages (its reference count
    // carries ZV_TEXT_PAGED_REFS); nullptr when out of memory.
    template <typename Unit>
    static ZV_ALWAYS_INLINE CZV_TextBufferHeader* NewPagedBuffer(CZV_PageAllocator& pages, int32_t n) {
        if (n < 0 || n > (INT32_MAX - 64) / static_cast<int32_t>(sizeof(Unit)))
            return nullptr;
        const size_t bytes = (static_cast<size_t>(n) + 1) * sizeof(Unit) + sizeof(CZV_TextBufferHeader);
        auto* buffer = static_cast<CZV_TextBufferHeader*>(pages.Alloc(bytes));
        if (!buffer)
            return nullptr;
        buffer->m_nRefs = ZV_TEXT_PAGED_REFS + 1;
        buffer->m_nLength = n;
        buffer->m_nCapacity = n;
        Units<Unit>(buffer)[n] = Unit(0);
        return buffer;
    }

    template <typename Text>
    static CZV_TextBufferHeader*& BufferOf(Text& text) {
        return text.m_pBuffer;
    }

    // The text takes over `buffer` (one reference already counted) and drops
    // its old one. A buffer of length 0 is released at once: empty is null.
    template <typename Text>
    static void Adopt(Text& text, CZV_TextBufferHeader* buffer) {
        if (buffer && buffer->m_nLength == 0) {
            Release(buffer);
            buffer = nullptr;
        }
        CZV_TextBufferHeader* old = text.m_pBuffer;
        text.m_pBuffer = buffer;
        Release(old);
    }
};

#endif  // ZVCRT_ZV_TEXT_INTERNAL_H
