// Formatting of wide strings with printf conventions, written over char16_t so
// that the Windows and the native build give the same text: %s and %ls take a
// wide string, %S and %hs a narrow one, %c a wide unit, "l" is 32 bits.
//
// Two walks over the format use the same parser: the first estimates an upper
// bound of the length and rejects widths and precisions outside 0..131072, the
// second writes into a buffer of the estimated size. When the text turns out
// longer than the estimate (a very long fixed-point number), the buffer is
// sized exactly and the text written again, so nothing is ever cut.
#include "zv_text_internal.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kMaxWidthOrPrecision = 0x20000;
constexpr int64_t kBadWidth = -1;
constexpr int64_t kBadPrecision = -2;
const char16_t kBadWidthText[] = u"Bad width";
const char16_t kBadPrecisionText[] = u"Bad precision";
const char16_t kNullText[] = u"(null)";

// A va_list wrapped in a struct can be passed by reference on every ABI.
struct CArgs {
    va_list m_ap;
};

enum ESize {
    kSizeDefault,   // int, double, wide unit/string for c/s
    kSizeShort,     // h: short, narrow unit/string for c/s
    kSizeChar,      // hh
    kSizeLong,      // l: 32 bits as on Windows; wide unit/string for c/s
    kSizeInt32,     // I32
    kSizeInt64,     // I64, ll, j
    kSizePointer,   // I, z, t
};

struct CItem {
    bool m_bLeft = false;
    bool m_bPlus = false;
    bool m_bSpace = false;
    bool m_bZero = false;
    bool m_bAlternate = false;
    int32_t m_nWidth = 0;
    bool m_bHasPrecision = false;
    int32_t m_nPrecision = 0;
    ESize m_eSize = kSizeDefault;
    bool m_bWideForced = false;    // "l" or "w" before c/s/C/S
    char16_t m_cConversion = 0;    // 0 when the format ended inside the item
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Decimal digits at p, read as the decimal-value routine reads them.
int32_t ReadNumber(const char16_t*& p) {
    const char16_t* start = p;
    while (IsDigit(*p))
        ++p;
    return ZV_DecimalValue(CZV_WideSpan(start, static_cast<int32_t>(p - start)));
}

// Parses one item after its "%". Consumes "*" arguments. Returns 0, or
// kBadWidth / kBadPrecision; p is left on the conversion unit (or the NUL).
int64_t ParseItem(const char16_t*& p, CArgs& args, CItem& item) {
    bool starWidth = false;
    for (; *p; ++p) {
        if (*p == u'-')
            item.m_bLeft = true;
        else if (*p == u'+')
            item.m_bPlus = true;
        else if (*p == u' ')
            item.m_bSpace = true;
        else if (*p == u'0')
            item.m_bZero = true;
        else if (*p == u'#')
            item.m_bAlternate = true;
        else if (*p == u'*') {
            item.m_nWidth = va_arg(args.m_ap, int);
            starWidth = true;
        } else
            break;
    }
    if (!starWidth)
        item.m_nWidth = ReadNumber(p);
    if (item.m_nWidth < 0 || item.m_nWidth > kMaxWidthOrPrecision)
        return kBadWidth;
    if (*p == u'.') {
        ++p;
        item.m_bHasPrecision = true;
        if (*p == u'*') {
            item.m_nPrecision = va_arg(args.m_ap, int);
            ++p;
        } else {
            item.m_nPrecision = ReadNumber(p);
        }
        if (item.m_nPrecision < 0 || item.m_nPrecision > kMaxWidthOrPrecision)
            return kBadPrecision;
    }
    if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
        item.m_eSize = kSizeInt64;
        p += 3;
    } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
        item.m_eSize = kSizeInt32;
        p += 3;
    } else if (p[0] == u'I') {
        item.m_eSize = kSizePointer;
        ++p;
    } else if (p[0] == u'h') {
        item.m_eSize = kSizeShort;
        ++p;
        if (*p == u'h') {
            item.m_eSize = kSizeChar;
            ++p;
        }
    } else if (p[0] == u'l') {
        item.m_eSize = kSizeLong;
        item.m_bWideForced = true;
        ++p;
        if (*p == u'l') {
            item.m_eSize = kSizeInt64;
            ++p;
        }
    } else if (p[0] == u'w') {
        item.m_bWideForced = true;
        ++p;
    } else if (p[0] == u'j') {
        item.m_eSize = kSizeInt64;
        ++p;
    } else if (p[0] == u'z' || p[0] == u't') {
        item.m_eSize = kSizePointer;
        ++p;
    } else if (p[0] == u'F' || p[0] == u'L' || p[0] == u'N') {
        ++p;   // far/near pointers and long double (a double on Windows)
    }
    item.m_cConversion = *p;
    return 0;
}

