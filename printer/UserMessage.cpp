// UserMessage.cpp - message boxes with language texts.
#include "UserMessage.h"

#include "BL_Language.h"
#include "LanguageText.h"

namespace {

// The sink installed by the innermost live CUserMessageRedirect, or null.
IUserMessageSink* g_messageSink = nullptr;

int Show(HWND owner, int32_t id, const std::wstring& text, const wchar_t* caption, UINT type) {
    if (g_messageSink) return g_messageSink->Receive(id, text, type);
    return MessageBoxW(owner, text.c_str(), caption, type);
}

}  // namespace

int ShowLanguageMessage(const std::wstring& text, UINT type) {
    return Show(GetActiveWindow(), 0, text, g_szCaption, type);
}

int ShowLanguageMessage(int32_t id, UINT type) {
    return Show(GetActiveWindow(), id, LanguageText(id), g_szCaption, type);
}

int ShowLanguageMessage(HWND owner, int32_t id, int32_t captionId, UINT type) {
    const std::wstring text = LanguageText(id);
    const std::wstring caption = LanguageText(captionId);
    return Show(owner, id, text, caption.c_str(), type);
}

CUserMessageRedirect::CUserMessageRedirect(IUserMessageSink* sink)
    : m_previous(g_messageSink), m_installed(sink != nullptr) {
    if (m_installed) g_messageSink = sink;
}

CUserMessageRedirect::~CUserMessageRedirect() {
    if (m_installed) g_messageSink = m_previous;
}
