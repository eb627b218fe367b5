// The host-call layer against the stand-in Excel: what reaches the host (the
// call log), what comes back, and the errors it raises.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Owners.h"
#include "HostIds.h"
#include "HostObject.h"
#include "fake_excel.h"
#include "log_test_support.h"

using namespace ZvrHost;

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

const wchar_t kWorkbook[] = LR"(
[application]
Version = 16.0
[workbook]
FullName = C:\data\Report.xlsx
Saved = yes
[sheet]
Name = Summary
Pages = 3
UsedRange = A1:C5
A1 = Total
[sheet]
Name = Chart1
Kind = chart
)";

class HostLayerTest : public testing::Test {
protected:
    void SetUp() override {
        std::wstring error;
        m_excel = CFakeExcel::FromText(kWorkbook, &error);
        ASSERT_TRUE(m_excel) << Narrow(error);
    }
    void TearDown() override {
        // Every reference the layer took was given back, and none twice.
        EXPECT_EQ(m_excel->OutstandingReferences(), 0);
        EXPECT_EQ(m_excel->OverReleases(), 0);
    }
    CHostObject App() { return CHostObject(m_excel->Application(), IID__Application); }
    CHostObject FirstSheet() {
        CHostObject sheets = App().GetObj(L"ActiveWorkbook", IID__Workbook).GetObj(L"Sheets", IID_Sheets);
        return CHostObject(sheets.GetObj(L"Item", IID_IDispatch, {1}).Dispatch(), IID__Worksheet);
    }
    std::unique_ptr<CFakeExcel> m_excel;
};

TEST_F(HostLayerTest, ReadsVersionByNameWithLocaleZero) {
    EXPECT_EQ(App().GetString(L"Version"), L"16.0");
    auto names = m_excel->CallsTo(L"_Application.Version");
    ASSERT_EQ(names.size(), 2u);   // GetIDsOfNames, then Invoke
    EXPECT_EQ(names[0].kind, L"names");
    EXPECT_EQ(names[1].kind, L"get");
    EXPECT_EQ(names[1].lcid, 0u);
    EXPECT_TRUE(names[1].args.empty());
}

TEST_F(HostLayerTest, FailingCallCarriesResultInterfaceAndMember) {
    struct Row {
        const wchar_t* name;   // what is probed
        const wchar_t* key;    // the call made to fail
        HRESULT hr;
        int nth;
        const IID* iid;        // the interface the error must name
        const wchar_t* member;
        int callsBeforeFailure;   // successful reads before the failing one
    };
    const Row rows[] = {
        {L"every Version read fails", L"_Application.Version", E_FAIL, 0, &IID__Application, L"Version", 0},
        {L"only the second read fails", L"_Application.Version", E_ACCESSDENIED, 2, &IID__Application, L"Version", 1},
        {L"Excel's own error code", L"_Application.Version", static_cast<HRESULT>(0x800A03EC), 0, &IID__Application, L"Version", 0},
        {L"a worksheet member by label", L"_Worksheet[Summary].Name", DISP_E_EXCEPTION, 0, &IID__Worksheet, L"Name", 0},
    };
    // Each failure returned directly and through the exception record, as
    // Excel reports its errors to late-bound callers.
    for (bool asException : {false, true}) {
        for (const Row& row : rows) {
            const char* mode = asException ? " (exception record)" : " (returned)";
            m_excel->ClearFailures();
            m_excel->FailCall(row.key, row.hr, row.nth, asException);
            bool worksheet = row.iid == &IID__Worksheet;
            CHostObject target = worksheet ? FirstSheet() : App();
            for (int i = 0; i < row.callsBeforeFailure; ++i)
                EXPECT_NO_THROW(target.GetString(row.member)) << Narrow(row.name) << mode;
            try {
                target.GetString(row.member);
                ADD_FAILURE() << "no error: " << Narrow(row.name) << mode;
            } catch (const CHostError& e) {
                EXPECT_EQ(e.Result(), row.hr) << Narrow(row.name) << mode;
                EXPECT_TRUE(IsEqualIID(e.Interface(), *row.iid)) << Narrow(row.name) << mode;
                EXPECT_EQ(e.Member(), row.member) << Narrow(row.name) << mode;
            }
        }
    }
}

