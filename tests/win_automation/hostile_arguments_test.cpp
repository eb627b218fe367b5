// hostile_arguments_test.cpp - the automation object's CreatePdf given the
// arguments a buggy script, a caller in another language or a hostile macro
// can pass: arrays whose VARIANT lies about them, broken references,
// objects, bounds at the limits. Every case runs through the vtable and
// through IDispatch::Invoke and checks the outcome, that the caller's
// arguments are byte for byte as they were, that every reference on the
// caller's objects came back, and, repeated 2,000 times, that the heap does
// not grow. A seeded generator of random arrays and VARIANTs runs after the
// table (ZVR_ARGUMENT_SEED picks the seed; a failure prints it).
#include <gtest/gtest.h>

#include <windows.h>
#include <oaidl.h>
#include <psapi.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AddinIds.h"
#include "addin_interfaces.h"
#include "addin_test_support.h"
#include "dialog_test_support.h"
#include "excel_ids.h"
#include "fake_excel.h"
#include "printer_product_install.h"

namespace {

std::wstring DllPath() { return printer_product::WindowsPath(ZVR_ADDIN_DLL); }
const wchar_t kProgId[] = L"ZVR_ExcelAddin.ZvrExcelAddin";
// The outcome for nearly all malformed arguments, whichever of them is wrong. Through Invoke it
// arrives as the exception's code, which Call unpacks.
constexpr HRESULT kBadArgument = static_cast<HRESULT>(0x80040207);
// In the repeated calls this is the sign that the arguments were decoded successfully: the call
// came as far as finding the PDF of an earlier call.
constexpr HRESULT kFileExists = static_cast<HRESULT>(0x80040208);

// Four visible worksheets, so positions 1 to 4 are valid and "Sheet5", which the random generator
// also uses, names nothing.
const char kWorkbook[] =
    "[application]\nVersion = 16.0\n[workbook]\nFullName = C:\\data\\Hostile.xlsx\n"
    "[sheet]\nName = Sheet1\n[sheet]\nName = Sheet2\n[sheet]\nName = Sheet3\n[sheet]\nName = Sheet4\n";

// A caller's object: counts its references and answers its default value
// (DISPID_VALUE) with a copy of value, or fails with failure.
class CCallerObject final : public IDispatch {
public:
    // Starts as VT_EMPTY, so that clearing or copying the value is valid even for a case that
    // never sets it.
    CCallerObject() { VariantInit(&value); }
    ~CCallerObject() { VariantClear(&value); }
    // Offers IUnknown and IDispatch and nothing else. A successful query adds a reference that the
    // add-in has to give back, or the count differs after the call.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    // Counting starts at 1, the caller's own reference, so a call that balances its AddRef and
    // Release calls leaves 1 behind.
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }   // the test owns the memory
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // The default value is read by its fixed DISPID_VALUE, which needs no lookup by name, so no
    // name has to be known here.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) override {
        ++valueReads;
        // The property-get flag is tested as a bit, so a caller that combines it with
        // DISPATCH_METHOD, as automation callers often do, is answered too.
        if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        if (FAILED(failure)) return failure;
        if (!result) return E_POINTER;
        // The reader gets a copy of its own and has to clear it: a text is duplicated and an
        // object gets one more reference. A copy that is not cleared therefore shows in the inner
        // object's count or as heap growth.
        return VariantCopy(result, &value);
    }

    ULONG references = 1;   // the caller's own
    // Differs from 1 where another object's value also refers to this one. In the case "an object
    // whose value is an object" the inner object has its own reference and the outer's, so 2 is
    // right before and after the call.
    ULONG held = 1;         // what references should be after a call
    int valueReads = 0;
    VARIANT value;
    HRESULT failure = S_OK;
};

// What one case passes and everything behind it, owned here: arrays built by
// hand in memory of their own (descriptor, the hidden type before it, the
// elements), texts, objects and referenced VARIANTs. Nothing is freed by the
// add-in, so the test can read it all before and after a call.
class CArguments {
public:
    // The defaults make up a nearly complete call: What is "Sheets" and DocumentInformation is
    // left out. Most cases therefore set nothing but sheets, which stays VT_EMPTY until they do.
    CArguments() {
        VariantInit(&what);
        VariantInit(&sheets);
        Missing(&documentInformation);
        what.vt = VT_BSTR;
        what.bstrVal = Text(L"Sheets");
    }
    // The VARIANTs and arrays are not cleared here, because they merely refer to texts and objects
    // that the lists own. Clearing them would free a text twice.
    ~CArguments() {
        for (BSTR text : m_texts) SysFreeString(text);
        // The values are cleared while all the objects still exist. One object's value may hold a
        // reference to another; left to the objects' own destructors, the release could reach an
        // object that is already gone. VariantClear leaves VT_EMPTY, so clearing again in the
        // destructor does nothing.
        for (auto& object : m_objects) VariantClear(&object->value);
    }
    // A copy would own the same texts and free them a second time, and its VARIANTs and
    // descriptors would still point into the original.
    CArguments(const CArguments&) = delete;
    CArguments& operator=(const CArguments&) = delete;

