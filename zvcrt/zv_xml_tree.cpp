// The element tree: elements, attributes, text nodes and their lists, plus the
// byte class table, the block accessors and the text builder that the parser
// and the writer share.
#include "zv_text_internal.h"
#include "zv_xml_internal.h"

#include <new>

// ---------------------------------------------------------------------------
// Byte classes

#define S_ XML_CC_SPACE
// Digits have the name bit but not the name start bit, so they can continue a name but not begin
// one.
#define D_ (XML_CC_DIGIT | XML_CC_NAME | XML_CC_HEX)
#define H_ (XML_CC_NAMESTART | XML_CC_NAME | XML_CC_HEX)
#define L_ (XML_CC_NAMESTART | XML_CC_NAME)
// Bytes from 0x80 up carry both stop bits as well as the name bits, so a loop that tests either
// stop bit halts on them just as it does on '&'.
#define U_ (XML_CC_NAMESTART | XML_CC_NAME | XML_CC_TEXTSTOP | XML_CC_VALUESTOP)
#define F_ (XML_CC_SPACE | XML_CC_TEXTSTOP | XML_CC_VALUESTOP)

// Indexed directly by byte value, so the order of the entries is the meaning of the table. '<'
// stops text but not attribute values, the two quotes stop values but not text, and '&' stops
// both. ':' has the start bit without the name bit, so a run of name bytes ends at it.
const uint8_t g_XML_CharClass[256] = {
    // 0x00-0x0F, 0x10-0x1F: control bytes count as white space
    S_, S_, S_, S_, S_, S_, S_, S_, S_, S_, S_, S_, S_, S_, S_, S_,
    S_, S_, S_, S_, S_, S_, S_, S_, S_, S_, S_, S_, S_, S_, S_, S_,
    // 0x20-0x2F: space ! " # $ % & ' ( ) * + , - . /
    S_, 0, XML_CC_VALUESTOP, 0, 0, 0, XML_CC_TEXTSTOP | XML_CC_VALUESTOP, XML_CC_VALUESTOP,
    0, 0, 0, 0, 0, XML_CC_NAME, XML_CC_NAME, 0,
    // 0x30-0x3F: 0-9 : ; < = > ?   (':' starts a name but separates the prefix)
    D_, D_, D_, D_, D_, D_, D_, D_, D_, D_, XML_CC_NAMESTART, 0, XML_CC_TEXTSTOP, 0, 0, 0,
    // 0x40-0x4F: @ A-O
    0, H_, H_, H_, H_, H_, H_, L_, L_, L_, L_, L_, L_, L_, L_, L_,
    // 0x50-0x5F: P-Z [ \ ] ^ _
    L_, L_, L_, L_, L_, L_, L_, L_, L_, L_, L_, 0, 0, 0, 0, L_,
    // 0x60-0x6F: ` a-o
    0, H_, H_, H_, H_, H_, H_, L_, L_, L_, L_, L_, L_, L_, L_, L_,
    // 0x70-0x7F: p-z { | } ~ DEL
    L_, L_, L_, L_, L_, L_, L_, L_, L_, L_, L_, 0, 0, 0, 0, 0,
    // 0x80-0xFD: UTF-8 lead and continuation bytes are name bytes
    U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_,
    U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_,
    U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_,
    U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_,
    U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_,
    U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_,
    U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_,
    // 0xF0-0xFF: ... and 0xFE, 0xFF (never valid UTF-8) are white space
    U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, U_, F_, F_,
};

#undef S_
#undef D_
#undef H_
#undef L_
#undef U_
#undef F_

// ---------------------------------------------------------------------------
// Memory buffer accessor

CXML_DataBufAcc::CXML_DataBufAcc(const void* data, uint32_t size)
    : m_pData(static_cast<const uint8_t*>(data)), m_nSize(data ? size : 0) {}

// The object frees itself, so it must come from new and must not be touched after this call.
void CXML_DataBufAcc::Release() { delete this; }
bool CXML_DataBufAcc::IsEOF() { return m_bDelivered; }
uint32_t CXML_DataBufAcc::GetPosition() { return m_nPosition; }
// Data is handed out through whole blocks; this route delivers nothing.
uint32_t CXML_DataBufAcc::ReadNextBytes(void*, uint32_t) { return 0; }

