// ConversionDriver.cpp - the conversion driver. Not written yet: every run
// ends before the conversion step.
#include "ConversionDriver.h"

#include "ConversionRequest.h"

int RunConversion(ConversionRequest& /*request*/) { return 0; }
