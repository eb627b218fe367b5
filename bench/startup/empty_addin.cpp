// empty_addin.cpp - the yardstick of the start-up benchmark: a COM add-in
// that implements the same two interfaces as the product and does nothing.
// OnConnection keeps nothing; GetCustomUI hands back a fixed document of the
// same length class as the product's.
#include <windows.h>
#include <oleauto.h>

#include "bench_interfaces.h"
#include "runtime_release.h"

namespace {

LONG g_locks = 0;

const wchar_t kDocument[] =
    L"<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\"> <ribbon> <tabs> "
    L"<tab id=\"EmptyTab\" label=\"Empty\"> <group id=\"EmptyGroup\" label=\"Empty\"> "
    L"<button id=\"EmptyButton\" size=\"large\" label=\"Nothing\" /> </group></tab></tabs></ribbon></customUI>";

class CEmptyAddin final : public IBenchAddinConnection, public IBenchRibbonExtensibility {
public:
    CEmptyAddin() { InterlockedIncrement(&g_locks); }
    ~CEmptyAddin() { InterlockedDecrement(&g_locks); }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kBenchIidConnection)) {
            *object = static_cast<IBenchAddinConnection*>(this);
        } else if (IsEqualIID(iid, kBenchIidRibbon)) {
            *object = static_cast<IBenchRibbonExtensibility*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG left = InterlockedDecrement(&m_refs);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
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

    STDMETHODIMP OnConnection(IDispatch*, long, IDispatch*, SAFEARRAY**) override { return S_OK; }
    STDMETHODIMP OnDisconnection(long, SAFEARRAY**) override { return S_OK; }
    STDMETHODIMP OnAddInsUpdate(SAFEARRAY**) override { return E_NOTIMPL; }
    STDMETHODIMP OnStartupComplete(SAFEARRAY**) override { return E_NOTIMPL; }
    STDMETHODIMP OnBeginShutdown(SAFEARRAY**) override { return E_NOTIMPL; }

    STDMETHODIMP GetCustomUI(BSTR, BSTR* xml) override {
        if (!xml) return E_POINTER;
        *xml = SysAllocString(kDocument);
        return *xml ? S_OK : E_OUTOFMEMORY;
    }

private:
    LONG m_refs = 0;
};

class CEmptyFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        CEmptyAddin* addin = new CEmptyAddin();
        addin->AddRef();
        HRESULT hr = addin->QueryInterface(iid, object);
        addin->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) InterlockedIncrement(&g_locks);
        else InterlockedDecrement(&g_locks);
        return S_OK;
    }
};

CEmptyFactory g_factory;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    if (reason == DLL_PROCESS_DETACH) standin::NoteModuleDetach(reserved);
    return TRUE;
}

STDAPI DllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, kBenchClsidEmptyAddin)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, object);
}
