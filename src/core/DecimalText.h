// DecimalText.h - decimal numbers in UTF-16 text: the conversions built on
// the core runtime's reader of a leading decimal integer (ZV_ReadDecimal:
// lenient signed, strict unsigned, the host's major version) and the decimal
// text of a number. Portable: no Windows calls, nothing thrown.
#ifndef ZVR_SRC_CORE_DECIMALTEXT_H
#define ZVR_SRC_CORE_DECIMALTEXT_H

#include "zvcrt/zv_basic.h"

#ifdef _WIN32
#include <string>
#endif

// Base-10 signed conversion: leading white space and one sign accepted,
// stops at the first non-digit, no digits give 0. Out-of-range values are
// clamped to the 32-bit range. null reads as 0.
int32_t TextToInt32(const char16_t* text);
int32_t TextToInt32(CZV_WideSpan text);

// The whole text is an unsigned decimal number of 32 bits: digits only, at
// least one, nothing before or after them. False (value untouched) otherwise.
bool ParseWholeUnsigned32(CZV_WideSpan text, uint32_t* value);

// The major version of a host version text: its leading decimal integer as
// TextToInt32 reads it ("16.0" gives 16, " 11.0" gives 11, a text without
// leading digits gives 0, a digit run beyond 32 bits the largest value).
int32_t ParseMajorVersion(CZV_WideSpan versionText);
#ifdef _WIN32
// The same for a version text as the host hands it over.
inline int32_t ParseMajorVersion(const std::wstring& versionText) {
    return ParseMajorVersion(
        CZV_WideSpan(ZV_AsU16(versionText.c_str()), static_cast<int32_t>(versionText.size())));
}
#endif

// Decimal text of a number: signed, and unsigned 32-bit.
CZV_WideText FormatDecimal(int32_t value);
CZV_WideText FormatUnsignedDecimal(uint32_t value);

#endif  // ZVR_SRC_CORE_DECIMALTEXT_H
