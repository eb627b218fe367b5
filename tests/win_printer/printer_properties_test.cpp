// The printing-preferences sheet: ShowPrinterProperties through the real
// spooler, which loads the stand-in driver's configuration library and shows
// its page in a modal property sheet through compstui; answered as a person
// would. And the ribbon's "Settings" button reaching it.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>
#include <winspool.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "AddinIds.h"
#include "AddinModule.h"
#include "BL_Language.h"
#include "PdfPrinter.h"
#include "ZvrExcelAddin.h"
#include "dialog_driver.h"
#include "printer_product_install.h"
#include "printer_test_support.h"

namespace {

using printer_product::CInstall;
using printer_product::ProductSetup;

// HasPageText knows the sheet by this exact text, so it has to match what the driver's page shows;
// otherwise WaitForSheet runs its full time and reports no sheet.
const wchar_t kPageText[] = L"Zarvo BriskenPDF Printer Driver preferences";

// Prepares the process once, before the first test runs, so the tests find the module initialised
// and the language object loaded.
class CModuleEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // The add-in code is called directly in this executable, so the executable's own instance
        // handle serves as the module's.
        HINSTANCE self = GetModuleHandleW(nullptr);
        ZvrModuleInitialize(self);
        UseBuiltInTexts();
    }
};
// Registered during static initialisation, before the tests are run; googletest takes ownership of
// the object and deletes it.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new CModuleEnvironment);

// What the sheet looked like when it was answered.
struct SheetSeen {
    // Stays false when no sheet came in time; the other fields then keep their defaults too.
    bool found = false;
    std::wstring caption;
    HWND owner = nullptr;
    // Set together with found, because WaitForSheet returns only a window that already holds the
    // page text.
    bool pageShown = false;
};

// Searches depth first through all levels of child windows, since the text may sit on a control of
// the page rather than directly on the sheet. The window's own text is not compared.
bool HasPageText(HWND window) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetWindowTextString(child) == kPageText) return true;
        if (HasPageText(child)) return true;
    }
    return false;
}

// Passed through EnumWindows by address: processId goes in, found comes out and stays nullptr
// without a match.
struct SheetSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindSheet(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<SheetSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The process id is checked first, so the child windows of other programs are not searched. A
    // sheet that exists but is not yet visible is left for a later attempt.
    if (pid == search->processId && IsWindowVisible(window) && HasPageText(window)) {
        search->found = window;
        // FALSE ends the enumeration at the first match. EnumWindows then returns FALSE as well,
        // which is why WaitForSheet looks at found and not at the return value.
        return FALSE;
    }
    return TRUE;
}

// The visible top-level window of this process that holds the driver's
// page, waited for up to 20 seconds; nullptr when none came.
HWND WaitForSheet() {
    // 1000 attempts with a 20 ms pause make the 20 seconds; the time spent enumerating comes on
    // top.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        SheetSearch search{GetCurrentProcessId(), nullptr};
        EnumWindows(FindSheet, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(20);
    }
    return nullptr;
}

// Waits for the sheet, reads it, and presses buttonId on it.
class CSheetAnswer {
public:
    // Starts the helper thread at once. The object has to be created before the call that shows
    // the sheet, because that call does not return until the modal sheet is closed.
    explicit CSheetAnswer(int buttonId)
        : m_thread([this, buttonId] {
              HWND sheet = WaitForSheet();
              // Without a sheet nothing is pressed, and Wait() hands back a SheetSeen with found
              // still false.
              if (!sheet) return;
              m_seen.found = true;
              m_seen.caption = GetWindowTextString(sheet);
              m_seen.owner = GetWindow(sheet, GW_OWNER);
              m_seen.pageShown = true;
              // Pressed last: the button closes the sheet, and its caption and owner could not be
              // read afterwards.
              PressButton(sheet, buttonId);
          }) {}
    // Destroying a std::thread that is still joinable ends the process, so a test that leaves
    // before Wait() is covered here.
    ~CSheetAnswer() {
        if (m_thread.joinable()) m_thread.join();
    }
    // Joining first means the helper has finished writing m_seen, so it is read without a lock. If
    // no sheet appears, this blocks until WaitForSheet gives up.
    SheetSeen Wait() {
        if (m_thread.joinable()) m_thread.join();
        return m_seen;
    }

private:
    // Declared before m_thread so that it is constructed before the thread that writes to it
    // starts.
    SheetSeen m_seen;
    std::thread m_thread;
};

// An installation with printers but no profile written. An empty list gives the case with no PDF
// printer at all.
ProductSetup PrinterOnly(const std::vector<std::wstring>& printers = {L"Zarvo BriskenPDF Printer"}) {
    ProductSetup setup;
    setup.installFolder = TestFolder(L"properties-product");
    setup.printers = printers;
    setup.writeProfile = false;
    return setup;
}