// Whether a c/s/C/S item takes narrow text: upper case in a wide format, or "h".
bool IsNarrowText(const CItem& item) {
    if (item.m_eSize == kSizeShort || item.m_eSize == kSizeChar)
        return true;
    if (item.m_bWideForced)
        return false;
    return item.m_cConversion == u'S' || item.m_cConversion == u'C';
}

template <typename Unit>
int32_t BoundedLength(const Unit* text, int32_t limit) {
    int32_t n = 0;
    while (n < limit && text[n] != Unit(0))
        ++n;
    return n;
}

int64_t SignedArgument(CArgs& args, ESize size) {
    switch (size) {
    case kSizeShort: return static_cast<short>(va_arg(args.m_ap, int));
    case kSizeChar: return static_cast<signed char>(va_arg(args.m_ap, int));
    case kSizeLong: return static_cast<int32_t>(va_arg(args.m_ap, long));
    case kSizeInt64: return static_cast<int64_t>(va_arg(args.m_ap, long long));
    case kSizePointer: return static_cast<int64_t>(va_arg(args.m_ap, ptrdiff_t));
    case kSizeInt32:
    case kSizeDefault: break;
    }
    return va_arg(args.m_ap, int);
}

uint64_t UnsignedArgument(CArgs& args, ESize size) {
    switch (size) {
    case kSizeShort: return static_cast<unsigned short>(va_arg(args.m_ap, unsigned int));
    case kSizeChar: return static_cast<unsigned char>(va_arg(args.m_ap, unsigned int));
    case kSizeLong: return static_cast<uint32_t>(va_arg(args.m_ap, unsigned long));
    case kSizeInt64: return static_cast<uint64_t>(va_arg(args.m_ap, unsigned long long));
    case kSizePointer: return static_cast<uint64_t>(va_arg(args.m_ap, size_t));
    case kSizeInt32:
    case kSizeDefault: break;
    }
    return va_arg(args.m_ap, unsigned int);
}

// Skips the argument of an integer item without formatting it.
void SkipInteger(CArgs& args, ESize size) {
    if (size == kSizeInt64)
        (void)va_arg(args.m_ap, long long);
    else if (size == kSizePointer)
        (void)va_arg(args.m_ap, size_t);
    else if (size == kSizeLong)
        (void)va_arg(args.m_ap, long);
    else
        (void)va_arg(args.m_ap, int);
}

// ---------------------------------------------------------------------------
// First walk: the upper bound of the length, or kBadWidth / kBadPrecision.

// A string item: its text up to the precision, "(null)" for none, at least
// one unit, and no less than the width.
int64_t EstimateText(const CItem& parsed, CArgs& args) {
    const int32_t limit = parsed.m_bHasPrecision ? parsed.m_nPrecision : INT32_MAX;
    int64_t n;
    if (IsNarrowText(parsed)) {
        const char* text = va_arg(args.m_ap, const char*);
        n = text ? BoundedLength(text, limit) : 6;
    } else {
        const char16_t* text = va_arg(args.m_ap, const char16_t*);
        n = text ? BoundedLength(text, limit) : 6;
    }
    if (n < 1)
        n = 1;
    return n < parsed.m_nWidth ? parsed.m_nWidth : n;
}

// An %f item: the C library's own length with six digits to spare where it
// fits a small buffer, a generous bound beyond.
int64_t EstimateFixed(const CItem& parsed, CArgs& args, int64_t widthAndPrecision) {
    const double value = va_arg(args.m_ap, double);
    if (widthAndPrecision > 100)
        return widthAndPrecision + 128;
    char scratch[256];
    const int n = std::snprintf(scratch, sizeof scratch, "%*.*f", parsed.m_nWidth, parsed.m_nPrecision + 6, value);
    return n < 0 ? 0 : (n > 255 ? 255 : n);
}

// The upper bound of one item's length; takes its argument.
int64_t EstimateItem(const CItem& parsed, CArgs& args) {
    const int64_t widthAndPrecision = static_cast<int64_t>(parsed.m_nWidth) + parsed.m_nPrecision;
    switch (parsed.m_cConversion) {
    case u'c':
    case u'C':
        (void)va_arg(args.m_ap, int);
        return parsed.m_nWidth > 2 ? parsed.m_nWidth : 2;
    case u's':
    case u'S':
        return EstimateText(parsed, args);
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'o':
        SkipInteger(args, parsed.m_eSize);
        return widthAndPrecision <= 32 ? 32 : widthAndPrecision;
    case u'p':
        (void)va_arg(args.m_ap, void*);
        return widthAndPrecision <= 32 ? 32 : widthAndPrecision;
    case u'e':
    case u'E':
    case u'g':
    case u'G':
        (void)va_arg(args.m_ap, double);
        return widthAndPrecision <= 128 ? 128 : widthAndPrecision;
    case u'f':
        return EstimateFixed(parsed, args, widthAndPrecision);
    case u'n':
        (void)va_arg(args.m_ap, void*);
        return 0;
    default:
        return 0;
    }
}

