// zv_basic.h - chief header of the core runtime: memory manager, base object,
// spans and the reference-counted strings CZV_WideText and CZV_ByteText.
//
// The core runtime never throws. Failures are reported by results: an empty
// string for a failed construction, 0 for failure, -1 for positions not found.
// UTF-16 units are char16_t; on Windows convert at the Win32 call with
// ZV_AsWide()/ZV_AsU16() (wchar_t has the same size there).
#ifndef ZVCRT_ZV_BASIC_H
#define ZVCRT_ZV_BASIC_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Memory manager. One process-wide manager forwards to a heap, by default the
// C runtime's (malloc, realloc, free). There is no out-of-memory handler: a
// failed allocation returns nullptr.

void* ZV_Alloc(size_t bytes);                  // nullptr on failure or bytes > INT32_MAX
void* ZV_Realloc(void* block, size_t bytes);   // nullptr on failure; block is then left as it was
void ZV_Free(void* block);                     // nullptr is ignored

// The heap behind the manager. Requests above INT32_MAX bytes never reach it;
// a request of 0 bytes may. Alloc and realloc return nullptr on failure.
struct CZV_HeapFunctions {
    void* (*m_pfnAlloc)(size_t bytes);
    void* (*m_pfnRealloc)(void* block, size_t bytes);
    void (*m_pfnFree)(void* block);               // never called with nullptr
};
// Installs a heap as one set, from any thread, and returns the set it
// replaces; nullptr restores the C runtime heap. The set is used by pointer
// and must outlive its use. Blocks already handed out are later reallocated
// and freed by the new set, so it must accept them: a heap that wraps the one
// it replaces does.
const CZV_HeapFunctions* ZV_SetHeapFunctions(const CZV_HeapFunctions* functions);
// The C runtime heap, for a heap that forwards to it.
const CZV_HeapFunctions* ZV_RuntimeHeapFunctions();

// Base of every core runtime object. Objects are allocated and freed through
// the memory manager: new returns nullptr on failure instead of throwing.
class CZV_Object {
public:
    static void* operator new(size_t bytes) noexcept { return ZV_Alloc(bytes); }
    static void* operator new[](size_t bytes) noexcept { return ZV_Alloc(bytes); }
    static void operator delete(void* p) noexcept { ZV_Free(p); }
    static void operator delete[](void* p) noexcept { ZV_Free(p); }
};

// ---------------------------------------------------------------------------
// Spans: non-owning views. Length 0 may come with a null pointer.

struct CZV_WideSpan {
    const char16_t* m_pData = nullptr;
    int32_t m_nLength = 0;

    constexpr CZV_WideSpan() = default;
    constexpr CZV_WideSpan(const char16_t* data, int32_t length) : m_pData(data), m_nLength(length) {}
    // From a NUL-terminated literal: takes its length (nullptr gives length 0).
    CZV_WideSpan(const char16_t* terminated);
    bool IsEmpty() const { return m_nLength <= 0; }
};

struct CZV_ByteSpan {
    const char* m_pData = nullptr;
    int32_t m_nLength = 0;

    constexpr CZV_ByteSpan() = default;
    constexpr CZV_ByteSpan(const char* data, int32_t length) : m_pData(data), m_nLength(length) {}
    CZV_ByteSpan(const char* terminated);
    bool IsEmpty() const { return m_nLength <= 0; }
};

// Length of a NUL-terminated text; 0 for nullptr.
int32_t ZV_TextLength(const char16_t* text);
int32_t ZV_TextLength(const char* text);

// The one reader of decimal digits. What stands at the start of a text read
// as a decimal integer: the digits' value both held at a cap (so that a long
// run never overflows and every caller can tell "too large" for its own
// range) and kept in 32 bits as plain accumulation gives it (wrapping).
constexpr uint64_t ZV_DECIMAL_MAGNITUDE_CAP = 0x100000000ull;
struct CZV_DecimalReading {
    bool m_bNegative = false;   // a '-' came before the digits
    int32_t m_nDigits = 0;      // decimal digits read; 0: no number there
    int32_t m_nEnd = 0;         // index of the first unit not read
    uint64_t m_nMagnitude = 0;  // the digits' value, at most ZV_DECIMAL_MAGNITUDE_CAP
    uint32_t m_nWrapped = 0;    // the digits' value modulo 2^32
};
// Which units may come before the digits.
enum class EZV_DecimalLead {
    DigitsOnly,     // the first unit must be a digit
    MinusOnly,      // one optional '-'
    SpaceAndSign,   // white space as the C library's conversion skips it, then one '+' or '-'
};
// Reads the decimal digits at the start of text (after what lead allows) up
// to the first unit that is no digit. A null text reads as no number.
CZV_DecimalReading ZV_ReadDecimal(CZV_WideSpan text, EZV_DecimalLead lead);
CZV_DecimalReading ZV_ReadDecimal(CZV_ByteSpan text, EZV_DecimalLead lead);

