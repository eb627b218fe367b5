// Conversion of UTF-16 text to the system ANSI code page.
#include "zv_text_internal.h"

#include <windows.h>

CZV_ByteText ZV_ToAnsi(const char16_t* units, int32_t length) {
    CZV_ByteText result;
    if (!units)
        return result;
    if (length == -1)
        length = ZV_TextLength(units);
    if (length <= 0)
        return result;
    // The length is passed explicitly so the measured size never counts a terminator.
    const wchar_t* wide = ZV_AsWide(units);
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return result;
    char* out = result.ReserveBuffer(size);
    if (!out)
        return result;
    const int written = WideCharToMultiByte(CP_ACP, 0, wide, length, out, size, nullptr, nullptr);
    result.CommitBuffer(written > 0 ? written : 0);
    return result;
}

CZV_ByteText ZV_ToAnsi(const CZV_WideText& text) {
    return ZV_ToAnsi(text.c_str(), text.GetLength());
}