int64_t EstimateLength(const char16_t* format, CArgs& args) {
    const int64_t formatLength = ZV_TextLength(format);
    int64_t total = 0;
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%' || *++p == u'%') {
            // An ordinary unit (or "%%") counts what is left of the format.
            total += formatLength - (p - format);
            continue;
        }
        if (*p == 0)
            break;
        CItem parsed;
        const int64_t bad = ParseItem(p, args, parsed);
        if (bad)
            return bad;
        if (parsed.m_bAlternate)
            total += 2;
        total += EstimateItem(parsed, args);
        if (*p == 0)
            break;
    }
    return total;
}

// ---------------------------------------------------------------------------
// Second walk: the text itself. Units beyond the capacity are counted, not
// written, so the caller learns the exact length.

class COutput {
public:
    COutput(char16_t* data, int64_t capacity) : m_pData(data), m_nCapacity(data ? capacity : 0) {}

    void Put(char16_t unit) {
        if (m_nLength < m_nCapacity)
            m_pData[m_nLength] = unit;
        ++m_nLength;
    }
    void Repeat(char16_t unit, int64_t count) {
        for (int64_t i = 0; i < count; ++i)
            Put(unit);
    }
    void PutWide(const char16_t* text, int32_t length) {
        for (int32_t i = 0; i < length; ++i)
            Put(text[i]);
    }
    // Narrow text maps byte for byte onto units, as in the default locale.
    void PutNarrow(const char* text, int32_t length) {
        for (int32_t i = 0; i < length; ++i)
            Put(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
    }
    int64_t Length() const { return m_nLength; }
    void Fail() { m_bFailed = true; }
    bool Failed() const { return m_bFailed; }

private:
    char16_t* m_pData;
    int64_t m_nCapacity;
    int64_t m_nLength = 0;
    bool m_bFailed = false;
};

// Pads a body of `length` units to the width: zeros (after any sign or
// prefix) when "0" was given and the item allows it, spaces otherwise.
struct CPadding {
    int64_t m_nBefore = 0;
    int64_t m_nZeros = 0;
    int64_t m_nAfter = 0;
};

CPadding Pad(const CItem& item, int64_t length, bool zeroAllowed) {
    CPadding pad;
    const int64_t fill = item.m_nWidth > length ? item.m_nWidth - length : 0;
    if (item.m_bLeft)
        pad.m_nAfter = fill;
    else if (item.m_bZero && zeroAllowed)
        pad.m_nZeros = fill;
    else
        pad.m_nBefore = fill;
    return pad;
}

void EmitChar(COutput& out, const CItem& item, char16_t unit) {
    const CPadding pad = Pad(item, 1, true);
    out.Repeat(u' ', pad.m_nBefore);
    out.Repeat(u'0', pad.m_nZeros);
    out.Put(unit);
    out.Repeat(u' ', pad.m_nAfter);
}

void EmitString(COutput& out, const CItem& item, CArgs& args) {
    const int32_t limit = item.m_bHasPrecision ? item.m_nPrecision : INT32_MAX;
    const bool narrow = IsNarrowText(item);
    const char* narrowText = nullptr;
    const char16_t* wideText = nullptr;
    if (narrow)
        narrowText = va_arg(args.m_ap, const char*);
    else
        wideText = va_arg(args.m_ap, const char16_t*);
    if (!narrowText && !wideText)
        wideText = kNullText;
    const int32_t length = wideText ? BoundedLength(wideText, limit) : BoundedLength(narrowText, limit);
    const CPadding pad = Pad(item, length, true);
    out.Repeat(u' ', pad.m_nBefore);
    out.Repeat(u'0', pad.m_nZeros);
    if (wideText)
        out.PutWide(wideText, length);
    else
        out.PutNarrow(narrowText, length);
    out.Repeat(u' ', pad.m_nAfter);
}

void EmitInteger(COutput& out, const CItem& item, uint64_t magnitude, bool negative, bool isSigned,
                 unsigned base, bool upper) {
    char digits[24];
    int32_t count = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // A precision of 0 prints no digit for the value 0.
    if (!(magnitude == 0 && item.m_bHasPrecision && item.m_nPrecision == 0)) {
        do {
            digits[count++] = set[magnitude % base];
            magnitude /= base;
        } while (magnitude != 0);
    }
    const bool hasValue = count > 0 && !(count == 1 && digits[0] == '0');
    char prefix[2];
    int32_t prefixLength = 0;
    if (isSigned) {
        if (negative)
            prefix[prefixLength++] = '-';
        else if (item.m_bPlus)
            prefix[prefixLength++] = '+';
        else if (item.m_bSpace)
            prefix[prefixLength++] = ' ';
    } else if (item.m_bAlternate && base == 16 && hasValue) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = upper ? 'X' : 'x';
    }
    int64_t zeros = item.m_bHasPrecision && item.m_nPrecision > count ? item.m_nPrecision - count : 0;
    if (item.m_bAlternate && base == 8 && zeros == 0 && (count == 0 || digits[count - 1] != '0'))
        zeros = 1;   // the alternate octal form starts with 0
    const CPadding pad = Pad(item, prefixLength + zeros + count, !item.m_bHasPrecision);
    out.Repeat(u' ', pad.m_nBefore);
    out.PutNarrow(prefix, prefixLength);
    out.Repeat(u'0', pad.m_nZeros + zeros);
    for (int32_t i = count - 1; i >= 0; --i)
        out.Put(static_cast<char16_t>(digits[i]));
    out.Repeat(u' ', pad.m_nAfter);
}