// Decimal value: optional leading '-', then digits, stopping at the first
// non-digit. No white space, no '+'. A value beyond 32 bits wraps as 32-bit
// accumulation does (no overflow check); empty or null text reads as 0.
int32_t ZV_DecimalValue(const char16_t* terminated);
int32_t ZV_DecimalValue(CZV_WideSpan span);
int32_t ZV_DecimalValue(const char* terminated);
int32_t ZV_DecimalValue(CZV_ByteSpan span);

// ---------------------------------------------------------------------------
// Shared buffer layout (both kinds): refcount, length, capacity (all int32),
// then capacity + 1 units, a NUL always after the last unit in use.
struct CZV_TextBufferHeader {
    int32_t m_nRefs;
    int32_t m_nLength;
    int32_t m_nCapacity;
};

// Buffers that a parse cuts from its pages carry this bias in their reference
// count: to every string they look shared, so none is ever changed in place,
// and the last release hands them back to their page instead of the heap.
constexpr int32_t ZV_TEXT_PAGED_REFS = 0x40000000;

// The last reference to a buffer is gone: frees it (heap or page).
void ZV_FreeTextBuffer(CZV_TextBufferHeader* buffer);
// Drops one reference; frees the buffer with the last one. nullptr is ignored.
inline void ZV_ReleaseTextBuffer(CZV_TextBufferHeader* buffer) {
    if (buffer && ((--buffer->m_nRefs) & (ZV_TEXT_PAGED_REFS - 1)) == 0)
        ZV_FreeTextBuffer(buffer);
}
// The text of an empty string.
extern const char16_t g_ZV_EmptyWide[1];
extern const char g_ZV_EmptyByte[1];

// UTF-16 string. A single pointer to a shared buffer, or null (= empty).
// Copies share the buffer; every changing operation copies it first when it
// is shared. An operation whose result is empty releases the buffer.
class CZV_WideText {
public:
    using Unit = char16_t;

    CZV_WideText() = default;
    CZV_WideText(const char16_t* units, int32_t length = -1);   // -1: up to the first NUL
    CZV_WideText(CZV_WideSpan span);
    CZV_WideText(CZV_WideSpan a, CZV_WideSpan b);               // a followed by b
    CZV_WideText(const CZV_WideText& other);                    // shares the buffer
    CZV_WideText(CZV_WideText&& other) noexcept;
    ~CZV_WideText();

    CZV_WideText& operator=(const CZV_WideText& other);         // shares the source's buffer
    CZV_WideText& operator=(CZV_WideText&& other) noexcept;
    // Copies the text (which may lie in this string's own buffer); null/empty
    // makes it empty, and so does an allocation failure.
    CZV_WideText& operator=(const char16_t* terminated);
    void Assign(const char16_t* units, int32_t length);         // length -1: up to the first NUL

    // Append: nothing for null/length 0. In place when exclusive and the
    // capacity holds the sum, else a new buffer of exactly the new length.
    // On allocation failure the target is left unchanged.
    CZV_WideText& operator+=(const CZV_WideText& other);
    CZV_WideText& operator+=(const char16_t* terminated);
    CZV_WideText& operator+=(CZV_WideSpan span);
    CZV_WideText& operator+=(char16_t unit);
    void Append(const char16_t* units, int32_t length);

    bool Equals(CZV_WideSpan span) const;
    bool Equals(const char16_t* terminated) const;
    bool Equals(const CZV_WideText& other) const;
    bool operator==(const CZV_WideText& other) const { return Equals(other); }
    bool operator!=(const CZV_WideText& other) const { return !Equals(other); }
    // -1/0/1 by unsigned 16-bit units; empty equals null/"" and is below any other.
    int Compare(const char16_t* terminated) const;
    // Case-insensitive, as the platform's standard routine in the default locale.
    int CompareNoCase(const char16_t* terminated) const;

    int32_t GetLength() const;
    bool IsEmpty() const { return GetLength() == 0; }   // also between reserve and commit
    const char16_t* c_str() const;                              // never null
    operator CZV_WideSpan() const { return CZV_WideSpan(c_str(), GetLength()); }
    char16_t operator[](int32_t index) const { return c_str()[index]; }

