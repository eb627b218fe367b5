// addin_object_test.cpp - the add-in object hosted in this process: its
// interface table, aggregation, construction, connection against the
// stand-in Excel, the ribbon document and callbacks, and the settings file.
#include <gtest/gtest.h>
#include <olectl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AddinIds.h"
#include "AddinModule.h"
#include "BL_Language.h"
#include "RibbonDocument.h"
#include "ZvrExcelAddin.h"
#include "addin_test_support.h"
#include "excel_ids.h"
#include "fake_excel.h"
#include "resource.h"
#include "test_heap.h"
#include "zvcrt/zv_basic.h"

namespace {

// The exact text the builder has to give for the English strings without a policy: 916 characters,
// no line break, and single blanks between elements wherever the builder writes them. Three tests
// compare against it character for character and the policy test derives its variants from it, so
// a change in the builder's spacing or attribute order has to be made here too, together with the
// length 916 that is checked in two places below.
const wchar_t kEnglishDocument[] =
    L"<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\" loadImage=\"GetImage2\"> "
    L"<ribbon> <tabs> <tab id=\"ZarvoTab\" label=\"Zarvo PDF\"> "
    L"<group id=\"ZarvoControls\" label=\"Create PDF\"> "
    L"<button id=\"ZarvoButton\" size=\"large\" onAction=\"OnClickMenuButton\" image=\"IDB_BITMAP1\" "
    L"label=\"Create PDF\" screentip=\"Convert the current document to PDF \" /> "
    L"<button id=\"ZarvoEmail\" size=\"large\" onAction=\"OnClickEmailButton\" image=\"IDB_BITMAP5\" "
    L"label=\"Create and email\" screentip=\"Convert the current document to PDF and attach to an email\" /> "
    L"<button id=\"ZarvoSetting\" size=\"large\" onAction=\"OnClickSettingButton\" image=\"IDB_BITMAP4\" "
    L"label=\"Settings\" screentip=\"Set BriskenPDF printer properties\" /> "
    L"<checkBox id=\"CheckBox3\" getPressed=\"OnClickCheckBoxDocinfoInit\" onAction=\"OnClickCheckBoxDocinfo\" "
    L"label=\"Convert document information\" screentip=\"Convert document information\" /> "
    L"</group></tab></tabs></ribbon></customUI>";

// Stands for an identifier that nothing in the module knows. It serves once as an interface
// identifier, in the table of refused queries, and once as a class identifier, in the class
// factory test; both are plain GUIDs.
const IID kSomeOtherIid = {0x12345678, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

// Property reads of key ("_Application.Version"), leaving out name lookups.
std::vector<CFakeCall> Gets(const CFakeExcel& fake, const wchar_t* key) { return CallsOfKind(fake, key, L"get"); }

// Reads the count without changing it: AddRef raises it and the value returned by Release is the
// count after the matching drop. For an object with a single owner the count goes 1, 2, 1 and the
// result is 1. The caller must hold a reference, or the Release would destroy the object.
ULONG RefCount(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

class AddinObjectTest : public testing::Test {
protected:
    // As a fixture member it exists before the test body starts and goes after the body has
    // returned. Each test therefore releases its COM objects in the body itself and does not leave
    // them to a later clean-up.
    CComApartment m_apartment;
};

// ---------------------------------------------------------------------------
// Identity.

TEST_F(AddinObjectTest, AnswersItsInterfaceTableAndNothingElse) {
    // NewAddin hands over one reference. Together with the one taken for identity the test owns
    // two, and the two releases at the end have to bring the count to exactly 0.
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    IUnknown* identity = Query<IUnknown>(addin, IID_IUnknown);
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(static_cast<void*>(identity), static_cast<void*>(addin)) << "IUnknown is the IZvrExcelAddin part";
    struct Row {
        const char* name;
        IID iid;
        bool answered;
    } rows[] = {
        {"IUnknown", IID_IUnknown, true},
        {"IZvrExcelAddin", IID_IZvrExcelAddin, true},
        {"IDispatch", IID_IDispatch, true},
        {"_IDTExtensibility2", ExcelIds::IID__IDTExtensibility2, true},
        {"IRibbonExtensibility", ExcelIds::IID_IRibbonExtensibility, true},
        {"_CommandBarButtonEvents (sinks are not reachable)", ExcelIds::DIID__CommandBarButtonEvents, false},
        {"IClassFactory", IID_IClassFactory, false},
        {"IConnectionPointContainer", IID_IConnectionPointContainer, false},
        {"IPersist", IID_IPersist, false},
        {"IRibbonControl", ExcelIds::IID_IRibbonControl, false},
        {"an unknown identifier", kSomeOtherIid, false},
    };
    for (const Row& row : rows) {
        // A value that is neither null nor a real pointer. If the query refuses and p is null
        // afterwards, the call itself must have cleared it; starting from null would prove
        // nothing. The same trick is used for out parameters further down.
        void* p = reinterpret_cast<void*>(1);
        HRESULT hr = addin->QueryInterface(row.iid, &p);
        if (!row.answered) {
            EXPECT_EQ(hr, E_NOINTERFACE) << row.name;
            EXPECT_EQ(p, nullptr) << row.name;
            continue;
        }
        ASSERT_EQ(hr, S_OK) << row.name;
        IUnknown* unknown = static_cast<IUnknown*>(p);
        // COM's identity rule: a query for IUnknown has to give the same pointer whichever
        // interface it is asked on. Hosts compare these pointers to tell whether two interfaces
        // belong to one object, so each answered row goes back to IUnknown and is compared with
        // the first answer.
        IUnknown* back = Query<IUnknown>(unknown, IID_IUnknown);
        EXPECT_EQ(back, identity) << row.name << ": one identity";
        IZvrExcelAddin* main = Query<IZvrExcelAddin>(unknown, IID_IZvrExcelAddin);
        EXPECT_EQ(main, addin) << row.name << ": reaches the dual interface";
        // The expectations above record a failure and go on, so a failed query leaves null here.
        // The check keeps one wrong row from ending the whole test process.
        if (main) main->Release();
        if (back) back->Release();
        unknown->Release();
    }
    IDispatch* dispatch = Query<IDispatch>(addin, IID_IDispatch);
    EXPECT_EQ(static_cast<void*>(dispatch), static_cast<void*>(addin)) << "IDispatch is the IZvrExcelAddin part";
    dispatch->Release();
    EXPECT_EQ(addin->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    identity->Release();
    // The final count doubles as a leak check on the table above: a query that took one reference
    // too many would leave it above 0.
    EXPECT_EQ(addin->Release(), 0u);
}

TEST_F(AddinObjectTest, ObjectHoldsTheModuleAndSetsTheGlobalPointer) {
    LONG before = ZvrModuleLockCount();
    // The counts below are compared with this starting value, and ZvrCanUnloadNow can answer S_OK
    // at the start just because it is 0. An object left over from another test in the same process
    // would break both, hence the hard stop.
    ASSERT_EQ(before, 0) << "each test runs in a process of its own";
    EXPECT_EQ(ZvrCanUnloadNow(), S_OK);
    IZvrExcelAddin* first = NewAddin();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RefCount(first), 1u) << "the factory's query is the only reference";
    EXPECT_EQ(ZvrModuleLockCount(), before + 1);
    EXPECT_EQ(ZvrCanUnloadNow(), S_FALSE);
    // g_pAddin has the type of the implementing class, which holds several interface parts. The
    // cast moves the pointer to its IZvrExcelAddin part so that it can be compared with what the
    // factory returned.
    EXPECT_EQ(static_cast<IZvrExcelAddin*>(g_pAddin), first);
    IZvrExcelAddin* second = NewAddin();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<IZvrExcelAddin*>(g_pAddin), second) << "the most recently constructed object";
    EXPECT_EQ(ZvrModuleLockCount(), before + 2);
    // The global pointer does not fall back to the older object. It goes from first to second when
    // the second is built, and to null when the second is released, although first is still alive
    // at that point. Code that uses g_pAddin has to expect null even while an add-in object
    // exists.
    second->Release();
    EXPECT_EQ(g_pAddin, nullptr) << "never left pointing at a destroyed object";
    first->Release();
    EXPECT_EQ(ZvrModuleLockCount(), before);
    EXPECT_EQ(ZvrCanUnloadNow(), S_OK);
}

TEST_F(AddinObjectTest, ConstructionStartsWithTheStatedState) {
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    // The fields stand in the order link, bookmark, document information. The settings file helper
    // used further down takes them in another order, so the two lists must not be copied into each
    // other.
    EXPECT_EQ(ReportedOptions(addin), (CReportedOptions{1, 0, 1})) << "links on, bookmarks off, document information on";
    // No version yet: a disconnection before any connection is not a legacy
    // one, and with no command bar and no sink it has nothing to save or
    // take back.
    std::vector<std::wstring> before = SnapshotRegTree(HKEY_CURRENT_USER, L"Software\\Zarvo Software");
    EXPECT_EQ(DisconnectAddin(addin), S_OK);
    EXPECT_EQ(SnapshotRegTree(HKEY_CURRENT_USER, L"Software\\Zarvo Software"), before);
    EXPECT_EQ(addin->Release(), 0u);
}

// Stands between the add-in and the stand-in Excel: every object the add-in
// gets from the host comes wrapped in a recorder of its own, labelled by the
// way it was reached ("Application.CommandBars#1.Add#1"), which notes when
// the add-in's last reference on it goes and what the module lock count was
// then. Connection points pass unwrapped: they are the host's own business.
class CReleaseRecorder final : public IDispatch {
public:
    // What the recorders write down, shared by all wrappers of one host. It owns the recorders
    // too, so it has to outlive the add-in that holds pointers to them. An entry in released has
    // its partner at the same index in locks as long as no over-release was noted, because that
    // case adds a label alone.
    struct CLog {
        std::vector<std::string> released;   // labels, in the order the last references went
        std::vector<LONG> locks;             // the module lock count at each
        std::map<std::string, int> reached;  // how often each way was taken
        // Keeps the wrapper objects in memory after their count has reached 0. An extra Release on
        // one of them then still meets a valid object and can be reported by label, where a
        // self-deleting wrapper would have been freed memory.
        std::vector<std::unique_ptr<CReleaseRecorder>> recorders;
    };
    // A recorder around inner with one reference, kept alive by log.
    static CReleaseRecorder* Wrap(IDispatch* inner, const std::string& label, CLog* log) {
        // The constructor is private so that a recorder cannot exist outside a log. That rules out
        // std::make_unique, which would need access to it, hence the plain new. The pointer
        // returned carries the reference the recorder starts with.
        log->recorders.emplace_back(new CReleaseRecorder(inner, label, log));
        return log->recorders.back().get();
    }
    // Lets the wrapper pass for the host object. A query for a host interface is put to the inner
    // object just to learn whether it is supported; the caller still gets the wrapper, so later
    // calls stay visible. The wrapper has no methods beyond those of IDispatch, so a caller may
    // use the answer through IDispatch alone, whatever interface it asked for.
    STDMETHODIMP QueryInterface(REFIID iid, void** p) override {
        if (!p) return E_POINTER;
        *p = nullptr;
        // The inner pointer is null once the last reference has gone. A query after that gets an
        // error where the forwarding below would go through a null pointer.
        if (!m_inner) return E_UNEXPECTED;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) {
            IUnknown* answer = nullptr;
            HRESULT hr = m_inner->QueryInterface(iid, reinterpret_cast<void**>(&answer));
            if (FAILED(hr)) return hr;
            // The reference the inner object gave out passes straight to the caller and is not
            // counted by the recorder. Advise and Unadvise then run against the host's own
            // container.
            if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
                *p = answer;
                return S_OK;
            }
            // The probe has done its work. Its reference has to be given back here, or each
            // successful query would leave one open on the host object and the outstanding count
            // could not return to 0.
            answer->Release();
        }
        *p = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        // Without this check the unsigned count would wrap from 0 to 4294967295 and the extra
        // release would go unnoticed. It is noted as a label of its own, so a list compared with
        // the expected labels no longer matches and names the object concerned.
        if (m_refs == 0) {
            m_log->released.push_back("over-release of " + m_label);
            return 0;
        }
        ULONG n = --m_refs;
        if (n == 0) {
            m_log->released.push_back(m_label);
            // Taken at the very moment the last reference goes, before the inner object is
            // released. This is how a test can tell whether the add-in had already given up its
            // module lock when it let go of its references.
            m_log->locks.push_back(ZvrModuleLockCount());
            m_inner->Release();
            m_inner = nullptr;
        }
        return n;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return m_inner->GetTypeInfoCount(count); }
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
        return m_inner->GetTypeInfo(index, lcid, info);
    }
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        HRESULT hr = m_inner->GetIDsOfNames(iid, names, count, lcid, ids);
        // Invoke is given a number, not a name, so the name is kept here under the number the host
        // assigned. Just the first one matters: names[0] is the member and any further names are
        // its parameters.
        if (SUCCEEDED(hr) && count > 0) m_names[ids[0]] = Utf8(names[0]);
        return hr;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override {
        HRESULT hr = m_inner->Invoke(id, iid, lcid, flags, params, result, exception, argError);
        // Wraps objects on their way out, so that what the add-in reaches through a wrapped object
        // is wrapped as well. For the first read of CommandBars on the recorder labelled
        // "Application" the way is "Application.CommandBars", its counter goes from 0 to 1, and
        // the label becomes "Application.CommandBars#1". Null objects, plain values and failed
        // calls pass unchanged.
        if (SUCCEEDED(hr) && result && V_VT(result) == VT_DISPATCH && V_DISPATCH(result)) {
            std::string way = m_label + "." + m_names[id];
            std::string label = way + "#" + std::to_string(++m_log->reached[way]);
            IDispatch* inner = V_DISPATCH(result);
            // The order matters. Wrap takes the recorder's own reference first and the result's
            // reference is given back after it. The other way round the inner object could be
            // destroyed in between if the result held its last reference.
            V_DISPATCH(result) = Wrap(inner, label, m_log);
            inner->Release();   // the recorder holds its own
        }
        return hr;
    }

