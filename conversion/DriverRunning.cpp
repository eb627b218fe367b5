// DriverRunning.cpp - whether a conversion run is under way. Apart from the
// driver itself, so that what only asks (the commands) does not bring the
// driver in.
#include "ConversionDriver.h"

namespace {

// One run at a time per process: it runs on the host's user-interface thread.
bool g_driverRunning = false;

}  // namespace

bool IsDriverRunning() { return g_driverRunning; }

CDriverRunning::CDriverRunning() { g_driverRunning = true; }
CDriverRunning::~CDriverRunning() { g_driverRunning = false; }
