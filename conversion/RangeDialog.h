// RangeDialog.h - the conversion-range dialog (resource IDD_RANGE_DIALOG):
// which part of the workbook a conversion covers, the sheet-list file, and
// the start of the conversion driver.
//
// The dialog is modeless, owned by the request's ownerWindow, which stays
// disabled while it is open and while the driver runs. It is created with
// its request as the creation parameter, and its procedure keeps it with the
// window (DWLP_USER). Host calls go through CHostObject and throw
// CHostError; InitRangeDialog lets them through (the command's catch-all
// stops them), the dialog procedure stops every error itself: the command
// then ends with no dialog left and the owner enabled again.
#ifndef ZVR_CONVERSION_RANGEDIALOG_H
#define ZVR_CONVERSION_RANGEDIALOG_H

#include <windows.h>

#include <cstdint>

#include "HostObject.h"

struct ConversionRequest;

// Localizes the dialog, fills "Sheets in Excel" with the visible listable
// worksheets in workbook order, pre-enters the active sheet in "Sheets in
// PDF", and checks the range choice stored in the registry (value Excel;
// 0 when missing). Stops after localizing when the host has no workbook
// collection or no active workbook. Throws CHostError for a failing host
// call, and E_POINTER when the active sheet is not a worksheet.
void InitRangeDialog(HWND dialog, ConversionRequest& request);

// The dialog procedure, for CreateDialogParamW with the dialog's
// ConversionRequest as the creation parameter.
INT_PTR CALLBACK RangeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The click of control id, for the open dialog of request: the result the
// procedure returns. Throws CHostError for a failing host call.
int OnRangeDialogCommand(HWND dialog, ConversionRequest& request, int id);

// Copies the selected "Sheets in Excel" entries (all of them, in list order)
// to the end of "Sheets in PDF", leaving out any entry already there. 0 when
// the list reports an error, else 1.
int AddSelectedSheets(HWND dialog);
// Deletes the selected "Sheets in PDF" entries. 0 when the list reports an
// error, else 1.
int RemoveSelectedSheets(HWND dialog);
// Appends every listable worksheet (among the first sheetCount sheets) that
// "Sheets in PDF" does not hold yet, in workbook order. Nothing without a
// workbook collection or an active workbook. 1.
int AddAllSheets(HWND dialog, ConversionRequest& request);
// Ends the command (EndCommand, CommandState.h); 1.
int CancelClicked(HWND dialog, ConversionRequest& request);
// Builds the sheet list from the range choice, writes the sheet-list file,
// destroys the dialog, runs the conversion driver (deleting the file when it
// returns 0 or fails with an error) and ends the command. Does nothing
// without a workbook collection or an active workbook, and keeps the dialog
// open when the file cannot be written. 1.
int ConvertClicked(HWND dialog, ConversionRequest& request);

// Whether a visible worksheet is offered: from version 12, unless its used
// range is exactly $A$1 with A1 empty; below 12, when GET.DOCUMENT(50)
// gives 0 or more pages (1 or more for the active-sheet rule).
bool IsListableSheet(const CHostObject& application, const CHostObject& worksheet, int32_t majorVersion,
                     bool activeSheetRule);

#endif  // ZVR_CONVERSION_RANGEDIALOG_H