    // VT_ERROR with DISP_E_PARAMNOTFOUND is COM's convention for an optional argument that was
    // left out; VT_EMPTY would be a value that was passed.
    static void Missing(VARIANT* v) {
        VariantInit(v);
        v->vt = VT_ERROR;
        v->scode = DISP_E_PARAMNOTFOUND;
    }
    // Freed with the case, not by whoever uses it. The length is passed on, so an empty string
    // becomes a real BSTR of length 0 and not a null pointer.
    BSTR Text(const std::wstring& text) {
        m_texts.push_back(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
        return m_texts.back();
    }
    // The list holds pointers, so the address handed out stays valid as more objects are added.
    // The same goes for Cell.
    CCallerObject* Object() {
        m_objects.push_back(std::make_unique<CCallerObject>());
        return m_objects.back().get();
    }
    CCallerObject* ObjectWithText(const wchar_t* text) {
        CCallerObject* object = Object();
        object->value.vt = VT_BSTR;
        // This text belongs to the object's value, which is cleared in the destructor. It must not
        // come from Text, or it would be freed twice.
        object->value.bstrVal = SysAllocString(text);
        return object;
    }
    // A VARIANT of the case's own that others refer to.
    VARIANT* Cell() {
        m_cells.push_back(std::make_unique<VARIANT>());
        VariantInit(m_cells.back().get());
        return m_cells.back().get();
    }
    // Raw memory of the case's own (for by-reference values).
    void* Memory(size_t size) {
        // Zeroed, so an untouched slot reads as a null pointer, 0 or False. When the outer list
        // grows, the inner vectors are moved and keep their buffers, so earlier addresses stay
        // valid.
        m_memory.push_back(std::vector<unsigned char>(size));
        return m_memory.back().data();
    }
    // A SAFEARRAY of dims dimensions (counts and lower bounds in Windows'
    // order: the last dimension first), features as given, recorded type
    // recorded when features has FADF_HAVEVARTYPE, elements of elementSize
    // bytes, zeroed. pvData null when withData is false.
    SAFEARRAY* Array(USHORT dims, const std::vector<SAFEARRAYBOUND>& bounds, USHORT features, ULONG elementSize,
                     VARTYPE recorded, bool withData = true) {
        CArray array;
        // Room for three bounds whatever cDims says, the unused ones empty.
        const size_t boundBytes = sizeof(SAFEARRAYBOUND) * 3;
        // The first 16 bytes lie before the descriptor; SAFEARRAY already contains one bound, so
        // that one is taken off before three are added. In a 64-bit build this is 16 + 32 - 8 + 24
        // = 64 bytes.
        array.descriptor.assign(16 + sizeof(SAFEARRAY) - sizeof(SAFEARRAYBOUND) + boundBytes, 0);
        SAFEARRAY* sa = reinterpret_cast<SAFEARRAY*>(array.descriptor.data() + 16);
        const DWORD hidden = recorded;
        // Windows keeps an array's recorded type in the four bytes directly before the descriptor,
        // here bytes 12 to 15 of the buffer. An interface identifier would take up all 16, which
        // is why that much is kept in front.
        std::memcpy(array.descriptor.data() + 12, &hidden, sizeof(hidden));
        sa->cDims = dims;
        sa->fFeatures = features;
        sa->cbElements = elementSize;
        // No dimension means no elements; otherwise the counts are multiplied, so bounds of 1 and
        // 2 give 2. The loop also stops at the end of bounds, so fewer bounds than dims leave the
        // others zero.
        size_t elements = dims ? 1 : 0;
        for (USHORT i = 0; i < dims && i < bounds.size(); ++i) {
            sa->rgsabound[i] = bounds[i];
            elements *= bounds[i].cElements;
        }
        // The extra byte gives even an empty array a data pointer that is not null. An array with
        // no elements can thus be told from one whose data is missing.
        array.data.assign(elements * elementSize + 1, 0);
        sa->pvData = withData ? array.data.data() : nullptr;
        // Moving the vectors keeps their buffers where they are, so sa and its pvData remain
        // valid, now and when the list grows later.
        m_arrays.push_back(std::move(array));
        return sa;
    }
    // A one-dimensional array of type with its usual flags and recorded type.
    SAFEARRAY* Vector(VARTYPE type, LONG lower, ULONG count) {
        USHORT features = FADF_HAVEVARTYPE;
        ULONG size = 4;
        switch (type) {
            case VT_BSTR: features |= FADF_BSTR; size = sizeof(BSTR); break;
            case VT_VARIANT: features |= FADF_VARIANT; size = sizeof(VARIANT); break;
            // Object arrays carry an interface identifier in place of a recorded type. Both use
            // the space before the descriptor, so the flag set above is replaced and not added to.
            case VT_DISPATCH: features = FADF_DISPATCH | FADF_HAVEIID; size = sizeof(IDispatch*); break;
            case VT_UNKNOWN: features = FADF_UNKNOWN | FADF_HAVEIID; size = sizeof(IUnknown*); break;
            case VT_I2: case VT_BOOL: size = 2; break;
            case VT_R8: case VT_I8: case VT_CY: case VT_DATE: size = 8; break;
            case VT_DECIMAL: size = sizeof(DECIMAL); break;
            case VT_UI1: case VT_I1: size = 1; break;
            // Keeps the four bytes set above, which fits VT_I4.
            default: break;
        }
        // SAFEARRAYBOUND puts the count before the lower bound, the reverse of this function's
        // parameters.
        return Array(1, {{count, lower}}, features, size, type);
    }
    // T has to match what the memory was laid out for, not the type a VARIANT claims over it.
    // Nothing is checked, and the pointer is null for an array built without data.
    template <class T>
    static T* Elements(SAFEARRAY* array) {
        return static_cast<T*>(array->pvData);
    }
    // A VARIANT array of texts.
    SAFEARRAY* Names(const std::vector<std::wstring>& names, LONG lower = 0) {
        // The elements start out as zero bytes, which is VT_EMPTY, so each can be filled in
        // without initialising it first.
        SAFEARRAY* array = Vector(VT_VARIANT, lower, static_cast<ULONG>(names.size()));
        for (size_t i = 0; i < names.size(); ++i) {
            VARIANT* item = Elements<VARIANT>(array) + i;
            item->vt = VT_BSTR;
            item->bstrVal = Text(names[i]);
        }
        return array;
    }
    SAFEARRAY* BstrNames(const std::vector<std::wstring>& names, LONG lower = 0) {
        SAFEARRAY* array = Vector(VT_BSTR, lower, static_cast<ULONG>(names.size()));
        for (size_t i = 0; i < names.size(); ++i) Elements<BSTR>(array)[i] = Text(names[i]);
        return array;
    }
    // Neither compares claimed with the array's own type nor copies anything. This is where a case
    // makes a VARIANT say something other than what its array records.
    static void SetArray(VARIANT* v, VARTYPE claimed, SAFEARRAY* array) {
        v->vt = static_cast<VARTYPE>(VT_ARRAY | claimed);
        v->parray = array;
    }

    // Everything the caller can see of its arguments: the three VARIANTs,
    // the cells, every array's descriptor and elements, every text and
    // object's reference count and default value.
    std::string Snapshot() const {
        std::string bytes;
        auto add = [&bytes](const void* data, size_t size) {
            bytes.append(static_cast<const char*>(data), size);
        };
        add(&what, sizeof(VARIANT));
        add(&sheets, sizeof(VARIANT));
        add(&documentInformation, sizeof(VARIANT));
        for (const auto& cell : m_cells) add(cell.get(), sizeof(VARIANT));
        for (const auto& memory : m_memory) add(memory.data(), memory.size());
        for (const CArray& array : m_arrays) {
            add(array.descriptor.data(), array.descriptor.size());
            add(array.data.data(), array.data.size());
        }
        // The address of each text comes first, then its bytes, as many as the length stored
        // before the text says. A changed length therefore shows as well; a null text adds just
        // its address.
        for (BSTR text : m_texts) {
            add(&text, sizeof(text));
            if (text) add(text, SysStringByteLen(text));
        }
        for (const auto& object : m_objects) {
            add(&object->references, sizeof(object->references));
            add(&object->value, sizeof(VARIANT));
        }
        return bytes;
    }
    // False when an object of the caller's was left with more or fewer
    // references than it had.
    bool ReferencesBack(std::string* which) const {
        for (size_t i = 0; i < m_objects.size(); ++i) {
            if (m_objects[i]->references != m_objects[i]->held) {
                *which = "object " + std::to_string(i) + " has " + std::to_string(m_objects[i]->references);
                return false;
            }
        }
        return true;
    }

    VARIANT what;
    VARIANT sheets;
    VARIANT documentInformation;

private:
    // The two buffers behind one array. descriptor begins 16 bytes before the SAFEARRAY itself,
    // and data is what pvData normally points to.
    struct CArray {
        std::vector<unsigned char> descriptor;
        std::vector<unsigned char> data;
    };
    std::vector<BSTR> m_texts;
    std::vector<std::unique_ptr<CCallerObject>> m_objects;
    std::vector<std::unique_ptr<VARIANT>> m_cells;
    std::vector<std::vector<unsigned char>> m_memory;
    std::vector<CArray> m_arrays;
};

// Bytes in use on every heap of the process (the add-in's runtime, oleaut32's
// texts and the test's own).
size_t HeapBytesInUse() {
    // The first call just asks for the number of heaps. The 16 spare places allow for heaps
    // created before the second call, which stores the handles.
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    const DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    size_t total = 0;
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
        // Locked so that other threads cannot change the heap while it is walked. Nothing in the
        // loop allocates memory; the vector of handles was filled before.
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        // An entry filled with zeros makes HeapWalk begin at the heap's first block. Only blocks
        // in use are added up, so freed memory that the heap keeps does not look like growth.
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

// Supplements the walk over the heaps: it also sees memory the process gets without a heap. It
// moves in whole pages, so its limit in the test is much wider.
size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof(counters));
    return counters.PrivateUsage;
}

// Sheets:=Array("Sheet2"), the arguments' usual Sheets.
void SetUsualSheets(CArguments& args) { CArguments::SetArray(&args.sheets, VT_VARIANT, args.Names({L"Sheet2"})); }

// Two ways to the same CreatePdf. Vtable passes typed arguments directly; Invoke packs them into
// DISPPARAMS, as a script host does, and reports errors as exceptions.
enum class Path { Vtable, Invoke };
const char* PathName(Path path) { return path == Path::Vtable ? "vtable" : "Invoke"; }

