// ZvrExcelAddin.cpp - the add-in object: identity, aggregation, IDispatch,
// construction and destruction, connection and disconnection.
#include "ZvrExcelAddin.h"

#include <climits>
#include <new>
#include <string>

#include "AddinModule.h"
#include "BL_DataExchange.h"
#include "ConversionRequest.h"
#include "DecimalText.h"
#include "HostIds.h"
#include "HostObject.h"

CZvrExcelAddin* g_pAddin = nullptr;

namespace {

void ReleaseAndClear(IDispatch*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction.

CZvrExcelAddin::CZvrExcelAddin(IUnknown* outer) {
    m_inner.m_pOwner = this;
    m_extensibility.m_pOwner = this;
    m_ribbon.m_pOwner = this;
    m_pOuter = outer ? outer : &m_inner;
}

// The steps that can fail, or that must only happen for an object that is
// handed out: the settings store, g_pAddin and the module lock.
bool CZvrExcelAddin::FinishConstruction() {
    // Core runtime objects come from its memory manager.
    void* memory = ZV_Alloc(sizeof(CBL_DataExchange));
    if (!memory) return false;
    m_pSettingsStore = new (memory) CBL_DataExchange();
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

CZvrExcelAddin::~CZvrExcelAddin() {
    if (m_bModuleLocked) ZvrModuleUnlock();
    if (m_pSettingsStore) {
        m_pSettingsStore->~CBL_DataExchange();
        ZV_Free(m_pSettingsStore);
        m_pSettingsStore = nullptr;
    }
    m_savedClipboard.clear();
    delete m_pRequest;
    m_pRequest = nullptr;
    ReleaseAndClear(m_pApplication);
    ReleaseAndClear(m_pMenuDocInfo);
    ReleaseAndClear(m_pMenuCreateAndEmail);
    ReleaseAndClear(m_pMenuSettings);
    ReleaseAndClear(m_pMenuCreatePdf);
    ReleaseAndClear(m_pBtnCreateAndEmail);
    ReleaseAndClear(m_pBtnSettings);
    ReleaseAndClear(m_pBtnCreatePdf);
    ReleaseAndClear(m_pCommandBar);
    // A pointer to a destroyed object would be followed by the next command
    // of any other live object.
    if (g_pAddin == this) g_pAddin = nullptr;
}

HINSTANCE CZvrExcelAddin::ModuleInstance() { return g_hModuleInstance; }

void CZvrExcelAddin::ReplaceRequest(ConversionRequest* request) {
    if (request == m_pRequest) return;
    delete m_pRequest;
    m_pRequest = request;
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
    answer->AddRef();
    *object = answer;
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
// IDispatch of IZvrExcelAddin: names and numbers come from the type library.

STDMETHODIMP CZvrExcelAddin::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = ZvrAddinTypeInfo() ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CZvrExcelAddin::GetTypeInfo(UINT index, LCID /*lcid*/, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* typeInfo = ZvrAddinTypeInfo();
    if (!typeInfo) return TYPE_E_CANTLOADLIBRARY;
    typeInfo->AddRef();
    *info = typeInfo;
    return S_OK;
}

STDMETHODIMP CZvrExcelAddin::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID /*lcid*/, DISPID* ids) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    // The type information would follow these pointers unchecked.
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) {
        if (!names[i]) return E_INVALIDARG;
    }
    ITypeInfo* typeInfo = ZvrAddinTypeInfo();
    if (!typeInfo) return TYPE_E_CANTLOADLIBRARY;
    return DispGetIDsOfNames(typeInfo, names, count, ids);
}

STDMETHODIMP CZvrExcelAddin::Invoke(DISPID id, REFIID iid, LCID /*lcid*/, WORD flags, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!params || (params->cArgs != 0 && !params->rgvarg) || (params->cNamedArgs != 0 && !params->rgdispidNamedArgs) ||
        params->cNamedArgs > params->cArgs) {
        return E_INVALIDARG;
    }
    ITypeInfo* typeInfo = ZvrAddinTypeInfo();
    if (!typeInfo) return TYPE_E_CANTLOADLIBRARY;
    return DispInvoke(static_cast<IZvrExcelAddin*>(this), typeInfo, id, flags, params, result, exception, argError);
}

// ---------------------------------------------------------------------------
// Connection.

void CZvrExcelAddin::ConnectToHost(IDispatch* application) {
    // 1. Excel's _Application replaces any earlier one, also when the query
    //    fails: a host without it leaves the pointer null, any other failure
    //    ends the sequence with the pointer null as well.
    ReleaseAndClear(m_pApplication);
    CHostObject app = CHostObject::QueryOptional(application, ZvrHost::IID__Application);
    m_pApplication = app.release();
    // 2. The options, whatever the host.
    ReadAddinSettings();
    // 3.
    if (!m_pApplication) return;
    CHostObject excel = CHostObject::Retain(m_pApplication, ZvrHost::IID__Application);
    // 4. The major version decides between ribbon and legacy toolbar.
    m_nExcelVersion = ParseMajorVersion(excel.GetString(L"Version"));
    // 5. The command bars, held until the end of the sequence.
    CHostObject commandBars = excel.GetObj(L"CommandBars", ZvrHost::IID__CommandBars);
    // 6. and 7. Ribbon hosts ask for the ribbon themselves.
    if (m_nExcelVersion == 11) BuildLegacyUi(commandBars.Dispatch());
}

