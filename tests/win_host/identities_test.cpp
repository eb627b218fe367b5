// identities_test.cpp - the add-in's host identities against the stand-in
// Excel's own: every interface the add-in asks the host for is the one the
// host's object answers, and the add-in's connection and ribbon interfaces
// answer the numbers a host that binds late calls them by.
#include <gtest/gtest.h>
#include <ocidl.h>

#include <functional>
#include <string>
#include <vector>

#include "AddinIds.h"
#include "AddinModule.h"
#include "BL_Language.h"
#include "HostIds.h"
#include "HostObject.h"
#include "excel_ids.h"
#include "fake_excel.h"

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string Hex(HRESULT hr) {
    char text[16];
    snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

class CComApartment {
public:
    CComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~CComApartment() { CoUninitialize(); }
};

const wchar_t kWorkbook[] = LR"(
[application]
Version = 16.0
[workbook]
FullName = C:\data\Report.xlsx
[sheet]
Name = Summary
Pages = 2
UsedRange = A1:B3
A1 = Total
[properties]
Title = Quarterly
)";

class IdentitiesTest : public testing::Test {
protected:
    void SetUp() override {
        std::wstring error;
        m_excel = CFakeExcel::FromText(kWorkbook, &error);
        ASSERT_TRUE(m_excel) << Narrow(error);
    }
    void TearDown() override {
        EXPECT_EQ(m_excel->OutstandingReferences(), 0);
        EXPECT_EQ(m_excel->OverReleases(), 0);
    }
    CComApartment m_apartment;
    std::unique_ptr<CFakeExcel> m_excel;
};

