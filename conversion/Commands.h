// Commands.h - the commands that the add-in's controls start.
#ifndef ZVR_CONVERSION_COMMANDS_H
#define ZVR_CONVERSION_COMMANDS_H

class CZvrExcelAddin;

// The Create PDF command (email false) and the Create-and-email command
// (email true), run on the add-in object whose control was used.
void RunCreatePdfCommand(CZvrExcelAddin& addin, bool email);

#endif  // ZVR_CONVERSION_COMMANDS_H
