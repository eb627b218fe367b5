// ScriptArguments.cpp - the plain decisions about a macro's CreatePdf call.
#include "ScriptArguments.h"

#include <windows.h>

#include <cmath>

#include "OutputFile.h"
#include "resource_strings.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// "\\server\share\" followed by a file: both names non-empty.
bool IsSharePath(const std::wstring& path) {
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
    size_t server = 2;
    size_t serverEnd = server;
    while (serverEnd < path.size() && !IsSeparator(path[serverEnd])) ++serverEnd;
    if (serverEnd == server || serverEnd >= path.size()) return false;
    size_t share = serverEnd + 1;
    size_t shareEnd = share;
    while (shareEnd < path.size() && !IsSeparator(path[shareEnd])) ++shareEnd;
    return shareEnd > share && shareEnd + 1 < path.size();
}

}  // namespace

bool IsScriptOutputPath(const std::wstring& path) {
    if (path.empty() || path.size() > MAX_PATH - 1) return false;
    if (path.find(L'\0') != std::wstring::npos) return false;
    const bool drive = path.size() > 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2]);
    if (!drive && !IsSharePath(path)) return false;
    // A name before the ending, not just a folder's separator.
    if (!EndsWithPdfExtension(path) || IsSeparator(path[path.size() - 5])) return false;
    return true;
}

int32_t ChooseScriptRange(bool whatGiven, const std::wstring& what, bool sheetsGiven, RangeMode* mode) {
    RangeMode chosen = sheetsGiven ? ChosenSheets : EntireWorkbook;
    if (whatGiven) {
        if (SameNameIgnoringCase(what, L"Workbook")) {
            chosen = EntireWorkbook;
        } else if (SameNameIgnoringCase(what, L"Selection")) {
            chosen = Selection;
        } else if (SameNameIgnoringCase(what, L"Sheets")) {
            chosen = ChosenSheets;
        } else {
            return IDS_ZVR_SCRIPT_BAD_WHAT;
        }
    }
    if (sheetsGiven && chosen != ChosenSheets) return IDS_ZVR_SCRIPT_SHEETS_NOT_WANTED;
    if (!sheetsGiven && chosen == ChosenSheets) return IDS_ZVR_SCRIPT_BAD_SHEETS;
    *mode = chosen;
    return 0;
}

int32_t ResolveScriptSheets(const std::vector<CSheetWanted>& wanted, const std::vector<CWorkbookSheet>& sheets,
                            std::vector<int32_t>* positions) {
    positions->clear();
    if (wanted.empty()) return IDS_ZVR_SCRIPT_BAD_SHEETS;
    for (const CSheetWanted& entry : wanted) {
        size_t index = sheets.size();
        if (entry.byName) {
            for (size_t i = 0; i < sheets.size() && index == sheets.size(); ++i)
                if (SameNameIgnoringCase(sheets[i].name, entry.name)) index = i;
        } else if (entry.position >= 1 && entry.position <= static_cast<double>(sheets.size()) &&
                   std::floor(entry.position) == entry.position) {
            index = static_cast<size_t>(entry.position) - 1;
        }
        int32_t wrong = 0;
        if (index == sheets.size()) {
            wrong = IDS_ZVR_SCRIPT_NO_SUCH_SHEET;
        } else if (!sheets[index].worksheet) {
            wrong = IDS_ZVR_SCRIPT_CHART_SHEET;
        } else if (!sheets[index].visible) {
            wrong = IDS_ZVR_SCRIPT_HIDDEN_SHEET;
        }
        if (wrong) {
            positions->clear();
            return wrong;
        }
        positions->push_back(static_cast<int32_t>(index) + 1);
    }
    return 0;
}
