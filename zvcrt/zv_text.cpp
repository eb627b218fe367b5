// Reference-counted strings: both kinds share one implementation written over
// the unit type, so the wide and the byte string behave identically.
#include "zv_text_internal.h"

#include <cstring>

// Stores, shares and edits strings through counted buffers, and reads lengths and decimal numbers
// from raw units. The string methods pass a pointer and a length to CTextImpl, which writes in
// place when the buffer has one reference and enough room, and otherwise fills a new buffer before
// letting go of the old one. A null buffer pointer means an empty string, so the paths that end
// with no text drop the buffer. Direct writing takes two steps: ReserveBuffer hands out the units,
// and CommitBuffer then fixes the length and the terminator. When memory runs out, replacing or
// unsharing a buffer leaves the string empty, while appending keeps the old text.
const char16_t g_ZV_EmptyWide[1] = {0};
// What Chars returns for a string without a buffer, so callers always get a terminated text and
// need no null test.
const char g_ZV_EmptyByte[1] = {0};

// The two kinds of buffer must go back the way they came. ZV_FreeBlock reads the word in front of
// the block to find its page, and a buffer taken straight from ZV_Alloc has no such word. The
// count must therefore still hold the paged mark when this is called. The buffer must not be null,
// since its count is read at once.
void ZV_FreeTextBuffer(CZV_TextBufferHeader* buffer) {
    if (buffer->m_nRefs == ZV_TEXT_PAGED_REFS)
        ZV_FreeBlock(buffer);
    else
        ZV_Free(buffer);
}

