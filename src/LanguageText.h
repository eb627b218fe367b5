// LanguageText.h - texts by number as the user sees them: the language
// object's text, and the same with the module's built-in English text where
// the loaded language file lacks it.
#ifndef ZVR_SRC_LANGUAGETEXT_H
#define ZVR_SRC_LANGUAGETEXT_H

#include <cstdint>
#include <string>

// Text id as the language object delivers it through a buffer of 260 units
// (GetStringById: the language file's text, or the built-in one when no
// file is loaded; empty when the loaded file lacks it). Empty when there is
// no language object.
std::wstring LanguageText(int32_t id);

// LanguageText, or, where that is empty (a language file written before the
// text existed), the built-in English text from the string table of the
// language object's module.
std::wstring LanguageTextOrBuiltIn(int32_t id);

#endif  // ZVR_SRC_LANGUAGETEXT_H
