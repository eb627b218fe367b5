// LanguageText.cpp - texts by number, with and without the built-in fallback.
#include "LanguageText.h"

#include <windows.h>

#include "BL_Language.h"

std::wstring LanguageText(int32_t id) {
    wchar_t text[MAX_PATH] = {};
    if (g_pLanguage) g_pLanguage->GetStringById(id, text, MAX_PATH);
    text[MAX_PATH - 1] = L'\0';
    return text;
}

std::wstring LanguageTextOrBuiltIn(int32_t id) {
    std::wstring text = LanguageText(id);
    if (!text.empty() || !g_pLanguage) return text;
    wchar_t builtIn[MAX_PATH] = {};
    LoadStringW(g_pLanguage->ModuleInstance(), static_cast<UINT>(id), builtIn, MAX_PATH);
    return builtIn;
}
