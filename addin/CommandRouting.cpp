// CommandRouting.cpp - the one place that decides which command a control
// starts; the ribbon callbacks and the legacy buttons all come through here.
#include "CommandRouting.h"

#include "Commands.h"
#include "PrinterProperties.h"

namespace {
EZvrCommand g_lastCommand = EZvrCommand::None;
const CZvrExcelAddin* g_pLastTarget = nullptr;
}  // namespace

void RouteCommand(CZvrExcelAddin& addin, EZvrCommand command) {
    g_lastCommand = command;
    g_pLastTarget = &addin;
    switch (command) {
        case EZvrCommand::CreatePdf: RunCreatePdfCommand(addin, false); break;
        case EZvrCommand::CreateAndEmail: RunCreatePdfCommand(addin, true); break;
        case EZvrCommand::PrinterSettings: (void)ShowPrinterProperties(); break;   // its result is not reported
        case EZvrCommand::None: break;
    }
}

EZvrCommand LastRoutedCommand() { return g_lastCommand; }
const CZvrExcelAddin* LastRoutedTarget() { return g_pLastTarget; }