// The caller's buffer is one single block: the first call returns true, the next returns false,
// and restart makes the same block available again. An empty buffer still yields true once, with a
// block size of 0.
bool CXML_DataBufAcc::ReadNextBlock(bool restart) {
    if (restart)
        m_bDelivered = false;
    if (m_bDelivered)
        return false;
    m_bDelivered = true;
    m_nPosition = m_nSize;
    return true;
}

const uint8_t* CXML_DataBufAcc::GetBlockBuffer() { return m_pData; }
// Zero until ReadNextBlock has delivered the block, so GetBlockBuffer is to be read only as far as
// this size allows.
uint32_t CXML_DataBufAcc::GetBlockSize() { return m_bDelivered ? m_nSize : 0; }
uint32_t CXML_DataBufAcc::GetBlockOffset() { return 0; }

// ---------------------------------------------------------------------------
// File stream accessor

CXML_DataStmAcc::CXML_DataStmAcc(IZV_FileRead* stream, uint32_t blockSize)
    : m_pStream(stream),
      m_nStreamSize(stream ? stream->GetSize() : 0),
      m_nBlockLimit(blockSize < 1 ? 1 : blockSize > kMaxBlockSize ? kMaxBlockSize : blockSize) {
    // A stream that cannot tell its size is treated as empty: ReadNextBlock then finds start 0 >=
    // size 0 and returns false without reading.
    if (m_nStreamSize == ZV_INVALID_POSITION)
        m_nStreamSize = 0;
}

// Frees the block buffer and leaves the stream alone; the stream stays the caller's and must
// outlive the accessor's reads.
CXML_DataStmAcc::~CXML_DataStmAcc() { ZV_Free(m_pBlock); }

void CXML_DataStmAcc::Release() { delete this; }

// True once the current block reaches the end of the stream, which is while that last block is
// still waiting to be consumed.
bool CXML_DataStmAcc::IsEOF() {
    return m_nBlockStart + m_nBlockSize >= m_nStreamSize;
}

uint32_t CXML_DataStmAcc::GetPosition() { return m_nBlockStart + m_nBlockSize; }
uint32_t CXML_DataStmAcc::ReadNextBytes(void*, uint32_t) { return 0; }

// Each block starts where the bytes really delivered last time ended, so a short read skips
// nothing. With 10 bytes and a limit of 4 the blocks are 0+4, 4+4 and 8+2; the next call has start
// 10 and returns false.
bool CXML_DataStmAcc::ReadNextBlock(bool restart) {
    if (!m_pStream)
        return false;
    uint32_t start = m_nBlockStart + m_nBlockSize;
    // Before the first successful start there is no previous block to continue from, so reading
    // begins at 0 even without restart.
    if (restart || !m_bStarted)
        start = 0;
    // At the end the last block's buffer, offset and size are left as they were.
    if (start >= m_nStreamSize)
        return false;
    uint32_t size = m_nStreamSize - start;
    if (size > m_nBlockLimit)
        size = m_nBlockLimit;
    if (!m_pBlock) {
        // The first block is the largest; one buffer serves the whole parse.
        m_pBlock = static_cast<uint8_t*>(ZV_Alloc(size));
        // Nothing has been recorded yet, so a later call begins at offset 0 again.
        if (!m_pBlock)
            return false;
        m_nBlockCapacity = size;
    }
    // Holds the read to what was really allocated, whatever size was worked out above.
    if (size > m_nBlockCapacity)
        size = m_nBlockCapacity;
    m_bStarted = true;
    m_nBlockStart = start;
    // The block holds what the stream really delivered, so a short read never
    // exposes stale bytes.
    const uint32_t read = m_pStream->ReadBlock(m_pBlock, start, size);
    // A count larger than requested is cut to the buffer. A count of 0 returns false with the
    // start already set, so the next call without restart tries the same offset again.
    m_nBlockSize = read > size ? size : read;
    return m_nBlockSize != 0;
}

const uint8_t* CXML_DataStmAcc::GetBlockBuffer() { return m_pBlock; }
uint32_t CXML_DataStmAcc::GetBlockSize() { return m_nBlockSize; }
uint32_t CXML_DataStmAcc::GetBlockOffset() { return m_nBlockStart; }

// ---------------------------------------------------------------------------
// Text builder

