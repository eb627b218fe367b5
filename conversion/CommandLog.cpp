// CommandLog.cpp - the command event.
#include "CommandLog.h"

#include "ConversionRequest.h"
#include "Log.h"
#include "Policies.h"
#include "UserMessage.h"

namespace {

// Any mode other than the two named here is logged as the workbook.
const char* RangeName(RangeMode mode) {
    switch (mode) {
    case Selection: return "selection";
    case ChosenSheets: return "sheets";
    default: return "workbook";
    }
}

}  // namespace

CPolicies BeginCommandLog() {
    const CPolicies policies = ReadPolicies();
    // The level comes from the policies just read, so this cannot go before ReadPolicies.
    ZvrLogReadLevel(policies);
    // LogCommandOutcome asks for the last message shown; one left from an earlier command would be
    // logged as this one's outcome.
    ForgetMessagesShown();
    return policies;
}

void LogCommandOutcome(ConversionRequest& request, HRESULT scriptResult, int32_t scriptTextId) {
    CCommandRecord& record = request.record;
    // The first call decides the event; later calls for the same request return without a trace.
    if (record.logged) return;
    record.logged = true;
    const long long ms = static_cast<long long>(GetTickCount64() - record.started);
    const char* command = request.sendByEmail ? "create-and-email" : "create-pdf";
    const long sheets = static_cast<long>(request.sheetCount);
    const long chosen = static_cast<long>(request.sheetIndices.size());
    const char* range = RangeName(request.rangeMode);
    const int32_t message = LastMessageShown();
    // The order of the branches ranks the outcomes: a PDF in place wins over an error, an error
    // over a message, and a message over a cancel.
    if (record.written) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        // Stays -1 in the log when the file's attributes cannot be read.
        long long bytes = -1;
        // The size comes in two 32-bit halves: high 1 and low 5 make 4,294,967,301 bytes.
        if (GetFileAttributesExW(request.outputPath, GetFileExInfoStandard, &data))
            bytes = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        ZvrLog(kLogDefault, "command",
               {{"source", record.source}, {"command", command}, {"range", range}, {"sheets", sheets},
                {"chosen", chosen}, {"outcome", "pdf"}, {"pdf", request.outputPath}, {"bytes", bytes}, {"ms", ms}});
    } else if (FAILED(scriptResult) || FAILED(record.hostError)) {
        // The script's own failure goes before a host error noted on the way. The id is likewise
        // the script's text, or else the last message shown, which may be 0.
        const HRESULT hr = FAILED(scriptResult) ? scriptResult : record.hostError;
        ZvrLog(kLogErrors, "command",
               {{"source", record.source}, {"command", command}, {"range", range}, {"sheets", sheets},
                {"chosen", chosen}, {"outcome", "error"}, CLogField::Hex("hr", static_cast<unsigned long>(hr)),
                {"id", static_cast<long>(scriptTextId ? scriptTextId : message)}, {"ms", ms}});
    } else if (message != 0) {
        ZvrLog(kLogErrors, "command",
               {{"source", record.source}, {"command", command}, {"range", range}, {"sheets", sheets},
                {"chosen", chosen}, {"outcome", "message"}, {"id", static_cast<long>(message)}, {"ms", ms}});
    } else {
        ZvrLog(kLogDefault, "command",
               {{"source", record.source}, {"command", command}, {"range", range}, {"sheets", sheets},
                {"chosen", chosen}, {"outcome", record.cancelled ? "cancelled" : "ended"}, {"ms", ms}});
    }
    ZvrLogFlush();
}
