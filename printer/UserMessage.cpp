// UserMessage.cpp - language texts and message boxes.
#include "UserMessage.h"

#include "BL_Language.h"

std::wstring LoadLanguageText(int32_t id) {
    wchar_t text[MAX_PATH] = {};
    if (g_pLanguage) g_pLanguage->GetStringById(id, text, MAX_PATH);
    text[MAX_PATH - 1] = L'\0';
    return text;
}

int ShowLanguageMessage(const std::wstring& text, UINT type) {
    return MessageBoxW(GetActiveWindow(), text.c_str(), g_szCaption, type);
}

int ShowLanguageMessage(int32_t id, UINT type) { return ShowLanguageMessage(LoadLanguageText(id), type); }

int ShowLanguageMessage(HWND owner, int32_t id, int32_t captionId, UINT type) {
    const std::wstring text = LoadLanguageText(id);
    const std::wstring caption = LoadLanguageText(captionId);
    return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}
