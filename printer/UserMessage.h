// UserMessage.h - texts of the language object by id and the message boxes
// that show them.
#ifndef ZVR_PRINTER_USERMESSAGE_H
#define ZVR_PRINTER_USERMESSAGE_H

#include <windows.h>

#include <cstdint>
#include <string>

// Text id from the language object through a 260-unit buffer; empty when
// there is no language object.
std::wstring LoadLanguageText(int32_t id);

// A message box with text (or text id), the message caption g_szCaption as
// title and the active window as owner; the button pressed (0 when none
// could be shown).
int ShowLanguageMessage(const std::wstring& text, UINT type);
int ShowLanguageMessage(int32_t id, UINT type);

// A message box owned by owner, with text id and the title read afresh as
// text captionId.
int ShowLanguageMessage(HWND owner, int32_t id, int32_t captionId, UINT type);

#endif  // ZVR_PRINTER_USERMESSAGE_H
