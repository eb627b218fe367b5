// SheetList.cpp - the sheet-list file and the range dialog's list decisions.
#include "SheetList.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "FunctionUtility.h"
#include "Owners.h"

int32_t BuildSheetList(RangeMode rangeMode, int32_t sheetCount, const std::vector<std::wstring>& pdfEntries,
                       const std::vector<CSheetPosition>& visibleWorksheets, std::vector<int32_t>* positions) {
    positions->clear();
    if (rangeMode == EntireWorkbook) {
        if (sheetCount > 0) positions->reserve(static_cast<size_t>(sheetCount));
        for (int32_t i = 1; i <= sheetCount; ++i) positions->push_back(i);
        return sheetCount < 0 ? 0 : sheetCount;
    }
    if (rangeMode == ChosenSheets) {
        // The worksheets sorted by name, and among equal names in their walk
        // order: each entry finds its matches by a binary search, in the
        // order a walk meets them.
        std::vector<const CSheetPosition*> byName;
        byName.reserve(visibleWorksheets.size());
        for (const CSheetPosition& sheet : visibleWorksheets) byName.push_back(&sheet);
        std::stable_sort(byName.begin(), byName.end(),
                         [](const CSheetPosition* a, const CSheetPosition* b) { return a->name < b->name; });
        for (const std::wstring& entry : pdfEntries) {
            auto first = std::lower_bound(byName.begin(), byName.end(), entry,
                                          [](const CSheetPosition* sheet, const std::wstring& name) { return sheet->name < name; });
            for (auto it = first; it != byName.end() && (*it)->name == entry; ++it) positions->push_back((*it)->position);
        }
        return static_cast<int32_t>(positions->size());
    }
    return -1;
}

std::string SheetListBytes(int32_t count, const std::vector<int32_t>& positions) {
    std::string bytes;
    auto put = [&bytes](int32_t value) {
        uint32_t u = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((u >> shift) & 0xFF));
    };
    put(count);
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(positions.size()); ++i) put(positions[i]);
    return bytes;
}

namespace {

// The set sees the texts where they are: existing's, and the appended ones
// in added, which has room for every candidate from the start so that none
// of its texts moves.
template <class Candidates, class Take>
std::vector<std::wstring> Append(const std::vector<std::wstring>& existing, Candidates& candidates, Take take) {
    std::unordered_set<std::wstring_view> present;
    present.reserve(existing.size() + candidates.size());
    for (const std::wstring& entry : existing) present.insert(entry);
    std::vector<std::wstring> added;
    added.reserve(candidates.size());
    for (auto& candidate : candidates) {
        if (present.count(candidate)) continue;
        added.push_back(take(candidate));
        present.insert(added.back());
    }
    return added;
}

}  // namespace

std::vector<std::wstring> EntriesToAppend(const std::vector<std::wstring>& existing,
                                          const std::vector<std::wstring>& candidates) {
    return Append(existing, candidates, [](const std::wstring& candidate) { return candidate; });
}

std::vector<std::wstring> EntriesToAppend(const std::vector<std::wstring>& existing,
                                          std::vector<std::wstring>&& candidates) {
    return Append(existing, candidates, [](std::wstring& candidate) { return std::move(candidate); });
}

std::vector<int32_t> RemovalPositions(const std::vector<int32_t>& selectedAscending) {
    std::vector<int32_t> at;
    for (size_t k = 0; k < selectedAscending.size(); ++k) at.push_back(selectedAscending[k] - static_cast<int32_t>(k));
    return at;
}

int WriteSheetListFile(const std::wstring& path, int32_t count, const std::vector<int32_t>& positions) {
    if (path.empty()) return 0;
    std::string bytes = SheetListBytes(count, positions);
    CFileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 0;
    // The count, then the positions: the two writes the conversion step expects.
    DWORD written = 0;
    bool ok = WriteFile(file.get(), bytes.data(), 4, &written, nullptr) && written == 4;
    DWORD rest = static_cast<DWORD>(bytes.size() - 4);
    if (ok && rest > 0) ok = WriteFile(file.get(), bytes.data() + 4, rest, &written, nullptr) && written == rest;
    // Closed before anything else may open it (the driver's conversion step).
    file.reset();
    // A half-written list would hand the conversion step wrong sheets.
    if (!ok) DeleteFileW(path.c_str());
    return ok ? 1 : 0;
}

std::wstring SheetListFilePath() {
    CZV_WideText folder = g_FunctionUtility.GetUserDataFolder();
    if (folder.IsEmpty()) return std::wstring();
    return std::wstring(ZV_AsWide(folder.c_str()), static_cast<size_t>(folder.GetLength())) + kSheetListFileName;
}
