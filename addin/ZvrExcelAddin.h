// ZvrExcelAddin.h - CZvrExcelAddin, the add-in object that the host creates,
// connects (_IDTExtensibility2), asks for its ribbon (IRibbonExtensibility)
// and calls back through the dual interface IZvrExcelAddin.
#ifndef ZVR_ADDIN_ZVREXCELADDIN_H
#define ZVR_ADDIN_ZVREXCELADDIN_H

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "AddinIds.h"
#include "AutomationObject.h"
#include "ClipboardCopy.h"
#include "ConversionHost.h"

class CBL_DataExchange;

// An event sink that is not connected holds this cookie.
constexpr DWORD kZvrSinkNotConnected = 0xFEFEFEFE;

// The object's own vtable is IZvrExcelAddin (also its IUnknown and IDispatch);
// the connection and ribbon interfaces are embedded parts that forward here,
// each with an IDispatch of its own. The conversion commands see the object
// only as their IConversionHost.
class CZvrExcelAddin final : public IZvrExcelAddin, public IConversionHost {
public:
    // Builds the object for the class factory. outer: the controlling
    // unknown when aggregated, else null. E_OUTOFMEMORY when the object or its
    // settings store cannot be allocated (nothing is handed out then);
    // otherwise S_OK with *unknown the object's own (non-delegating) IUnknown
    // holding no reference yet.
    static HRESULT Create(IUnknown* outer, IUnknown** unknown);

    // IUnknown (delegates to the controlling unknown).
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch of IZvrExcelAddin, served from the embedded type library.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

    // IZvrExcelAddin: the ribbon callbacks.
    STDMETHODIMP OnClickMenuButton(IDispatch* pIDispControl) override;
    STDMETHODIMP GetImage(BSTR* pbstrImageId, IPictureDisp** ppdispImage) override;
    STDMETHODIMP GetImage1(BSTR pbstrImageId, IPictureDisp** ppdispImage) override;
    STDMETHODIMP GetImage2(BSTR* pbstrImageId, IPictureDisp** ppdispImage) override;
    STDMETHODIMP OnClickSettingButton(IDispatch* pIDispControl) override;
    STDMETHODIMP OnClickEmailButton(IDispatch* pIDispControl) override;
    STDMETHODIMP OnClickCheckBoxLinkInit(IDispatch* pControl, VARIANT_BOOL* pvarfPressed) override;
    STDMETHODIMP OnClickCheckBoxLink(IDispatch* pControl, VARIANT_BOOL* pvarfPressed) override;
    STDMETHODIMP OnClickCheckBoxBookmarkInit(IDispatch* pControl, VARIANT_BOOL* pvarfPressed) override;
    STDMETHODIMP OnClickCheckBoxBookmark(IDispatch* pControl, VARIANT_BOOL* pvarfPressed) override;
    STDMETHODIMP OnClickCheckBoxDocinfoInit(IDispatch* pControl, VARIANT_BOOL* pvarfPressed) override;
    STDMETHODIMP OnClickCheckBoxDocinfo(IDispatch* pControl, VARIANT_BOOL* pvarfPressed) override;

    // _IDTExtensibility2 (through the connection part). OnConnection and
    // OnDisconnection always return S_OK; the other three E_NOTIMPL.
    HRESULT OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch* AddInInst,
                         SAFEARRAY** custom);
    HRESULT OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom);

    // IRibbonExtensibility (through the ribbon part): E_POINTER for a null
    // RibbonXml, else the ribbon document as a new BSTR (the same for every
    // RibbonID); E_OUTOFMEMORY when it cannot be built.
    HRESULT GetCustomUI(BSTR RibbonID, BSTR* RibbonXml);

    // Loads the three options from the settings file (defaults for absent
    // keys); 1.
    int ReadAddinSettings();
    // Writes the three options to the settings file; 1.
    int SaveAddinSettings() override;

    // IConversionHost.
    IDispatch* Application() override { return m_pApplication; }
    int32_t DocInfoOption() override { return m_bDocInfo; }
    HINSTANCE ModuleInstance() override;
    void ReplaceRequest(ConversionRequest* request) override;

    // The legacy toolbar and menu (hosts of major version 11). These throw
    // CHostError when a host call fails; what was done before stays.
    // BuildLegacyUi: the command bar (found by name or added), its position
    // and visibility from the registry, its three buttons, the old pop-ups
    // of the active menu bar deleted, a new pop-up with four items, then the
    // seven button sinks connected.
    void BuildLegacyUi(IDispatch* commandBars);
    // The command bar's visibility, row index and left position to the
    // registry.
    void SaveLegacyUiState();
    // Every connected sink disconnected from its control, every cookie reset.
    // Never throws.
    void DisconnectLegacySinks();
    // Sets button's face from the module's bitmap resource through the
    // clipboard. keepClipboard: the user's clipboard contents are saved
    // before and put back after; otherwise the clipboard is left empty.
    // When the clipboard cannot be opened the button keeps its face and the
    // clipboard is not touched. Throws when PasteFace fails, after the
    // clipboard was restored or emptied.
    void SetButtonFace(IDispatch* button, int resource, bool keepClipboard);
    // Copies of the clipboard's contents into m_savedClipboard, and back.
    // Each opens and closes the clipboard; false when it cannot be opened.
    bool SaveClipboard();
    bool RestoreClipboard();
    // The Click handler of button sink sink (0 to 6).
    void OnLegacyButtonClick(int sink);

    // The state, in declared order. Interface pointers are counted
    // references, null when absent.
