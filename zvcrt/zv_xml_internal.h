// zv_xml_internal.h - pieces shared by the XML tree, parser and writer: the
// byte classes, the block accessors, the reader, the text builder and the
// child and attribute lists. Not part of the public runtime interface.
#ifndef ZVCRT_ZV_XML_INTERNAL_H
#define ZVCRT_ZV_XML_INTERNAL_H

#include "zvcrt/zv_xml.h"
#include "zv_pages.h"
#include "zv_text_internal.h"

#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// Byte classes. One table of 256 entries, one bit per class.

enum : uint8_t {
    XML_CC_SPACE = 0x01,       // 0x00-0x20, 0xFE, 0xFF
    XML_CC_DIGIT = 0x02,       // 0-9
    XML_CC_NAMESTART = 0x04,   // : A-Z a-z _ 0x80-0xFD
    XML_CC_NAME = 0x08,        // - . 0-9 A-Z a-z _ 0x80-0xFD (not ':')
    XML_CC_HEX = 0x10,         // 0-9 a-f A-F
    XML_CC_TEXTSTOP = 0x20,    // content bytes that leave the plain ASCII run: < & 0x80-0xFF
    XML_CC_VALUESTOP = 0x40,   // value bytes that leave the plain ASCII run: " & ' 0x80-0xFF
};

extern const uint8_t g_XML_CharClass[256];

inline bool XML_Is(uint8_t byte, uint8_t classes) { return (g_XML_CharClass[byte] & classes) != 0; }

// ---------------------------------------------------------------------------
// Block accessors: the parser's view of its input as a sequence of blocks.
// Slot order is part of the contract.

class IZV_BufferRead : public IZV_StreamRead {
public:
    // 0 Release: destroys the accessor and its block memory.
    // 1 IsEOF: true when no further block exists.
    // 2 GetPosition: offset just past the current block.
    // 3 ReadNextBytes: always 0 (not offered).
    virtual bool ReadNextBlock(bool restart) = 0;      // 4: true when a new current block was produced
    virtual const uint8_t* GetBlockBuffer() = 0;       // 5: the current block's bytes
    virtual uint32_t GetBlockSize() = 0;               // 6
    virtual uint32_t GetBlockOffset() = 0;             // 7: offset of the current block in the input
    virtual ~IZV_BufferRead() = default;               // 8
};

// One block: the whole memory buffer (not copied, not owned).
class CXML_DataBufAcc : public IZV_BufferRead, public CZV_Object {
public:
    CXML_DataBufAcc(const void* data, uint32_t size);
    void Release() override;
    bool IsEOF() override;
    uint32_t GetPosition() override;
    uint32_t ReadNextBytes(void* buffer, uint32_t count) override;
    bool ReadNextBlock(bool restart) override;
    const uint8_t* GetBlockBuffer() override;
    uint32_t GetBlockSize() override;
    uint32_t GetBlockOffset() override;

private:
    const uint8_t* m_pData;
    uint32_t m_nSize;
    uint32_t m_nPosition = 0;
    bool m_bDelivered = false;
};

// Blocks of at most blockSize (1..32768) bytes read from a file stream (not
// owned; the caller releases it). One block buffer, allocated on first use.
class CXML_DataStmAcc : public IZV_BufferRead, public CZV_Object {
public:
    static constexpr uint32_t kMaxBlockSize = 32768;
    explicit CXML_DataStmAcc(IZV_FileRead* stream, uint32_t blockSize = kMaxBlockSize);
    ~CXML_DataStmAcc() override;
    void Release() override;
    bool IsEOF() override;
    uint32_t GetPosition() override;
    uint32_t ReadNextBytes(void* buffer, uint32_t count) override;
    bool ReadNextBlock(bool restart) override;
    const uint8_t* GetBlockBuffer() override;
    uint32_t GetBlockSize() override;
    uint32_t GetBlockOffset() override;

private:
    IZV_FileRead* m_pStream;
    uint32_t m_nStreamSize;
    uint32_t m_nBlockLimit;
    uint8_t* m_pBlock = nullptr;
    uint32_t m_nBlockCapacity = 0;
    uint32_t m_nBlockStart = 0;
    uint32_t m_nBlockSize = 0;
    bool m_bStarted = false;
};

// ---------------------------------------------------------------------------
// Growable byte buffer. When it lacks room it grows to the needed size
// rounded up to a multiple of its step (a quarter of the capacity, at least
// 128 bytes). A failed growth leaves the contents as they were.