class HostileArgumentsTest : public testing::Test {
protected:
    void SetUp() override {
        // Has to come before the other COM calls here and is matched by CoUninitialize at the end
        // of TearDown. SUCCEEDED also accepts S_FALSE, the answer when COM is already initialised
        // on this thread.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        m_folder = MakeTempFolder(L"hostile_arguments");
        // Registered before CLSIDFromProgID and CoCreateInstance, which find the class through the
        // registry.
        ASSERT_EQ(CallRegistrationExport(DllPath(), "DllRegisterServer"), S_OK);
        printer_product::ProductSetup setup;
        setup.installFolder = m_folder + L"\\product\\";
        setup.profile = {{L"General", L"OpenFile", L"0"}};
        m_product = std::make_unique<printer_product::CInstall>(setup);
        ASSERT_TRUE(m_product->Ok()) << Utf8(m_product->Error());
        m_excel = CFakeExcel::FromText(Wide(kWorkbook));
        ASSERT_TRUE(m_excel);
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ExcelIds::IID__IDTExtensibility2,
                                   reinterpret_cast<void**>(&m_connection)),
                  S_OK);
        m_record = m_excel->CreateAddInObject(kProgId, L"BriskenPDF Creator COM Addin");
        ASSERT_NE(m_record, nullptr);
        m_custom = SafeArrayCreateVector(VT_VARIANT, 0, 0);
        // The automation object is fetched after this call because the add-in hands it over when
        // it is connected. m_custom is the empty array of extra data that the interface's
        // signature asks for.
        ASSERT_EQ(m_connection->OnConnection(m_excel->Application(), ExcelIds::ext_cm_AfterStartup, m_record, &m_custom),
                  S_OK);
        IDispatch* object = m_excel->AddInObjectSet(kProgId);
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->QueryInterface(IID_IZvrAutomation, reinterpret_cast<void**>(&m_automation)), S_OK);
    }
    void TearDown() override {
        if (m_automation) m_automation->Release();
        if (m_connection) {
            m_connection->OnDisconnection(ExcelIds::ext_dm_HostShutdown, &m_custom);
            m_connection->Release();
        }
        if (m_record) m_record->Release();
        if (m_custom) SafeArrayDestroy(m_custom);
        if (m_excel) {
            m_excel->ReleaseAddInObject(kProgId);
            EXPECT_EQ(m_excel->OutstandingReferences(), 0);
        }
        m_excel.reset();
        m_product.reset();
        CallRegistrationExport(DllPath(), "DllUnregisterServer");
        RemoveFolder(m_folder);
        CoUninitialize();
    }

    // CreatePdf(path, What, Sheets, DocumentInformation) through path; the
    // outcome's HRESULT (an Invoke's exception code), *written the result.
    HRESULT Call(Path path, const std::wstring& output, CArguments& args, std::wstring* written) {
        written->clear();
        m_argumentsChanged = false;
        BSTR file = SysAllocString(output.c_str());
        HRESULT hr = E_FAIL;
        if (path == Path::Vtable) {
            BSTR result = nullptr;
            // The VARIANTs are copied bit by bit, while the texts, arrays and objects behind them
            // stay the caller's. Overwrite is among the three False values, so a PDF that already
            // exists ends in kFileExists.
            hr = m_automation->CreatePdf(file, args.what, args.sheets, args.documentInformation, VARIANT_FALSE,
                                         VARIANT_FALSE, VARIANT_FALSE, &result);
            if (result) written->assign(result, SysStringLen(result));
            SysFreeString(result);
        } else {
            VARIANT outputArg;
            outputArg.vt = VT_BSTR;
            outputArg.bstrVal = file;
            // DISPPARAMS holds the arguments last to first.
            VARIANT positional[4] = {args.documentInformation, args.sheets, args.what, outputArg};
            // The copy allows a comparison after the call. Snapshot covers the originals in args,
            // not these copies, so a VARIANT that Invoke changed in place would otherwise go
            // unnoticed.
            VARIANT given[4];
            std::memcpy(given, positional, sizeof(given));
            // Four positional arguments and no named ones. The three Booleans are left out, so
            // this way relies on their defaults where the vtable call passes False.
            DISPPARAMS params = {positional, nullptr, 4, 0};
            VARIANT result;
            VariantInit(&result);
            EXCEPINFO exception = {};
            UINT argError = 0;
            hr = m_automation->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, &argError);
            m_argumentsChanged = std::memcmp(given, positional, sizeof(given)) != 0;
            // Invoke wraps an error of the method in DISP_E_EXCEPTION and puts the real code into
            // scode. Unwrapped, it can be compared with what the vtable call returns.
            if (hr == DISP_E_EXCEPTION) hr = exception.scode;
            if (result.vt == VT_BSTR && result.bstrVal) written->assign(result.bstrVal, SysStringLen(result.bstrVal));
            VariantClear(&result);
            // The three texts of an EXCEPINFO belong to the caller once Invoke has returned. Kept,
            // they would appear as heap growth in the repeated calls.
            SysFreeString(exception.bstrSource);
            SysFreeString(exception.bstrDescription);
            SysFreeString(exception.bstrHelpFile);
        }
        SysFreeString(file);
        return hr;
    }
    std::wstring Pdf(const std::wstring& name) const { return m_folder + L"\\" + name; }
    std::string LastConversion() const {
        const std::vector<std::string> all = m_product->Conversions();
        return all.empty() ? std::string() : all.back();
    }
    // The record grows throughout a test, so callers compare the numbers before and after a call,
    // not with a fixed count.
    size_t ConversionCount() const { return m_product->Conversions().size(); }

    CProductStateGuard m_state;
    std::wstring m_folder;
    std::unique_ptr<printer_product::CInstall> m_product;
    std::unique_ptr<CFakeExcel> m_excel;
    IHostAddinConnection* m_connection = nullptr;
    IDispatch* m_record = nullptr;
    SAFEARRAY* m_custom = nullptr;
    IZvrAutomation* m_automation = nullptr;
    bool m_argumentsChanged = false;   // Invoke: the DISPPARAMS' VARIANTs differ after the call
};

// One row: how the arguments are built, and what the call ends with. A row
// that converts names the sheets the conversion library is given.
struct CHostileCase {
    const char* name;
    // Called anew for each path with empty CArguments, so what one call did cannot influence the
    // next.
    std::function<void(CArguments&)> build;
    HRESULT expected;
    const char* sheets;   // for S_OK: the converted positions
    // True for the rows run through the long memory test as well. The others are covered by the
    // single calls, which keeps the running time down.
    bool repeat;          // the issue's own cases: 2,000 calls without growth
};

constexpr LONG kMin = LONG_MIN;
// The highest index an array can have. One element starting here ends at 2147483647 + 1 - 1, which
// still fits; two would end at 2147483648, which no LONG can hold. Hence the first converts and
// the second is refused.
constexpr LONG kMax = LONG_MAX;

