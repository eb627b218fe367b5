// automation_client_test.cpp - the registered add-in created through COM in
// this process, connected to the stand-in Excel objects as a host connects
// it, and its automation object used as a C++ client uses it: early bound
// through the dual interface's vtable, late bound with VBA's named
// arguments (the parameter names resolved through GetIDsOfNames), the error
// information and exception record of a failure, the object's place in the
// host's COMAddIn from connection to disconnection, and its type information.
#include <gtest/gtest.h>

#include <windows.h>
#include <oaidl.h>

#include <memory>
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

class CBstrText {
public:
    CBstrText() = default;
    ~CBstrText() { SysFreeString(m_b); }
    BSTR* put() { return &m_b; }
    std::wstring text() const { return m_b ? std::wstring(m_b, SysStringLen(m_b)) : std::wstring(); }

private:
    BSTR m_b = nullptr;
};

// A VARIANT holding a SAFEARRAY of VARIANT texts, as VBA's Array("a", "b").
VARIANT NameArray(const std::vector<std::wstring>& names) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(names.size()));
    for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
        VARIANT item;
        item.vt = VT_BSTR;
        item.bstrVal = SysAllocString(names[i].c_str());
        SafeArrayPutElement(array, &i, &item);
        VariantClear(&item);
    }
    VARIANT v;
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = array;
    return v;
}

VARIANT Text(const wchar_t* text) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

VARIANT Missing() {
    VARIANT v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

const char kWorkbook[] =
    "[application]\nVersion = 16.0\n[workbook]\nFullName = C:\\data\\Client.xlsx\n"
    "[sheet]\nName = Summary\n[sheet]\nName = Figures\n[sheet]\nName = Notes\n";

class AutomationClientTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        m_folder = MakeTempFolder(L"automation_client");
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
    }
    void TearDown() override {
        if (m_connection) {
            m_connection->OnDisconnection(ExcelIds::ext_dm_HostShutdown, &m_custom);
            m_connection->Release();
        }
        if (m_record) m_record->Release();
        if (m_custom) SafeArrayDestroy(m_custom);
        if (m_excel) {
            m_excel->ReleaseAddInObject(kProgId);
            EXPECT_EQ(m_excel->OutstandingReferences(), 0) << "the add-in let go of every host object";
        }
        m_excel.reset();
        m_product.reset();
        CallRegistrationExport(DllPath(), "DllUnregisterServer");
        RemoveFolder(m_folder);
        CoUninitialize();
    }
    void Connect() {
        m_custom = SafeArrayCreateVector(VT_VARIANT, 0, 0);
        ASSERT_EQ(m_connection->OnConnection(m_excel->Application(), ExcelIds::ext_cm_AfterStartup, m_record, &m_custom),
                  S_OK);
    }
    std::vector<std::string> Conversions() const { return m_product->Conversions(); }
    std::wstring Pdf(const wchar_t* name) const { return m_folder + L"\\" + name; }

    CProductStateGuard m_state;
    std::wstring m_folder;
    std::unique_ptr<printer_product::CInstall> m_product;
    std::unique_ptr<CFakeExcel> m_excel;
    IHostAddinConnection* m_connection = nullptr;
    IDispatch* m_record = nullptr;
    SAFEARRAY* m_custom = nullptr;
};

