// CommandLog.h - one command's outcome as one event of the support log.
#ifndef ZVR_CONVERSION_COMMANDLOG_H
#define ZVR_CONVERSION_COMMANDLOG_H

#include <windows.h>

#include <cstdint>

#include "RangeChoice.h"

// What the log says of a command, filled on the way.
struct CCommandRecord {
    const char* source = "ribbon";      // ribbon, toolbar, menu or script
    ULONGLONG started = GetTickCount64();
    bool written = false;               // the PDF is in place
    bool cancelled = false;             // the range dialog's Cancel
    HRESULT hostError = S_OK;           // a failing host call that ended the run
    bool logged = false;                // the event is written (a command ends once)
};

struct ConversionRequest;

// Reads the policies and the log's level afresh, at the start of every
// command (a help desk's change needs no restart), and forgets the messages
// of the last command. The policies read.
struct CPolicies;
CPolicies BeginCommandLog();

// Writes the "command" event once: source, command, range, the workbook's
// sheets and those chosen, and the outcome: "pdf" (with its path, size in
// bytes and milliseconds), "message" (the last message's text number),
// "error" (hr; with textId for a script's), "cancelled" or "ended". A
// failure is written at level 1 too. Then writes what the log still holds.
void LogCommandOutcome(ConversionRequest& request, HRESULT scriptResult = S_OK, int32_t scriptTextId = 0);

#endif  // ZVR_CONVERSION_COMMANDLOG_H