std::vector<CHostileCase> HostileCases() {
    using A = CArguments;
    return {
        // The array says it holds texts but holds Long values, or VARIANTs.
        {"texts claimed over a Long array",
         [](A& a) {
             // Read as texts in a 64-bit build, the two Longs 4 and 1 would form the pointer
             // 0x0000000100000004. The recorded type has to be compared with the claim before an
             // element is touched.
             SAFEARRAY* array = a.Vector(VT_I4, 0, 2);
             A::Elements<LONG>(array)[0] = 4;
             A::Elements<LONG>(array)[1] = 1;
             A::SetArray(&a.sheets, VT_BSTR, array);
         },
         kBadArgument, nullptr, true},
        {"texts claimed over a VARIANT array",
         [](A& a) { A::SetArray(&a.sheets, VT_BSTR, a.Names({L"Sheet4", L"Sheet1"})); }, kBadArgument, nullptr, false},
        // FADF_STATIC with 4,096-byte elements claimed as Long.
        {"Long claimed over 4096-byte static elements",
         [](A& a) {
             // With no recorded type, the element size is what gives the claim away: 4,096 bytes
             // where a Long has 4. A Long read from the filled memory would be 0x41414141, which
             // is no sheet position.
             SAFEARRAY* array = a.Array(1, {{2, 0}}, FADF_STATIC | FADF_FIXEDSIZE, 4096, VT_EMPTY);
             std::memset(array->pvData, 0x41, 2 * 4096);
             A::SetArray(&a.sheets, VT_I4, array);
         },
         kBadArgument, nullptr, true},
        // Texts whose array lost FADF_BSTR: the strings stay the caller's.
        {"texts with FADF_BSTR cleared",
         [](A& a) {
             SAFEARRAY* array = a.BstrNames({L"Sheet4", L"Sheet1"});
             // The recorded type still says text, so one missing flag is enough for a refusal.
             // Anyone who copied and destroyed this array by its flags would treat the texts
             // differently from how the claimed type suggests.
             array->fFeatures &= ~FADF_BSTR;
             A::SetArray(&a.sheets, VT_BSTR, array);
         },
         kBadArgument, nullptr, true},
        // Long claimed over object slots (two objects, a null), lower bound 1.
        {"Long claimed over object slots",
         [](A& a) {
             // The third slot stays null from the zeroed memory. Both objects' counts are checked
             // after the call, so touching the slots as references would show as well.
             SAFEARRAY* array = a.Vector(VT_DISPATCH, 1, 3);
             A::Elements<IDispatch*>(array)[0] = a.ObjectWithText(L"Sheet1");
             A::Elements<IDispatch*>(array)[1] = a.ObjectWithText(L"Sheet2");
             A::SetArray(&a.sheets, VT_I4, array);
         },
         kBadArgument, nullptr, true},
        // Long claimed over one text of 4,000 characters.
        {"Long claimed over a long text",
         [](A& a) {
             SAFEARRAY* array = a.Vector(VT_BSTR, 0, 1);
             A::Elements<BSTR>(array)[0] = a.Text(std::wstring(4000, L'x'));
             A::SetArray(&a.sheets, VT_I4, array);
         },
         kBadArgument, nullptr, true},
        // Valid arrays with the largest lower bound convert.
        {"VARIANT array at lower bound LONG_MAX",
         [](A& a) { A::SetArray(&a.sheets, VT_VARIANT, a.Names({L"Sheet2"}, kMax)); }, S_OK, "2", true},
        {"text array at lower bound LONG_MAX",
         [](A& a) { A::SetArray(&a.sheets, VT_BSTR, a.BstrNames({L"Sheet3"}, kMax)); }, S_OK, "3", true},
        {"Long array at lower bound LONG_MAX",
         [](A& a) {
             SAFEARRAY* array = a.Vector(VT_I4, kMax, 1);
             A::Elements<LONG>(array)[0] = 4;
             A::SetArray(&a.sheets, VT_I4, array);
         },
         S_OK, "4", true},
        // A typed array whose elements cannot be read (no data).
        {"text array without its data",
         [](A& a) {
             // The bounds promise two texts while pvData is null, so the data pointer needs a
             // check of its own; type, flags and size all agree.
             SAFEARRAY* array = a.Array(1, {{2, 0}}, FADF_BSTR | FADF_HAVEVARTYPE, sizeof(BSTR), VT_BSTR, false);
             A::SetArray(&a.sheets, VT_BSTR, array);
         },
         kBadArgument, nullptr, true},
        // Neighbours: dimensions.
        {"no dimension",
         [](A& a) { A::SetArray(&a.sheets, VT_VARIANT, a.Array(0, {}, FADF_VARIANT | FADF_HAVEVARTYPE,
                                                               sizeof(VARIANT), VT_VARIANT)); },
         kBadArgument, nullptr, false},
        {"two dimensions",
         [](A& a) {
             // 1 times 2 gives two elements, and both hold valid names. The number of dimensions
             // is thus the one thing left to refuse.
             SAFEARRAY* array = a.Array(2, {{1, 0}, {2, 0}}, FADF_VARIANT | FADF_HAVEVARTYPE, sizeof(VARIANT),
                                        VT_VARIANT);
             VARIANT* items = A::Elements<VARIANT>(array);
             items[0].vt = VT_BSTR;
             items[0].bstrVal = a.Text(L"Sheet1");
             items[1].vt = VT_BSTR;
             items[1].bstrVal = a.Text(L"Sheet2");
             A::SetArray(&a.sheets, VT_VARIANT, array);
         },
         kBadArgument, nullptr, false},
        {"three dimensions",
         [](A& a) {
             A::SetArray(&a.sheets, VT_I4, a.Array(3, {{1, 0}, {1, 0}, {1, 0}}, FADF_HAVEVARTYPE, 4, VT_I4));
         },
         kBadArgument, nullptr, false},
        // Bounds.
        {"two elements from LONG_MAX overflow",
         [](A& a) { A::SetArray(&a.sheets, VT_VARIANT, a.Names({L"Sheet1", L"Sheet2"}, kMax)); }, kBadArgument,
         nullptr, false},
        {"lower bound LONG_MIN",
         [](A& a) { A::SetArray(&a.sheets, VT_VARIANT, a.Names({L"Sheet4", L"Sheet2"}, kMin)); }, S_OK, "4,2",
         false},
        {"empty array", [](A& a) { A::SetArray(&a.sheets, VT_VARIANT, a.Names({}, -1)); }, kBadArgument, nullptr,
         false},
        {"null array", [](A& a) { A::SetArray(&a.sheets, VT_VARIANT, nullptr); }, kBadArgument, nullptr, false},
        {"null array reference",
         [](A& a) {
             a.sheets.vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
             a.sheets.pparray = nullptr;
         },
         kBadArgument, nullptr, false},
        {"array by reference",
         [](A& a) {
             // The slot lies in memory of the case, so the snapshot would show if the add-in
             // replaced the array pointer through the reference.
             SAFEARRAY** slot = static_cast<SAFEARRAY**>(a.Memory(sizeof(SAFEARRAY*)));
             *slot = a.BstrNames({L"Sheet1", L"Sheet3"});
             a.sheets.vt = VT_ARRAY | VT_BSTR | VT_BYREF;
             a.sheets.pparray = slot;
         },
         S_OK, "1,3", false},
        // Flags and sizes that disagree with the claimed type.
        {"VARIANT array without FADF_VARIANT",
         [](A& a) {
             // The counterpart of the case with FADF_BSTR cleared: the recorded type and the size
             // are right and the flag alone is missing.
             SAFEARRAY* array = a.Names({L"Sheet1"});
             array->fFeatures &= ~FADF_VARIANT;
             A::SetArray(&a.sheets, VT_VARIANT, array);
         },
         kBadArgument, nullptr, false},
        {"Long array marked FADF_BSTR",
         [](A& a) {
             SAFEARRAY* array = a.Vector(VT_I4, 0, 1);
             A::Elements<LONG>(array)[0] = 1;
             array->fFeatures |= FADF_BSTR;
             A::SetArray(&a.sheets, VT_I4, array);
         },
         kBadArgument, nullptr, false},
        {"Long claimed where a Double is recorded",
         [](A& a) {
             // Four bytes per element fit a Long, so the size does not contradict the claim; the
             // recorded type does.
             SAFEARRAY* array = a.Array(1, {{1, 0}}, FADF_HAVEVARTYPE, 4, VT_R8);
             A::Elements<LONG>(array)[0] = 1;
             A::SetArray(&a.sheets, VT_I4, array);
         },
         kBadArgument, nullptr, false},
        {"Long claimed with 8-byte elements",
         [](A& a) {
             // Here the recorded type fits and the size does not. Stepping through such an array
             // by 4 bytes or by 8 would give different elements.
             SAFEARRAY* array = a.Array(1, {{1, 0}}, FADF_HAVEVARTYPE, 8, VT_I4);
             A::Elements<LONG>(array)[0] = 1;
             A::SetArray(&a.sheets, VT_I4, array);
         },
         kBadArgument, nullptr, false},
        {"Long array with an interface identifier",
         [](A& a) {
             SAFEARRAY* array = a.Array(1, {{1, 0}}, FADF_HAVEIID, 4, VT_EMPTY);
             A::Elements<LONG>(array)[0] = 1;
             A::SetArray(&a.sheets, VT_I4, array);
         },
         kBadArgument, nullptr, false},
        {"Long array that records no type",
         [](A& a) {
             // Missing information is no contradiction: with no recorded type, the matching size
             // is enough. The result "2,1" also shows that the caller's order is kept and not
             // sorted.
             SAFEARRAY* array = a.Array(1, {{2, 0}}, 0, 4, VT_EMPTY);
             A::Elements<LONG>(array)[0] = 2;
             A::Elements<LONG>(array)[1] = 1;
             A::SetArray(&a.sheets, VT_I4, array);
         },
         S_OK, "2,1", false},
        {"a Double array",
         [](A& a) {
             // Whole numbers held as Double are accepted as positions, so 3 and 1 convert as
             // "3,1".
             SAFEARRAY* array = a.Vector(VT_R8, 0, 2);
             A::Elements<double>(array)[0] = 3;
             A::Elements<double>(array)[1] = 1;
             A::SetArray(&a.sheets, VT_R8, array);
         },
         S_OK, "3,1", false},
        // References.
        {"Sheets through two VARIANT references",
         [](A& a) {
             VARIANT* inner = a.Cell();
             A::SetArray(inner, VT_VARIANT, a.Names({L"Sheet2"}));
             VARIANT* outer = a.Cell();
             outer->vt = VT_VARIANT | VT_BYREF;
             outer->pvarVal = inner;
             a.sheets.vt = VT_VARIANT | VT_BYREF;
             a.sheets.pvarVal = outer;
         },
         S_OK, "2", false},
        {"a VARIANT reference to itself",
         [](A& a) {
             // Following this reference comes back to the same cell each time, so the decoder has
             // to limit how many steps it takes. The call must return with an error and not hang.
             VARIANT* cell = a.Cell();
             cell->vt = VT_VARIANT | VT_BYREF;
             cell->pvarVal = cell;
             a.sheets.vt = VT_VARIANT | VT_BYREF;
             a.sheets.pvarVal = cell;
         },
         kBadArgument, nullptr, false},
        {"a null VARIANT reference",
         [](A& a) {
             a.sheets.vt = VT_VARIANT | VT_BYREF;
             a.sheets.pvarVal = nullptr;
         },
         kBadArgument, nullptr, false},
        {"a null text reference inside the array",
         [](A& a) {
             // The first name is valid, but one unreadable entry refuses the whole list. Sheet1 is
             // not converted on its own.
             SAFEARRAY* array = a.Names({L"Sheet1", L"Sheet2"});
             VARIANT* items = A::Elements<VARIANT>(array);
             items[1].vt = VT_BSTR | VT_BYREF;
             items[1].pbstrVal = nullptr;
             A::SetArray(&a.sheets, VT_VARIANT, array);
         },
         kBadArgument, nullptr, false},
        {"a Long by reference inside the array",
         [](A& a) {
             // Names and positions may be mixed in one array, and an entry may be a reference:
             // "Sheet1" and the Long 4 give "1,4".
             SAFEARRAY* array = a.Names({L"Sheet1", L"Sheet2"});
             LONG* position = static_cast<LONG*>(a.Memory(sizeof(LONG)));
             *position = 4;
             VARIANT* items = A::Elements<VARIANT>(array);
             items[1].vt = VT_I4 | VT_BYREF;
             items[1].plVal = position;
             A::SetArray(&a.sheets, VT_VARIANT, array);
         },
         S_OK, "1,4", false},
        {"an array inside the array",
         [](A& a) {
             // The inner name is valid too. Lists are not flattened, so an entry that is itself an
             // array is refused.
             SAFEARRAY* array = a.Names({L"Sheet1", L"Sheet2"});
             A::SetArray(A::Elements<VARIANT>(array) + 1, VT_VARIANT, a.Names({L"Sheet3"}));
             A::SetArray(&a.sheets, VT_VARIANT, array);
         },
         kBadArgument, nullptr, false},
        // Objects: their default value, asked once, every reference back.
        {"an object whose value is a name",
         [](A& a) {
             SAFEARRAY* array = a.Names({L"Sheet1", L"Sheet2"});
             VARIANT* items = A::Elements<VARIANT>(array);
             items[0].vt = VT_DISPATCH;
             items[0].pdispVal = a.ObjectWithText(L"Sheet3");
             A::SetArray(&a.sheets, VT_VARIANT, array);
         },
         S_OK, "3,2", false},
        {"an object whose value is an object",
         [](A& a) {
             // One step to a default value is taken and no second one, although the inner object
             // does hold a valid name. The copy of the value brings a reference to the inner
             // object, which the add-in has to give back on this error path too.
             CCallerObject* outer = a.Object();
             CCallerObject* inner = a.ObjectWithText(L"Sheet1");
             inner->AddRef();   // the outer's value holds one
             inner->held = 2;
             outer->value.vt = VT_DISPATCH;
             outer->value.pdispVal = inner;
             a.sheets.vt = VT_DISPATCH;
             a.sheets.pdispVal = outer;
         },
         kBadArgument, nullptr, false},
        {"an object whose value fails",
         [](A& a) {
             CCallerObject* object = a.ObjectWithText(L"Sheet1");
             // The object's own error does not reach the caller; the outcome is the add-in's
             // bad-argument code.
             object->failure = E_ACCESSDENIED;
             a.sheets.vt = VT_DISPATCH;
             a.sheets.pdispVal = object;
         },
         kBadArgument, nullptr, false},
        {"a null object",
         [](A& a) {
             a.sheets.vt = VT_DISPATCH;
             a.sheets.pdispVal = nullptr;
         },
         kBadArgument, nullptr, false},
        {"an unknown object",
         [](A& a) {
             // Refused although this object would answer a query for IDispatch and has a valid
             // name as its value: the claimed type decides.
             a.sheets.vt = VT_UNKNOWN;
             a.sheets.punkVal = a.ObjectWithText(L"Sheet1");
         },
         kBadArgument, nullptr, false},
        {"a vector", [](A& a) {
             // VT_VECTOR belongs to property sets and is not valid in an automation argument.
             // Dropping the flag and reading the rest as a text would wrongly accept "Sheet1".
             a.sheets.vt = VT_VECTOR | VT_BSTR;
             a.sheets.bstrVal = a.Text(L"Sheet1");
         },
         kBadArgument, nullptr, false},
        // The other VARIANT arguments.
        {"What as an object whose value is \"Sheets\"",
         [](A& a) {
             // The value is written in lower case, so the row also shows that What is compared
             // without regard to case.
             a.what.vt = VT_DISPATCH;
             a.what.pdispVal = a.ObjectWithText(L"sheets");
             A::SetArray(&a.sheets, VT_VARIANT, a.Names({L"Sheet1"}));
         },
         S_OK, "1", false},
        {"What as a null text reference",
         [](A& a) {
             a.what.vt = VT_BSTR | VT_BYREF;
             a.what.pbstrVal = nullptr;
             A::SetArray(&a.sheets, VT_VARIANT, a.Names({L"Sheet1"}));
         },
         kBadArgument, nullptr, false},
        {"What as an array",
         [](A& a) {
             // An array is not taken for its single element, even though that element is the valid
             // word "Sheets".
             A::SetArray(&a.what, VT_BSTR, a.BstrNames({L"Sheets"}));
             A::SetArray(&a.sheets, VT_VARIANT, a.Names({L"Sheet1"}));
         },
         kBadArgument, nullptr, false},
        {"DocumentInformation as a null Boolean reference",
         [](A& a) {
             a.documentInformation.vt = VT_BOOL | VT_BYREF;
             a.documentInformation.pboolVal = nullptr;
             A::SetArray(&a.sheets, VT_VARIANT, a.Names({L"Sheet1"}));
         },
         kBadArgument, nullptr, false},
        {"DocumentInformation through a reference cycle",
         [](A& a) {
             // Two cells refer to each other and neither to itself, so looking for a direct
             // self-reference would not be enough to end this chain.
             VARIANT* first = a.Cell();
             VARIANT* second = a.Cell();
             first->vt = VT_VARIANT | VT_BYREF;
             first->pvarVal = second;
             second->vt = VT_VARIANT | VT_BYREF;
             second->pvarVal = first;
             a.documentInformation.vt = VT_VARIANT | VT_BYREF;
             a.documentInformation.pvarVal = first;
             A::SetArray(&a.sheets, VT_VARIANT, a.Names({L"Sheet1"}));
         },
         kBadArgument, nullptr, false},
        {"DocumentInformation as an object whose value is True",
         [](A& a) {
             CCallerObject* object = a.Object();
             object->value.vt = VT_BOOL;
             object->value.boolVal = VARIANT_TRUE;
             // Two steps combined: the reference leads to an object, and the object's default
             // value is the Boolean.
             a.documentInformation.vt = VT_DISPATCH | VT_BYREF;
             IDispatch** slot = static_cast<IDispatch**>(a.Memory(sizeof(IDispatch*)));
             *slot = object;
             a.documentInformation.ppdispVal = slot;
             A::SetArray(&a.sheets, VT_VARIANT, a.Names({L"Sheet2"}));
         },
         S_OK, "2", false},
    };
}