private:
    // Takes a reference on the inner object, which is given back when the recorder's own count
    // reaches 0. The log is held as a plain pointer, since the log owns the recorder and not the
    // other way about.
    CReleaseRecorder(IDispatch* inner, std::string label, CLog* log)
        : m_inner(inner), m_label(std::move(label)), m_log(log) {
        m_inner->AddRef();
    }
    IDispatch* m_inner;
    std::string m_label;
    CLog* m_log;
    // Starts at 1 for whoever called Wrap: the test itself for the application, or the result
    // variant of a host call.
    ULONG m_refs = 1;
    // Kept per recorder, because dispatch identifiers have a meaning just within one object's
    // interface; the same number may be another member elsewhere.
    std::map<DISPID, std::string> m_names;
};

// Goes through the factory's answers in turn: one shared factory, an unknown class, server locks,
// then four ways in which CreateInstance has to refuse. After the refusals that can involve an
// object the module lock count must be back at its value before, since an object left behind would
// keep the module loaded.
TEST_F(AddinObjectTest, ClassFactoryRules) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(ZvrGetClassObject(CLSID_ZvrExcelAddin, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IClassFactory* again = nullptr;
    // Asked for as IUnknown but stored in an IClassFactory pointer, so that the two addresses can
    // be compared directly. It is a second reference on the same factory and is released
    // separately.
    ASSERT_EQ(ZvrGetClassObject(CLSID_ZvrExcelAddin, IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, factory) << "one factory, made once";
    again->Release();

    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(ZvrGetClassObject(kSomeOtherIid, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);

    // Server locks and living objects go into the same count, which is why one lock alone makes
    // ZvrCanUnloadNow answer S_FALSE.
    LONG before = ZvrModuleLockCount();
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(ZvrModuleLockCount(), before + 1);
    EXPECT_EQ(ZvrCanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(ZvrModuleLockCount(), before);

    // A query the object does not answer destroys it again.
    p = reinterpret_cast<void*>(1);
    // The object has to be built before it can be asked for the interface, so this path does
    // construct one. The unchanged lock count two lines below shows that the failed query also
    // took it down again.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(ZvrModuleLockCount(), before);

    // An aggregating caller may only ask for IUnknown.
    IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
    p = reinterpret_cast<void*>(1);
    // The factory serves as the outer object merely because a non-null pointer is needed.
    // Aggregation requires IUnknown in the first request, since that is the sole way the outer
    // object gets the inner unknown that does not delegate back to it.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IZvrExcelAddin, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(ZvrModuleLockCount(), before) << "no object was built for the refused aggregation";
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);

    // Out of memory for the settings store: nothing is handed out.
    CZvrExcelAddin* latest = g_pAddin;
    // The failure is armed directly before the one call it is meant for and taken back with 0
    // directly after it. The expectations come later, so that the memory they may need themselves
    // is not refused.
    CTestHeap::FailAllocationAfter(1);
    p = reinterpret_cast<void*>(1);
    HRESULT hr = factory->CreateInstance(nullptr, IID_IZvrExcelAddin, &p);
    CTestHeap::FailAllocationAfter(0);
    EXPECT_EQ(hr, E_OUTOFMEMORY) << Hex(hr);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(ZvrModuleLockCount(), before);
    // An object that could not be completed must not leave its address in the global pointer. The
    // comparison is with the value before the call, so it holds whether or not another object was
    // current.
    EXPECT_EQ(g_pAddin, latest);
    factory->Release();
}

// An outer object that aggregates the add-in and answers one interface of
// its own (IPersist), to see that the inner parts delegate to it.
class COuter final : public IPersist {
public:
    // Builds the inner object with this one as its outer. Has to run before any interface other
    // than IUnknown and IPersist is asked for. The pointer kept in m_inner is the inner object's
    // own unknown, and its reference is what keeps the inner object alive.
    HRESULT Init() {
        IClassFactory* factory = nullptr;
        HRESULT hr = ZvrGetClassObject(CLSID_ZvrExcelAddin, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        if (FAILED(hr)) return hr;
        hr = factory->CreateInstance(this, IID_IUnknown, reinterpret_cast<void**>(&m_inner));
        factory->Release();
        return hr;
    }
    // Answers the two interfaces of its own and hands the rest to the inner unknown. IUnknown has
    // to be answered here and not forwarded, because the pair must show one identity, that of the
    // outer object.
    STDMETHODIMP QueryInterface(REFIID iid, void** p) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPersist)) {
            *p = static_cast<IPersist*>(this);
            AddRef();
            return S_OK;
        }
        return m_inner ? m_inner->QueryInterface(iid, p) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_refs;
        if (n == 0) {
            IUnknown* inner = m_inner;
            // Cleared before the inner object is released, so that a query arriving while it is
            // being destroyed is answered with E_NOINTERFACE and does not reach an object that is
            // half gone. With the count set to 1, an AddRef and Release from the inner object go
            // 1, 2, 1; starting from 0 they would come back to 0 and delete this object a second
            // time.
            m_inner = nullptr;
            m_refs = 1;   // guard against re-entry while the inner object goes
            if (inner) inner->Release();
            delete this;
        }
        // n was copied before the delete, so returning it does not touch the object, which may be
        // gone by now.
        return n;
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        *clsid = CLSID_NULL;
        return S_OK;
    }
    ULONG m_refs = 1;
    IUnknown* m_inner = nullptr;
};

// Checks that the parts behave as if they belonged to the outer object. Counting, queries and
// identity of each inner interface have to end up at COuter, while the inner unknown in m_inner
// stays separate and controls the lifetime of the inner object alone.
TEST_F(AddinObjectTest, AggregatedObjectDelegatesToItsOuter) {
    LONG before = ZvrModuleLockCount();
    COuter* outer = new COuter;
    ASSERT_EQ(outer->Init(), S_OK);
    ASSERT_NE(outer->m_inner, nullptr);
    EXPECT_NE(static_cast<void*>(outer->m_inner), static_cast<void*>(outer));
    EXPECT_EQ(ZvrModuleLockCount(), before + 1);

    for (const IID& iid : {IID_IZvrExcelAddin, IID_IDispatch, ExcelIds::IID__IDTExtensibility2,
                           ExcelIds::IID_IRibbonExtensibility}) {
        IUnknown* part = Query<IUnknown>(outer, iid);
        ASSERT_NE(part, nullptr);
        // Read after the query, which has already put one reference on the outer object. The next
        // AddRef on the part must then add exactly one more.
        ULONG outerRefs = outer->m_refs;
        part->AddRef();
        EXPECT_EQ(outer->m_refs, outerRefs + 1) << "AddRef of a part counts on the outer object";
        part->Release();
        IPersist* persist = Query<IPersist>(part, IID_IPersist);
        EXPECT_EQ(persist, static_cast<IPersist*>(outer)) << "a part's QueryInterface is the outer's";
        if (persist) persist->Release();
        IUnknown* identity = Query<IUnknown>(part, IID_IUnknown);
        EXPECT_EQ(identity, static_cast<IUnknown*>(outer));
        if (identity) identity->Release();
        part->Release();
    }
    EXPECT_EQ(outer->Release(), 0u);
    EXPECT_EQ(ZvrModuleLockCount(), before) << "the inner object went with its outer";
}

// ---------------------------------------------------------------------------
// Ribbon document.

TEST_F(AddinObjectTest, RibbonDocumentIsTheEnglishDocumentByteForByte) {
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    IRibbonExtensibility* ribbon = Query<IRibbonExtensibility>(addin, ExcelIds::IID_IRibbonExtensibility);
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(ribbon->GetCustomUI(nullptr, nullptr), E_POINTER);
    // The ribbon identifier must make no difference: the known workbook identifier, a null and an
    // arbitrary text all have to give the same document. The strings are freed in the loop, and
    // SysFreeString accepts the null one.
    BSTR ids[] = {SysAllocString(L"Microsoft.Excel.Workbook"), nullptr, SysAllocString(L"anything")};
    for (BSTR id : ids) {
        BSTR xml = nullptr;
        ASSERT_EQ(ribbon->GetCustomUI(id, &xml), S_OK);
        // Built from the stored length and not from the terminator, so a NUL inside the document
        // would show up in the comparison instead of cutting the text short.
        std::wstring document(xml, SysStringLen(xml));
        EXPECT_EQ(document, kEnglishDocument);
        EXPECT_EQ(document.size(), 916u);
        EXPECT_EQ(document.find_first_of(L"\r\n"), std::wstring::npos);
        CReadRibbon read;
        std::string error;
        EXPECT_TRUE(ReadRibbonDocument(document, &read, &error)) << error;
        EXPECT_EQ(CheckCustomUiRules(read), "");
        SysFreeString(xml);
        SysFreeString(id);
    }

    // The same document through the ribbon interface's own IDispatch.
    DISPID dispid = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"GetCustomUI");
    ASSERT_EQ(ribbon->GetIDsOfNames(IID_NULL, &name, 1, 0, &dispid), S_OK);
    EXPECT_EQ(dispid, 1);
    VARIANT arg, result;
    VariantInit(&result);
    V_VT(&arg) = VT_BSTR;
    V_BSTR(&arg) = SysAllocString(L"Microsoft.Excel.Workbook");
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    // GetCustomUI has two parameters in C++, but its last one is the return value. Through
    // IDispatch it therefore comes back in result, and the parameter block counts a single
    // argument and no named ones.
    ASSERT_EQ(ribbon->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    ASSERT_EQ(V_VT(&result), VT_BSTR);
    EXPECT_EQ(std::wstring(V_BSTR(&result)), kEnglishDocument);
    VariantClear(&result);
    VariantClear(&arg);
    ribbon->Release();
    addin->Release();
}

// An administrator's policy changes the document by static attributes only,
// each where the schema allows it; without a policy, and with policies that
// change nothing, it is today's document byte for byte.
TEST(RibbonDocumentTest, PoliciesAddStaticAttributesOnly) {
    const CRibbonTexts english = FetchRibbonTexts();
    const std::wstring emailButton = L"image=\"IDB_BITMAP5\"";
    const std::wstring docInfoBox = L"onAction=\"OnClickCheckBoxDocinfo\"";
    // Makes the expected text from the plain document by inserting an attribute behind a marker,
    // for example image="IDB_BITMAP5" visible="false" label=... for the hidden button. Both
    // markers include the attribute name and the closing quote; that is why the check box marker
    // finds onAction and not getPressed, whose value merely begins the same way. Each position is
    // searched anew, so the first insertion cannot shift the second.
    auto with = [&](std::wstring document, bool hidden, bool disabled) {
        if (disabled) document.insert(document.find(docInfoBox) + docInfoBox.size(), L" enabled=\"false\"");
        if (hidden) document.insert(document.find(emailButton) + emailButton.size(), L" visible=\"false\"");
        return document;
    };
    // Setting document information to either 0 or 1 fixes the check box, so both values disable
    // it. For e-mail just the value 1 has an effect, and 0 leaves the button as it is without a
    // policy. The log level appears in two rows to show that it leaves the document alone.
    struct Row {
        const char* name;
        int docInfo, disableEmail, logLevel;   // -1: not set
        bool hidden, disabled;
    } rows[] = {
        {"no policy", -1, -1, -1, false, false},
        {"e-mail allowed explicitly, a log level", -1, 0, 3, false, false},
        {"e-mail disabled", -1, 1, -1, true, false},
        {"document information fixed on", 1, -1, -1, false, true},
        {"document information fixed off, e-mail disabled", 0, 1, 0, true, true},
    };
    for (const Row& row : rows) {
        CPolicies policies;
        policies.value[kPolicyDocInfo] = row.docInfo;
        policies.value[kPolicyDisableEmail] = row.disableEmail;
        policies.value[kPolicyLogLevel] = row.logLevel;
        const std::wstring document = BuildRibbonDocument(english, policies);
        // The default texts are passed in each time and the policies alone vary, so any difference
        // from the constant must come from the policy.
        EXPECT_EQ(document, with(kEnglishDocument, row.hidden, row.disabled)) << row.name;
        CReadRibbon read;
        std::string error;
        ASSERT_TRUE(ReadRibbonDocument(document, &read, &error)) << row.name << ": " << error;
        EXPECT_EQ(CheckCustomUiRules(read), "") << row.name;
        // The comparison above fixes the text; this loop reads the document as the host does and
        // checks that each attribute sits on its one element. An attribute on a wrong element, or
        // a "true" written where it should be left out, is reported with the element's id.
        for (const CRibbonElement* e : read.elements) {
            const std::wstring id = AttributeText(*e, L"id");
            bool found = false;
            const std::wstring visible = AttributeText(*e, L"visible", &found);
            EXPECT_EQ(found, row.hidden && id == L"ZarvoEmail") << row.name << ": visible on " << Utf8(id);
            if (found) {
                EXPECT_EQ(visible, L"false") << row.name;
            }
            const std::wstring enabled = AttributeText(*e, L"enabled", &found);
            EXPECT_EQ(found, row.disabled && id == L"CheckBox3") << row.name << ": enabled on " << Utf8(id);
            if (found) {
                EXPECT_EQ(enabled, L"false") << row.name;
            }
        }
    }
}

// Puts one text into all ten places at once and checks the result from both sides: the value read
// back has to be the original text, and the raw document has to hold its escaped form.
TEST(RibbonDocumentTest, EscapesAndOmitsAndGrowsAsNeeded) {
    CRibbonTexts english = FetchRibbonTexts();
    ASSERT_EQ(BuildRibbonDocument(english), kEnglishDocument);

    struct Row {
        const char* name;
        std::wstring text;       // given to every one of the ten texts
        std::wstring expected;   // as an attribute value in the document; empty: attribute left out
    } rows[] = {
        {"ampersand", L"Save & send", L"Save &amp; send"},
        {"angle brackets", L"<b>PDF</b>", L"&lt;b&gt;PDF&lt;/b&gt;"},
        {"double quote", L"Say \"PDF\"", L"Say &quot;PDF&quot;"},
        {"apostrophe needs nothing", L"l'PDF", L"l'PDF"},
        {"an entity already written stays literal text", L"&amp;", L"&amp;amp;"},
        {"empty: attribute left out", L"", L""},
        {"longest text of a 260 buffer", std::wstring(259, L'W'), std::wstring(259, L'W')},
        {"long and escaped, beyond 1999 in all", std::wstring(259, L'&'), [] {
             // The escaped form is built by repetition: 259 ampersands become 259 times five
             // characters, 1295 in all. With ten such texts the document gets about 13000
             // characters, far more than the 1999 the size check below asks for.
             std::wstring s;
             for (int i = 0; i < 259; ++i) s += L"&amp;";
             return s;
         }()},
    };
    for (const Row& row : rows) {
        CRibbonTexts t;
        // All ten fields are listed by address so that one assignment reaches each of them. A text
        // added to CRibbonTexts has to be added here and in the next test, and the label and tip
        // counts below change with it.
        for (std::wstring* s : {&t.tabLabel, &t.groupLabel, &t.createPdfLabel, &t.createPdfTip, &t.emailLabel,
                                &t.emailTip, &t.settingsLabel, &t.settingsTip, &t.docInfoLabel, &t.docInfoTip})
            *s = row.text;
        std::wstring document = BuildRibbonDocument(t);
        CReadRibbon read;
        std::string error;
        ASSERT_TRUE(ReadRibbonDocument(document, &read, &error)) << row.name << ": " << error;
        EXPECT_EQ(CheckCustomUiRules(read), "") << row.name;
        // The root's end tag has 11 characters. Finding it as the very end shows that a long
        // document was not cut off and that nothing follows the root.
        EXPECT_EQ(document.substr(document.size() - 11), L"</customUI>") << row.name;
        int labels = 0, tips = 0;
        for (const CRibbonElement* e : read.elements) {
            bool found = false;
            std::wstring label = AttributeText(*e, L"label", &found);
            if (found) {
                ++labels;
                EXPECT_EQ(label, row.text) << row.name << " in " << Utf8(e->name);
            }
            AttributeText(*e, L"screentip", &found);
            if (found) ++tips;
        }
        // Six elements carry a label: the tab, the group, three buttons and the check box. The
        // last four of them carry a screentip as well. When the text is empty each of these
        // attributes is left out, so both counts are 0.
        EXPECT_EQ(labels, row.text.empty() ? 0 : 6) << row.name;
        EXPECT_EQ(tips, row.text.empty() ? 0 : 4) << row.name;
        if (!row.expected.empty()) {
            // The reader has already resolved the entities, so the escaping itself can be seen in
            // the raw text alone. For the text "&amp;" this finds "&amp;amp;", which shows that
            // existing entities are not taken over as markup.
            EXPECT_NE(document.find(L"label=\"" + row.expected + L"\""), std::wstring::npos) << row.name;
        } else {
            EXPECT_EQ(document.find(L"=\"\""), std::wstring::npos) << row.name << ": no empty attribute";
        }
        // Without any escaping the ten texts of 259 characters already come to 2590, so a limit of
        // 1999 characters anywhere in the builder would fail this check.
        if (row.text.size() == 259) { EXPECT_GT(document.size(), 1999u) << row.name << ": not cut"; }
    }
}

// Whatever a translation holds, the document stays XML 1.0: units that XML
// does not allow are left out, a supplementary character is kept whole.
TEST(RibbonDocumentTest, CharactersXmlDoesNotAllowAreLeftOut) {
    // wchar_t has 16 bits on Windows, so the character takes two units. 0xD83D gives 0x3D and
    // 0xDE00 gives 0x200 as offsets; 0x3D times 0x400 plus 0x200 plus 0x10000 is 0x1F600.
    const std::wstring grin = L"\xD83D\xDE00";   // U+1F600
    struct Row {
        const char* name;
        const wchar_t* file;     // name of the saved document
        // Some rows join two literals on purpose. A hexadecimal escape takes in every hexadecimal
        // digit that follows, so an "e" or "b" directly behind it would become part of the number.
        // The row with a NUL gives its length of 3 explicitly, because construction from the bare
        // literal would stop after the "a".
        std::wstring text;       // given to every one of the ten texts
        std::wstring shown;      // the attribute value as read back; empty: attribute left out
    } rows[] = {
        {"C0 control", L"c0_control", std::wstring(L"Zarvo\x01") + L"PDF", L"ZarvoPDF"},
        {"every C0 control but tab, line feed and carriage return",
         L"c0_all", [] {
             std::wstring s = L"<";
             // Starts at 1 because NUL has a row of its own. Of the 31 values up to 0x1F, tab,
             // line feed and carriage return are allowed by XML and skipped, which leaves 28
             // controls between the two angle brackets. The brackets make sure that something
             // remains to be shown.
             for (wchar_t c = 1; c < 0x20; ++c)
                 if (c != 0x9 && c != 0xA && c != 0xD) s += c;
             return s + L">";
         }(),
         L"<>"},
        {"NUL inside the text", L"nul", std::wstring(L"a\0b", 3), L"ab"},
        {"lone high surrogate", L"lone_high", std::wstring(L"PDF\xD800") + L"erstellen", L"PDFerstellen"},
        {"lone low surrogate", L"lone_low", std::wstring(L"PDF\xDC00") + L"erstellen", L"PDFerstellen"},
        {"halves in the wrong order", L"reversed_pair", std::wstring(L"a\xDE00\xD83D") + L"b", L"ab"},
        {"U+FFFE and U+FFFF", L"nonchar", std::wstring(L"Ein\xFFFE") + L"stellungen\xFFFF", L"Einstellungen"},
        {"a supplementary character is kept", L"supplementary", L"PDF " + grin, L"PDF " + grin},
        {"a high surrogate last, its partner cut off", L"cut_pair", std::wstring(258, L'W') + L"\xD83D",
         std::wstring(258, L'W')},
        {"nothing but controls: attribute left out", L"only_controls", L"\x01\x02\xFFFE\xD800", L""},
        {"reserved and forbidden together", L"mixed", std::wstring(L"A\x01&\xD800<") + L"B", L"A&<B"},
        {"allowed neighbours of the forbidden ranges", L"edges", std::wstring(L" \xD7FF\xE000\xFFFD\x7F"),
         std::wstring(L" \xD7FF\xE000\xFFFD\x7F")},
    };
    for (const Row& row : rows) {
        CRibbonTexts t;
        for (std::wstring* s : {&t.tabLabel, &t.groupLabel, &t.createPdfLabel, &t.createPdfTip, &t.emailLabel,
                                &t.emailTip, &t.settingsLabel, &t.settingsTip, &t.docInfoLabel, &t.docInfoTip})
            *s = row.text;
        std::wstring document = BuildRibbonDocument(t);
        // Each document is also kept on disk under its row's name, such as object_c0_control. The
        // file names therefore have to differ from row to row, or a later document would replace
        // an earlier one.
        EXPECT_TRUE(SaveForXmllint(FromUnixPath(ZVR_RIBBON_DOCUMENTS), std::wstring(L"object_") + row.file, document))
            << row.name;
        CReadRibbon read;
        std::string error;
        ASSERT_TRUE(ReadRibbonDocument(document, &read, &error)) << row.name << ": " << error;
        EXPECT_EQ(CheckCustomUiRules(read), "") << row.name;
        int labels = 0, tips = 0;
        for (const CRibbonElement* e : read.elements) {
            bool hasLabel = false, hasTip = false;
            std::wstring label = AttributeText(*e, L"label", &hasLabel);
            std::wstring tip = AttributeText(*e, L"screentip", &hasTip);
            // Text and tip are compared with shown, not with the text put in: forbidden units
            // vanish without a replacement character, and what stood on either side of them moves
            // together.
            if (hasLabel) {
                ++labels;
                EXPECT_EQ(label, row.shown) << row.name << " in " << Utf8(e->name);
            }
            if (hasTip) {
                ++tips;
                EXPECT_EQ(tip, row.shown) << row.name << " in " << Utf8(e->name);
            }
        }
        // The emptiness of the filtered text decides, not that of the input. The row made of
        // nothing but forbidden units goes in with four units, comes out with none, and so has to
        // lose its attributes just as an empty text does.
        EXPECT_EQ(labels, row.shown.empty() ? 0 : 6) << row.name;
        EXPECT_EQ(tips, row.shown.empty() ? 0 : 4) << row.name;
    }
}

// Three texts of different kinds are emptied in one document: a button's label, another button's
// tip and the tab's label. The expected fragments show that each attribute goes together with its
// leading blank, while the neighbouring attribute and the untouched Settings button keep theirs.
TEST(RibbonDocumentTest, OnlyTheEmptyTextsAreLeftOut) {
    CRibbonTexts t = FetchRibbonTexts();
    t.createPdfLabel.clear();
    t.emailTip.clear();
    t.tabLabel.clear();
    std::wstring document = BuildRibbonDocument(t);
    CReadRibbon read;
    std::string error;
    ASSERT_TRUE(ReadRibbonDocument(document, &read, &error)) << error;
    EXPECT_EQ(CheckCustomUiRules(read), "");
    EXPECT_NE(document.find(L"<tab id=\"ZarvoTab\"> "), std::wstring::npos);
    EXPECT_NE(document.find(L"image=\"IDB_BITMAP1\" screentip=\"Convert the current document to PDF \" /> "),
              std::wstring::npos);
    EXPECT_NE(document.find(L"image=\"IDB_BITMAP5\" label=\"Create and email\" /> "), std::wstring::npos);
    EXPECT_NE(document.find(L"label=\"Settings\" screentip=\"Set BriskenPDF printer properties\" /> "),
              std::wstring::npos);
}

// ---------------------------------------------------------------------------
// Callbacks by name, as the host calls them.

// The check every ribbon test above relies on refuses each kind of document
// the add-in must never give the host: read by the host's reader, judged by
// its rules and by the form the add-in writes.
TEST(RibbonDocumentTest, TheTestsCheckRefusesWhatTheHostOrOldOfficeWouldNot) {
    // The rows below put one fragment each between these two parts. Apart from the rows that bring
    // a root of their own, the frame itself is acceptable, so a refusal has to come from the
    // fragment.
    const std::wstring open = L"<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\">";
    const std::wstring close = L"</customUI>";
    struct Row {
        const char* name;
        std::wstring document;
        // Separates the two stages of the check. A row marked false must fail in the reader, and a
        // row marked true must get through the reader and be refused by the rules; a refusal at
        // the wrong stage fails the test even if the document is refused.
        bool readable;          // false: the reader refuses it; true: it reads, the rules refuse it
        const char* message;    // part of what is reported
    } rows[] = {
        // What the reader refuses.
        {"C0 control", open + L"<tab id=\"T\" label=\"a\x01\"/>" + close, false, "U+0001 is not an XML 1.0 character"},
        {"U+FFFF", open + L"<tab id=\"T\" label=\"\xFFFF\"/>" + close, false, "U+FFFF is not an XML 1.0 character"},
        {"lone surrogate", open + L"<tab id=\"T\" label=\"\xD800x\"/>" + close, false, "U+D800 outside a surrogate pair"},
        {"reference to a control", open + L"<tab id=\"T\" label=\"&#x1;\"/>" + close, false, "bad character reference"},
        {"reference to a surrogate", open + L"<tab id=\"T\" label=\"&#55296;\"/>" + close, false,
         "bad character reference"},
        {"bare ampersand", open + L"<tab id=\"T\" label=\"A & B\"/>" + close, false, "bad reference"},
        {"unknown entity", open + L"<tab id=\"T\" label=\"&nbsp;\"/>" + close, false, "unknown entity &nbsp;"},
        {"raw < in a value", open + L"<tab id=\"T\" label=\"<\"/>" + close, false, "'<' in the value of label"},
        {"unquoted value", open + L"<tab id=T/>" + close, false, "quoted value expected for id"},
        {"attribute twice", open + L"<tab id=\"T\" id=\"U\"/>" + close, false, "attribute id given twice"},
        {"attribute without =", open + L"<tab id/>" + close, false, "'=' expected after id"},
        {"attributes run together", open + L"<tab id=\"T\"label=\"x\"/>" + close, false,
         "blank expected before an attribute"},
        {"unbalanced end tag", open + L"<tabs></tab>" + close, false, "end tag tab does not close tabs"},
        {"unclosed element", open + L"<tabs>", false, "end tag of tabs missing"},
        {"second root", open + close + L"<customUI/>", false, "content after the root element"},
        {"no root", L"  ", false, "no root element"},
        // What the rules refuse.
        {"text between elements", open + L"<tabs>x</tabs>" + close, true, "tabs: text in its content"},
        {"id twice", open + L"<tab id=\"T\"/><tab id=\"T\"/>" + close, true, "id T used twice"},
        {"empty label", open + L"<tab id=\"T\" label=\"\"/>" + close, true, "tab label: 0 characters"},
        {"screentip too long", open + L"<button id=\"B\" screentip=\"" + std::wstring(1025, L'x') + L"\"/>" + close, true,
         "button screentip: 1025 characters"},
        {"size neither normal nor large", open + L"<button id=\"B\" size=\"huge\"/>" + close, true,
         "huge is not normal or large"},
        {"root not customUI", L"<ribbon xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\"/>", true,
         "root element is ribbon, not customUI"},
        {"another namespace", L"<customUI xmlns=\"urn:other\"/>", true, "not the namespace of 2006/01"},
        // Newer Office reads these, Office 2007 does not: the add-in writes neither.
        {"the namespace of 2009", L"<customUI xmlns=\"http://schemas.microsoft.com/office/2009/07/customui\"/>", true,
         "not the namespace of 2006/01"},
        {"a prefixed root", L"<mso:customUI xmlns:mso=\"http://schemas.microsoft.com/office/2006/01/customui\"/>", true,
         "root is mso:customUI, not an unprefixed customUI"},
    };
    for (const Row& row : rows) {
        CReadRibbon read;
        std::string error;
        bool readable = ReadRibbonDocument(row.document, &read, &error);
        ASSERT_EQ(readable, row.readable) << row.name << ": " << error;
        // The message comes from the stage that refused the document. It is searched for a part of
        // the wording, so a document refused for some other reason than its row's is noticed.
        std::string reported = readable ? CheckCustomUiRules(read) : error;
        EXPECT_NE(reported.find(row.message), std::string::npos) << row.name << ": " << reported;
    }
    // A document of the add-in's form passes.
    CReadRibbon read;
    std::string error;
    // The counter-check: with refusals alone, a check that refuses everything would pass too. The
    // four elements are customUI, ribbon, tabs and tab.
    ASSERT_TRUE(ReadRibbonDocument(open + L"<ribbon><tabs><tab id=\"T\" label=\"x\"/></tabs></ribbon>" + close, &read, &error))
        << error;
    EXPECT_EQ(CheckCustomUiRules(read), "");
    EXPECT_EQ(read.elements.size(), 4u);
}

// The names are what the ribbon document and the host use; the numbers are fixed in the interface.
// Their order in the array is that of the identifiers, so a new callback belongs at the end of the
// list.
TEST_F(AddinObjectTest, EveryCallbackNameResolvesToItsNumber) {
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    const wchar_t* names[] = {L"OnClickMenuButton",       L"GetImage",
                              L"GetImage1",               L"GetImage2",
                              L"OnClickSettingButton",    L"OnClickEmailButton",
                              L"OnClickCheckBoxLinkInit", L"OnClickCheckBoxLink",
                              L"OnClickCheckBoxBookmarkInit", L"OnClickCheckBoxBookmark",
                              L"OnClickCheckBoxDocinfoInit",  L"OnClickCheckBoxDocinfo"};
    CNamedCall call{addin};
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(call.Resolve(names[i]), S_OK) << Utf8(names[i]);
        // Array positions start at 0 and dispatch identifiers at 1: OnClickMenuButton is 1 and
        // OnClickCheckBoxDocinfo, the last, is 12.
        EXPECT_EQ(call.id, i + 1) << Utf8(names[i]);
    }
    EXPECT_EQ(call.Resolve(L"OnClickCheckBoxLinkState"), DISP_E_UNKNOWNNAME);
    UINT count = 0;
    EXPECT_EQ(addin->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(addin->GetTypeInfo(0, 0, &info), S_OK);
    BSTR name = nullptr, doc = nullptr;
    // MEMBERID_NIL asks for the description of the interface as a whole and not of one member. The
    // two null pointers leave out the help context and help file, and the caller frees the strings
    // it does take.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::wstring(name), L"IZvrExcelAddin");
    EXPECT_EQ(std::wstring(doc), L"IZvrExcelAddin Interface");
    SysFreeString(name);
    SysFreeString(doc);
    info->Release();
    addin->Release();
}

// The host interfaces are described by type information of their own,
// which names them and their members as the host does; the registered
// library describes the add-in's own interface only.
TEST_F(AddinObjectTest, HostInterfacesAreDescribedByTheirOwnTypeInformation) {
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    struct Row {
        const char* name;
        IID iid;
        const wchar_t* typeName;
        // The position in the list gives the identifier that is asked for, so the order is part of
        // what is checked: OnConnection must be 1 and OnBeginShutdown 5.
        std::vector<std::wstring> members;   // dispatch identifiers 1, 2, ...
    } rows[] = {
        {"_IDTExtensibility2", ExcelIds::IID__IDTExtensibility2, L"_IDTExtensibility2",
         {L"OnConnection", L"OnDisconnection", L"OnAddInsUpdate", L"OnStartupComplete", L"OnBeginShutdown"}},
        {"IRibbonExtensibility", ExcelIds::IID_IRibbonExtensibility, L"IRibbonExtensibility", {L"GetCustomUI"}},
    };
    for (const Row& row : rows) {
        IDispatch* part = Query<IDispatch>(addin, row.iid);
        ASSERT_NE(part, nullptr) << row.name;
        UINT count = 0;
        EXPECT_EQ(part->GetTypeInfoCount(&count), S_OK) << row.name;
        EXPECT_EQ(count, 1u) << row.name;
        ITypeInfo* info = nullptr;
        // Each part has one type description at index 0, in line with the count of 1, so index 1
        // has to be refused with the error meant for it.
        EXPECT_EQ(part->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX) << row.name;
        ASSERT_EQ(part->GetTypeInfo(0, 0, &info), S_OK) << row.name;
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK) << row.name;
        EXPECT_TRUE(IsEqualIID(attributes->guid, row.iid)) << row.name;
        // The attribute block belongs to the type information and must be given back through the
        // same object, before that object is released.
        info->ReleaseTypeAttr(attributes);
        for (size_t i = 0; i < row.members.size(); ++i) {
            BSTR name = nullptr;
            UINT names = 0;
            // The buffer has room for one name, so the member's own name comes back and the names
            // of its parameters are left out.
            EXPECT_EQ(info->GetNames(static_cast<MEMBERID>(i + 1), &name, 1, &names), S_OK) << row.name;
            EXPECT_EQ(std::wstring(name ? name : L""), row.members[i]) << row.name << " member " << i + 1;
            SysFreeString(name);
        }
        BSTR typeName = nullptr;
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(std::wstring(typeName), row.typeName) << row.name;
        SysFreeString(typeName);
        info->Release();
        part->Release();
    }
    // The module's first library, the one that is registered.
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(GetModuleHandleW(nullptr), path, MAX_PATH), 0u);
    ITypeLib* registered = nullptr;
    // REGKIND_NONE loads the library without writing anything to the registry, so the test leaves
    // the machine's registration as it was. A path without a resource number opens the module's
    // first type library.
    ASSERT_EQ(LoadTypeLibEx(path, REGKIND_NONE, &registered), S_OK);
    std::vector<std::wstring> described;
    for (UINT i = 0; i < registered->GetTypeInfoCount(); ++i) {
        BSTR name = nullptr;
        registered->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr);
        described.push_back(name ? name : L"");
        SysFreeString(name);
    }
    // Compares the order and the number of entries as well as the names. A host interface added to
    // this library would make the list longer and fail here.
    EXPECT_EQ(described, (std::vector<std::wstring>{L"IZvrExcelAddin", L"IZvrAutomation", L"ZvrExcelAddin"}));
    registered->Release();
    addin->Release();
}

