// Commands.cpp - the command handlers. Not written yet: the command does
// nothing until the conversion-range dialog and the driver exist.
#include "Commands.h"

void RunCreatePdfCommand(CZvrExcelAddin& /*addin*/, bool /*email*/) {}
