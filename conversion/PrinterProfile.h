// PrinterProfile.h - read access to the printer product's per-user profile
// "ZarvoBriskenPrinterProfile.xml" in the per-user data folder. The add-in
// never writes it.
#ifndef ZVR_CONVERSION_PRINTERPROFILE_H
#define ZVR_CONVERSION_PRINTERPROFILE_H

#include "BL_DataExchange.h"
#include "zvcrt/zv_basic.h"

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

#endif  // ZVR_CONVERSION_PRINTERPROFILE_H
