// UserMessage.cpp - message boxes with language texts.
#include "UserMessage.h"

#include "BL_Language.h"
#include "LanguageText.h"
#include "Log.h"

namespace {

// The sink installed by the innermost live CUserMessageRedirect, or null.
IUserMessageSink* g_messageSink = nullptr;
int32_t g_lastMessage = 0;

// The three ShowLanguageMessage overloads end here. A sink gets the id, text and type but neither
// owner nor caption, and its return value passes for the button pressed.
int Show(HWND owner, int32_t id, const std::wstring& text, const wchar_t* caption, UINT type) {
    const bool toScript = g_messageSink != nullptr;
    const int answer = toScript ? g_messageSink->Receive(id, text, type) : MessageBoxW(owner, text.c_str(), caption, type);
    // A text without a number keeps the earlier one: after message 5120 and then a text with id 0,
    // LastMessageShown still gives 5120.
    g_lastMessage = id != 0 ? id : g_lastMessage;
    // A question is part of the way; any other message reports a failure.
    const bool question = (type & MB_TYPEMASK) == MB_YESNO || (type & MB_TYPEMASK) == MB_YESNOCANCEL;
    // Logged only once the answer is known, since the entry carries it.
    ZvrLog(question ? kLogDefault : kLogErrors, "message",
           {{"id", static_cast<long>(id)}, {"text", text}, {"to", toScript ? "script" : "user"}, {"answer", answer}});
    return answer;
}

}  // namespace

int32_t LastMessageShown() { return g_lastMessage; }
void ForgetMessagesShown() { g_lastMessage = 0; }

int ShowLanguageMessage(const std::wstring& text, UINT type) {
    return Show(GetActiveWindow(), 0, text, g_szCaption, type);
}

int ShowLanguageMessage(int32_t id, UINT type) {
    return Show(GetActiveWindow(), id, LanguageText(id), g_szCaption, type);
}

int ShowLanguageMessage(HWND owner, int32_t id, int32_t captionId, UINT type) {
    const std::wstring text = LanguageText(id);
    const std::wstring caption = LanguageText(captionId);
    // The local caption string must outlive this call, which holds only its pointer.
    return Show(owner, id, text, caption.c_str(), type);
}

// The sink is borrowed, so it must outlive the redirect.
CUserMessageRedirect::CUserMessageRedirect(IUserMessageSink* sink)
    : m_previous(g_messageSink), m_installed(sink != nullptr) {
    if (m_installed) g_messageSink = sink;
}

// Nested redirects must end in reverse order; otherwise a sink already replaced could come back.
CUserMessageRedirect::~CUserMessageRedirect() {
    if (m_installed) g_messageSink = m_previous;
}
