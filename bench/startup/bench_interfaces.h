// bench_interfaces.h - what the start-up benchmark and its empty add-in need
// of the host's side: the two add-in interfaces as a host calls them through
// their vtables, and the identifiers of the published object model (written
// from the host's interface descriptions, not taken from the product).
#ifndef ZVR_BENCH_STARTUP_INTERFACES_H
#define ZVR_BENCH_STARTUP_INTERFACES_H

#include <windows.h>
#include <oaidl.h>

// _IDTExtensibility2 {B65AD801-ABAF-11D0-BB8B-00A0C90F2744}: dual, after
// IDispatch in this order.
struct IBenchAddinConnection : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* application, long connectMode, IDispatch* addInInst,
                                                   SAFEARRAY** custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDisconnection(long removeMode, SAFEARRAY** custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY** custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY** custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY** custom) = 0;
};

// IRibbonExtensibility {000C0396-0000-0000-C000-000000000046}.
struct IBenchRibbonExtensibility : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetCustomUI(BSTR ribbonId, BSTR* ribbonXml) = 0;
};

const IID kBenchIidConnection = {0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};
const IID kBenchIidRibbon = {0x000C0396, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kBenchIidApplication = {0x000208D5, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kBenchIidCommandBars = {0x000C0302, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr DISPID kBenchDispidVersion = 0x188;
constexpr DISPID kBenchDispidCommandBars = 0x59F;
constexpr long kBenchConnectStartup = 1;   // ext_cm_Startup

// The empty add-in's class.
const CLSID kBenchClsidEmptyAddin = {0x5E1F0C2A, 0x7B44, 0x4C1D, {0x9A, 0x6E, 0x21, 0x3B, 0x8D, 0x40, 0x77, 0x15}};

#endif  // ZVR_BENCH_STARTUP_INTERFACES_H
