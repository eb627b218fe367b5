// Convertor.cpp - conversion library and plug-in invocation. Not written
// yet: nothing is converted.
#include "Convertor.h"

#include "ConversionJob.h"

int InvokeConvertor(const ConversionJob& /*job*/) { return 0; }
