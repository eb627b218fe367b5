// UserMessage.h - the conversion's texts by number and its message boxes.
#ifndef ZVR_CONVERSION_USERMESSAGE_H
#define ZVR_CONVERSION_USERMESSAGE_H

#include <windows.h>

#include <cstdint>
#include <string>

// Text id from the language object through a 260-unit buffer; empty when
// there is no language object.
std::wstring LoadConversionText(int32_t id);

// A message box with text (or text id), the message caption as title and the
// active window as owner; the button pressed (0 when none could be shown).
int ShowConversionMessage(const std::wstring& text, UINT type);
int ShowConversionMessage(int32_t id, UINT type);

#endif  // ZVR_CONVERSION_USERMESSAGE_H
