// printer_ui_ids.h - resource numbers of the driver configuration library.
#ifndef ZVR_TOOLS_PRINTER_UI_IDS_H
#define ZVR_TOOLS_PRINTER_UI_IDS_H
#define IDD_ZVPD_PAGE 100
#define IDC_ZVPD_TEXT 101
#define IDC_ZVPD_QUALITY 102
#endif