HRESULT CZvrExcelAddin::OnConnection(IDispatch* Application, ext_ConnectMode /*ConnectMode*/, IDispatch* AddInInst,
                                     SAFEARRAY** /*custom*/) {
    try {
        ConnectToHost(Application);
    } catch (...) {
        // A failing host call or allocation ends the sequence quietly; what
        // was done stays done.
    }
    m_automation.Offer(this, AddInInst);
    return S_OK;
}

HRESULT CZvrExcelAddin::OnDisconnection(ext_DisconnectMode /*RemoveMode*/, SAFEARRAY** /*custom*/) {
    try {
        if (m_nExcelVersion == 11) {
            SaveLegacyUiState();
            DisconnectLegacySinks();
        }
    } catch (...) {
    }
    m_automation.Withdraw();
    return S_OK;
}

// ---------------------------------------------------------------------------
// The connection part. Its IDispatch is answered here by hand: the interface
// belongs to the host's type library, which the add-in neither ships nor
// registers.

namespace {

struct CNamedMember {
    const wchar_t* name;
    DISPID id;
};

HRESULT LookUpNames(const CNamedMember* table, size_t rows, LPOLESTR* names, UINT count, DISPID* ids) {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    ids[0] = DISPID_UNKNOWN;
    for (size_t i = 0; i < rows; ++i) {
        if (names[0] && _wcsicmp(names[0], table[i].name) == 0) ids[0] = table[i].id;
    }
    if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    // The methods take positional arguments only.
    for (UINT i = 1; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// Argument n (declared order) of a method call.
const VARIANT* Argument(const DISPPARAMS* params, UINT n) { return &params->rgvarg[params->cArgs - 1 - n]; }

// An object argument as IDispatch (borrowed or held in holder).
HRESULT DispatchArgument(const VARIANT* v, IDispatch*& out, IDispatch*& holder) {
    out = nullptr;
    holder = nullptr;
    VARTYPE type = V_VT(v);
    if (type == VT_DISPATCH) {
        out = V_DISPATCH(v);
    } else if (type == (VT_DISPATCH | VT_BYREF)) {
        out = V_DISPATCHREF(v) ? *V_DISPATCHREF(v) : nullptr;
    } else if (type == VT_UNKNOWN || type == (VT_UNKNOWN | VT_BYREF)) {
        IUnknown* unknown = type == VT_UNKNOWN ? V_UNKNOWN(v) : (V_UNKNOWNREF(v) ? *V_UNKNOWNREF(v) : nullptr);
        if (unknown && SUCCEEDED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&holder)))) {
            out = holder;
        }
    } else if (type != VT_EMPTY && type != VT_NULL && type != VT_ERROR) {
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

SAFEARRAY** ArrayArgument(const VARIANT* v) {
    return (V_VT(v) & VT_ARRAY) && (V_VT(v) & VT_BYREF) ? V_ARRAYREF(v) : nullptr;
}

HRESULT CheckMethodCall(WORD flags, const DISPPARAMS* params, UINT expected, UINT* argError) {
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!params || (params->cArgs != 0 && !params->rgvarg)) return E_INVALIDARG;
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (params->cArgs != expected) return DISP_E_BADPARAMCOUNT;
    if (argError) *argError = 0;
    return S_OK;
}

constexpr CNamedMember kExtensibilityMembers[] = {
    {L"OnConnection", 1}, {L"OnDisconnection", 2}, {L"OnAddInsUpdate", 3},
    {L"OnStartupComplete", 4}, {L"OnBeginShutdown", 5},
};
constexpr CNamedMember kRibbonMembers[] = {{L"GetCustomUI", 1}};

}  // namespace

STDMETHODIMP CZvrExcelAddin::CExtensibilityPart::QueryInterface(REFIID iid, void** object) {
    return m_pOwner->m_pOuter->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) CZvrExcelAddin::CExtensibilityPart::AddRef() { return m_pOwner->m_pOuter->AddRef(); }
STDMETHODIMP_(ULONG) CZvrExcelAddin::CExtensibilityPart::Release() { return m_pOwner->m_pOuter->Release(); }

