// excel_ids.h - the stand-in Excel's own copy of the host's identities: the
// interface identifiers, member names' dispatch identifiers and enumeration
// values of Excel, Office and the add-in designer, as their published type
// libraries declare them (shared/host-interfaces.md).
//
// Kept apart from the add-in's sources on purpose: the stand-in answers these
// values, so a wrong value in the add-in fails a test instead of being
// mirrored. The identifiers are written as the registry writes them and
// turned into GUIDs at compile time, so each line can be compared with the
// reference by eye.
#ifndef ZVR_TOOLS_EXCEL_IDS_H
#define ZVR_TOOLS_EXCEL_IDS_H

#include <windows.h>
#include <oaidl.h>

namespace ExcelIds {

namespace detail {
constexpr unsigned HexDigit(char c) {
    return c >= '0' && c <= '9'   ? unsigned(c - '0')
           : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
           : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                                  : throw "not a hexadecimal digit";
}
constexpr unsigned long Hex(const char* text, int first, int digits) {
    unsigned long value = 0;
    for (int i = 0; i < digits; ++i) value = value * 16 + HexDigit(text[first + i]);
    return value;
}
}  // namespace detail

// "{00020813-0000-0000-C000-000000000046}" as a GUID; a malformed text does
// not compile.
constexpr GUID Guid(const char (&t)[39]) {
    return (t[0] != '{' || t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-' || t[37] != '}')
               ? throw "not a registry-format GUID"
               : GUID{detail::Hex(t, 1, 8),
                      static_cast<unsigned short>(detail::Hex(t, 10, 4)),
                      static_cast<unsigned short>(detail::Hex(t, 15, 4)),
                      {static_cast<unsigned char>(detail::Hex(t, 20, 2)),
                       static_cast<unsigned char>(detail::Hex(t, 22, 2)),
                       static_cast<unsigned char>(detail::Hex(t, 25, 2)),
                       static_cast<unsigned char>(detail::Hex(t, 27, 2)),
                       static_cast<unsigned char>(detail::Hex(t, 29, 2)),
                       static_cast<unsigned char>(detail::Hex(t, 31, 2)),
                       static_cast<unsigned char>(detail::Hex(t, 33, 2)),
                       static_cast<unsigned char>(detail::Hex(t, 35, 2))}};
}

// Type libraries.
inline constexpr GUID LIBID_Excel = Guid("{00020813-0000-0000-C000-000000000046}");
inline constexpr GUID LIBID_Office = Guid("{2DF8D04C-5BFA-101B-BDE5-00AA0044DE52}");
inline constexpr GUID LIBID_AddInDesigner = Guid("{AC0714F2-3D04-11D1-AE7D-00A0C90F26F4}");

// Excel.
inline constexpr IID IID__Application = Guid("{000208D5-0000-0000-C000-000000000046}");
inline constexpr IID IID__Workbook = Guid("{000208DA-0000-0000-C000-000000000046}");
inline constexpr IID IID_Workbooks = Guid("{000208DB-0000-0000-C000-000000000046}");
inline constexpr IID IID_Sheets = Guid("{000208D7-0000-0000-C000-000000000046}");
inline constexpr IID IID__Worksheet = Guid("{000208D8-0000-0000-C000-000000000046}");
inline constexpr IID IID_PageSetup = Guid("{000208B4-0000-0000-C000-000000000046}");
inline constexpr IID IID_Pages = Guid("{000244A3-0000-0000-C000-000000000046}");
inline constexpr IID IID_Range = Guid("{00020846-0000-0000-C000-000000000046}");

// Office.
inline constexpr IID IID_FileDialog = Guid("{000C0362-0000-0000-C000-000000000046}");
inline constexpr IID IID_DocumentProperties = Guid("{2DF8D04D-5BFA-101B-BDE5-00AA0044DE52}");
inline constexpr IID IID_DocumentProperty = Guid("{2DF8D04E-5BFA-101B-BDE5-00AA0044DE52}");
inline constexpr IID IID__CommandBars = Guid("{000C0302-0000-0000-C000-000000000046}");
inline constexpr IID IID_CommandBar = Guid("{000C0304-0000-0000-C000-000000000046}");
inline constexpr IID IID_CommandBarControls = Guid("{000C0306-0000-0000-C000-000000000046}");
inline constexpr IID IID_CommandBarControl = Guid("{000C0308-0000-0000-C000-000000000046}");
inline constexpr IID IID_CommandBarPopup = Guid("{000C030A-0000-0000-C000-000000000046}");
inline constexpr IID IID__CommandBarButton = Guid("{000C030E-0000-0000-C000-000000000046}");
inline constexpr IID DIID__CommandBarButtonEvents = Guid("{000C0351-0000-0000-C000-000000000046}");
inline constexpr IID IID_IRibbonControl = Guid("{000C0395-0000-0000-C000-000000000046}");
inline constexpr IID IID_IRibbonExtensibility = Guid("{000C0396-0000-0000-C000-000000000046}");
inline constexpr IID IID_IRibbonUI = Guid("{000C03A7-0000-0000-C000-000000000046}");
inline constexpr IID IID_COMAddIn = Guid("{000C033A-0000-0000-C000-000000000046}");
inline constexpr IID IID_COMAddIns = Guid("{000C0339-0000-0000-C000-000000000046}");
inline constexpr CLSID CLSID_CommandBars = Guid("{55F88893-7708-11D1-ACEB-006008961DA5}");
inline constexpr CLSID CLSID_CommandBarButton = Guid("{55F88891-7708-11D1-ACEB-006008961DA5}");

// Add-in designer: the connection interface every COM add-in implements.
inline constexpr IID IID__IDTExtensibility2 = Guid("{B65AD801-ABAF-11D0-BB8B-00A0C90F2744}");

// The four members an add-in may call by number.
constexpr DISPID DISPID_PageSetup_Pages = 0xa2c;   // 2604
constexpr DISPID DISPID_Pages_Count = 0x76;        // 118
constexpr DISPID DISPID_Range_Address = 0xec;      // 236
constexpr DISPID DISPID_Range_Text = 0x8a;         // 138

// Every member's number, as the type libraries declare it.
namespace Dispid {
// _Application
constexpr DISPID Application_Version = 0x188;
constexpr DISPID Application_Workbooks = 0x23c;
constexpr DISPID Application_ActiveWorkbook = 0x134;
constexpr DISPID Application_ActiveSheet = 0x133;
constexpr DISPID Application_ExecuteExcel4Macro = 0x15e;
constexpr DISPID Application_FileDialog = 0x796;
constexpr DISPID Application_CommandBars = 0x59f;
constexpr DISPID Application_Hwnd = 0x79e;
constexpr DISPID Application_COMAddIns = 0x704;
// _Workbook
constexpr DISPID Workbook_Sheets = 0x1e5;
constexpr DISPID Workbook_FullName = 0x121;
constexpr DISPID Workbook_Name = 0x6e;
constexpr DISPID Workbook_Saved = 0x12a;
constexpr DISPID Workbook_Save = 0x11b;
constexpr DISPID Workbook_BuiltinDocumentProperties = 0x498;
constexpr DISPID Workbook_Activate = 0x130;
constexpr DISPID Workbook_ActiveSheet = 0x133;
constexpr DISPID Workbook_Close = 0x115;
constexpr DISPID Workbook_Worksheets = 0x1ee;
// Workbooks
constexpr DISPID Workbooks_Open = 0x783;
// Workbooks, Sheets, Pages
constexpr DISPID Collection_Count = 0x76;
constexpr DISPID Collection_Item = 0xaa;
// _Worksheet
constexpr DISPID Worksheet_Visible = 0x22e;
constexpr DISPID Worksheet_Name = 0x6e;
constexpr DISPID Worksheet_PageSetup = 0x3e6;
constexpr DISPID Worksheet_UsedRange = 0x19c;
constexpr DISPID Worksheet_Range = 0xc5;
// FileDialog
constexpr DISPID FileDialog_Title = 0x60030004;
constexpr DISPID FileDialog_InitialFileName = 0x6003000C;
constexpr DISPID FileDialog_SelectedItems = 0x6003000E;
constexpr DISPID FileDialog_DialogType = 0x6003000F;
constexpr DISPID FileDialog_Show = 0x60030011;
constexpr DISPID FileDialog_Execute = 0x60030012;
// DocumentProperties, DocumentProperty
constexpr DISPID DocumentProperties_Item = 0x0;
constexpr DISPID DocumentProperties_Count = 0x4;
constexpr DISPID DocumentProperties_Add = 0x5;
constexpr DISPID DocumentProperty_Value = 0x0;
constexpr DISPID DocumentProperty_Delete = 0x2;
constexpr DISPID DocumentProperty_Name = 0x3;
constexpr DISPID DocumentProperty_Type = 0x5;
// _CommandBars
constexpr DISPID CommandBars_Item = 0x0;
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
// CommandBarPopup
constexpr DISPID Popup_CommandBar = 0x60050000;
constexpr DISPID Popup_Controls = 0x60050001;
// _CommandBarButton
constexpr DISPID Button_FaceId = 0x60050003;
constexpr DISPID Button_PasteFace = 0x60050005;
constexpr DISPID Button_Style = 0x6005000A;
// _CommandBarButtonEvents
constexpr DISPID ButtonEvents_Click = 0x1;
// _IDTExtensibility2 (dual: the host may also call these through Invoke)
constexpr DISPID Extensibility_OnConnection = 1;
constexpr DISPID Extensibility_OnDisconnection = 2;
constexpr DISPID Extensibility_OnAddInsUpdate = 3;
constexpr DISPID Extensibility_OnStartupComplete = 4;
constexpr DISPID Extensibility_OnBeginShutdown = 5;
// COMAddIns, COMAddIn
constexpr DISPID COMAddIns_Item = 0x0;
constexpr DISPID COMAddIns_Count = 0x1;
constexpr DISPID COMAddIns_Update = 0x2;
constexpr DISPID COMAddIn_Description = 0x0;
constexpr DISPID COMAddIn_ProgId = 0x3;
constexpr DISPID COMAddIn_Guid = 0x4;
constexpr DISPID COMAddIn_Connect = 0x6;
constexpr DISPID COMAddIn_Object = 0x7;
constexpr DISPID COMAddIn_Parent = 0x8;
// IRibbonExtensibility, IRibbonControl
constexpr DISPID RibbonExtensibility_GetCustomUI = 0x1;
constexpr DISPID RibbonControl_Id = 0x1;
constexpr DISPID RibbonControl_Context = 0x2;
constexpr DISPID RibbonControl_Tag = 0x3;
}  // namespace Dispid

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

}  // namespace ExcelIds

#endif  // ZVR_TOOLS_EXCEL_IDS_H