TEST_F(AddinObjectTest, MalformedDispatchCallsAreRefusedOnEveryPart) {
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    IDispatch* connection = nullptr;
    IDispatch* ribbon = nullptr;
    // Stored as IDispatch pointers although another interface was asked for. Each of the three
    // parts has IDispatch methods of its own, reached through its own table, so each has to be
    // tried separately.
    ASSERT_EQ(addin->QueryInterface(ExcelIds::IID__IDTExtensibility2, reinterpret_cast<void**>(&connection)), S_OK);
    ASSERT_EQ(addin->QueryInterface(ExcelIds::IID_IRibbonExtensibility, reinterpret_cast<void**>(&ribbon)), S_OK);
    struct Part {
        const char* name;
        IDispatch* dispatch;
        // The member has to be one with parameters, since the malformed blocks are about
        // arguments. The number is counted within the part it belongs to; 1 and 2 mean something
        // else on another interface.
        DISPID member;   // a method that takes arguments
    } parts[] = {
        {"IZvrExcelAddin", addin, 11},   // OnClickCheckBoxDocinfoInit
        {"_IDTExtensibility2", connection, 2},   // OnDisconnection
        {"IRibbonExtensibility", ribbon, 1},     // GetCustomUI
    };
    VARIANT arg;
    V_VT(&arg) = VT_I4;
    V_I4(&arg) = 0;
    DISPID named = 0;
    struct Row {
        const char* name;
        // The fields are the arguments, the identifiers of named arguments, the number of
        // arguments and the number of names. Each bad row has a count that does not fit the
        // pointers or the other count, for example 2 arguments with a null array.
        DISPPARAMS params;
        bool nullParams;
    } rows[] = {
        {"no parameter block", {}, true},
        {"arguments counted but not given", {nullptr, nullptr, 2, 0}, false},
        {"named arguments counted but not given", {&arg, nullptr, 1, 1}, false},
        {"more names than arguments", {&arg, &named, 0, 1}, false},
    };
    for (const Part& part : parts) {
        for (Row& row : rows) {
            VARIANT result;
            VariantInit(&result);
            UINT argError = 0;
            HRESULT hr = part.dispatch->Invoke(part.member, IID_NULL, 0, DISPATCH_METHOD,
                                               row.nullParams ? nullptr : &row.params, &result, nullptr, &argError);
            // Any failure code will do, as the error may come from different layers. What matters
            // is that the call returns with an error and leaves the result empty, so the caller
            // has nothing to clear.
            EXPECT_TRUE(FAILED(hr)) << part.name << ", " << row.name << ": " << Hex(hr);
            EXPECT_EQ(V_VT(&result), VT_EMPTY) << part.name << ", " << row.name;
        }
        DISPID id = 0;
        LPOLESTR nullName = nullptr;
        EXPECT_TRUE(FAILED(part.dispatch->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id))) << part.name << ": no names";
        EXPECT_TRUE(FAILED(part.dispatch->GetIDsOfNames(IID_NULL, &nullName, 1, 0, &id))) << part.name << ": a null name";
        LPOLESTR name = const_cast<LPOLESTR>(L"GetCustomUI");
        EXPECT_TRUE(FAILED(part.dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, nullptr))) << part.name << ": no ids";
    }
    // The document information option still has its starting value of 1.
    EXPECT_EQ(ReportedOptions(addin).docInfo, 1) << "no refused call ran";
    connection->Release();
    ribbon->Release();
    EXPECT_EQ(addin->Release(), 0u);
}