namespace {


// Counts in size_t, so the scan itself cannot overflow on a text longer than an int32_t can
// express. Null counts as empty.
template <typename Unit>
int32_t TerminatedLength(const Unit* text) {
    if (!text)
        return 0;
    size_t n = 0;
    while (text[n] != Unit(0))
        ++n;
    // No string can hold more than this; longer texts are cut, never overrun.
    return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

// Picks the empty text by unit type, so that Chars can be written once for both string kinds.
template <typename Unit>
const Unit* EmptyText();
template <>
const char16_t* EmptyText<char16_t>() { return g_ZV_EmptyWide; }
template <>
const char* EmptyText<char>() { return g_ZV_EmptyByte; }

template <typename Unit>
bool IsConversionSpace(Unit unit) {
    // The white space the C library's conversion skips.
    return unit == Unit(' ') || unit == Unit('\t') || unit == Unit('\n') || unit == Unit('\v') ||
           unit == Unit('\f') || unit == Unit('\r');
}

// Reads an optional lead and then digits up to the first other unit, keeping both a capped
// magnitude and a value modulo 2^32. With MinusOnly, "-12x" gives negative, two digits, magnitude
// 12 and end 3. A text without digits is told apart from a zero by m_nDigits being 0; m_nEnd still
// counts any space or sign that was passed.
template <typename Unit>
CZV_DecimalReading ReadDecimal(const Unit* units, int32_t length, EZV_DecimalLead lead) {
    CZV_DecimalReading reading;
    if (!units || length < 0)
        length = 0;
    int32_t at = 0;
    // Only this lead skips white space and accepts a plus. At most one sign is taken, so "+-5"
    // stops at the minus with no digits read.
    if (lead == EZV_DecimalLead::SpaceAndSign) {
        while (at < length && IsConversionSpace(units[at]))
            ++at;
        if (at < length && (units[at] == Unit('+') || units[at] == Unit('-'))) {
            reading.m_bNegative = units[at] == Unit('-');
            ++at;
        }
    } else if (lead == EZV_DecimalLead::MinusOnly && at < length && units[at] == Unit('-')) {
        reading.m_bNegative = true;
        ++at;
    }
    for (; at < length && units[at] >= Unit('0') && units[at] <= Unit('9'); ++at) {
        const uint32_t digit = static_cast<uint32_t>(units[at] - Unit('0'));
        ++reading.m_nDigits;
        // Unsigned arithmetic wraps where a signed overflow would be undefined.
        reading.m_nWrapped = reading.m_nWrapped * 10u + digit;
        // Once the cap is reached the magnitude stays there, because the multiplication is then
        // skipped. This keeps any number of further digits from overflowing it, while the digit
        // count, the wrapped value and the end position go on.
        if (reading.m_nMagnitude < ZV_DECIMAL_MAGNITUDE_CAP)
            reading.m_nMagnitude = reading.m_nMagnitude * 10 + digit;
        if (reading.m_nMagnitude > ZV_DECIMAL_MAGNITUDE_CAP)
            reading.m_nMagnitude = ZV_DECIMAL_MAGNITUDE_CAP;
    }
    reading.m_nEnd = at;
    return reading;
}

// Uses the wrapped value, not the capped one, so long numbers come out modulo 2^32: "4294967297"
// gives 1. Negating in unsigned arithmetic is defined for every value: "-5" becomes 4294967291,
// which converts to -5. A text without digits gives 0.
template <typename Unit>
int32_t DecimalValue(const Unit* units, int32_t length) {
    const CZV_DecimalReading reading = ReadDecimal(units, length, EZV_DecimalLead::MinusOnly);
    // The same 32-bit value the plain accumulation gives.
    const uint32_t value = reading.m_bNegative ? 0u - reading.m_nWrapped : reading.m_nWrapped;
    return static_cast<int32_t>(value);
}

// Everything below works on either string kind through its buffer pointer.
template <typename Text>
struct CTextImpl {
    using Unit = typename Text::Unit;
    using Ops = CZV_TextOps;

    // Returns a reference to the string's own pointer, so assigning to it replaces the buffer
    // without releasing the old one. Use Adopt where an old buffer may have to be let go.
    static CZV_TextBufferHeader*& Buf(Text& t) { return Ops::BufferOf(t); }
    static CZV_TextBufferHeader* Buf(const Text& t) { return Ops::BufferOf(const_cast<Text&>(t)); }
    static Unit* Data(CZV_TextBufferHeader* b) { return Ops::Units<Unit>(b); }

    // A new exclusive buffer holding a copy of the units; nullptr for an
    // empty text or on allocation failure.
    static CZV_TextBufferHeader* Copy(const Unit* units, int32_t length) {
        if (!units || length <= 0)
            return nullptr;
        // Only the units are copied here; the length and the terminator are left to NewBuffer.
        CZV_TextBufferHeader* b = Ops::NewBuffer<Unit>(length);
        if (b)
            std::memcpy(Data(b), units, static_cast<size_t>(length) * sizeof(Unit));
        return b;
    }

    // Only -1 asks for a scan to the terminator; other negative lengths count as 0. Callers
    // holding a span turn its negative length into 0 first, because a span need not be terminated
    // and a -1 must not start a scan.
    static int32_t ResolveLength(const Unit* units, int32_t length) {
        if (!units)
            return 0;
        if (length == -1)
            return TerminatedLength(units);
        return length < 0 ? 0 : length;
    }

    // Overwrites the buffer pointer without releasing anything, so it is for a string under
    // construction only.
    static void Construct(Text& t, const Unit* units, int32_t length) {
        Buf(t) = Copy(units, ResolveLength(units, length));
    }

    // For construction only, like Construct. When there is nothing to join, the total is too long
    // or memory runs out, it returns without touching the pointer, so the string stays as its
    // initialisation left it.
    static void ConstructJoined(Text& t, const Unit* a, int32_t na, const Unit* b, int32_t nb) {
        if (!a || na < 0)
            na = 0;
        if (!b || nb < 0)
            nb = 0;
        // Added in 64 bits: two lengths near 2^31 would overflow an int32_t before the limit could
        // be tested.
        const int64_t total = static_cast<int64_t>(na) + nb;
        if (total == 0 || total > INT32_MAX)
            return;
        CZV_TextBufferHeader* buffer = Ops::NewBuffer<Unit>(static_cast<int32_t>(total));
        if (!buffer)
            return;
        if (na)
            std::memcpy(Data(buffer), a, static_cast<size_t>(na) * sizeof(Unit));
        if (nb)
            std::memcpy(Data(buffer) + na, b, static_cast<size_t>(nb) * sizeof(Unit));
        Buf(t) = buffer;
    }

    static void Share(Text& t, const Text& source) {
        CZV_TextBufferHeader* b = Buf(source);
        if (b == Buf(t))
            return;
        // The new reference is counted before Adopt lets go of the target's old buffer.
        if (b)
            ++b->m_nRefs;
        Ops::Adopt(t, b);
    }

    static void Move(Text& t, Text& source) {
        if (&t == &source)
            return;
        CZV_TextBufferHeader* b = Buf(source);
        // The source's reference passes to the target, so the count is not raised. The source is
        // left empty.
        Buf(source) = nullptr;
        Ops::Adopt(t, b);
    }

    // Copy-before-write: a shared buffer is replaced by an exclusive copy
    // whose capacity is the current length. False (and the string empty) on
    // allocation failure or when the string is empty.
    static bool MakeExclusive(Text& t) {
        CZV_TextBufferHeader* b = Buf(t);
        if (!b)
            return false;
        // An exclusive buffer is kept as it is, with its spare capacity.
        if (b->m_nRefs <= 1)
            return true;
        CZV_TextBufferHeader* copy = Ops::NewBuffer<Unit>(b->m_nLength);
        Buf(t) = copy;
        // The extra unit is the terminator. Units beyond m_nLength are not copied, so anything
        // written there but not yet committed is lost when the buffer was shared.
        if (copy)
            std::memcpy(Data(copy), Data(b), (static_cast<size_t>(b->m_nLength) + 1) * sizeof(Unit));
        Ops::Release(b);   // after the copy: this may have been its last reference
        return copy != nullptr;
    }

    // Reuses an exclusive buffer that is large enough: assigning 3 units to one with capacity 10
    // keeps the capacity at 10. A length of 0 drops the buffer instead, and the spare room with
    // it.
    static void Assign(Text& t, const Unit* units, int32_t length) {
        length = ResolveLength(units, length);
        if (length == 0) {
            Ops::Adopt(t, nullptr);
            return;
        }
        CZV_TextBufferHeader* b = Buf(t);
        if (b && b->m_nRefs == 1 && b->m_nCapacity >= length) {
            // memmove: the text may be a piece of this very buffer.
            std::memmove(Data(b), units, static_cast<size_t>(length) * sizeof(Unit));
            b->m_nLength = length;
            Data(b)[length] = Unit(0);
            return;
        }
        // Copy first, then drop the old buffer: the source may live in it.
        // On failure the target is left empty.
        Ops::Adopt(t, Copy(units, length));
    }

    // Appends in place when exclusive and roomy enough, otherwise builds the joined text in a new
    // buffer. A total above INT32_MAX is refused as a whole; nothing is cut to fit.
    static void Append(Text& t, const Unit* units, int32_t length) {
        length = ResolveLength(units, length);
        if (length == 0)
            return;
        CZV_TextBufferHeader* b = Buf(t);
        const int32_t old = b ? b->m_nLength : 0;
        const int64_t total = static_cast<int64_t>(old) + length;
        if (total > INT32_MAX)
            return;
        // With 5 units held, 3 to add and a capacity of 8 the text still fits, and its terminator
        // goes to index 8. Capacity therefore counts text units only, and a buffer has one more
        // unit behind them.
        if (b && b->m_nRefs == 1 && b->m_nCapacity >= total) {
            std::memmove(Data(b) + old, units, static_cast<size_t>(length) * sizeof(Unit));
            b->m_nLength = static_cast<int32_t>(total);
            Data(b)[total] = Unit(0);
            return;
        }
        // Asks for just the joined length, with no slack for later appends. A caller with many
        // small pieces can avoid a new buffer for each by reserving room first.
        CZV_TextBufferHeader* grown = Ops::NewBuffer<Unit>(static_cast<int32_t>(total));
        if (!grown)
            return;   // the target keeps its text
        if (old)
            std::memcpy(Data(grown), Data(b), static_cast<size_t>(old) * sizeof(Unit));
        std::memcpy(Data(grown) + old, units, static_cast<size_t>(length) * sizeof(Unit));
        // The old buffer is let go only now, since the units just copied may be a piece of it.
        Ops::Adopt(t, grown);
    }

    static int32_t Length(const Text& t) {
        CZV_TextBufferHeader* b = Buf(t);
        return b ? b->m_nLength : 0;
    }

    static const Unit* Chars(const Text& t) {
        CZV_TextBufferHeader* b = Buf(t);
        return b ? Data(b) : EmptyText<Unit>();
    }

    // Compares length and raw units, so a NUL inside the text counts like any other unit. Null
    // units or a negative length stand for the empty text.
    static bool Equals(const Text& t, const Unit* units, int32_t length) {
        if (!units || length < 0)
            length = 0;
        if (Length(t) != length)
            return false;
        return length == 0 || std::memcmp(Chars(t), units, static_cast<size_t>(length) * sizeof(Unit)) == 0;
    }

    // Returns an exclusive buffer with room for at least n units and keeps the present text. The
    // length does not change as the caller writes; CommitBuffer must follow to set it. The string
    // should not be copied in between, because a shared buffer is then duplicated only up to its
    // old length. Null comes back when memory runs out, and also when 0 units are asked of a
    // string without a buffer.
    static Unit* ReserveBuffer(Text& t, int32_t n) {
        if (n < 0)
            n = 0;
        CZV_TextBufferHeader* b = Buf(t);
        if (!b) {
            if (n == 0)
                return nullptr;
            CZV_TextBufferHeader* fresh = Ops::NewBuffer<Unit>(n);
            if (!fresh)
                return nullptr;
            // Nothing has been written yet, so the string must read as empty until the commit.
            fresh->m_nLength = 0;
            Data(fresh)[0] = Unit(0);
            Buf(t) = fresh;
            return Data(fresh);
        }
        if (b->m_nRefs == 1 && b->m_nCapacity >= n)
            return Data(b);
        const int32_t length = b->m_nLength;
        // Never smaller than the present text: a shared text of 4 units with n = 2 gets room for
        // 4.
        CZV_TextBufferHeader* fresh = Ops::NewBuffer<Unit>(n > length ? n : length);
        if (!fresh) {
            // On failure the text is given up too, so null here leaves an empty string, not the
            // old one.
            Ops::Adopt(t, nullptr);
            return nullptr;
        }
        std::memcpy(Data(fresh), Data(b), (static_cast<size_t>(length) + 1) * sizeof(Unit));
        fresh->m_nLength = length;
        Ops::Adopt(t, fresh);
        return Data(fresh);
    }

    // Ends a direct write. Any negative length means up to the first NUL: with "ab" and a NUL
    // written into a capacity of 16, the length becomes 2. A length of 20 for that buffer is cut
    // to 16. Without a buffer there is nothing to commit.
    static void CommitBuffer(Text& t, int32_t length) {
        if (!MakeExclusive(t))
            return;
        CZV_TextBufferHeader* b = Buf(t);
        const Unit* data = Data(b);
        const int32_t capacity = b->m_nCapacity;
        if (length < 0) {
            // Up to the first NUL, but never beyond the buffer.
            length = 0;
            while (length < capacity && data[length] != Unit(0))
                ++length;
        } else if (length > capacity) {
            length = capacity;
        }
        // An empty result gives the buffer back, including the room just reserved.
        if (length == 0) {
            Ops::Adopt(t, nullptr);
            return;
        }
        b->m_nLength = length;
        Data(b)[length] = Unit(0);
    }
};

using CWide = CTextImpl<CZV_WideText>;
using CByte = CTextImpl<CZV_ByteText>;

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Adds 32 to A-Z, so 'A' (65) becomes 'a' (97). Units outside that range, accented letters among
// them, are returned unchanged.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

}  // namespace

// ---------------------------------------------------------------------------
// Free functions and spans

CZV_WideSpan::CZV_WideSpan(const char16_t* terminated)
    : m_pData(terminated), m_nLength(TerminatedLength(terminated)) {}

CZV_ByteSpan::CZV_ByteSpan(const char* terminated)
    : m_pData(terminated), m_nLength(TerminatedLength(terminated)) {}

int32_t ZV_TextLength(const char16_t* text) { return TerminatedLength(text); }
int32_t ZV_TextLength(const char* text) { return TerminatedLength(text); }

// Null data and negative lengths are settled in ReadDecimal, which reads both as an empty text.
CZV_DecimalReading ZV_ReadDecimal(CZV_WideSpan text, EZV_DecimalLead lead) {
    return ReadDecimal(text.m_pData, text.m_nLength, lead);
}
CZV_DecimalReading ZV_ReadDecimal(CZV_ByteSpan text, EZV_DecimalLead lead) {
    return ReadDecimal(text.m_pData, text.m_nLength, lead);
}

// The terminated forms measure the text first, so the digit loop is bounded by a length in each
// form.
int32_t ZV_DecimalValue(const char16_t* terminated) {
    return DecimalValue(terminated, TerminatedLength(terminated));
}
int32_t ZV_DecimalValue(CZV_WideSpan span) { return DecimalValue(span.m_pData, span.m_nLength); }
int32_t ZV_DecimalValue(const char* terminated) {
    return DecimalValue(terminated, TerminatedLength(terminated));
}
int32_t ZV_DecimalValue(CZV_ByteSpan span) { return DecimalValue(span.m_pData, span.m_nLength); }

// ---------------------------------------------------------------------------
// CZV_WideText

CZV_WideText::CZV_WideText(const char16_t* units, int32_t length) { CWide::Construct(*this, units, length); }
// A negative span length becomes 0 here, since Construct would take -1 as a request to look for a
// terminator.
CZV_WideText::CZV_WideText(CZV_WideSpan span) { CWide::Construct(*this, span.m_pData, span.m_nLength < 0 ? 0 : span.m_nLength); }
CZV_WideText::CZV_WideText(CZV_WideSpan a, CZV_WideSpan b) {
    CWide::ConstructJoined(*this, a.m_pData, a.m_nLength, b.m_pData, b.m_nLength);
}
CZV_WideText& CZV_WideText::operator=(const char16_t* terminated) {
    CWide::Assign(*this, terminated, -1);
    return *this;
}
// Unlike the span forms this passes the length on unchanged, so -1 means a terminated text.
void CZV_WideText::Assign(const char16_t* units, int32_t length) { CWide::Assign(*this, units, length); }

CZV_WideText& CZV_WideText::operator+=(const CZV_WideText& other) {
    // Hold a reference so that appending a string to itself reads a live buffer.
    CZV_WideText keep(other);
    // For s += s the extra reference makes the count at least 2, so Append cannot write in place
    // and builds a new buffer while keep holds the old one.
    CWide::Append(*this, keep.c_str(), keep.GetLength());
    return *this;
}
CZV_WideText& CZV_WideText::operator+=(const char16_t* terminated) {
    CWide::Append(*this, terminated, -1);
    return *this;
}
CZV_WideText& CZV_WideText::operator+=(CZV_WideSpan span) {
    CWide::Append(*this, span.m_pData, span.m_nLength < 0 ? 0 : span.m_nLength);
    return *this;
}
CZV_WideText& CZV_WideText::operator+=(char16_t unit) {
    // The unit is a by-value copy, so it stays valid even if it was read from this string. The
    // length is given as 1, so a NUL is appended as a unit of the text.
    CWide::Append(*this, &unit, 1);
    return *this;
}
void CZV_WideText::Append(const char16_t* units, int32_t length) { CWide::Append(*this, units, length); }

bool CZV_WideText::Equals(CZV_WideSpan span) const { return CWide::Equals(*this, span.m_pData, span.m_nLength); }
bool CZV_WideText::Equals(const char16_t* terminated) const {
    return CWide::Equals(*this, terminated, TerminatedLength(terminated));
}
bool CZV_WideText::Equals(const CZV_WideText& other) const {
    // Equal pointers settle the case of a shared buffer, and of two strings without one, before
    // any unit is read.
    return m_pBuffer == other.m_pBuffer || CWide::Equals(*this, other.c_str(), other.GetLength());
}

// Orders by unsigned 16-bit units, not by code points: U+10000 starts with the unit 0xD800 and so
// sorts before U+E000. The shorter text comes first, as its terminator is the smaller unit: "ab"
// against "abc" gives -1. Unlike Equals, it stops at a NUL inside the text. Null compares as
// empty.
int CZV_WideText::Compare(const char16_t* terminated) const {
    const char16_t* a = c_str();
    const char16_t* b = terminated ? terminated : g_ZV_EmptyWide;
    for (;; ++a, ++b) {
        if (*a != *b)
            return static_cast<uint16_t>(*a) < static_cast<uint16_t>(*b) ? -1 : 1;
        if (*a == 0)
            return 0;
    }
}

// The platform routine in its default ("C") locale folds only A-Z to a-z and
// compares the folded units; doing it here keeps both builds identical.
int CZV_WideText::CompareNoCase(const char16_t* terminated) const {
    const char16_t* a = c_str();
    const char16_t* b = terminated ? terminated : g_ZV_EmptyWide;
    for (;; ++a, ++b) {
        // Folding to lower case affects the order as well as equality: '_' (95) sorts before "A",
        // folded to 97, while Compare puts it after 'A' (65).
        const char16_t fa = FoldAscii(*a), fb = FoldAscii(*b);
        if (fa != fb)
            return Sign(static_cast<int>(static_cast<uint16_t>(fa)) - static_cast<int>(static_cast<uint16_t>(fb)));
        if (fa == 0)
            return 0;
    }
}


// Changes one unit without changing the length, even when the unit is a NUL. Other strings sharing
// the buffer keep their text; if the copy for that cannot be made, this string ends up empty.
void CZV_WideText::SetAt(int32_t index, char16_t unit) {
    // An index outside the string is ignored rather than written past the text.
    if (index < 0 || index >= GetLength())
        return;
    if (!CWide::MakeExclusive(*this))
        return;
    CZV_TextOps::Units<char16_t>(m_pBuffer)[index] = unit;
}

// Returns the index of the first match at or after start, or -1. An empty or null text to look for
// is never found, and a negative start means the beginning.
int32_t CZV_WideText::Find(const char16_t* terminated, int32_t start) const {
    const int32_t length = GetLength();
    const int32_t needle = TerminatedLength(terminated);
    if (length == 0 || needle == 0 || start > length)
        return -1;
    if (start < 0)
        start = 0;
    const char16_t* data = c_str();
    // The last place tried leaves room for the whole needle: with length 5 and a needle of 2 that
    // is index 3. Comparing the first unit beforehand spares most calls to memcmp.
    for (int32_t i = start; i + needle <= length; ++i) {
        if (data[i] == terminated[0] &&
            std::memcmp(data + i, terminated, static_cast<size_t>(needle) * sizeof(char16_t)) == 0)
            return i;
    }
    return -1;
}

// The search ends before the terminator, so looking for NUL finds only one that is part of the
// text.
int32_t CZV_WideText::Find(char16_t unit, int32_t start) const {
    const int32_t length = GetLength();
    if (length == 0 || start >= length)
        return -1;
    if (start < 0)
        start = 0;
    const char16_t* data = c_str();
    for (int32_t i = start; i < length; ++i) {
        if (data[i] == unit)
            return i;
    }
    return -1;
}

// Removes up to count units and returns the length that remains. A negative index is moved to 0
// without reducing count, so Delete(-2, 3) removes the first three units. "abcdef" with Delete(2,
// 3) moves 'f' and the terminator to index 2, giving "abf" and 3.
int32_t CZV_WideText::Delete(int32_t index, int32_t count) {
    const int32_t length = GetLength();
    if (length == 0)
        return 0;
    if (index < 0)
        index = 0;
    if (count <= 0 || index >= length)
        return length;
    // Written as a subtraction so that a huge count cannot overflow, as index + count could.
    if (count > length - index)
        count = length - index;
    if (count == length) {
        CZV_TextOps::Adopt(*this, nullptr);
        return 0;
    }
    // A failed copy has left the string empty, so 0 is its true length.
    if (!CWide::MakeExclusive(*this))
        return 0;
    char16_t* data = CZV_TextOps::Units<char16_t>(m_pBuffer);
    // Move the tail down together with its terminator.
    std::memmove(data + index, data + index + count,
                 (static_cast<size_t>(length - index - count) + 1) * sizeof(char16_t));
    m_pBuffer->m_nLength = length - count;
    return m_pBuffer->m_nLength;
}

// n is brought to 0 or more before it reaches the constructor, where -1 would mean the whole
// terminated text.
CZV_WideText CZV_WideText::Left(int32_t n) const {
    if (n < 0)
        n = 0;
    if (n >= GetLength())
        return *this;
    return CZV_WideText(c_str(), n);
}

CZV_WideText CZV_WideText::Right(int32_t n) const {
    if (n < 0)
        n = 0;
    const int32_t length = GetLength();
    if (n >= length)
        return *this;
    // Starts n units before the end: Right(2) of "hello" copies from offset 3 and gives "lo".
    return CZV_WideText(c_str() + (length - n), n);
}

char16_t* CZV_WideText::ReserveBuffer(int32_t n) { return CWide::ReserveBuffer(*this, n); }
void CZV_WideText::CommitBuffer(int32_t length) { CWide::CommitBuffer(*this, length); }

// ---------------------------------------------------------------------------
// CZV_ByteText

CZV_ByteText::CZV_ByteText(const char* units, int32_t length) { CByte::Construct(*this, units, length); }
CZV_ByteText::CZV_ByteText(CZV_ByteSpan span) { CByte::Construct(*this, span.m_pData, span.m_nLength < 0 ? 0 : span.m_nLength); }
CZV_ByteText::CZV_ByteText(CZV_ByteSpan a, CZV_ByteSpan b) {
    CByte::ConstructJoined(*this, a.m_pData, a.m_nLength, b.m_pData, b.m_nLength);
}
CZV_ByteText& CZV_ByteText::operator=(const char* terminated) {
    CByte::Assign(*this, terminated, -1);
    return *this;
}
void CZV_ByteText::Assign(const char* units, int32_t length) { CByte::Assign(*this, units, length); }

CZV_ByteText& CZV_ByteText::operator+=(const CZV_ByteText& other) {
    // Keeps the buffer alive when a string is appended to itself, as in the wide version.
    CZV_ByteText keep(other);
    CByte::Append(*this, keep.c_str(), keep.GetLength());
    return *this;
}
CZV_ByteText& CZV_ByteText::operator+=(const char* terminated) {
    CByte::Append(*this, terminated, -1);
    return *this;
}
CZV_ByteText& CZV_ByteText::operator+=(CZV_ByteSpan span) {
    CByte::Append(*this, span.m_pData, span.m_nLength < 0 ? 0 : span.m_nLength);
    return *this;
}
CZV_ByteText& CZV_ByteText::operator+=(char unit) {
    CByte::Append(*this, &unit, 1);
    return *this;
}
void CZV_ByteText::Append(const char* units, int32_t length) { CByte::Append(*this, units, length); }

bool CZV_ByteText::Equals(CZV_ByteSpan span) const { return CByte::Equals(*this, span.m_pData, span.m_nLength); }
bool CZV_ByteText::Equals(const char* terminated) const {
    return CByte::Equals(*this, terminated, TerminatedLength(terminated));
}
bool CZV_ByteText::Equals(const CZV_ByteText& other) const {
    return m_pBuffer == other.m_pBuffer || CByte::Equals(*this, other.c_str(), other.GetLength());
}

// Lengths are compared first, so the loop stays within both texts, and a null span, counted as
// length 0, is never read. Only A-Z are folded; bytes of multi-byte characters must match exactly.
bool CZV_ByteText::EqualsNoCase(CZV_ByteSpan span) const {
    const int32_t length = GetLength();
    const int32_t other = (span.m_pData && span.m_nLength > 0) ? span.m_nLength : 0;
    if (length != other)
        return false;
    const char* data = c_str();
    for (int32_t i = 0; i < length; ++i) {
        if (FoldAscii(data[i]) != FoldAscii(span.m_pData[i]))
            return false;
    }
    return true;
}


// The same contract as the wide pair: write at most the reserved units, then call CommitBuffer
// before using the string.
char* CZV_ByteText::ReserveBuffer(int32_t n) { return CByte::ReserveBuffer(*this, n); }
void CZV_ByteText::CommitBuffer(int32_t length) { CByte::CommitBuffer(*this, length); }