// The table through both paths: the outcome, the caller's arguments as they
// were, every reference back; a case that converts converts the sheets named.
TEST_F(HostileArgumentsTest, HostileArgumentsAreBadArgumentsAndTouchNothingOfTheCaller) {
    int file = 0;
    for (const CHostileCase& row : HostileCases()) {
        for (Path path : {Path::Vtable, Path::Invoke}) {
            SCOPED_TRACE(std::string(row.name) + " through " + PathName(path));
            // Built again for each path, so the second call does not start from what the first one
            // may have changed. The snapshot is taken after building and right before the call.
            CArguments args;
            row.build(args);
            const std::string before = args.Snapshot();
            const size_t converted = ConversionCount();
            // A new number for each call. With a shared name, the second call that converts would
            // find the first one's PDF and end in kFileExists.
            const std::wstring pdf = Pdf(L"case" + std::to_wstring(++file) + L".pdf");
            std::wstring written;
            EXPECT_EQ(Call(path, pdf, args, &written), row.expected);
            EXPECT_TRUE(args.Snapshot() == before && !m_argumentsChanged) << "the caller's arguments changed";
            std::string which;
            EXPECT_TRUE(args.ReferencesBack(&which)) << which;
            if (row.expected == S_OK) {
                EXPECT_EQ(written, pdf);
                ASSERT_EQ(ConversionCount(), converted + 1);
                // The spaces around the list make the match exact: without the last one, "2" would
                // also be found in "2,1".
                EXPECT_NE(LastConversion().find(std::string(" sheets=") + row.sheets + " "), std::string::npos)
                    << LastConversion();
            } else {
                EXPECT_EQ(ConversionCount(), converted) << "nothing converted";
                EXPECT_FALSE(FileExists(pdf));
            }
        }
    }
}

