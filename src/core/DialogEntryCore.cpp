// Dialog entries of the language document: lookup, combined text, parsing
// and scaling, kept apart from the windows they are applied to.
#include "DialogEntryCore.h"

#include "LanguageCore.h"
#include "zvcrt/zv_xml.h"

namespace {

const CZV_ByteSpan kIdName("id", 2);
const CZV_ByteSpan kGeometryNames[4] = {
    CZV_ByteSpan("left", 4), CZV_ByteSpan("top", 3), CZV_ByteSpan("width", 5), CZV_ByteSpan("height", 6)};

bool HasIdIgnoringCase(const CXML_ElementNode* element, const CZV_WideText& id) {
    CZV_WideText value;
    if (!element->GetAttribute(kIdName, value))
        return false;
    return value.CompareNoCase(id.c_str()) == 0;
}

// The first direct child element whose "id" matches, or nullptr.
const CXML_ElementNode* FindDirectChild(const CXML_ElementNode* element, const CZV_WideText& id) {
    const int32_t count = element->CountChildren();
    for (int32_t i = 0; i < count; ++i) {
        const CXML_ElementNode* child = element->GetElement(i);
        if (child && HasIdIgnoringCase(child, id))
            return child;
    }
    return nullptr;
}

// One level of the depth-first search: the element and the next child index
// to look at.
struct CSearchFrame {
    const CXML_ElementNode* m_pElement;
    int32_t m_nNext;
};

// A growable stack of frames over the core memory manager; Push fails
// cleanly when memory runs out.
class CSearchStack {
public:
    CSearchStack() = default;
    CSearchStack(const CSearchStack&) = delete;
    CSearchStack& operator=(const CSearchStack&) = delete;
    ~CSearchStack() { ZV_Free(m_pFrames); }