// Exponents are written with at least two digits, as the current Windows
// runtime does; an older runtime's third leading zero is dropped.
int32_t TrimExponent(char* text, int32_t length) {
    if (length < 5)
        return length;
    char* e = text + length - 5;
    if ((e[0] == 'e' || e[0] == 'E') && (e[1] == '+' || e[1] == '-') && e[2] == '0') {
        e[2] = e[3];
        e[3] = e[4];
        e[4] = 0;
        return length - 1;
    }
    return length;
}

void EmitFloat(COutput& out, const CItem& item, double value) {
    const char conversion = static_cast<char>(item.m_cConversion);
    const bool upper = conversion == 'E' || conversion == 'G';
    if (!std::isfinite(value)) {
        // Spelled the same in both builds: inf, -inf, nan (upper case for E/G).
        const char* word = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        char sign = 0;
        if (std::signbit(value))
            sign = '-';
        else if (item.m_bPlus)
            sign = '+';
        else if (item.m_bSpace)
            sign = ' ';
        const CPadding pad = Pad(item, 3 + (sign ? 1 : 0), false);
        out.Repeat(u' ', pad.m_nBefore);
        if (sign)
            out.Put(static_cast<char16_t>(sign));
        out.PutNarrow(word, 3);
        out.Repeat(u' ', pad.m_nAfter);
        return;
    }
    // The number without its width; the width is applied here so that a
    // large width never needs a large narrow buffer.
    char pattern[16];
    int32_t n = 0;
    pattern[n++] = '%';
    if (item.m_bPlus)
        pattern[n++] = '+';
    if (item.m_bSpace)
        pattern[n++] = ' ';
    if (item.m_bAlternate)
        pattern[n++] = '#';
    pattern[n++] = '.';
    pattern[n++] = '*';
    pattern[n++] = conversion;
    pattern[n] = 0;
    const int precision = item.m_bHasPrecision ? item.m_nPrecision : 6;
    char small[512];
    char* text = small;
    int written = std::snprintf(small, sizeof small, pattern, precision, value);
    if (written < 0) {
        out.Fail();
        return;
    }
    if (written >= static_cast<int>(sizeof small)) {
        text = static_cast<char*>(ZV_Alloc(static_cast<size_t>(written) + 1));
        if (!text) {
            out.Fail();
            return;
        }
        std::snprintf(text, static_cast<size_t>(written) + 1, pattern, precision, value);
    }
    int32_t length = static_cast<int32_t>(written);
    if (conversion != 'f')
        length = TrimExponent(text, length);
    const int32_t signLength = (text[0] == '-' || text[0] == '+' || text[0] == ' ') ? 1 : 0;
    const CPadding pad = Pad(item, length, true);
    out.Repeat(u' ', pad.m_nBefore);
    out.PutNarrow(text, signLength);
    out.Repeat(u'0', pad.m_nZeros);
    out.PutNarrow(text + signLength, length - signLength);
    out.Repeat(u' ', pad.m_nAfter);
    if (text != small)
        ZV_Free(text);
}