TEST(PrinterProperties, SheetShownModalToTheActiveWindowOkAndCancelBothSucceed) {
    struct Row {
        const char* name;
        int button;
        const char* pageOutcome;
    } rows[] = {
        {"confirmed", IDOK, "page applied"},
        {"cancelled", IDCANCEL, "page cancelled"},
    };
    CActiveWindow owner(L"Workbook window");
    ASSERT_NE(owner.get(), nullptr);
    for (const Row& row : rows) {
        // Installed anew for each row, since the call count checked below covers one showing of
        // the sheet.
        CInstall install(PrinterOnly({L"Accounts PDF"}));
        ASSERT_TRUE(install.Ok()) << Utf8(install.Error());
        // Activated again in each row, so that the second does not depend on which window was left
        // active when the first sheet closed.
        SetActiveWindow(owner.get());
        CSheetAnswer answer(row.button);
        const DWORD result = ShowPrinterProperties();
        SheetSeen seen = answer.Wait();
        EXPECT_EQ(result, 0u) << row.name;
        ASSERT_TRUE(seen.found) << row.name << "\n" << Joined(install.CallLog());
        EXPECT_EQ(seen.owner, owner.get()) << row.name << ": modal to the active window";
        EXPECT_TRUE(seen.pageShown) << row.name;
        std::vector<std::string> calls = install.Calls("printerui");
        // Beginnings of lines, not whole lines: the first stops after "-> ", so any size the
        // driver answers is accepted.
        std::vector<std::string> expected = {
            "DrvDocumentPropertySheets(size query, printer=\"Accounts PDF\", fMode=0) -> ",
            "DrvDocumentPropertySheets(device mode, printer=\"Accounts PDF\", fMode=2, input=none",
            "sheet init, printer=\"Accounts PDF\", fMode=4 -> 1",
            "page shown, sheet owner=\"Workbook window\"",
            row.pageOutcome,
            "sheet destroyed",
        };
        // Ends the test on a different count, because the loop below indexes calls by the
        // positions of expected; it also catches extra calls.
        ASSERT_EQ(calls.size(), expected.size()) << row.name << "\n" << Joined(calls);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(calls[i].compare(0, std::string(expected[i]).size(), expected[i]), 0)
                << row.name << ": line " << i << "\n" << Joined(calls);
    }
}

// Each failing step ends the call with the error code it left, and nothing
// after it runs.
TEST(PrinterProperties, FailingStepReturnsItsErrorCode) {
    // The spooler's own answer to opening a printer by an empty name.
    HANDLE none = nullptr;
    // The expected code is asked of the spooler itself, so the first row does not tie the test to
    // one spooler's choice of error.
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    DWORD emptyNameError = 0;
    if (!OpenPrinterW(const_cast<wchar_t*>(L""), &none, &defaults))
        emptyNameError = GetLastError();
    else
        ClosePrinter(none);
    // Zero is what ShowPrinterProperties returns on success, so the first row could not tell
    // failure from success with it.
    ASSERT_NE(emptyNameError, 0u) << "the spooler opened a printer without a name";

    using Results = std::vector<std::pair<std::string, std::string>>;
    struct Row {
        const char* name;
        std::vector<std::wstring> printers;
        Results results;
        DWORD expected;
        // The complete driver log expected. It is empty in the first row, where the failed open
        // keeps the driver from being reached.
        std::vector<std::string> calls;
    } rows[] = {
        {"no PDF printer: the open fails", {}, {}, emptyNameError, {}},
        {"size query answered -1", {L"Zarvo BriskenPDF Printer"},
         {{"DrvDocumentPropertySheets.size", "-1"}, {"DrvDocumentPropertySheets.error", "1235"}}, 1235,
         {"DrvDocumentPropertySheets(size query, printer=\"Zarvo BriskenPDF Printer\", fMode=0) -> -1"}},
        {"size query answered 0", {L"Zarvo BriskenPDF Printer"},
         {{"DrvDocumentPropertySheets.size", "0"}, {"DrvDocumentPropertySheets.error", "1236"}}, 1236,
         {"DrvDocumentPropertySheets(size query, printer=\"Zarvo BriskenPDF Printer\", fMode=0) -> 0"}},
        {"device mode read fails", {L"Zarvo BriskenPDF Printer"},
         {{"DrvDocumentPropertySheets.out", "-1"}, {"DrvDocumentPropertySheets.error", "1237"}}, 1237,
         {"DrvDocumentPropertySheets(size query, printer=\"Zarvo BriskenPDF Printer\", fMode=0) -> 228",
          "DrvDocumentPropertySheets(device mode, printer=\"Zarvo BriskenPDF Printer\", fMode=2, input=none, cbOut=0) -> -1"}},
    };
    CActiveWindow owner(L"Workbook window");
    for (const Row& row : rows) {
        ProductSetup setup = PrinterOnly(row.printers);
        setup.results = row.results;
        CInstall install(setup);
        ASSERT_TRUE(install.Ok()) << Utf8(install.Error());
        SetActiveWindow(owner.get());
        // Closes an unexpected message box with OK, so that it shows up as a failed check below
        // instead of blocking the test.
        CMessageBoxWatcher boxes;
        EXPECT_EQ(ShowPrinterProperties(), row.expected) << row.name;
        EXPECT_TRUE(boxes.Stop().empty()) << row.name << ": no message of its own";
        EXPECT_EQ(install.Calls("printerui"), row.calls) << row.name;
    }
}