TEST_F(HostLayerTest, QueryInterfaceFailuresAreTellable) {
    // The chart sheet is a sheet without the worksheet interface.
    CHostObject sheets = App().GetObj(L"ActiveWorkbook", IID__Workbook).GetObj(L"Sheets", IID_Sheets);
    CHostObject chart = sheets.GetObj(L"Item", IID_IDispatch, {2});
    EXPECT_TRUE(CHostObject::QueryOptional(chart.Dispatch(), IID__Worksheet).IsNull());
    try {
        CHostObject strict(chart.Dispatch(), IID__Worksheet);
        ADD_FAILURE() << "a chart sheet answered _Worksheet";
    } catch (const CHostError& e) {
        EXPECT_EQ(e.Result(), E_NOINTERFACE);
        EXPECT_TRUE(IsEqualIID(e.Interface(), IID__Worksheet));
    }
    // Any other failure of the query is an error even for QueryOptional.
    m_excel->FailCall(L"_Application.QueryInterface", E_FAIL);
    try {
        CHostObject::QueryOptional(m_excel->Application(), IID__Application);
        ADD_FAILURE() << "a failing query was taken for success";
    } catch (const CHostError& e) {
        EXPECT_EQ(e.Result(), E_FAIL);
        EXPECT_TRUE(IsEqualIID(e.Interface(), IID__Application));
    }
    m_excel->ClearFailures();
    m_excel->FailCall(L"_Application.QueryInterface", E_NOINTERFACE);
    EXPECT_TRUE(CHostObject::QueryOptional(m_excel->Application(), IID__Application).IsNull());
    try {
        CHostObject none(nullptr, IID__Application);
        ADD_FAILURE() << "a null source was accepted";
    } catch (const CHostError& e) {
        EXPECT_EQ(e.Result(), E_POINTER);
    }
}

TEST(HostLayerNullTest, NullObjectResultThrowsEPointerUnlessAllowed) {
    auto excel = CFakeExcel::FromText(L"[application]\nWorkbooks = none\n");
    ASSERT_TRUE(excel);
    {
        CHostObject app(excel->Application(), IID__Application);
        struct Row {
            const wchar_t* member;   // a member that answers Nothing here
        };
        for (const Row& row : {Row{L"ActiveWorkbook"}, Row{L"Workbooks"}, Row{L"ActiveSheet"}}) {
            try {
                app.GetObj(row.member);
                ADD_FAILURE() << "no error for a null " << Narrow(row.member);
            } catch (const CHostError& e) {
                EXPECT_EQ(e.Result(), E_POINTER);
                EXPECT_TRUE(IsEqualIID(e.Interface(), IID__Application));
            }
            EXPECT_TRUE(app.GetObjOrNull(row.member).IsNull());
        }
        // Calls on an empty object are refused the same way, without a crash.
        CHostObject empty;
        EXPECT_THROW(empty.GetString(L"Version"), CHostError);
    }
    EXPECT_EQ(excel->OutstandingReferences(), 0);
}

TEST_F(HostLayerTest, MissingArgumentsReachTheHostAsParamNotFound) {
    CHostObject used = FirstSheet().GetObj(L"UsedRange", IID_Range);
    std::wstring address = used.GetString(DISPID_Range_Address, {1, 1, xlA1, CHostArg::Missing(), CHostArg::Missing()});
    EXPECT_EQ(address, L"$A$1:$C$5");
    auto calls = m_excel->CallsTo(L"Range.Address");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].args.size(), 5u);
    EXPECT_EQ(calls[0].args[0], L"I4:1");   // declared order, not IDispatch's reversed one
    EXPECT_EQ(calls[0].args[2], L"I4:1");
    EXPECT_EQ(calls[0].args[3], L"missing");
    EXPECT_EQ(calls[0].args[4], L"missing");
    // Relative references are the host's to produce.
    EXPECT_EQ(used.GetString(DISPID_Range_Address, {false, false}), L"A1:C5");
    // A required argument passed as missing is refused by the host.
    try {
        FirstSheet().GetObj(L"Range", IID_Range, {CHostArg::Missing()});
        ADD_FAILURE() << "missing required argument accepted";
    } catch (const CHostError& e) {
        EXPECT_EQ(e.Result(), DISP_E_PARAMNOTOPTIONAL);
    }
}