// The object is never connected here, so it has no application to work on. The three button
// callbacks have to answer S_OK all the same, and the final count shows that they gave back
// whatever they took on the control.
TEST_F(AddinObjectTest, ButtonCallbacksAnswerSuccess) {
    auto fake = CFakeExcel::FromText(L"[application]\nversion = 16.0\n");
    ASSERT_TRUE(fake);
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    const struct {
        const wchar_t* callback;
        const wchar_t* control;
    } rows[] = {
        {L"OnClickMenuButton", L"ZarvoButton"},
        {L"OnClickEmailButton", L"ZarvoEmail"},
        {L"OnClickSettingButton", L"ZarvoSetting"},
    };
    CNamedCall call{addin};
    for (const auto& row : rows) {
        IDispatch* control = fake->CreateRibbonControl(row.control);
        ASSERT_EQ(call.Resolve(row.callback), S_OK) << Utf8(row.callback);
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(call.Call({DispatchArg(control)}, &result), S_OK) << Utf8(row.callback);
        control->Release();
    }
    addin->Release();
    EXPECT_EQ(fake->OutstandingReferences(), 0);
}

TEST_F(AddinObjectTest, CheckBoxCallbacksReportAndToggleTheirOption) {
    CSettingsFileGuard settings;
    auto fake = CFakeExcel::FromText(L"[application]\nversion = 16.0\n");
    ASSERT_TRUE(fake);
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    IDispatch* control = fake->CreateRibbonControl(L"CheckBox3");
    struct Row {
        const wchar_t* init;
        const wchar_t* action;
        // A pointer to the option's field, so that one loop body can serve all three check boxes
        // and read the option that belongs to its row.
        int CReportedOptions::*option;
    } rows[] = {
        {L"OnClickCheckBoxLinkInit", L"OnClickCheckBoxLink", &CReportedOptions::link},
        {L"OnClickCheckBoxBookmarkInit", L"OnClickCheckBoxBookmark", &CReportedOptions::bookmark},
        {L"OnClickCheckBoxDocinfoInit", L"OnClickCheckBoxDocinfo", &CReportedOptions::docInfo},
    };
    CNamedCall init{addin}, action{addin};
    for (const Row& row : rows) {
        ASSERT_EQ(init.Resolve(row.init), S_OK);
        ASSERT_EQ(action.Resolve(row.action), S_OK);
        // Read from the object and not written into the table, because the options start
        // differently: links and document information with 1, bookmarks with 0.
        const int start = ReportedOptions(addin).*row.option;
        for (int round = 0; round < 3; ++round) {
            VARIANT pressed;
            VariantInit(&pressed);
            ASSERT_EQ(init.Call({DispatchArg(control)}, &pressed), S_OK) << Utf8(row.init);
            ASSERT_EQ(V_VT(&pressed), VT_BOOL) << Utf8(row.init);
            // Follows the toggling over three rounds. For links, which start at 1, the box shows
            // 1, 0, 1 and the toggle leaves 0, 1, 0; for bookmarks both series are inverted. The
            // third round shows that the state does not stick after going back once.
            EXPECT_EQ(V_BOOL(&pressed), (round % 2 == 0 ? start : 1 - start) ? VARIANT_TRUE : VARIANT_FALSE)
                << Utf8(row.init) << " round " << round;
            // The host passes the new state; the add-in inverts its own.
            VARIANT result;
            VariantInit(&result);
            ASSERT_EQ(action.Call({DispatchArg(control), BoolArg(V_BOOL(&pressed) == VARIANT_FALSE)}, &result), S_OK)
                << Utf8(row.action);
            const CReportedOptions now = ReportedOptions(addin);
            EXPECT_EQ(now.*row.option, round % 2 == 0 ? 1 - start : start) << Utf8(row.action) << " round " << round;
            // Each change is in the settings file at once, all three options
            // in the store's form.
            std::string bytes;
            ASSERT_TRUE(ReadFileBytes(settings.Path(), &bytes)) << Utf8(row.action) << " round " << round;
            // SettingsFileOf takes bookmark, document information, link: the order of the
            // attributes in the file, not that of CReportedOptions. Comparing all bytes also shows
            // that toggling one option leaves the other two as they were.
            EXPECT_EQ(bytes, SettingsFileOf(now.bookmark, now.docInfo, now.link)) << Utf8(row.action) << " round " << round;
        }
    }
    EXPECT_EQ(addin->OnClickCheckBoxDocinfoInit(control, nullptr), E_POINTER);
    control->Release();
    addin->Release();

    // Anything but 0 in the settings file counts as set and toggles to 0.
    ASSERT_TRUE(WriteFileBytes(settings.Path(), "<ZVCreatorData><Excel Bookmark=\"7\" DocInfo=\"7\" Link=\"7\"/>\r\n</ZVCreatorData>\r\n"));
    // Each row needs a new object, because the options are read from the file at connection and
    // the previous object has already changed its own.
    for (const Row& row : rows) {
        addin = NewAddin();
        ASSERT_NE(addin, nullptr);
        ASSERT_EQ(ConnectAddin(addin, fake->Application()), S_OK);
        // The 7 in the file must come out as 1. If the raw number were kept, a toggle that
        // computes 1 minus the value would give -6; the expected value after the toggle is 0.
        EXPECT_EQ(ReportedOptions(addin).*row.option, 1) << Utf8(row.init);
        control = fake->CreateRibbonControl(L"CheckBox3");
        // The helper still points at the object of the previous round, which has been released. It
        // has to be given the new one before a name is resolved on it.
        action.dispatch = addin;
        ASSERT_EQ(action.Resolve(row.action), S_OK);
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(action.Call({DispatchArg(control), BoolArg(true)}, &result), S_OK) << Utf8(row.action);
        EXPECT_EQ(ReportedOptions(addin).*row.option, 0) << Utf8(row.action);
        control->Release();
        addin->Release();
        // The toggle has just saved its result, so the file no longer holds the three sevens. It
        // is put back for the next row.
        ASSERT_TRUE(WriteFileBytes(settings.Path(), "<ZVCreatorData><Excel Bookmark=\"7\" DocInfo=\"7\" Link=\"7\"/>\r\n</ZVCreatorData>\r\n"));
    }
    EXPECT_EQ(fake->OutstandingReferences(), 0);
}

