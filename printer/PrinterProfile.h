// PrinterProfile.h - read access to the printer product's per-user profile
// "ZarvoBriskenPrinterProfile.xml" in the per-user data folder. The add-in
// never writes it.
#ifndef ZVR_PRINTER_PRINTERPROFILE_H
#define ZVR_PRINTER_PRINTERPROFILE_H

#include "BL_DataExchange.h"
#include "zvcrt/zv_basic.h"

// Section "General" and its key read both for the job and after the
// conversion: 1 when the PDF is to be PDF/A-1b.
constexpr char kProfileGeneral[] = "General";
constexpr char kProfilePdfA1b[] = "PDFA1B";

// The profile's full path; empty when the shell names no data folder.
CZV_WideText PrinterProfilePath();

// One read of the profile: the store is loaded on construction and
// destroyed with the reader. A missing or unreadable file (or no data
// folder) answers every read with its default.
class CPrinterProfileReader {
public:
    CPrinterProfileReader();
    CPrinterProfileReader(const CPrinterProfileReader&) = delete;
    CPrinterProfileReader& operator=(const CPrinterProfileReader&) = delete;

    int32_t Integer(const char* section, const char* key, int32_t defaultValue);
    // The key's text; empty when missing.
    CZV_WideText Text(const char* section, const char* key);

private:
    CBL_DataExchange m_store;
};

#endif  // ZVR_PRINTER_PRINTERPROFILE_H
