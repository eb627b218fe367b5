// PrinterProperties.cpp - printer discovery and properties. Not written yet:
// nothing is shown until printer discovery exists.
#include "PrinterProperties.h"

DWORD ShowPrinterProperties() { return 0; }