    void SetAt(int32_t index, char16_t unit);                   // ignored outside the string
    // First index at or after start (a negative start counts as 0), or -1: also
    // for an empty string, an empty text, or a start beyond the remainder.
    int32_t Find(const char16_t* terminated, int32_t start = 0) const;
    int32_t Find(char16_t unit, int32_t start = 0) const;
    // Removes up to count units from index (negative counts as 0); returns
    // the new length. Nothing for count <= 0 or index >= length.
    int32_t Delete(int32_t index, int32_t count = 1);
    // First/last n units; n >= length shares this buffer, n <= 0 gives empty.
    CZV_WideText Left(int32_t n) const;
    CZV_WideText Right(int32_t n) const;

    // printf conventions of the Windows wide routines, the same in both
    // builds: %s/%ls take a wide string (a CZV_WideText may be passed as it
    // is), %S/%hs a narrow one, %c a wide unit; "l" is 32 bits, "I64"/"ll" 64;
    // %p is 16 upper-case hex digits; %n writes nothing. The result is
    // "Bad width"/"Bad precision" for widths/precisions outside 0..131072; an
    // empty or null format gives empty; allocation failure leaves it empty.
    void Format(const char16_t* format, ...);
    template <typename... Args>
    void Format(const char16_t* format, const Args&... args);
    void FormatV(const char16_t* format, va_list args);

    // Writable pointer to at least n units (and the terminator's place), the
    // text kept; nullptr when empty and n == 0, and nullptr with the string
    // left empty on allocation failure. CommitBuffer sets the length (-1: up
    // to the first NUL), never beyond the capacity; 0 makes the string empty.
    char16_t* ReserveBuffer(int32_t n);
    void CommitBuffer(int32_t length = -1);

private:
    CZV_TextBufferHeader* m_pBuffer = nullptr;
    friend class CZV_TextOps;
    friend class CZV_TestAccess;
};

// Byte string (ANSI text, UTF-8 names, narrow literals).
class CZV_ByteText {
public:
    using Unit = char;

    CZV_ByteText() = default;
    CZV_ByteText(const char* units, int32_t length = -1);
    CZV_ByteText(CZV_ByteSpan span);
    CZV_ByteText(CZV_ByteSpan a, CZV_ByteSpan b);
    CZV_ByteText(const CZV_ByteText& other);
    CZV_ByteText(CZV_ByteText&& other) noexcept;
    ~CZV_ByteText();

    CZV_ByteText& operator=(const CZV_ByteText& other);
    CZV_ByteText& operator=(CZV_ByteText&& other) noexcept;
    CZV_ByteText& operator=(const char* terminated);
    void Assign(const char* units, int32_t length);

    CZV_ByteText& operator+=(const CZV_ByteText& other);
    CZV_ByteText& operator+=(const char* terminated);
    CZV_ByteText& operator+=(CZV_ByteSpan span);
    CZV_ByteText& operator+=(char unit);
    void Append(const char* units, int32_t length);

    bool Equals(CZV_ByteSpan span) const;
    bool Equals(const char* terminated) const;
    bool Equals(const CZV_ByteText& other) const;
    bool operator==(const CZV_ByteText& other) const { return Equals(other); }
    bool operator!=(const CZV_ByteText& other) const { return !Equals(other); }
    // Lengths equal and bytes equal after folding ASCII A-Z only.
    bool EqualsNoCase(CZV_ByteSpan span) const;

    int32_t GetLength() const;
    bool IsEmpty() const { return GetLength() == 0; }   // also between reserve and commit
    const char* c_str() const;
    operator CZV_ByteSpan() const { return CZV_ByteSpan(c_str(), GetLength()); }
    char operator[](int32_t index) const { return c_str()[index]; }

    char* ReserveBuffer(int32_t n);                             // as for CZV_WideText
    void CommitBuffer(int32_t length = -1);

private:
    CZV_TextBufferHeader* m_pBuffer = nullptr;
    friend class CZV_TextOps;
    friend class CZV_TestAccess;
};

// ---------------------------------------------------------------------------
// The operations every copy, move and destruction of a string runs, inline.

namespace zv_detail {
// The target shares `buffer` (one reference already counted for it) and
// drops its old one; a buffer of length 0 is not kept: empty is null.
inline void AdoptText(CZV_TextBufferHeader*& target, CZV_TextBufferHeader* buffer) {
    if (buffer && buffer->m_nLength == 0) {
        ZV_ReleaseTextBuffer(buffer);
        buffer = nullptr;
    }
    CZV_TextBufferHeader* old = target;
    target = buffer;
    ZV_ReleaseTextBuffer(old);
}
inline void ShareText(CZV_TextBufferHeader*& target, CZV_TextBufferHeader* source) {
    if (source == target)
        return;
    if (source)
        ++source->m_nRefs;
    AdoptText(target, source);
}
inline void MoveText(CZV_TextBufferHeader*& target, CZV_TextBufferHeader*& source) {
    if (&target == &source)
        return;
    CZV_TextBufferHeader* taken = source;
    source = nullptr;
    AdoptText(target, taken);
}
}  // namespace zv_detail