void EmitFormatted(const char16_t* format, CArgs& args, COutput& out) {
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') {
            out.Put(*p);
            continue;
        }
        ++p;
        if (*p == u'%') {
            out.Put(u'%');
            continue;
        }
        if (*p == 0)
            break;
        CItem item;
        if (ParseItem(p, args, item) != 0) {
            out.Fail();   // the estimate has rejected this format already
            return;
        }
        switch (item.m_cConversion) {
        case u'c':
        case u'C': {
            const int unit = va_arg(args.m_ap, int);
            EmitChar(out, item, IsNarrowText(item) ? static_cast<char16_t>(static_cast<unsigned char>(unit))
                                                   : static_cast<char16_t>(unit));
            break;
        }
        case u's':
        case u'S':
            EmitString(out, item, args);
            break;
        case u'd':
        case u'i': {
            const int64_t value = SignedArgument(args, item.m_eSize);
            const uint64_t magnitude = value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            EmitInteger(out, item, magnitude, value < 0, true, 10, false);
            break;
        }
        case u'u':
            EmitInteger(out, item, UnsignedArgument(args, item.m_eSize), false, false, 10, false);
            break;
        case u'x':
        case u'X':
            EmitInteger(out, item, UnsignedArgument(args, item.m_eSize), false, false, 16, item.m_cConversion == u'X');
            break;
        case u'o':
            EmitInteger(out, item, UnsignedArgument(args, item.m_eSize), false, false, 8, false);
            break;
        case u'p': {
            // Pointers print as 16 upper-case hex digits without a prefix.
            const uint64_t value = reinterpret_cast<uintptr_t>(va_arg(args.m_ap, void*));
            CItem pointer = item;
            pointer.m_bHasPrecision = true;
            pointer.m_nPrecision = 2 * static_cast<int32_t>(sizeof(void*));
            EmitInteger(out, pointer, value, false, false, 16, true);
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'g':
        case u'G':
            EmitFloat(out, item, va_arg(args.m_ap, double));
            break;
        case u'n':
            // The count is never written back: a format must not write memory.
            (void)va_arg(args.m_ap, void*);
            break;
        case 0:
            return;
        default:
            out.Put(item.m_cConversion);   // unknown conversion: shown as it stands
            break;
        }
        if (out.Failed())
            return;
    }
}

}  // namespace

void CZV_WideText::FormatV(const char16_t* format, va_list args) {
    if (!format || !*format) {
        CZV_TextOps::Adopt(*this, nullptr);
        return;
    }
    CArgs estimateArgs;
    va_copy(estimateArgs.m_ap, args);
    const int64_t estimate = EstimateLength(format, estimateArgs);
    va_end(estimateArgs.m_ap);
    if (estimate == kBadWidth || estimate == kBadPrecision) {
        *this = estimate == kBadWidth ? kBadWidthText : kBadPrecisionText;
        return;
    }
    // The text is written into a new buffer and only then replaces the old
    // one, so an argument may be this very string.
    const int64_t kMaxUnits = (INT32_MAX - static_cast<int64_t>(sizeof(CZV_TextBufferHeader))) / 2 - 1;
    int64_t capacity = estimate > kMaxUnits ? 0 : estimate;
    for (int attempt = 0; attempt < 2; ++attempt) {
        CZV_TextBufferHeader* buffer = nullptr;
        if (capacity > 0) {
            buffer = CZV_TextOps::NewBuffer<char16_t>(static_cast<int32_t>(capacity));
            if (!buffer) {
                CZV_TextOps::Adopt(*this, nullptr);
                return;
            }
        }
        char16_t* data = buffer ? CZV_TextOps::Units<char16_t>(buffer) : nullptr;
        COutput out(data, capacity);
        CArgs runArgs;
        va_copy(runArgs.m_ap, args);
        EmitFormatted(format, runArgs, out);
        va_end(runArgs.m_ap);
        if (out.Failed() || out.Length() > kMaxUnits) {
            CZV_TextOps::Release(buffer);
            CZV_TextOps::Adopt(*this, nullptr);
            return;
        }
        if (out.Length() <= capacity) {
            if (buffer) {
                // The text ends at its first NUL, as a commit up to the
                // terminator takes it: a "%c" of 0 ends the result there,
                // and a result that is only that NUL is empty.
                int32_t length = 0;
                while (length < out.Length() && data[length] != 0)
                    ++length;
                buffer->m_nLength = length;
                data[length] = 0;
            }
            CZV_TextOps::Adopt(*this, buffer);
            return;
        }
        CZV_TextOps::Release(buffer);
        capacity = out.Length();
    }
    CZV_TextOps::Adopt(*this, nullptr);
}

void CZV_WideText::Format(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}
