// The lenient parser. It reads one element (with everything under it) from a
// block accessor; every step resumes across block boundaries. Open elements
// are kept on the tree itself (each knows its parent), never on the machine
// stack, so the depth of nesting is limited only by memory.
#include "zv_text_internal.h"
#include "zv_xml_internal.h"

#include <new>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZV_XML_SSE2 1
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace {

constexpr uint32_t kCodePointLimit = 0x110000;

inline uint32_t LowestBit(uint32_t mask) {
#if defined(_MSC_VER)
    unsigned long at;
    _BitScanForward(&at, mask);
    return at;
#else
    return static_cast<uint32_t>(__builtin_ctz(mask));
#endif
}

// The first byte in [p, end) that is one of a, b or c or at least 0x80, or
// end. Sixteen bytes at a time where the machine allows.
inline const uint8_t* ScanForStop(const uint8_t* p, const uint8_t* end, uint8_t a, uint8_t b, uint8_t c) {
#ifdef ZV_XML_SSE2
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                         _mm_cmpeq_epi8(v, vc));
        const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(hit, v)));
        if (mask)
            return p + LowestBit(mask);
        p += 16;
    }
#endif
    while (p < end && *p != a && *p != b && *p != c && *p < 0x80)
        ++p;
    return p;
}

// The first byte in [p, end) that is not white space (0x00-0x20, 0xFE,
// 0xFF), or end. Sixteen bytes at a time where the machine allows.
inline const uint8_t* SkipSpaceBytes(const uint8_t* p, const uint8_t* end) {
#ifdef ZV_XML_SSE2
    const __m128i blank = _mm_set1_epi8(0x20);
    const __m128i never = _mm_set1_epi8(static_cast<char>(0xFE));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, blank), v);    // at most 0x20
        const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(v, never), v);   // 0xFE or 0xFF
        const uint32_t other = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(low, high))) & 0xFFFFu;
        if (other)
            return p + LowestBit(other);
        p += 16;
    }
#endif
    while (p < end && XML_Is(*p, XML_CC_SPACE))
        ++p;
    return p;
}

// Bytes below 0x80 as UTF-16 units.
inline void Widen(const uint8_t* in, char16_t* out, size_t count) {
#ifdef ZV_XML_SSE2
    if (count >= 8) {
        const __m128i zero = _mm_setzero_si128();
        size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
        }
        if (i + 8 <= count) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
            i += 8;
        }
        if (i < count) {
            // The last eight bytes, overlapping what is done.
            const size_t at = count - 8;
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(v, zero));
        }
        return;
    }
    if (count >= 4) {
        // Four bytes, and the last four overlapping them.
        const __m128i zero = _mm_setzero_si128();
        uint32_t first, last;
        std::memcpy(&first, in, 4);
        std::memcpy(&last, in + count - 4, 4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(first)), zero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + count - 4),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(last)), zero));
        return;
    }
#endif
    if (count >= 4) {
        for (size_t i = 0; i < count; ++i)
            out[i] = in[i];
        return;
    }
    // One to three bytes (short values are the most common): the first,
    // the middle and the last cover them all.
    if (count > 0) {
        out[0] = in[0];
        out[count / 2] = in[count / 2];
        out[count - 1] = in[count - 1];
    }
}

// Reader: the current block and the index of the next byte in it.
class CXML_Reader {
public:
    explicit CXML_Reader(IZV_BufferRead* accessor) : m_pAccessor(accessor) {}

    // true when a byte is available, fetching the next block when needed.
    bool More() { return m_nIndex < m_nSize || NextBlock(); }
    int Peek() { return More() ? m_pData[m_nIndex] : -1; }
    int Next() { return More() ? m_pData[m_nIndex++] : -1; }
    void Skip() { ++m_nIndex; }        // only after More() or Peek() >= 0
    void SkipOne() { if (More()) ++m_nIndex; }
    bool InBlock() const { return m_nIndex < m_nSize; }   // a byte is there without fetching

    // Current block run: [Cursor(), Limit()).
    const uint8_t* Cursor() const { return m_pData + m_nIndex; }
    const uint8_t* Limit() const { return m_pData + m_nSize; }
    void MoveTo(const uint8_t* p) { m_nIndex = static_cast<uint32_t>(p - m_pData); }

    bool NextBlock() {
        // Once a block is refused the input has ended for good.
        while (!m_bEnded) {
            if (m_pAccessor->IsEOF() || !m_pAccessor->ReadNextBlock(false)) {
                m_bEnded = true;
                break;
            }
            m_pData = m_pAccessor->GetBlockBuffer();
            m_nSize = m_pData ? m_pAccessor->GetBlockSize() : 0;
            m_nIndex = 0;
            if (m_nSize)
                return true;
        }
        m_nIndex = m_nSize = 0;
        return false;
    }

private:
    IZV_BufferRead* m_pAccessor;
    const uint8_t* m_pData = nullptr;
    uint32_t m_nSize = 0;
    uint32_t m_nIndex = 0;
    bool m_bEnded = false;
};

