// printer_ui.cpp - the configuration library of the printer product's
// driver: the spooler loads it for DocumentProperties and calls
// DrvDocumentPropertySheets, without a sheet (size query, device mode out)
// or through the common property sheet UI (one page, modal). Every call is
// recorded; chosen results let a test fail a step with an error code.
#include <windows.h>
#include <commctrl.h>
#include <compstui.h>

#include <cstring>
#include <string>

#include "printer_ui_ids.h"
#include "runtime_release.h"
#include "standin_record.h"

namespace {

const char kComponent[] = "printerui";
const wchar_t kSheetTitle[] = L"Zarvo BriskenPDF Printing Preferences";

// The header the spooler passes when no sheet is involved, as documented
// for DrvDocumentPropertySheets.
struct DocumentPropertyHeader {
    WORD cbSize;
    WORD Reserved;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
    PDEVMODEW pdmIn;
    PDEVMODEW pdmOut;
    DWORD cbOut;
    DWORD fMode;
};

// This driver's private part of the device mode.
struct DriverExtra {
    char signature[4];   // "ZVPD"
    DWORD quality;
};

HINSTANCE g_instance = nullptr;

// The error code a chosen failure leaves; set last, just before returning,
// since recording a call uses the registry and files.
DWORD g_pendingError = 0;

LONG ChosenFailure(const char* step, LONG normal) {
    g_pendingError = 0;
    std::string key = std::string("DrvDocumentPropertySheets.") + step;
    std::string chosen = standin::Result(key.c_str(), std::string());
    if (chosen.empty()) return normal;
    g_pendingError = static_cast<DWORD>(standin::ResultNumber("DrvDocumentPropertySheets.error", ERROR_GEN_FAILURE));
    return std::stol(chosen);
}

LONG Returning(LONG result) {
    if (g_pendingError) SetLastError(g_pendingError);
    return result;
}

void FillDevMode(DEVMODEW* mode, const wchar_t* printer) {
    std::memset(mode, 0, sizeof(DEVMODEW) + sizeof(DriverExtra));
    if (printer) lstrcpynW(mode->dmDeviceName, printer, CCHDEVICENAME);
    mode->dmSpecVersion = DM_SPECVERSION;
    mode->dmDriverVersion = 0x0600;
    mode->dmSize = sizeof(DEVMODEW);
    mode->dmDriverExtra = sizeof(DriverExtra);
    mode->dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    mode->dmOrientation = DMORIENT_PORTRAIT;
    mode->dmPaperSize = DMPAPER_A4;
    DriverExtra extra = {{'Z', 'V', 'P', 'D'}, 300};
    std::memcpy(reinterpret_cast<BYTE*>(mode) + sizeof(DEVMODEW), &extra, sizeof extra);
}

std::string Mode(DWORD mode) { return std::to_string(mode); }

LONG WithoutSheet(DocumentPropertyHeader* header) {
    if (!header) {
        standin::Record(kComponent, "DrvDocumentPropertySheets(no sheet, no header) -> -1");
        return -1;
    }
    const LONG size = sizeof(DEVMODEW) + sizeof(DriverExtra);
    if (header->fMode == 0 || !header->pdmOut) {
        LONG result = ChosenFailure("size", size);
        standin::Record(kComponent, "DrvDocumentPropertySheets(size query, printer=" + standin::Quoted(header->pszPrinterName) +
                                        ", fMode=" + Mode(header->fMode) + ") -> " + std::to_string(result));
        return Returning(result);
    }
    LONG result = ChosenFailure("out", 1);
    // The caller allocated what the size query said; a stated size below
    // it is refused.
    if (result > 0 && header->cbOut != 0 && header->cbOut < static_cast<DWORD>(size)) {
        g_pendingError = ERROR_INSUFFICIENT_BUFFER;
        result = -1;
    }
    if (result > 0 && (header->fMode & DM_OUT_BUFFER)) FillDevMode(header->pdmOut, header->pszPrinterName);
    standin::Record(kComponent, "DrvDocumentPropertySheets(device mode, printer=" + standin::Quoted(header->pszPrinterName) +
                                    ", fMode=" + Mode(header->fMode) + ", input=" + (header->pdmIn ? "yes" : "none") +
                                    ", cbOut=" + std::to_string(header->cbOut) + ") -> " + std::to_string(result));
    return Returning(result);
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            HWND sheet = GetParent(page);
            HWND owner = GetWindow(sheet, GW_OWNER);
            wchar_t ownerTitle[256] = {};
            if (owner) GetWindowTextW(owner, ownerTitle, 256);
            standin::Record(kComponent, "page shown, sheet owner=" + (owner ? standin::Quoted(ownerTitle) : std::string("none")));
            return TRUE;
        }
        case WM_NOTIFY: {
            const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->code == PSN_APPLY) standin::Record(kComponent, "page applied");
            if (header->code == PSN_RESET) standin::Record(kComponent, "page cancelled");
            return FALSE;
        }
    }
    return FALSE;
}

LONG WithSheet(PROPSHEETUI_INFO* info, LPARAM lParam) {
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT: {
            auto* header = reinterpret_cast<DocumentPropertyHeader*>(info->lParamInit);
            LONG chosen = ChosenFailure("init", 1);
            standin::Record(kComponent, "sheet init, printer=" + standin::Quoted(header ? header->pszPrinterName : nullptr) +
                                            ", fMode=" + Mode(header ? header->fMode : 0) + " -> " + std::to_string(chosen));
            if (chosen <= 0) return Returning(chosen);
            PROPSHEETPAGEW page = {};
            page.dwSize = sizeof page;
            page.hInstance = g_instance;
            page.pszTemplate = MAKEINTRESOURCEW(IDD_ZVPD_PAGE);
            page.pfnDlgProc = PageProc;
            LONG_PTR added = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                   reinterpret_cast<LPARAM>(&page), 0);
            if (added <= 0) standin::Record(kComponent, "page not added: " + std::to_string(added));
            return added > 0 ? 1 : -1;
        }
        case PROPSHEETUI_REASON_GET_INFO_HEADER: {
            auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
            header->pTitle = const_cast<wchar_t*>(kSheetTitle);
            header->hInst = g_instance;
            header->Flags = 0;
            standin::Record(kComponent, "sheet header");
            return 1;
        }
        case PROPSHEETUI_REASON_SET_RESULT: {
            auto* result = reinterpret_cast<SETRESULT_INFO*>(lParam);
            info->Result = result->Result;
            standin::Record(kComponent, "sheet result " + std::to_string(result->Result));
            return 1;
        }
        case PROPSHEETUI_REASON_DESTROY:
            standin::Record(kComponent, "sheet destroyed");
            return 1;
    }
    return -1;
}

}  // namespace

extern "C" __declspec(dllexport) LONG WINAPI DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
    if (!info) return WithoutSheet(reinterpret_cast<DocumentPropertyHeader*>(lParam));
    return WithSheet(info, lParam);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
    if (reason == DLL_PROCESS_DETACH) standin::NoteModuleDetach(reserved);
    return TRUE;
}