// Early binding: the dual interface's vtable, as VBA calls it with a
// reference to the type library. A failure is the outcome's HRESULT with
// the thread's error information.
TEST_F(AutomationClientTest, EarlyBoundCallsGoThroughTheVtable) {
    Connect();
    IDispatch* object = m_excel->AddInObjectSet(kProgId);
    ASSERT_NE(object, nullptr) << "OnConnection put the object into the COMAddIn";
    IZvrAutomation* automation = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IZvrAutomation, reinterpret_cast<void**>(&automation)), S_OK);

    CBstrText version, printer, written;
    EXPECT_EQ(automation->get_Version(version.put()), S_OK);
    EXPECT_EQ(automation->get_PrinterName(printer.put()), S_OK);
    EXPECT_EQ(printer.text(), L"Zarvo BriskenPDF Printer");
    // The version the module's VERSIONINFO names (read by the system).
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(DllPath().c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(DllPath().c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::wstring fromResource = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                      std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                      std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
                                      std::to_wstring(LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(version.text(), fromResource);

    VARIANT sheets = NameArray({L"Notes", L"Summary"});
    VARIANT what = Text(L"SHEETS");
    BSTR path = SysAllocString(Pdf(L"early.pdf").c_str());
    EXPECT_EQ(automation->CreatePdf(path, what, sheets, Missing(), VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                    written.put()),
              S_OK);
    EXPECT_EQ(written.text(), Pdf(L"early.pdf"));
    std::vector<std::string> converts = Conversions();
    ASSERT_EQ(converts.size(), 1u);
    EXPECT_NE(converts[0].find(" sheets=3,1 "), std::string::npos) << converts[0];
    EXPECT_TRUE(FileExists(Pdf(L"early.pdf")));

    // The same file again without Overwrite: its own error, the file kept.
    CBstrText again;
    EXPECT_EQ(automation->CreatePdf(path, what, sheets, Missing(), VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                    again.put()),
              static_cast<HRESULT>(0x80040208));
    EXPECT_EQ(again.text(), L"");
    ISupportErrorInfo* supports = nullptr;
    ASSERT_EQ(automation->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&supports)), S_OK);
    EXPECT_EQ(supports->InterfaceSupportsErrorInfo(IID_IZvrAutomation), S_OK);
    supports->Release();
    IErrorInfo* error = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    CBstrText description, source;
    error->GetDescription(description.put());
    error->GetSource(source.put());
    error->Release();
    EXPECT_EQ(description.text(), L"The PDF file exists already. Pass Overwrite:=True to replace it.");
    EXPECT_EQ(source.text(), kProgId);
    // With Overwrite the file is replaced.
    CBstrText replaced;
    EXPECT_EQ(automation->CreatePdf(path, what, sheets, Missing(), VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE,
                                    replaced.put()),
              S_OK);
    EXPECT_EQ(Conversions().size(), 2u);
    SysFreeString(path);
    VariantClear(&sheets);
    VariantClear(&what);
    automation->Release();
}

// Late binding with named arguments, as VBA passes them: the member's name
// and the parameters' names resolved in one GetIDsOfNames, the named
// arguments first and in any order. Sheets without What means "Sheets".
TEST_F(AutomationClientTest, NamedArgumentsAreResolvedByTheParameterNames) {
    Connect();
    IDispatch* object = m_excel->AddInObjectSet(kProgId);
    ASSERT_NE(object, nullptr);
    const wchar_t* names[] = {L"createpdf", L"Sheets", L"OutputPath", L"Overwrite", L"SaveChanges", L"What",
                              L"DocumentInformation", L"SendByEmail"};
    DISPID ids[8] = {};
    ASSERT_EQ(object->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(names), 8, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 1);
    // Parameters are numbered from 0 in declared order.
    const DISPID declared[] = {2, 0, 5, 6, 1, 3, 4};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(ids[i + 1], declared[i]) << Utf8(names[i + 1]);
    const wchar_t* unknown[] = {L"CreatePdf", L"Pages"};
    DISPID unknownIds[2] = {};
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(unknown), 2, 0, unknownIds), DISP_E_UNKNOWNNAME);

    // pdf.CreatePdf Sheets:=Array("Figures", "Summary"), OutputPath:="...", Overwrite:=True
    VARIANT args[3];
    args[0] = NameArray({L"Figures", L"Summary"});
    args[1] = Text(Pdf(L"named.pdf").c_str());
    args[2].vt = VT_BOOL;
    args[2].boolVal = VARIANT_TRUE;
    // DISPPARAMS holds the arguments last to first.
    VARIANT reversed[3] = {args[2], args[1], args[0]};
    DISPID named[3] = {ids[3], ids[2], ids[1]};
    DISPPARAMS params = {reversed, named, 3, 3};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception = {};
    UINT argError = 0;
    ASSERT_EQ(object->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, &argError), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(result.bstrVal), Pdf(L"named.pdf"));
    VariantClear(&result);
    std::vector<std::string> converts = Conversions();
    ASSERT_EQ(converts.size(), 1u);
    EXPECT_NE(converts[0].find(" sheets=2,1 "), std::string::npos) << converts[0];

    // pdf.CreatePdf What:="Workbook", Sheets:=Array("Figures"), OutputPath:="..."
    // is a bad argument, reported through the exception record.
    VARIANT what = Text(L"Workbook");
    VARIANT second[3] = {what, args[1], args[0]};
    DISPID secondNamed[3] = {ids[5], ids[2], ids[1]};
    DISPPARAMS secondParams = {second, secondNamed, 3, 3};
    EXPECT_EQ(object->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &secondParams, &result, &exception, &argError),
              DISP_E_EXCEPTION);
    EXPECT_EQ(static_cast<unsigned long>(exception.scode), 0x80040207ul);
    EXPECT_EQ(std::wstring(exception.bstrSource ? exception.bstrSource : L""), kProgId);
    EXPECT_EQ(std::wstring(exception.bstrDescription ? exception.bstrDescription : L""),
              L"Sheets can only be given when What is \"Sheets\".");
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    EXPECT_EQ(Conversions().size(), 1u);
    VariantClear(&what);
    for (VARIANT& arg : args) VariantClear(&arg);

    // The read-only properties: a get works, a put is refused.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    ASSERT_EQ(object->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::wstring(result.bstrVal), L"6.0.0.1001");
    VariantClear(&result);
    VARIANT value = Text(L"7.0");
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS putParams = {&value, &put, 1, 1};
    EXPECT_NE(object->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr), S_OK);
    VariantClear(&value);
}

