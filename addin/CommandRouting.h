// CommandRouting.h - maps every control of the add-in to its command.
#ifndef ZVR_ADDIN_COMMANDROUTING_H
#define ZVR_ADDIN_COMMANDROUTING_H

class CZvrExcelAddin;

enum class EZvrCommand { ToggleDocInfo, CreatePdf, CreateAndEmail, PrinterSettings };

// Runs command for addin: Create PDF and Create-and-email start the command
// handler (e-mail flag 0 and 1), Settings shows the printer's properties, and
// the document-information toggle flips the option behind the legacy menu
// item.
// source names the control's kind for the support log: "ribbon", "toolbar"
// or "menu".
void RouteCommand(CZvrExcelAddin& addin, EZvrCommand command, const char* source = "ribbon");

#endif  // ZVR_ADDIN_COMMANDROUTING_H
