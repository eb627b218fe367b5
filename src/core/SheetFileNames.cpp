// SheetFileNames.cpp - per-sheet file names on plain values.
#include "SheetFileNames.h"

#include <set>

namespace {

const std::u16string kJoin = u" - ";
const std::u16string kPdfExtension = u".pdf";

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool IsForbiddenInFileName(char16_t unit) {
    switch (unit) {
    case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
        return true;
    default:
        return unit < 0x20;
    }
}

std::u16string Folded(const std::u16string& text) {
    std::u16string folded = text;
    for (char16_t& unit : folded) unit = FoldFileNameUnit(unit);
    return folded;
}

void DropTrailingDotsAndSpaces(std::u16string* text) {
    while (!text->empty() && (text->back() == u'.' || text->back() == u' ')) text->pop_back();
}

// The part cut to at most room units (room >= 1), never between the two
// halves of a pair, with trailing dots and spaces dropped; "_" when nothing
// is left, since a sheet always has a name part.
std::u16string Fit(const std::u16string& part, size_t room) {
    std::u16string cut = part.substr(0, room);
    if (cut.size() < part.size() && !cut.empty() && IsHighSurrogate(cut.back())) cut.pop_back();
    DropTrailingDotsAndSpaces(&cut);
    return cut.empty() ? std::u16string(u"_") : cut;
}

}  // namespace

std::u16string FileNameSafeText(const std::u16string& text) {
    std::u16string safe;
    safe.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            safe += unit;
            safe += text[++i];
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit) || IsForbiddenInFileName(unit)) {
            safe += u'_';
        } else {
            safe += unit;
        }
    }
    return safe;
}

std::u16string WorkbookNameStem(const std::u16string& workbookName) {
    const size_t dot = workbookName.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0) return workbookName;
    return workbookName.substr(0, dot);
}

char16_t FoldFileNameUnit(char16_t unit) {
    const unsigned u = unit;
    auto shifted = [unit](int by) { return static_cast<char16_t>(static_cast<int>(unit) + by); };
    if (u >= u'a' && u <= u'z') return shifted(-0x20);
    if (u < 0xE0) return unit;
    // Latin-1: à to þ, except the division sign.
    if (u <= 0xFE) return u == 0xF7 ? unit : shifted(-0x20);
    if (u == 0xFF) return 0x0178;
    // Latin Extended-A: pairs of capital and small letter.
    if (u >= 0x0100 && u <= 0x017F) {
        const bool smallOdd = (u <= 0x0137 && u != 0x0130 && u != 0x0131) || (u >= 0x014A && u <= 0x0177);
        const bool smallEven = (u >= 0x0139 && u <= 0x0148) || (u >= 0x0179 && u <= 0x017E);
        if (smallOdd && (u & 1)) return shifted(-1);
        if (smallEven && !(u & 1)) return shifted(-1);
        return unit;
    }
    // Greek.
    if (u == 0x03AC) return 0x0386;
    if (u >= 0x03AD && u <= 0x03AF) return shifted(-0x25);
    if (u == 0x03C2) return 0x03A3;
    if (u >= 0x03B1 && u <= 0x03CB) return shifted(-0x20);
    if (u == 0x03CC) return 0x038C;
    if (u == 0x03CD || u == 0x03CE) return shifted(-0x3F);
    // Cyrillic.
    if (u >= 0x0430 && u <= 0x044F) return shifted(-0x20);
    if (u >= 0x0450 && u <= 0x045F) return shifted(-0x50);
    // Full-width Latin.
    if (u >= 0xFF41 && u <= 0xFF5A) return shifted(-0x20);
    return unit;
}

bool BuildSheetFilePaths(const std::u16string& folder, const std::u16string& workbookName,
                         const std::vector<std::u16string>& sheetNames, std::vector<std::u16string>* paths) {
    paths->clear();
    std::u16string prefix = folder;
    if (!prefix.empty() && prefix.back() != u'\\' && prefix.back() != u'/') prefix += u'\\';
    prefix += FileNameSafeText(WorkbookNameStem(workbookName)) + kJoin;
    // At least one unit of the sheet's own name must fit.
    if (prefix.size() + 1 + kPdfExtension.size() > kSheetPathLimit) return false;
    const size_t room = kSheetPathLimit - prefix.size() - kPdfExtension.size();

    std::vector<std::u16string> parts, natural;
    std::set<std::u16string> naturalFolded;
    for (const std::u16string& sheet : sheetNames) {
        parts.push_back(FileNameSafeText(sheet));
        natural.push_back(Fit(parts.back(), room));
        naturalFolded.insert(Folded(natural.back()));
    }
    // The first of equal names keeps it; a later one takes the lowest number
    // whose name neither an earlier sheet took nor a later one has by itself.
    std::set<std::u16string> taken;
    std::vector<std::u16string> names;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::u16string name = natural[i];
        if (!taken.insert(Folded(name)).second) {
            for (unsigned number = 2;; ++number) {
                const std::u16string suffix = u" (" + [number] {
                    std::u16string digits;
                    for (unsigned n = number; n; n /= 10) digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
                    return digits;
                }() + u")";
                if (suffix.size() >= room) return false;
                name = Fit(parts[i], room - suffix.size()) + suffix;
                const std::u16string folded = Folded(name);
                if (naturalFolded.count(folded) || taken.count(folded)) continue;
                taken.insert(folded);
                break;
            }
        }
        names.push_back(name);
    }
    for (const std::u16string& name : names) paths->push_back(prefix + name + kPdfExtension);
    return true;
}