// From connection to disconnection: the object is in the COMAddIn, put by
// DISPATCH_PROPERTYPUT; Nothing is put back at disconnection, and an object
// a script kept answers that the add-in is gone.
TEST_F(AutomationClientTest, TheObjectLivesFromConnectionToDisconnection) {
    EXPECT_EQ(m_excel->AddInObjectSet(kProgId), nullptr);
    Connect();
    IDispatch* object = m_excel->AddInObjectSet(kProgId);
    ASSERT_NE(object, nullptr);
    IZvrAutomation* kept = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IZvrAutomation, reinterpret_cast<void**>(&kept)), S_OK);
    auto putsOfObject = [this] {
        std::vector<CFakeCall> puts;
        for (const CFakeCall& call : m_excel->CallsTo(L"COMAddIn.Object"))
            if (call.kind == L"put") puts.push_back(call);
        return puts;
    };
    std::vector<CFakeCall> puts = putsOfObject();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].args.back(), L"DISPATCH");
    ASSERT_EQ(m_connection->OnDisconnection(ExcelIds::ext_dm_UserClosed, &m_custom), S_OK);
    EXPECT_EQ(m_excel->AddInObjectSet(kProgId), nullptr);
    puts = putsOfObject();
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[1].args.back(), L"DISPATCH:null");
    CBstrText none;
    BSTR path = SysAllocString(Pdf(L"late.pdf").c_str());
    EXPECT_EQ(kept->CreatePdf(path, Missing(), Missing(), Missing(), VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                              none.put()),
              static_cast<HRESULT>(0x8004020C));
    SysFreeString(path);
    EXPECT_TRUE(Conversions().empty());
    kept->Release();
    m_connection->Release();
    m_connection = nullptr;
}

