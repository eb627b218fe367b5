// ZvrExcelAddin.h - CZvrExcelAddin, the add-in object that the host creates,
// connects (_IDTExtensibility2), asks for its ribbon (IRibbonExtensibility)
// and calls back through the dual interface IZvrExcelAddin.
#ifndef ZVR_ADDIN_ZVREXCELADDIN_H
#define ZVR_ADDIN_ZVREXCELADDIN_H

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "AddinIds.h"
#include "AutomationObject.h"
#include "ClipboardCopy.h"
#include "CommandRouting.h"
#include "ConversionHost.h"
#include "ConversionRequest.h"
#include "HostObject.h"
#include "Owners.h"
#include "RibbonDocument.h"
#include "TypeInfoDispatch.h"

class CBL_DataExchange;

// An event sink that is not connected holds this cookie.
constexpr DWORD kZvrSinkNotConnected = 0xFEFEFEFE;

// The seven event sinks of the legacy controls, one per control; each
// carries its own advise cookie.
enum class ELegacySink {
    CreatePdfButton,
    CreatePdfItem,
    CreateAndEmailButton,
    CreateAndEmailItem,
    SettingsButton,
    SettingsItem,
    DocInfoItem,
};
constexpr int kLegacySinkCount = 7;

// The object's own vtable is IZvrExcelAddin (also its IUnknown and IDispatch);
// the connection and ribbon interfaces are embedded parts that forward here.
// Every IDispatch of the object is answered from type information. The
// conversion commands see the object only as their IConversionHost.
class CZvrExcelAddin final : public CTypeInfoDispatch<IZvrExcelAddin, EZvrDispatchInterface::Addin>,
                             public IConversionHost {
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

    // Writes the three options to the settings file; 1.
    int SaveAddinSettings() override;

    // IConversionHost.
    IDispatch* Application() override { return m_pApplication.get(); }
    // The administrator's DocInfo when set, else the user's option.
    int32_t DocInfoOption() override;
    int32_t OnePdfPerSheetOption() override { return m_bOnePdfPerSheet; }
    void SetOnePdfPerSheetOption(int32_t value) override {
        m_bOnePdfPerSheet = value ? 1 : 0;
        SaveAddinSettings();
    }
    HINSTANCE ModuleInstance() override;
    void ReplaceRequest(ConversionRequest* request) override;

    // The legacy menu item's command: the document-information option flips,
    // is saved at once as the ribbon's check box saves it (so that it
    // survives the host closing before any conversion), and the item's style
    // shows it.
    void ToggleDocInfoItem();

private:
    // The non-delegating IUnknown handed to an aggregating outer object.
    struct CInnerUnknown : IUnknown {
        CZvrExcelAddin* m_pOwner = nullptr;
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
    };
    // The connection interface.
    struct CExtensibilityPart : CTypeInfoDispatch<_IDTExtensibility2, EZvrDispatchInterface::Extensibility> {
        CZvrExcelAddin* m_pOwner = nullptr;
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch* AddInInst,
                                  SAFEARRAY** custom) override;
        STDMETHODIMP OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) override;
        STDMETHODIMP OnAddInsUpdate(SAFEARRAY** custom) override;
        STDMETHODIMP OnStartupComplete(SAFEARRAY** custom) override;
        STDMETHODIMP OnBeginShutdown(SAFEARRAY** custom) override;
    };
    // The ribbon interface.
    struct CRibbonPart : CTypeInfoDispatch<IRibbonExtensibility, EZvrDispatchInterface::Ribbon> {
        CZvrExcelAddin* m_pOwner = nullptr;
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) override;
    };
    // The event sink of one legacy control: answers IUnknown, IDispatch and
    // _CommandBarButtonEvents (not reachable from the object's own
    // QueryInterface), and runs the control's command on Click.
    struct CButtonSinkPart : CTypeInfoDispatch<_CommandBarButtonEvents, EZvrDispatchInterface::ButtonEvents> {
        CZvrExcelAddin* m_pOwner = nullptr;
        ELegacySink m_sink = ELegacySink::CreatePdfButton;
        DWORD m_cookie = kZvrSinkNotConnected;
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        // Both arguments are left as they came.
        STDMETHODIMP Click(IDispatch* Ctrl, VARIANT_BOOL* CancelDefault) override;
    };
    // Each sink's control and the command its Click runs, by ELegacySink.
    struct CSinkBinding {
        CComRef<IDispatch> CZvrExcelAddin::*control;
        EZvrCommand command;
    };
    static const CSinkBinding kSinkBindings[kLegacySinkCount];

    explicit CZvrExcelAddin(IUnknown* outer);
    ~CZvrExcelAddin();
    CZvrExcelAddin(const CZvrExcelAddin&) = delete;
    CZvrExcelAddin& operator=(const CZvrExcelAddin&) = delete;
    bool FinishConstruction();
    HRESULT InnerQueryInterface(REFIID iid, void** object);
    // True when this object is part of an aggregate.
    bool IsAggregated() const { return m_pOuter != &m_inner; }
    void ConnectToHost(IDispatch* application);
    // Loads the three options from the settings file (defaults for absent
    // keys); 1.
    int ReadAddinSettings();

    // The legacy toolbar and menu (hosts of major version 11). These throw
    // CHostError when a host call fails; what was done before stays.
    // BuildLegacyUi: the command bar (found by name or added), its position
    // and visibility from the registry, its three buttons, the old pop-ups
    // of the active menu bar deleted, a new pop-up with four items. Each of
    // the seven buttons gets its sink connected as it is added, so that every
    // control a failure leaves behind answers its click.
    void BuildLegacyUi(IDispatch* commandBars);
    CHostObject BuildCommandBar(const CHostObject& bars);
    void BuildBarButtons(const CHostObject& bar, const CRibbonTexts& texts);
    void DeleteEarlierPopups(const CHostObject& menuControls, const std::wstring& caption);
    void BuildMenuItems(const CHostObject& menuControls, const CRibbonTexts& texts);
    // Adds a button to controls (Add with args), keeps it in the sink's
    // member and connects the sink. A button whose sink cannot be connected
    // is deleted again and gives an empty object (the member stays null);
    // when a host call fails after the Add, the button is deleted and the
    // failure thrown. A sink connected already throws E_FAIL before the Add.
    CHostObject AddLegacyButton(const CHostObject& controls, CHostArgs args, ELegacySink which);
    // Advises the sink on its control's connection point; false when the
    // control, its connection point or the advice is missing.
    bool ConnectLegacySink(CButtonSinkPart& sink);
    // The command bar's visibility, row index and left position to the
    // registry, in this order. A value the bar answers with nothing (VT_EMPTY
    // or VT_NULL) keeps the stored one; a failing read throws and keeps the
    // stored values from there on.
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
    // The Click of the control of sink.
    void OnLegacyButtonClick(ELegacySink sink);

    // Frees the settings store the way the core runtime allocated it.
    struct CSettingsStoreDelete {
        void operator()(CBL_DataExchange* store) const;
    };

    // The state, in declared order. The references are given back in the
    // reverse order when the object goes: the application first, the command
    // bar last.
    ULONG m_cRef = 0;
    CComRef<IDispatch> m_pCommandBar;
    CComRef<IDispatch> m_pBtnCreatePdf;
    CComRef<IDispatch> m_pBtnSettings;
    CComRef<IDispatch> m_pBtnCreateAndEmail;
    CComRef<IDispatch> m_pMenuCreatePdf;
    CComRef<IDispatch> m_pMenuSettings;
    CComRef<IDispatch> m_pMenuCreateAndEmail;
    CComRef<IDispatch> m_pMenuDocInfo;
    CComRef<IDispatch> m_pApplication;                            // Excel's _Application
    CZvrSavedClipboard m_savedClipboard;                          // (format, copy) while a face is pasted
    int32_t m_nExcelVersion = 0;
    std::unique_ptr<ConversionRequest> m_pRequest;                // the current command's request
    int32_t m_bLink = 1;
    int32_t m_bBookmark = 0;
    int32_t m_bDocInfo = 1;
    // The policies in effect when the host asked for the ribbon (its
    // document and the check box's state show them).
    CPolicies m_ribbonPolicies;
    bool m_bPoliciesFromConnection = false;   // read by OnConnection, not yet used by GetCustomUI
    std::wstring m_excelVersionText;                              // _Application.Version as read
    int32_t m_bOnePdfPerSheet = 0;   // the range dialog's "One PDF per sheet"
    std::unique_ptr<CBL_DataExchange, CSettingsStoreDelete> m_pSettingsStore;
    // The object for macros in the host's COMAddIn, from OnConnection to
    // OnDisconnection.
    CAutomationLink m_automation;

    CInnerUnknown m_inner;
    CExtensibilityPart m_extensibility;
    CRibbonPart m_ribbon;
    CButtonSinkPart m_buttonSinks[kLegacySinkCount];
    IUnknown* m_pOuter = nullptr;   // the controlling unknown: not a counted reference
    bool m_bModuleLocked = false;
};

// The most recently constructed add-in object. Cleared when that object is
// destroyed, so that it never points at a dead object.
extern CZvrExcelAddin* g_pAddin;

#endif  // ZVR_ADDIN_ZVREXCELADDIN_H
