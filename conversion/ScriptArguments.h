// ScriptArguments.h - what a macro's CreatePdf call means, decided on plain
// values: the output path it may name, the range its What and Sheets give,
// and the sheet positions its names and numbers stand for.
#ifndef ZVR_CONVERSION_SCRIPTARGUMENTS_H
#define ZVR_CONVERSION_SCRIPTARGUMENTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "RangeChoice.h"

// A full path the conversion may write: a drive letter, a colon and a
// separator ("C:\", "c:/") or a share ("\\server\share\..."), ending in
// ".pdf" in any case, at most 259 units (a MAX_PATH buffer with its
// terminator).
bool IsScriptOutputPath(const std::wstring& path);

// The range a call asks for. whatGiven false: What was left out, which
// means "Sheets" when Sheets was given and "Workbook" otherwise. What is
// matched ignoring case. 0 with *mode set, or the number of the text that
// says what is wrong (IDS_ZVR_SCRIPT_BAD_WHAT, IDS_ZVR_SCRIPT_SHEETS_NOT_WANTED
// when Sheets comes with another range, IDS_ZVR_SCRIPT_BAD_SHEETS when
// "Sheets" comes without them).
int32_t ChooseScriptRange(bool whatGiven, const std::wstring& what, bool sheetsGiven, RangeMode* mode);

// One entry of a call's Sheets: a name, or a 1-based position into the
// workbook's Sheets (worksheets and chart sheets numbered together).
struct CSheetWanted {
    bool byName = true;
    std::wstring name;
    double position = 0;   // as given; only whole numbers name a sheet
};

// One sheet of the workbook, in Sheets order.
struct CWorkbookSheet {
    std::wstring name;
    bool worksheet = true;   // false: a chart sheet
    bool visible = true;
};

// The positions the entries stand for, in the entries' order (a sheet named
// twice is converted twice). Names are matched as the host matches them,
// ignoring case. 0 with *positions filled, or the number of the text that
// says what is wrong: IDS_ZVR_SCRIPT_BAD_SHEETS (no entries),
// IDS_ZVR_SCRIPT_NO_SUCH_SHEET (a name or position the workbook lacks),
// IDS_ZVR_SCRIPT_CHART_SHEET, IDS_ZVR_SCRIPT_HIDDEN_SHEET; *positions is
// then empty.
int32_t ResolveScriptSheets(const std::vector<CSheetWanted>& wanted, const std::vector<CWorkbookSheet>& sheets,
                            std::vector<int32_t>* positions);

#endif  // ZVR_CONVERSION_SCRIPTARGUMENTS_H
