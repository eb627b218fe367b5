// Mail.h - a new e-mail message with the PDF attached, through Simple MAPI.
#ifndef ZVR_PRINTER_MAIL_H
#define ZVR_PRINTER_MAIL_H

#include <string>
#include <vector>

#include "zvcrt/zv_basic.h"

// Opens the e-mail program's compose window with pdfPath attached (no
// recipients, no subject, no text). "MAPI32.DLL" is loaded from the system
// folder only. The UTF-16 call MAPISendMailW is used when the library has
// it, so any path arrives as it is; otherwise MAPISendMail with the path in
// the ANSI code page, and a path or name whose ANSI form does not fit 260
// bytes is not sent. Any mail failure other than the user cancelling or the
// logon failing shows text IDS_ZVR_NO_MAIL_CLIENT (titled IDS_ZVR_CAPTION)
// with the warning icon, owned by the window that was active before the
// call; that window is active again afterwards.
// 0 when the library or both of its calls are unavailable (nothing shown);
// 1 otherwise, whatever the outcome.
int SendPdfByMail(const wchar_t* pdfPath);

// The same with every file of pdfPaths attached to the one message, in
// order (the ANSI call is given none when any path or name has no ANSI
// form that fits).
int SendPdfsByMail(const std::vector<std::wstring>& pdfPaths);

// The file name with its extension: the text after the last "\", "/" or
// drive colon of path (all of it when there is none). Never longer than the
// path; any length is handled.
CZV_WideText GetFileNamePart(const wchar_t* path);

#endif  // ZVR_PRINTER_MAIL_H