// A code point as UTF-16 units: one or two of them, none for a code point
// past the last one.
inline int ToUnits(uint32_t cp, char16_t* units) {
    if (cp < 0x10000) {
        units[0] = static_cast<char16_t>(cp);
        return 1;
    }
    if (cp >= kCodePointLimit)
        return 0;
    cp -= 0x10000;
    units[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    return 2;
}

// The lenient UTF-8 decoder, a byte at a time: a code point whenever one is
// complete. A continuation byte without a lead is ignored, leads of up to six
// bytes are taken, 0xFE and 0xFF are ignored.
class CXML_Utf8Decoder {
public:
    static constexpr uint32_t kPending = 0xFFFFFFFFu;   // no code point completed
    void Reset() { m_nContinuations = 0; }
    uint32_t Step(uint8_t b) {
        if (b < 0x80) {
            m_nContinuations = 0;
            return b;
        }
        if (b < 0xC0) {
            if (m_nContinuations) {
                m_nBits = (m_nBits << 6) | (b & 0x3Fu);
                if (--m_nContinuations == 0)
                    return m_nBits;
            }
        } else if (b < 0xE0) {
            m_nContinuations = 1, m_nBits = b & 0x1Fu;
        } else if (b < 0xF0) {
            m_nContinuations = 2, m_nBits = b & 0x0Fu;
        } else if (b < 0xF8) {
            m_nContinuations = 3, m_nBits = b & 0x07u;
        } else if (b < 0xFC) {
            m_nContinuations = 4, m_nBits = b & 0x03u;
        } else if (b < 0xFE) {
            m_nContinuations = 5, m_nBits = b & 0x01u;
        }
        return kPending;
    }

private:
    uint32_t m_nBits = 0;
    int m_nContinuations = 0;
};

// A character reference, fed the bytes between "&" and the ";" that ends it:
// "#" and decimal digits, "#x" and hexadecimal digits, or one of five names.
class CXML_Reference {
public:
    void Feed(uint8_t b) {
        if (m_nPosition == 0 && b == '#') {
            m_mode = kDecimal;
        } else if (m_nPosition == 1 && m_mode == kDecimal && b == 'x') {
            m_mode = kHex;
        } else if (m_mode == kName) {
            if (m_nNameLength < sizeof(m_name))
                m_name[m_nNameLength] = static_cast<char>(b);
            ++m_nNameLength;
        } else if (m_mode == kDecimal ? XML_Is(b, XML_CC_DIGIT) : XML_Is(b, XML_CC_HEX)) {
            const uint32_t digit =
                b <= '9' ? static_cast<uint32_t>(b - '0') : static_cast<uint32_t>((b | 0x20) - 'a' + 10);
            // Saturate: any value past the last code point is dropped alike,
            // and a long digit run must not wrap around into a valid one.
            m_nValue = m_nValue * (m_mode == kHex ? 16u : 10u) + digit;
            if (m_nValue >= kCodePointLimit)
                m_nValue = kCodePointLimit;
            m_bDigits = true;
        }
        ++m_nPosition;
    }
    // The character named; U+0000 for any other name, or for no digits.
    uint32_t Value() const {
        if (m_mode != kName)
            return m_bDigits ? m_nValue : 0;
        if (Is("lt", 2))
            return '<';
        if (Is("gt", 2))
            return '>';
        if (Is("amp", 3))
            return '&';
        if (Is("apos", 4))
            return '\'';
        if (Is("quot", 4))
            return '"';
        return 0;
    }

private:
    bool Is(const char* text, uint32_t length) const {
        return m_nNameLength == length && std::memcmp(m_name, text, length) == 0;
    }
    enum { kName, kDecimal, kHex } m_mode = kName;
    uint32_t m_nValue = 0;
    bool m_bDigits = false;
    char m_name[5];
    uint32_t m_nNameLength = 0;   // up to 5 bytes kept; a longer name matches none
    uint32_t m_nPosition = 0;
};

// Pending UTF-16 text with its UTF-8 decoder state.
class CXML_PendingText {
public:
    void Clear() {
        m_units.Clear();
        m_decoder.Reset();
        m_bLost = false;
    }
    void ResetDecoder() { m_decoder.Reset(); }

    void AddUnit(char16_t unit) {
        if (!m_units.AppendUnit(unit))
            m_bLost = true;
    }
    void AddCodePoint(uint32_t cp) {
        char16_t units[2];
        const int count = ToUnits(cp, units);
        for (int i = 0; i < count; ++i)
            AddUnit(units[i]);
    }
    // A run of bytes below 0x80: one unit each.
    void AddAscii(const uint8_t* bytes, uint32_t count) {
        m_decoder.Reset();
        // A run from a buffer can be longer than any text may be.
        if (count > 0x3FFFFFFFu || !m_units.Reserve(count * 2)) {
            m_bLost = true;
            return;
        }
        Widen(bytes, reinterpret_cast<char16_t*>(m_units.End()), count);
        m_units.Commit(count * 2);
    }
    void Decode(uint8_t b) {
        const uint32_t cp = m_decoder.Step(b);
        if (cp != CXML_Utf8Decoder::kPending)
            AddCodePoint(cp);
    }

    const char16_t* Units() const { return reinterpret_cast<const char16_t*>(m_units.Data()); }
    int32_t Count() const { return static_cast<int32_t>(m_units.Size() / 2); }
    bool Lost() const { return m_bLost; }

private:
    CXML_TextBuilder m_units;
    CXML_Utf8Decoder m_decoder;
    bool m_bLost = false;
};

// The parser's names and values are never buffers of length 0, so they are
// handed on without the check a general string assignment makes.
template <typename Text>
inline void TakeText(Text& to, Text& from) {
    CZV_TextBufferHeader*& target = CZV_TextOps::BufferOf(to);
    CZV_TextBufferHeader*& source = CZV_TextOps::BufferOf(from);
    CZV_TextBufferHeader* old = target;
    target = source;
    source = nullptr;
    ZV_ReleaseTextBuffer(old);
}
template <typename Text>
inline void ShareParsedText(Text& to, const Text& from) {
    CZV_TextBufferHeader* buffer = CZV_TextOps::BufferOf(const_cast<Text&>(from));
    if (buffer)
        ++buffer->m_nRefs;
    CZV_TextBufferHeader*& target = CZV_TextOps::BufferOf(to);
    CZV_TextBufferHeader* old = target;
    target = buffer;
    ZV_ReleaseTextBuffer(old);
}

// Names are short: compared in place rather than through a library call,
// a word at a time (the first and the last word of the bytes, which overlap
// when there are fewer than two words' worth).
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
ZV_ALWAYS_INLINE bool SameBytes(const void* a, const void* b, uint32_t length) {
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    if (length > 16)
        return std::memcmp(x, y, length) == 0;
    if (length >= 8)
        return Load64(x) == Load64(y) && Load64(x + length - 8) == Load64(y + length - 8);
    if (length >= 4)
        return Load32(x) == Load32(y) && Load32(x + length - 4) == Load32(y + length - 4);
    // One to three bytes: the first, the middle and the last cover them all.
    return length == 0 || (x[0] == y[0] && x[length / 2] == y[length / 2] && x[length - 1] == y[length - 1]);
}

// Copies a name's bytes; short ones (most are) without a library call, by
// the same overlapping words SameBytes compares.
ZV_ALWAYS_INLINE void CopyBytes(void* to, const void* from, uint32_t length) {
    uint8_t* x = static_cast<uint8_t*>(to);
    const uint8_t* y = static_cast<const uint8_t*>(from);
    if (length > 16) {
        std::memcpy(x, y, length);
    } else if (length >= 8) {
        const uint64_t first = Load64(y), last = Load64(y + length - 8);
        std::memcpy(x, &first, 8);
        std::memcpy(x + length - 8, &last, 8);
    } else if (length >= 4) {
        const uint32_t first = Load32(y), last = Load32(y + length - 4);
        std::memcpy(x, &first, 4);
        std::memcpy(x + length - 4, &last, 4);
    } else if (length > 0) {
        x[0] = y[0];
        x[length / 2] = y[length / 2];
        x[length - 1] = y[length - 1];
    }
}

// FNV-1a over name bytes, computed while a name is read.
constexpr uint32_t kHashBasis = 2166136261u;
inline uint32_t HashStep(uint32_t hash, uint8_t byte) { return (hash ^ byte) * 16777619u; }

// Recently seen names share one buffer: tags and attribute names repeat
// throughout a document, and a shared copy costs no allocation. Each name
// has two places to live, so that two frequent names whose hashes meet in
// one place ("text" and "Control") do not push each other out.
class CXML_NameCache {
public:
    // New names are cut from the parse's pages, as its values are.
    explicit CXML_NameCache(CXML_PageAllocator& pages) : m_pages(pages) {}
    // The shared text of the bytes (hash: their HashStep value), valid until
    // the next call; nullptr when a new name could not be allocated.
    ZV_ALWAYS_INLINE const CZV_ByteText* Get(const uint8_t* bytes, uint32_t length, uint32_t hash) {
        if (length == 0)
            return &m_empty;
        CZV_ByteText& first = m_slots[hash & (kSlots - 1)];
        if (Holds(first, bytes, length))
            return &first;
        return GetSecond(bytes, length, hash, first);
    }

private:
    // The second place, or a new text for a name that neither place holds.
    const CZV_ByteText* GetSecond(const uint8_t* bytes, uint32_t length, uint32_t hash, CZV_ByteText& first) {
        CZV_ByteText& second = m_slots[((hash >> 16) ^ (hash >> 7) ^ 1u) & (kSlots - 1)];
        if (Holds(second, bytes, length))
            return &second;
        if (length > 0x7FFFFFFFu)
            return nullptr;
        CZV_TextBufferHeader* buffer = CZV_TextOps::NewPagedBuffer<char>(m_pages, static_cast<int32_t>(length));
        if (!buffer)
            return nullptr;
        CopyBytes(CZV_TextOps::Units<char>(buffer), bytes, length);
        CZV_ByteText text;
        CZV_TextOps::BufferOf(text) = buffer;
        // The newcomer takes the first place; what was there moves to the second.
        if (&second != &first)
            second = static_cast<CZV_ByteText&&>(first);
        first = static_cast<CZV_ByteText&&>(text);
        return &first;
    }

    static bool Holds(const CZV_ByteText& slot, const uint8_t* bytes, uint32_t length) {
        return slot.GetLength() == static_cast<int32_t>(length) && SameBytes(slot.c_str(), bytes, length);
    }
    static constexpr uint32_t kSlots = 1024;
    CXML_PageAllocator& m_pages;
    CZV_ByteText m_slots[kSlots];
    CZV_ByteText m_empty;   // stays empty
};

// A qualified name as read: where its bytes are (nullptr when a name that
// crossed blocks could not be collected) and the hashes of both parts, which
// are known even then.
struct CXML_NameRead {
    const uint8_t* m_pBytes = nullptr;
    uint32_t m_nPrefixStart = 0, m_nPrefixLength = 0;
    uint32_t m_nTagStart = 0, m_nTagLength = 0;
    uint32_t m_nPrefixHash = kHashBasis, m_nTagHash = kHashBasis;
    const uint8_t* Prefix() const { return m_pBytes + m_nPrefixStart; }
    const uint8_t* Tag() const { return m_pBytes + m_nTagStart; }
};

// One run of name bytes and ':' from p: where it stops (end, or the first
// byte that is neither). offset is where p lies in the whole name; hash and
// segment carry the hash of the bytes since the last ':' and where they
// start; out receives the prefix at each ':'.
ZV_ALWAYS_INLINE const uint8_t* ScanNameRun(const uint8_t* p, const uint8_t* end, uint32_t offset, uint32_t& hash,
                                            uint32_t& segment, CXML_NameRead& out) {
    const uint8_t* start = p;
    for (; p < end; ++p) {
        const uint8_t b = *p;
        if (XML_Is(b, XML_CC_NAME)) {
            hash = HashStep(hash, b);
            continue;
        }
        if (b != ':')
            break;
        const uint32_t colonAt = offset + static_cast<uint32_t>(p - start);
        out.m_nPrefixStart = segment;
        out.m_nPrefixLength = colonAt - segment;
        out.m_nPrefixHash = hash;
        hash = kHashBasis;
        segment = colonAt + 1;
    }
    return p;
}

// A name from p on, with plain pointers: where it ends, with the name in
// out; end when the name runs to the end of the block (out is then not
// complete). The hashes are those ReadName computes.
ZV_ALWAYS_INLINE const uint8_t* ScanNameInBlock(const uint8_t* p, const uint8_t* end, CXML_NameRead& out) {
    uint32_t hash = kHashBasis;
    uint32_t segment = 0;
    out = CXML_NameRead();
    const uint8_t* stop = ScanNameRun(p, end, 0, hash, segment, out);
    if (stop == end)
        return end;
    const uint32_t total = static_cast<uint32_t>(stop - p);
    out.m_pBytes = p;
    out.m_nTagStart = segment;
    out.m_nTagLength = total - segment;
    out.m_nTagHash = hash;
    return stop;
}

// The attributes of the start tag being read. A repeated name replaces the
// earlier value; names are found through a hash index once a tag has more
// than a few attributes, so a tag of any number of them is read in linear
// time. An attribute that memory runs out for keeps its place until the end
// of the tag, so that a later attribute of its name still finds it, exactly
// as without the shortage; it is left out then (unless a later value
// replaced a lost one). So a shortage only ever leaves attributes out.
// The tail of a long tag may be taken without a look-up, as pending entries
// that are resolved, in order and as the look-up would have placed them,
// once for all of them (see Resolve).
class CXML_AttributeGatherer {
public:
    CXML_AttributeGatherer() = default;
    ~CXML_AttributeGatherer();
    CXML_AttributeGatherer(const CXML_AttributeGatherer&) = delete;
    CXML_AttributeGatherer& operator=(const CXML_AttributeGatherer&) = delete;

    // Where an attribute of this name goes; decided while its name bytes are
    // still at hand, applied (Set) once its value was read.
    struct Placement {
        int32_t m_nReplace = -1;   // the attribute whose value it replaces
        bool m_bAppend = false;    // a new attribute
        bool m_bNameless = false;  // new, but its names are not known
        int32_t m_nLose = -1;      // an attribute whose value becomes unknown
        bool m_bLoseMatches = false;   // names unknown: every attribute they may name
        bool m_bPending = false;   // appended unresolved: its names are known, nothing is looked up
    };
    Placement Locate(const CXML_NameRead& name) const;
    // Applies the placement; prefix and name are null when their texts could
    // not be made, value null when the value could not be.
    void Set(const Placement& where, const CXML_NameRead& name, CZV_ByteText* prefix, CZV_ByteText* tagName,
             CZV_WideText* value);
    // Set for an attribute appended as pending, its name texts taken.
    ZV_ALWAYS_INLINE void AppendPending(const CXML_NameRead& name, CZV_ByteText& prefix, CZV_ByteText& tagName,
                                        CZV_WideText* value);
    // Set for a new attribute whose name texts are known (shared, not
    // taken), as for a name the last tag had in the same place.
    void AppendNamed(const CXML_NameRead& name, const CZV_ByteText& prefix, const CZV_ByteText& tagName,
                     CZV_WideText* value);
    // AppendNamed for a caller that checked HasRoom and keeps the count at
    // or below the linear limit (so nothing is indexed), with the name's
    // texts as buffers (the prefix's null when it has none).
    bool HasRoom() const { return m_nCount < m_nCapacity; }
    static constexpr int32_t kLinearLimit = 32;   // up to this many, names are compared in turn
    ZV_ALWAYS_INLINE void AppendUnindexed(uint32_t nameHash, uint32_t prefixHash, CZV_TextBufferHeader* prefix,
                                          CZV_TextBufferHeader* tagName, CZV_WideText* value) {
        const int32_t i = m_nCount++;
        CXML_Attribute* a = ::new (static_cast<void*>(m_pEntries + i)) CXML_Attribute();
        if (prefix)
            ++prefix->m_nRefs;
        CZV_TextOps::BufferOf(a->m_prefix) = prefix;
        ++tagName->m_nRefs;
        CZV_TextOps::BufferOf(a->m_name) = tagName;
        Meta& m = m_pMeta[i];
        m.m_nNameHash = nameHash;
        m.m_nPrefixHash = prefixHash;
        m.m_bHasPrefix = prefix != nullptr;
        m.m_bNameless = false;
        m.m_bNameKey = false;
        if (value) {
            CZV_TextOps::BufferOf(a->m_value) = CZV_TextOps::BufferOf(*value);
            CZV_TextOps::BufferOf(*value) = nullptr;
            m.m_bLost = false;
        } else {
            m.m_bLost = true;
            m_bAnyLeftOut = true;
        }
    }
    // Names lost to memory shortage make places depend on more than the names.
    bool HasNameless() const { return m_nNameless != 0 || m_bDropAll; }
    // Whether an attribute may be appended as pending: nothing so far was
    // short of memory in a way that makes places depend on more than names,
    // and the index can be had.
    bool CanDefer() const { return m_nNameless == 0 && !m_bDropAll && !m_bIndexFailed && !m_bDeferStopped; }
    // Memory ran short for a pending attribute's names: what is pending is
    // resolved, and the rest of the tag is looked up one at a time.
    void StopDeferring() {
        Resolve();
        m_bDeferStopped = true;
    }
    // Resolves the pending entries in order: each replaces the value of the
    // first earlier attribute its name matches (and goes), or stays as a new
    // one, exactly as Locate and Set would have decided one at a time. The
    // index is sized once for all of them. Locate needs none pending.
    ZV_ALWAYS_INLINE void Resolve() {
        if (m_nPendingFrom >= 0)
            ResolvePending();
    }
    // Moves the kept attributes into the element (which has none yet) and
    // starts over; false when out of memory (they are left out then).
    bool MoveInto(CXML_ElementNode* element, CXML_PageAllocator* pages);
    // Empties the entries from first on (those before were moved out) and starts over.
    void Clear(int32_t first = 0);

private:
    struct Meta {
        uint32_t m_nNameHash;
        uint32_t m_nPrefixHash;
        bool m_bHasPrefix;
        bool m_bLost;       // its value is unknown
        bool m_bNameless;   // its names are unknown
        bool m_bNameKey;    // indexed: the first named entry of its name holds the name key
    };
    bool Matches(int32_t i, const CXML_NameRead& name) const;
    // Whether entry i is one that the name of entry r (a later one) means:
    // the same name and, byPair, the same prefix as well.
    bool MatchesEntry(int32_t i, int32_t r, bool byPair) const;
    void ResolvePending();
    // For pending entry r: the earlier entry its name matches, or -1 when it
    // is new, its keys then put into the index for its place to be, at.
    int32_t FindOrIndex(int32_t r, int32_t at);
    // The keys entries [first, end) may need at most.
    uint64_t KeyBound(int32_t first, int32_t end) const;
    // A new last entry for the name, its names and value still to be given:
    // its index, or -1 when not even its place can be kept.
    ZV_ALWAYS_INLINE int32_t AddEntry(const CXML_NameRead& name, bool named, bool lost);
    // Adds entry i, a named one, to the index. newName: no earlier entry has
    // its name (it was placed as new and has no prefix).
    ZV_ALWAYS_INLINE void IndexNamed(int32_t i, bool newName);
    bool Grow();
    bool Index(int32_t i, bool newName);
    // A new index of at least this many slots, and room for keys in all,
    // holding entries [0, end); the first decided entries know whether they
    // hold their name key, the others find out.
    bool Rehash(uint32_t slots, int32_t decided, int32_t end, uint64_t keys);
    bool HoldsNameKey(int32_t i) const;
    void Place(int32_t i);
    int32_t Find(uint32_t key, bool byPair, const CXML_NameRead& name) const;
    static uint32_t NameKey(uint32_t nameHash) { return nameHash * 0x9E3779B1u; }
    static uint32_t PairKey(uint32_t nameHash, uint32_t prefixHash) {
        return (nameHash ^ (prefixHash * 0x85EBCA77u)) * 0xC2B2AE3Du + 1u;
    }

    // Entries [0, m_nCount) are live objects, the rest of the capacity raw
    // storage: a tag's attributes are made as they are read and handed to
    // the element without a move and a destructor each.
    CXML_Attribute* m_pEntries = nullptr;
    Meta* m_pMeta = nullptr;
    int32_t m_nCount = 0;
    int32_t m_nCapacity = 0;
    int32_t m_nNameless = 0;     // entries whose names are unknown
    int32_t m_nPendingFrom = -1; // entries from here on are pending; -1 when none are
    bool m_bIndexed = false;     // the index holds every named entry
    bool m_bIndexFailed = false; // no memory for the index: compared in turn
    bool m_bDropAll = false;     // no memory to hold a place: the tag keeps none
    bool m_bAnyLeftOut = false;  // some entry was lost or nameless
    bool m_bDeferStopped = false; // no more pending entries in this tag
    // Open addressing: 0 is free, else (entry index + 1) * 2 + (1 for a
    // prefix-and-name key, 0 for a name key). A name key leads to the first
    // entry of that name, a pair key to the first of that prefix and name.
    // At most half the slots hold keys, so every probe meets a free one.
    uint32_t* m_pSlots = nullptr;
    uint32_t m_nSlots = 0;       // a power of two, or 0
    uint32_t m_nKeys = 0;        // keys in the slots
};

CXML_AttributeGatherer::~CXML_AttributeGatherer() {
    for (int32_t i = 0; i < m_nCount; ++i)
        m_pEntries[i].~CXML_Attribute();
    ZV_Free(m_pEntries);
    ZV_Free(m_pMeta);
    ZV_Free(m_pSlots);
}

void CXML_AttributeGatherer::Clear(int32_t first) {
    for (int32_t i = first; i < m_nCount; ++i)
        m_pEntries[i].~CXML_Attribute();
    if (m_bIndexed && m_nSlots)
        std::memset(m_pSlots, 0, m_nSlots * sizeof(uint32_t));
    m_nCount = 0;
    m_nNameless = 0;
    m_nPendingFrom = -1;
    m_nKeys = 0;
    m_bIndexed = false;
    m_bIndexFailed = false;
    m_bDropAll = false;
    m_bAnyLeftOut = false;
    m_bDeferStopped = false;
}

bool CXML_AttributeGatherer::Matches(int32_t i, const CXML_NameRead& name) const {
    // Equal names have equal hashes; most names differ in the hash.
    const Meta& m = m_pMeta[i];
    if (m.m_nNameHash != name.m_nTagHash || m.m_bNameless)
        return false;
    if (name.m_nPrefixLength != 0 && (!m.m_bHasPrefix || m.m_nPrefixHash != name.m_nPrefixHash))
        return false;
    const CXML_Attribute& a = m_pEntries[i];
    if (a.m_name.GetLength() != static_cast<int32_t>(name.m_nTagLength) ||
        !SameBytes(a.m_name.c_str(), name.Tag(), name.m_nTagLength))
        return false;
    return name.m_nPrefixLength == 0 ||
           (a.m_prefix.GetLength() == static_cast<int32_t>(name.m_nPrefixLength) &&
            SameBytes(a.m_prefix.c_str(), name.Prefix(), name.m_nPrefixLength));
}

int32_t CXML_AttributeGatherer::Find(uint32_t key, bool byPair, const CXML_NameRead& name) const {
    const uint32_t mask = m_nSlots - 1;
    for (uint32_t at = key & mask;; at = (at + 1) & mask) {
        const uint32_t slot = m_pSlots[at];
        if (slot == 0)
            return -1;
        if ((slot & 1u) != (byPair ? 1u : 0u))
            continue;
        const int32_t i = static_cast<int32_t>(slot >> 1) - 1;
        if (Matches(i, name))
            return i;
    }
}

CXML_AttributeGatherer::Placement CXML_AttributeGatherer::Locate(const CXML_NameRead& name) const {
    Placement where;
    const bool anyPrefix = name.m_nPrefixLength == 0;
    if (!name.m_pBytes) {
        // The name is known only by its hashes: whatever it may name loses its
        // value, and it holds its own place against later ones of its name.
        where.m_bLoseMatches = true;
        where.m_bAppend = where.m_bNameless = true;
        return where;
    }
    int32_t found = -1;
    if (m_bIndexed) {
        if (anyPrefix)
            found = Find(NameKey(name.m_nTagHash), false, name);
        else
            found = Find(PairKey(name.m_nTagHash, name.m_nPrefixHash), true, name);
    } else {
        const uint32_t hash = name.m_nTagHash;
        for (int32_t i = 0; i < m_nCount; ++i)
            if (m_pMeta[i].m_nNameHash == hash && Matches(i, name)) {
                found = i;
                break;
            }
    }
    // An earlier attribute whose names were lost may be the one this name
    // means: then this value's place is unknown, and so is the value of the
    // attribute it would otherwise replace.
    for (int32_t i = 0, seen = 0; seen < m_nNameless && i < m_nCount && (found < 0 || i < found); ++i) {
        const Meta& m = m_pMeta[i];
        if (!m.m_bNameless)
            continue;
        ++seen;
        if (m.m_nNameHash == name.m_nTagHash && (anyPrefix || (m.m_bHasPrefix && m.m_nPrefixHash == name.m_nPrefixHash))) {
            where.m_nLose = found;
            return where;
        }
    }
    if (found >= 0)
        where.m_nReplace = found;
    else
        where.m_bAppend = true;
    return where;
}

ZV_ALWAYS_INLINE int32_t CXML_AttributeGatherer::AddEntry(const CXML_NameRead& name, bool named, bool lost) {
    if (m_nCount == m_nCapacity && !Grow()) {
        // Not even its place can be kept, so what later names mean is
        // unknown: the tag's attributes are all left out.
        m_bDropAll = true;
        return -1;
    }
    const int32_t i = m_nCount++;
    ::new (static_cast<void*>(m_pEntries + i)) CXML_Attribute();
    Meta& m = m_pMeta[i];
    m.m_nNameHash = name.m_nTagHash;
    m.m_nPrefixHash = name.m_nPrefixHash;
    m.m_bHasPrefix = name.m_nPrefixLength != 0;
    m.m_bNameless = !named;
    m.m_bLost = lost;
    m.m_bNameKey = false;
    m_bAnyLeftOut = m_bAnyLeftOut || !named || lost;
    return i;
}

ZV_ALWAYS_INLINE void CXML_AttributeGatherer::IndexNamed(int32_t i, bool newName) {
    if ((m_bIndexed || m_nCount > kLinearLimit) && !Index(i, newName)) {
        m_bIndexed = false;
        m_bIndexFailed = true;
    }
}

void CXML_AttributeGatherer::Set(const Placement& where, const CXML_NameRead& name, CZV_ByteText* prefix,
                                 CZV_ByteText* tagName, CZV_WideText* value) {
    if (where.m_bPending) {
        AppendPending(name, *prefix, *tagName, value);
        return;
    }
    if (where.m_nLose >= 0) {
        m_bAnyLeftOut = true;
        m_pMeta[where.m_nLose].m_bLost = true;
        m_pEntries[where.m_nLose].m_value = CZV_WideText();
    }
    if (where.m_bLoseMatches) {
        for (int32_t i = 0; i < m_nCount; ++i) {
            Meta& m = m_pMeta[i];
            if (m.m_nNameHash == name.m_nTagHash &&
                (name.m_nPrefixLength == 0 || (m.m_bHasPrefix && m.m_nPrefixHash == name.m_nPrefixHash))) {
                m_bAnyLeftOut = true;
                m.m_bLost = true;
                m_pEntries[i].m_value = CZV_WideText();
            }
        }
    }
    if (where.m_nReplace >= 0) {
        // Replacing needs no names of its own: the first attribute keeps its.
        CXML_Attribute& a = m_pEntries[where.m_nReplace];
        m_pMeta[where.m_nReplace].m_bLost = value == nullptr;
        m_bAnyLeftOut = m_bAnyLeftOut || value == nullptr;
        if (value)
            TakeText(a.m_value, *value);
        else
            a.m_value = CZV_WideText();
        return;
    }
    if (!where.m_bAppend)
        return;
    const bool named = !where.m_bNameless && tagName && (name.m_nPrefixLength == 0 || prefix);
    const int32_t i = AddEntry(name, named, value == nullptr);
    if (i < 0)
        return;
    CXML_Attribute& a = m_pEntries[i];
    if (named) {
        if (name.m_nPrefixLength)
            TakeText(a.m_prefix, *prefix);
        TakeText(a.m_name, *tagName);
    } else {
        ++m_nNameless;
    }
    if (value)
        TakeText(a.m_value, *value);
    if (named)
        IndexNamed(i, name.m_nPrefixLength == 0);
}

ZV_ALWAYS_INLINE void CXML_AttributeGatherer::AppendPending(const CXML_NameRead& name, CZV_ByteText& prefix,
                                                            CZV_ByteText& tagName, CZV_WideText* value) {
    // Its names were made for it; what it replaces is decided later.
    const int32_t i = AddEntry(name, true, value == nullptr);
    if (i < 0)
        return;
    if (m_nPendingFrom < 0)
        m_nPendingFrom = i;
    // The entry is new: its texts are empty, with nothing to release.
    CXML_Attribute& a = m_pEntries[i];
    CZV_TextOps::BufferOf(a.m_prefix) = CZV_TextOps::BufferOf(prefix);
    CZV_TextOps::BufferOf(prefix) = nullptr;
    CZV_TextOps::BufferOf(a.m_name) = CZV_TextOps::BufferOf(tagName);
    CZV_TextOps::BufferOf(tagName) = nullptr;
    if (value) {
        CZV_TextOps::BufferOf(a.m_value) = CZV_TextOps::BufferOf(*value);
        CZV_TextOps::BufferOf(*value) = nullptr;
    }
}

void CXML_AttributeGatherer::AppendNamed(const CXML_NameRead& name, const CZV_ByteText& prefix,
                                         const CZV_ByteText& tagName, CZV_WideText* value) {
    const int32_t i = AddEntry(name, true, value == nullptr);
    if (i < 0)
        return;
    // The entry is new: its texts are empty, with nothing to release.
    CXML_Attribute& a = m_pEntries[i];
    if (name.m_nPrefixLength)
        ShareParsedText(a.m_prefix, prefix);
    CZV_TextBufferHeader* const tag = CZV_TextOps::BufferOf(const_cast<CZV_ByteText&>(tagName));
    if (tag)
        ++tag->m_nRefs;
    CZV_TextOps::BufferOf(a.m_name) = tag;
    if (value) {
        CZV_TextOps::BufferOf(a.m_value) = CZV_TextOps::BufferOf(*value);
        CZV_TextOps::BufferOf(*value) = nullptr;
    }
    // The last tag found no earlier attribute of this name here either.
    IndexNamed(i, name.m_nPrefixLength == 0);
}

bool CXML_AttributeGatherer::Grow() {
    const int64_t grown = m_nCapacity < 16 ? 16 : static_cast<int64_t>(m_nCapacity) * 2;
    if (grown > (1 << 26))
        return false;
    const int32_t capacity = static_cast<int32_t>(grown);
    Meta* meta = static_cast<Meta*>(ZV_Realloc(m_pMeta, static_cast<size_t>(capacity) * sizeof(Meta)));
    if (!meta)
        return false;
    m_pMeta = meta;
    auto* entries = static_cast<CXML_Attribute*>(ZV_Alloc(static_cast<size_t>(capacity) * sizeof(CXML_Attribute)));
    if (!entries)
        return false;
    // The texts change hands as they are; the old entries, left without
    // them, are given up with their storage.
    for (int32_t i = 0; i < m_nCount; ++i) {
        CXML_Attribute* a = ::new (static_cast<void*>(entries + i)) CXML_Attribute();
        CZV_TextOps::BufferOf(a->m_prefix) = CZV_TextOps::BufferOf(m_pEntries[i].m_prefix);
        CZV_TextOps::BufferOf(a->m_name) = CZV_TextOps::BufferOf(m_pEntries[i].m_name);
        CZV_TextOps::BufferOf(a->m_value) = CZV_TextOps::BufferOf(m_pEntries[i].m_value);
    }
    ZV_Free(m_pEntries);
    m_pEntries = entries;
    m_nCapacity = capacity;
    return true;
}

// Adds entry i to the index, building the index when the count first passes
// the linear limit; false when the index cannot be had (names are then
// compared in turn, which is slow but right).
bool CXML_AttributeGatherer::Index(int32_t i, bool newName) {
    if (m_bIndexFailed)
        return false;
    if (!m_bIndexed) {
        if (m_nCount <= kLinearLimit)
            return true;
        return Rehash(64, 0, m_nCount, KeyBound(0, m_nCount));   // indexes every entry, this one included
    }
    // Decided against the index as it stands, which holds every entry before i.
    Meta& m = m_pMeta[i];
    m.m_bNameKey = newName || HoldsNameKey(i);
    const uint32_t keys = m_nKeys + (m.m_bNameKey ? 1u : 0u) + (m.m_bHasPrefix ? 1u : 0u);
    if (static_cast<uint32_t>(m_nCount) * 2 > m_nSlots || keys * 2 > m_nSlots)
        return Rehash(m_nSlots * 2, m_nCount, m_nCount, keys);
    Place(i);
    return true;
}

uint64_t CXML_AttributeGatherer::KeyBound(int32_t first, int32_t end) const {
    uint64_t keys = 0;
    for (int32_t i = first; i < end; ++i)
        keys += m_pMeta[i].m_bHasPrefix ? 2u : 1u;
    return keys;
}

// Whether no entry in the index has the name of entry i.
bool CXML_AttributeGatherer::HoldsNameKey(int32_t i) const {
    CXML_NameRead name;
    const CXML_Attribute& a = m_pEntries[i];
    name.m_pBytes = reinterpret_cast<const uint8_t*>(a.m_name.c_str());
    name.m_nTagLength = static_cast<uint32_t>(a.m_name.GetLength());
    name.m_nTagHash = m_pMeta[i].m_nNameHash;
    return Find(NameKey(name.m_nTagHash), false, name) < 0;
}

// Puts the keys of entry i, a named one, into free slots.
void CXML_AttributeGatherer::Place(int32_t i) {
    const Meta& m = m_pMeta[i];
    const uint32_t mask = m_nSlots - 1;
    if (m.m_bNameKey) {
        uint32_t at = NameKey(m.m_nNameHash) & mask;
        while (m_pSlots[at])
            at = (at + 1) & mask;
        m_pSlots[at] = (static_cast<uint32_t>(i) + 1) * 2;
        ++m_nKeys;
    }
    if (m.m_bHasPrefix) {
        uint32_t at = PairKey(m.m_nNameHash, m.m_nPrefixHash) & mask;
        while (m_pSlots[at])
            at = (at + 1) & mask;
        m_pSlots[at] = (static_cast<uint32_t>(i) + 1) * 2 + 1;
        ++m_nKeys;
    }
}

bool CXML_AttributeGatherer::Rehash(uint32_t slots, int32_t decided, int32_t end, uint64_t keys) {
    const uint64_t room = keys > static_cast<uint64_t>(m_nCount) ? keys : static_cast<uint64_t>(m_nCount);
    while (room * 2 > slots && slots <= (1u << 28))
        slots *= 2;
    if (slots > (1u << 28))
        return false;
    if (slots != m_nSlots) {
        void* grown = ZV_Realloc(m_pSlots, slots * sizeof(uint32_t));
        if (!grown)
            return false;
        m_pSlots = static_cast<uint32_t*>(grown);
        m_nSlots = slots;
    }
    std::memset(m_pSlots, 0, m_nSlots * sizeof(uint32_t));
    m_nKeys = 0;
    m_bIndexed = true;
    // Entries go in in order, so each key leads to its first entry.
    for (int32_t i = 0; i < end; ++i) {
        Meta& m = m_pMeta[i];
        if (m.m_bNameless)
            continue;
        if (i >= decided)
            m.m_bNameKey = HoldsNameKey(i);
        Place(i);
    }
    return true;
}

bool CXML_AttributeGatherer::MatchesEntry(int32_t i, int32_t r, bool byPair) const {
    const Meta& m = m_pMeta[i];
    const Meta& n = m_pMeta[r];
    if (m.m_nNameHash != n.m_nNameHash || m.m_bNameless)
        return false;
    if (byPair && (!m.m_bHasPrefix || m.m_nPrefixHash != n.m_nPrefixHash))
        return false;
    const CXML_Attribute& a = m_pEntries[i];
    const CXML_Attribute& b = m_pEntries[r];
    const int32_t length = b.m_name.GetLength();
    if (a.m_name.GetLength() != length || !SameBytes(a.m_name.c_str(), b.m_name.c_str(), static_cast<uint32_t>(length)))
        return false;
    if (!byPair)
        return true;
    const int32_t prefixLength = b.m_prefix.GetLength();
    return a.m_prefix.GetLength() == prefixLength &&
           SameBytes(a.m_prefix.c_str(), b.m_prefix.c_str(), static_cast<uint32_t>(prefixLength));
}

// One probe finds the earlier entry or the free slot that the new one's key
// takes; entries before at are in the index, r is not.
int32_t CXML_AttributeGatherer::FindOrIndex(int32_t r, int32_t at) {
    const Meta& n = m_pMeta[r];
    const uint32_t mask = m_nSlots - 1;
    const uint32_t stored = (static_cast<uint32_t>(at) + 1) * 2;
    uint32_t slot = 0;
    if (n.m_bHasPrefix) {
        // A prefixed name means the first entry of its prefix and name.
        uint32_t pairAt = PairKey(n.m_nNameHash, n.m_nPrefixHash) & mask;
        for (; (slot = m_pSlots[pairAt]) != 0; pairAt = (pairAt + 1) & mask)
            if ((slot & 1u) && MatchesEntry(static_cast<int32_t>(slot >> 1) - 1, r, true))
                return static_cast<int32_t>(slot >> 1) - 1;
        m_pSlots[pairAt] = stored + 1;
        ++m_nKeys;
    }
    // Either way a new entry holds the name key when no earlier one has its
    // name; a plain name that finds one means it.
    uint32_t nameAt = NameKey(n.m_nNameHash) & mask;
    for (; (slot = m_pSlots[nameAt]) != 0; nameAt = (nameAt + 1) & mask) {
        if ((slot & 1u) || !MatchesEntry(static_cast<int32_t>(slot >> 1) - 1, r, false))
            continue;
        if (!n.m_bHasPrefix)
            return static_cast<int32_t>(slot >> 1) - 1;
        m_pMeta[r].m_bNameKey = false;
        return -1;
    }
    m_pSlots[nameAt] = stored;
    ++m_nKeys;
    m_pMeta[r].m_bNameKey = true;
    return -1;
}

ZV_NOINLINE void CXML_AttributeGatherer::ResolvePending() {
    const int32_t from = m_nPendingFrom;
    const int32_t count = m_nCount;
    // The index, sized once for every key the entries may bring.
    if (!m_bIndexFailed) {
        const uint64_t keys = (m_bIndexed ? m_nKeys : KeyBound(0, from)) + KeyBound(from, count);
        const bool roomy = m_bIndexed && keys * 2 <= m_nSlots && static_cast<uint64_t>(count) * 2 <= m_nSlots;
        if (!roomy && !Rehash(m_bIndexed ? m_nSlots * 2 : 64, m_bIndexed ? from : 0, from, keys)) {
            m_bIndexed = false;
            m_bIndexFailed = true;
        }
    }
    // Entries close ranks as the repeated ones go: kept is where the next
    // new one lands, and every entry before it is decided.
    int32_t kept = from;
    for (int32_t r = from; r < count; ++r) {
        int32_t found = -1;
        if (m_bIndexed) {
            found = FindOrIndex(r, kept);
        } else {
            const bool byPair = m_pMeta[r].m_bHasPrefix;
            for (int32_t i = 0; i < kept && found < 0; ++i)
                if (MatchesEntry(i, r, byPair))
                    found = i;
        }
        CXML_Attribute& b = m_pEntries[r];
        if (found >= 0) {
            // As Set replaces: the first attribute keeps its names.
            CXML_Attribute& a = m_pEntries[found];
            const bool lost = m_pMeta[r].m_bLost;
            m_pMeta[found].m_bLost = lost;
            if (lost)
                a.m_value = CZV_WideText();
            else
                TakeText(a.m_value, b.m_value);
            b.~CXML_Attribute();
            continue;
        }
        if (kept != r) {
            // The texts change hands as they are; the entry at kept went before.
            CXML_Attribute* a = ::new (static_cast<void*>(m_pEntries + kept)) CXML_Attribute();
            CZV_TextOps::BufferOf(a->m_prefix) = CZV_TextOps::BufferOf(b.m_prefix);
            CZV_TextOps::BufferOf(a->m_name) = CZV_TextOps::BufferOf(b.m_name);
            CZV_TextOps::BufferOf(a->m_value) = CZV_TextOps::BufferOf(b.m_value);
            m_pMeta[kept] = m_pMeta[r];
        }
        ++kept;
    }
    m_nCount = kept;
    m_nPendingFrom = -1;
}

bool CXML_AttributeGatherer::MoveInto(CXML_ElementNode* element, CXML_PageAllocator* pages) {
    Resolve();
    // The kept attributes close ranks; the others are left out.
    int32_t kept = m_nCount;
    if (m_bAnyLeftOut || m_bDropAll) {
        kept = 0;
        for (int32_t i = 0; i < m_nCount && !m_bDropAll; ++i) {
            if (m_pMeta[i].m_bLost || m_pMeta[i].m_bNameless)
                continue;
            if (kept != i)
                m_pEntries[kept] = static_cast<CXML_Attribute&&>(m_pEntries[i]);
            ++kept;
        }
    }
    const bool ok = kept == 0 || CXML_Internal::AdoptAttributes(element, m_pEntries, kept, pages);
    // Adopted entries now belong to the element: only the rest are destroyed.
    Clear(ok ? kept : 0);
    return ok;
}

bool AppendChild(CXML_ElementNode* parent, const CXML_ChildEntry& child);
void DestroyChild(const CXML_ChildEntry& child);

enum class StartTag {
    kNoName,      // only the "<" was consumed
    kDiscarded,   // a byte other than ">" or "/" followed the attributes
    kComplete,    // empty element, or the input ended in the tag
    kOpen,        // ">" read: content follows
};

class CXML_Parser {
public:
    explicit CXML_Parser(IZV_BufferRead* accessor) : m_reader(accessor), m_names(m_pages) {}
    ~CXML_Parser();
    CXML_Parser(const CXML_Parser&) = delete;
    CXML_Parser& operator=(const CXML_Parser&) = delete;
    CXML_ElementNode* ParseDocument();

private:
    // Most calls find no white space: that answer needs no call.
    void SkipSpace() {
        if (m_reader.InBlock()) {
            const uint8_t* p = m_reader.Cursor();
            if (!XML_Is(*p, XML_CC_SPACE))
                return;
            // One blank between attributes is the usual case.
            if (p + 1 < m_reader.Limit() && !XML_Is(p[1], XML_CC_SPACE)) {
                m_reader.MoveTo(p + 1);
                return;
            }
        }
        SkipSpaceRun();
    }
    void SkipSpaceRun();
    bool SkipToOpen();
    void SkipPast(const char* terminator, uint32_t length);
    void ReadName(CXML_NameRead& out);
    StartTag ReadStartTag(bool keep, CXML_ElementNode*& element);
    CXML_ElementNode* ReadElementName(bool keep);
    int32_t ReadAttributes(CXML_ElementNode* element);
    ZV_ALWAYS_INLINE int32_t ReadRepeatedRun(bool& ended);
    StartTag EndStartTag(CXML_ElementNode*& element);
    bool ReadValue(bool keep, CZV_WideText& out);
    ZV_ALWAYS_INLINE bool ReadValueAt(CZV_WideText& out);
    ZV_ALWAYS_INLINE bool TakePlainValue(const uint8_t* start, const uint8_t* quoteAt, CZV_WideText& out);
    bool ReadValueInBlock(uint8_t quote, const uint8_t* start, const uint8_t* p, CZV_WideText& out);
    uint32_t ReadReference();
    void GatherText(bool keep);
    void FlushText(CXML_ElementNode* element);
    ZV_ALWAYS_INLINE bool AddChild(CXML_ElementNode* parent, void* node, int32_t kind);
    bool AddChildSlow(CXML_ElementNode* parent, void* node, int32_t kind);
    void FlushChildren(CXML_ElementNode* parent);

    // The elements open while content is read: the innermost kept one, and
    // how many elements read but left out (out of memory) are open inside it;
    // their content is read and dropped.
    struct COpenElements {
        CXML_ElementNode* m_pRoot;
        CXML_ElementNode* m_pCurrent;
        int64_t m_nSkipDepth;
    };
    bool SkipProlog();
    void SkipMarkupDeclaration();
    void SkipProcessingInstruction();
    bool ReadEndTag(COpenElements& open);
    void ReadChildElement(COpenElements& open);

    enum class NameStep { kSlow, kEndOfList, kName, kRepeated };
    NameStep ScanAttributeName(CXML_NameRead& out, int32_t position);
    ZV_ALWAYS_INLINE bool MatchRepeated(const uint8_t* p, const uint8_t* end, int32_t position, CXML_NameRead& out,
                                        const uint8_t*& after) const;
    void PlaceAttribute(const CXML_NameRead& name, int32_t position, CXML_AttributeGatherer::Placement& where,
                        CZV_ByteText& prefix, bool& prefixOk, CZV_ByteText& tagName, bool& nameOk);
    ZV_ALWAYS_INLINE bool MakeDeferredNames(const CXML_NameRead& name, CZV_ByteText& prefix, CZV_ByteText& tagName);
    bool AppendPendingAttribute(const CXML_NameRead& name);
    bool ReserveRepeated(int32_t count);
    // From this position on a tag's attributes are appended as pending (the
    // names of the last tag are remembered only before it).
    static constexpr int32_t kDeferFrom = 1024;

    // The names of the last tag's attributes in order, with where each went:
    // the first m_nRepeated of them hold for the tag being read as long as it
    // repeats them.
    struct CXML_RepeatedName {
        uint32_t m_nNameHash = 0;
        uint32_t m_nPrefixHash = 0;
        uint32_t m_nPrefixLength = 0;   // of m_prefix and m_name, at hand
        uint32_t m_nTagLength = 0;
        CZV_ByteText m_prefix;
        CZV_ByteText m_name;
        CXML_AttributeGatherer::Placement m_where;
    };
    const CXML_RepeatedName* RepeatedAt(const CXML_NameRead& name, int32_t position) const;
    CXML_RepeatedName* m_pRepeated = nullptr;
    int32_t m_nRepeated = 0;
    int32_t m_nRepeatedCapacity = 0;

    // A start tag's attributes are gathered here and moved into the element
    // at once, so its list is allocated once instead of growing.
    CXML_AttributeGatherer m_attributes;

    CXML_PageAllocator m_pages;     // elements, attribute lists, values and names of this parse
    CXML_Reader m_reader;
    CXML_TextBuilder m_name;        // bytes of the last name read
    CXML_PendingText m_text;        // pending character data
    CXML_PendingText m_value;       // attribute value being read
    CXML_NameCache m_names;
    // Children of the innermost open kept element not yet in its list: they
    // go in at its end tag (or before a child with content), into a list
    // sized once for them all rather than grown step by step.
    CXML_ChildEntry* m_pPendingChildren = nullptr;
    int32_t m_nPendingChildren = 0;
    int32_t m_nPendingCapacity = 0;
    // The name of the last element made, as its texts and their lengths
    // (tag length 0 until one is made): elements of one kind tend to follow
    // each other.
    CZV_ByteText m_lastPrefix, m_lastTag;
    uint32_t m_nLastPrefixLength = 0, m_nLastTagLength = 0;
};

void CXML_Parser::SkipSpaceRun() {
    while (m_reader.More()) {
        const uint8_t* end = m_reader.Limit();
        const uint8_t* p = SkipSpaceBytes(m_reader.Cursor(), end);
        m_reader.MoveTo(p);
        if (p < end)
            return;
    }
}

// Consumes up to and including the next "<"; false when there is none.
bool CXML_Parser::SkipToOpen() {
    while (m_reader.More()) {
        const uint8_t* p = m_reader.Cursor();
        const void* hit = std::memchr(p, '<', static_cast<size_t>(m_reader.Limit() - p));
        if (hit) {
            m_reader.MoveTo(static_cast<const uint8_t*>(hit) + 1);
            return true;
        }
        m_reader.MoveTo(m_reader.Limit());
    }
    return false;
}

// Consumes up to and including the first occurrence of the terminator. All
// terminators are a repeated byte and a final one ("-->", "]]>", "?>", ">"),
// so on a mismatch a run of the repeated byte keeps its partial match.
void CXML_Parser::SkipPast(const char* terminator, uint32_t length) {
    const uint8_t repeated = static_cast<uint8_t>(terminator[0]);
    const uint8_t last = static_cast<uint8_t>(terminator[length - 1]);
    const uint32_t need = length - 1;   // repeated bytes before the last one
    uint32_t matched = 0;
    while (m_reader.More()) {
        const uint8_t* p = m_reader.Cursor();
        const uint8_t* end = m_reader.Limit();
        while (p < end) {
            const uint8_t b = *p++;
            if (matched == need && b == last) {
                m_reader.MoveTo(p);
                return;
            }
            if (b == repeated)
                matched = matched < need ? matched + 1 : need;
            else
                matched = 0;
        }
        m_reader.MoveTo(p);
    }
}

// Reads name bytes and ':'; the last ':' separates the prefix. The bytes are
// where out.m_pBytes points: in the current block when the name ends inside
// it (valid until the reader moves on), else collected in m_name; nullptr
// when a name crossing blocks could not be collected. The hashes of both
// parts are computed on the way, so they are known in every case.
void CXML_Parser::ReadName(CXML_NameRead& out) {
    out = CXML_NameRead();
    uint32_t segment = 0;   // start of the bytes read since the last ':'
    uint32_t total = 0;
    uint32_t hash = kHashBasis;
    bool collected = false;
    bool ok = true;
    const uint8_t* base = nullptr;
    while (m_reader.More()) {
        const uint8_t* start = m_reader.Cursor();
        const uint8_t* end = m_reader.Limit();
        const uint8_t* p = ScanNameRun(start, end, total, hash, segment, out);
        const uint32_t length = static_cast<uint32_t>(p - start);
        m_reader.MoveTo(p);
        if (p < end && !collected) {
            base = start;   // the whole name lies in this block
            total = length;
            break;
        }
        if (!collected) {
            m_name.Clear();
            collected = true;
        }
        if (!m_name.Append(start, length))
            ok = false;
        total += length;
        if (p < end)
            break;
    }
    if (collected)
        base = m_name.Data();
    out.m_nTagStart = segment;
    out.m_nTagLength = total > segment ? total - segment : 0;
    out.m_nTagHash = hash;
    static const uint8_t kNone = 0;
    out.m_pBytes = !ok ? nullptr : base ? base : &kNone;
}

// After "&": bytes up to the next ";" (consumed); the character they name.
uint32_t CXML_Parser::ReadReference() {
    CXML_Reference reference;
    for (;;) {
        const int b = m_reader.Next();
        if (b < 0 || b == ';')
            break;
        reference.Feed(static_cast<uint8_t>(b));
    }
    return reference.Value();
}

// A plain ASCII value [start, quoteAt) that ends in this block: widened
// straight into the value's own buffer, cut from the pages; the reader moves
// past its closing quote.
ZV_ALWAYS_INLINE bool CXML_Parser::TakePlainValue(const uint8_t* start, const uint8_t* quoteAt, CZV_WideText& out) {
    const int32_t count = static_cast<int32_t>(quoteAt - start);
    m_reader.MoveTo(quoteAt + 1);
    if (count == 0)
        return true;
    CZV_TextBufferHeader* buffer = CZV_TextOps::NewPagedBuffer<char16_t>(m_pages, count);
    if (!buffer)
        return false;
    Widen(start, CZV_TextOps::Units<char16_t>(buffer), static_cast<size_t>(count));
    CZV_TextOps::BufferOf(out) = buffer;
    return true;
}

// At the opening quote (not consumed yet): the value into out when keep.
// false when its text could not be allocated.
bool CXML_Parser::ReadValue(bool keep, CZV_WideText& out) {
    out = CZV_WideText();
    const int quote = m_reader.Peek();
    if (quote != '"' && quote != '\'') {
        m_value.Clear();
        return true;
    }
    m_reader.Skip();
    if (keep && m_reader.More()) {
        // Most values are plain ASCII that ends in this block.
        const uint8_t* start = m_reader.Cursor();
        const uint8_t* end = m_reader.Limit();
        const uint8_t* p = ScanForStop(start, end, '"', '\'', '&');
        if (p < end && *p == quote && p - start <= 0x3FFFFFFF)
            return TakePlainValue(start, p, out);
        if (p < end && ReadValueInBlock(static_cast<uint8_t>(quote), start, p, out))
            return true;
    }
    m_value.Clear();
    while (m_reader.More()) {
        const uint8_t* start = m_reader.Cursor();
        const uint8_t* end = m_reader.Limit();
        const uint8_t* p = ScanForStop(start, end, '"', '\'', '&');
        if (p > start && keep)
            m_value.AddAscii(start, static_cast<uint32_t>(p - start));
        if (p == end) {
            m_reader.MoveTo(p);
            continue;
        }
        const uint8_t b = *p;
        m_reader.MoveTo(p + 1);
        if (b == quote)
            break;
        if (b == '&') {
            m_value.ResetDecoder();
            const uint32_t cp = ReadReference();
            if (keep)
                m_value.AddCodePoint(cp);
        } else if (keep) {
            m_value.Decode(b);
        }
    }
    if (!keep || m_value.Count() == 0)
        return !m_value.Lost();
    if (m_value.Lost())
        return false;
    const int32_t count = m_value.Count();
    CZV_TextBufferHeader* buffer = CZV_TextOps::NewPagedBuffer<char16_t>(m_pages, count);
    if (!buffer)
        return false;
    std::memcpy(CZV_TextOps::Units<char16_t>(buffer), m_value.Units(), static_cast<size_t>(count) * 2);
    CZV_TextOps::BufferOf(out) = buffer;
    return true;
}

// ReadValue(true, out) where the reader stands inside its block: a plain
// ASCII value that ends in the block is read here, without the call.
ZV_ALWAYS_INLINE bool CXML_Parser::ReadValueAt(CZV_WideText& out) {
    const uint8_t* const at = m_reader.Cursor();
    const uint8_t* const end = m_reader.Limit();
    const uint8_t quote = *at;
    if (quote == '"' || quote == '\'') {
        const uint8_t* start = at + 1;
        const uint8_t* p = ScanForStop(start, end, '"', '\'', '&');
        if (p < end && *p == quote && p - start <= 0x3FFFFFFF)
            return TakePlainValue(start, p, out);
    }
    return ReadValue(true, out);
}

// The rest of a value that holds more than plain ASCII, from p on, read with
// plain pointers when the value and every reference in it end inside the
// current block: decoded straight into the value's own buffer, cut for as
// many units as the value has bytes (it never needs more). false when it
// must be read the long way (nothing consumed then): it crosses the block, a
// reference runs past its quote, or the buffer could not be had (the long
// way then reads exactly as far as it would with memory).
bool CXML_Parser::ReadValueInBlock(uint8_t quote, const uint8_t* start, const uint8_t* p, CZV_WideText& out) {
    const uint8_t* end = m_reader.Limit();
    const uint8_t* close = static_cast<const uint8_t*>(std::memchr(p, quote, static_cast<size_t>(end - p)));
    if (!close || close - start > 0x3FFFFFFF)
        return false;
    CZV_TextBufferHeader* buffer = CZV_TextOps::NewPagedBuffer<char16_t>(m_pages, static_cast<int32_t>(close - start));
    if (!buffer)
        return false;
    char16_t* const units = CZV_TextOps::Units<char16_t>(buffer);
    Widen(start, units, static_cast<size_t>(p - start));
    char16_t* to = units + (p - start);
    CXML_Utf8Decoder decoder;
    while (p < close) {
        const uint8_t b = *p++;
        if (b == '&') {
            decoder.Reset();
            if (close - p >= 4 && std::memcmp(p, "amp;", 4) == 0) {
                // The one reference that language texts are full of.
                *to++ = u'&';
                p += 4;
            } else {
                // A reference runs to its ";", past the quote if need be:
                // such a value is read the long way.
                CXML_Reference reference;
                for (; p < close && *p != ';'; ++p)
                    reference.Feed(*p);
                if (p == close) {
                    ZV_ReleaseTextBuffer(buffer);
                    return false;
                }
                ++p;
                to += ToUnits(reference.Value(), to);
            }
        } else if (b >= 0xC0 && b < 0xE0 && p < close && (*p & 0xC0) == 0x80) {
            // A two-byte form, whatever came before it (a lead starts over),
            // leaves the decoder as at the start.
            *to++ = static_cast<char16_t>(((b & 0x1Fu) << 6) | (*p++ & 0x3Fu));
            decoder.Reset();
        } else {
            const uint32_t cp = decoder.Step(b);
            if (cp != CXML_Utf8Decoder::kPending)
                to += ToUnits(cp, to);
        }
        if (p < close && *p < 0x80 && *p != '&') {
            // A run of plain ASCII ends any sequence the decoder was in. The
            // quote ends the scan, so the block's end may bound it.
            const uint8_t* run = ScanForStop(p, end, '&', quote, '&');
            decoder.Reset();
            Widen(p, to, static_cast<size_t>(run - p));
            to += run - p;
            p = run;
        }
    }
    m_reader.MoveTo(close + 1);
    const int32_t count = static_cast<int32_t>(to - units);
    if (count == 0) {
        ZV_ReleaseTextBuffer(buffer);   // nothing was decoded: the value is empty
        return true;
    }
    units[count] = u'\0';
    buffer->m_nLength = count;
    buffer->m_nCapacity = count;
    const size_t header = sizeof(CZV_TextBufferHeader);
    m_pages.ShrinkLast(buffer, header + static_cast<size_t>(close - start + 1) * 2,
                       header + static_cast<size_t>(count + 1) * 2);
    CZV_TextOps::BufferOf(out) = buffer;
    return true;
}

// The remembered name of the last tag at this position when this tag has
// the same name there (and nothing of this tag's was short of memory).
ZV_ALWAYS_INLINE const CXML_Parser::CXML_RepeatedName* CXML_Parser::RepeatedAt(const CXML_NameRead& name,
                                                                           int32_t position) const {
    if (position >= m_nRepeated || !name.m_pBytes || m_attributes.HasNameless())
        return nullptr;
    const CXML_RepeatedName& r = m_pRepeated[position];
    if (r.m_nNameHash == name.m_nTagHash && r.m_nPrefixHash == name.m_nPrefixHash &&
        r.m_name.GetLength() == static_cast<int32_t>(name.m_nTagLength) &&
        r.m_prefix.GetLength() == static_cast<int32_t>(name.m_nPrefixLength) &&
        SameBytes(r.m_name.c_str(), name.Tag(), name.m_nTagLength) &&
        SameBytes(r.m_prefix.c_str(), name.Prefix(), name.m_nPrefixLength))
        return &r;
    return nullptr;
}

// The texts of a name appended as pending. The prefix comes from the cache
// (a long tag has few of them); the names themselves rarely repeat there, so
// each gets a buffer of its own rather than a place in the cache. false when
// memory runs out (both are then empty).
ZV_ALWAYS_INLINE bool CXML_Parser::MakeDeferredNames(const CXML_NameRead& name, CZV_ByteText& prefix,
                                                     CZV_ByteText& tagName) {
    if (name.m_nPrefixLength) {
        const CZV_ByteText* cached = m_names.Get(name.Prefix(), name.m_nPrefixLength, name.m_nPrefixHash);
        if (!cached)
            return false;
        prefix = *cached;
    }
    const uint32_t length = name.m_nTagLength;
    if (length == 0)
        return true;
    CZV_TextBufferHeader* buffer =
        length <= 0x7FFFFFFFu ? CZV_TextOps::NewPagedBuffer<char>(m_pages, static_cast<int32_t>(length)) : nullptr;
    if (!buffer) {
        prefix = CZV_ByteText();
        return false;
    }
    CopyBytes(CZV_TextOps::Units<char>(buffer), name.Tag(), length);
    CZV_TextOps::BufferOf(tagName) = buffer;
    return true;
}

// Where the attribute of this name goes, and for a new one the texts of its
// names (prefixOk / nameOk false when they could not be made). Tags of one
// kind tend to repeat the names of the one before in the same order: while
// they do, the places found then hold again and nothing is looked up.
void CXML_Parser::PlaceAttribute(const CXML_NameRead& name, int32_t position, CXML_AttributeGatherer::Placement& where,
                                 CZV_ByteText& prefix, bool& prefixOk, CZV_ByteText& tagName, bool& nameOk) {
    const bool usable = name.m_pBytes && !m_attributes.HasNameless();
    if (const CXML_RepeatedName* r = RepeatedAt(name, position)) {
        where = r->m_where;
        if (where.m_bAppend) {
            ShareParsedText(prefix, r->m_prefix);
            ShareParsedText(tagName, r->m_name);
            prefixOk = nameOk = true;
        }
        return;
    }
    // From here on this tag goes its own way: what was remembered holds only
    // before this position.
    if (m_nRepeated > position)
        m_nRepeated = position;
    if (position >= kDeferFrom) {
        // Far into a long tag: appended as pending, its names made now while
        // the bytes are at hand, and nothing remembered from here on.
        if (name.m_pBytes && m_attributes.CanDefer()) {
            if (MakeDeferredNames(name, prefix, tagName)) {
                where.m_bPending = true;
                prefixOk = nameOk = true;
                return;
            }
            m_attributes.StopDeferring();
        }
        // Looked up one at a time: whatever is pending is placed first
        // (only attributes this far into a tag are ever pending).
        m_attributes.Resolve();
    }
    where = m_attributes.Locate(name);
    if (name.m_pBytes && where.m_bAppend && !where.m_bNameless) {
        // Only a new attribute needs texts of its names.
        const CZV_ByteText* cached = m_names.Get(name.Prefix(), name.m_nPrefixLength, name.m_nPrefixHash);
        if (cached)
            prefix = *cached;
        prefixOk = cached != nullptr;
        cached = prefixOk ? m_names.Get(name.Tag(), name.m_nTagLength, name.m_nTagHash) : nullptr;
        if (cached)
            tagName = *cached;
        nameOk = cached != nullptr;
    }
    // Remembered for the next tag, as long as nothing was short of memory
    // here or at an earlier position.
    if (!usable || m_nRepeated != position || (where.m_bAppend && (!prefixOk || !nameOk)) ||
        !ReserveRepeated(position + 1))
        return;
    CXML_RepeatedName& r = m_pRepeated[position];
    r.m_nNameHash = name.m_nTagHash;
    r.m_nPrefixHash = name.m_nPrefixHash;
    r.m_where = where;
    if (where.m_bAppend) {
        r.m_prefix = prefix;
        r.m_name = tagName;
    } else {
        // A replacing name is known by its bytes alone.
        r.m_prefix = CZV_ByteText(reinterpret_cast<const char*>(name.Prefix()), static_cast<int32_t>(name.m_nPrefixLength));
        r.m_name = CZV_ByteText(reinterpret_cast<const char*>(name.Tag()), static_cast<int32_t>(name.m_nTagLength));
        if ((name.m_nPrefixLength && r.m_prefix.IsEmpty()) || (name.m_nTagLength && r.m_name.IsEmpty()))
            return;
    }
    r.m_nPrefixLength = name.m_nPrefixLength;
    r.m_nTagLength = name.m_nTagLength;
    m_nRepeated = position + 1;
}

bool CXML_Parser::ReserveRepeated(int32_t count) {
    if (count <= m_nRepeatedCapacity)
        return true;
    if (count > 4096)
        return false;   // tags longer than this are not repeated
    const int32_t capacity = count < 16 ? 16 : count * 2;
    auto* grown = static_cast<CXML_RepeatedName*>(ZV_Alloc(static_cast<size_t>(capacity) * sizeof(CXML_RepeatedName)));
    if (!grown)
        return false;
    for (int32_t i = 0; i < capacity; ++i)
        ::new (static_cast<void*>(grown + i)) CXML_RepeatedName();
    for (int32_t i = 0; i < m_nRepeatedCapacity; ++i) {
        grown[i] = static_cast<CXML_RepeatedName&&>(m_pRepeated[i]);
        m_pRepeated[i].~CXML_RepeatedName();
    }
    ZV_Free(m_pRepeated);
    m_pRepeated = grown;
    m_nRepeatedCapacity = capacity;
    return true;
}

CXML_Parser::~CXML_Parser() {
    // Every way out of a parse puts them into their lists; none is left here.
    for (int32_t i = 0; i < m_nPendingChildren; ++i)
        DestroyChild(m_pPendingChildren[i]);
    ZV_Free(m_pPendingChildren);
    for (int32_t i = 0; i < m_nRepeatedCapacity; ++i)
        m_pRepeated[i].~CXML_RepeatedName();
    ZV_Free(m_pRepeated);
}

// The usual attribute, read with plain pointers: white space, a name, white
// space, "=", white space, all inside the current block, which leaves the
// reader at the value. kSlow (nothing consumed) when the block ends before
// that; kEndOfList (the white space consumed, and a name without "=") where
// the attribute list ends.
CXML_Parser::NameStep CXML_Parser::ScanAttributeName(CXML_NameRead& out, int32_t position) {
    const uint8_t* p = m_reader.Cursor();
    const uint8_t* end = m_reader.Limit();
    while (p < end && XML_Is(*p, XML_CC_SPACE))
        ++p;
    if (p == end)
        return NameStep::kSlow;
    if (!XML_Is(*p, XML_CC_NAMESTART)) {
        m_reader.MoveTo(p);
        return NameStep::kEndOfList;
    }
    NameStep found = NameStep::kName;
    const uint8_t* nameEnd;
    if (MatchRepeated(p, end, position, out, nameEnd)) {
        found = NameStep::kRepeated;
        p = nameEnd;
    } else {
        p = ScanNameInBlock(p, end, out);
        if (p == end)
            return NameStep::kSlow;
    }
    // Most names are followed by "=" and the quote, with no white space.
    if (*p != '=') {
        while (p < end && XML_Is(*p, XML_CC_SPACE))
            ++p;
        if (p == end)
            return NameStep::kSlow;
        if (*p != '=') {
            m_reader.MoveTo(p);
            return NameStep::kEndOfList;
        }
    }
    ++p;
    if (p == end)
        return NameStep::kSlow;
    if (XML_Is(*p, XML_CC_SPACE)) {
        while (p < end && XML_Is(*p, XML_CC_SPACE))
            ++p;
        if (p == end)
            return NameStep::kSlow;
    }
    m_reader.MoveTo(p);
    return found;
}

// Whether the name at p (its first byte a name start) is the one the last
// tag had at this position, compared by its bytes alone: then out is what
// ScanNameInBlock would make of it, hashes included, and after where it
// ends. The name must be followed, inside the block, by a byte that ends it.
ZV_ALWAYS_INLINE bool CXML_Parser::MatchRepeated(const uint8_t* p, const uint8_t* end, int32_t position,
                                                 CXML_NameRead& out, const uint8_t*& after) const {
    if (position >= m_nRepeated || m_attributes.HasNameless())
        return false;
    const CXML_RepeatedName& r = m_pRepeated[position];
    const uint32_t prefixLength = r.m_nPrefixLength;
    const uint32_t tagLength = r.m_nTagLength;
    const uint32_t tagStart = prefixLength ? prefixLength + 1 : 0;
    const uint32_t total = tagStart + tagLength;
    if (tagLength == 0 || static_cast<size_t>(end - p) <= total)
        return false;
    if (prefixLength && (p[prefixLength] != ':' || !SameBytes(p, r.m_prefix.c_str(), prefixLength)))
        return false;
    if (!SameBytes(p + tagStart, r.m_name.c_str(), tagLength))
        return false;
    const uint8_t next = p[total];
    if (XML_Is(next, XML_CC_NAME) || next == ':')
        return false;
    out.m_pBytes = p;   // every field set, none left from before
    out.m_nPrefixStart = 0;
    out.m_nPrefixLength = prefixLength;
    out.m_nTagStart = tagStart;
    out.m_nTagLength = tagLength;
    out.m_nPrefixHash = r.m_nPrefixHash;
    out.m_nTagHash = r.m_nNameHash;
    after = p + total;
    return true;
}

// After "<" with the first name byte next. keep false reads and drops.
StartTag CXML_Parser::ReadStartTag(bool keep, CXML_ElementNode*& element) {
    element = nullptr;
    const int first = m_reader.Peek();
    if (first < 0 || !(XML_Is(static_cast<uint8_t>(first), XML_CC_NAME) || first == ':'))
        return StartTag::kNoName;
    element = ReadElementName(keep);
    // Without its node (out of memory) the element is still read, and left out.
    const int32_t count = ReadAttributes(element);
    if (element) {
        m_attributes.MoveInto(element, &m_pages);
        // A next tag with more names than this one finds no place for them.
        if (m_nRepeated > count)
            m_nRepeated = count;
    }
    return EndStartTag(element);
}

// Reads the element's name; with keep, makes its node (nullptr when memory
// runs out).
CXML_ElementNode* CXML_Parser::ReadElementName(bool keep) {
    if (keep && m_nLastTagLength) {
        // The last element's name again, followed inside the block by a byte
        // that ends it: its texts are at hand.
        const uint8_t* p = m_reader.Cursor();
        const uint32_t prefixLength = m_nLastPrefixLength;
        const uint32_t tagStart = prefixLength ? prefixLength + 1 : 0;
        const uint32_t total = tagStart + m_nLastTagLength;
        if (static_cast<size_t>(m_reader.Limit() - p) > total &&
            (!prefixLength || (p[prefixLength] == ':' && SameBytes(p, m_lastPrefix.c_str(), prefixLength))) &&
            SameBytes(p + tagStart, m_lastTag.c_str(), m_nLastTagLength) && !XML_Is(p[total], XML_CC_NAME) &&
            p[total] != ':') {
            m_reader.MoveTo(p + total);
            return CXML_Internal::NewPagedNode(m_lastPrefix, m_lastTag, m_pages);
        }
    }
    CXML_NameRead name;
    const uint8_t* nameEnd = ScanNameInBlock(m_reader.Cursor(), m_reader.Limit(), name);
    if (nameEnd != m_reader.Limit())
        m_reader.MoveTo(nameEnd);
    else
        ReadName(name);   // the name runs on into the next block
    if (!keep || !name.m_pBytes)
        return nullptr;
    // Each cached name is taken before the next lookup can replace it.
    const CZV_ByteText* prefix = m_names.Get(name.Prefix(), name.m_nPrefixLength, name.m_nPrefixHash);
    if (!prefix)
        return nullptr;
    CXML_ElementNode* element = CXML_Internal::NewNode(*prefix, CZV_ByteText(), &m_pages);
    const CZV_ByteText* tag = element ? m_names.Get(name.Tag(), name.m_nTagLength, name.m_nTagHash) : nullptr;
    if (tag) {
        CXML_Internal::TagOf(element) = *tag;
        if (name.m_nTagLength) {
            m_lastPrefix = CXML_Internal::PrefixOf(element);   // shared, like the element's own
            m_lastTag = *tag;
            m_nLastPrefixLength = name.m_nPrefixLength;
            m_nLastTagLength = name.m_nTagLength;
        }
    } else if (element) {
        element->Destroy();
        element = nullptr;
    }
    return element;
}

// The first attributes of a kept element's tag while they are new names the
// last tag had in the same places, read with plain pointers: each exactly as
// the general loop of ReadAttributes would read it. Returns how many were
// read; the reader stands after the last of them, or, with ended set, at
// what ends the attribute list. Anything else (another name, white space
// around "=", a block that ends, a full gatherer, the linear limit) is left
// to the general loop, with nothing of that attribute consumed.
ZV_ALWAYS_INLINE int32_t CXML_Parser::ReadRepeatedRun(bool& ended) {
    ended = false;
    if (m_attributes.HasNameless())
        return 0;
    const int32_t limit = m_nRepeated < CXML_AttributeGatherer::kLinearLimit ? m_nRepeated
                                                                              : CXML_AttributeGatherer::kLinearLimit;
    int32_t position = 0;
    const uint8_t* p = m_reader.Cursor();
    const uint8_t* end = m_reader.Limit();
    for (; position < limit; ++position) {
        const CXML_RepeatedName& r = m_pRepeated[position];
        if (!r.m_where.m_bAppend || !m_attributes.HasRoom())
            break;
        const uint8_t* q = p;
        while (q < end && XML_Is(*q, XML_CC_SPACE))
            ++q;
        if (q == end)
            break;
        if (!XML_Is(*q, XML_CC_NAMESTART)) {
            m_reader.MoveTo(q);
            ended = true;
            return position;
        }
        const uint32_t prefixLength = r.m_nPrefixLength;
        const uint32_t tagLength = r.m_nTagLength;
        const uint32_t tagStart = prefixLength ? prefixLength + 1 : 0;
        const uint32_t total = tagStart + tagLength;
        // The name, "=" and at least the quote, inside the block.
        if (tagLength == 0 || static_cast<size_t>(end - q) <= total + 1)
            break;
        if (prefixLength && (q[prefixLength] != ':' || !SameBytes(q, r.m_prefix.c_str(), prefixLength)))
            break;
        if (!SameBytes(q + tagStart, r.m_name.c_str(), tagLength) || q[total] != '=')
            break;
        q += total + 1;
        if (XML_Is(*q, XML_CC_SPACE))
            break;
        CZV_WideText value;
        bool valueOk = false;
        bool read = false;
        const uint8_t quote = *q;
        if (quote == '"' || quote == '\'') {
            const uint8_t* stop = ScanForStop(q + 1, end, '"', '\'', '&');
            if (stop != end) {
                if (*stop == quote && stop - (q + 1) <= 0x3FFFFFFF) {
                    valueOk = TakePlainValue(q + 1, stop, value);
                    read = true;
                } else {
                    valueOk = read = ReadValueInBlock(quote, q + 1, stop, value);
                }
            }
        }
        if (!read) {
            m_reader.MoveTo(q);
            valueOk = ReadValue(true, value);
            end = m_reader.Limit();
        }
        p = m_reader.Cursor();
        m_attributes.AppendUnindexed(r.m_nNameHash, r.m_nPrefixHash, CZV_TextOps::BufferOf(const_cast<CZV_ByteText&>(r.m_prefix)),
                                     CZV_TextOps::BufferOf(const_cast<CZV_ByteText&>(r.m_name)), valueOk ? &value : nullptr);
    }
    m_reader.MoveTo(p);
    return position;
}

// Far into a long tag, an attribute whose name was read inside the block,
// the reader at its value: appended as pending, as PlaceAttribute would
// append it, its value read. false when memory ran short for its names
// (nothing is read then, and the rest of the tag is looked up).
ZV_NOINLINE bool CXML_Parser::AppendPendingAttribute(const CXML_NameRead& name) {
    CZV_ByteText prefix, tagName;
    if (!MakeDeferredNames(name, prefix, tagName)) {
        m_attributes.StopDeferring();
        return false;
    }
    CZV_WideText value;
    const bool valueOk = ReadValueAt(value);
    m_attributes.AppendPending(name, prefix, tagName, valueOk ? &value : nullptr);
    return true;
}

// The attribute list up to what ends it, gathered for element (read and
// dropped without one). Returns how many places the list took.
int32_t CXML_Parser::ReadAttributes(CXML_ElementNode* element) {
    int32_t position = 0;
    if (element) {
        bool ended;
        position = ReadRepeatedRun(ended);
        if (ended)
            return position;
    }
    // Every way of reading a name below sets all of it.
    CXML_NameRead name;
    for (;; ++position) {
        NameStep step = element ? ScanAttributeName(name, position) : NameStep::kSlow;
        if (step == NameStep::kEndOfList)
            break;
        if (step == NameStep::kRepeated) {
            // The usual case: a new name that the last tag had here too.
            const CXML_RepeatedName* r = &m_pRepeated[position];
            step = NameStep::kName;
            if (r->m_where.m_bAppend) {
                CZV_WideText value;
                const bool valueOk = ReadValueAt(value);
                m_attributes.AppendNamed(name, r->m_prefix, r->m_name, valueOk ? &value : nullptr);
                continue;
            }
        }
        CZV_ByteText prefix, tagName;
        bool prefixOk = false, nameOk = false;
        CXML_AttributeGatherer::Placement where;
        if (step == NameStep::kName) {
            if (position >= kDeferFrom && position >= m_nRepeated && m_attributes.CanDefer() &&
                AppendPendingAttribute(name))
                continue;
            PlaceAttribute(name, position, where, prefix, prefixOk, tagName, nameOk);
        } else {
            SkipSpace();
            const int b = m_reader.Peek();
            if (b < 0 || !XML_Is(static_cast<uint8_t>(b), XML_CC_NAMESTART))
                break;
            ReadName(name);
            // The names are taken and placed now: the bytes may not outlive the block.
            if (element)
                PlaceAttribute(name, position, where, prefix, prefixOk, tagName, nameOk);
            SkipSpace();
            if (m_reader.Peek() != '=')
                break;   // a name without "=" ends the list and is dropped
            m_reader.Skip();
            SkipSpace();
        }
        CZV_WideText value;
        const bool valueOk = ReadValue(element != nullptr, value);
        if (element)
            m_attributes.Set(where, name, prefixOk ? &prefix : nullptr, nameOk ? &tagName : nullptr,
                             valueOk ? &value : nullptr);
    }
    return position;
}

// What ends the start tag: "/>" (or the end of input) completes the element,
// ">" opens it for content, anything else discards it.
StartTag CXML_Parser::EndStartTag(CXML_ElementNode*& element) {
    SkipSpace();
    const int b = m_reader.Next();
    if (b < 0)
        return StartTag::kComplete;
    if (b == '/') {
        m_reader.SkipOne();   // the ">", not examined
        return StartTag::kComplete;
    }
    if (b == '>')
        return StartTag::kOpen;
    if (element)
        element->Destroy();
    element = nullptr;
    return StartTag::kDiscarded;
}

// Plain ASCII content bytes, taken a run at a time.
void CXML_Parser::GatherText(bool keep) {
    const uint8_t* start = m_reader.Cursor();
    const uint8_t* end = m_reader.Limit();
    const uint8_t* p = ScanForStop(start, end, '<', '&', '<');
    if (p > start && keep)
        m_text.AddAscii(start, static_cast<uint32_t>(p - start));
    m_reader.MoveTo(p);
}

// Ends the pending text: trailing blanks are cut and what is left becomes a
// text node of element.
void CXML_Parser::FlushText(CXML_ElementNode* element) {
    int32_t count = m_text.Count();
    const char16_t* units = m_text.Units();
    while (count > 0) {
        const char16_t u = units[count - 1];
        if (u != u' ' && u != u'\t' && u != u'\r' && u != u'\n' && u != 0)
            break;
        --count;
    }
    if (count > 0 && !m_text.Lost() && element) {
        CXML_TextNode* node = new CXML_TextNode();
        if (node) {
            node->m_text = CZV_WideText(units, count);
            if (node->m_text.IsEmpty() || !AddChild(element, node, ZV_XML_CHILD_TEXT))
                delete node;
        }
    }
    m_text.Clear();
}

// A child of either kind appended to parent's list as it stands; false when
// it finds no room.
bool AppendChild(CXML_ElementNode* parent, const CXML_ChildEntry& child) {
    return child.m_nKind == ZV_XML_CHILD_ELEMENT
               ? CXML_Internal::AppendElement(parent, static_cast<CXML_ElementNode*>(child.m_pNode))
               : CXML_Internal::AppendTextNode(parent, static_cast<CXML_TextNode*>(child.m_pNode));
}

// A child that no list took, with all below it.
void DestroyChild(const CXML_ChildEntry& child) {
    if (child.m_nKind == ZV_XML_CHILD_ELEMENT)
        static_cast<CXML_ElementNode*>(child.m_pNode)->Destroy();
    else
        delete static_cast<CXML_TextNode*>(child.m_pNode);
}

// Takes a complete child (an element without content to come, or a text)
// for parent, the innermost open kept element; false when it could not be
// kept (the caller destroys it).
ZV_ALWAYS_INLINE bool CXML_Parser::AddChild(CXML_ElementNode* parent, void* node, int32_t kind) {
    if (m_nPendingChildren == m_nPendingCapacity)
        return AddChildSlow(parent, node, kind);
    m_pPendingChildren[m_nPendingChildren].m_pNode = node;
    m_pPendingChildren[m_nPendingChildren].m_nKind = kind;
    ++m_nPendingChildren;
    return true;
}

bool CXML_Parser::AddChildSlow(CXML_ElementNode* parent, void* node, int32_t kind) {
    const int64_t grown = m_nPendingCapacity ? static_cast<int64_t>(m_nPendingCapacity) * 2 : 64;
    void* block = grown <= (1 << 24) ? ZV_Realloc(m_pPendingChildren, static_cast<size_t>(grown) * sizeof(CXML_ChildEntry))
                                     : nullptr;
    if (!block) {
        // No room to wait: into the list at once, after those waiting.
        FlushChildren(parent);
        return AppendChild(parent, {node, kind});
    }
    m_pPendingChildren = static_cast<CXML_ChildEntry*>(block);
    m_nPendingCapacity = static_cast<int32_t>(grown);
    return AddChild(parent, node, kind);
}

// Puts the waiting children into parent's list, in order. Without memory
// for all of them at once, the first is left out, as it is when its own
// append fails, and the others go one at a time, each left out when it finds
// no room: a shortage costs the parts it falls on, as without the waiting.
void CXML_Parser::FlushChildren(CXML_ElementNode* parent) {
    const int32_t count = m_nPendingChildren;
    if (count == 0)
        return;
    m_nPendingChildren = 0;
    const CXML_ChildEntry* waiting = m_pPendingChildren;
    if (CXML_Internal::ReserveChildren(parent, count)) {
        for (int32_t i = 0; i < count; ++i)
            CXML_Internal::AppendReservedChild(parent, waiting[i].m_pNode, waiting[i].m_nKind);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        if (i == 0 || !AppendChild(parent, waiting[i]))
            DestroyChild(waiting[i]);
}

// Top level: declarations and comments are skipped up to the first element,
// whose name is next when this returns true; false when the input ends or an
// end tag comes first.
bool CXML_Parser::SkipProlog() {
    for (;;) {
        if (!SkipToOpen())
            return false;
        const int c = m_reader.Peek();
        if (c == '?') {
            m_reader.Skip();
            SkipPast("?>", 2);
        } else if (c == '!') {
            m_reader.Skip();
            SkipPast("-->", 3);
        } else {
            return c != '/';
        }
    }
}

// After "<" with "!" next, in content: a CDATA section, a comment or a
// declaration, all skipped. Text before it is dropped.
void CXML_Parser::SkipMarkupDeclaration() {
    m_reader.Skip();
    const int d = m_reader.Peek();
    if (d == '[') {
        SkipPast("]]>", 3);
    } else if (d == '-') {
        m_reader.Skip();
        m_reader.SkipOne();
        SkipPast("-->", 3);
    } else {
        SkipPast(">", 1);
    }
    m_text.Clear();
    SkipSpace();
}

// After "<" with "?" next, in content: a processing instruction, skipped.
void CXML_Parser::SkipProcessingInstruction() {
    m_reader.Skip();
    SkipPast("?>", 2);
    SkipSpace();
}

// After "<" with "/" next: the end tag closes the innermost open element
// (its name is not compared with the start tag's). True when that was the root.
bool CXML_Parser::ReadEndTag(COpenElements& open) {
    m_reader.Skip();
    CXML_NameRead ignored;
    ReadName(ignored);
    SkipSpace();
    m_reader.SkipOne();
    if (open.m_nSkipDepth > 0) {
        // The left-out element ends: white space after it is skipped as after
        // a kept one, so that nothing but it is missing.
        if (--open.m_nSkipDepth == 0)
            SkipSpace();
        return false;
    }
    FlushText(open.m_pCurrent);
    FlushChildren(open.m_pCurrent);
    if (open.m_pCurrent == open.m_pRoot)
        return true;
    open.m_pCurrent = CXML_Internal::Parent(open.m_pCurrent);
    SkipSpace();
    return false;
}

// After "<" with anything but "!", "?" or "/" next: a child element of the
// innermost open one, which it becomes when it has content. A "<" without a
// name is dropped.
void CXML_Parser::ReadChildElement(COpenElements& open) {
    if (open.m_nSkipDepth > 0) {
        CXML_ElementNode* ignored = nullptr;
        if (ReadStartTag(false, ignored) == StartTag::kOpen)
            ++open.m_nSkipDepth;
        return;
    }
    FlushText(open.m_pCurrent);
    CXML_ElementNode* child = nullptr;
    const StartTag tag = ReadStartTag(true, child);
    if (tag == StartTag::kNoName || tag == StartTag::kDiscarded)
        return;
    if (child) {
        bool kept;
        if (tag == StartTag::kOpen) {
            // Its content goes into its own list: the parent's is brought up to date.
            FlushChildren(open.m_pCurrent);
            kept = CXML_Internal::AppendNewElement(open.m_pCurrent, child);
        } else {
            kept = AddChild(open.m_pCurrent, child, ZV_XML_CHILD_ELEMENT);
        }
        if (!kept) {
            child->Destroy();
            child = nullptr;
        }
    }
    if (!child) {
        // Out of memory: its content is read and left out with it.
        if (tag == StartTag::kOpen)
            open.m_nSkipDepth = 1;
        else
            SkipSpace();
        return;
    }
    if (tag == StartTag::kOpen)
        open.m_pCurrent = child;
    SkipSpace();
}

CXML_ElementNode* CXML_Parser::ParseDocument() {
    if (!SkipProlog())
        return nullptr;
    CXML_ElementNode* root = nullptr;
    const StartTag rootTag = ReadStartTag(true, root);
    if (!root || rootTag != StartTag::kOpen)
        return root;   // none, or an element without content

    COpenElements open{root, root, 0};
    m_text.Clear();
    SkipSpace();
    for (;;) {
        if (!m_reader.More()) {
            // The input ended: open elements are complete as they stand.
            if (open.m_nSkipDepth == 0)
                FlushText(open.m_pCurrent);
            FlushChildren(open.m_pCurrent);
            return root;
        }
        const uint8_t* at = m_reader.Cursor();
        if (*at == '<' && at + 1 < m_reader.Limit() && at[1] != '!' && at[1] != '?' && at[1] != '/') {
            // The usual step: the next child's start tag, with no text before it.
            m_reader.MoveTo(at + 1);
            ReadChildElement(open);
            continue;
        }
        const bool keep = open.m_nSkipDepth == 0;
        GatherText(keep);
        const int b = m_reader.Peek();
        if (b < 0)
            continue;
        m_reader.Skip();
        if (b == '&') {
            m_text.ResetDecoder();
            const uint32_t cp = ReadReference();
            if (keep)
                m_text.AddCodePoint(cp);
            continue;
        }
        if (b != '<') {
            if (keep)
                m_text.Decode(static_cast<uint8_t>(b));
            continue;
        }
        const int c = m_reader.Peek();
        if (c == '!') {
            SkipMarkupDeclaration();
        } else if (c == '?') {
            SkipProcessingInstruction();
        } else if (c == '/') {
            if (ReadEndTag(open))
                return root;
        } else {
            ReadChildElement(open);
        }
    }
}

}  // namespace

CXML_ElementNode* XML_ParseAccessor(IZV_BufferRead* accessor) {
    if (!accessor)
        return nullptr;
    CXML_Parser parser(accessor);
    return parser.ParseDocument();
}
