// ZvrExcelAddin.cpp - the add-in object: identity, aggregation,
// construction and destruction, connection and disconnection.
#include "ZvrExcelAddin.h"

#include <new>
#include <string>

#include "AddinModule.h"
#include "BL_Language.h"
#include "Log.h"
#include "Policies.h"
#include "version.h"
#include "BL_DataExchange.h"
#include "ConversionRequest.h"
#include "DecimalText.h"
#include "HostIds.h"
#include "HostObject.h"

CZvrExcelAddin* g_pAddin = nullptr;


// ---------------------------------------------------------------------------
// Construction and destruction.

CZvrExcelAddin::CZvrExcelAddin(IUnknown* outer) {
    m_inner.m_pOwner = this;
    m_extensibility.m_pOwner = this;
    m_ribbon.m_pOwner = this;
    for (int i = 0; i < kLegacySinkCount; ++i) {
        m_buttonSinks[i].m_pOwner = this;
        m_buttonSinks[i].m_sink = static_cast<ELegacySink>(i);
    }
    m_pOuter = outer ? outer : &m_inner;
}

void CZvrExcelAddin::CSettingsStoreDelete::operator()(CBL_DataExchange* store) const {
    store->~CBL_DataExchange();
    ZV_Free(store);
}

// The steps that can fail, or that must only happen for an object that is
// handed out: the settings store, g_pAddin and the module lock.
bool CZvrExcelAddin::FinishConstruction() {
    // Core runtime objects come from its memory manager.
    void* memory = ZV_Alloc(sizeof(CBL_DataExchange));
    if (!memory) return false;
    m_pSettingsStore.reset(new (memory) CBL_DataExchange());
    g_pAddin = this;
    ZvrModuleLock();
    m_bModuleLocked = true;
    return true;
}

HRESULT CZvrExcelAddin::Create(IUnknown* outer, IUnknown** unknown) {
    if (!unknown) return E_POINTER;
    *unknown = nullptr;
    CZvrExcelAddin* addin = new (std::nothrow) CZvrExcelAddin(outer);
    if (!addin) return E_OUTOFMEMORY;
    if (!addin->FinishConstruction()) {
        delete addin;
        return E_OUTOFMEMORY;
    }
    *unknown = &addin->m_inner;
    return S_OK;
}

// The module lock goes first, then what the object owns; the members then
// give back their host references in reverse declared order.
CZvrExcelAddin::~CZvrExcelAddin() {
    if (m_bModuleLocked) ZvrModuleUnlock();
    m_pSettingsStore.reset();
    m_savedClipboard.clear();
    m_pRequest.reset();
    // A pointer to a destroyed object would be followed by the next command
    // of any other live object.
    if (g_pAddin == this) g_pAddin = nullptr;
}

HINSTANCE CZvrExcelAddin::ModuleInstance() { return g_hModuleInstance; }

void CZvrExcelAddin::ReplaceRequest(ConversionRequest* request) {
    if (request == m_pRequest.get()) return;
    m_pRequest.reset(request);
}

// ---------------------------------------------------------------------------
// Identity. The interface table: IUnknown, IZvrExcelAddin, IDispatch,
// _IDTExtensibility2, IRibbonExtensibility; anything else E_NOINTERFACE.

HRESULT CZvrExcelAddin::InnerQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    IUnknown* answer = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
        // Inside an aggregate the outer object asks for the inner unknown.
        answer = IsAggregated() ? static_cast<IUnknown*>(&m_inner) : static_cast<IZvrExcelAddin*>(this);
    } else if (IsEqualIID(iid, __uuidof(IZvrExcelAddin)) || IsEqualIID(iid, IID_IDispatch)) {
        answer = static_cast<IZvrExcelAddin*>(this);
    } else if (IsEqualIID(iid, __uuidof(_IDTExtensibility2))) {
        answer = &m_extensibility;
    } else if (IsEqualIID(iid, __uuidof(IRibbonExtensibility))) {
        answer = &m_ribbon;
    } else {
        return E_NOINTERFACE;
    }
    *object = CComRef<IUnknown>::Retain(answer).release();
    return S_OK;
}

