// WorkbookWalk.h - the one way to the host's workbook and its sheets, for
// the range dialog, the conversion driver and a macro's conversion: the
// active workbook, the walk over its Sheets, and the page count an older
// host gives through its macro. Host calls throw CHostError unless a
// function says otherwise.
#ifndef ZVR_CONVERSION_WORKBOOKWALK_H
#define ZVR_CONVERSION_WORKBOOKWALK_H

#include <string>

#include "HostIds.h"
#include "HostObject.h"

// The active workbook, or an empty object when the host has no workbook
// collection or no active workbook.
CHostObject ActiveWorkbookOf(const CHostObject& application);
// The Sheets of the active workbook, or an empty object where
// ActiveWorkbookOf finds none.
CHostObject ActiveWorkbookSheets(const CHostObject& application);

// One sheet of the walk: its 1-based position in Sheets (worksheets and
// chart sheets numbered together, in tab order), the sheet as Item gave it,
// and its worksheet interface (empty for a chart sheet). visible: a
// worksheet's Visible is xlSheetVisible; a chart sheet's is not asked and
// counts as visible.
struct CWalkedSheet {
    long position;
    const CHostObject& sheet;
    const CHostObject& worksheet;
    bool visible;
};

// Calls visit(CWalkedSheet) for each of the first count sheets of sheets,
// in order, until visit returns false. Each sheet is asked for once (Item),
// queried for the worksheet interface once, and a worksheet's Visible read
// once.
template <class Visit>
void ForEachSheet(const CHostObject& sheets, long count, Visit visit) {
    for (long i = 1; i <= count; ++i) {
        const CHostObject sheet = sheets.GetObj(L"Item", IID_IDispatch, {CHostArg(i)});
        const CHostObject worksheet = CHostObject::QueryOptional(sheet.Dispatch(), ZvrHost::IID__Worksheet);
        const bool visible = !worksheet || worksheet.GetLong(L"Visible") == ZvrHost::xlSheetVisible;
        if (!visit(CWalkedSheet{i, sheet, worksheet, visible})) return;
    }
}

// Calls visit(position, worksheet) for the visible worksheets among the
// first count sheets, until visit returns false; chart sheets and hidden
// sheets are passed over.
template <class Visit>
void ForEachVisibleWorksheet(const CHostObject& sheets, long count, Visit visit) {
    ForEachSheet(sheets, count, [&visit](const CWalkedSheet& walked) {
        if (!walked.worksheet || !walked.visible) return true;
        return static_cast<bool>(visit(walked.position, walked.worksheet));
    });
}

// The number of pages the sheet named sheetName would print, as an older
// host (below version 12) tells through Get.Document(50, ...). A result that
// is no number (an error value such as #VALUE!: the host could not tell)
// gives noNumber, the caller's answer for "unknown".
long MacroPageCount(const CHostObject& application, const std::wstring& sheetName, long noNumber);

#endif  // ZVR_CONVERSION_WORKBOOKWALK_H