CXML_TextBuilder::~CXML_TextBuilder() { ZV_Free(m_pData); }

// Makes room for extra more bytes by rounding the need up to a multiple of a quarter of the
// capacity, at least 128. With size and capacity 1000 and extra 1, the step is 250 and the new
// capacity 1250; an empty builder asked for 10 bytes gets 128.
bool CXML_TextBuilder::Grow(uint32_t extra) {
    // Summed in 64 bits, since two 32-bit values could wrap and pass the limit test below.
    const uint64_t needed = static_cast<uint64_t>(m_nSize) + extra;
    if (needed > 0x7FFFFFFFu)
        return false;
    uint64_t step = m_nCapacity / 4;
    if (step < 128)
        step = 128;
    const uint64_t capacity = (needed + step - 1) / step * step;
    // Rounding up can pass the limit even when the need itself did not, so the result is tested
    // again before it is narrowed to 32 bits.
    if (capacity > 0x7FFFFFFFu)
        return false;
    // The result goes to a local first: when the call fails, m_pData still owns the old bytes and
    // the builder stays usable.
    void* grown = ZV_Realloc(m_pData, static_cast<size_t>(capacity));
    if (!grown)
        return false;
    m_pData = static_cast<uint8_t*>(grown);
    m_nCapacity = static_cast<uint32_t>(capacity);
    return true;
}

// Because this is noexcept, a null return makes the new expression yield null without running the
// constructor; NewNode depends on that for its null test.
void* CXML_ElementNode::operator new(size_t bytes) noexcept { return XML_AllocBlock(bytes); }
void CXML_ElementNode::operator delete(void* block) noexcept { XML_FreeBlock(block); }

// ---------------------------------------------------------------------------
// Lists

int32_t XML_ListGrownCapacity(int32_t count, int32_t capacity, int64_t needed, uint32_t entrySize) {
    // Growth is an eighth of the count, held between 4 and 1024 entries. A full list of 100 that
    // needs 101 gets a step of 12 and so 112 entries; an empty one gets 4.
    int32_t step = count / 8;
    if (step < 4)
        step = 4;
    if (step > 1024)
        step = 1024;
    int64_t grown = static_cast<int64_t>(capacity) + step;
    // A request for many entries at once can exceed the step, and then the need decides.
    if (grown < needed)
        grown = needed;
    const int64_t maxEntries = kXmlMaxListBytes / entrySize;
    if (grown > maxEntries)
        grown = maxEntries;
    // 0 means that the byte limit for a list leaves no room for the needed entries; callers treat
    // it as failure.
    return grown < needed ? 0 : static_cast<int32_t>(grown);
}

namespace {

// Gives a child list room for capacity entries (0: none can be had); false
// when out of memory, the list then left as it was.
bool ResizeList(void*& list, int32_t capacity, uint32_t entrySize) {
    if (capacity == 0)
        return false;
    // A list is one block, a header followed by its entries. Realloc moves them as raw bytes,
    // which suits the plain child entries; attributes are objects and go through ReserveAttributes
    // instead.
    void* block = ZV_Realloc(list, sizeof(CXML_ListHeader) + static_cast<size_t>(capacity) * entrySize);
    if (!block)
        return false;
    // A fresh block has no valid count yet, while a grown one brought its count along with the
    // copied bytes.
    if (!list)
        XML_ListHeader(block)->m_nCount = 0;
    XML_ListHeader(block)->m_nCapacity = capacity;
    list = block;
    return true;
}

}  // namespace

// Guarantees a free slot at index count but leaves the count alone; the caller stores the entry
// and raises it. A null list stands for an empty one with capacity 0.
bool XML_ListReserveOne(void*& list, uint32_t entrySize) {
    const int32_t count = XML_ListCount(list);
    const int32_t capacity = list ? XML_ListHeader(list)->m_nCapacity : 0;
    return count < capacity ||
           ResizeList(list, XML_ListGrownCapacity(count, capacity, static_cast<int64_t>(count) + 1, entrySize), entrySize);
}