// ---------------------------------------------------------------------------
// Pictures.

std::vector<BYTE> BitmapBits(HBITMAP bitmap, BITMAP* info) {
    std::vector<BYTE> bits;
    // Fills info for the caller and tells whether the handle is a bitmap at all. If it is not, the
    // empty vector is returned; the caller checks the dimensions separately, so two empty results
    // are not taken for equal pictures.
    if (!GetObjectW(bitmap, sizeof(BITMAP), info)) return bits;
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = info->bmWidth;
    header.bmiHeader.biHeight = info->bmHeight;
    header.bmiHeader.biPlanes = 1;
    // Asks for 32 bits per pixel whatever the bitmap itself uses. Two bitmaps of different storage
    // formats then give comparable bytes, and rows need no padding.
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    // Four bytes per pixel, so 4096 bytes for a picture of 32 by 32. The first factor is widened
    // before the multiplication to keep the product out of int range limits.
    bits.resize(static_cast<size_t>(info->bmWidth) * info->bmHeight * 4);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, info->bmHeight, bits.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return bits;
}

TEST_F(AddinObjectTest, GetImage2GivesThePicturesOfTheThreeBitmaps) {
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    struct Row {
        const wchar_t* name;
        // The rows with 0 show that the name has to match exactly: lower case, a trailing blank, a
        // missing number, an unknown number and an empty name all find no picture, and the call
        // still succeeds.
        int bitmap;   // 0: no picture
    } rows[] = {
        {L"IDB_BITMAP1", IDB_BITMAP1},  {L"IDB_BITMAP4", IDB_BITMAP4}, {L"IDB_BITMAP5", IDB_BITMAP5},
        {L"idb_bitmap1", 0},            {L"IDB_BITMAP2", 0},           {L"IDB_BITMAP1 ", 0},
        {L"IDB_BITMAP", 0},             {L"", 0},
    };
    CNamedCall call{addin};
    ASSERT_EQ(call.Resolve(L"GetImage2"), S_OK);
    // The pixels of the pictures found so far. Each new one is compared with them, so two names
    // that lead to the same picture are noticed.
    std::vector<std::vector<BYTE>> seen;
    for (const Row& row : rows) {
        BSTR name = SysAllocString(row.name);
        VARIANT arg, result;
        V_VT(&arg) = VT_BSTR;   // the host passes the name by value
        V_BSTR(&arg) = name;
        VariantInit(&result);
        ASSERT_EQ(call.Call({arg}, &result), S_OK) << Utf8(row.name);
        if (row.bitmap == 0) {
            // Two forms count as no picture: an empty result, or an object result that holds null.
            // Either leaves the host without a picture, so the test does not insist on one.
            EXPECT_TRUE(V_VT(&result) == VT_EMPTY || (V_VT(&result) == VT_DISPATCH && !V_DISPATCH(&result)))
                << Utf8(row.name) << ": no picture";
            VariantClear(&result);
            SysFreeString(name);
            continue;
        }
        ASSERT_EQ(V_VT(&result), VT_DISPATCH) << Utf8(row.name);
        ASSERT_NE(V_DISPATCH(&result), nullptr) << Utf8(row.name);
        // Usable through IDispatch, as the host uses it.
        VARIANT type;
        VariantInit(&type);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        ASSERT_EQ(V_DISPATCH(&result)->Invoke(DISPID_PICT_TYPE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &type,
                                              nullptr, nullptr),
                  S_OK)
            << Utf8(row.name);
        // The property may arrive as a shorter integer than the 32-bit field read below, so it is
        // converted first.
        VariantChangeType(&type, &type, 0, VT_I4);
        EXPECT_EQ(V_I4(&type), PICTYPE_BITMAP) << Utf8(row.name);
        IPicture* picture = Query<IPicture>(V_DISPATCH(&result), IID_IPicture);
        ASSERT_NE(picture, nullptr);
        OLE_HANDLE handle = 0;
        ASSERT_EQ(picture->get_Handle(&handle), S_OK);
        BITMAP shown = {}, resource = {};
        // OLE_HANDLE is a 32-bit integer. It is widened to pointer size before it becomes a
        // handle, since a direct cast between the two sizes does not fit in a 64-bit build.
        std::vector<BYTE> bits = BitmapBits(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), &shown);
        EXPECT_EQ(shown.bmWidth, 32) << Utf8(row.name);
        EXPECT_EQ(shown.bmHeight, 32) << Utf8(row.name);
        EXPECT_EQ(shown.bmBitsPixel, 32) << Utf8(row.name);
        // The reference picture, loaded directly from the module's resources. LR_CREATEDIBSECTION
        // keeps the pixels in the resource's own format; otherwise the bitmap would be matched to
        // the display and the comparison could depend on the screen's colour depth.
        HBITMAP original = static_cast<HBITMAP>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(row.bitmap), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(bits, BitmapBits(original, &resource)) << Utf8(row.name) << ": the pixels of bitmap " << row.bitmap;
        DeleteObject(original);
        for (const auto& other : seen) EXPECT_NE(bits, other) << Utf8(row.name) << ": a picture of its own";
        seen.push_back(bits);
        HGDIOBJ bitmapHandle = reinterpret_cast<HGDIOBJ>(static_cast<UINT_PTR>(handle));
        EXPECT_EQ(GetObjectType(bitmapHandle), static_cast<DWORD>(OBJ_BITMAP)) << Utf8(row.name);
        // Both references on the picture have to go, this one and the one in the variant, before
        // the next check. While either is left, the picture still exists and its bitmap with it.
        picture->Release();
        VariantClear(&result);
        // GetObjectType answers 0 for a handle that is no longer valid. This shows that the
        // picture deletes its bitmap itself, so the add-in must not delete it and does not leak it
        // either.
        EXPECT_EQ(GetObjectType(bitmapHandle), 0u) << Utf8(row.name) << ": the picture owned its bitmap and freed it";
        SysFreeString(name);
    }
    IPictureDisp* picture = reinterpret_cast<IPictureDisp*>(1);
    BSTR name = SysAllocString(L"IDB_BITMAP1");
    // GetImage and GetImage1 succeed without a picture even for a name that GetImage2 knows. The
    // out pointer has to be cleared, because a host would otherwise release whatever value it held
    // before.
    EXPECT_EQ(addin->GetImage(&name, &picture), S_OK);
    EXPECT_EQ(picture, nullptr);
    picture = reinterpret_cast<IPictureDisp*>(1);
    EXPECT_EQ(addin->GetImage1(name, &picture), S_OK);
    EXPECT_EQ(picture, nullptr);
    EXPECT_EQ(addin->GetImage2(&name, nullptr), E_POINTER);
    SysFreeString(name);
    addin->Release();
}

