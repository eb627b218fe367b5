// Conversion of UTF-16 text to the "ANSI" code page of the native build, which
// is UTF-8. A lone surrogate becomes U+FFFD, as the platform's UTF-8 converter
// does it.
#include "zv_text_internal.h"

namespace {

// Bytes of code point `cp` in UTF-8, written to `out` when it is not null.
int32_t EncodeUtf8(uint32_t cp, char* out) {
    unsigned char b[4];
    int32_t n;
    if (cp < 0x80) {
        b[0] = static_cast<unsigned char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        b[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        b[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        b[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        b[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        b[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        b[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        b[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        b[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        b[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    if (out) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = static_cast<char>(b[i]);
    }
    return n;
}

// Converts `units` to UTF-8; measures only when `out` is null. Returns the size
// in bytes, or -1 when it would not fit a string.
int64_t Convert(const char16_t* units, int32_t length, char* out) {
    int64_t size = 0;
    for (int32_t i = 0; i < length; ++i) {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(units[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        size += EncodeUtf8(cp, out ? out + size : nullptr);
        if (size > INT32_MAX)
            return -1;
    }
    return size;
}

}  // namespace

CZV_ByteText ZV_ToAnsi(const char16_t* units, int32_t length) {
    CZV_ByteText result;
    if (!units)
        return result;
    if (length == -1)
        length = ZV_TextLength(units);
    if (length <= 0)
        return result;
    const int64_t size = Convert(units, length, nullptr);
    if (size <= 0)
        return result;
    char* out = result.ReserveBuffer(static_cast<int32_t>(size));
    if (!out)
        return result;
    Convert(units, length, out);
    result.CommitBuffer(static_cast<int32_t>(size));
    return result;
}

CZV_ByteText ZV_ToAnsi(const CZV_WideText& text) {
    return ZV_ToAnsi(text.c_str(), text.GetLength());
}
