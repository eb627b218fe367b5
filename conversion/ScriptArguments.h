// ScriptArguments.h - what a macro's CreatePdf call means, decided on plain
// values: the output path it may name, the range its What and Sheets give,
// and the sheet positions its names and numbers stand for.
#ifndef ZVR_CONVERSION_SCRIPTARGUMENTS_H
#define ZVR_CONVERSION_SCRIPTARGUMENTS_H

#include <windows.h>
#include <oaidl.h>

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

// Decoding the VARIANT arguments of a call. A caller of another language, a
// script's bug or a hostile macro can pass anything, so nothing is taken
// from a VARIANT's type alone:
// - references (VT_BYREF) are followed after a null check; a VARIANT that
//   refers to a VARIANT is followed at most kScriptReferenceDepth times;
// - an object stands for its default value, asked for once; that value must
//   be a plain one (no object, no array, no reference);
// - an array must be what its VARIANT says: its own element type (the
//   SAFEARRAY's recorded type and its FADF_ flags) equal to the claimed one,
//   its element size that type's size, one dimension, bounds that do not
//   overflow; its elements are read in place while it is locked;
// - nothing the caller owns is copied into, freed or kept: texts are copied
//   into std::wstring, numbers converted from values, and every object
//   reference the decoding takes is returned before it ends.
// Each function returns false for an argument that cannot be decoded so;
// the call then fails with the bad-argument error.
constexpr int kScriptReferenceDepth = 8;

// False for an argument left out: null, VT_EMPTY, or VT_ERROR with
// DISP_E_PARAMNOTFOUND, by value or reached through references. Anything
// else counts as given, whether it can be decoded or not.
bool IsScriptArgumentGiven(const VARIANT* argument);

// A text (What): a BSTR, or an object whose default value is one. A null
// BSTR is the empty text.
bool DecodeScriptText(const VARIANT* argument, std::wstring* text);

// True/False (DocumentInformation): whatever converts to a Boolean as the
// automation rules convert (numbers, "True"/"False", an object's default
// value).
bool DecodeScriptFlag(const VARIANT* argument, bool* flag);

// The entries of Sheets: a one-dimensional array of names and positions
// (VARIANT, BSTR or number elements), or a single name or position. A null
// array has no entries. *wanted is left empty on failure.
bool DecodeScriptSheets(const VARIANT* argument, std::vector<CSheetWanted>* wanted);

// The arguments of a call made through IDispatch::Invoke, found without
// copying or converting any: slots[i] is parameter i's VARIANT (the caller's,
// borrowed) or null when it was not passed. Named arguments carry their
// parameter's index as DISPID; positional ones come last to first in
// rgvarg. S_OK, or DISP_E_BADPARAMCOUNT (more than count arguments),
// DISP_E_PARAMNOTFOUND (a name outside 0..count-1, or a parameter passed
// twice; *argError is then its index in rgvarg).
HRESULT FindScriptDispatchArguments(const DISPPARAMS& params, UINT count, const VARIANT** slots, UINT* argError);

#endif  // ZVR_CONVERSION_SCRIPTARGUMENTS_H
