// DecimalText.h - decimal numbers in UTF-16 text: the one reader of a
// leading decimal integer, the conversions built on it (lenient signed,
// strict unsigned, the host's major version) and the decimal text of a
// number. Portable: no Windows calls, nothing thrown.
#ifndef ZVR_SRC_CORE_DECIMALTEXT_H
#define ZVR_SRC_CORE_DECIMALTEXT_H

#include "zvcrt/zv_basic.h"

#ifdef _WIN32
#include <string>
#endif

// The magnitude a reading is held at once its digits go beyond 32 bits, so
// that a long digit run never overflows and every caller can tell "too
// large" for its own range.
constexpr uint64_t ZVR_DECIMAL_MAGNITUDE_CAP = 0x100000000ull;

// What stands at the start of a text read as a decimal integer.
struct CDecimalReading {
    bool m_bNegative = false;   // a '-' came before the digits
    int32_t m_nDigits = 0;      // decimal digits read; 0: no number there
    int32_t m_nEnd = 0;         // index of the first unit not read
    uint64_t m_nMagnitude = 0;  // the digits' value, at most ZVR_DECIMAL_MAGNITUDE_CAP
};

// Which units may come before the digits.
enum class EDecimalLead {
    DigitsOnly,        // the first unit must be a digit
    SpaceAndSign,      // white space as the C library's conversion skips it, then one '+' or '-'
};

// Reads the decimal digits at the start of text (after what lead allows)
// up to the first unit that is no digit. A null text reads as no number.
CDecimalReading ReadDecimal(CZV_WideSpan text, EDecimalLead lead);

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
