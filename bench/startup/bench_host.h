// bench_host.h - the host's side of a start-up, for the benchmarks that
// load the add-in: an application answering Version "16.0" and CommandBars,
// living on the caller's stack.
#ifndef ZVR_BENCH_STARTUP_HOST_H
#define ZVR_BENCH_STARTUP_HOST_H

#include <windows.h>
#include <oleauto.h>

#include "bench_interfaces.h"

class CBenchDispatch : public IDispatch {
public:
    explicit CBenchDispatch(const IID& own) : m_own(own) {}
    virtual ~CBenchDispatch() = default;
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) && !IsEqualIID(iid, m_own))
            return E_NOINTERFACE;
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_refs); }   // lives on the stack
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    long References() const { return m_refs; }

private:
    IID m_own;
    long m_refs = 0;
};

class CBenchApplication final : public CBenchDispatch {
public:
    CBenchApplication() : CBenchDispatch(kBenchIidApplication), m_commandBars(kBenchIidCommandBars) {}
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!names || !ids || count != 1 || !names[0]) return E_INVALIDARG;
        if (_wcsicmp(names[0], L"Version") == 0) ids[0] = kBenchDispidVersion;
        else if (_wcsicmp(names[0], L"CommandBars") == 0) ids[0] = kBenchDispidCommandBars;
        else {
            ids[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
        VariantInit(result);
        if (id == kBenchDispidVersion) {
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocString(L"16.0");
            return S_OK;
        }
        if (id == kBenchDispidCommandBars) {
            m_commandBars.AddRef();
            V_VT(result) = VT_DISPATCH;
            V_DISPATCH(result) = &m_commandBars;
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    CBenchDispatch m_commandBars;
};

#endif  // ZVR_BENCH_STARTUP_HOST_H
