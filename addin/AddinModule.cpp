// AddinModule.cpp - the COM server module: lock count, class factory,
// registration and the type information of the object's interfaces.
#include "AddinModule.h"

#include <cstdio>
#include <new>
#include <string>

#include "AddinIds.h"
#include "Owners.h"
#include "Registrar.h"
#include "ZvrExcelAddin.h"
#include "resource.h"

HINSTANCE g_hModuleInstance = nullptr;

namespace {

LONG g_nLockCount = 0;
CRITICAL_SECTION g_moduleLock;
bool g_bModuleLockReady = false;
CComRef<IClassFactory> g_classFactory;

// The type information of each interface of EZvrDispatchInterface, by its
// value, and whether loading it was tried (a failure is not retried).
constexpr int kDispatchInterfaces = 5;
CComRef<ITypeInfo> g_typeInfos[kDispatchInterfaces];
bool g_typeInfoTried[kDispatchInterfaces] = {};

class CModuleLockGuard {
public:
    CModuleLockGuard() {
        if (g_bModuleLockReady) EnterCriticalSection(&g_moduleLock);
    }
    ~CModuleLockGuard() {
        if (g_bModuleLockReady) LeaveCriticalSection(&g_moduleLock);
    }
    CModuleLockGuard(const CModuleLockGuard&) = delete;
    CModuleLockGuard& operator=(const CModuleLockGuard&) = delete;
};

// The class factory of CZvrExcelAddin. Its references do not lock the
// module; LockServer does.
class CZvrClassFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG count = InterlockedDecrement(&m_cRef);
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // An aggregating outer object may only ask for the inner IUnknown.
        if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        IUnknown* inner = nullptr;
        HRESULT hr = CZvrExcelAddin::Create(outer, &inner);
        if (FAILED(hr)) return hr;
        // The object starts with no reference: this holder's keeps it alive
        // through the query, and an answer of "no" destroys it when the
        // holder lets go.
        CComRef<IUnknown> holder = CComRef<IUnknown>::Retain(inner);
        return holder->QueryInterface(iid, object);
    }

    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) {
            ZvrModuleLock();
        } else {
            ZvrModuleUnlock();
        }
        return S_OK;
    }

private:
    LONG m_cRef = 1;
};

HRESULT RunScript(ERegistrarMode mode, const std::wstring& modulePath) {
    std::wstring script;
    HRESULT hr = LoadRegistrationScript(g_hModuleInstance, IDR_ZVREXCELADDIN, script);
    if (FAILED(hr)) return hr;
    return RunRegistrationScript(script, mode, modulePath);
}

}  // namespace

HRESULT ZvrModulePath(wchar_t (&path)[MAX_PATH]) {
    path[0] = L'\0';
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetModuleFileNameW(g_hModuleInstance, path, MAX_PATH);
    if (length == 0) {
        DWORD error = GetLastError();
        return HRESULT_FROM_WIN32(error != ERROR_SUCCESS ? error : ERROR_INVALID_HANDLE);
    }
    // The system cuts a path that does not fit and reports an insufficient
    // buffer; the cut text is no path.
    if (length >= MAX_PATH) {
        path[0] = L'\0';
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    return S_OK;
}

void ZvrModuleInitialize(HINSTANCE instance) {
    g_hModuleInstance = instance;
    g_nLockCount = 0;
    if (!g_bModuleLockReady) {
        InitializeCriticalSection(&g_moduleLock);
        g_bModuleLockReady = true;
    }
}

void ZvrModuleTerminate() {
    g_classFactory.reset();
    for (int i = 0; i < kDispatchInterfaces; ++i) {
        g_typeInfos[i].reset();
        g_typeInfoTried[i] = false;
    }
    if (g_bModuleLockReady) {
        DeleteCriticalSection(&g_moduleLock);
        g_bModuleLockReady = false;
    }
}

void ZvrModuleLock() { InterlockedIncrement(&g_nLockCount); }
void ZvrModuleUnlock() { InterlockedDecrement(&g_nLockCount); }
LONG ZvrModuleLockCount() { return g_nLockCount; }

HRESULT ZvrCanUnloadNow() { return g_nLockCount == 0 ? S_OK : S_FALSE; }

HRESULT ZvrGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_ZvrExcelAddin)) return CLASS_E_CLASSNOTAVAILABLE;
    CComRef<IClassFactory> factory;
    {
        CModuleLockGuard guard;
        if (!g_classFactory) g_classFactory.reset(new (std::nothrow) CZvrClassFactory());
        factory = CComRef<IClassFactory>::Retain(g_classFactory.get());
    }
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(iid, object);
}