TEST_F(HostLayerTest, PutUsesTheNamedPropertyPutArgument) {
    CHostObject book = App().GetObj(L"ActiveWorkbook", IID__Workbook);
    ASSERT_TRUE(m_excel->WorkbookSaved());
    book.Put(L"Saved", false);
    EXPECT_FALSE(m_excel->WorkbookSaved());
    EXPECT_FALSE(book.GetBool(L"Saved"));
    auto puts = m_excel->CallsTo(L"_Workbook.Saved");
    ASSERT_FALSE(puts.empty());
    EXPECT_EQ(puts[1].kind, L"put");
    EXPECT_EQ(puts[1].args, std::vector<std::wstring>{L"BOOL:0"});

    // A put without DISPID_PROPERTYPUT is not a put to the host.
    VARIANT value;
    value.vt = VT_BOOL;
    value.boolVal = VARIANT_TRUE;
    DISPPARAMS params = {&value, nullptr, 1, 0};
    DISPID saved = book.Resolve(L"Saved");
    EXPECT_EQ(book.Dispatch()->Invoke(saved, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
              DISP_E_PARAMNOTOPTIONAL);
    EXPECT_FALSE(m_excel->WorkbookSaved());
}

TEST_F(HostLayerTest, FixedNumbersNeedNoNameLookup) {
    CHostObject sheet = FirstSheet();
    CHostObject setup = sheet.GetObj(L"PageSetup", IID_PageSetup);
    CHostObject pages = setup.GetObj(DISPID_PageSetup_Pages, IID_Pages);
    EXPECT_EQ(pages.GetLong(DISPID_Pages_Count), 3);
    CHostObject a1 = sheet.GetObj(L"Range", IID_Range, {L"A1"});
    EXPECT_EQ(a1.GetString(DISPID_Range_Text), L"Total");
    EXPECT_EQ(a1.GetString(DISPID_Range_Address, {1, 1, xlA1}), L"$A$1");
    for (const wchar_t* key : {L"PageSetup.Pages", L"Pages.Count", L"Range.Text", L"Range.Address"})
        for (const CFakeCall& call : m_excel->CallsTo(key))
            EXPECT_NE(call.kind, L"names") << Narrow(call.Text());
}

TEST_F(HostLayerTest, UnknownNamesAndWrongKindsFail) {
    struct Row {
        const char* name;
        const wchar_t* member;
        WORD flags;
        HRESULT expected;
    };
    const Row rows[] = {
        {"a name the host lacks", L"NoSuchMember", DISPATCH_PROPERTYGET, DISP_E_UNKNOWNNAME},
        {"a property called as a method", L"Version", DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND},
        {"a method read as a property", L"ExecuteExcel4Macro", DISPATCH_PROPERTYGET, DISP_E_MEMBERNOTFOUND},
    };
    for (const Row& row : rows) {
        try {
            App().Invoke(row.member, row.flags, {L"x"});
            ADD_FAILURE() << row.name;
        } catch (const CHostError& e) {
            EXPECT_EQ(e.Result(), row.expected) << row.name;
        }
    }
    // A number the host does not have.
    try {
        App().Get(static_cast<DISPID>(424242));
        ADD_FAILURE() << "unknown number answered";
    } catch (const CHostError& e) {
        EXPECT_EQ(e.Result(), DISP_E_MEMBERNOTFOUND);
    }
}

TEST_F(HostLayerTest, ResultConversions) {
    // A number that Excel 4 macros return as a double reads as a long.
    CHostObject app = App();
    EXPECT_EQ(app.ToLong(app.Call(L"ExecuteExcel4Macro", {L"Get.Document(50, \"Summary\")"}).get(), L"x"), 3);
    // The #VALUE! error does not convert.
    CVariant bad = app.Call(L"ExecuteExcel4Macro", {L"Get.Document(50, \"Nowhere\")"});
    EXPECT_EQ(bad.type(), VT_ERROR);
    EXPECT_THROW(app.ToLong(bad.get(), L"ExecuteExcel4Macro"), CHostError);
    // An empty value reads as empty text.
    VARIANT empty;
    VariantInit(&empty);
    EXPECT_EQ(app.ToString(empty, L"x"), L"");
    // A BSTR result can be kept as a BSTR.
    CBstr name = app.GetObj(L"ActiveWorkbook", IID__Workbook).GetBstr(L"FullName");
    EXPECT_STREQ(name.text(), L"C:\\data\\Report.xlsx");
    EXPECT_EQ(name.length(), 19u);
}

// While a name scope is open, a name is asked once per interface: again on
// the same object, on another object of that interface, never for an object
// seen through plain IDispatch, and afresh for another interface, once the
// scope is closed or its cache cleared. A look-up that failed is asked
// again. The Invoke calls are those made without a scope.
TEST_F(HostLayerTest, ANameScopeAsksEachNameOncePerInterface) {
    auto calls = [this](const std::function<void()>& work) {
        m_excel->ClearCalls();
        work();
        std::vector<CFakeCall> all = m_excel->Calls();
        std::vector<std::wstring> names, invokes;
        for (const CFakeCall& call : all) (call.kind == L"names" ? names : invokes).push_back(call.Text());
        return std::make_pair(names, invokes);
    };
    // Two sheets' names and visibility, the workbook's name, a sheet reached
    // through plain IDispatch, the version three times.
    auto work = [this] {
        CHostObject app = App();
        for (int i = 0; i < 3; ++i) app.GetString(L"Version");
        CHostObject book = app.GetObj(L"ActiveWorkbook", IID__Workbook);
        book.GetString(L"Name");
        CHostObject sheets = book.GetObj(L"Sheets", IID_Sheets);
        CHostObject first(sheets.GetObj(L"Item", IID_IDispatch, {1}).Dispatch(), IID__Worksheet);
        CHostObject again(sheets.GetObj(L"Item", IID_IDispatch, {1}).Dispatch(), IID__Worksheet);
        for (const CHostObject* sheet : {&first, &again}) {
            sheet->GetString(L"Name");
            sheet->GetLong(L"Visible");
        }
        CHostObject plain = sheets.GetObj(L"Item", IID_IDispatch, {1});
        plain.GetString(L"Name");
        plain.GetString(L"Name");
    };
    const auto without = calls(work);
    CHostNameCache cache;
    std::pair<std::vector<std::wstring>, std::vector<std::wstring>> with;
    {
        CHostNameScope scope(cache);
        with = calls(work);
    }
    EXPECT_EQ(with.second, without.second) << "the same Invoke calls, in the same order";
    EXPECT_EQ(without.first.size(), 15u);
    const std::vector<std::wstring> once = {
        L"_Application.Version names() lcid=0 -> 0x00000000",
        L"_Application.ActiveWorkbook names() lcid=0 -> 0x00000000",
        L"_Workbook[Report.xlsx].Name names() lcid=0 -> 0x00000000",
        L"_Workbook[Report.xlsx].Sheets names() lcid=0 -> 0x00000000",
        L"Sheets[Report.xlsx].Item names() lcid=0 -> 0x00000000",
        L"_Worksheet[Summary].Name names() lcid=0 -> 0x00000000",
        L"_Worksheet[Summary].Visible names() lcid=0 -> 0x00000000",
        // Plain IDispatch: each time.
        L"_Worksheet[Summary].Name names() lcid=0 -> 0x00000000",
        L"_Worksheet[Summary].Name names() lcid=0 -> 0x00000000",
    };
    EXPECT_EQ(with.first, once);
    EXPECT_EQ(cache.Size(), 7u);

    // The same cache in a new scope: nothing asked; cleared: asked again.
    {
        CHostNameScope scope(cache);
        EXPECT_TRUE(calls([this] { App().GetString(L"Version"); }).first.empty());
        cache.Clear();
        EXPECT_EQ(calls([this] { App().GetString(L"Version"); }).first.size(), 1u);
        // An inner scope of its own, then the outer one's again.
        CHostNameCache inner;
        {
            CHostNameScope nested(inner);
            EXPECT_EQ(CHostNameScope::Current(), &inner);
            EXPECT_EQ(calls([this] { App().GetString(L"Version"); }).first.size(), 1u);
        }
        EXPECT_EQ(CHostNameScope::Current(), &cache);
        EXPECT_TRUE(calls([this] { App().GetString(L"Version"); }).first.empty());
        // A name the host does not know fails every time, asked every time.
        for (int i = 0; i < 2; ++i) {
            auto failed = calls([this] { EXPECT_THROW(App().GetString(L"NoSuchMember"), CHostError); });
            EXPECT_EQ(failed.first.size(), 1u) << i;
        }
    }
    EXPECT_EQ(CHostNameScope::Current(), nullptr);
    EXPECT_EQ(calls([this] { App().GetString(L"Version"); }).first.size(), 1u) << "no scope: asked as always";
}

// An object whose failures come through the exception record, as Excel
// reports most of them to late-bound callers.
class CExceptionRaiser : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override { return ids[0] = 7, S_OK; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO* info, UINT*) override {
        info->scode = static_cast<SCODE>(0x800A03EC);
        info->bstrDescription = SysAllocString(L"Unable to get the property");
        return DISP_E_EXCEPTION;
    }
    ULONG m_refs = 0;
};