// ---------------------------------------------------------------------------
// Connection.

class ConnectionTest : public AddinObjectTest {
protected:
    CSettingsFileGuard m_settings;
    // A connection in legacy mode sets the button faces through the clipboard.
    CSharedStateLock m_clipboard{kClipboardLock};

    // The assertion leaves this helper and not the calling test, as a fatal failure returns from
    // the function it stands in. Where a test must stop as well, the call has to be wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    void WriteSettings(const std::string& bytes) { ASSERT_TRUE(WriteFileBytes(m_settings.Path(), bytes)); }

    // Puts the settings file in place (none when file is null), then makes a
    // new add-in and connects it to an Excel 16 stand-in.
    void ConnectWithSettings(const char* file, std::unique_ptr<CFakeExcel>& fake, IZvrExcelAddin*& addin) {
        // The file has to be in place before the connection, because that is when the options are
        // read. The caller gets one reference on the add-in and has to release it while fake still
        // exists.
        if (file) {
            WriteSettings(file);
        } else {
            DeleteFileW(m_settings.Path().c_str());
        }
        fake = CFakeExcel::FromText(L"[application]\nversion = 16.0\n");
        ASSERT_TRUE(fake);
        addin = NewAddin();
        ASSERT_NE(addin, nullptr);
        ASSERT_EQ(ConnectAddin(addin, fake->Application()), S_OK);
    }
};

// Whether the add-in holds a reference on fake's application.
bool HoldsApplication(const CFakeExcel& fake) { return ReferencesOn(fake, L"_Application") > 0; }

// Whether the connection built the legacy toolbar: it asked for its bar.
bool BuiltLegacyUi(const CFakeExcel& fake) { return !fake.CallsTo(L"_CommandBars.Item").empty(); }

// Fixes the order of destruction in legacy mode, where the add-in holds the most references. The
// host is wrapped in recorders, the toolbar is built and disconnected, and what is released from
// then on is compared label by label.
TEST_F(ConnectionTest, DestructionGivesUpTheModuleLockThenEveryReferenceInOrder) {
    LONG before = ZvrModuleLockCount();
    auto fake = CFakeExcel::FromText(L"[application]\nversion = 11.0\n");
    ASSERT_TRUE(fake);
    // Declared before the add-in is made and still alive when its last reference goes, as the
    // recorders held by the add-in live in it.
    CReleaseRecorder::CLog log;
    IDispatch* application = CReleaseRecorder::Wrap(fake->Application(), "Application", &log);
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    ASSERT_EQ(ConnectAddin(addin, application), S_OK);
    application->Release();   // the add-in holds its own now
    ASSERT_TRUE(BuiltLegacyUi(*fake));
    // The host's connection points let go of the sinks, which keep the object.
    ASSERT_EQ(DisconnectAddin(addin), S_OK);
    // Connection and disconnection fetch objects they need just for a moment, and those are
    // already in the log. Their number marks where the destruction begins, so everything before it
    // is left out of the comparison.
    const size_t builtAndDropped = log.released.size();
    EXPECT_EQ(addin->Release(), 0u);
    const std::vector<std::string> released(log.released.begin() + builtAndDropped, log.released.end());
    const std::string bar = "Application.CommandBars#1.Add#1";
    // Ends in "#" so that the number of the creation can be added. The second button created,
    // Create and email, becomes "Application.CommandBars#1.Add#1.Controls#1.Add#2".
    const std::string button = bar + ".Controls#1.Add#";   // created: Create PDF, Create and email, Settings
    const std::string item = "Application.CommandBars#1.ActiveMenuBar#1.Controls#1.Add#1.Controls#1.Add#";
    // Items created: Create PDF, Create and email, Settings, document information.
    const std::vector<std::string> expected = {
        "Application", item + "4", item + "2", item + "3", item + "1", button + "2", button + "3", button + "1", bar,
    };
    // Nine labels in a fixed order: the application, menu items 4, 2, 3, 1, toolbar buttons 2, 3,
    // 1, and the bar. Since whole lists are compared, a reference given back twice or not at all
    // fails here as well as a changed order.
    EXPECT_EQ(released, expected) << "each held reference given back once, application first, command bar last";
    for (size_t i = builtAndDropped; i < log.locks.size(); ++i) {
        // The object's share in the module count is already gone when the first reference is given
        // back: each entry shows the value from before the object was made, not one more.
        EXPECT_EQ(log.locks[i], before) << log.released[i] << ": the module lock goes before the references";
    }
    EXPECT_EQ(fake->OutstandingReferences(), 0);
}

TEST_F(ConnectionTest, VersionDecidesTheModeAndEveryReferenceIsGivenBack) {
    struct Row {
        // The texts cover how the number before the dot is read. A leading blank, a missing dot
        // and a leading zero all still give 11, while "110.0" does not, so the whole number counts
        // and not its first two digits. Text without a number gives 0.
        const wchar_t* version;
        int32_t major;
    } rows[] = {
        {L"11.0", 11},  // legacy toolbar
        {L"12.0", 12},  {L"14.0", 14}, {L"15.0", 15}, {L"16.0", 16},
        {L"10.0", 10},  // neither ribbon nor toolbar built
        {L"9.0", 9},    {L"Excel", 0}, {L"", 0}, {L" 11.0", 11}, {L"11", 11}, {L"011.0", 11},
        {L"110.0", 110}, {L"1.1", 1},
        {L"99999999999999.0", INT32_MAX},   // saturates, never overflows
    };
    for (const Row& row : rows) {
        auto fake = CFakeExcel::FromText(L"[application]\nversion = 1\n");
        ASSERT_TRUE(fake);
        // Set directly and not through the description text, so that an empty version or one with
        // a leading blank reaches the add-in unchanged.
        fake->SetVersion(row.version);
        IZvrExcelAddin* addin = NewAddin();
        ASSERT_NE(addin, nullptr);
        _IDTExtensibility2* connection = Query<_IDTExtensibility2>(addin, ExcelIds::IID__IDTExtensibility2);
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->OnConnection(fake->Application(), ext_cm_Startup, nullptr, nullptr), S_OK);
        EXPECT_TRUE(HoldsApplication(*fake)) << Utf8(row.version);
        EXPECT_EQ(Gets(*fake, L"_Application.Version").size(), 1u) << Utf8(row.version);
        EXPECT_EQ(Gets(*fake, L"_Application.Version")[0].lcid, 0u) << Utf8(row.version);
        EXPECT_EQ(Gets(*fake, L"_Application.CommandBars").size(), 1u) << Utf8(row.version);
        // Ribbon hosts and old hosts get no toolbar at connection; version
        // 11 is the legacy toolbar's.
        const bool legacy = row.major == 11;
        // The rows differ in this one outcome: 11 alone builds the toolbar. The application, one
        // read of Version and one read of CommandBars are expected for all of them, whatever the
        // number.
        EXPECT_EQ(BuiltLegacyUi(*fake), legacy) << Utf8(row.version);
        if (!legacy) {
            EXPECT_TRUE(fake->CallsTo(L"_CommandBars.Add").empty()) << Utf8(row.version);
            EXPECT_TRUE(fake->CallsTo(L"_CommandBars.Item").empty()) << Utf8(row.version);
        }
        EXPECT_EQ(connection->OnDisconnection(ext_dm_HostShutdown, nullptr), S_OK);
        connection->Release();
        // The command bars are released at the end of the sequence, the
        // application when the object goes (in legacy mode the toolbar's
        // controls stay held too).
        if (legacy) {
            EXPECT_GE(fake->OutstandingReferences(), 1) << Utf8(row.version);
        } else {
            EXPECT_EQ(fake->OutstandingReferences(), 1) << Utf8(row.version);
        }
        // The last reference goes here, and with it everything still held on the host. That is why
        // the outstanding count is checked for 0 after this line, while before it at least 1 was
        // expected.
        EXPECT_EQ(addin->Release(), 0u);
        EXPECT_EQ(fake->OutstandingReferences(), 0) << Utf8(row.version);
        EXPECT_EQ(fake->OverReleases(), 0) << Utf8(row.version);
    }
}

