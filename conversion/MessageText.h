// MessageText.h - texts with values put in, for texts that may come from a
// language file: only "%s" and "%d" are placeholders, filled in order, and
// nothing else in the text is taken as a directive.
#ifndef ZVR_CONVERSION_MESSAGETEXT_H
#define ZVR_CONVERSION_MESSAGETEXT_H

#include <string>
#include <vector>

// text with its placeholders ("%s" or "%d", whichever comes first) replaced
// one after the other by values; placeholders beyond the values stay as they
// are, values beyond the placeholders are left out. A value is never
// searched for placeholders itself.
std::wstring FillPlaceholders(const std::wstring& text, const std::vector<std::wstring>& values);

#endif  // ZVR_CONVERSION_MESSAGETEXT_H
