// ConversionSteps.h - the steps of a conversion run that reach the host, the
// registry or the profile, one function each, in the order the driver runs
// them. Host calls throw CHostError unless a step says otherwise.
#ifndef ZVR_CONVERSION_CONVERSIONSTEPS_H
#define ZVR_CONVERSION_CONVERSIONSTEPS_H

#include <windows.h>

#include <cstdint>

#include "ConversionRules.h"
#include "HostObject.h"

// True when some visible worksheet of the workbook has at least one page to
// print: PageSetup.Pages.Count from majorVersion 12 on, else the page-count
// macro through the application. Chart sheets and hidden sheets never count.
// A macro result that is no number (an error value) counts as no pages.
bool HasPrintableContent(const CHostObject& application, const CHostObject& workbook, int32_t majorVersion);

// Has the workbook saved where needed: nothing is asked when it is saved and
// has a file location; otherwise the save question, then Save in place or
// the host's Save As dialog with the workbook's name. True to go on; false
// when the user cancelled or a saving call failed (that error is not passed
// on: the run just ends). The Saved read itself throws as any host call.
bool SaveForConversion(const CHostObject& application, const CHostObject& workbook, bool hasFileLocation);

// The profile's job texts, read once.
CProfileJobTexts ReadProfileJobTexts();

// Shows the wait cursor while it lives and gives the previous one back.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

#endif  // ZVR_CONVERSION_CONVERSIONSTEPS_H