// Every interface identifier of the add-in's host layer names the interface
// of the host object it is meant for: each object is reached by member name
// as plain IDispatch, then asked for the add-in's identifier.
TEST_F(IdentitiesTest, EveryHostInterfaceTheAddinAsksForIsAnswered) {
    using Reach = std::function<CHostObject(CHostObject& app)>;
    auto sheet = [](CHostObject& app) {
        return app.GetObj(L"ActiveWorkbook").GetObj(L"Sheets").GetObj(L"Item", IID_IDispatch, {1});
    };
    auto menuControls = [](CHostObject& app) {
        return app.GetObj(L"CommandBars").GetObj(L"ActiveMenuBar").GetObj(L"Controls");
    };
    struct Row {
        const char* name;
        const IID& iid;
        Reach reach;
    };
    const Row rows[] = {
        {"_Application", ZvrHost::IID__Application, [](CHostObject& app) { return CHostObject::Retain(app.Dispatch(), IID_IDispatch); }},
        {"Workbooks", ZvrHost::IID_Workbooks, [](CHostObject& app) { return app.GetObj(L"Workbooks"); }},
        {"_Workbook", ZvrHost::IID__Workbook, [](CHostObject& app) { return app.GetObj(L"ActiveWorkbook"); }},
        {"Sheets", ZvrHost::IID_Sheets, [](CHostObject& app) { return app.GetObj(L"ActiveWorkbook").GetObj(L"Sheets"); }},
        {"_Worksheet", ZvrHost::IID__Worksheet, sheet},
        {"PageSetup", ZvrHost::IID_PageSetup, [&](CHostObject& app) { return sheet(app).GetObj(L"PageSetup"); }},
        {"Pages", ZvrHost::IID_Pages, [&](CHostObject& app) { return sheet(app).GetObj(L"PageSetup").GetObj(L"Pages"); }},
        {"Range", ZvrHost::IID_Range, [&](CHostObject& app) { return sheet(app).GetObj(L"UsedRange"); }},
        {"FileDialog", ZvrHost::IID_FileDialog,
         [](CHostObject& app) { return app.GetObj(L"FileDialog", IID_IDispatch, {ExcelIds::msoFileDialogSaveAs}); }},
        {"DocumentProperties", ZvrHost::IID_DocumentProperties,
         [](CHostObject& app) { return app.GetObj(L"ActiveWorkbook").GetObj(L"BuiltinDocumentProperties"); }},
        {"DocumentProperty", ZvrHost::IID_DocumentProperty,
         [](CHostObject& app) {
             return app.GetObj(L"ActiveWorkbook").GetObj(L"BuiltinDocumentProperties").GetObj(L"Item", IID_IDispatch, {L"Title"});
         }},
        {"_CommandBars", ZvrHost::IID__CommandBars, [](CHostObject& app) { return app.GetObj(L"CommandBars"); }},
        {"CommandBar", ZvrHost::IID_CommandBar,
         [](CHostObject& app) { return app.GetObj(L"CommandBars").GetObj(L"ActiveMenuBar"); }},
        {"CommandBarControls", ZvrHost::IID_CommandBarControls, menuControls},
        {"CommandBarControl (a button)", ZvrHost::IID_CommandBarControl,
         [&](CHostObject& app) { return menuControls(app).CallObj(L"Add", IID_IDispatch, {ExcelIds::msoControlButton}); }},
        {"CommandBarControl (a pop-up)", ZvrHost::IID_CommandBarControl,
         [&](CHostObject& app) { return menuControls(app).CallObj(L"Add", IID_IDispatch, {ExcelIds::msoControlPopup}); }},
        {"_CommandBarButton", ZvrHost::IID__CommandBarButton,
         [&](CHostObject& app) { return menuControls(app).CallObj(L"Add", IID_IDispatch, {ExcelIds::msoControlButton}); }},
        {"CommandBarPopup", ZvrHost::IID_CommandBarPopup,
         [&](CHostObject& app) { return menuControls(app).CallObj(L"Add", IID_IDispatch, {ExcelIds::msoControlPopup}); }},
    };
    CHostObject app(m_excel->Application(), IID_IDispatch);
    for (const Row& row : rows) {
        CHostObject object = row.reach(app);
        ASSERT_FALSE(object.IsNull()) << row.name;
        EXPECT_FALSE(CHostObject::QueryOptional(object.Dispatch(), row.iid).IsNull())
            << row.name << ": the host's object does not answer the add-in's identifier";
    }

    // The button's events: its connection point is found by the add-in's
    // identifier of the event interface.
    CHostObject button = menuControls(app).CallObj(L"Add", IID_IDispatch, {ExcelIds::msoControlButton});
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(button.Dispatch()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(container->FindConnectionPoint(ZvrHost::DIID__CommandBarButtonEvents, &point), S_OK)
        << "_CommandBarButtonEvents";
    if (point) point->Release();
    container->Release();

    // The control a ribbon callback receives.
    IDispatch* control = m_excel->CreateRibbonControl(L"ZarvoButton", L"tag");
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(CHostObject::QueryOptional(control, ZvrHost::IID_IRibbonControl).IsNull()) << "IRibbonControl";
    control->Release();
}

// The four members the add-in calls by number answer what their names do.
TEST_F(IdentitiesTest, MembersCalledByNumberAreTheHostsMembers) {
    CHostObject app(m_excel->Application(), ZvrHost::IID__Application);
    CHostObject sheet(app.GetObj(L"ActiveWorkbook").GetObj(L"Sheets").GetObj(L"Item", IID_IDispatch, {1}).Dispatch(),
                      ZvrHost::IID__Worksheet);
    CHostObject byNumber = sheet.GetObj(L"PageSetup").GetObj(ZvrHost::DISPID_PageSetup_Pages, ZvrHost::IID_Pages);
    EXPECT_EQ(byNumber.GetLong(ZvrHost::DISPID_Pages_Count), sheet.GetObj(L"PageSetup").GetObj(L"Pages").GetLong(L"Count"));
    EXPECT_EQ(byNumber.GetLong(ZvrHost::DISPID_Pages_Count), 2);
    CHostObject cell = sheet.GetObj(L"Range", ZvrHost::IID_Range, {L"A1"});
    EXPECT_EQ(cell.GetString(ZvrHost::DISPID_Range_Text), cell.GetString(L"Text"));
    EXPECT_EQ(cell.GetString(ZvrHost::DISPID_Range_Text), L"Total");
    CHostObject used = sheet.GetObj(L"UsedRange", ZvrHost::IID_Range);
    EXPECT_EQ(used.GetString(ZvrHost::DISPID_Range_Address, {1, 1, ZvrHost::xlA1}), L"$A$1:$B$3");
    EXPECT_EQ(used.GetString(ZvrHost::DISPID_Range_Address, {1, 1, ZvrHost::xlA1}),
              used.GetString(L"Address", {1, 1, ZvrHost::xlA1}));
}

// Makes an add-in through the module's class factory, as COM would.
IUnknown* NewAddin() {
    IClassFactory* factory = nullptr;
    if (FAILED(ZvrGetClassObject(CLSID_ZvrExcelAddin, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        return nullptr;
    IUnknown* addin = nullptr;
    factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&addin));
    factory->Release();
    return addin;
}

VARIANT Long(long value) {
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}
VARIANT Object(IDispatch* object) {
    VARIANT v;
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = object;
    return v;
}
VARIANT Text(BSTR text) {
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = text;
    return v;
}

// The connection and ribbon interfaces through their IDispatch, by the
// numbers their type libraries give them: each name resolves to the host's
// number, and a call by that number reaches the method.
TEST_F(IdentitiesTest, AddinAnswersTheHostsNumbersForItsHostInterfaces) {
    IUnknown* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    IDispatch* connection = nullptr;
    IDispatch* ribbon = nullptr;
    ASSERT_EQ(addin->QueryInterface(ExcelIds::IID__IDTExtensibility2, reinterpret_cast<void**>(&connection)), S_OK);
    ASSERT_EQ(addin->QueryInterface(ExcelIds::IID_IRibbonExtensibility, reinterpret_cast<void**>(&ribbon)), S_OK);
    SAFEARRAY* none = nullptr;
    VARIANT custom;
    V_VT(&custom) = VT_ARRAY | VT_VARIANT | VT_BYREF;
    V_ARRAYREF(&custom) = &none;
    BSTR ribbonId = SysAllocString(L"Microsoft.Excel.Workbook");

    struct Row {
        const char* name;
        IDispatch* part;
        const wchar_t* member;
        DISPID id;
        std::vector<VARIANT> args;   // declared order
        HRESULT expected;
    };
    const Row rows[] = {
        {"OnConnection", connection, L"OnConnection", ExcelIds::Dispid::Extensibility_OnConnection,
         {Object(m_excel->Application()), Long(ExcelIds::ext_cm_Startup), Object(nullptr), custom}, S_OK},
        {"OnAddInsUpdate", connection, L"OnAddInsUpdate", ExcelIds::Dispid::Extensibility_OnAddInsUpdate, {custom}, E_NOTIMPL},
        {"OnStartupComplete", connection, L"OnStartupComplete", ExcelIds::Dispid::Extensibility_OnStartupComplete, {custom},
         E_NOTIMPL},
        {"GetCustomUI", ribbon, L"GetCustomUI", ExcelIds::Dispid::RibbonExtensibility_GetCustomUI, {Text(ribbonId)}, S_OK},
        {"OnBeginShutdown", connection, L"OnBeginShutdown", ExcelIds::Dispid::Extensibility_OnBeginShutdown, {custom},
         E_NOTIMPL},
        {"OnDisconnection", connection, L"OnDisconnection", ExcelIds::Dispid::Extensibility_OnDisconnection,
         {Long(ExcelIds::ext_dm_HostShutdown), custom}, S_OK},
    };
    for (const Row& row : rows) {
        DISPID resolved = DISPID_UNKNOWN;
        LPOLESTR name = const_cast<LPOLESTR>(row.member);
        EXPECT_EQ(row.part->GetIDsOfNames(IID_NULL, &name, 1, 0, &resolved), S_OK) << row.name;
        EXPECT_EQ(resolved, row.id) << row.name << ": the name resolves to another number than the host's";

        std::vector<VARIANT> reversed(row.args.rbegin(), row.args.rend());
        DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        VARIANT result;
        VariantInit(&result);
        UINT argError = 0;
        m_excel->ClearCalls();
        HRESULT hr = row.part->Invoke(row.id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, &argError);
        EXPECT_EQ(hr, row.expected) << row.name << ": " << Hex(hr);
        if (row.part == ribbon) {
            ASSERT_EQ(V_VT(&result), VT_BSTR) << row.name;
            EXPECT_EQ(std::wstring(V_BSTR(&result)).rfind(L"<customUI", 0), 0u) << row.name;
        }
        if (row.id == ExcelIds::Dispid::Extensibility_OnConnection && row.part == connection) {
            // The call reached the connection: the add-in asked the host's version.
            bool asked = false;
            for (const CFakeCall& call : m_excel->CallsTo(L"_Application.Version")) asked |= call.kind == L"get";
            EXPECT_TRUE(asked) << row.name << ": the add-in never read _Application.Version";
        }
        VariantClear(&result);
    }
    SysFreeString(ribbonId);
    connection->Release();
    ribbon->Release();
    EXPECT_EQ(addin->Release(), 0u);
}

}  // namespace