namespace {

HRESULT RegisterServer() {
    wchar_t path[MAX_PATH];
    HRESULT hr = ZvrModulePath(path);
    if (FAILED(hr)) return hr;
    hr = RunScript(ERegistrarMode::Register, path);
    if (FAILED(hr)) return hr;
    CComRef<ITypeLib> library;
    hr = LoadTypeLibEx(path, REGKIND_NONE, library.put());
    if (FAILED(hr)) return hr;
    // The help folder is the folder of the library's help file; this
    // library names none.
    CBstr helpFile;
    CBstr helpFolder;
    if (SUCCEEDED(library->GetDocumentation(-1, nullptr, nullptr, nullptr, helpFile.put())) && helpFile) {
        UINT slash = helpFile.length();
        while (slash > 0 && helpFile.get()[slash - 1] != L'\\' && helpFile.get()[slash - 1] != L'/') --slash;
        if (slash > 1) helpFolder.reset(SysAllocStringLen(helpFile.get(), slash - 1));
    }
    return RegisterTypeLib(library.get(), path, helpFolder.get());
}

HRESULT UnregisterServer() {
    wchar_t path[MAX_PATH];
    HRESULT hr = ZvrModulePath(path);
    if (FAILED(hr)) return hr;
    hr = RunScript(ERegistrarMode::Unregister, path);
    if (FAILED(hr)) return hr;
    return UnRegisterTypeLib(LIBID_ZVR_EXCELADDINLib, kZvrTypeLibMajor, kZvrTypeLibMinor, kZvrTypeLibLcid, SYS_WIN64);
}

}  // namespace

// The exports must not let a failed allocation escape to their caller.
HRESULT ZvrRegisterServer() {
    try {
        return RegisterServer();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ZvrUnregisterServer() {
    try {
        return UnregisterServer();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

namespace {

// The library that describes which, and the interface's identifier in it.
struct CDispatchSource {
    int library;   // type library resource
    const IID* iid;
};

CDispatchSource SourceOf(EZvrDispatchInterface which) {
    switch (which) {
        case EZvrDispatchInterface::Addin: return {IDTL_ZVREXCELADDIN, &IID_IZvrExcelAddin};
        case EZvrDispatchInterface::Extensibility: return {IDTL_HOSTPARTS, &__uuidof(_IDTExtensibility2)};
        case EZvrDispatchInterface::Ribbon: return {IDTL_HOSTPARTS, &__uuidof(IRibbonExtensibility)};
        case EZvrDispatchInterface::ButtonEvents: return {IDTL_HOSTPARTS, &__uuidof(_CommandBarButtonEvents)};
        case EZvrDispatchInterface::Automation: return {IDTL_ZVREXCELADDIN, &IID_IZvrAutomation};
    }
    return {0, nullptr};
}

// Loads the vtable-side type information of which; null on any failure.
// No allocation of ours on this path: it serves IDispatch methods.
CComRef<ITypeInfo> LoadTypeInfo(EZvrDispatchInterface which) {
    const CDispatchSource source = SourceOf(which);
    if (!source.iid) return CComRef<ITypeInfo>();
    // The module's default library is its first; any other is named by its
    // resource index after the path.
    wchar_t modulePath[MAX_PATH];
    if (FAILED(ZvrModulePath(modulePath))) return CComRef<ITypeInfo>();
    wchar_t path[MAX_PATH + 16];
    if (source.library == IDTL_ZVREXCELADDIN) {
        swprintf(path, sizeof path / sizeof path[0], L"%ls", modulePath);
    } else {
        swprintf(path, sizeof path / sizeof path[0], L"%ls\\%d", modulePath, source.library);
    }
    CComRef<ITypeLib> library;
    if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, library.put()))) return CComRef<ITypeInfo>();
    CComRef<ITypeInfo> info;
    if (FAILED(library->GetTypeInfoOfGuid(*source.iid, info.put()))) return CComRef<ITypeInfo>();
    // A dual interface is found as its dispatch description; invoking needs
    // the vtable description behind it.
    TYPEATTR* attributes = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&attributes))) {
        bool dispatchSide = attributes->typekind == TKIND_DISPATCH && (attributes->wTypeFlags & TYPEFLAG_FDUAL);
        info->ReleaseTypeAttr(attributes);
        HREFTYPE vtableSide = 0;
        CComRef<ITypeInfo> vtableInfo;
        if (dispatchSide && SUCCEEDED(info->GetRefTypeOfImplType(-1, &vtableSide)) &&
            SUCCEEDED(info->GetRefTypeInfo(vtableSide, vtableInfo.put()))) {
            info = std::move(vtableInfo);
        }
    }
    return info;
}

}  // namespace

ITypeInfo* ZvrTypeInfo(EZvrDispatchInterface which) {
    const int slot = static_cast<int>(which);
    if (slot < 0 || slot >= kDispatchInterfaces) return nullptr;
    CModuleLockGuard guard;
    if (!g_typeInfos[slot] && !g_typeInfoTried[slot]) {
        g_typeInfoTried[slot] = true;
        g_typeInfos[slot] = LoadTypeInfo(which);
    }
    return g_typeInfos[slot].get();
}