TEST(HostLayerExceptionTest, ExceptionRecordGivesTheHostsOwnCode) {
    CExceptionRaiser raiser;
    {
        CHostObject object = CHostObject::Retain(&raiser, IID__Worksheet);
        try {
            object.GetString(L"Name");
            ADD_FAILURE() << "no error";
        } catch (const CHostError& e) {
            EXPECT_EQ(e.Result(), static_cast<HRESULT>(0x800A03EC));
            EXPECT_TRUE(IsEqualIID(e.Interface(), IID__Worksheet));
        }
    }
    EXPECT_EQ(raiser.m_refs, 0u);
}

TEST_F(HostLayerTest, OwnersCountReferencesExactly) {
    IDispatch* app = m_excel->Application();
    {
        CComRef<IDispatch> a = CComRef<IDispatch>::Retain(app);
        EXPECT_EQ(m_excel->OutstandingReferences(), 1);
        CComRef<IDispatch> b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(m_excel->OutstandingReferences(), 1);
        IDispatch* raw = b.release();
        EXPECT_FALSE(b);
        EXPECT_EQ(m_excel->OutstandingReferences(), 1);
        b.reset(raw);   // adopts, no new reference
        EXPECT_EQ(m_excel->OutstandingReferences(), 1);
        // put() drops what was held before the out-parameter is filled.
        EXPECT_EQ(b.QueryFrom(app, IID__Application), S_OK);
        EXPECT_EQ(m_excel->OutstandingReferences(), 1);
        EXPECT_EQ(b.QueryFrom(nullptr, IID__Application), E_POINTER);
        EXPECT_EQ(m_excel->OutstandingReferences(), 0);
        b = CComRef<IDispatch>::Retain(app);
    }
    EXPECT_EQ(m_excel->OutstandingReferences(), 0);

    CVariant v = App().Get(L"Version");
    ASSERT_EQ(v.type(), VT_BSTR);
    CVariant moved(std::move(v));
    EXPECT_EQ(v.type(), VT_EMPTY);
    VARIANT raw = moved.release();
    EXPECT_EQ(moved.type(), VT_EMPTY);
    CBstr owned(raw.bstrVal);
    EXPECT_STREQ(owned.text(), L"16.0");
    CBstr none;
    EXPECT_STREQ(none.text(), L"");
    BSTR* out = owned.put();
    EXPECT_EQ(*out, nullptr);
}