    bool Push(const CXML_ElementNode* element) {
        if (m_nCount == m_nCapacity) {
            const int32_t capacity = m_nCapacity ? m_nCapacity * 2 : 16;
            void* grown = ZV_Realloc(m_pFrames, static_cast<size_t>(capacity) * sizeof(CSearchFrame));
            if (!grown)
                return false;
            m_pFrames = static_cast<CSearchFrame*>(grown);
            m_nCapacity = capacity;
        }
        m_pFrames[m_nCount++] = CSearchFrame{element, 0};
        return true;
    }
    void Pop() { --m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    CSearchFrame& Top() { return m_pFrames[m_nCount - 1]; }

private:
    CSearchFrame* m_pFrames = nullptr;
    int32_t m_nCount = 0;
    int32_t m_nCapacity = 0;
};

int32_t FindSeparator(const char16_t* units, int32_t length, int32_t start) {
    for (int32_t i = start; i + 3 <= length; ++i) {
        if (units[i] == u'|' && units[i + 1] == u'|' && units[i + 2] == u'|')
            return i;
    }
    return -1;
}

int32_t ScaleValue(int32_t value, double scale) {
    const double scaled = static_cast<double>(value) * scale;
    // Truncation toward zero of a value outside 32 bits is undefined; such
    // sizes are held at the limit instead.
    if (scaled >= 2147483647.0)
        return 2147483647;
    if (scaled <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(scaled);
}

}  // namespace

CZV_WideText CombinedEntryText(const CXML_ElementNode* entry) {
    if (!entry)
        return CZV_WideText();
    CZV_WideText text;
    const bool hasText = entry->GetAttribute(CZV_ByteSpan("text", 4), text);
    bool hasGeometry = hasText;
    for (const CZV_ByteSpan& name : kGeometryNames)
        hasGeometry = hasGeometry && entry->HasAttribute(name);
    if (!hasGeometry)
        return ExpandEscapes(text);

    CZV_WideText combined = ExpandEscapes(text);
    combined += ZVR_ENTRY_SEPARATOR;
    for (const CZV_ByteSpan& name : kGeometryNames) {
        combined += ExpandEscapes(entry->GetAttribute(name));
        combined += ZVR_ENTRY_SEPARATOR;
    }
    return combined;
}

const CXML_ElementNode* FindDialogsSection(const CXML_ElementNode* root) {
    if (!root)
        return nullptr;
    return root->FindChildElement(CZV_ByteSpan(), CZV_ByteSpan("Dialogs", 7));
}

CZV_WideText FindControlEntry(const CXML_ElementNode* element, const CZV_WideText& controlId) {
    if (!element)
        return CZV_WideText();
    // A match among an element's direct children ends the search of that
    // element: a non-empty result is the answer, an empty one lets the
    // search go on with the next subtree. Without a match the element's
    // children are searched in document order. An explicit stack instead of
    // recursion keeps a deeply nested file from exhausting the thread's stack.
    if (const CXML_ElementNode* match = FindDirectChild(element, controlId))
        return CombinedEntryText(match);
    CSearchStack stack;
    if (!stack.Push(element))
        return CZV_WideText();
    while (!stack.IsEmpty()) {
        CSearchFrame& frame = stack.Top();
        const int32_t count = frame.m_pElement->CountChildren();
        const CXML_ElementNode* child = nullptr;
        while (frame.m_nNext < count && !child)
            child = frame.m_pElement->GetElement(frame.m_nNext++);
        if (!child) {
            stack.Pop();
            continue;
        }
        if (const CXML_ElementNode* match = FindDirectChild(child, controlId)) {
            CZV_WideText result = CombinedEntryText(match);
            if (!result.IsEmpty())
                return result;
            continue;   // found but empty: this subtree is done
        }
        if (!stack.Push(child))
            return CZV_WideText();
    }
    return CZV_WideText();
}

CZV_WideText GetEntryText(const CXML_ElementNode* root, const CZV_WideText& dialogId,
                          const CZV_WideText& controlId) {
    const CXML_ElementNode* dialogs = FindDialogsSection(root);
    if (!dialogs)
        return CZV_WideText();
    const CXML_ElementNode* dialog = FindDirectChild(dialogs, dialogId);
    if (!dialog)
        return CZV_WideText();
    if (!controlId.IsEmpty() && !controlId.Equals(u"0"))
        return FindControlEntry(dialog, controlId);
    return CombinedEntryText(dialog);
}

void ParseEntryText(const CZV_WideText& combined, CBL_WindowSettings& settings) {
    if (combined.IsEmpty())
        return;
    const char16_t* units = combined.c_str();
    const int32_t length = combined.GetLength();
    int32_t end = FindSeparator(units, length, 0);
    if (end < 0) {
        settings.m_text = combined;
        return;
    }
    settings.m_text = CZV_WideText(units, end);
    int32_t* const numbers[4] = {&settings.m_nLeft, &settings.m_nTop, &settings.m_nWidth, &settings.m_nHeight};
    int32_t start = end + 3;
    for (int32_t part = 0; part < 4; ++part) {
        end = FindSeparator(units, length, start);
        if (end < 0)
            break;   // a tail without "|||" is ignored
        if (end > start) {
            const int32_t value = TextToInt32(CZV_WideSpan(units + start, end - start));
            const bool isSize = part >= 2;
            if (isSize ? value > 0 : value >= 0)
                *numbers[part] = value;
        }
        start = end + 3;
    }
}

bool ComputeWindowPlacement(const CBL_WindowSettings& settings, int32_t logPixels,
                            CBL_WindowPlacement& placement) {
    if (!settings.HasGeometry())
        return false;
    // The scale is a single-precision quotient, widened before multiplying.
    const float quotient = static_cast<float>(logPixels) / 96.0f;
    const double scale = static_cast<double>(quotient);
    placement.m_nLeft = ScaleValue(settings.m_nLeft, scale);
    placement.m_nTop = ScaleValue(settings.m_nTop, scale);
    placement.m_nWidth = ScaleValue(settings.m_nWidth, scale);
    placement.m_nHeight = ScaleValue(settings.m_nHeight, scale);
    placement.m_bMove = !(placement.m_nLeft == 0 && placement.m_nTop == 0);
    return true;
}
