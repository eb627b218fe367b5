// ConversionHost.h - what the conversion commands need of the add-in that
// started them. The add-in object implements it; the conversion code never
// sees the COM object itself.
#ifndef ZVR_CONVERSION_CONVERSIONHOST_H
#define ZVR_CONVERSION_CONVERSIONHOST_H

#include <windows.h>
#include <oaidl.h>

#include <cstdint>

struct ConversionRequest;

class IConversionHost {
public:
    // The host's _Application, borrowed (AddRef to keep it); null before
    // the add-in was connected.
    virtual IDispatch* Application() = 0;
    // The document-information option (0 or 1).
    virtual int32_t DocInfoOption() = 0;
    // Writes the link, bookmark and document-information options to the
    // add-in settings file; 1.
    virtual int SaveAddinSettings() = 0;
    // The module whose resources hold the range dialog.
    virtual HINSTANCE ModuleInstance() = 0;
    // Makes request the current one; the host owns it from now on and
    // deletes the one it replaces.
    virtual void ReplaceRequest(ConversionRequest* request) = 0;
    // The range dialog's "One PDF per sheet" (0 or 1), kept with the other
    // options in the add-in settings file; setting it saves them. A host
    // without settings (a test's) remembers nothing.
    virtual int32_t OnePdfPerSheetOption() { return 0; }
    virtual void SetOnePdfPerSheetOption(int32_t) {}

protected:
    ~IConversionHost() = default;
};

#endif  // ZVR_CONVERSION_CONVERSIONHOST_H
