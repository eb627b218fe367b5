// Helpers shared by the string tests: a look at a string's shared buffer and
// readable forms of wide text for failure messages.
#ifndef ZVCRT_STRINGS_TEST_TEXT_SUPPORT_H
#define ZVCRT_STRINGS_TEST_TEXT_SUPPORT_H

#include "test_heap.h"
#include "zvcrt/zv_basic.h"
#include "zvcrt/zv_test_access.h"

#include <string>

// The buffer header of a string, or nullptr for an empty string.
template <typename Text>
const CZV_TextBufferHeader* HeaderOf(const Text& text) {
    return static_cast<const CZV_TextBufferHeader*>(CZV_TestAccess::BufferIdentity(text));
}

// Wide text shown as ASCII, other units as \uXXXX, for messages.
inline std::string Show(const char16_t* units, int32_t length) {
    std::string out;
    static const char hex[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < length; ++i) {
        const char16_t c = units[i];
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(c >> shift) & 0xF];
        }
    }
    return out;
}
inline std::string Show(const CZV_WideText& text) { return Show(text.c_str(), text.GetLength()); }
inline std::string Show(const char16_t* terminated) { return Show(terminated, ZV_TextLength(terminated)); }

#endif  // ZVCRT_STRINGS_TEST_TEXT_SUPPORT_H
