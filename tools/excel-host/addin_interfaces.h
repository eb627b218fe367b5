// addin_interfaces.h - the two interfaces a host calls on a COM add-in
// through their published vtables: the connection interface and the ribbon
// interface. Both are dual; their layout after IDispatch is fixed.
// (Named apart from the add-in's own declarations of the same interfaces.)
#ifndef ZVR_TOOLS_ADDIN_INTERFACES_H
#define ZVR_TOOLS_ADDIN_INTERFACES_H

#include <windows.h>
#include <oaidl.h>

// Identified by ExcelIds::IID__IDTExtensibility2.
struct IHostAddinConnection : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* application, long connectMode, IDispatch* addInInst,
                                                   SAFEARRAY** custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDisconnection(long removeMode, SAFEARRAY** custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY** custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY** custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY** custom) = 0;
};

// Identified by ExcelIds::IID_IRibbonExtensibility.
struct IHostRibbonExtensibility : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetCustomUI(BSTR ribbonId, BSTR* ribbonXml) = 0;
};

#endif  // ZVR_TOOLS_ADDIN_INTERFACES_H
