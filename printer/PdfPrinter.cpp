// PdfPrinter.cpp - printer discovery and the printing-preferences sheet,
// over the spooler's own calls.
#include "PdfPrinter.h"

#include <cwchar>
#include <string>

#include "Log.h"
#include "Owners.h"

const wchar_t kPdfPrinterDriverName[] = L"Zarvo BriskenPDF Printer Driver";

namespace {

constexpr size_t kNameUnits = MAX_PATH;

// Opening for use is what conversion and the properties sheet need; a
// printer that refuses it is of no use here.
bool OpenForUse(const wchar_t* name, CPrinterHandle& printer) {
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    return OpenPrinterW(const_cast<wchar_t*>(name), printer.put(), &defaults) != FALSE;
}

// The printer found, or none, in the log: once per process, and again
// whenever the answer changes (a printer installed or removed while the host
// runs). "Where" is the port it prints to.
SRWLOCK g_loggedPrinterLock = SRWLOCK_INIT;
bool g_printerLogged = false;
std::wstring g_loggedPrinter;   // "name|port", empty for none

void LogPrinter(const wchar_t* name, const wchar_t* port, int found) {
    if (!ZvrLogWants(found ? kLogDefault : kLogErrors)) return;
    try {
        const std::wstring key = std::to_wstring(found) + L"|" + (name ? name : L"") + L"|" + (port ? port : L"");
        AcquireSRWLockExclusive(&g_loggedPrinterLock);
        const bool changed = !g_printerLogged || key != g_loggedPrinter;
        g_printerLogged = true;
        g_loggedPrinter = key;
        ReleaseSRWLockExclusive(&g_loggedPrinterLock);
        if (!changed) return;
        ZvrLog(found ? kLogDefault : kLogErrors, "printer",
               {{"found", found != 0}, {"name", name ? name : L""}, {"port", port ? port : L""},
                {"driver", kPdfPrinterDriverName}});
    } catch (...) {
    }
}

// A failed call that left no error code must not read as success.
DWORD FailureCode() {
    const DWORD error = GetLastError();
    return error != 0 ? error : static_cast<DWORD>(ERROR_GEN_FAILURE);
}

}  // namespace

int SelectPdfPrinter(const PRINTER_INFO_2W* records, DWORD count, wchar_t* name) {
    name[0] = L'\0';
    for (DWORD i = 0; records && i < count; ++i) {
        const PRINTER_INFO_2W& record = records[i];
        if (!record.pDriverName || !record.pPrinterName) continue;
        if (std::wcscmp(record.pDriverName, kPdfPrinterDriverName) != 0) continue;
        // A name cut short would name another printer or none: such a
        // printer is passed over rather than half-named.
        const size_t length = wcsnlen(record.pPrinterName, kNameUnits);
        if (length >= kNameUnits) continue;
        std::wmemcpy(name, record.pPrinterName, length + 1);
        return static_cast<int>(i);
    }
    return -1;
}

int FindPdfPrinter(wchar_t* name) {
    if (!name) return 0;
    name[0] = L'\0';
    DWORD needed = 0;
    DWORD returned = 0;
    // The first call only learns the size; it fails for lack of a buffer.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0) {
        LogPrinter(nullptr, nullptr, 0);
        return 0;
    }
    CMemoryBlock buffer(std::calloc(needed, 1));
    if (!buffer) return 0;
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, static_cast<BYTE*>(buffer.get()), needed, &needed,
                       &returned))
        return 0;
    const auto* records = static_cast<const PRINTER_INFO_2W*>(buffer.get());
    const int found = SelectPdfPrinter(records, returned, name);
    if (found < 0) {
        LogPrinter(nullptr, nullptr, 0);
        return 0;
    }
    CPrinterHandle printer;
    const int usable = OpenForUse(name, printer) ? 1 : 0;
    LogPrinter(name, records[found].pPortName, usable);
    return usable;
}

DWORD ShowPrinterProperties() {
    wchar_t name[kNameUnits] = {};
    // Not examined: without a printer the name is empty and the open fails,
    // which gives the caller its error code.
    (void)FindPdfPrinter(name);
    CPrinterHandle printer;
    if (!OpenForUse(name, printer)) return FailureCode();
    HWND owner = GetActiveWindow();
    // Each error code is taken before anything is released, so that the
    // code returned is the failing call's.
    const LONG size = DocumentPropertiesW(owner, printer.get(), name, nullptr, nullptr, 0);
    if (size <= 0) return FailureCode();
    CMemoryBlock mode(std::calloc(static_cast<size_t>(size), 1));
    if (!mode) return ERROR_NOT_ENOUGH_MEMORY;
    auto* devMode = static_cast<DEVMODEW*>(mode.get());
    if (DocumentPropertiesW(owner, printer.get(), name, devMode, nullptr, DM_OUT_BUFFER) < 0) return FailureCode();
    // Without DM_OUT_BUFFER the sheet's choice is not copied back: the
    // driver keeps whatever the user chose, the add-in stores nothing.
    if (DocumentPropertiesW(owner, printer.get(), name, devMode, nullptr, DM_IN_PROMPT) < 0) return FailureCode();
    return 0;
}
