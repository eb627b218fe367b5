// CommandRouting.cpp - the one place that decides which command a control
// starts; the ribbon callbacks and the legacy buttons all come through here.
#include "CommandRouting.h"

#include "CommandLog.h"
#include "Commands.h"
#include "Log.h"
#include "PdfPrinter.h"
#include "Policies.h"
#include "ZvrExcelAddin.h"

void RouteCommand(CZvrExcelAddin& addin, EZvrCommand command, const char* source) {
    switch (command) {
        case EZvrCommand::CreatePdf: RunCreatePdfCommand(addin, false, source); break;
        case EZvrCommand::CreateAndEmail: RunCreatePdfCommand(addin, true, source); break;
        case EZvrCommand::PrinterSettings: {
            // Its result is not reported to the user; the log has it.
            BeginCommandLog();
            const DWORD result = ShowPrinterProperties();
            ZvrLog(result == 0 ? kLogDefault : kLogErrors, "command",
                   {{"source", source}, {"command", "settings"}, {"outcome", result == 0 ? "shown" : "error"},
                    {"error", static_cast<unsigned long>(result)}});
            break;
        }
        case EZvrCommand::ToggleDocInfo: addin.ToggleDocInfoItem(); break;
    }
}