STDMETHODIMP CZvrExcelAddin::CInnerUnknown::QueryInterface(REFIID iid, void** object) {
    return m_pOwner->InnerQueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) CZvrExcelAddin::CInnerUnknown::AddRef() { return ++m_pOwner->m_cRef; }
STDMETHODIMP_(ULONG) CZvrExcelAddin::CInnerUnknown::Release() {
    ULONG count = --m_pOwner->m_cRef;
    if (count == 0) delete m_pOwner;
    return count;
}

STDMETHODIMP CZvrExcelAddin::QueryInterface(REFIID iid, void** object) { return m_pOuter->QueryInterface(iid, object); }
STDMETHODIMP_(ULONG) CZvrExcelAddin::AddRef() { return m_pOuter->AddRef(); }
STDMETHODIMP_(ULONG) CZvrExcelAddin::Release() { return m_pOuter->Release(); }

// ---------------------------------------------------------------------------
// Connection.

void CZvrExcelAddin::ConnectToHost(IDispatch* application) {
    // Excel's _Application replaces any earlier one, also when the query
    // fails: a host without it leaves the pointer null, any other failure
    // ends the connection with the pointer null as well.
    m_pApplication.reset();
    CHostObject app = CHostObject::QueryOptional(application, ZvrHost::IID__Application);
    m_pApplication.reset(app.release());
    // The options are the add-in's own: read whatever the host.
    ReadAddinSettings();
    // A host that is not Excel gets no user interface of ours.
    if (!m_pApplication) return;
    CHostObject excel = CHostObject::Retain(m_pApplication.get(), ZvrHost::IID__Application);
    // The major version decides between ribbon and legacy toolbar.
    m_excelVersionText = excel.GetString(L"Version");
    m_nExcelVersion = ParseMajorVersion(m_excelVersionText);
    // Read whatever the version: a host that cannot give its command bars
    // is not one to build on.
    CHostObject commandBars = excel.GetObj(L"CommandBars", ZvrHost::IID__CommandBars);
    // Ribbon hosts ask for the ribbon themselves; older hosts than the
    // legacy toolbar's get nothing.
    if (m_nExcelVersion == 11) BuildLegacyUi(commandBars.Dispatch());
}

// AddInInst reaches here from the vtable and through IDispatch alike: the
// automation object is put into it.
namespace {

const char* ConnectModeName(ext_ConnectMode mode) {
    switch (mode) {
    case ext_cm_AfterStartup: return "after-startup";
    case ext_cm_Startup: return "startup";
    case ext_cm_External: return "external";
    case ext_cm_CommandLine: return "command-line";
    default: return "other";
    }
}

const char* UiModeName(int32_t version, bool application) {
    if (!application) return "none";
    return version == 11 ? "toolbar" : "ribbon";
}

}  // namespace

HRESULT CZvrExcelAddin::OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch* AddInInst,
                                     SAFEARRAY** /*custom*/) {
    const ULONGLONG started = GetTickCount64();
    // The policies and the log's level as the host starts; the ribbon the
    // host asks for next shows the same policies.
    m_ribbonPolicies = ReadPolicies();
    m_bPoliciesFromConnection = true;
    ZvrLogReadLevel(m_ribbonPolicies);
    HRESULT hostError = S_OK;
    try {
        ConnectToHost(Application);
    } catch (const CHostError& error) {
        // A failing host call or allocation ends the sequence quietly; what
        // was done stays done.
        hostError = error.Result();
    } catch (...) {
        hostError = E_OUTOFMEMORY;
    }
    m_automation.Offer(this, AddInInst);
    // Held, not written: opening the log would cost the host's start more
    // than the connection itself. It goes with the next event written.
    const CLanguageChoice language = LastLanguageChoice();
    ZvrLogHold(FAILED(hostError) ? kLogErrors : kLogDefault, "startup",
               {{"version", ZVR_VERSION_TEXT}, {"excel", m_excelVersionText}, {"mode", UiModeName(m_nExcelVersion, static_cast<bool>(m_pApplication))},
                {"connect", ConnectModeName(ConnectMode)}, {"language", static_cast<long>(language.id)},
                {"language.source", language.source}, {"language.file", ZV_AsWide(language.file.c_str())},
                {"language.loaded", language.loaded}, CLogField::Hex("hr", static_cast<unsigned long>(hostError)),
                {"ms", static_cast<long long>(GetTickCount64() - started)}});
    return S_OK;
}

