// TypeInfoDispatch.h - IDispatch served from type information, for every
// interface of the add-in object (its own dual interface and the host
// interfaces it implements) and for the automation object's. Names, dispatch identifiers, argument types,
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

// Members whose arguments an object reads from the caller's DISPPARAMS
// itself instead of having the type information convert them (the
// automation object's CreatePdf, which decodes what a script passes by its
// own rules).
class IOwnArgumentMembers {
public:
    // Whether member id is one of them.
    virtual bool ReadsOwnArguments(DISPID id) const = 0;
    // Invokes member id once ServeInvoke's checks passed; exception is never
    // null. Returns what Invoke returns (a member's own failure as
    // ExceptionFromErrorInfo reports it).
    virtual HRESULT InvokeOwnArguments(DISPID id, WORD flags, const DISPPARAMS& params, VARIANT* result,
                                       EXCEPINFO* exception, UINT* argError) = 0;

protected:
    ~IOwnArgumentMembers() = default;
};

// target: the interface whose vtable the type information describes; members:
// the members it serves itself, or null. The thread's error information is
// cleared before the member runs.
HRESULT ServeInvoke(EZvrDispatchInterface which, void* target, DISPID id, REFIID iid, WORD flags, DISPPARAMS* params,
                    VARIANT* result, EXCEPINFO* exception, UINT* argError, IOwnArgumentMembers* members = nullptr);

// A member's failure as the dispatch machinery reports it: failure as the
// record's scode, with the source, description and help of the thread's
// error information (which it takes); DISP_E_EXCEPTION.
HRESULT ExceptionFromErrorInfo(HRESULT failure, EXCEPINFO* exception);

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
        return ServeInvoke(Which, static_cast<Interface*>(this), id, iid, flags, params, result, exception, argError,
                           OwnArgumentMembers());
    }

protected:
    // The members the object serves from the caller's DISPPARAMS itself;
    // null: the type information serves every member.
    virtual IOwnArgumentMembers* OwnArgumentMembers() { return nullptr; }
};

#endif  // ZVR_ADDIN_TYPEINFODISPATCH_H
