// workbook_source.cpp - a tolerant reader of the workbook description: only
// the sheets, their names and their cells matter for printing; every other
// key is passed over.
#include "workbook_source.h"

#include <windows.h>

#include <algorithm>
#include <sstream>

namespace {

std::wstring Trim(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return std::wstring();
    const size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

// "B7" or "$B$7": column and row; false for anything else.
bool ParseCell(const std::wstring& key, int* row, int* column) {
    size_t i = 0;
    if (i < key.size() && key[i] == L'$') ++i;
    int col = 0;
    size_t letters = 0;
    for (; i < key.size() && iswalpha(key[i]); ++i, ++letters) col = col * 26 + (towupper(key[i]) - L'A' + 1);
    if (i < key.size() && key[i] == L'$') ++i;
    int number = 0;
    size_t digits = 0;
    for (; i < key.size() && iswdigit(key[i]); ++i, ++digits) number = number * 10 + (key[i] - L'0');
    if (letters == 0 || letters > 3 || digits == 0 || digits > 7 || i != key.size() || number < 1) return false;
    *row = number;
    *column = col;
    return true;
}

std::wstring ReadText(const std::wstring& path, bool* ok) {
    *ok = false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::wstring();
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    *ok = true;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    const size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const int size = static_cast<int>(bytes.size() - skip);
    std::wstring text(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, size, nullptr, 0)), L'\0');
    if (!text.empty()) MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, size, &text[0], static_cast<int>(text.size()));
    return text;
}

}  // namespace

bool ReadWorkbookSource(const std::wstring& path, std::vector<SourceSheet>* sheets) {
    sheets->clear();
    bool ok = false;
    const std::wstring text = ReadText(path, &ok);
    if (!ok) return false;
    std::wistringstream lines(text);
    std::wstring line, section;
    int workbooks = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        const std::wstring t = Trim(line);
        if (t.empty() || t[0] == L';' || t[0] == L'#') continue;
        if (t[0] == L'[') {
            section = Lower(Trim(t.substr(1, t.size() >= 2 ? t.size() - 2 : 0)));
            if (section == L"workbook") ++workbooks;
            // Only the first workbook's sheets.
            if (section == L"sheet" && workbooks == 1) {
                sheets->emplace_back();
                sheets->back().name = L"Sheet" + std::to_wstring(sheets->size());
            }
            continue;
        }
        if (section != L"sheet" || workbooks != 1 || sheets->empty()) continue;
        const size_t eq = t.find(L'=');
        if (eq == std::wstring::npos) continue;
        const std::wstring key = Trim(t.substr(0, eq));
        std::wstring value = Trim(t.substr(eq + 1));
        if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
        SourceSheet& sheet = sheets->back();
        SourceCell cell;
        if (Lower(key) == L"name") {
            sheet.name = value;
        } else if (ParseCell(key, &cell.row, &cell.column) && !value.empty()) {
            cell.text = value;
            sheet.cells.push_back(cell);
        }
    }
    for (SourceSheet& sheet : *sheets) {
        std::stable_sort(sheet.cells.begin(), sheet.cells.end(), [](const SourceCell& a, const SourceCell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        // A cell given twice has the text given last, as in the stand-in Excel.
        std::vector<SourceCell> unique;
        for (const SourceCell& cell : sheet.cells) {
            if (!unique.empty() && unique.back().row == cell.row && unique.back().column == cell.column) unique.pop_back();
            unique.push_back(cell);
        }
        sheet.cells.swap(unique);
    }
    return workbooks > 0;
}
