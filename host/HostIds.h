// HostIds.h - identifiers of the host's interfaces the add-in asks for, the
// dispatch identifiers of the four members it calls by number, and the host's
// enumeration values it passes.
//
// All in namespace ZvrHost, so that they never collide with identifiers that
// an IDL compiler generates for the add-in's own declarations of host
// interfaces (the connection and ribbon interfaces, declared in the IDL).
// Every other member is resolved by name with GetIDsOfNames.
#ifndef ZVR_HOST_HOSTIDS_H
#define ZVR_HOST_HOSTIDS_H

#include <windows.h>
#include <oaidl.h>

namespace ZvrHost {

// Excel.
inline constexpr IID IID__Application = {0x000208D5, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID__Workbook = {0x000208DA, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_Workbooks = {0x000208DB, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_Sheets = {0x000208D7, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID__Worksheet = {0x000208D8, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_PageSetup = {0x000208B4, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_Pages = {0x000244A3, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_Range = {0x00020846, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Office.
inline constexpr IID IID_FileDialog = {0x000C0362, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_DocumentProperties = {0x2DF8D04D, 0x5BFA, 0x101B, {0xBD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0xDE, 0x52}};
inline constexpr IID IID_DocumentProperty = {0x2DF8D04E, 0x5BFA, 0x101B, {0xBD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0xDE, 0x52}};
inline constexpr IID IID__CommandBars = {0x000C0302, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_CommandBar = {0x000C0304, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_CommandBarControls = {0x000C0306, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_CommandBarControl = {0x000C0308, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_CommandBarPopup = {0x000C030A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID__CommandBarButton = {0x000C030E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID DIID__CommandBarButtonEvents = {0x000C0351, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The host's record of a loaded add-in, given to OnConnection as AddInInst.
inline constexpr IID IID_COMAddIn = {0x000C033A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IRibbonControl = {0x000C0395, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The four late-bound members the system calls by number (fixed).
constexpr DISPID DISPID_PageSetup_Pages = 2604;
constexpr DISPID DISPID_Pages_Count = 118;
constexpr DISPID DISPID_Range_Address = 236;
constexpr DISPID DISPID_Range_Text = 138;

// The member the add-in's button sinks answer: _CommandBarButtonEvents.Click.
constexpr DISPID DISPID_ButtonEvents_Click = 0x1;

// Enumerations.
constexpr long xlSheetVisible = -1;
constexpr long xlSheetHidden = 0;
constexpr long xlSheetVeryHidden = 2;
constexpr long xlA1 = 1;
constexpr long xlR1C1 = -4150;
constexpr long msoFileDialogOpen = 1;
constexpr long msoFileDialogSaveAs = 2;
constexpr long msoFileDialogFilePicker = 3;
constexpr long msoFileDialogFolderPicker = 4;
constexpr long msoBarLeft = 0;
constexpr long msoBarTop = 1;
constexpr long msoBarRight = 2;
constexpr long msoBarBottom = 3;
constexpr long msoBarFloating = 4;
constexpr long msoBarPopup = 5;
constexpr long msoBarMenuBar = 6;
constexpr long msoControlButton = 1;
constexpr long msoControlPopup = 10;
constexpr long msoButtonAutomatic = 0;
constexpr long msoButtonIcon = 1;
constexpr long msoButtonCaption = 2;
constexpr long msoButtonIconAndCaption = 3;
constexpr long ext_cm_AfterStartup = 0;
constexpr long ext_cm_Startup = 1;
constexpr long ext_cm_External = 2;
constexpr long ext_cm_CommandLine = 3;
constexpr long ext_dm_HostShutdown = 0;
constexpr long ext_dm_UserClosed = 1;

}  // namespace ZvrHost

#endif  // ZVR_HOST_HOSTIDS_H
