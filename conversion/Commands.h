// Commands.h - the commands that the add-in's controls start.
#ifndef ZVR_CONVERSION_COMMANDS_H
#define ZVR_CONVERSION_COMMANDS_H

class IConversionHost;
struct ConversionRequest;

// The Create PDF command (email false) and the Create-and-email command
// (email true), for the add-in whose control was used: a new request (made
// the host's current one) and its range dialog, shown modeless with the
// active window disabled as its owner. Returns at once. Never throws: an
// error on the way ends the command with no dialog left and the owner
// enabled. While a range dialog is open, a further command only brings that
// dialog forward; while a conversion runs (from a dialog or a macro), a
// further command does nothing (CCommandState::MayStart).
// source ("ribbon", "toolbar", "menu") is for the support log. With e-mail
// turned off by the administrator's policy, Create and email only says so
// (text 5191) and starts nothing.
void RunCreatePdfCommand(IConversionHost& host, bool email, const char* source = "ribbon");

// Creates the request's range dialog from the host module's resources,
// initializes it, shows it centred on the primary screen and activates it,
// with the owner window disabled: 1, or 0 when the dialog cannot be created.
// Throws CHostError when the initialization fails; the dialog then exists
// and the owner is still disabled (the caller ends the command).
int ShowRangeDialog(ConversionRequest& request);

#endif  // ZVR_CONVERSION_COMMANDS_H