STDMETHODIMP CZvrExcelAddin::CExtensibilityPart::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}
STDMETHODIMP CZvrExcelAddin::CExtensibilityPart::GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    return DISP_E_BADINDEX;
}
STDMETHODIMP CZvrExcelAddin::CExtensibilityPart::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID /*lcid*/,
                                                               DISPID* ids) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return LookUpNames(kExtensibilityMembers, sizeof kExtensibilityMembers / sizeof kExtensibilityMembers[0], names,
                       count, ids);
}
STDMETHODIMP CZvrExcelAddin::CExtensibilityPart::Invoke(DISPID id, REFIID iid, LCID /*lcid*/, WORD flags,
                                                        DISPPARAMS* params, VARIANT* result, EXCEPINFO* /*exception*/,
                                                        UINT* argError) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (result) VariantInit(result);
    HRESULT hr = S_OK;
    switch (id) {
        case 1: {
            if (FAILED(hr = CheckMethodCall(flags, params, 4, argError))) return hr;
            IDispatch* application = nullptr;
            IDispatch* holder = nullptr;
            if (FAILED(hr = DispatchArgument(Argument(params, 0), application, holder))) {
                if (argError) *argError = params->cArgs - 1;
                return hr;
            }
            VARIANT mode;
            VariantInit(&mode);
            hr = VariantChangeType(&mode, const_cast<VARIANT*>(Argument(params, 1)), 0, VT_I4);
            if (FAILED(hr)) {
                if (holder) holder->Release();
                if (argError) *argError = params->cArgs - 2;
                return DISP_E_TYPEMISMATCH;
            }
            // AddInInst, as the vtable call passes it.
            IDispatch* record = nullptr;
            IDispatch* recordHolder = nullptr;
            if (FAILED(hr = DispatchArgument(Argument(params, 2), record, recordHolder))) {
                if (holder) holder->Release();
                if (argError) *argError = params->cArgs - 3;
                return hr;
            }
            hr = OnConnection(application, static_cast<ext_ConnectMode>(V_I4(&mode)), record,
                              ArrayArgument(Argument(params, 3)));
            if (recordHolder) recordHolder->Release();
            if (holder) holder->Release();
            return hr;
        }
        case 2: {
            if (FAILED(hr = CheckMethodCall(flags, params, 2, argError))) return hr;
            VARIANT mode;
            VariantInit(&mode);
            if (FAILED(VariantChangeType(&mode, const_cast<VARIANT*>(Argument(params, 0)), 0, VT_I4))) {
                if (argError) *argError = params->cArgs - 1;
                return DISP_E_TYPEMISMATCH;
            }
            return OnDisconnection(static_cast<ext_DisconnectMode>(V_I4(&mode)), ArrayArgument(Argument(params, 1)));
        }
        case 3:
        case 4:
        case 5:
            if (FAILED(hr = CheckMethodCall(flags, params, 1, argError))) return hr;
            return E_NOTIMPL;
        default: return DISP_E_MEMBERNOTFOUND;
    }
}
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

// ---------------------------------------------------------------------------
// The ribbon part.

STDMETHODIMP CZvrExcelAddin::CRibbonPart::QueryInterface(REFIID iid, void** object) {
    return m_pOwner->m_pOuter->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) CZvrExcelAddin::CRibbonPart::AddRef() { return m_pOwner->m_pOuter->AddRef(); }
STDMETHODIMP_(ULONG) CZvrExcelAddin::CRibbonPart::Release() { return m_pOwner->m_pOuter->Release(); }

STDMETHODIMP CZvrExcelAddin::CRibbonPart::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}
STDMETHODIMP CZvrExcelAddin::CRibbonPart::GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    return DISP_E_BADINDEX;
}
STDMETHODIMP CZvrExcelAddin::CRibbonPart::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID /*lcid*/,
                                                        DISPID* ids) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return LookUpNames(kRibbonMembers, 1, names, count, ids);
}
STDMETHODIMP CZvrExcelAddin::CRibbonPart::Invoke(DISPID id, REFIID iid, LCID /*lcid*/, WORD flags, DISPPARAMS* params,
                                                 VARIANT* result, EXCEPINFO* /*exception*/, UINT* argError) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (id != 1) return DISP_E_MEMBERNOTFOUND;
    if (result) VariantInit(result);
    HRESULT hr = CheckMethodCall(flags, params, 1, argError);
    if (FAILED(hr)) return hr;
    const VARIANT* ribbonId = Argument(params, 0);
    BSTR idText = nullptr;
    if (V_VT(ribbonId) == VT_BSTR) {
        idText = V_BSTR(ribbonId);
    } else if (V_VT(ribbonId) == (VT_BSTR | VT_BYREF)) {
        idText = V_BSTRREF(ribbonId) ? *V_BSTRREF(ribbonId) : nullptr;
    }
    BSTR document = nullptr;
    hr = m_pOwner->GetCustomUI(idText, &document);
    if (FAILED(hr)) return hr;
    if (result) {
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = document;
    } else {
        SysFreeString(document);
    }
    return hr;
}
STDMETHODIMP CZvrExcelAddin::CRibbonPart::GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) {
    return m_pOwner->GetCustomUI(RibbonID, RibbonXml);
}