TEST_F(ConnectionTest, FailingHostCallsEndTheSequenceQuietly) {
    // The file holds 0 for document information, the opposite of the starting value 1. The option
    // reported later thus tells whether the file was read at all.
    WriteSettings("<ZVCreatorData><Excel DocInfo=\"0\"/>\r\n</ZVCreatorData>\r\n");
    struct Row {
        const char* name;
        const wchar_t* failing;   // "Interface.Member"
        HRESULT hr;
        // The table follows the connection step by step. A host that answers E_NOINTERFACE still
        // gets its settings read, while any other error in the query ends the connection before
        // that. A failing Version ends it before CommandBars is asked for, so the counts are 1 and
        // 0; a failing CommandBars gives 1 and 1.
        bool application;         // the application held afterwards
        bool settingsRead;
        size_t versionCalls, commandBarCalls;
    } rows[] = {
        {"host that is not Excel", L"_Application.QueryInterface", E_NOINTERFACE, false, true, 0, 0},
        {"query fails otherwise", L"_Application.QueryInterface", E_FAIL, false, false, 0, 0},
        {"query out of memory", L"_Application.QueryInterface", E_OUTOFMEMORY, false, false, 0, 0},
        {"Version fails", L"_Application.Version", E_FAIL, true, true, 1, 0},
        {"CommandBars fails", L"_Application.CommandBars", DISP_E_EXCEPTION, true, true, 1, 1},
    };
    for (const Row& row : rows) {
        auto fake = CFakeExcel::FromText(L"[application]\nversion = 11.0\n");
        ASSERT_TRUE(fake);
        fake->FailCall(row.failing, row.hr);
        IZvrExcelAddin* addin = NewAddin();
        ASSERT_NE(addin, nullptr);
        EXPECT_EQ(ConnectAddin(addin, fake->Application(), ext_cm_AfterStartup), S_OK) << row.name;
        EXPECT_EQ(HoldsApplication(*fake), row.application) << row.name;
        // Links and bookmarks are absent from the file and keep 1 and 0 in all rows. Document
        // information is 0 if the file was read and 1 if not.
        EXPECT_EQ(ReportedOptions(addin), (CReportedOptions{1, 0, row.settingsRead ? 0 : 1})) << row.name;
        EXPECT_FALSE(BuiltLegacyUi(*fake)) << row.name << ": no command bars, no toolbar";
        EXPECT_EQ(Gets(*fake, L"_Application.Version").size(), row.versionCalls) << row.name;
        EXPECT_EQ(Gets(*fake, L"_Application.CommandBars").size(), row.commandBarCalls) << row.name;
        // The ribbon answers whatever the host.
        IRibbonExtensibility* ribbon = Query<IRibbonExtensibility>(addin, ExcelIds::IID_IRibbonExtensibility);
        ASSERT_NE(ribbon, nullptr);
        BSTR xml = nullptr;
        EXPECT_EQ(ribbon->GetCustomUI(nullptr, &xml), S_OK) << row.name;
        EXPECT_EQ(SysStringLen(xml), 916u) << row.name;
        SysFreeString(xml);
        ribbon->Release();
        EXPECT_EQ(DisconnectAddin(addin, ext_dm_UserClosed), S_OK) << row.name;
        EXPECT_EQ(addin->Release(), 0u);
        // A connection that stopped halfway must also give back what it had taken so far, such as
        // the application when Version failed.
        EXPECT_EQ(fake->OutstandingReferences(), 0) << row.name;
    }
}

TEST_F(ConnectionTest, ASecondConnectionReplacesTheApplicationWhateverItsQueryAnswers) {
    struct Row {
        const char* name;
        HRESULT hr;   // the second host's answer to the query; S_OK: it is Excel
        bool held;    // the second application held afterwards
    } rows[] = {
        {"another Excel", S_OK, true},
        {"a host that is not Excel", E_NOINTERFACE, false},
        {"a query that fails", E_FAIL, false},
    };
    for (const Row& row : rows) {
        auto first = CFakeExcel::FromText(L"[application]\nversion = 16.0\n");
        auto second = CFakeExcel::FromText(L"[application]\nversion = 16.0\n");
        ASSERT_TRUE(first && second);
        // Set on the second host alone. The first connection has to succeed so that there is an
        // application to be replaced.
        if (FAILED(row.hr)) second->FailCall(L"_Application.QueryInterface", row.hr);
        IZvrExcelAddin* addin = NewAddin();
        ASSERT_NE(addin, nullptr);
        ASSERT_EQ(ConnectAddin(addin, first->Application()), S_OK) << row.name;
        ASSERT_TRUE(HoldsApplication(*first)) << row.name;
        EXPECT_EQ(ConnectAddin(addin, second->Application(), ext_cm_AfterStartup), S_OK) << row.name;
        // Checked before the add-in is released, so the reference must have been dropped by the
        // second connection itself. This holds for the failing rows too: the add-in then ends up
        // with no application and does not keep the old one.
        EXPECT_EQ(first->OutstandingReferences(), 0) << row.name << ": the earlier application is given back";
        EXPECT_EQ(first->OverReleases(), 0) << row.name;
        EXPECT_EQ(HoldsApplication(*second), row.held) << row.name;
        EXPECT_EQ(addin->Release(), 0u) << row.name;
        EXPECT_EQ(second->OutstandingReferences(), 0) << row.name;
        EXPECT_EQ(second->OverReleases(), 0) << row.name;
    }
}

TEST_F(ConnectionTest, ANullApplicationEndsQuietly) {
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    // Written with 0 so that the file could be noticed if it were read. The option stays at 1,
    // which shows that the connection stops before the settings.
    WriteSettings("<ZVCreatorData><Excel DocInfo=\"0\"/>\r\n</ZVCreatorData>\r\n");
    EXPECT_EQ(ConnectAddin(addin, nullptr), S_OK);
    EXPECT_EQ(ReportedOptions(addin).docInfo, 1) << "no application to ask: the connection ends at once";
    EXPECT_EQ(DisconnectAddin(addin), S_OK);
    addin->Release();
}

TEST_F(ConnectionTest, OtherMethodsAreNotImplemented) {
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    _IDTExtensibility2* connection = Query<_IDTExtensibility2>(addin, ExcelIds::IID__IDTExtensibility2);
    ASSERT_NE(connection, nullptr);
    struct Row {
        const wchar_t* name;
        // A pointer to an interface method, so the call goes through the interface's table as a
        // compiled host would make it. All three methods have the same signature, which lets one
        // loop serve them.
        HRESULT (STDMETHODCALLTYPE _IDTExtensibility2::*method)(SAFEARRAY**);
    } rows[] = {
        {L"OnAddInsUpdate", &_IDTExtensibility2::OnAddInsUpdate},
        {L"OnStartupComplete", &_IDTExtensibility2::OnStartupComplete},
        {L"OnBeginShutdown", &_IDTExtensibility2::OnBeginShutdown},
    };
    SAFEARRAY* none = nullptr;
    for (const Row& row : rows) {
        // Through the vtable, with and without a custom array.
        EXPECT_EQ((connection->*row.method)(nullptr), static_cast<HRESULT>(0x80004001)) << Utf8(row.name);
        // The call before it checks the number itself, this one the named constant; both are the
        // same value. A host may pass no array or a pointer to a null one, and the answer must not
        // depend on it.
        EXPECT_EQ((connection->*row.method)(&none), E_NOTIMPL) << Utf8(row.name);
        // And by name through the interface's IDispatch.
        CNamedCall call{connection};
        ASSERT_EQ(call.Resolve(row.name), S_OK) << Utf8(row.name);
        VARIANT custom;
        // The form in which a SAFEARRAY of variants is passed by reference: the variant holds the
        // address of the caller's array pointer, here one that is null.
        V_VT(&custom) = VT_ARRAY | VT_VARIANT | VT_BYREF;
        V_ARRAYREF(&custom) = &none;
        EXPECT_EQ(call.Call({custom}, nullptr), E_NOTIMPL) << Utf8(row.name);
    }
    connection->Release();
    addin->Release();
}

// The type information decides how the arguments may come: by value or by
// reference, by position or by name, AddInInst null or the host's record.
TEST_F(ConnectionTest, OnConnectionThroughDispatchAsAHostMightCallIt) {
    enum class Way { Positional, ApplicationByReference, NamedInReverse, WithAddInRecord };
    const struct {
        const char* name;
        Way way;
    } rows[] = {
        {"by position", Way::Positional},
        {"the application by reference", Way::ApplicationByReference},
        {"by name, last first", Way::NamedInReverse},
        {"with the host's record of the add-in", Way::WithAddInRecord},
    };
    for (const auto& row : rows) {
        auto fake = CFakeExcel::FromText(L"[application]\nversion = 16.0\n");
        ASSERT_TRUE(fake);
        IZvrExcelAddin* addin = NewAddin();
        ASSERT_NE(addin, nullptr);
        IDispatch* connection = Query<IDispatch>(addin, ExcelIds::IID__IDTExtensibility2);
        ASSERT_NE(connection, nullptr);
        // The method's name comes first and its parameter names after it, as GetIDsOfNames
        // expects. The first identifier is then that of the method, and the other four are the
        // positions 0 to 3 of the parameters.
        const wchar_t* names[] = {L"OnConnection", L"Application", L"ConnectMode", L"AddInInst", L"custom"};
        DISPID ids[5] = {};
        ASSERT_EQ(connection->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(names), 5, 0, ids), S_OK) << row.name;
        EXPECT_EQ(ids[0], 1) << row.name;
        EXPECT_EQ(std::vector<DISPID>(ids + 1, ids + 5), (std::vector<DISPID>{0, 1, 2, 3})) << row.name;

        IDispatch* application = fake->Application();
        // Just one row passes a record of the add-in; the others pass null in that place, which
        // has to be accepted as well. The test owns the record and releases it below.
        IDispatch* record = row.way == Way::WithAddInRecord
                                ? fake->CreateAddInObject(kZvrProgId, L"ZvrExcelAddin Class")
                                : nullptr;
        VARIANT mode, inst, custom, app;
        V_VT(&mode) = VT_I4;
        V_I4(&mode) = ext_cm_Startup;
        V_VT(&inst) = VT_DISPATCH;
        V_DISPATCH(&inst) = record;
        SAFEARRAY* none = nullptr;
        V_VT(&custom) = VT_ARRAY | VT_VARIANT | VT_BYREF;
        V_ARRAYREF(&custom) = &none;
        if (row.way == Way::ApplicationByReference) {
            // The variant holds the address of the local pointer, so that variable has to stay in
            // place until Invoke has returned.
            V_VT(&app) = VT_DISPATCH | VT_BYREF;
            V_DISPATCHREF(&app) = &application;
        } else {
            app = DispatchArg(application);
        }
        // Positional arguments come last first; named ones in the order of their names.
        std::vector<VARIANT> args = {custom, inst, mode, app};
        std::vector<DISPID> named;
        if (row.way == Way::NamedInReverse) {
            args = {custom, inst, mode, app};
            // The name at an index belongs to the argument at the same index, so 3 stands for
            // custom and 0 for the application. The argument array itself can stay as it is for
            // positional use; the names are what changes how it is read.
            named = {3, 2, 1, 0};
        }
        DISPPARAMS params = {args.data(), named.empty() ? nullptr : named.data(), 4, static_cast<UINT>(named.size())};
        UINT argError = 0;
        EXPECT_EQ(connection->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argError), S_OK)
            << row.name;
        EXPECT_EQ(Gets(*fake, L"_Application.Version").size(), 1u) << row.name << ": the application reached it";
        EXPECT_TRUE(HoldsApplication(*fake)) << row.name;

        CNamedCall call{connection};
        ASSERT_EQ(call.Resolve(L"OnConnection"), S_OK);
        // One argument where four are declared: the type information refuses the call before the
        // method runs. The connection made above stays usable, as the disconnection that follows
        // shows.
        EXPECT_EQ(call.Call({DispatchArg(fake->Application())}, nullptr), DISP_E_BADPARAMCOUNT) << row.name;
        ASSERT_EQ(call.Resolve(L"OnDisconnection"), S_OK);
        VARIANT removeMode;
        V_VT(&removeMode) = VT_I4;
        V_I4(&removeMode) = ext_dm_HostShutdown;
        EXPECT_EQ(call.Call({removeMode, custom}, nullptr), S_OK) << row.name;
        // Released before the add-in. The count of 0 at the end then also shows that the add-in
        // did not keep a reference on its record.
        if (record) record->Release();
        connection->Release();
        EXPECT_EQ(addin->Release(), 0u) << row.name;
        EXPECT_EQ(fake->OutstandingReferences(), 0) << row.name;
    }
}

