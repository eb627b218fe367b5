// Commands.cpp - the command handlers. Not written yet: the command does
// nothing until the conversion-range dialog exists.
#include "Commands.h"

#include "ConversionHost.h"

void RunCreatePdfCommand(IConversionHost& /*host*/, bool /*email*/) {}