HRESULT CZvrExcelAddin::OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** /*custom*/) {
    ZvrLog(kLogDefault, "shutdown",
           {{"mode", UiModeName(m_nExcelVersion, static_cast<bool>(m_pApplication))},
            {"remove", RemoveMode == ext_dm_HostShutdown ? "host-shutdown" : RemoveMode == ext_dm_UserClosed ? "user-closed" : "other"}});
    try {
        if (m_nExcelVersion == 11) {
            // Keeping the bar's state and giving the sinks back are separate
            // duties: a host that fails the first still gets its sinks back
            // (which also lets go of the references they keep on this object).
            try {
                SaveLegacyUiState();
            } catch (...) {
            }
            DisconnectLegacySinks();
        }
    } catch (...) {
    }
    m_automation.Withdraw();
    return S_OK;
}

// ---------------------------------------------------------------------------
// The connection and ribbon parts. Their AddRef and Release forward to the
// controlling unknown: that is the object's one identity and one count, not
// a reference of the part's own.

STDMETHODIMP CZvrExcelAddin::CExtensibilityPart::QueryInterface(REFIID iid, void** object) {
    return m_pOwner->m_pOuter->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) CZvrExcelAddin::CExtensibilityPart::AddRef() { return m_pOwner->m_pOuter->AddRef(); }
STDMETHODIMP_(ULONG) CZvrExcelAddin::CExtensibilityPart::Release() { return m_pOwner->m_pOuter->Release(); }

STDMETHODIMP CZvrExcelAddin::CExtensibilityPart::OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode,
                                                              IDispatch* AddInInst, SAFEARRAY** custom) {
    return m_pOwner->OnConnection(Application, ConnectMode, AddInInst, custom);
}
STDMETHODIMP CZvrExcelAddin::CExtensibilityPart::OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) {
    return m_pOwner->OnDisconnection(RemoveMode, custom);
}
STDMETHODIMP CZvrExcelAddin::CExtensibilityPart::OnAddInsUpdate(SAFEARRAY** /*custom*/) { return E_NOTIMPL; }
STDMETHODIMP CZvrExcelAddin::CExtensibilityPart::OnStartupComplete(SAFEARRAY** /*custom*/) { return E_NOTIMPL; }
STDMETHODIMP CZvrExcelAddin::CExtensibilityPart::OnBeginShutdown(SAFEARRAY** /*custom*/) { return E_NOTIMPL; }

STDMETHODIMP CZvrExcelAddin::CRibbonPart::QueryInterface(REFIID iid, void** object) {
    return m_pOwner->m_pOuter->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) CZvrExcelAddin::CRibbonPart::AddRef() { return m_pOwner->m_pOuter->AddRef(); }
STDMETHODIMP_(ULONG) CZvrExcelAddin::CRibbonPart::Release() { return m_pOwner->m_pOuter->Release(); }

STDMETHODIMP CZvrExcelAddin::CRibbonPart::GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) {
    return m_pOwner->GetCustomUI(RibbonID, RibbonXml);
}

int32_t CZvrExcelAddin::DocInfoOption() {
    const int32_t fixed = ReadPolicies().DocInfo();
    return fixed >= 0 ? fixed : m_bDocInfo;
}