// The cases 2,000 times each way: no heap growth. A call of a case
// that converts finds its PDF there after the first and fails on it, after
// its arguments were decoded.
TEST_F(HostileArgumentsTest, TwoThousandHostileCallsLeaveTheHeapAsItWas) {
    constexpr int kCalls = 2000;
    for (const CHostileCase& row : HostileCases()) {
        if (!row.repeat) continue;
        for (Path path : {Path::Vtable, Path::Invoke}) {
            SCOPED_TRACE(std::string(row.name) + " through " + PathName(path));
            // One set of arguments serves all the calls of a path, so the test's own memory for
            // them does not grow inside the measured loop.
            CArguments args;
            row.build(args);
            const std::wstring pdf = Pdf(L"repeat.pdf");
            // The same name is used for every case, so a PDF left from before would keep the first
            // call from converting.
            DeleteFileW(pdf.c_str());
            std::wstring written;
            // The first calls fill what the process keeps whatever the call.
            for (int i = 0; i < 20; ++i) {
                Call(path, pdf, args, &written);
                m_excel->ClearCalls();
            }
            // A row that normally converts does so in the first warm-up call. From then on its PDF
            // exists and kFileExists is the right answer.
            const HRESULT expected = row.expected == S_OK ? kFileExists : row.expected;
            // A leak grows the heap in every round of calls; what Wine's own
            // threads allocate meanwhile shows in one round now and then. So
            // the least growth of up to three rounds is what is judged.
            long long heapGrowth = LLONG_MAX;
            long long privateGrowth = LLONG_MAX;
            int wrong = 0;
            // The growth values start at their maximum, so the first round runs in any case.
            // Further rounds run only while one of the two is still at or above its limit.
            for (int round = 0; round < 3 && (heapGrowth >= 4096 || privateGrowth >= 256 * 1024); ++round) {
                const size_t heap = HeapBytesInUse();
                const size_t privateBytes = PrivateBytes();
                for (int i = 0; i < kCalls; ++i) {
                    // Wrong outcomes are counted and checked after the loop, which keeps the
                    // messages of failed checks out of the measured memory.
                    if (Call(path, pdf, args, &written) != expected) ++wrong;
                    m_excel->ClearCalls();   // the stand-in's record of host calls
                }
                // Converted to signed numbers before subtracting, because the heap may also have
                // shrunk; unsigned, a decrease would become a huge growth.
                heapGrowth = std::min(heapGrowth, static_cast<long long>(HeapBytesInUse()) - static_cast<long long>(heap));
                privateGrowth = std::min(privateGrowth,
                                         static_cast<long long>(PrivateBytes()) - static_cast<long long>(privateBytes));
            }
            EXPECT_EQ(wrong, 0);
            // 4,096 bytes over 2,000 calls is about two bytes a call, so even one tiny block lost
            // in each call goes over the limit.
            EXPECT_LT(heapGrowth, 4096) << "heap bytes after " << kCalls << " calls, least of the rounds";
            // 262,144 bytes over 2,000 calls is about 131 a call, a coarser limit for a number
            // that changes in whole pages.
            EXPECT_LT(privateGrowth, 256 * 1024) << "private bytes after " << kCalls << " calls, least of the rounds";
            std::string which;
            EXPECT_TRUE(args.ReferencesBack(&which)) << which;
            DeleteFileW(pdf.c_str());
        }
    }
}

