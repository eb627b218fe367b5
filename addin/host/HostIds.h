// HostIds.h - identifiers of the host's interfaces, the dispatch identifiers
// of their members, and the host's enumeration values.
//
// All in namespace ZvrHost, so that they never collide with identifiers that
// an IDL compiler generates for the add-in's own declarations of the same
// interfaces. The add-in resolves member names with GetIDsOfNames; only the
// four late-bound members marked "fixed" are called by their number. The
// other numbers are what the host's type libraries declare; the stand-in
// host answers them.
#ifndef ZVR_ADDIN_HOST_HOSTIDS_H
#define ZVR_ADDIN_HOST_HOSTIDS_H

#include <windows.h>
#include <oaidl.h>

namespace ZvrHost {

// Type libraries.
inline constexpr GUID LIBID_Excel = {0x00020813, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Differs from IID_DocumentProperties and IID_DocumentProperty only in the last digit of the first
// field (4C against 4D and 4E), so compare the whole first field when editing any of the three.
inline constexpr GUID LIBID_Office = {0x2DF8D04C, 0x5BFA, 0x101B, {0xBD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0xDE, 0x52}};
inline constexpr GUID LIBID_AddInDesigner = {0xAC0714F2, 0x3D04, 0x11D1, {0xAE, 0x7D, 0x00, 0xA0, 0xC9, 0x0F, 0x26, 0xF4}};

// Excel.
inline constexpr IID IID__Application = {0x000208D5, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The Excel identifiers share everything after the first field, so that field alone tells them
// apart. IID__Workbook ends in DA and IID_Workbooks, the collection, in DB: one changed digit
// names another interface and still compiles.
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
// Identifies an event dispinterface, which the button calls and a listener implements. Its events
// arrive through IDispatch::Invoke, where ButtonEvents_Click is the number to match.
inline constexpr IID DIID__CommandBarButtonEvents = {0x000C0351, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IRibbonControl = {0x000C0395, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IRibbonExtensibility = {0x000C0396, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IRibbonUI = {0x000C03A7, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// CLSID and IID are both typedefs of GUID, so the compiler accepts this class identifier where
// IID__CommandBars is meant. The mistake would show only at run time, as a failed call.
inline constexpr CLSID CLSID_CommandBars = {0x55F88893, 0x7708, 0x11D1, {0xAC, 0xEB, 0x00, 0x60, 0x08, 0x96, 0x1D, 0xA5}};
inline constexpr CLSID CLSID_CommandBarButton = {0x55F88891, 0x7708, 0x11D1, {0xAC, 0xEB, 0x00, 0x60, 0x08, 0x96, 0x1D, 0xA5}};

// Add-in designer: the connection interface every COM add-in implements.
inline constexpr IID IID__IDTExtensibility2 = {0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};

// The four late-bound members the system calls by number (fixed).
constexpr DISPID DISPID_PageSetup_Pages = 2604;
// Written in decimal, but the same number as Collection_Count below: 0x76 is 7 * 16 + 6 = 118. A
// change to one has to be matched in the other.
constexpr DISPID DISPID_Pages_Count = 118;
constexpr DISPID DISPID_Range_Address = 236;
constexpr DISPID DISPID_Range_Text = 138;

// Numbers declared by the host's type libraries (resolve by name instead).
namespace Dispid {
// _Application
constexpr DISPID Application_Version = 0x188;
constexpr DISPID Application_Workbooks = 0x23c;
// Excel answers with a null object when no workbook is open, so a successful call does not by
// itself prove there is an object to use.
constexpr DISPID Application_ActiveWorkbook = 0x134;
constexpr DISPID Application_ActiveSheet = 0x133;
constexpr DISPID Application_ExecuteExcel4Macro = 0x15e;
constexpr DISPID Application_FileDialog = 0x796;
constexpr DISPID Application_CommandBars = 0x59f;
constexpr DISPID Application_Hwnd = 0x79e;
// _Workbook
constexpr DISPID Workbook_Sheets = 0x1e5;
constexpr DISPID Workbook_FullName = 0x121;
// Equal to Worksheet_Name (0x6e). A dispatch number has meaning only together with the interface
// it is sent to, so code that answers these numbers must know the object's kind before it looks at
// the number.
constexpr DISPID Workbook_Name = 0x6e;
constexpr DISPID Workbook_Saved = 0x12a;
constexpr DISPID Workbook_Save = 0x11b;
constexpr DISPID Workbook_BuiltinDocumentProperties = 0x498;
// Workbooks, Sheets, Pages
constexpr DISPID Collection_Count = 0x76;
// Item is an ordinary number here, whereas DocumentProperties_Item, CommandBars_Item and
// CommandBarControls_Item are 0, the standard default member (DISPID_VALUE). One Item constant
// therefore cannot serve every collection.
constexpr DISPID Collection_Item = 0xaa;
// _Worksheet
constexpr DISPID Worksheet_Visible = 0x22e;
constexpr DISPID Worksheet_Name = 0x6e;
constexpr DISPID Worksheet_PageSetup = 0x3e6;
constexpr DISPID Worksheet_UsedRange = 0x19c;
constexpr DISPID Worksheet_Range = 0xc5;
// FileDialog
constexpr DISPID FileDialog_Title = 0x60030004;
// The values starting 0x6003 to 0x6005 stay below 0x80000000, so they fit DISPID, a signed 32-bit
// LONG, as positive numbers.
constexpr DISPID FileDialog_InitialFileName = 0x6003000C;
constexpr DISPID FileDialog_SelectedItems = 0x6003000E;
constexpr DISPID FileDialog_DialogType = 0x6003000F;
constexpr DISPID FileDialog_Show = 0x60030011;
constexpr DISPID FileDialog_Execute = 0x60030012;
// DocumentProperties, DocumentProperty
constexpr DISPID DocumentProperties_Item = 0x0;
constexpr DISPID DocumentProperties_Count = 0x4;
// The same number as DocumentProperty_Type: 5 sent to the collection adds a property, while 5 sent
// to one property concerns its type.
constexpr DISPID DocumentProperties_Add = 0x5;
constexpr DISPID DocumentProperty_Value = 0x0;
constexpr DISPID DocumentProperty_Delete = 0x2;
constexpr DISPID DocumentProperty_Name = 0x3;
constexpr DISPID DocumentProperty_Type = 0x5;
// _CommandBars
constexpr DISPID CommandBars_Item = 0x0;
// Shares 0x60030001 with CommandBarControls_Count, so the bars and the controls on a bar need
// separate lookups despite their similar members.
constexpr DISPID CommandBars_ActiveMenuBar = 0x60030001;
constexpr DISPID CommandBars_Add = 0x60030002;
constexpr DISPID CommandBars_Count = 0x60030003;
constexpr DISPID CommandBars_FindControl = 0x60030008;
// CommandBar
constexpr DISPID CommandBar_Controls = 0x60040003;
constexpr DISPID CommandBar_Delete = 0x60040004;
constexpr DISPID CommandBar_Left = 0x6004000C;
constexpr DISPID CommandBar_Name = 0x6004000E;
constexpr DISPID CommandBar_Position = 0x60040013;
constexpr DISPID CommandBar_RowIndex = 0x60040015;
constexpr DISPID CommandBar_Visible = 0x6004001E;
// CommandBarControls
constexpr DISPID CommandBarControls_Add = 0x60030000;
constexpr DISPID CommandBarControls_Count = 0x60030001;
constexpr DISPID CommandBarControls_Item = 0x0;
// CommandBarControl (also _CommandBarButton and CommandBarPopup)
constexpr DISPID Control_BeginGroup = 0x60040000;
constexpr DISPID Control_Caption = 0x60040003;
constexpr DISPID Control_Delete = 0x60040007;
constexpr DISPID Control_Enabled = 0x6004000A;
constexpr DISPID Control_Id = 0x60040013;
constexpr DISPID Control_OnAction = 0x6004001A;
constexpr DISPID Control_Tag = 0x60040023;
constexpr DISPID Control_TooltipText = 0x60040025;
constexpr DISPID Control_Type = 0x60040028;
constexpr DISPID Control_Visible = 0x60040029;
// Popup and button members start at 0x6005 while the common control members start at 0x6004.
// Popup_CommandBar (0x60050000) and Control_BeginGroup (0x60040000) thus stay distinct although
// their low halves are equal, which lets one object answer both groups.
constexpr DISPID Popup_CommandBar = 0x60050000;
constexpr DISPID Popup_Controls = 0x60050001;
constexpr DISPID Button_FaceId = 0x60050003;
constexpr DISPID Button_PasteFace = 0x60050005;
constexpr DISPID Button_Style = 0x6005000A;
// _CommandBarButtonEvents
constexpr DISPID ButtonEvents_Click = 0x1;
// IRibbonExtensibility, IRibbonControl
constexpr DISPID RibbonExtensibility_GetCustomUI = 0x1;
// Equal to RibbonExtensibility_GetCustomUI and ButtonEvents_Click, all 1. An Invoke that served
// more than one of these interfaces could not choose the member from the number alone.
constexpr DISPID RibbonControl_Id = 0x1;
constexpr DISPID RibbonControl_Context = 0x2;
constexpr DISPID RibbonControl_Tag = 0x3;
}  // namespace Dispid

// Enumerations.
constexpr long xlSheetVisible = -1;
// Visibility has three states, not two. A test for nonzero would count xlSheetVeryHidden (2) as
// visible, so compare with xlSheetVisible (-1) exactly.
constexpr long xlSheetHidden = 0;
// Excel's own Unhide list leaves such a sheet out; it can be shown again only through the object
// model.
constexpr long xlSheetVeryHidden = 2;
constexpr long xlA1 = 1;
// Negative, so it has to travel as a signed 32-bit value (VT_I4). On Windows long has that width
// in 64-bit builds too.
constexpr long xlR1C1 = -4150;
constexpr long msoFileDialogOpen = 1;
constexpr long msoFileDialogSaveAs = 2;
constexpr long msoFileDialogFilePicker = 3;
constexpr long msoFileDialogFolderPicker = 4;
// Zero is a real position here, so a zeroed variable reads as docked left rather than as unset.
constexpr long msoBarLeft = 0;
constexpr long msoBarTop = 1;
constexpr long msoBarRight = 2;
constexpr long msoBarBottom = 3;
constexpr long msoBarFloating = 4;
constexpr long msoBarPopup = 5;
constexpr long msoBarMenuBar = 6;
constexpr long msoControlButton = 1;
// Check Control_Type for this value before using the Popup_ members, since a plain button has no
// child controls.
constexpr long msoControlPopup = 10;
constexpr long msoButtonAutomatic = 0;
constexpr long msoButtonIcon = 1;
constexpr long msoButtonCaption = 2;
// Equals msoButtonIcon + msoButtonCaption (1 + 2 = 3), but msoButtonAutomatic is 0, so testing
// single bits would take the automatic style for a button with neither.
constexpr long msoButtonIconAndCaption = 3;
constexpr long ext_cm_AfterStartup = 0;
// The dialog benchmark passes this value to OnConnection as a literal 1 and then calls
// OnStartupComplete, the order a host follows while starting. After a connection with
// ext_cm_AfterStartup no OnStartupComplete follows.
constexpr long ext_cm_Startup = 1;
constexpr long ext_cm_External = 2;
constexpr long ext_cm_CommandLine = 3;
constexpr long ext_dm_HostShutdown = 0;
// The host keeps running after this kind of disconnection, so menus or buttons the add-in leaves
// behind would stay in front of the user. With ext_dm_HostShutdown (0) the host itself is closing.
constexpr long ext_dm_UserClosed = 1;

}  // namespace ZvrHost

#endif  // ZVR_ADDIN_HOST_HOSTIDS_H
