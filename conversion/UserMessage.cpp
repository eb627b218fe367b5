// UserMessage.cpp - texts and message boxes of the conversion.
#include "UserMessage.h"

#include "BL_Language.h"

// Fetches conversion texts by number through a zeroed buffer, terminated by force so that at most
// 259 units come back, and shows them in boxes owned by the calling thread's active window.
std::wstring LoadConversionText(int32_t id) {
    wchar_t text[MAX_PATH] = {};
    if (g_pLanguage) g_pLanguage->GetStringById(id, text, MAX_PATH);
    text[MAX_PATH - 1] = L'\0';
    return text;
}

int ShowConversionMessage(const std::wstring& text, UINT type) {
    return MessageBoxW(GetActiveWindow(), text.c_str(), g_szCaption, type);
}

int ShowConversionMessage(int32_t id, UINT type) { return ShowConversionMessage(LoadConversionText(id), type); }