// An argument owns its VARIANT: an object argument and each copy of it hold
// a reference of their own, given back when they go; a text argument keeps
// every unit of its text, an embedded null included.
TEST_F(HostLayerTest, ArgumentsOwnWhatTheyHold) {
    IDispatch* app = m_excel->Application();
    {
        const CHostArg object(app);
        EXPECT_EQ(m_excel->OutstandingReferences(), 1);
        {
            const CHostArg copy(object);
            EXPECT_EQ(m_excel->OutstandingReferences(), 2);
            ASSERT_EQ(copy.Value().vt, VT_DISPATCH);
            EXPECT_EQ(copy.Value().pdispVal, app);
        }
        EXPECT_EQ(m_excel->OutstandingReferences(), 1);
    }
    EXPECT_EQ(m_excel->OutstandingReferences(), 0);

    const CHostArg text(std::wstring(L"a\0b", 3));
    ASSERT_EQ(text.Value().vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(text.Value().bstrVal), 3u);
    const CHostArg copy(text);
    EXPECT_NE(copy.Value().bstrVal, text.Value().bstrVal) << "a copy of its own";
    EXPECT_EQ(std::wstring(copy.Value().bstrVal, SysStringLen(copy.Value().bstrVal)), std::wstring(L"a\0b", 3));
    EXPECT_STREQ(CHostArg(static_cast<const wchar_t*>(nullptr)).Value().bstrVal, L"") << "no text reads as empty";
}

