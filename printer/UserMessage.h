// UserMessage.h - the message boxes that show texts of the language object
// (LanguageText.h), or the sink that takes their place when no window may
// show.
#ifndef ZVR_PRINTER_USERMESSAGE_H
#define ZVR_PRINTER_USERMESSAGE_H

#include <windows.h>

#include <cstdint>
#include <string>

// A message box with text (or text id), the message caption g_szCaption as
// title and the active window as owner; the button pressed (0 when none
// could be shown).
int ShowLanguageMessage(const std::wstring& text, UINT type);
int ShowLanguageMessage(int32_t id, UINT type);

// A message box owned by owner, with text id and the title read afresh as
// text captionId.
int ShowLanguageMessage(HWND owner, int32_t id, int32_t captionId, UINT type);

// The text number of the last message shown (or handed to the sink) since
// ForgetMessagesShown; 0 for none. Each message is also an event of the
// support log ("message": its number, text and the button pressed).
int32_t LastMessageShown();
void ForgetMessagesShown();

// Takes the messages that would be shown while it is installed.
class IUserMessageSink {
public:
    // id: the text's number (0 for a text given as it is); type: the
    // message box's buttons and icon. Returns the button taken as pressed.
    virtual int Receive(int32_t id, const std::wstring& text, UINT type) = 0;

protected:
    ~IUserMessageSink() = default;
};

// While it lives, every ShowLanguageMessage hands its text to sink instead
// of showing a message box (a null sink changes nothing); the sink it
// replaced is back afterwards. Messages are shown on the host's one
// user-interface thread, so one sink serves the process.
class CUserMessageRedirect {
public:
    explicit CUserMessageRedirect(IUserMessageSink* sink);
    ~CUserMessageRedirect();
    CUserMessageRedirect(const CUserMessageRedirect&) = delete;
    CUserMessageRedirect& operator=(const CUserMessageRedirect&) = delete;

private:
    IUserMessageSink* m_previous;
    bool m_installed;
};

#endif  // ZVR_PRINTER_USERMESSAGE_H
