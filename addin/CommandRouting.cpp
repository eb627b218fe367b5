// CommandRouting.cpp - the one place that decides which command a control
// starts; the ribbon callbacks and the legacy buttons all come through here.
#include "CommandRouting.h"

#include "Commands.h"
#include "PdfPrinter.h"
#include "ZvrExcelAddin.h"

void RouteCommand(CZvrExcelAddin& addin, EZvrCommand command) {
    switch (command) {
        case EZvrCommand::CreatePdf: RunCreatePdfCommand(addin, false); break;
        case EZvrCommand::CreateAndEmail: RunCreatePdfCommand(addin, true); break;
        case EZvrCommand::PrinterSettings: (void)ShowPrinterProperties(); break;   // its result is not reported
        case EZvrCommand::ToggleDocInfo: addin.ToggleDocInfoItem(); break;
    }
}
