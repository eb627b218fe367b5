// recording_driver.cpp - a stand-in for the conversion driver, linked into
// the dialog tests in place of the real one: it records what the dialog
// hands over, including the sheet-list file as it is at that moment.
#include "ConversionDriver.h"

#include "Commands.h"

#include "HostError.h"
#include "HostIds.h"
#include "dialog_test_support.h"

CDriverRecord g_driverRecord;
int g_driverResult = 1;
bool g_driverThrows = false;
bool g_driverClicksAgain = false;

void ResetDriver() {
    g_driverRecord = CDriverRecord();
    g_driverResult = 1;
    g_driverThrows = false;
    g_driverClicksAgain = false;
}

int RunConversion(ConversionRequest& request) {
    CDriverRecord& r = g_driverRecord;
    ++r.calls;
    r.rangeMode = request.rangeMode;
    r.sendByEmail = request.sendByEmail;
    r.sheetCount = request.sheetCount;
    r.sheetIndices = request.sheetIndices;
    r.onePdfPerSheet = request.onePdfPerSheet;
    r.fileThere = ReadFileBytes(SheetListPath(), &r.fileBytes);
    r.dialogGone = FindRangeDialog() == nullptr && request.dialogWindow.get() == nullptr;
    r.ownerDisabled = request.ownerWindow && !IsWindowEnabled(request.ownerWindow);
    r.host = request.host;
    r.application = request.application.get();
    if (g_driverClicksAgain && request.host) {
        auto* host = static_cast<CTestConversionHost*>(request.host);
        RunCreatePdfCommand(*host, true);
        r.againOpenedNothing = FindAnyRangeDialog() == nullptr;
        r.requestKept = host->Current() == &request;
    }
    if (g_driverThrows) throw CHostError(E_FAIL, ZvrHost::IID__Workbook, L"FullName");
    return g_driverResult;
}