// A host that connects through IDispatch hands AddInInst over as the vtable
// call does, and the add-in's object arrives all the same; a COMAddIn that
// refuses the put leaves the connection as good as without one.
TEST_F(AutomationClientTest, ConnectingThroughIDispatchPassesAddInInstOn) {
    LPOLESTR name = const_cast<LPOLESTR>(L"OnConnection");
    DISPID id = 0;
    ASSERT_EQ(m_connection->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    m_custom = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    VARIANT args[4];
    args[3].vt = VT_DISPATCH;
    args[3].pdispVal = m_excel->Application();
    args[2].vt = VT_I4;
    args[2].lVal = ExcelIds::ext_cm_AfterStartup;
    args[1].vt = VT_DISPATCH;
    args[1].pdispVal = m_record;
    args[0].vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
    args[0].pparray = &m_custom;
    DISPPARAMS params = {args, nullptr, 4, 0};
    ASSERT_EQ(m_connection->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_NE(m_excel->AddInObjectSet(kProgId), nullptr);
    ASSERT_EQ(m_connection->OnDisconnection(ExcelIds::ext_dm_UserClosed, &m_custom), S_OK);
    EXPECT_EQ(m_excel->AddInObjectSet(kProgId), nullptr);

    m_excel->FailCall(L"COMAddIn.Object", E_ACCESSDENIED);
    ASSERT_EQ(m_connection->OnConnection(m_excel->Application(), ExcelIds::ext_cm_AfterStartup, m_record, &m_custom),
              S_OK);
    EXPECT_EQ(m_excel->AddInObjectSet(kProgId), nullptr);
    m_excel->ClearFailures();
}

// What Excel's Object Browser reads: the interface in the registered type
// library, dual, with its members, their parameter names and defaults.
TEST_F(AutomationClientTest, TheRegisteredTypeLibraryDescribesTheObject) {
    ITypeLib* library = nullptr;
    ASSERT_EQ(LoadRegTypeLib(LIBID_ZVR_EXCELADDINLib, 1, 0, 0x0409, &library), S_OK);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(library->GetTypeInfoOfGuid(IID_IZvrAutomation, &info), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
    EXPECT_EQ(attributes->cFuncs, 7 + 5) << "IDispatch's seven, then its own five";
    info->ReleaseTypeAttr(attributes);
    // LogPath came last, with its number of its own: the earlier members keep theirs.
    BSTR logPath[1] = {};
    UINT logPathCount = 0;
    ASSERT_EQ(info->GetNames(5, logPath, 1, &logPathCount), S_OK);
    ASSERT_EQ(logPathCount, 1u);
    EXPECT_EQ(std::wstring(logPath[0]), L"LogPath");
    SysFreeString(logPath[0]);
    for (MEMBERID member : {2, 3, 5}) {
        UINT index = 0;
        FUNCDESC* function = nullptr;
        for (index = 0; info->GetFuncDesc(index, &function) == S_OK; ++index) {
            const bool found = function->memid == member;
            if (found) {
                EXPECT_EQ(function->invkind, INVOKE_PROPERTYGET) << member << ": read-only";
            }
            info->ReleaseFuncDesc(function);
            if (found) break;
        }
    }
    BSTR names[9] = {};
    UINT count = 0;
    ASSERT_EQ(info->GetNames(1, names, 9, &count), S_OK);
    std::vector<std::wstring> got;
    for (UINT i = 0; i < count; ++i) {
        got.push_back(names[i]);
        SysFreeString(names[i]);
    }
    EXPECT_EQ(got, (std::vector<std::wstring>{L"CreatePdf", L"OutputPath", L"What", L"Sheets", L"DocumentInformation",
                                              L"SendByEmail", L"Overwrite", L"SaveChanges"}));
    // CreatePdfPerSheet is appended after LogPath: the last of the vtable,
    // DISPID 4, and the members before it keep their places.
    FUNCDESC* last = nullptr;
    ASSERT_EQ(info->GetFuncDesc(7 + 4, &last), S_OK);
    EXPECT_EQ(last->memid, 4);
    EXPECT_EQ(last->invkind, INVOKE_FUNC);
    EXPECT_EQ(last->oVft, static_cast<SHORT>((7 + 4) * sizeof(void*)));
    EXPECT_EQ(last->lprgelemdescParam[6].tdesc.vt, VT_PTR) << "the paths, as a Variant";
    info->ReleaseFuncDesc(last);
    count = 0;
    ASSERT_EQ(info->GetNames(4, names, 9, &count), S_OK);
    got.clear();
    for (UINT i = 0; i < count; ++i) {
        got.push_back(names[i]);
        SysFreeString(names[i]);
    }
    EXPECT_EQ(got, (std::vector<std::wstring>{L"CreatePdfPerSheet", L"Folder", L"Sheets", L"DocumentInformation",
                                              L"SendByEmail", L"Overwrite", L"SaveChanges"}));
    info->Release();
    library->Release();
    // Registering the library registered the interface too.
    EXPECT_EQ(ReadRegValue(HKEY_CLASSES_ROOT, L"Interface\\{B9D53468-2D21-4243-96A7-60D231BF22B5}", nullptr).Text(),
              L"IZvrAutomation");
}

}  // namespace