private:
    ULONG m_cRef = 0;
public:
    IDispatch* m_pCommandBar = nullptr;
    IDispatch* m_pBtnCreatePdf = nullptr;
    IDispatch* m_pBtnSettings = nullptr;
    IDispatch* m_pBtnCreateAndEmail = nullptr;
    IDispatch* m_pMenuCreatePdf = nullptr;
    IDispatch* m_pMenuSettings = nullptr;
    IDispatch* m_pMenuCreateAndEmail = nullptr;
    IDispatch* m_pMenuDocInfo = nullptr;
    IDispatch* m_pApplication = nullptr;                          // Excel's _Application
    CZvrSavedClipboard m_savedClipboard;                          // (format, copy) while a face is pasted
    int32_t m_nExcelVersion = 0;
    ConversionRequest* m_pRequest = nullptr;                      // the current command's request (owned)
    int32_t m_bLink = 1;
    int32_t m_bBookmark = 0;
    int32_t m_bDocInfo = 1;
    CBL_DataExchange* m_pSettingsStore = nullptr;                 // owned
    // Advise cookies of the seven button sinks: Create PDF button and menu
    // item, Create and email button and item, Settings button and item, the
    // document-information item.
    // The object for macros in the host's COMAddIn, from OnConnection to
    // OnDisconnection.
    CAutomationLink m_automation;
    DWORD m_sinkCookies[7] = {kZvrSinkNotConnected, kZvrSinkNotConnected, kZvrSinkNotConnected,
                              kZvrSinkNotConnected, kZvrSinkNotConnected, kZvrSinkNotConnected,
                              kZvrSinkNotConnected};

    // True when this object is part of an aggregate.
    bool IsAggregated() const { return m_pOuter != &m_inner; }

private:
    // The non-delegating IUnknown handed to an aggregating outer object.
    struct CInnerUnknown : IUnknown {
        CZvrExcelAddin* m_pOwner = nullptr;
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
    };
    // The connection interface; its IDispatch answers the five member names.
    struct CExtensibilityPart : _IDTExtensibility2 {
        CZvrExcelAddin* m_pOwner = nullptr;
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetTypeInfoCount(UINT* count) override;
        STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
        STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
        STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* exception, UINT* argError) override;
        STDMETHODIMP OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch* AddInInst,
                                  SAFEARRAY** custom) override;
        STDMETHODIMP OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) override;
        STDMETHODIMP OnAddInsUpdate(SAFEARRAY** custom) override;
        STDMETHODIMP OnStartupComplete(SAFEARRAY** custom) override;
        STDMETHODIMP OnBeginShutdown(SAFEARRAY** custom) override;
    };
    // The ribbon interface; its IDispatch answers "GetCustomUI".
    struct CRibbonPart : IRibbonExtensibility {
        CZvrExcelAddin* m_pOwner = nullptr;
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetTypeInfoCount(UINT* count) override;
        STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
        STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
        STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* exception, UINT* argError) override;
        STDMETHODIMP GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) override;
    };
    // The event sink of one legacy button: answers IUnknown, IDispatch and
    // _CommandBarButtonEvents (not reachable from the object's own
    // QueryInterface), and runs the button's handler on Click.
    struct CButtonSinkPart : IDispatch {
        CButtonSinkPart(CZvrExcelAddin* owner, int sink) : m_pOwner(owner), m_nSink(sink) {}
        CZvrExcelAddin* m_pOwner;
        int m_nSink;   // 0 to 6, the index of its cookie
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetTypeInfoCount(UINT* count) override;
        STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
        STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
        STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* exception, UINT* argError) override;
    };
    HRESULT InnerQueryInterface(REFIID iid, void** object);
    void ConnectLegacySink(int sink);

    explicit CZvrExcelAddin(IUnknown* outer);
    ~CZvrExcelAddin();
    CZvrExcelAddin(const CZvrExcelAddin&) = delete;
    CZvrExcelAddin& operator=(const CZvrExcelAddin&) = delete;
    bool FinishConstruction();
    void ConnectToHost(IDispatch* application);

    CInnerUnknown m_inner;
    CExtensibilityPart m_extensibility;
    CRibbonPart m_ribbon;
    CButtonSinkPart m_buttonSinks[7] = {{this, 0}, {this, 1}, {this, 2}, {this, 3}, {this, 4}, {this, 5}, {this, 6}};
    IUnknown* m_pOuter = nullptr;
    bool m_bModuleLocked = false;
};

// The most recently constructed add-in object. Cleared when that object is
// destroyed, so that it never points at a dead object.
extern CZvrExcelAddin* g_pAddin;

#endif  // ZVR_ADDIN_ZVREXCELADDIN_H