inline CZV_WideText::CZV_WideText(const CZV_WideText& other) : m_pBuffer(other.m_pBuffer) {
    if (m_pBuffer)
        ++m_pBuffer->m_nRefs;
}
inline CZV_WideText::CZV_WideText(CZV_WideText&& other) noexcept : m_pBuffer(other.m_pBuffer) {
    other.m_pBuffer = nullptr;
}
inline CZV_WideText::~CZV_WideText() { ZV_ReleaseTextBuffer(m_pBuffer); }
inline CZV_WideText& CZV_WideText::operator=(const CZV_WideText& other) {
    zv_detail::ShareText(m_pBuffer, other.m_pBuffer);
    return *this;
}
inline CZV_WideText& CZV_WideText::operator=(CZV_WideText&& other) noexcept {
    zv_detail::MoveText(m_pBuffer, other.m_pBuffer);
    return *this;
}
inline int32_t CZV_WideText::GetLength() const { return m_pBuffer ? m_pBuffer->m_nLength : 0; }
inline const char16_t* CZV_WideText::c_str() const {
    return m_pBuffer ? reinterpret_cast<const char16_t*>(m_pBuffer + 1) : g_ZV_EmptyWide;
}

inline CZV_ByteText::CZV_ByteText(const CZV_ByteText& other) : m_pBuffer(other.m_pBuffer) {
    if (m_pBuffer)
        ++m_pBuffer->m_nRefs;
}
inline CZV_ByteText::CZV_ByteText(CZV_ByteText&& other) noexcept : m_pBuffer(other.m_pBuffer) {
    other.m_pBuffer = nullptr;
}
inline CZV_ByteText::~CZV_ByteText() { ZV_ReleaseTextBuffer(m_pBuffer); }
inline CZV_ByteText& CZV_ByteText::operator=(const CZV_ByteText& other) {
    zv_detail::ShareText(m_pBuffer, other.m_pBuffer);
    return *this;
}
inline CZV_ByteText& CZV_ByteText::operator=(CZV_ByteText&& other) noexcept {
    zv_detail::MoveText(m_pBuffer, other.m_pBuffer);
    return *this;
}
inline int32_t CZV_ByteText::GetLength() const { return m_pBuffer ? m_pBuffer->m_nLength : 0; }
inline const char* CZV_ByteText::c_str() const {
    return m_pBuffer ? reinterpret_cast<const char*>(m_pBuffer + 1) : g_ZV_EmptyByte;
}

// Format arguments: the strings pass their characters, anything else passes
// unchanged (an object cannot travel through "...").
template <typename T>
inline const T& ZV_FormatArgument(const T& value) { return value; }
inline const char16_t* ZV_FormatArgument(const CZV_WideText& value) { return value.c_str(); }
inline const char* ZV_FormatArgument(const CZV_ByteText& value) { return value.c_str(); }
// A span need not be terminated: pass "%.*s" with its length and pointer.
const char16_t* ZV_FormatArgument(const CZV_WideSpan& value) = delete;
const char* ZV_FormatArgument(const CZV_ByteSpan& value) = delete;

template <typename... Args>
inline void CZV_WideText::Format(const char16_t* format, const Args&... args) {
    void (CZV_WideText::*formatList)(const char16_t*, ...) = &CZV_WideText::Format;
    (this->*formatList)(format, ZV_FormatArgument(args)...);
}

// Conversion to ANSI with the system code page (WideCharToMultiByte, CP_ACP,
// no flags; characters the code page lacks become its replacement character).
// Natively the code page is taken as UTF-8, a lone surrogate becoming U+FFFD.
// Empty when the converted size is 0 or on allocation failure.
CZV_ByteText ZV_ToAnsi(const CZV_WideText& text);
CZV_ByteText ZV_ToAnsi(const char16_t* units, int32_t length = -1);

#ifdef _WIN32
// wchar_t and char16_t are both UTF-16 units on Windows: view one as the other.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");
inline const wchar_t* ZV_AsWide(const char16_t* p) { return reinterpret_cast<const wchar_t*>(p); }
inline wchar_t* ZV_AsWide(char16_t* p) { return reinterpret_cast<wchar_t*>(p); }
inline const char16_t* ZV_AsU16(const wchar_t* p) { return reinterpret_cast<const char16_t*>(p); }
inline char16_t* ZV_AsU16(wchar_t* p) { return reinterpret_cast<char16_t*>(p); }
#endif

#endif  // ZVCRT_ZV_BASIC_H