class CXML_TextBuilder {
public:
    CXML_TextBuilder() = default;
    ~CXML_TextBuilder();
    CXML_TextBuilder(const CXML_TextBuilder&) = delete;
    CXML_TextBuilder& operator=(const CXML_TextBuilder&) = delete;

    // Room for extra more bytes; false when memory runs out.
    bool Reserve(uint32_t extra) {
        return extra <= m_nCapacity - m_nSize || Grow(extra);
    }
    bool Append(const void* bytes, uint32_t count) {
        if (!Reserve(count))
            return false;
        if (count)
            std::memcpy(m_pData + m_nSize, bytes, count);
        m_nSize += count;
        return true;
    }
    bool AppendByte(uint8_t byte) {
        if (m_nSize == m_nCapacity && !Grow(1))
            return false;
        m_pData[m_nSize++] = byte;
        return true;
    }
    bool AppendUnit(char16_t unit) {
        if (m_nCapacity - m_nSize < 2 && !Grow(2))
            return false;
        std::memcpy(m_pData + m_nSize, &unit, 2);
        m_nSize += 2;
        return true;
    }
    // Writable end after Reserve; Commit adds what was written there.
    uint8_t* End() { return m_pData + m_nSize; }
    void Commit(uint32_t count) { m_nSize += count; }

    void Clear() { m_nSize = 0; }
    void Truncate(uint32_t size) { if (size < m_nSize) m_nSize = size; }
    const uint8_t* Data() const { return m_pData; }
    uint32_t Size() const { return m_nSize; }
    uint32_t Capacity() const { return m_nCapacity; }

private:
    bool Grow(uint32_t extra);
    uint8_t* m_pData = nullptr;
    uint32_t m_nSize = 0;
    uint32_t m_nCapacity = 0;
};

// ---------------------------------------------------------------------------
// Lists of children and attributes: one block, a count and capacity followed
// by the entries. They grow, when full, to the larger of the needed count and
// capacity + clamp(count / 8, 4, 1024); a list holds at most 2^28 bytes of
// entries. Children are (node, kind) pairs; attributes are held in the list
// itself, so a pointer to one stays valid until an attribute is added.

struct CXML_ChildEntry {
    void* m_pNode;
    int32_t m_nKind;
};

struct CXML_ListHeader {
    int32_t m_nCount;
    int32_t m_nCapacity;
};

constexpr uint32_t kXmlMaxListBytes = 1u << 28;

// The capacity a list of count entries (capacity as given) grows to so that
// it holds needed entries; 0 when that would pass the size limit.
int32_t XML_ListGrownCapacity(int32_t count, int32_t capacity, int64_t needed, uint32_t entrySize);

// Makes room for one more child entry; false when out of memory or at the
// size limit (the list is then left as it was).
bool XML_ListReserveOne(void*& list, uint32_t entrySize);
// Makes room for exactly extra more child entries where there is less; false
// as for XML_ListReserveOne.
bool XML_ListReserveExact(void*& list, int32_t extra, uint32_t entrySize);

template <typename T>
inline T* XML_ListEntries(void* list) {
    return list ? reinterpret_cast<T*>(static_cast<char*>(list) + sizeof(CXML_ListHeader)) : nullptr;
}
inline int32_t XML_ListCount(const void* list) {
    return list ? static_cast<const CXML_ListHeader*>(list)->m_nCount : 0;
}
inline CXML_ListHeader* XML_ListHeader(void* list) { return static_cast<CXML_ListHeader*>(list); }

// Two names are equal when they share a buffer or hold the same bytes.
inline bool XML_SameName(const CZV_ByteText& a, const CZV_ByteText& b) {
    return CZV_TextOps::BufferOf(const_cast<CZV_ByteText&>(a)) == CZV_TextOps::BufferOf(const_cast<CZV_ByteText&>(b)) ||
           a.Equals(b);
}

// ---------------------------------------------------------------------------
// Blocks of the tree: elements, attribute lists and parsed values are cut
// from pages (zv_pages.h), which saves the heap most of its work.

inline void* XML_AllocBlock(size_t bytes) { return ZV_AllocBlock(bytes); }
inline void XML_FreeBlock(void* block) { ZV_FreeBlock(block); }
using CXML_PageAllocator = CZV_PageAllocator;

// ---------------------------------------------------------------------------
// Tree access for the parser and writer.