// Through Invoke the path and the Booleans are VARIANTs too: by reference,
// through VARIANT references, objects standing for their default values.
// A path that is no text is a bad path; a Boolean that is none, the type
// mismatch of any automation object. Named arguments by their DISPIDs
// (OutputPath 0, Sheets 2, Overwrite 5).
TEST_F(HostileArgumentsTest, ThePathAndTheBooleansThroughInvokeAreDecodedAlike) {
    const std::wstring existing = Pdf(L"existing.pdf");
    {
        CArguments args;
        SetUsualSheets(args);
        std::wstring written;
        // Creates the PDF that the rows below replace or run into. If it were missing, an
        // Overwrite read wrongly as False would still succeed and go unnoticed.
        ASSERT_EQ(Call(Path::Vtable, existing, args, &written), S_OK);
    }
    struct Row {
        const char* name;
        // path and overwrite point directly to their places in the argument array of the call;
        // whatever they refer to comes from the CArguments, which the snapshot covers.
        std::function<void(CArguments&, VARIANT* path, VARIANT* overwrite)> build;
        HRESULT expected;
    };
    const Row rows[] = {
        {"path by reference, Overwrite by reference",
         [&](CArguments& a, VARIANT* path, VARIANT* overwrite) {
             BSTR* text = static_cast<BSTR*>(a.Memory(sizeof(BSTR)));
             *text = a.Text(existing);
             path->vt = VT_BSTR | VT_BYREF;
             path->pbstrVal = text;
             VARIANT_BOOL* flag = static_cast<VARIANT_BOOL*>(a.Memory(sizeof(VARIANT_BOOL)));
             *flag = VARIANT_TRUE;
             overwrite->vt = VT_BOOL | VT_BYREF;
             overwrite->pboolVal = flag;
         },
         S_OK},
        {"path and Overwrite through VARIANT references",
         [&](CArguments& a, VARIANT* path, VARIANT* overwrite) {
             VARIANT* text = a.Cell();
             text->vt = VT_BSTR;
             text->bstrVal = a.Text(existing);
             path->vt = VT_VARIANT | VT_BYREF;
             path->pvarVal = text;
             VARIANT* flag = a.Cell();
             flag->vt = VT_BSTR;
             // A Boolean may arrive as the text "True", here behind a VARIANT reference as well.
             flag->bstrVal = a.Text(L"True");
             overwrite->vt = VT_VARIANT | VT_BYREF;
             overwrite->pvarVal = flag;
         },
         S_OK},
        {"path and Overwrite as objects",
         [&](CArguments& a, VARIANT* path, VARIANT* overwrite) {
             path->vt = VT_DISPATCH;
             path->pdispVal = a.ObjectWithText(existing.c_str());
             CCallerObject* flag = a.Object();
             flag->value.vt = VT_I4;
             // -1 is the numeric form of VARIANT_TRUE, so a Long that an object gives as its value
             // counts as True.
             flag->value.lVal = -1;
             overwrite->vt = VT_DISPATCH;
             overwrite->pdispVal = flag;
         },
         S_OK},
        {"Overwrite left as False: the file exists",
         [&](CArguments& a, VARIANT* path, VARIANT* overwrite) {
             // The control for the rows above: with False the same call is refused, so their
             // success shows that Overwrite was really decoded as True.
             path->vt = VT_BSTR;
             path->bstrVal = a.Text(existing);
             overwrite->vt = VT_BOOL;
             overwrite->boolVal = VARIANT_FALSE;
         },
         kFileExists},
        {"a null path reference",
         [&](CArguments&, VARIANT* path, VARIANT* overwrite) {
             path->vt = VT_BSTR | VT_BYREF;
             path->pbstrVal = nullptr;
             // Overwrite is validly True in the rows with a bad path, so neither the flag nor the
             // existing PDF can be the cause of the error.
             overwrite->vt = VT_BOOL;
             overwrite->boolVal = VARIANT_TRUE;
         },
         kBadArgument},
        {"a path that is a number",
         [&](CArguments&, VARIANT* path, VARIANT* overwrite) {
             path->vt = VT_I4;
             // The number is not turned into the text "3"; a path has to arrive as a text.
             path->lVal = 3;
             overwrite->vt = VT_BOOL;
             overwrite->boolVal = VARIANT_TRUE;
         },
         kBadArgument},
        {"a path through a reference cycle",
         [&](CArguments& a, VARIANT* path, VARIANT* overwrite) {
             VARIANT* cell = a.Cell();
             cell->vt = VT_VARIANT | VT_BYREF;
             cell->pvarVal = cell;
             path->vt = VT_VARIANT | VT_BYREF;
             path->pvarVal = cell;
             overwrite->vt = VT_BOOL;
             overwrite->boolVal = VARIANT_TRUE;
         },
         kBadArgument},
        {"a null Boolean reference",
         [&](CArguments& a, VARIANT* path, VARIANT* overwrite) {
             path->vt = VT_BSTR;
             path->bstrVal = a.Text(existing);
             overwrite->vt = VT_BOOL | VT_BYREF;
             overwrite->pboolVal = nullptr;
         },
         DISP_E_TYPEMISMATCH},
        {"a Boolean that is an array",
         [&](CArguments& a, VARIANT* path, VARIANT* overwrite) {
             path->vt = VT_BSTR;
             path->bstrVal = a.Text(existing);
             // The one element is the text "True", which would be accepted on its own, but an
             // array is not unwrapped.
             CArguments::SetArray(overwrite, VT_BSTR, a.BstrNames({L"True"}));
         },
         DISP_E_TYPEMISMATCH},
        {"a Boolean object whose value fails",
         [&](CArguments& a, VARIANT* path, VARIANT* overwrite) {
             path->vt = VT_BSTR;
             path->bstrVal = a.Text(existing);
             CCallerObject* flag = a.ObjectWithText(L"True");
             // The object's E_FAIL is replaced by the type mismatch, as for other values that are
             // no Boolean.
             flag->failure = E_FAIL;
             overwrite->vt = VT_DISPATCH;
             overwrite->pdispVal = flag;
         },
         DISP_E_TYPEMISMATCH},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CArguments args;
        SetUsualSheets(args);
        VARIANT rgvarg[3];
        VariantInit(&rgvarg[0]);
        VariantInit(&rgvarg[1]);
        row.build(args, &rgvarg[0], &rgvarg[1]);
        rgvarg[2] = args.sheets;
        // Assigns the entries of rgvarg by index: path, Overwrite, Sheets. What is not passed at
        // all, although args has it, so the rows that succeed also show that Sheets may be given
        // without it.
        DISPID named[3] = {0, 5, 2};
        VARIANT given[3];
        std::memcpy(given, rgvarg, sizeof(given));
        const std::string before = args.Snapshot();
        // All three arguments are named, so both counts are 3 and the order in rgvarg does not
        // matter.
        DISPPARAMS params = {rgvarg, named, 3, 3};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception = {};
        // 99 is no valid index here, so the 1 checked below can only have been written by Invoke.
        UINT argError = 99;
        HRESULT hr = m_automation->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, &argError);
        if (hr == DISP_E_EXCEPTION) hr = exception.scode;
        EXPECT_EQ(hr, row.expected);
        if (row.expected == DISP_E_TYPEMISMATCH) {
            EXPECT_EQ(argError, 1u) << "the Boolean's place in rgvarg";
        }
        if (row.expected == S_OK) {
            ASSERT_EQ(result.vt, VT_BSTR);
            EXPECT_EQ(std::wstring(result.bstrVal), existing);
        }
        if (row.expected == kBadArgument) {
            // The description may be null, and a std::wstring must not be built from a null
            // pointer.
            EXPECT_EQ(std::wstring(exception.bstrDescription ? exception.bstrDescription : L""),
                      L"OutputPath must be a full path (a drive letter or a network share) ending in .pdf, of at most "
                      L"259 characters.");
        }
        VariantClear(&result);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        // Two comparisons are needed: the snapshot covers what the VARIANTs refer to, and the copy
        // covers the VARIANTs in rgvarg, which are not part of args.
        EXPECT_TRUE(args.Snapshot() == before && std::memcmp(given, rgvarg, sizeof(given)) == 0)
            << "the caller's arguments changed";
        std::string which;
        EXPECT_TRUE(args.ReferencesBack(&which)) << which;
    }
}

// ---------------------------------------------------------------------------
// Random arrays and VARIANTs from a seed.

class CRandomArguments {
public:
    // The choices are drawn from this one generator in a fixed order, so in the same build a seed
    // brings back the same arguments.
    explicit CRandomArguments(uint32_t seed) : m_random(seed) {}