// Unlike XML_ListReserveOne this adds no slack: with count 3, capacity 4 and extra 5 the list
// grows to exactly 8. When extra is 0 a null list stays null.
bool XML_ListReserveExact(void*& list, int32_t extra, uint32_t entrySize) {
    const int32_t count = XML_ListCount(list);
    const int32_t capacity = list ? XML_ListHeader(list)->m_nCapacity : 0;
    if (extra <= capacity - count)
        return true;
    const int64_t needed = static_cast<int64_t>(count) + extra;
    // The limit is tested in 64 bits first, so the narrowing cast on the next line cannot lose
    // anything.
    return needed <= static_cast<int64_t>(kXmlMaxListBytes / entrySize) &&
           ResizeList(list, static_cast<int32_t>(needed), entrySize);
}

namespace {

// Reserving is the one step that can fail, and it comes before the node is attached. On false the
// parent has not taken the node and the caller must still free it.
bool ListAppendChild(CXML_ElementNode* parent, void* node, int32_t kind) {
    if (!XML_ListReserveOne(CXML_Internal::ChildList(parent), sizeof(CXML_ChildEntry)))
        return false;
    CXML_Internal::AppendReservedChild(parent, node, kind);
    return true;
}

// Splits a qualified name at its first ':'.
void SplitQualified(CZV_ByteSpan qualified, CZV_ByteSpan& prefix, CZV_ByteSpan& name) {
    prefix = CZV_ByteSpan();
    name = qualified;
    // Also keeps a negative length from becoming a huge size_t in the memchr below.
    if (qualified.m_nLength <= 0 || !qualified.m_pData) {
        name = CZV_ByteSpan();
        return;
    }
    const void* colon = std::memchr(qualified.m_pData, ':', static_cast<size_t>(qualified.m_nLength));
    if (!colon)
        return;
    // For "svg:rect" at is 3, giving a prefix of 3 bytes and a name of 8 - 3 - 1 = 4. Later colons
    // stay in the name: "a:b:c" splits into "a" and "b:c".
    const int32_t at = static_cast<int32_t>(static_cast<const char*>(colon) - qualified.m_pData);
    prefix = CZV_ByteSpan(qualified.m_pData, at);
    name = CZV_ByteSpan(qualified.m_pData + at + 1, qualified.m_nLength - at - 1);
}

bool SpanEquals(const CZV_ByteText& text, CZV_ByteSpan span) {
    // A negative length counts as empty, and empty spans skip memcmp, so their pointer may be
    // null.
    const int32_t length = span.m_nLength > 0 ? span.m_nLength : 0;
    return text.GetLength() == length &&
           (length == 0 || std::memcmp(text.c_str(), span.m_pData, static_cast<size_t>(length)) == 0);
}

// A copy of a byte span; false when a non-empty span could not be copied.
bool CopySpan(CZV_ByteSpan span, CZV_ByteText& out) {
    // Leaves out untouched, so callers pass a newly made, empty text.
    if (span.m_nLength <= 0)
        return true;
    out = CZV_ByteText(span);
    // The span had at least one byte, so an empty copy can only mean that memory ran out.
    return !out.IsEmpty();
}

void FreeAttributes(CXML_ElementNode* element, void*& list) {
    CXML_Attribute* entries = XML_ListEntries<CXML_Attribute>(list);
    // The entries were built by placement new inside a raw block, so each destructor has to be run
    // by hand before the block goes.
    for (int32_t i = 0, n = XML_ListCount(list); i < n; ++i)
        entries[i].~CXML_Attribute();
    XML_FreeBlock(list);
    // A cleared pointer lets this run twice on one element, as happens when ~CXML_ElementNode
    // strips a child and later deletes it.
    list = nullptr;
    (void)element;
}

// Room for extra more attributes. The entries are objects, so a grown list
// is a new block they are moved into.
// A block for an attribute list of the given capacity whose count is set and
// whose entries are not made yet; from the pages when given.
inline void* NewAttributeList(int32_t count, int32_t capacity, CXML_PageAllocator* pages) {
    const size_t bytes = sizeof(CXML_ListHeader) + static_cast<size_t>(capacity) * sizeof(CXML_Attribute);
    void* block = pages ? pages->Alloc(bytes) : XML_AllocBlock(bytes);
    if (block) {
        // The count is stored ahead of the entries, so a caller passing a non-zero count must
        // construct that many before the list is read or freed.
        XML_ListHeader(block)->m_nCount = count;
        XML_ListHeader(block)->m_nCapacity = capacity;
    }
    return block;
}

bool ReserveAttributes(void*& list, int32_t extra, CXML_PageAllocator* pages = nullptr) {
    const int32_t count = XML_ListCount(list);
    const int32_t capacity = list ? XML_ListHeader(list)->m_nCapacity : 0;
    if (extra <= capacity - count)
        return true;
    const int32_t grown = XML_ListGrownCapacity(count, capacity, static_cast<int64_t>(count) + extra,
                                                sizeof(CXML_Attribute));
    if (grown == 0)
        return false;
    void* block = NewAttributeList(count, grown, pages);
    if (!block)
        return false;
    CXML_Attribute* from = XML_ListEntries<CXML_Attribute>(list);
    CXML_Attribute* to = XML_ListEntries<CXML_Attribute>(block);
    for (int32_t i = 0; i < count; ++i) {
        ::new (static_cast<void*>(to + i)) CXML_Attribute(static_cast<CXML_Attribute&&>(from[i]));
        // The moved-from object still needs its destructor, since the old block is released as raw
        // memory after the loop.
        from[i].~CXML_Attribute();
    }
    XML_FreeBlock(list);
    // Replaced only once the new block is complete; on the failure paths above, the old list is
    // intact. Pointers into the old block are stale from here on.
    list = block;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal tree access

CXML_ElementNode* CXML_Internal::NewNode(const CZV_ByteText& prefix, const CZV_ByteText& tag,
                                         CXML_PageAllocator* pages) {
    if (pages)
        return NewPagedNode(prefix, tag, *pages);
    CXML_ElementNode* node = new CXML_ElementNode();
    if (!node)
        return nullptr;
    if (!prefix.IsEmpty())
        node->m_prefix = prefix;
    if (!tag.IsEmpty())
        node->m_tag = tag;
    return node;
}

bool CXML_Internal::AppendElement(CXML_ElementNode* parent, CXML_ElementNode* child) {
    return ListAppendChild(parent, child, ZV_XML_CHILD_ELEMENT);
}

bool CXML_Internal::AppendTextNode(CXML_ElementNode* parent, CXML_TextNode* text) {
    return ListAppendChild(parent, text, ZV_XML_CHILD_TEXT);
}

bool CXML_Internal::SetAttribute(CXML_ElementNode* element, const CZV_ByteText& prefix,
                                 const CZV_ByteText& name, const CZV_WideText& value) {
    void*& list = element->m_pAttributes;
    CXML_Attribute* entries = XML_ListEntries<CXML_Attribute>(list);
    // An empty prefix matches whatever prefix an attribute has: setting "id" on an element whose
    // only attribute is x:id replaces the value of x:id and adds nothing.
    const bool anyPrefix = prefix.IsEmpty();
    for (int32_t i = 0, n = XML_ListCount(list); i < n; ++i) {
        CXML_Attribute& a = entries[i];
        if (XML_SameName(a.m_name, name) && (anyPrefix || XML_SameName(a.m_prefix, prefix))) {
            a.m_value = value;
            return true;
        }
    }
    if (!ReserveAttributes(list, 1))
        return false;
    // ReserveAttributes may have moved the list, so the header and the slot are fetched from list
    // again and not from entries.
    CXML_ListHeader* header = XML_ListHeader(list);
    CXML_Attribute* attribute =
        ::new (static_cast<void*>(XML_ListEntries<CXML_Attribute>(list) + header->m_nCount)) CXML_Attribute();
    ++header->m_nCount;
    attribute->m_prefix = prefix;
    attribute->m_name = name;
    attribute->m_value = value;
    return true;
}

// Fills an element that has no attributes yet in one step, without looking for duplicate names. An
// existing list is accepted only while its count is 0.
bool CXML_Internal::AdoptAttributes(CXML_ElementNode* element, CXML_Attribute* attributes, int32_t count,
                                    CXML_PageAllocator* pages) {
    if (count <= 0)
        return true;
    void*& list = element->m_pAttributes;
    if (list) {
        if (XML_ListCount(list) != 0 || !ReserveAttributes(list, count, pages))
            return false;
    } else {
        // The usual case, a new element: the list's first block, holding
        // just these (a parsed tree rarely gains attributes later).
        const int32_t capacity = XML_ListGrownCapacity(count, count, count, sizeof(CXML_Attribute)) ? count : 0;
        void* block = capacity ? NewAttributeList(0, capacity, pages) : nullptr;
        if (!block)
            return false;
        list = block;
    }
    CXML_Attribute* to = XML_ListEntries<CXML_Attribute>(list);
    for (int32_t i = 0; i < count; ++i) {
        CXML_Attribute* a = ::new (static_cast<void*>(to + i)) CXML_Attribute();
        CZV_TextOps::BufferOf(a->m_prefix) = CZV_TextOps::BufferOf(attributes[i].m_prefix);
        CZV_TextOps::BufferOf(a->m_name) = CZV_TextOps::BufferOf(attributes[i].m_name);
        CZV_TextOps::BufferOf(a->m_value) = CZV_TextOps::BufferOf(attributes[i].m_value);
    }
    // Set last, when all the entries exist; until then the list counts as empty.
    XML_ListHeader(list)->m_nCount = count;
    return true;
}

// ---------------------------------------------------------------------------
// CXML_ElementNode

CXML_ElementNode* CXML_ElementNode::NewElement(CZV_ByteSpan qualifiedName) {
    CZV_ByteSpan prefix, tag;
    SplitQualified(qualifiedName, prefix, tag);
    CZV_ByteText prefixText, tagText;
    // A failed copy gives no element at all, where going on would give one with a missing prefix
    // or tag.
    if (!CopySpan(prefix, prefixText) || !CopySpan(tag, tagText))
        return nullptr;
    return CXML_Internal::NewNode(prefixText, tagText);
}

// Frees the whole subtree but does not take the element out of a parent's list. It is meant for an
// element without a parent; children go with their root.
void CXML_ElementNode::Destroy() { delete this; }

CXML_ElementNode::~CXML_ElementNode() {
    FreeAttributes(this, m_pAttributes);
    // Free the subtree bottom-up through the parent links, so that no depth of
    // nesting can exhaust the stack: descend to a last child until an element
    // has nothing left, free it, and go back up. Last to first is the reverse
    // of the order of allocation, which the heap frees fastest.
    CXML_ElementNode* node = this;
    for (;;) {
        void* list = node->m_pChildren;
        if (XML_ListCount(list) > 0) {
            CXML_ListHeader* header = XML_ListHeader(list);
            // Lowering the count takes the entry out of the list before its node is freed, so no
            // list still names a freed node and every pass makes progress.
            const CXML_ChildEntry entry = XML_ListEntries<CXML_ChildEntry>(list)[--header->m_nCount];
            if (entry.m_nKind == ZV_XML_CHILD_TEXT) {
                delete static_cast<CXML_TextNode*>(entry.m_pNode);
            } else {
                CXML_ElementNode* child = static_cast<CXML_ElementNode*>(entry.m_pNode);
                FreeAttributes(child, child->m_pAttributes);
                // The climb back up relies on this link, so it is set here for each child on the
                // way down.
                child->m_pParent = node;
                node = child;
            }
            continue;
        }
        // Child lists grow through ZV_Realloc and are freed with its counterpart, while attribute
        // lists go back through XML_FreeBlock.
        ZV_Free(list);
        node->m_pChildren = nullptr;
        if (node == this)
            break;
        // Has to be read before the delete, which ends the life of the node holding it.
        CXML_ElementNode* up = node->m_pParent;
        delete node;   // nothing left below it: its destructor returns at once
        node = up;
    }
}

CXML_ElementNode* CXML_ElementNode::GetParent() const { return m_pParent; }
CZV_ByteSpan CXML_ElementNode::GetPrefix() const { return m_prefix; }
CZV_ByteSpan CXML_ElementNode::GetTag() const { return m_tag; }

CZV_ByteText CXML_ElementNode::GetTagName(bool qualified) const {
    if (!qualified || m_prefix.IsEmpty())
        return m_tag;
    CZV_ByteText name(m_prefix, CZV_ByteSpan(":", 1));
    // The text contains at least the colon, so being empty means the allocation failed.
    if (name.IsEmpty())
        return name;
    const int32_t length = name.GetLength();
    name += m_tag;
    // An append that failed shows up only in the length: "svg:" has 4 bytes and adding "rect" must
    // give 8.
    if (name.GetLength() != length + m_tag.GetLength())
        return CZV_ByteText();   // out of memory: empty rather than a cut name
    return name;
}

// On true the child belongs to this element and is freed with it; on false the caller keeps it. A
// child that already has a parent is refused, because two lists would then free it.
bool CXML_ElementNode::AppendChild(CXML_ElementNode* child) {
    if (!child || child == this || child->m_pParent)
        return false;
    // Adopting the root above this element would make a cycle.
    const CXML_ElementNode* top = this;
    while (top->m_pParent)
        top = top->m_pParent;
    // The child has no parent, so it can lie above this element only as the very top; comparing
    // the root is enough.
    if (top == child)
        return false;
    return CXML_Internal::AppendElement(this, child);
}

bool CXML_ElementNode::AppendText(const CZV_WideText& text) {
    // Empty text is refused, so this call adds no text node without content.
    if (text.IsEmpty())
        return false;
    CXML_TextNode* node = new CXML_TextNode();
    if (!node)
        return false;
    node->m_text = text;
    if (!CXML_Internal::AppendTextNode(this, node)) {
        // The list did not take the node, so it is still owned here.
        delete node;
        return false;
    }
    return true;
}

int32_t CXML_ElementNode::CountChildren() const { return XML_ListCount(m_pChildren); }

int32_t CXML_ElementNode::GetChildKind(int32_t index) const {
    // GetElement and GetText lean on this range check: the 0 returned for a bad index matches
    // neither kind they ask for, so they return null before indexing.
    if (index < 0 || index >= CountChildren())
        return 0;
    return XML_ListEntries<CXML_ChildEntry>(m_pChildren)[index].m_nKind;
}

CXML_ElementNode* CXML_ElementNode::GetElement(int32_t index) const {
    if (GetChildKind(index) != ZV_XML_CHILD_ELEMENT)
        return nullptr;
    return static_cast<CXML_ElementNode*>(XML_ListEntries<CXML_ChildEntry>(m_pChildren)[index].m_pNode);
}

CXML_TextNode* CXML_ElementNode::GetText(int32_t index) const {
    if (GetChildKind(index) != ZV_XML_CHILD_TEXT)
        return nullptr;
    return static_cast<CXML_TextNode*>(XML_ListEntries<CXML_ChildEntry>(m_pChildren)[index].m_pNode);
}

// Looks at direct children only, and n counts matches from 0, not positions. Among the children a,
// text, b, a, the tag "a" with n = 1 finds the last one. An empty prefix accepts any prefix.
CXML_ElementNode* CXML_ElementNode::FindChildElement(CZV_ByteSpan prefix, CZV_ByteSpan tag,
                                                     int32_t n) const {
    if (n < 0)
        return nullptr;
    const CXML_ChildEntry* entries = XML_ListEntries<CXML_ChildEntry>(m_pChildren);
    for (int32_t i = 0, count = CountChildren(); i < count; ++i) {
        if (entries[i].m_nKind != ZV_XML_CHILD_ELEMENT)
            continue;
        CXML_ElementNode* child = static_cast<CXML_ElementNode*>(entries[i].m_pNode);
        if (!SpanEquals(child->m_tag, tag))
            continue;
        if (!prefix.IsEmpty() && !SpanEquals(child->m_prefix, prefix))
            continue;
        if (n-- == 0)
            return child;
    }
    return nullptr;
}

int32_t CXML_ElementNode::CountAttributes() const { return XML_ListCount(m_pAttributes); }

// The pointer leads into the list block, so adding an attribute, which may move the list, can
// leave it dangling.
const CXML_Attribute* CXML_ElementNode::GetAttributeAt(int32_t index) const {
    if (index < 0 || index >= CountAttributes())
        return nullptr;
    return XML_ListEntries<CXML_Attribute>(m_pAttributes) + index;
}

bool CXML_ElementNode::HasAttribute(CZV_ByteSpan qualifiedName) const {
    CZV_WideText ignored;
    return GetAttribute(qualifiedName, ignored);
}

bool CXML_ElementNode::GetAttribute(CZV_ByteSpan qualifiedName, CZV_WideText& value) const {
    CZV_ByteSpan prefix, name;
    SplitQualified(qualifiedName, prefix, name);
    return GetAttribute(prefix, name, value);
}

// Returns the first match in list order and leaves value untouched when there is none.
bool CXML_ElementNode::GetAttribute(CZV_ByteSpan prefix, CZV_ByteSpan name, CZV_WideText& value) const {
    const CXML_Attribute* entries = XML_ListEntries<CXML_Attribute>(m_pAttributes);
    for (int32_t i = 0, n = CountAttributes(); i < n; ++i) {
        const CXML_Attribute* a = entries + i;
        if (SpanEquals(a->m_name, name) && (prefix.IsEmpty() || SpanEquals(a->m_prefix, prefix))) {
            value = a->m_value;
            return true;
        }
    }
    return false;
}

// A missing attribute and one with an empty value both give empty text; HasAttribute tells them
// apart.
CZV_WideText CXML_ElementNode::GetAttribute(CZV_ByteSpan qualifiedName) const {
    CZV_WideText value;
    GetAttribute(qualifiedName, value);
    return value;
}

bool CXML_ElementNode::GetAttributeInteger(CZV_ByteSpan qualifiedName, int32_t& value) const {
    CZV_WideText text;
    if (!GetAttribute(qualifiedName, text))
        return false;
    // Reached for any attribute that is present, so true says that it exists, not that its text is
    // a number.
    value = ZV_DecimalValue(CZV_WideSpan(text));
    return true;
}

void CXML_ElementNode::SetAttribute(CZV_ByteSpan qualifiedName, const CZV_WideText& value) {
    CZV_ByteSpan prefix, name;
    SplitQualified(qualifiedName, prefix, name);
    // Replacing needs no new memory; only a new attribute copies the names.
    CXML_Attribute* entries = XML_ListEntries<CXML_Attribute>(m_pAttributes);
    for (int32_t i = 0, n = CountAttributes(); i < n; ++i) {
        CXML_Attribute* a = entries + i;
        if (SpanEquals(a->m_name, name) && (prefix.IsEmpty() || SpanEquals(a->m_prefix, prefix))) {
            a->m_value = value;
            return;
        }
    }
    CZV_ByteText prefixText, nameText;
    // Out of memory: returns with the attributes unchanged, and the caller gets no sign of it.
    if (!CopySpan(prefix, prefixText) || !CopySpan(name, nameText))
        return;
    CXML_Internal::SetAttribute(this, prefixText, nameText, value);
}

void CXML_ElementNode::SetAttributeInteger(CZV_ByteSpan qualifiedName, int32_t value) {
    // The longest result, "-2147483648", takes 11 units, so 12 are enough.
    char16_t digits[12];
    int32_t at = 12;
    // Work on the magnitude as unsigned so that INT32_MIN has one too.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Digits come out lowest first and are written from the end of the buffer backwards. For -205
    // they are 5, 0, 2, then the sign, leaving at = 8 and a length of 4. The test at the bottom
    // makes 0 produce one digit.
    do {
        digits[--at] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        digits[--at] = u'-';
    CZV_WideText text(digits + at, 12 - at);
    if (text.IsEmpty())
        return;   // out of memory: the attribute is left as it was
    SetAttribute(qualifiedName, text);
}

// ---------------------------------------------------------------------------
// Parse entry points

CXML_ElementNode* CXML_ParseBuffer(const void* data, uint32_t size) {
    // The accessor keeps the pointer and copies nothing, so data must stay valid until the parse
    // is done.
    CXML_DataBufAcc* accessor = new CXML_DataBufAcc(data, size);
    if (!accessor)
        return nullptr;
    CXML_ElementNode* root = XML_ParseAccessor(accessor);
    accessor->Release();
    return root;
}

// Also reached by the tests (zv_test_access.h), with small blocks.
CXML_ElementNode* CXML_ParseStream(IZV_FileRead* stream, uint32_t blockSize);

CXML_ElementNode* CXML_ParseStream(IZV_FileRead* stream) {
    return CXML_ParseStream(stream, CXML_DataStmAcc::kMaxBlockSize);
}

CXML_ElementNode* CXML_ParseStream(IZV_FileRead* stream, uint32_t blockSize) {
    if (!stream)
        return nullptr;
    CXML_DataStmAcc* accessor = new CXML_DataStmAcc(stream, blockSize);
    if (!accessor)
        return nullptr;
    CXML_ElementNode* root = XML_ParseAccessor(accessor);
    // Frees the accessor and its block buffer whether or not a root came back; the stream itself
    // is not closed or released here.
    accessor->Release();
    return root;
}
