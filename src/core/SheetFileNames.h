// SheetFileNames.h - the file names of a run that writes one PDF per sheet:
// "<workbook name without extension> - <sheet name>.pdf" in one folder,
// each a name Windows can hold, unique ignoring case, and within the
// platform's path limit. Portable: no Windows calls, nothing thrown.
#ifndef ZVR_SRC_CORE_SHEETFILENAMES_H
#define ZVR_SRC_CORE_SHEETFILENAMES_H

#include <cstddef>
#include <string>
#include <vector>

// The longest full path a file may have, in UTF-16 units (MAX_PATH less the
// terminator).
constexpr size_t kSheetPathLimit = 259;

// A name part with what a file name cannot hold replaced: the characters
// \ / : * ? " < > |, the control characters U+0000 to U+001F and an unpaired
// surrogate each become "_". Everything else, Unicode included, stays.
std::u16string FileNameSafeText(const std::u16string& text);

// The workbook's name without its extension: up to the last "." above
// position 0 ("Sales-Q3.xlsx" -> "Sales-Q3"; "Book1" and ".xlsx" stay).
std::u16string WorkbookNameStem(const std::u16string& workbookName);

// One unit of a name folded for comparison ignoring case, as the file
// system compares names: the lower-case letters of the Latin, Greek and
// Cyrillic scripts and the full-width Latin ones give their capitals; every
// other unit (surrogates included) stays.
char16_t FoldFileNameUnit(char16_t unit);

// The full path of each sheet's PDF, in the order of sheetNames: folder
// (a separator is put after it when it has none), the workbook's stem, " - ",
// the sheet's name made safe (FileNameSafeText) with trailing dots and
// spaces dropped ("_" when nothing is left), ".pdf". Names that Windows
// reserves for devices stay as they are: with the workbook's name in front
// no file name is a device's. A name equal to an earlier one, ignoring case,
// gets " (2)", " (3)", ... (the lowest number that no other name of the run
// has). A path longer than kSheetPathLimit units has its sheet part
// shortened (never inside a surrogate pair, trailing dots and spaces dropped
// again) so that it fits, suffix included, and stays unique. False, with
// *paths emptied, when the folder and the workbook's name leave no room for
// a sheet part.
bool BuildSheetFilePaths(const std::u16string& folder, const std::u16string& workbookName,
                         const std::vector<std::u16string>& sheetNames, std::vector<std::u16string>* paths);

#endif  // ZVR_SRC_CORE_SHEETFILENAMES_H
