// TypeInfoDispatch.cpp - the checks every IDispatch call of the add-in
// object passes before the type information takes it over.
#include "TypeInfoDispatch.h"

#include "Owners.h"

HRESULT ServeTypeInfoCount(EZvrDispatchInterface which, UINT* count) {
    if (!count) return E_POINTER;
    *count = ZvrTypeInfo(which) ? 1 : 0;
    return S_OK;
}

HRESULT ServeTypeInfo(EZvrDispatchInterface which, UINT index, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* typeInfo = ZvrTypeInfo(which);
    if (!typeInfo) return TYPE_E_CANTLOADLIBRARY;
    // The caller gets a reference of its own on the module's cached one.
    *info = CComRef<ITypeInfo>::Retain(typeInfo).release();
    return S_OK;
}

HRESULT ServeIDsOfNames(EZvrDispatchInterface which, REFIID iid, LPOLESTR* names, UINT count, DISPID* ids) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    // The type information would follow these pointers unchecked.
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) {
        if (!names[i]) return E_INVALIDARG;
    }
    ITypeInfo* typeInfo = ZvrTypeInfo(which);
    if (!typeInfo) return TYPE_E_CANTLOADLIBRARY;
    return DispGetIDsOfNames(typeInfo, names, count, ids);
}

HRESULT ServeInvoke(EZvrDispatchInterface which, void* target, DISPID id, REFIID iid, WORD flags, DISPPARAMS* params,
                    VARIANT* result, EXCEPINFO* exception, UINT* argError, IOwnArgumentMembers* members) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    // The type information reads the argument arrays as counted, unchecked.
    if (!params || (params->cArgs != 0 && !params->rgvarg) || (params->cNamedArgs != 0 && !params->rgdispidNamedArgs) ||
        params->cNamedArgs > params->cArgs) {
        return E_INVALIDARG;
    }
    ITypeInfo* typeInfo = ZvrTypeInfo(which);
    if (!typeInfo) return TYPE_E_CANTLOADLIBRARY;
    // The error information a failing method leaves is its own, not one
    // left on this thread by an earlier call.
    SetErrorInfo(0, nullptr);
    EXCEPINFO own = {};
    EXCEPINFO* record = exception ? exception : &own;
    HRESULT hr = members && members->ReadsOwnArguments(id)
                     ? members->InvokeOwnArguments(id, flags, *params, result, record, argError)
                     : DispInvoke(target, typeInfo, id, flags, params, result, record, argError);
    // A failure the method itself returned comes back as an exception that
    // carries it and nothing else; the caller gets the method's own HRESULT,
    // as a call through the vtable does.
    if (hr == DISP_E_EXCEPTION && FAILED(record->scode) && !record->bstrSource && !record->bstrDescription &&
        !record->bstrHelpFile) {
        hr = record->scode;
        *record = EXCEPINFO{};
    }
    // An exception record nobody asked for is let go here.
    CBstr source(own.bstrSource), description(own.bstrDescription), helpFile(own.bstrHelpFile);
    return hr;
}

HRESULT ExceptionFromErrorInfo(HRESULT failure, EXCEPINFO* exception) {
    if (exception) {
        *exception = EXCEPINFO();
        exception->scode = failure;
        CComRef<IErrorInfo> error;
        if (GetErrorInfo(0, error.put()) == S_OK && error) {
            error->GetSource(&exception->bstrSource);
            error->GetDescription(&exception->bstrDescription);
            error->GetHelpFile(&exception->bstrHelpFile);
            error->GetHelpContext(&exception->dwHelpContext);
        }
    }
    return DISP_E_EXCEPTION;
}
