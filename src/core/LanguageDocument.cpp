// A parse of the whole language file costs far more than the few texts a
// start-up asks for. The parser reads front to back and never takes back an
// element it made: every element whose start tag ends before the point
// where the input stops is made, with its attributes and in its place, as
// the whole file's parse makes it; only the last element made may have been
// cut short. So the texts are looked up in the document of the file's start
// and taken from there when the entry, its section and the root are not that
// last element; whatever the start cannot tell is asked of the whole file.
#include "LanguageDocument.h"

#include "LanguageCore.h"
#include "zvcrt/zv_xml.h"

namespace {

// The element made last: the last child element, downwards from root.
const CXML_ElementNode* LastElement(const CXML_ElementNode* root) {
    const CXML_ElementNode* node = root;
    while (node) {
        const CXML_ElementNode* child = nullptr;
        for (int32_t i = node->CountChildren() - 1; i >= 0 && !child; --i)
            child = node->GetElement(i);
        if (!child)
            break;
        node = child;
    }
    return node;
}

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace

uint32_t LanguageStartLength(const char* data, uint32_t size, const int32_t* ids, int32_t count) {
    constexpr int32_t kMaxIds = 32;
    if (!data || !ids || count < 1 || count > kMaxIds)
        return size;
    CZV_WideText texts[kMaxIds];
    bool seen[kMaxIds] = {};
    for (int32_t i = 0; i < count; ++i)
        texts[i] = FormatDecimal(ids[i]);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    // Quoted values in plain digits (a sign allowed) that name an identifier:
    // the first of each. The end of the last of them bounds the entries.
    int32_t missing = count;
    uint32_t at = 0;
    uint32_t last = 0;
    while (missing > 0 && at < size) {
        const uint8_t quote = bytes[at++];
        if (quote != '"' && quote != '\'')
            continue;
        uint32_t end = at;
        if (end < size && bytes[end] == '-')
            ++end;
        while (end < size && IsDigit(bytes[end]) && end - at < 12)
            ++end;
        if (end >= size || bytes[end] != quote || end == at)
            continue;
        const int32_t length = static_cast<int32_t>(end - at);
        for (int32_t i = 0; i < count; ++i) {
            if (seen[i] || texts[i].GetLength() != length)
                continue;
            bool same = true;
            for (int32_t k = 0; k < length && same; ++k)
                same = texts[i][k] == static_cast<char16_t>(bytes[at + k]);
            if (same) {
                seen[i] = true;
                --missing;
            }
        }
        last = end + 1;
        at = end + 1;
    }
    if (missing > 0)
        return size;
    // Past the next start tag's first name byte: that element is the one
    // the start ends in, not the entry.
    for (uint32_t i = last; i + 1 < size; ++i) {
        if (bytes[i] != '<')
            continue;
        const uint8_t next = bytes[i + 1];
        if (next != '/' && next != '!' && next != '?' && next > ' ')
            return i + 2;
    }
    return size;
}

CBL_LanguageDocument::~CBL_LanguageDocument() { Clear(); }

void CBL_LanguageDocument::Clear() {
    if (m_pData)
        ZV_Free(m_pData);
    m_pData = nullptr;
    m_nSize = 0;
    if (m_pDocument)
        m_pDocument->Destroy();
    m_pDocument = nullptr;
    if (m_pStart)
        m_pStart->Destroy();
    m_pStart = nullptr;
    m_pStartLast = nullptr;
    m_bParsed = false;
}

bool CBL_LanguageDocument::Adopt(char* data, uint32_t size, const int32_t* expectedIds, int32_t count) {
    Clear();
    m_nExpected = 0;
    for (int32_t i = 0; expectedIds && i < count && m_nExpected < kMaxExpected; ++i) {
        CExpected& expected = m_expected[m_nExpected++];
        expected.m_nId = expectedIds[i];
        expected.m_idText = FormatDecimal(expectedIds[i]);
        expected.m_pEntry = nullptr;
    }
    if (!data || size == 0) {
        if (data)
            ZV_Free(data);
        return false;
    }
    m_pData = data;
    m_nSize = size;
    const uint32_t start = LanguageStartLength(data, size, expectedIds, m_nExpected);
    if (start < size)
        m_pStart = CXML_ParseBuffer(data, start);
    if (m_pStart) {
        m_pStartLast = LastElement(m_pStart);
        FindExpectedEntries();
    } else {
        ParseWhole();
    }
    return true;
}

void CBL_LanguageDocument::ParseWhole() {
    if (m_bParsed)
        return;
    if (m_pData)
        m_pDocument = CXML_ParseBuffer(m_pData, m_nSize);
    m_bParsed = true;
    if (m_pData)
        ZV_Free(m_pData);
    m_pData = nullptr;
    if (m_pStart)
        m_pStart->Destroy();
    m_pStart = nullptr;
    m_pStartLast = nullptr;
    FindExpectedEntries();
}

void CBL_LanguageDocument::FindExpectedEntries() {
    for (int32_t i = 0; i < m_nExpected; ++i)
        m_expected[i].m_pEntry = nullptr;
    // The start's entries count only when they are not the element that the
    // start may have cut short (which has no children: a root or a section
    // that is that element holds no entries).
    const CXML_ElementNode* root = m_bParsed ? m_pDocument : m_pStart;
    const CXML_ElementNode* cut = m_bParsed ? nullptr : m_pStartLast;
    const CXML_ElementNode* strings = FindStringsSection(root);
    if (!strings)
        return;
    int32_t missing = m_nExpected;
    const int32_t children = strings->CountChildren();
    CZV_WideText entryId;
    for (int32_t c = 0; c < children && missing > 0; ++c) {
        const CXML_ElementNode* entry = strings->GetElement(c);
        if (!entry || entry == cut)
            continue;   // character data between entries, or the last element of the start
        if (!entry->GetAttribute(CZV_ByteSpan("id", 2), entryId))
            continue;
        for (int32_t i = 0; i < m_nExpected; ++i) {
            CExpected& expected = m_expected[i];
            if (!expected.m_pEntry && entryId.Equals(expected.m_idText)) {
                expected.m_pEntry = entry;
                --missing;
            }
        }
    }
}

int32_t CBL_LanguageDocument::ExpectedSlot(int32_t id) const {
    for (int32_t i = 0; i < m_nExpected; ++i) {
        if (m_expected[i].m_nId == id)
            return i;
    }
    return -1;
}

bool CBL_LanguageDocument::HasDocument() {
    // A root that is not the last element made had its start tag ended:
    // the whole file's parse makes it too.
    if (!m_bParsed && m_pStart && m_pStart != m_pStartLast)
        return true;
    ParseWhole();
    return m_pDocument != nullptr;
}

CZV_WideText CBL_LanguageDocument::LookupString(int32_t id) {
    const int32_t slot = ExpectedSlot(id);
    // An entry found in the start is the whole file's first one; anything
    // the start could not tell is asked of the whole file.
    if (!m_bParsed && slot >= 0 && m_expected[slot].m_pEntry)
        return StringEntryText(m_expected[slot].m_pEntry);
    ParseWhole();
    if (slot >= 0)
        return StringEntryText(m_expected[slot].m_pEntry);
    return LookupStringText(m_pDocument, id);
}

const CXML_ElementNode* CBL_LanguageDocument::Document() {
    ParseWhole();
    return m_pDocument;
}