struct CXML_Internal {
    // A new element with the given name texts (shared, not copied), from the
    // pages when given; nullptr when out of memory.
    static CXML_ElementNode* NewNode(const CZV_ByteText& prefix, const CZV_ByteText& tag,
                                     CXML_PageAllocator* pages = nullptr);
    // NewNode from the pages, inline: the parser makes one for every element.
    static ZV_ALWAYS_INLINE CXML_ElementNode* NewPagedNode(const CZV_ByteText& prefix, const CZV_ByteText& tag,
                                                           CXML_PageAllocator& pages) {
        void* block = pages.Alloc(sizeof(CXML_ElementNode));
        if (!block)
            return nullptr;
        CXML_ElementNode* node = ::new (block) CXML_ElementNode();
        Share(node->m_prefix, prefix);
        Share(node->m_tag, tag);
        return node;
    }
    // Appends without the ownership checks of AppendChild (the parser only
    // appends fresh roots); false when out of memory.
    static bool AppendElement(CXML_ElementNode* parent, CXML_ElementNode* child);
    // AppendElement, inline while the list has room.
    static ZV_ALWAYS_INLINE bool AppendNewElement(CXML_ElementNode* parent, CXML_ElementNode* child) {
        void* list = parent->m_pChildren;
        if (!list || XML_ListHeader(list)->m_nCount == XML_ListHeader(list)->m_nCapacity)
            return AppendElement(parent, child);
        AppendReservedChild(parent, child, ZV_XML_CHILD_ELEMENT);
        return true;
    }
    static bool AppendTextNode(CXML_ElementNode* parent, CXML_TextNode* text);
    // Room for count more children, exactly; false when out of memory.
    static bool ReserveChildren(CXML_ElementNode* parent, int32_t count) {
        return XML_ListReserveExact(parent->m_pChildren, count, sizeof(CXML_ChildEntry));
    }
    // Appends a child of either kind where ReserveChildren made room.
    static ZV_ALWAYS_INLINE void AppendReservedChild(CXML_ElementNode* parent, void* node, int32_t kind) {
        CXML_ListHeader* header = XML_ListHeader(parent->m_pChildren);
        CXML_ChildEntry& entry = XML_ListEntries<CXML_ChildEntry>(parent->m_pChildren)[header->m_nCount];
        entry.m_pNode = node;
        entry.m_nKind = kind;
        if (kind == ZV_XML_CHILD_ELEMENT) {
            static_cast<CXML_ElementNode*>(node)->m_pParent = parent;
            static_cast<CXML_ElementNode*>(node)->m_nIndexInParent = header->m_nCount;
        }
        ++header->m_nCount;
    }
    // Sets or replaces an attribute by prefix and name; false when out of memory.
    static bool SetAttribute(CXML_ElementNode* element, const CZV_ByteText& prefix,
                             const CZV_ByteText& name, const CZV_WideText& value);
    // Takes count attributes (distinct names, in order) into an element that
    // has none yet, growing its list once: their texts pass to the element
    // in one copy each and the sources end without being destroyed (their
    // storage is raw afterwards). false when out of memory (then they are
    // left out and the sources keep their texts).
    static bool AdoptAttributes(CXML_ElementNode* element, CXML_Attribute* attributes, int32_t count,
                                CXML_PageAllocator* pages = nullptr);
    static CXML_ElementNode* Parent(const CXML_ElementNode* e) { return e->m_pParent; }
    static CZV_ByteText& TagOf(CXML_ElementNode* e) { return e->m_tag; }
    static CZV_ByteText& PrefixOf(CXML_ElementNode* e) { return e->m_prefix; }
    static int32_t IndexInParent(const CXML_ElementNode* e) { return e->m_nIndexInParent; }
    static void* Children(const CXML_ElementNode* e) { return e->m_pChildren; }
    static void*& ChildList(CXML_ElementNode* e) { return e->m_pChildren; }
    static void* Attributes(const CXML_ElementNode* e) { return e->m_pAttributes; }

private:
    // to, empty, shares from's buffer.
    static ZV_ALWAYS_INLINE void Share(CZV_ByteText& to, const CZV_ByteText& from) {
        CZV_TextBufferHeader* buffer = CZV_TextOps::BufferOf(const_cast<CZV_ByteText&>(from));
        if (buffer)
            ++buffer->m_nRefs;
        CZV_TextOps::BufferOf(to) = buffer;
    }
};

// Parses one element through an accessor (not disposed here).
CXML_ElementNode* XML_ParseAccessor(IZV_BufferRead* accessor);

#endif  // ZVCRT_ZV_XML_INTERNAL_H