// The sheet refused by the driver when it is being built: the spooler's
// failure comes back as an error code, and no page is shown.
TEST(PrinterProperties, SheetRefusedByTheDriverIsAFailure) {
    ProductSetup setup = PrinterOnly();
    // The two queries before the sheet are left to succeed; only building the sheet is refused.
    setup.results = {{"DrvDocumentPropertySheets.init", "-1"}, {"DrvDocumentPropertySheets.error", "1238"}};
    CInstall install(setup);
    ASSERT_TRUE(install.Ok()) << Utf8(install.Error());
    CActiveWindow owner(L"Workbook window");
    const DWORD result = ShowPrinterProperties();
    // Only a nonzero result is required: the failure passes through the spooler, so the driver's
    // 1238 is not expected to arrive unchanged.
    EXPECT_NE(result, 0u);
    std::vector<std::string> calls = install.Calls("printerui");
    // Entries 0 and 1 are the size query and the device mode read, entry 2 the refused sheet.
    // Further lines are allowed as long as none shows a page.
    ASSERT_GE(calls.size(), 3u) << Joined(calls);
    EXPECT_EQ(calls[2], "sheet init, printer=\"Zarvo BriskenPDF Printer\", fMode=4 -> -1") << Joined(calls);
    for (const std::string& call : calls) EXPECT_EQ(call.find("page shown"), std::string::npos) << Joined(calls);
    std::printf("sheet refused at init: ShowPrinterProperties -> %lu\n", result);
}

// The ribbon's "Settings" button, invoked by name through the add-in's
// dispatch interface as the host does, shows the same sheet.
TEST(PrinterProperties, RibbonSettingsButtonShowsTheSheet) {
    // COM has to be ready before the add-in object is created. The inner block destroys the
    // install, window and helper before CoUninitialize.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        CInstall install(PrinterOnly());
        ASSERT_TRUE(install.Ok()) << Utf8(install.Error());
        IClassFactory* factory = nullptr;
        // The class factory is taken straight from the module's function, so the add-in need not
        // be registered for this test.
        ASSERT_EQ(ZvrGetClassObject(CLSID_ZvrExcelAddin, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        IDispatch* addin = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&addin)), S_OK);
        // The created object holds its own reference, so the factory is no longer needed.
        factory->Release();
        LPOLESTR name = const_cast<LPOLESTR>(L"OnClickSettingButton");
        DISPID dispid = 0;
        ASSERT_EQ(addin->GetIDsOfNames(IID_NULL, &name, 1, 0, &dispid), S_OK);
        VARIANT control;
        VariantInit(&control);
        // The handler is passed one argument, an object pointer for the ribbon control; here it is
        // null.
        V_VT(&control) = VT_DISPATCH;
        V_DISPATCH(&control) = nullptr;
        // One positional argument and no named ones.
        DISPPARAMS params = {&control, nullptr, 1, 0};
        VARIANT result;
        VariantInit(&result);
        CActiveWindow owner(L"Excel window");
        CSheetAnswer answer(IDOK);
        EXPECT_EQ(addin->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
        SheetSeen seen = answer.Wait();
        EXPECT_TRUE(seen.found);
        EXPECT_EQ(seen.owner, owner.get());
        std::vector<std::string> calls = install.Calls("printerui");
        // The same six steps as in the confirmed row of the first test, from the size query to the
        // destroyed sheet.
        EXPECT_EQ(calls.size(), 6u) << Joined(calls);
        EXPECT_NE(std::find(calls.begin(), calls.end(), "page applied"), calls.end()) << Joined(calls);
        addin->Release();
    }
    CoUninitialize();
}

}  // namespace
