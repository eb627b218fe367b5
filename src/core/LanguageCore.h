// LanguageCore.h - the language decisions on plain values: the language
// table, the language file path, the language identifier from registry texts,
// escape expansion and the lookup of a text in a parsed language document.
// Portable: no Windows calls, nothing thrown.
#ifndef ZVR_SRC_CORE_LANGUAGECORE_H
#define ZVR_SRC_CORE_LANGUAGECORE_H

#include "DecimalText.h"
#include "zvcrt/zv_basic.h"

class CXML_ElementNode;

// Identifier used when the registry names no language; it has no table row.
constexpr int32_t ZVR_DEFAULT_LANGUAGE_ID = 49001;

struct CBL_LanguageRow {
    int32_t m_nId;
    const char* m_pszLabel;            // for people reading the table; not used by the lookup
    const char16_t* m_pszRelativePath; // below the "Lang\" folder
};

// The 38 rows, in table order; count in *count.
const CBL_LanguageRow* GetLanguageTable(int32_t* count);
// Relative path of the first row with this identifier; nullptr when none.
const char16_t* FindLanguageRelativePath(int32_t languageId);
// installPath (ending in a separator) + "Lang\" + the row's relative path;
// without a row the result names the "Lang\" folder itself.
CZV_WideText ComposeLanguageFilePath(const CZV_WideText& installPath, int32_t languageId);

// True when the "nChooseLan" text says the user chose a language (then
// "langid" is read, otherwise the installer's "installLangid").
bool IsUserLanguageChosen(const char16_t* chooseText);

// Every \t and \n up to the first other backslash becomes a tab or a line
// feed; a backslash followed by anything else, and all after it, is kept.
CZV_WideText ExpandEscapes(const CZV_WideText& text);

// The first child element of root whose tag is "Strings" (any prefix);
// nullptr when root is null or has none.
const CXML_ElementNode* FindStringsSection(const CXML_ElementNode* root);
// The first entry (child element) of the section strings whose "id" equals
// the decimal text of id exactly; nullptr when strings is null or has none.
const CXML_ElementNode* FindStringEntry(const CXML_ElementNode* strings, int32_t id);
// The expanded "text" of an entry; empty for a null entry or none.
CZV_WideText StringEntryText(const CXML_ElementNode* entry);
// Expanded "text" of the first entry of "Strings" whose "id" equals the
// decimal text of id exactly; empty when there is no section, no entry or
// no text.
CZV_WideText LookupStringText(const CXML_ElementNode* root, int32_t id);

// How many of the first length units of text to keep when at most maxUnits
// fit: maxUnits, one less when that would cut between the two halves of a
// surrogate pair, or length when it is shorter. 0 for a null text or
// maxUnits < 1.
int32_t SurrogateSafeCut(const char16_t* text, int32_t length, int32_t maxUnits);

// Copies text into destination cut to capacity - 1 units (never between the
// two halves of a surrogate pair) and terminated. Nothing is written when
// destination is null or capacity < 1. Returns the number of units copied.
int32_t CopyTextCut(const CZV_WideText& text, char16_t* destination, int32_t capacity);

#endif  // ZVR_SRC_CORE_LANGUAGECORE_H
