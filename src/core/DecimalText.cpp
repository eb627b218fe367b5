// Decimal numbers in text: what the add-in builds on the core runtime's
// reader of leading digits.
#include "DecimalText.h"

int32_t TextToInt32(CZV_WideSpan text) {
    const CZV_DecimalReading reading = ZV_ReadDecimal(text, EZV_DecimalLead::SpaceAndSign);
    // Clamped as the C library's conversion does.
    const uint64_t limit = reading.m_bNegative ? 2147483648ull : 2147483647ull;
    const int64_t magnitude = static_cast<int64_t>(reading.m_nMagnitude < limit ? reading.m_nMagnitude : limit);
    return static_cast<int32_t>(reading.m_bNegative ? -magnitude : magnitude);
}

int32_t TextToInt32(const char16_t* text) {
    return TextToInt32(CZV_WideSpan(text, ZV_TextLength(text)));
}

bool ParseWholeUnsigned32(CZV_WideSpan text, uint32_t* value) {
    const CZV_DecimalReading reading = ZV_ReadDecimal(text, EZV_DecimalLead::DigitsOnly);
    if (reading.m_nDigits == 0 || reading.m_nEnd != text.m_nLength || reading.m_nMagnitude > 0xFFFFFFFFull)
        return false;
    if (value)
        *value = static_cast<uint32_t>(reading.m_nMagnitude);
    return true;
}

int32_t ParseMajorVersion(CZV_WideSpan versionText) {
    return TextToInt32(versionText);
}

CZV_WideText FormatUnsignedDecimal(uint32_t value) {
    char16_t digits[16];
    int32_t at = 16;
    do {
        digits[--at] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    return CZV_WideText(digits + at, 16 - at);
}

CZV_WideText FormatDecimal(int32_t value) {
    if (value >= 0)
        return FormatUnsignedDecimal(static_cast<uint32_t>(value));
    // The magnitude of INT32_MIN only fits unsigned.
    CZV_WideText text(u"-");
    text += FormatUnsignedDecimal(0u - static_cast<uint32_t>(value));
    return text;
}
