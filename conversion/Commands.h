// Commands.h - the commands that the add-in's controls start.
#ifndef ZVR_CONVERSION_COMMANDS_H
#define ZVR_CONVERSION_COMMANDS_H

class IConversionHost;

// The Create PDF command (email false) and the Create-and-email command
// (email true), for the add-in whose control was used.
void RunCreatePdfCommand(IConversionHost& host, bool email);

#endif  // ZVR_CONVERSION_COMMANDS_H
