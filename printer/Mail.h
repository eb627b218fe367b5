// Mail.h - a new e-mail message with the PDF attached, through Simple MAPI.
#ifndef ZVR_PRINTER_MAIL_H
#define ZVR_PRINTER_MAIL_H

// 0 when Simple MAPI is unavailable (nothing shown); 1 otherwise, whatever
// the outcome of the mail call.
int SendPdfByMail(const wchar_t* pdfPath);

#endif  // ZVR_PRINTER_MAIL_H
