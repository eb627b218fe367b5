// PrinterProfile.cpp - the printer profile through a section/key store.
#include "PrinterProfile.h"

#include "FunctionUtility.h"

CZV_WideText PrinterProfilePath() {
    CZV_WideText folder = g_FunctionUtility.GetUserDataFolder();
    // Without a data folder the bare file name would be looked for in the
    // host's current directory.
    if (folder.IsEmpty()) return CZV_WideText();
    folder += u"ZarvoBriskenPrinterProfile.xml";
    return folder;
}

CPrinterProfileReader::CPrinterProfileReader() {
    const CZV_WideText path = PrinterProfilePath();
    // The load result is not examined: reads of a store without a document
    // give their defaults.
    if (!path.IsEmpty()) m_store.Load(path);
}

int32_t CPrinterProfileReader::Integer(const char* section, const char* key, int32_t defaultValue) {
    return m_store.GetInteger(CZV_ByteSpan(section), CZV_ByteSpan(key), defaultValue);
}

CZV_WideText CPrinterProfileReader::Text(const char* section, const char* key) {
    return m_store.GetString(CZV_ByteSpan(section), CZV_ByteSpan(key), CZV_WideText());
}