    // Fills one argument with a random VARIANT, arrays and references
    // included, whose memory is as large as its own descriptor says: what
    // lies is the type the VARIANT claims, the array's flags, recorded type,
    // element size (never larger than the memory behind it), dimensions and
    // bounds, pointers that are null.
    void Fill(CArguments& args, VARIANT* v, int depth = 0) {
        // At depth 0 and 1 the values 6 to 8 lead to FillArray, three cases in nine. From depth 2
        // on just 0 to 5 can come up, so arrays stop nesting, while a chain of references can
        // still go deeper.
        switch (Pick(depth < 2 ? 9 : 6)) {
            case 0: args.Missing(v); break;
            case 1:
                v->vt = VT_BSTR;
                // One text in eight is a null BSTR, which by COM's convention stands for an empty
                // text.
                v->bstrVal = Pick(8) ? args.Text(SheetName()) : nullptr;
                break;
            case 2:
                v->vt = static_cast<VARTYPE>(Choose({VT_I2, VT_I4, VT_R8, VT_UI1, VT_I8, VT_BOOL, VT_ERROR, VT_NULL,
                                                     VT_EMPTY, VT_DATE, VT_CY}));
                // The eight bytes are filled with -1 to 4 whatever the type is. Integer types read
                // them as such small values; as a Double or a date, -1 is not a number and 1 to 4
                // are fractions next to zero.
                v->llVal = static_cast<LONGLONG>(Pick(6)) - 1;
                break;
            case 3: {
                CCallerObject* object = Pick(6) ? args.Object() : nullptr;
                if (object) {
                    if (Pick(3)) {
                        object->value.vt = VT_BSTR;
                        object->value.bstrVal = SysAllocString(SheetName().c_str());
                    } else {
                        object->value.vt = VT_I4;
                        object->value.lVal = static_cast<LONG>(Pick(5));
                    }
                    if (!Pick(5)) object->failure = E_FAIL;
                }
                // The same pointer is stored under either type, which works because IDispatch
                // derives from IUnknown. One in four claims the plain interface, and one in six is
                // null.
                v->vt = static_cast<VARTYPE>(Pick(4) ? VT_DISPATCH : VT_UNKNOWN);
                v->pdispVal = object;
                break;
            }
            case 4: {
                // A scalar by reference, perhaps null.
                const VARTYPE type = static_cast<VARTYPE>(Choose({VT_BSTR, VT_I4, VT_BOOL, VT_R8, VT_DISPATCH}));
                void* slot = nullptr;
                if (Pick(5)) {
                    // 16 bytes are enough for any of the types above. They start as zero, so types
                    // not filled in below read as False or 0, and an object slot stays null half
                    // the time.
                    slot = args.Memory(16);
                    if (type == VT_BSTR) *static_cast<BSTR*>(slot) = args.Text(SheetName());
                    if (type == VT_I4) *static_cast<LONG*>(slot) = static_cast<LONG>(Pick(6));
                    if (type == VT_DISPATCH && Pick(2)) *static_cast<IDispatch**>(slot) = args.ObjectWithText(L"Sheet1");
                }
                v->vt = static_cast<VARTYPE>(type | VT_BYREF);
                v->byref = slot;
                break;
            }
            case 5: {
                // A chain of VARIANT references, perhaps too long or broken.
                VARIANT* cell = args.Cell();
                // The end of the chain is filled first, and the references are then laid around it
                // from the inside out.
                Fill(args, cell, depth + 1);
                VARIANT* top = cell;
                // 0 to 11 links, plus the reference in v itself: a chain of 1 to 12 steps, so that
                // both sides of a limit on the depth can come up.
                const int links = static_cast<int>(Pick(12));
                for (int i = 0; i < links; ++i) {
                    VARIANT* link = args.Cell();
                    link->vt = VT_VARIANT | VT_BYREF;
                    link->pvarVal = top;
                    top = link;
                }
                v->vt = VT_VARIANT | VT_BYREF;
                v->pvarVal = Pick(10) ? top : nullptr;
                break;
            }
            default: FillArray(args, v, depth); break;
        }
    }

private:
    // Gives 0 to n - 1, so n must be at least 1; with 0 the upper end would wrap round to the
    // largest number. Used as a condition, Pick(4) holds three times in four and !Pick(4) once.
    uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_random); }
    // Each entry is equally likely, so a value listed twice comes up twice as often. The list must
    // not be empty.
    int Choose(std::initializer_list<int> values) { return *(values.begin() + Pick(static_cast<uint32_t>(values.size()))); }
    std::wstring SheetName() {
        // Three names as the workbook has them, one in different case, one that does not exist and
        // one empty text.
        static const wchar_t* names[] = {L"Sheet1", L"Sheet2", L"sheet3", L"Sheet4", L"Sheet5", L""};
        return names[Pick(6)];
    }
    LONG Bound() {
        switch (Pick(6)) {
            case 0: return LONG_MIN;
            case 1: return LONG_MAX;
            // Together with up to three elements this lies on both sides of the overflow: from
            // LONG_MAX - 2 three elements still end at LONG_MAX, from LONG_MAX - 1 they would end
            // one beyond it.
            case 2: return LONG_MAX - static_cast<LONG>(Pick(3));
            case 3: return -1;
            default: return static_cast<LONG>(Pick(3));
        }
    }

    // Builds a correct array first, fills it, and makes it contradict itself only then. The order
    // matters: filling relies on the true element size and data pointer, and the changes never
    // claim more memory than was set aside.
    void FillArray(CArguments& args, VARIANT* v, int depth) {
        const VARTYPE real =
            static_cast<VARTYPE>(Choose({VT_VARIANT, VT_VARIANT, VT_BSTR, VT_I4, VT_I2, VT_R8, VT_DISPATCH, VT_UNKNOWN,
                                         VT_BOOL, VT_DECIMAL, VT_UI1}));
        const ULONG count = Pick(4);
        const USHORT dims = static_cast<USHORT>(Choose({1, 1, 1, 1, 0, 2, 3}));
        SAFEARRAY* array = args.Vector(real, Bound(), count);
        // Fill the elements as what the array really holds.
        for (ULONG i = 0; i < count && array->pvData; ++i) {
            unsigned char* element = static_cast<unsigned char*>(array->pvData) + i * array->cbElements;
            switch (real) {
                case VT_VARIANT: Fill(args, reinterpret_cast<VARIANT*>(element), depth + 1); break;
                case VT_BSTR: *reinterpret_cast<BSTR*>(element) = Pick(6) ? args.Text(SheetName()) : nullptr; break;
                case VT_DISPATCH: case VT_UNKNOWN:
                    *reinterpret_cast<IDispatch**>(element) = Pick(3) ? args.ObjectWithText(L"Sheet2") : nullptr;
                    break;
                case VT_I4: *reinterpret_cast<LONG*>(element) = static_cast<LONG>(Pick(6)); break;
                case VT_I2: *reinterpret_cast<SHORT*>(element) = static_cast<SHORT>(Pick(6)); break;
                // One value in four gets an extra half, such as 2.5, which is no sheet position.
                case VT_R8: *reinterpret_cast<double*>(element) = Pick(6) + (Pick(4) ? 0.0 : 0.5); break;
                default: element[0] = static_cast<unsigned char>(Pick(5)); break;
            }
        }
        // Then the lies.
        if (!Pick(4)) array->fFeatures ^= static_cast<USHORT>(
                          Choose({FADF_BSTR, FADF_VARIANT, FADF_DISPATCH, FADF_UNKNOWN, FADF_HAVEVARTYPE, FADF_HAVEIID,
                                  FADF_RECORD, FADF_STATIC}));
        // The remainder is at most the size less 1, so after adding 1 the new size never exceeds
        // the old one and stays at least 1. For size 4, the choices 1, 2 and 4 become 2, 3 and 1.
        if (!Pick(6) && array->cbElements > 1) array->cbElements = Choose({1, 2, 4}) % (array->cbElements) + 1;
        if (!Pick(8)) array->pvData = nullptr;
        if (dims != 1) {
            // Other dimensions over the same elements: no more of them.
            const bool fits = dims == 0 || count <= 1;
            // Two or three dimensions are used with at most one element, otherwise the array keeps
            // its one dimension. The added bounds are zero from the cleared descriptor, whose room
            // for three bounds covers them.
            array->cDims = fits ? dims : 1;
        }
        VARTYPE claimed = real;
        // In one case of three a type is drawn independently of the real one. It may happen to be
        // the same, so not each of these arrays is a contradiction.
        if (!Pick(3))
            claimed = static_cast<VARTYPE>(Choose({VT_VARIANT, VT_BSTR, VT_I4, VT_I2, VT_R8, VT_DISPATCH, VT_UNKNOWN,
                                                   VT_BOOL, VT_DECIMAL, VT_UI1, VT_RECORD, VT_EMPTY}));
        if (Pick(5)) {
            CArguments::SetArray(v, claimed, array);
        } else {
            SAFEARRAY** slot = static_cast<SAFEARRAY**>(args.Memory(sizeof(SAFEARRAY*)));
            *slot = array;
            v->vt = static_cast<VARTYPE>(VT_ARRAY | VT_BYREF | claimed);
            // One reference in six is null; the others lead to a slot in the case's memory, which
            // the snapshot includes.
            v->pparray = Pick(6) ? slot : nullptr;
        }
    }

    std::mt19937 m_random;
};

// Random What, Sheets and DocumentInformation, each way: a defined outcome,
// the caller's arguments as they were, every reference back.
TEST_F(HostileArgumentsTest, RandomArgumentsHaveDefinedOutcomesAndTouchNothingOfTheCaller) {
    // A different sequence for each run unless the environment variable gives a seed. The seed is
    // printed before the first call and repeated in the failure messages.
    uint32_t seed = static_cast<uint32_t>(GetTickCount());
    if (const char* chosen = std::getenv("ZVR_ARGUMENT_SEED")) seed = static_cast<uint32_t>(std::strtoul(chosen, nullptr, 10));
    std::printf("random arguments: seed %u (ZVR_ARGUMENT_SEED=%u repeats this run)\n", seed, seed);
    CRandomArguments random(seed);
    // Besides success and the bad argument, an existing file counts as a proper outcome. Anything
    // else, such as a type mismatch or an unexpected-error code, fails the test.
    const HRESULT defined[] = {S_OK, kBadArgument, kFileExists};
    const std::wstring pdf = Pdf(L"random.pdf");
    for (int i = 0; i < 1500; ++i) {
        const Path path = (i % 2) ? Path::Invoke : Path::Vtable;
        CArguments args;
        // What is random in every third call only. In the others it stays "Sheets", so that the
        // random arrays are actually decoded and not refused for a wrong What.
        if (i % 3 == 0) random.Fill(args, &args.what);
        random.Fill(args, &args.sheets);
        if (i % 4 == 0) random.Fill(args, &args.documentInformation);
        const std::string before = args.Snapshot();
        std::wstring written;
        const HRESULT hr = Call(path, pdf, args, &written);
        bool known = false;
        for (HRESULT result : defined) known = known || hr == result;
        // Fatal, so the loop ends at the first unexpected outcome, and its message names the seed
        // and the number of the call needed to find it again.
        ASSERT_TRUE(known) << "seed " << seed << ", call " << i << " through " << PathName(path) << ": 0x" << std::hex
                           << static_cast<unsigned long>(hr);
        ASSERT_TRUE(args.Snapshot() == before && !m_argumentsChanged) << "seed " << seed << ", call " << i << ": the caller's arguments changed";
        std::string which;
        ASSERT_TRUE(args.ReferencesBack(&which)) << "seed " << seed << ", call " << i << ": " << which;
        // Removed so that the next call with valid arguments converts again, instead of ending at
        // the existing file.
        if (hr == S_OK) DeleteFileW(pdf.c_str());
    }
}

}  // namespace
