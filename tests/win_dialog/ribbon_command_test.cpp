// ribbon_command_test.cpp - the add-in object in this process, connected to
// the stand-in Excel: its "Create PDF" and "Create and email" ribbon
// callbacks, called by name as the host calls them, open the range dialog
// for a request of the add-in with e-mail flag 0 and 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddinIds.h"
#include "AddinModule.h"
#include "RangeDialog.h"
#include "ZvrExcelAddin.h"
#include "dialog_test_support.h"
#include "fake_excel.h"

namespace {

// The module is this executable: it carries dialog 218.
class CModuleEnvironment : public testing::Environment {
public:
    // GoogleTest runs this before the first test, so the module handle is set before any add-in
    // object is created.
    void SetUp() override { ZvrModuleInitialize(GetModuleHandleW(nullptr)); }
};
// Registered during static initialization, ahead of the test run; GoogleTest owns the environment
// and deletes it.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new CModuleEnvironment);

const wchar_t kBook[] =
    L"[application]\nVersion = 16.0\n[workbook]\nFullName = C:\\data\\Ribbon.xlsx\nActiveSheet = 2\n"
    L"[sheet]\nName = First\nUsedRange = $A$1:$B$2\n"
    L"[sheet]\nName = Second\nUsedRange = $A$1:$B$2\n";

// Takes the class-factory route of COM activation. The factory's reference ends here; the one on
// the add-in passes to the caller, who must release it. Null when the class object cannot be had.
IZvrExcelAddin* NewAddin() {
    IClassFactory* factory = nullptr;
    if (FAILED(ZvrGetClassObject(CLSID_ZvrExcelAddin, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        return nullptr;
    IZvrExcelAddin* addin = nullptr;
    factory->CreateInstance(nullptr, IID_IZvrExcelAddin, reinterpret_cast<void**>(&addin));
    factory->Release();
    return addin;
}

// Calls callback(control) by name through the add-in's IDispatch.
HRESULT CallByName(IDispatch* addin, const wchar_t* callback, IDispatch* control) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR name = const_cast<LPOLESTR>(callback);
    HRESULT hr = addin->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
    if (FAILED(hr)) return hr;
    // arg only borrows control: no AddRef here and no VariantClear on it afterwards, so the
    // caller's reference stays the caller's to release. result may be filled by Invoke, so it is
    // initialized and cleared.
    VARIANT arg;
    V_VT(&arg) = VT_DISPATCH;
    V_DISPATCH(&arg) = control;
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    UINT argError = 0;
    hr = addin->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, &argError);
    VariantClear(&result);
    return hr;
}

class RibbonCommandTest : public testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ResetDriver();
    }
    // Also runs after a failed ASSERT, so a dialog left open is destroyed before COM is shut down
    // and cannot be found by the next test.
    void TearDown() override {
        if (HWND left = FindRangeDialog()) DestroyWindow(left);
        CoUninitialize();
    }
    CProductStateGuard m_state;
    CSettingsFileGuard m_settings;
    CMainWindow m_main;
};

TEST_F(RibbonCommandTest, CreatePdfAndCreateAndEmailOpenTheRangeDialog) {
    const struct {
        const wchar_t* callback;
        const wchar_t* control;
        int32_t sendByEmail;
    } rows[] = {
        {L"OnClickMenuButton", L"ZarvoButton", 0},
        {L"OnClickEmailButton", L"ZarvoEmail", 1},
    };
    for (const auto& row : rows) {
        std::string name = Utf8(row.callback);
        // The record is shared by both rows; without this reset the second row would count two
        // calls.
        ResetDriver();
        SetStoredChoice(1);
        auto fake = CFakeExcel::FromText(kBook);
        ASSERT_TRUE(fake);
        IZvrExcelAddin* addin = NewAddin();
        ASSERT_NE(addin, nullptr);
        CZvrExcelAddin* object = static_cast<CZvrExcelAddin*>(addin);
        ASSERT_EQ(object->OnConnection(fake->Application(), ext_cm_Startup, nullptr, nullptr), S_OK);
        // The main window is made active before the callback, since the checks below expect this
        // very window to be disabled while the dialog is open and enabled again after it.
        SetForegroundWindow(m_main.Get());
        SetActiveWindow(m_main.Get());
        IDispatch* control = fake->CreateRibbonControl(row.control);
        EXPECT_EQ(CallByName(addin, row.callback, control), S_OK) << name;
        control->Release();
        Pump();

        HWND dialog = FindRangeDialog();
        ASSERT_NE(dialog, nullptr) << name;
        EXPECT_FALSE(IsWindowEnabled(m_main.Get())) << name;
        EXPECT_EQ(ListEntries(dialog, 203), (std::vector<std::wstring>{L"Second"})) << name;
        // List 203 starts with Second. Taking entry 0 of list 210 and clicking 204 puts First
        // behind it, and 212 hands the list over: count 2, then positions 2 and 1, which are the
        // twelve bytes expected below.
        SelectEntries(dialog, 210, {0});
        Click(dialog, 204);
        Click(dialog, 212);

        ASSERT_EQ(g_driverRecord.calls, 1) << name;
        EXPECT_EQ(g_driverRecord.sendByEmail, row.sendByEmail) << name;
        EXPECT_EQ(g_driverRecord.host, static_cast<IConversionHost*>(object)) << name << ": the add-in's request";
        EXPECT_EQ(Hex(g_driverRecord.fileBytes), "02 00 00 00 02 00 00 00 01 00 00 00") << name;
        EXPECT_TRUE(IsWindowEnabled(m_main.Get())) << name;

        // The order matters: disconnect first, then drop the last reference. A result of 0 shows
        // that neither the closed dialog nor its request still holds the add-in, and only then
        // must the fake Excel have no references left.
        EXPECT_EQ(object->OnDisconnection(ext_dm_HostShutdown, nullptr), S_OK) << name;
        EXPECT_EQ(addin->Release(), 0u) << name;
        EXPECT_EQ(fake->OutstandingReferences(), 0) << name;
    }
}

// The host lets the add-in go while its dialog is open: the dialog goes
// with the request, and the host window is usable again.
TEST_F(RibbonCommandTest, ReleasingTheAddinClosesItsOpenDialog) {
    auto fake = CFakeExcel::FromText(kBook);
    ASSERT_TRUE(fake);
    IZvrExcelAddin* addin = NewAddin();
    ASSERT_NE(addin, nullptr);
    ASSERT_EQ(static_cast<CZvrExcelAddin*>(addin)->OnConnection(fake->Application(), ext_cm_Startup, nullptr, nullptr), S_OK);
    SetForegroundWindow(m_main.Get());
    SetActiveWindow(m_main.Get());
    IDispatch* control = fake->CreateRibbonControl(L"ZarvoButton");
    EXPECT_EQ(CallByName(addin, L"OnClickMenuButton", control), S_OK);
    control->Release();
    Pump();
    HWND dialog = FindRangeDialog();
    ASSERT_NE(dialog, nullptr);
    // No button was clicked, so the dialog is still open here. Its window must vanish through the
    // release alone, and the driver must never have been called.
    static_cast<CZvrExcelAddin*>(addin)->OnDisconnection(ext_dm_HostShutdown, nullptr);
    EXPECT_EQ(addin->Release(), 0u);
    Pump();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(m_main.Get()));
    EXPECT_EQ(fake->OutstandingReferences(), 0);
    EXPECT_EQ(g_driverRecord.calls, 0);
}

}  // namespace
