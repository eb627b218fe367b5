// DialogEntryCore.h - the dialog entries of a language document on plain
// values: finding an entry, its combined text, parsing that text into window
// settings, and scaling the settings to the display resolution.
// Portable: no Windows calls, nothing thrown.
#ifndef ZVR_SRC_CORE_DIALOGENTRYCORE_H
#define ZVR_SRC_CORE_DIALOGENTRYCORE_H

#include "zvcrt/zv_basic.h"

class CXML_ElementNode;

// Separator after each part of a combined entry text.
constexpr const char16_t* ZVR_ENTRY_SEPARATOR = u"|||";

// A window's settings from its entry; -1 marks a number that was not given.
struct CBL_WindowSettings {
    CZV_WideText m_text;
    int32_t m_nLeft = -1;
    int32_t m_nTop = -1;
    int32_t m_nWidth = -1;
    int32_t m_nHeight = -1;

    bool HasGeometry() const { return m_nLeft != -1 && m_nTop != -1 && m_nWidth != -1 && m_nHeight != -1; }
};

// Where and how large a window is made, in device pixels.
struct CBL_WindowPlacement {
    int32_t m_nLeft = 0;
    int32_t m_nTop = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    bool m_bMove = false;   // false: only the size changes (scaled left and top both 0)
};

// The entry's combined text: with all of "text", "left", "top", "width" and
// "height", each expanded value followed by "|||"; otherwise the expanded
// "text" alone (empty when absent). Empty for a null entry.
CZV_WideText CombinedEntryText(const CXML_ElementNode* entry);

// The first child element of root whose tag is exactly "Dialogs" (any
// prefix); nullptr when none.
const CXML_ElementNode* FindDialogsSection(const CXML_ElementNode* root);

// Search below element for controlId (compared ignoring letter case): a
// direct child wins, even with an empty result; otherwise the first non-empty
// result of the subtrees in document order. Empty when nothing is found.
// Works without recursion, so any depth of the document is safe.
CZV_WideText FindControlEntry(const CXML_ElementNode* element, const CZV_WideText& controlId);

// The combined text for control controlId of dialog dialogId in the
// document root ("" or "0" as controlId: the dialog window itself); empty
// when the document, the section, the dialog entry or the control entry is
// missing.
CZV_WideText GetEntryText(const CXML_ElementNode* root, const CZV_WideText& dialogId,
                          const CZV_WideText& controlId);

// Splits a combined text into settings. The segments ending at each "|||"
// are text, left, top, width, height; later segments and a tail are ignored.
// Without "|||" the whole string is the text. left/top are kept when >= 0,
// width/height when > 0; other numbers stay -1. settings is filled only for
// the parts that are given (the caller starts from empty text and -1).
void ParseEntryText(const CZV_WideText& combined, CBL_WindowSettings& settings);

// The settings' geometry at logPixels dots per inch (scale logPixels / 96 in
// single precision, values truncated toward zero and kept inside 32 bits).
// false when the settings carry no complete geometry.
bool ComputeWindowPlacement(const CBL_WindowSettings& settings, int32_t logPixels,
                            CBL_WindowPlacement& placement);

#endif  // ZVR_SRC_CORE_DIALOGENTRYCORE_H
