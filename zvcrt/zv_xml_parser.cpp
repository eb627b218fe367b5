// The lenient parser. It reads one element (with everything under it) from a
// block accessor; every step resumes across block boundaries. Open elements
// are kept on the tree itself (each knows its parent), never on the machine
// stack, so the depth of nesting is limited only by memory.
#include "zv_xml_internal.h"

namespace {

constexpr uint32_t kCodePointLimit = 0x110000;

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

// Pending UTF-16 text with its UTF-8 decoder state.
class CXML_PendingText {
public:
    void Clear() {
        m_units.Clear();
        m_nContinuations = 0;
        m_bLost = false;
    }
    void ResetDecoder() { m_nContinuations = 0; }

    void AddUnit(char16_t unit) {
        if (!m_units.AppendUnit(unit))
            m_bLost = true;
    }
    void AddCodePoint(uint32_t cp) {
        if (cp < 0x10000) {
            AddUnit(static_cast<char16_t>(cp));
        } else if (cp < kCodePointLimit) {
            cp -= 0x10000;
            AddUnit(static_cast<char16_t>(0xD800 + (cp >> 10)));
            AddUnit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    }
    // A run of bytes below 0x80: one unit each.
    void AddAscii(const uint8_t* bytes, uint32_t count) {
        m_nContinuations = 0;
        // A run from a buffer can be longer than any text may be.
        if (count > 0x3FFFFFFFu || !m_units.Reserve(count * 2)) {
            m_bLost = true;
            return;
        }
        char16_t* out = reinterpret_cast<char16_t*>(m_units.End());
        for (uint32_t i = 0; i < count; ++i)
            out[i] = bytes[i];
        m_units.Commit(count * 2);
    }
    void Decode(uint8_t b) {
        if (b < 0x80) {
            m_nContinuations = 0;
            AddUnit(b);
        } else if (b < 0xC0) {
            // A continuation byte without a lead is ignored.
            if (m_nContinuations) {
                m_nBits = (m_nBits << 6) | (b & 0x3Fu);
                if (--m_nContinuations == 0)
                    AddCodePoint(m_nBits);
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
        // 0xFE and 0xFF are ignored.
    }

    const char16_t* Units() const { return reinterpret_cast<const char16_t*>(m_units.Data()); }
    int32_t Count() const { return static_cast<int32_t>(m_units.Size() / 2); }
    bool Lost() const { return m_bLost; }

private:
    CXML_TextBuilder m_units;
    uint32_t m_nBits = 0;
    int m_nContinuations = 0;
    bool m_bLost = false;
};

// Recently seen names share one buffer: tags and attribute names repeat
// throughout a document, and a shared copy costs no allocation.
class CXML_NameCache {
public:
    // The shared text of the bytes, valid until the next call; nullptr when a
    // new name could not be allocated.
    const CZV_ByteText* Get(const uint8_t* bytes, uint32_t length) {
        uint32_t hash = 2166136261u;
        for (uint32_t i = 0; i < length; ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
        m_nLastHash = hash;
        if (length == 0)
            return &m_empty;
        CZV_ByteText& slot = m_slots[hash & (kSlots - 1)];
        if (slot.GetLength() == static_cast<int32_t>(length) &&
            std::memcmp(slot.c_str(), bytes, length) == 0)
            return &slot;
        if (length > 0x7FFFFFFFu)
            return nullptr;
        CZV_ByteText text(reinterpret_cast<const char*>(bytes), static_cast<int32_t>(length));
        if (text.IsEmpty())
            return nullptr;
        slot = static_cast<CZV_ByteText&&>(text);
        return &slot;
    }

    uint32_t LastHash() const { return m_nLastHash; }   // of the bytes of the last Get

private:
    static constexpr uint32_t kSlots = 256;
    uint32_t m_nLastHash = 0;
    CZV_ByteText m_slots[kSlots];
    CZV_ByteText m_empty;   // stays empty
};

enum class StartTag {
    kNoName,      // only the "<" was consumed
    kDiscarded,   // a byte other than ">" or "/" followed the attributes
    kComplete,    // empty element, or the input ended in the tag
    kOpen,        // ">" read: content follows
};

class CXML_Parser {
public:
    explicit CXML_Parser(IZV_BufferRead* accessor) : m_reader(accessor) {}
    CXML_ElementNode* ParseDocument();

private:
    // Most calls find no white space: that answer needs no call.
    void SkipSpace() {
        if (m_reader.InBlock() && !XML_Is(*m_reader.Cursor(), XML_CC_SPACE))
            return;
        SkipSpaceRun();
    }
    void SkipSpaceRun();
    bool SkipToOpen();
    void SkipPast(const char* terminator, uint32_t length);
    const uint8_t* ReadName(uint32_t& prefixStart, uint32_t& prefixLength, uint32_t& tagStart,
                            uint32_t& tagLength);
    StartTag ReadStartTag(bool keep, CXML_ElementNode*& element);
    bool ReadValue(bool keep, CZV_WideText& out);
    uint32_t ReadReference();
    void GatherText(bool keep);
    void FlushText(CXML_ElementNode* element);

    bool AddAttribute(CXML_ElementNode* element, const CZV_ByteText& prefix, const CZV_ByteText& name,
                      uint32_t nameHash, CZV_WideText& value);
    bool AdoptPending(CXML_ElementNode* element);

    // A start tag's first attributes are gathered here and moved into the
    // element at once, so its list is allocated once instead of growing.
    static constexpr int32_t kPendingAttributes = 16;
    CXML_Attribute m_pending[kPendingAttributes];
    uint32_t m_pendingHash[kPendingAttributes];
    int32_t m_nPending = 0;
    bool m_bAdopted = false;

    CXML_PageAllocator m_pages;     // elements and attribute lists of this parse
    CXML_Reader m_reader;
    CXML_TextBuilder m_name;        // bytes of the last name read
    CXML_PendingText m_text;        // pending character data
    CXML_PendingText m_value;       // attribute value being read
    CXML_NameCache m_names;
};

void CXML_Parser::SkipSpaceRun() {
    while (m_reader.More()) {
        const uint8_t* p = m_reader.Cursor();
        const uint8_t* end = m_reader.Limit();
        while (p < end && XML_Is(*p, XML_CC_SPACE))
            ++p;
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
// where base points: in the current block when the name ends inside it
// (valid until the reader moves on), else collected in m_name. nullptr when
// a name crossing blocks could not be collected.
const uint8_t* CXML_Parser::ReadName(uint32_t& prefixStart, uint32_t& prefixLength, uint32_t& tagStart,
                                     uint32_t& tagLength) {
    prefixStart = prefixLength = 0;
    uint32_t segment = 0;   // start of the bytes read since the last ':'
    uint32_t total = 0;
    bool collected = false;
    bool ok = true;
    const uint8_t* base = nullptr;
    while (m_reader.More()) {
        const uint8_t* start = m_reader.Cursor();
        const uint8_t* p = start;
        const uint8_t* end = m_reader.Limit();
        for (; p < end; ++p) {
            const uint8_t b = *p;
            if (XML_Is(b, XML_CC_NAME))
                continue;
            if (b != ':')
                break;
            const uint32_t colonAt = total + static_cast<uint32_t>(p - start);
            prefixStart = segment;
            prefixLength = colonAt - segment;
            segment = colonAt + 1;
        }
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
    tagStart = segment;
    tagLength = total > segment ? total - segment : 0;
    if (!ok)
        return nullptr;
    static const uint8_t kNone = 0;
    return base ? base : &kNone;
}

// After "&": bytes up to the next ";" (consumed); the character they name.
uint32_t CXML_Parser::ReadReference() {
    enum { kName, kDecimal, kHex } mode = kName;
    uint32_t value = 0;
    bool digits = false;
    char name[5];
    uint32_t nameLength = 0;   // up to 5 bytes kept; a longer name matches none
    uint32_t position = 0;
    for (;;) {
        const int b = m_reader.Next();
        if (b < 0 || b == ';')
            break;
        if (position == 0 && b == '#') {
            mode = kDecimal;
        } else if (position == 1 && mode == kDecimal && b == 'x') {
            mode = kHex;
        } else if (mode == kName) {
            if (nameLength < sizeof(name))
                name[nameLength] = static_cast<char>(b);
            ++nameLength;
        } else if (mode == kDecimal ? XML_Is(static_cast<uint8_t>(b), XML_CC_DIGIT)
                                    : XML_Is(static_cast<uint8_t>(b), XML_CC_HEX)) {
            const uint32_t digit = b <= '9' ? static_cast<uint32_t>(b - '0')
                                            : static_cast<uint32_t>((b | 0x20) - 'a' + 10);
            // Saturate: any value past the last code point is dropped alike,
            // and a long digit run must not wrap around into a valid one.
            value = value * (mode == kHex ? 16u : 10u) + digit;
            if (value >= kCodePointLimit)
                value = kCodePointLimit;
            digits = true;
        }
        ++position;
    }
    if (mode != kName)
        return digits ? value : 0;
    auto is = [&](const char* text, uint32_t length) {
        return nameLength == length && std::memcmp(name, text, length) == 0;
    };
    if (is("lt", 2))
        return '<';
    if (is("gt", 2))
        return '>';
    if (is("amp", 3))
        return '&';
    if (is("apos", 4))
        return '\'';
    if (is("quot", 4))
        return '"';
    return 0;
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
        // Most values are plain ASCII that ends in this block: widened
        // straight into the value's own buffer.
        const uint8_t* start = m_reader.Cursor();
        const uint8_t* p = start;
        const uint8_t* end = m_reader.Limit();
        while (p < end && !XML_Is(*p, XML_CC_VALUESTOP))
            ++p;
        if (p < end && *p == quote && p - start <= 0x3FFFFFFF) {
            const int32_t count = static_cast<int32_t>(p - start);
            m_reader.MoveTo(p + 1);
            if (count == 0)
                return true;
            char16_t* units = out.ReserveBuffer(count);
            if (!units)
                return false;
            for (int32_t i = 0; i < count; ++i)
                units[i] = start[i];
            out.CommitBuffer(count);
            return true;
        }
    }
    m_value.Clear();
    while (m_reader.More()) {
        const uint8_t* start = m_reader.Cursor();
        const uint8_t* p = start;
        const uint8_t* end = m_reader.Limit();
        while (p < end && !XML_Is(*p, XML_CC_VALUESTOP))
            ++p;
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
    out = CZV_WideText(m_value.Units(), m_value.Count());
    return !out.IsEmpty();
}

// Sets or replaces an attribute of the tag being read; the value is moved
// in. false when out of memory (the attribute is left out).
bool CXML_Parser::AddAttribute(CXML_ElementNode* element, const CZV_ByteText& prefix, const CZV_ByteText& name,
                               uint32_t nameHash, CZV_WideText& value) {
    if (m_bAdopted)
        return CXML_Internal::SetAttribute(element, prefix, name, value);
    const bool anyPrefix = prefix.IsEmpty();
    for (int32_t i = 0; i < m_nPending; ++i) {
        CXML_Attribute& a = m_pending[i];
        // Equal names have equal hashes; most names differ in the hash.
        if (m_pendingHash[i] != nameHash)
            continue;
        if (XML_SameName(a.m_name, name) && (anyPrefix || XML_SameName(a.m_prefix, prefix))) {
            a.m_value = static_cast<CZV_WideText&&>(value);
            return true;
        }
    }
    if (m_nPending == kPendingAttributes) {
        // Many attributes: from here on they go to the element one by one.
        AdoptPending(element);
        return CXML_Internal::SetAttribute(element, prefix, name, value);
    }
    CXML_Attribute& a = m_pending[m_nPending];
    a.m_value = static_cast<CZV_WideText&&>(value);
    if (!prefix.IsEmpty())
        a.m_prefix = prefix;
    a.m_name = name;
    m_pendingHash[m_nPending++] = nameHash;
    return true;
}

// Moves the gathered attributes into the element and empties the gathering
// place. Without memory for the whole list they are added one by one, so a
// shortage leaves out only the attributes it concerns.
bool CXML_Parser::AdoptPending(CXML_ElementNode* element) {
    bool ok = true;
    if (m_nPending > 0 && (!element || !CXML_Internal::AdoptAttributes(element, m_pending, m_nPending, &m_pages))) {
        for (int32_t i = 0; i < m_nPending; ++i) {
            CXML_Attribute& a = m_pending[i];
            if (element)
                ok = CXML_Internal::SetAttribute(element, a.m_prefix, a.m_name, a.m_value) && ok;
            a.m_prefix = CZV_ByteText();
            a.m_name = CZV_ByteText();
            a.m_value = CZV_WideText();
        }
    }
    // Adopted attributes were moved out, which left the sources empty.
    m_nPending = 0;
    m_bAdopted = true;
    return ok;
}

// After "<" with the first name byte next. keep false reads and drops.
StartTag CXML_Parser::ReadStartTag(bool keep, CXML_ElementNode*& element) {
    element = nullptr;
    const int first = m_reader.Peek();
    if (first < 0 || !(XML_Is(static_cast<uint8_t>(first), XML_CC_NAME) || first == ':'))
        return StartTag::kNoName;
    uint32_t ps, pl, ts, tl;
    const uint8_t* base = ReadName(ps, pl, ts, tl);
    if (keep && base) {
        // Each cached name is taken before the next lookup can replace it.
        if (const CZV_ByteText* prefix = m_names.Get(base + ps, pl)) {
            element = CXML_Internal::NewNode(*prefix, CZV_ByteText(), &m_pages);
            const CZV_ByteText* tag = element ? m_names.Get(base + ts, tl) : nullptr;
            if (tag) {
                CXML_Internal::TagOf(element) = *tag;
            } else if (element) {
                element->Destroy();
                element = nullptr;
            }
        }
    }
    // Without its node (out of memory) the element is still read, and left out.
    m_nPending = 0;
    m_bAdopted = false;
    for (;;) {
        SkipSpace();
        const int b = m_reader.Peek();
        if (b < 0 || !XML_Is(static_cast<uint8_t>(b), XML_CC_NAMESTART))
            break;
        base = ReadName(ps, pl, ts, tl);
        // The names are taken now: the bytes may not outlive the block.
        CZV_ByteText prefix, name;
        uint32_t nameHash = 0;
        bool namesOk = base && element;
        if (namesOk && pl) {
            const CZV_ByteText* cached = m_names.Get(base + ps, pl);
            namesOk = cached != nullptr;
            if (cached)
                prefix = *cached;
        }
        if (namesOk) {
            const CZV_ByteText* cached = m_names.Get(base + ts, tl);
            namesOk = cached != nullptr;
            if (cached) {
                name = *cached;
                nameHash = m_names.LastHash();
            }
        }
        SkipSpace();
        if (m_reader.Peek() != '=')
            break;   // a name without "=" ends the list and is dropped
        m_reader.Skip();
        SkipSpace();
        CZV_WideText value;
        const bool valueOk = ReadValue(namesOk, value);
        if (!namesOk || !valueOk)
            continue;   // out of memory: this attribute is left out
        AddAttribute(element, prefix, name, nameHash, value);
    }
    if (!m_bAdopted)
        AdoptPending(element);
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
    const uint8_t* p = start;
    const uint8_t* end = m_reader.Limit();
    while (p < end && !XML_Is(*p, XML_CC_TEXTSTOP))
        ++p;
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
            if (node->m_text.IsEmpty() || !CXML_Internal::AppendTextNode(element, node))
                delete node;
        }
    }
    m_text.Clear();
}

CXML_ElementNode* CXML_Parser::ParseDocument() {
    // Top level: skip declarations and comments up to the first element.
    for (;;) {
        if (!SkipToOpen())
            return nullptr;
        const int c = m_reader.Peek();
        if (c == '?') {
            m_reader.Skip();
            SkipPast("?>", 2);
        } else if (c == '!') {
            m_reader.Skip();
            SkipPast("-->", 3);
        } else if (c == '/') {
            return nullptr;
        } else {
            break;
        }
    }
    CXML_ElementNode* root = nullptr;
    const StartTag rootTag = ReadStartTag(true, root);
    if (!root || rootTag != StartTag::kOpen)
        return root;   // none, or an element without content

    // Content of the innermost open element. Elements that are read but left
    // out (out of memory) are counted in skipDepth instead of being opened.
    CXML_ElementNode* current = root;
    int64_t skipDepth = 0;
    m_text.Clear();
    SkipSpace();
    for (;;) {
        if (!m_reader.More()) {
            // The input ended: open elements are complete as they stand.
            if (skipDepth == 0)
                FlushText(current);
            return root;
        }
        const bool keep = skipDepth == 0;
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
        } else if (c == '?') {
            m_reader.Skip();
            SkipPast("?>", 2);
            SkipSpace();
        } else if (c == '/') {
            // End tag: its name is not compared with the start tag.
            m_reader.Skip();
            uint32_t ps, pl, ts, tl;
            (void)ReadName(ps, pl, ts, tl);
            SkipSpace();
            m_reader.SkipOne();
            if (skipDepth > 0) {
                // The left-out element ends: white space after it is skipped
                // as after a kept one, so that nothing but it is missing.
                if (--skipDepth == 0)
                    SkipSpace();
                continue;
            }
            FlushText(current);
            if (current == root)
                return root;
            current = CXML_Internal::Parent(current);
            SkipSpace();
        } else if (!keep) {
            CXML_ElementNode* ignored = nullptr;
            if (ReadStartTag(false, ignored) == StartTag::kOpen)
                ++skipDepth;
        } else {
            FlushText(current);
            CXML_ElementNode* child = nullptr;
            const StartTag tag = ReadStartTag(true, child);
            if (tag == StartTag::kNoName || tag == StartTag::kDiscarded)
                continue;
            if (child && !CXML_Internal::AppendElement(current, child)) {
                child->Destroy();
                child = nullptr;
            }
            if (!child) {
                // Out of memory: its content is read and left out with it.
                if (tag == StartTag::kOpen)
                    skipDepth = 1;
                else
                    SkipSpace();
                continue;
            }
            if (tag == StartTag::kOpen)
                current = child;
            SkipSpace();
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
