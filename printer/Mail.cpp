// Mail.cpp - e-mail delivery. Not written yet: no message is ever sent.
#include "Mail.h"

int SendPdfByMail(const wchar_t* /*pdfPath*/) { return 0; }
