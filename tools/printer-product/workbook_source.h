// workbook_source.h - what the conversion library prints of a workbook: the
// workbook file at the job's source path, read as the stand-in Excel's
// workbook description (tools/excel-host/README.md), sheet by sheet with
// each sheet's name and its cells' texts.
#ifndef ZVR_TOOLS_WORKBOOK_SOURCE_H
#define ZVR_TOOLS_WORKBOOK_SOURCE_H

#include <string>
#include <vector>

struct SourceCell {
    int row = 0;      // 1-based
    int column = 0;   // 1-based: A is 1
    std::wstring text;
};

struct SourceSheet {
    std::wstring name;
    std::vector<SourceCell> cells;   // by row, then column; empty texts left out
};

// The sheets of the first workbook the file describes, in tab order (the
// positions of the sheet-list file count from 1 here). False when the file
// cannot be read or describes no workbook.
bool ReadWorkbookSource(const std::wstring& path, std::vector<SourceSheet>* sheets);

#endif  // ZVR_TOOLS_WORKBOOK_SOURCE_H
