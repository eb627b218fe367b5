// TypeInfoDispatch.h - IDispatch served from type information, for every
// interface of the add-in object: its own dual interface and the host
// interfaces it implements. Names, dispatch identifiers, argument types,
// by-reference and named arguments are all decided by the type library,
// once, instead of by a decoder per interface.
#ifndef ZVR_ADDIN_TYPEINFODISPATCH_H
#define ZVR_ADDIN_TYPEINFODISPATCH_H

#include <windows.h>
#include <oaidl.h>

#include "AddinModule.h"

// The four methods of IDispatch for one interface. index, names, ids, params
// and the rest are the caller's as IDispatch passes them.
HRESULT ServeTypeInfoCount(EZvrDispatchInterface which, UINT* count);
HRESULT ServeTypeInfo(EZvrDispatchInterface which, UINT index, ITypeInfo** info);
HRESULT ServeIDsOfNames(EZvrDispatchInterface which, REFIID iid, LPOLESTR* names, UINT count, DISPID* ids);
// target: the interface whose vtable the type information describes.
HRESULT ServeInvoke(EZvrDispatchInterface which, void* target, DISPID id, REFIID iid, WORD flags, DISPPARAMS* params,
                    VARIANT* result, EXCEPINFO* exception, UINT* argError);

// Interface with its IDispatch methods answered from the type information of
// Which; the derived class implements the interface's own methods.
template <class Interface, EZvrDispatchInterface Which>
class CTypeInfoDispatch : public Interface {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return ServeTypeInfoCount(Which, count); }
    STDMETHODIMP GetTypeInfo(UINT index, LCID /*lcid*/, ITypeInfo** info) override {
        return ServeTypeInfo(Which, index, info);
    }
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID /*lcid*/, DISPID* ids) override {
        return ServeIDsOfNames(Which, iid, names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID /*lcid*/, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override {
        return ServeInvoke(Which, static_cast<Interface*>(this), id, iid, flags, params, result, exception, argError);
    }
};

#endif  // ZVR_ADDIN_TYPEINFODISPATCH_H
