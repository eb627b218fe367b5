// addin_oom_test.cpp - the module's COM entry points while the C++ heap
// refuses every allocation: each answers with its failure result and none
// lets an exception out to its caller. Every test runs in a process of its
// own, so the type information is loaded for the first time under the
// failing heap.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "AddinIds.h"
#include "AddinModule.h"
#include "BL_Language.h"
#include "ZvrExcelAddin.h"
#include "addin_test_support.h"

namespace {
std::atomic<bool> g_bRefuseAllocations{false};
}  // namespace

// The program's own allocation functions: every one refused while the flag
// is set, as a heap that has run out would.
void* operator new(std::size_t size) {
    if (g_bRefuseAllocations.load()) throw std::bad_alloc();
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
// GCC cannot see that these pair with the operator new above.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// Refuses allocations for its lifetime.
class CRefusingHeap {
public:
    CRefusingHeap() { g_bRefuseAllocations = true; }
    ~CRefusingHeap() { g_bRefuseAllocations = false; }
    CRefusingHeap(const CRefusingHeap&) = delete;
    CRefusingHeap& operator=(const CRefusingHeap&) = delete;
};

const wchar_t kClassKey[] = L"CLSID\\{7DC507E4-D97B-41EA-843E-3E7805EE4B41}";
const wchar_t kAddinKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins\\ZVR_ExcelAddin.ZvrExcelAddin";

TEST(OutOfMemoryTest, RegistrationFailsWithoutThrowingAndWritesNothing) {
    const std::vector<std::wstring> classBefore = SnapshotRegTree(HKEY_CLASSES_ROOT, kClassKey);
    const std::vector<std::wstring> addinBefore = SnapshotRegTree(HKEY_LOCAL_MACHINE, kAddinKey);
    struct Row {
        const char* name;
        HRESULT (*entry)();
    } rows[] = {
        {"DllRegisterServer", &ZvrRegisterServer},
        {"DllUnregisterServer", &ZvrUnregisterServer},
    };
    for (const Row& row : rows) {
        HRESULT hr = S_OK;
        bool thrown = false;
        {
            CRefusingHeap refusing;
            try {
                hr = row.entry();
            } catch (...) {
                thrown = true;
            }
        }
        EXPECT_FALSE(thrown) << row.name << ": an exception left the export";
        EXPECT_EQ(hr, E_OUTOFMEMORY) << row.name;
        EXPECT_EQ(SnapshotRegTree(HKEY_CLASSES_ROOT, kClassKey), classBefore) << row.name;
        EXPECT_EQ(SnapshotRegTree(HKEY_LOCAL_MACHINE, kAddinKey), addinBefore) << row.name;
    }
}

TEST(OutOfMemoryTest, DispatchCallsAnswerWithoutThrowing) {
    CComApartment apartment;
    IClassFactory* factory = nullptr;
    ASSERT_EQ(ZvrGetClassObject(CLSID_ZvrExcelAddin, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IZvrExcelAddin* addin = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IZvrExcelAddin, reinterpret_cast<void**>(&addin)), S_OK);
    IRibbonExtensibility* ribbon = nullptr;
    ASSERT_EQ(addin->QueryInterface(__uuidof(IRibbonExtensibility), reinterpret_cast<void**>(&ribbon)), S_OK);
    IDispatch* connection = nullptr;
    ASSERT_EQ(addin->QueryInterface(__uuidof(_IDTExtensibility2), reinterpret_cast<void**>(&connection)), S_OK);
    UINT hostCount = 0;
    HRESULT hostCountResult = E_FAIL, hostNamesResult = E_FAIL, hostInvokeResult = S_OK;
    DISPID hostId = DISPID_UNKNOWN;

    UINT count = 0;
    HRESULT countResult = E_FAIL, namesResult = E_FAIL, invokeResult = E_FAIL, ribbonResult = S_OK;
    DISPID id = DISPID_UNKNOWN;
    VARIANT pressed;
    VariantInit(&pressed);
    BSTR xml = nullptr;
    HRESULT createResult = S_OK;
    void* created = reinterpret_cast<void*>(1);
    bool thrown = false;
    {
        CRefusingHeap refusing;
        try {
            // The type information is loaded here for the first time.
            countResult = addin->GetTypeInfoCount(&count);
            LPOLESTR name = const_cast<LPOLESTR>(L"OnClickCheckBoxDocinfoInit");
            namesResult = addin->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
            VARIANT control;
            V_VT(&control) = VT_DISPATCH;
            V_DISPATCH(&control) = nullptr;
            DISPPARAMS params = {&control, nullptr, 1, 0};
            invokeResult = addin->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &pressed, nullptr, nullptr);
            ribbonResult = ribbon->GetCustomUI(nullptr, &xml);
            // The host interfaces' library is loaded here for the first time.
            hostCountResult = connection->GetTypeInfoCount(&hostCount);
            LPOLESTR hostName = const_cast<LPOLESTR>(L"OnAddInsUpdate");
            hostNamesResult = connection->GetIDsOfNames(IID_NULL, &hostName, 1, 0, &hostId);
            SAFEARRAY* none = nullptr;
            VARIANT custom;
            V_VT(&custom) = VT_ARRAY | VT_VARIANT | VT_BYREF;
            V_ARRAYREF(&custom) = &none;
            DISPPARAMS hostParams = {&custom, nullptr, 1, 0};
            hostInvokeResult = connection->Invoke(hostId, IID_NULL, 0, DISPATCH_METHOD, &hostParams, nullptr, nullptr, nullptr);
            createResult = factory->CreateInstance(nullptr, IID_IZvrExcelAddin, &created);
        } catch (...) {
            thrown = true;
        }
    }
    EXPECT_FALSE(thrown) << "an exception left a COM method";
    EXPECT_EQ(countResult, S_OK);
    EXPECT_EQ(count, 1u) << "the type information loads without the C++ heap";
    EXPECT_EQ(namesResult, S_OK);
    EXPECT_EQ(id, 11);
    EXPECT_EQ(invokeResult, S_OK);
    EXPECT_EQ(V_VT(&pressed), VT_BOOL);
    EXPECT_EQ(V_BOOL(&pressed), VARIANT_TRUE);
    EXPECT_EQ(ribbonResult, E_OUTOFMEMORY) << "the document cannot be built";
    EXPECT_EQ(hostCountResult, S_OK);
    EXPECT_EQ(hostCount, 1u) << "the host interfaces' type information loads without the C++ heap";
    EXPECT_EQ(hostNamesResult, S_OK);
    EXPECT_EQ(hostId, 3);
    EXPECT_EQ(hostInvokeResult, E_NOTIMPL) << "the method's own answer, not an exception";
    EXPECT_EQ(xml, nullptr);
    EXPECT_EQ(createResult, E_OUTOFMEMORY) << "no object without memory";
    EXPECT_EQ(created, nullptr);

    connection->Release();
    ribbon->Release();
    EXPECT_EQ(addin->Release(), 0u);
    factory->Release();
}

}  // namespace
