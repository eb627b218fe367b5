// SheetList.h - the sheet-list file "fileaddin.txt" and the decisions of the
// range dialog that need no window: which positions a range choice hands
// over, which list entries "Add >" appends and where "< Remove" deletes.
//
// The file is binary: a 32-bit little-endian signed count, then count
// 32-bit little-endian sheet positions (1-based indices into the workbook's
// Sheets collection, worksheets and chart sheets numbered together). The
// selection is count -1 with no positions. Nothing caps the number of
// positions: a workbook of more than 128 sheets hands over all of them.
#ifndef ZVR_CONVERSION_SHEETLIST_H
#define ZVR_CONVERSION_SHEETLIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "RangeChoice.h"

// The file's name in the per-user data folder.
constexpr wchar_t kSheetListFileName[] = L"fileaddin.txt";

// A visible worksheet at the moment of "Convert to PDF": its position in
// Sheets and its Name.
struct CSheetPosition {
    int32_t position;
    std::wstring name;
};

// The count written first: sheetCount for the entire workbook, the number of
// positions for chosen sheets, -1 for the selection (any other mode).
// positions receives what follows the count (nothing for the selection):
// 1 ... sheetCount, or for chosen sheets, for each entry of pdfEntries in
// order, the position of every worksheet of visibleWorksheets whose name
// equals the entry exactly (case-sensitive); an entry without a match adds
// nothing.
int32_t BuildSheetList(RangeMode rangeMode, int32_t sheetCount, const std::vector<std::wstring>& pdfEntries,
                       const std::vector<CSheetPosition>& visibleWorksheets, std::vector<int32_t>* positions);

// The exact bytes of the file for count and positions (positions are written
// only when count is above 0, and never more than count of them).
std::string SheetListBytes(int32_t count, const std::vector<int32_t>& positions);

// The candidates that "Add >" and "Add All >>" append to a list holding
// existing: each one not exactly equal (case-sensitive) to an entry already
// there or appended before it, in the candidates' order.
std::vector<std::wstring> EntriesToAppend(const std::vector<std::wstring>& existing,
                                          const std::vector<std::wstring>& candidates);
// The same, the candidates given up: those appended are moved out of them.
std::vector<std::wstring> EntriesToAppend(const std::vector<std::wstring>& existing,
                                          std::vector<std::wstring>&& candidates);

// The positions at which "< Remove" deletes the selected entries one after
// the other: the k-th selected position (ascending, counting k from 0) less k.
std::vector<int32_t> RemovalPositions(const std::vector<int32_t>& selectedAscending);

// Creates path anew (replacing an old file, no sharing while open), writes
// the count and then the positions with two writes, and closes it. 1 when
// all was written; 0 when the file cannot be created (nothing written) or a
// write fails (the partial file is deleted).
int WriteSheetListFile(const std::wstring& path, int32_t count, const std::vector<int32_t>& positions);

// The file's path in the per-user data folder; empty when there is no such folder.
std::wstring SheetListFilePath();

#endif  // ZVR_CONVERSION_SHEETLIST_H
