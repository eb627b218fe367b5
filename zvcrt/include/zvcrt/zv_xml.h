// zv_xml.h - XML element tree, lenient parser and the fixed-form writer.
//
// Names, prefixes and attribute names are byte texts kept exactly as in the
// input (UTF-8, not decoded); attribute values and character data are UTF-16.
// The parser never reports errors other than by returning no element or a
// partial tree. The writer emits: no declaration, no indentation, CR LF after
// every element.
#ifndef ZVCRT_ZV_XML_H
#define ZVCRT_ZV_XML_H

#include "zvcrt/zv_basic.h"
#include "zvcrt/zv_stream.h"

class CXML_ElementNode;
class CXML_TextNode;

enum : int32_t {
    ZV_XML_CHILD_ELEMENT = 1,
    ZV_XML_CHILD_TEXT = 2,
};

class CXML_Attribute : public CZV_Object {
public:
    CZV_ByteText m_prefix;
    CZV_ByteText m_name;
    CZV_WideText m_value;
};

class CXML_TextNode : public CZV_Object {
public:
    CZV_WideText m_text;   // never empty in a parsed tree
};

class CXML_ElementNode : public CZV_Object {
public:
    // A new root element; the name is split at its first ':' into prefix and
    // tag. nullptr when out of memory.
    static CXML_ElementNode* NewElement(CZV_ByteSpan qualifiedName);
    // Destroys attributes, children and the subtree, then the element itself.
    // Works without recursion, so any depth is safe.
    void Destroy();

    CXML_ElementNode* GetParent() const;
    CZV_ByteSpan GetPrefix() const;
    CZV_ByteSpan GetTag() const;
    // prefix ":" tag when qualified and the prefix is not empty, else the tag.
    CZV_ByteText GetTagName(bool qualified) const;

    // Sets the child's parent and appends it as kind 1; this element then owns
    // it. false (child not adopted) when out of memory, or when child is null,
    // already has a parent, or is this element or the root above it.
    bool AppendChild(CXML_ElementNode* child);
    // Appends a text node holding a copy of text (nothing for an empty text).
    // true when a node was appended.
    bool AppendText(const CZV_WideText& text);

    int32_t CountChildren() const;                 // both kinds
    int32_t GetChildKind(int32_t index) const;     // 1, 2, or 0 out of range
    CXML_ElementNode* GetElement(int32_t index) const;   // none for text / out of range
    CXML_TextNode* GetText(int32_t index) const;         // none for element / out of range
    // n-th (from 0) child element whose tag equals tag exactly and whose
    // prefix equals prefix; an empty prefix matches any prefix.
    CXML_ElementNode* FindChildElement(CZV_ByteSpan prefix, CZV_ByteSpan tag, int32_t n = 0) const;

    int32_t CountAttributes() const;
    // none out of range; valid until an attribute is added to this element.
    const CXML_Attribute* GetAttributeAt(int32_t index) const;
    // Matching: qualified name split at its first ':'; the name must equal
    // exactly; an empty given prefix matches any prefix. First match wins.
    bool HasAttribute(CZV_ByteSpan qualifiedName) const;
    // true and the value when one matches; false and value untouched otherwise.
    bool GetAttribute(CZV_ByteSpan qualifiedName, CZV_WideText& value) const;
    bool GetAttribute(CZV_ByteSpan prefix, CZV_ByteSpan name, CZV_WideText& value) const;
    CZV_WideText GetAttribute(CZV_ByteSpan qualifiedName) const;   // empty when none
    // Decimal value of the text (0 for empty) and true; false when none matches.
    bool GetAttributeInteger(CZV_ByteSpan qualifiedName, int32_t& value) const;
    // Replaces the first match's value or appends a new attribute; a new
    // attribute that cannot be allocated is left out.
    void SetAttribute(CZV_ByteSpan qualifiedName, const CZV_WideText& value);
    void SetAttributeInteger(CZV_ByteSpan qualifiedName, int32_t value);

    // Writes the element and its subtree (no recursion, any depth); nothing
    // when stream is null. true when the stream took every byte.
    bool OutputStream(IZV_StreamWrite* stream) const;

    ~CXML_ElementNode();   // prefer Destroy(); both free the whole subtree

    // Elements live in the tree's own blocks (a parse cuts them from pages);
    // nullptr when out of memory.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

private:
    CXML_ElementNode() = default;
    CXML_ElementNode(const CXML_ElementNode&) = delete;
    CXML_ElementNode& operator=(const CXML_ElementNode&) = delete;
    friend struct CXML_Internal;
    // Private representation; the implementation owns it.
    CXML_ElementNode* m_pParent = nullptr;
    CZV_ByteText m_prefix;
    CZV_ByteText m_tag;
    void* m_pAttributes = nullptr;    // list of CXML_Attribute, held in place
    void* m_pChildren = nullptr;      // list of (node, kind)
    int32_t m_nIndexInParent = -1;    // position in the parent's children, -1 for a root
};

// Parse entry points: the root element, owned by the caller, or nullptr.
CXML_ElementNode* CXML_ParseBuffer(const void* data, uint32_t size);
CXML_ElementNode* CXML_ParseStream(IZV_FileRead* stream);

#endif  // ZVCRT_ZV_XML_H