TEST_F(ConnectionTest, DisconnectionInRibbonModeTouchesNeitherRegistryNorHost) {
    auto fake = CFakeExcel::FromText(L"[application]\nversion = 16.0\n");
    ASSERT_TRUE(fake);
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    ASSERT_EQ(ConnectAddin(addin, fake->Application()), S_OK);
    // A toggle made after the last conversion: saved at once, then the file
    // is taken away to see that the disconnection writes none.
    CNamedCall toggle{addin};
    ASSERT_EQ(toggle.Resolve(L"OnClickCheckBoxDocinfo"), S_OK);
    VARIANT result;
    VariantInit(&result);
    // The toggle is called without a control object, so the callback has to work from the option
    // alone.
    ASSERT_EQ(toggle.Call({DispatchArg(nullptr), BoolArg(false)}, &result), S_OK);
    ASSERT_EQ(ReportedOptions(addin).docInfo, 0);
    ASSERT_TRUE(DeleteFileW(m_settings.Path().c_str()));
    // Empties the log after connection and toggle, so that an empty log after the disconnection
    // means that the disconnection itself made no call to the host.
    fake->ClearCalls();
    std::vector<std::wstring> before = SnapshotRegTree(HKEY_CURRENT_USER, L"Software\\Zarvo Software");
    EXPECT_EQ(DisconnectAddin(addin), S_OK);
    EXPECT_EQ(fake->CallLogText(), L"");
    EXPECT_EQ(SnapshotRegTree(HKEY_CURRENT_USER, L"Software\\Zarvo Software"), before);
    EXPECT_FALSE(FileExists(m_settings.Path())) << "the options are not written at disconnection";
    EXPECT_TRUE(HoldsApplication(*fake)) << "the application stays referenced until destruction";
    // A second connection repeats the whole sequence.
    ASSERT_EQ(ConnectAddin(addin, fake->Application(), ext_cm_AfterStartup), S_OK);
    // The log was cleared before the disconnection, so the one read of Version belongs to the
    // second connection. A connection that relied on the version it already knew would leave the
    // count at 0.
    EXPECT_EQ(Gets(*fake, L"_Application.Version").size(), 1u);
    addin->Release();
    EXPECT_EQ(fake->OutstandingReferences(), 0);
}

TEST_F(ConnectionTest, LegacyDisconnectionResetsTheSinkCookies) {
    auto fake = CFakeExcel::FromText(L"[application]\nversion = 11.0\n");
    ASSERT_TRUE(fake);
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(ConnectAddin(addin, fake->Application()), S_OK);
        // The connection advised every sink; the disconnection takes each
        // back, so that the next connection can advise them again.
        EXPECT_EQ(ConnectedSinks(*fake), 7) << "round " << round;
        // Seven sinks: one for each of the three toolbar buttons and the four menu items. They are
        // taken back here, and the second round shows that the same object can advise all seven
        // again.
        EXPECT_EQ(DisconnectAddin(addin), S_OK);
        EXPECT_EQ(ConnectedSinks(*fake), 0) << "round " << round;
        // The call log runs through both rounds, so the count is cumulative: 7 after the first
        // disconnection and 14 after the second. More than that would mean that a connection was
        // taken back twice.
        EXPECT_EQ(fake->CallsTo(L"CommandBarControl.Unadvise").size(), 7u * (round + 1)) << "round " << round;
    }
    addin->Release();
    EXPECT_EQ(fake->OutstandingReferences(), 0);
}

// ---------------------------------------------------------------------------
// The settings file.

TEST_F(ConnectionTest, SettingsAreReadAtConnectionWithDefaultsForAbsentKeys) {
    struct Row {
        const char* name;
        // Each file leaves out something different, and what it leaves out has to take the
        // starting values 1, 0, 1. The rows also show that a section of another name is not used,
        // that the name of the root does not matter, and that unreadable content counts as no
        // settings.
        const char* file;   // null: no file
        int32_t link, bookmark, docInfo;
    } rows[] = {
        {"no file", nullptr, 1, 0, 1},
        {"DocInfo 0 only", "<ZVCreatorData><Excel DocInfo=\"0\"/>\r\n</ZVCreatorData>\r\n", 1, 0, 0},
        {"all three", "<ZVCreatorData><Excel Bookmark=\"1\" DocInfo=\"0\" Link=\"0\"/>\r\n</ZVCreatorData>\r\n", 0, 1, 0},
        {"another section only", "<ZVCreatorData><Word Link=\"0\"/>\r\n</ZVCreatorData>\r\n", 1, 0, 1},
        {"any root name", "<Profile><Excel Bookmark=\"1\"/></Profile>", 1, 1, 1},
        {"not XML at all", "garbage", 1, 0, 1},
    };
    for (const Row& row : rows) {
        std::unique_ptr<CFakeExcel> fake;
        IZvrExcelAddin* addin = nullptr;
        ASSERT_NO_FATAL_FAILURE(ConnectWithSettings(row.file, fake, addin)) << row.name;
        EXPECT_EQ(ReportedOptions(addin), (CReportedOptions{row.link, row.bookmark, row.docInfo})) << row.name;
        std::string after;
        // ReadFileBytes answers whether there is a file, so the comparison says that reading must
        // neither create a missing file nor remove an existing one. The next line adds that the
        // content stays the same, even where keys are absent or the file is not XML.
        EXPECT_EQ(ReadFileBytes(m_settings.Path(), &after), row.file != nullptr) << row.name << ": reading writes nothing";
        if (row.file) { EXPECT_EQ(after, row.file) << row.name; }
        addin->Release();
    }
}

// Options handed over in the companion file are read instead of the
// settings file, which the load deletes; they are kept in the settings file
// at connection, so a later start finds them without any toggle or
// conversion in between.
TEST_F(ConnectionTest, OptionsHandedOverAreKeptInTheSettingsFile) {
    // The companion's name is that of the settings file with its last four characters, the length
    // of an extension such as .xml, replaced by _CS.xml. It lies in the same folder.
    const std::wstring handOver =
        m_settings.Path().substr(0, m_settings.Path().size() - 4) + L"_CS.xml";
    struct Row {
        const char* name;
        const char* file;       // the settings file before; null: none
        const char* handOver;   // the companion file
        const char* after;      // the settings file after connection; null: none
        // Values missing from the hand-over come from the defaults and not from the older file. In
        // the first row the old file has Link 0 and the hand-over no Link, so the result is 1. In
        // the third the hand-over cannot be read: this connection gets Bookmark 0 by default,
        // while the next one finds the 1 that stayed in the settings file.
        int32_t link, bookmark, docInfo;               // at this connection
        int32_t nextLink, nextBookmark, nextDocInfo;   // at the next one, from the settings file
    } rows[] = {
        {"over an older settings file", "<ZVCreatorData><Excel Bookmark=\"0\" DocInfo=\"1\" Link=\"0\"/>\r\n</ZVCreatorData>\r\n",
         "<ZVCreatorData><Excel Bookmark=\"1\" DocInfo=\"0\"/>\r\n</ZVCreatorData>\r\n",
         "<ZVCreatorData><Excel Bookmark=\"1\" DocInfo=\"0\" Link=\"1\"/>\r\n</ZVCreatorData>\r\n", 1, 1, 0, 1, 1, 0},
        {"without a settings file", nullptr, "<ZVCreatorData><Excel Link=\"0\"/>\r\n</ZVCreatorData>\r\n",
         "<ZVCreatorData><Excel Link=\"0\" Bookmark=\"0\" DocInfo=\"1\"/>\r\n</ZVCreatorData>\r\n", 0, 0, 1, 0, 0, 1},
        // A hand-over that does not parse gives the defaults for this
        // connection and leaves the settings file alone.
        {"hand-over not XML", "<ZVCreatorData><Excel Bookmark=\"1\"/>\r\n</ZVCreatorData>\r\n", "garbage",
         "<ZVCreatorData><Excel Bookmark=\"1\"/>\r\n</ZVCreatorData>\r\n", 1, 0, 1, 1, 1, 1},
        {"hand-over not XML, no settings file", nullptr, "garbage", nullptr, 1, 0, 1, 1, 0, 1},
    };
    for (const Row& row : rows) {
        // Written before the connection, which is the moment it is looked for. The helper two
        // lines below touches just the settings file.
        ASSERT_TRUE(WriteFileBytes(handOver, row.handOver)) << row.name;
        std::unique_ptr<CFakeExcel> fake;
        IZvrExcelAddin* addin = nullptr;
        ASSERT_NO_FATAL_FAILURE(ConnectWithSettings(row.file, fake, addin)) << row.name;
        EXPECT_EQ(ReportedOptions(addin), (CReportedOptions{row.link, row.bookmark, row.docInfo})) << row.name;
        // The companion has to be gone even where it could not be parsed. If it stayed, the next
        // start would read it again and ignore what was saved in the meantime.
        EXPECT_FALSE(FileExists(handOver)) << row.name << ": the hand-over is read once";
        std::string bytes;
        EXPECT_EQ(ReadFileBytes(m_settings.Path(), &bytes), row.after != nullptr) << row.name;
        if (row.after) { EXPECT_EQ(bytes, row.after) << row.name; }
        addin->Release();

        // The next start reads the settings file as it was left.
        IZvrExcelAddin* next = NewAddin();
        ASSERT_NE(next, nullptr);
        // A new object on the same host stands for the next start. The first one has been
        // released, so its options can come from the settings file alone.
        ASSERT_EQ(ConnectAddin(next, fake->Application()), S_OK);
        EXPECT_EQ(ReportedOptions(next), (CReportedOptions{row.nextLink, row.nextBookmark, row.nextDocInfo}))
            << row.name << ", next start";
        next->Release();
        EXPECT_EQ(fake->OutstandingReferences(), 0) << row.name;
    }
    // When all rows pass, the load has already removed the file and this does nothing. It matters
    // after a failed expectation, so that no companion stays behind for a later connection to
    // read.
    DeleteFileW(handOver.c_str());
}

TEST_F(ConnectionTest, SaveWritesAllThreeKeysInTheStoreForm) {
    struct Row {
        const char* name;
        const char* file;       // null: no file before
        // Keys already in the file keep their place, and missing ones are added behind them in the
        // order Bookmark, DocInfo, Link. In the second row DocInfo goes from 0 to 1 and stays
        // first; in the third it was absent, starts from its default 1 and is written as 0.
        const char* expected;   // after toggling the check box once
    } rows[] = {
        {"no file before", nullptr,
         "<ZVCreatorData><Excel Bookmark=\"0\" DocInfo=\"0\" Link=\"1\"/>\r\n</ZVCreatorData>\r\n"},
        {"only DocInfo before: the others are appended",
         "<ZVCreatorData><Excel DocInfo=\"0\"/>\r\n</ZVCreatorData>\r\n",
         "<ZVCreatorData><Excel DocInfo=\"1\" Bookmark=\"0\" Link=\"1\"/>\r\n</ZVCreatorData>\r\n"},
        {"other sections are kept",
         "<ZVCreatorData><General PDFVersion=\"17\"/>\r\n<Excel Link=\"0\"/>\r\n</ZVCreatorData>\r\n",
         "<ZVCreatorData><General PDFVersion=\"17\"/>\r\n<Excel Link=\"0\" Bookmark=\"0\" DocInfo=\"0\"/>\r\n"
         "</ZVCreatorData>\r\n"},
    };
    for (const Row& row : rows) {
        std::unique_ptr<CFakeExcel> fake;
        IZvrExcelAddin* addin = nullptr;
        ASSERT_NO_FATAL_FAILURE(ConnectWithSettings(row.file, fake, addin)) << row.name;
        IDispatch* control = fake->CreateRibbonControl(L"CheckBox3");
        CNamedCall toggle{addin};
        ASSERT_EQ(toggle.Resolve(L"OnClickCheckBoxDocinfo"), S_OK);
        VARIANT result;
        VariantInit(&result);
        ASSERT_EQ(toggle.Call({DispatchArg(control), BoolArg(true)}, &result), S_OK);
        // The toggle itself saves; the save of a conversion then writes the
        // same bytes again.
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(m_settings.Path(), &bytes)) << row.name << ": the toggle saved the options";
        EXPECT_EQ(bytes, row.expected) << row.name;
        EXPECT_EQ(static_cast<IZvrExcelAddin*>(g_pAddin), addin);
        // Called on the object itself, since saving is not part of the dual interface used
        // elsewhere in this test; the line above makes sure that the global pointer is the add-in
        // just toggled. A second save with unchanged options must report 1 and leave the bytes
        // alone, so nothing may be appended twice.
        EXPECT_EQ(g_pAddin->SaveAddinSettings(), 1) << row.name;
        ASSERT_TRUE(ReadFileBytes(m_settings.Path(), &bytes)) << row.name;
        EXPECT_EQ(bytes, row.expected) << row.name;
        control->Release();
        addin->Release();
        EXPECT_EQ(fake->OutstandingReferences(), 0) << row.name;
    }
}

}  // namespace