// At level 3 every call into the host is one event with its interface,
// member, kind and HRESULT, failures included; below level 3 none is.
TEST_F(HostLayerTest, EachHostCallIsLoggedAtLevelThreeOnly) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"zvr-host-log-" + std::to_wstring(GetCurrentProcessId());
    {
        CLogCapture log(folder, kLogHostCalls);
        CHostObject app = App();
        app.GetString(L"Version");
        CHostObject::QueryOptional(m_excel->Application(), IID_Range);   // not offered: E_NOINTERFACE
        m_excel->FailCall(L"_Application.Version", static_cast<HRESULT>(0x800A03EC), 0, false);
        EXPECT_THROW(app.GetString(L"Version"), CHostError);
        m_excel->ClearFailures();
        EXPECT_THROW(app.Get(L"Unknown"), CHostError);
        CHostObject sheet = FirstSheet();
        try {
            sheet.Get(DISPID_Range_Address);   // by number: a worksheet has no such member
        } catch (const CHostError&) {
        }
        sheet.GetString(L"Name");
        EXPECT_EQ(MatchEvents(log.Events(),
                              {"HOST host.call interface=_Application member=Version kind=get hr=0x00000000",
                               "HOST host.call interface=Range member=QueryInterface kind=query hr=0x80004002",
                               "HOST host.call interface=_Application member=Version kind=get hr=0x800A03EC",
                               "HOST host.call interface=_Application member=Unknown kind=names hr=0x80020006",
                               "HOST host.call interface=_Application member=ActiveWorkbook kind=get hr=0x00000000",
                               "HOST host.call interface=_Workbook member=Sheets kind=get hr=0x00000000",
                               "HOST host.call interface=Sheets member=Item kind=get hr=0x00000000",
                               "HOST host.call interface=_Worksheet member=#236 kind=get hr=0x[0-9A-F]{8}",
                               "HOST host.call interface=_Worksheet member=Name kind=get hr=0x00000000"}),
                  "");
    }
    {
        CLogCapture log(folder, kLogDefault);
        App().GetString(L"Version");
        EXPECT_EQ(log.Events(), std::vector<std::string>{});
    }
    zvr_test::fs::remove_all(folder);
}

}  // namespace
