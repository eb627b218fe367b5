// MessageText.cpp - placeholders filled in order.
#include "MessageText.h"

// Splices values in by searching only text, never the result: "%s of %d" with "%d" and "3" gives
// "%d of 3".
std::wstring FillPlaceholders(const std::wstring& text, const std::vector<std::wstring>& values) {
    std::wstring out;
    size_t from = 0, next = 0;
    while (next < values.size()) {
        const size_t s = text.find(L"%s", from), d = text.find(L"%d", from);
        // npos is the largest size_t, so a placeholder that is absent loses to one that is found.
        const size_t at = s < d ? s : d;
        if (at == std::wstring::npos) break;
        out.append(text, from, at - from);
        out += values[next++];
        from = at + 2;
    }
    out.append(text, from, std::wstring::npos);
    return out;
}
