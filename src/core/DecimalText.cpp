// Decimal numbers in text: one reader of the leading digits, and what the
// add-in builds on it.
#include "DecimalText.h"

namespace {

bool IsConversionSpace(char16_t unit) {
    // The white space the C library's conversion skips.
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\v' || unit == u'\f' || unit == u'\r';
}

bool IsDigit(char16_t unit) {
    return unit >= u'0' && unit <= u'9';
}

}  // namespace

CDecimalReading ReadDecimal(CZV_WideSpan text, EDecimalLead lead) {
    CDecimalReading reading;
    const char16_t* units = text.m_pData;
    const int32_t length = units ? (text.m_nLength > 0 ? text.m_nLength : 0) : 0;
    int32_t at = 0;
    if (lead == EDecimalLead::SpaceAndSign) {
        while (at < length && IsConversionSpace(units[at]))
            ++at;
        if (at < length && (units[at] == u'+' || units[at] == u'-')) {
            reading.m_bNegative = units[at] == u'-';
            ++at;
        }
    }
    for (; at < length && IsDigit(units[at]); ++at) {
        ++reading.m_nDigits;
        if (reading.m_nMagnitude < ZVR_DECIMAL_MAGNITUDE_CAP)
            reading.m_nMagnitude = reading.m_nMagnitude * 10 + static_cast<uint64_t>(units[at] - u'0');
        if (reading.m_nMagnitude > ZVR_DECIMAL_MAGNITUDE_CAP)
            reading.m_nMagnitude = ZVR_DECIMAL_MAGNITUDE_CAP;
    }
    reading.m_nEnd = at;
    return reading;
}

int32_t TextToInt32(CZV_WideSpan text) {
    const CDecimalReading reading = ReadDecimal(text, EDecimalLead::SpaceAndSign);
    // Clamped as the C library's conversion does.
    const uint64_t limit = reading.m_bNegative ? 2147483648ull : 2147483647ull;
    const int64_t magnitude = static_cast<int64_t>(reading.m_nMagnitude < limit ? reading.m_nMagnitude : limit);
    return static_cast<int32_t>(reading.m_bNegative ? -magnitude : magnitude);
}

int32_t TextToInt32(const char16_t* text) {
    return TextToInt32(CZV_WideSpan(text, ZV_TextLength(text)));
}

bool ParseWholeUnsigned32(CZV_WideSpan text, uint32_t* value) {
    const CDecimalReading reading = ReadDecimal(text, EDecimalLead::DigitsOnly);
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
