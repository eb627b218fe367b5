// The stand-in Excel itself: the workbook description, the object model it
// answers, the connection points of its buttons, reference counts and the
// call record.
#include <gtest/gtest.h>

#include <ocidl.h>
#include <olectl.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "HostObject.h"
#include "excel_ids.h"
#include "fake_excel.h"

using namespace ExcelIds;

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::unique_ptr<CFakeExcel> Make(const wchar_t* text) {
    std::wstring error;
    auto excel = CFakeExcel::FromText(text, &error);
    EXPECT_TRUE(excel) << Narrow(error);
    return excel;
}

TEST(FakeExcelDescriptionTest, BadDescriptionsNameTheirLine) {
    struct Row {
        const char* name;
        const wchar_t* text;
        const wchar_t* error;
    };
    const Row rows[] = {
        {"unknown section", L"[application]\n[chartbook]\n", L"line 2: unknown section [chartbook]"},
        {"sheet before workbook", L"; comment\n[sheet]\n", L"line 2: [sheet] before any [workbook]"},
        {"key outside a section", L"Version = 12.0\n", L"line 1: key outside a section"},
        {"no equals sign", L"[application]\nVersion 12.0\n", L"line 2: expected key = value"},
        {"bad number", L"[workbook]\n[sheet]\nPages = many\n", L"line 3: bad value for Pages: many"},
        {"bad kind", L"[workbook]\n[sheet]\nKind = pivot\n", L"line 3: kind is worksheet or chart"},
        {"bad used range", L"[workbook]\n[sheet]\nUsedRange = A0\n", L"line 3: bad value for UsedRange: A0"},
        {"unknown key", L"[workbook]\nColour = red\n", L"line 2: unknown key Colour"},
        {"unclosed section", L"[workbook\n", L"line 1: unclosed section name"},
    };
    for (const Row& row : rows) {
        std::wstring error;
        EXPECT_FALSE(CFakeExcel::FromText(row.text, &error)) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
    }
}

TEST(FakeExcelDescriptionTest, FileInUtf8AndUtf16) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = std::wstring(dir) + L"zvr_fake_excel_description.txt";
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"UTF-8 with BOM", "\xEF\xBB\xBF[application]\r\nVersion = 11.0\r\n[workbook]\r\nName = Gr\xC3\xBC\xC3\x9F""e.xls\r\n"},
        {"UTF-16LE", std::string("\xFF\xFE", 2) + std::string(
             reinterpret_cast<const char*>(L"[application]\nVersion = 11.0\n[workbook]\nName = Gr\u00fc\u00dfe.xls\n"),
             sizeof(L"[application]\nVersion = 11.0\n[workbook]\nName = Gr\u00fc\u00dfe.xls\n") - sizeof(wchar_t))},
    };
    for (const Row& row : rows) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, row.bytes.data(), static_cast<DWORD>(row.bytes.size()), &written, nullptr);
        CloseHandle(file);
        std::wstring error;
        auto excel = CFakeExcel::FromFile(path, &error);
        ASSERT_TRUE(excel) << row.name << ": " << Narrow(error);
        CHostObject app(excel->Application(), IID__Application);
        EXPECT_EQ(app.GetString(L"Version"), L"11.0") << row.name;
        EXPECT_EQ(app.GetObj(L"ActiveWorkbook").GetString(L"Name"), L"Gr\u00fc\u00dfe.xls") << row.name;
    }
    DeleteFileW(path.c_str());
    std::wstring error;
    EXPECT_FALSE(CFakeExcel::FromFile(path, &error));
    EXPECT_NE(error.find(L"cannot open"), std::wstring::npos);
}

const wchar_t kBook[] = LR"(
[application]
Version = 12.0
ActiveWorkbook = 2
[workbook]
Name = Other.xlsx
[workbook]
FullName = C:\Reports\Q3.xlsx
Saved = no
ActiveSheet = 3
[sheet]
Name = Data
UsedRange = $A$1
[sheet]
Name = Hidden
Visible = hidden
[sheet]
Name = Plot
Kind = chart
[sheet]
Name = Notes
Visible = veryhidden
Pages = 0
UsedRange = $A$1
A1 = x
[properties]
Author = Ann Example
Title = Third quarter
Custom thing = 7
[filedialog]
Show = -1
SaveAs = C:\Reports\Saved as.xlsx
)";

TEST(FakeExcelModelTest, WorkbookAndSheetsAsDescribed) {
    auto excel = Make(kBook);
    ASSERT_TRUE(excel);
    {
        CHostObject app(excel->Application(), IID__Application);
        EXPECT_EQ(app.GetObj(L"Workbooks", IID_Workbooks).GetLong(L"Count"), 2);
        CHostObject book = app.GetObj(L"ActiveWorkbook", IID__Workbook);
        EXPECT_EQ(book.GetString(L"Name"), L"Q3.xlsx");   // from FullName
        EXPECT_EQ(book.GetString(L"FullName"), L"C:\\Reports\\Q3.xlsx");
        EXPECT_FALSE(book.GetBool(L"Saved"));
        CHostObject sheets = book.GetObj(L"Sheets", IID_Sheets);
        ASSERT_EQ(sheets.GetLong(L"Count"), 4);
        struct Row {
            long index;
            const wchar_t* name;
            bool worksheet;
            long visible;
        };
        const Row rows[] = {
            {1, L"Data", true, xlSheetVisible},
            {2, L"Hidden", true, xlSheetHidden},
            {3, L"Plot", false, xlSheetVisible},
            {4, L"Notes", true, xlSheetVeryHidden},
        };
        for (const Row& row : rows) {
            CHostObject sheet = sheets.GetObj(L"Item", IID_IDispatch, {row.index});
            EXPECT_EQ(sheet.GetString(L"Name"), row.name) << row.index;
            EXPECT_EQ(sheet.GetLong(L"Visible"), row.visible) << row.index;
            EXPECT_EQ(!CHostObject::QueryOptional(sheet.Dispatch(), IID__Worksheet).IsNull(), row.worksheet) << row.index;
            // By name too, as the same object.
            EXPECT_EQ(sheets.GetObj(L"Item", IID_IDispatch, {row.name}).Dispatch(), sheet.Dispatch()) << row.index;
        }
        EXPECT_THROW(sheets.GetObj(L"Item", IID_IDispatch, {5}), CHostError);
        EXPECT_EQ(app.GetObj(L"ActiveSheet").GetString(L"Name"), L"Plot");

        CHostObject notes(sheets.GetObj(L"Item", IID_IDispatch, {4}).Dispatch(), IID__Worksheet);
        EXPECT_EQ(notes.GetObj(L"PageSetup").GetObj(DISPID_PageSetup_Pages).GetLong(DISPID_Pages_Count), 0);
        EXPECT_EQ(notes.GetObj(L"UsedRange").GetString(DISPID_Range_Address, {1, 1, xlA1}), L"$A$1");
        EXPECT_EQ(notes.GetObj(L"Range", IID_Range, {L"a1"}).GetString(DISPID_Range_Text), L"x");
        EXPECT_EQ(notes.GetObj(L"Range", IID_Range, {L"B2"}).GetString(DISPID_Range_Text), L"");
        EXPECT_EQ(notes.GetObj(L"Range", IID_Range, {L"A1", L"B3"}).GetString(DISPID_Range_Address, {1, 1, xlR1C1}),
                  L"R1C1:R3C2");
        EXPECT_THROW(notes.GetObj(L"Range", IID_Range, {L"not a cell"}), CHostError);
        notes.Put(L"Visible", xlSheetVisible);
        EXPECT_EQ(excel->SheetVisible(L"Notes", 1), xlSheetVisible);
    }
    EXPECT_EQ(excel->OutstandingReferences(), 0);
}

TEST(FakeExcelModelTest, DocumentPropertiesInBuiltinOrder) {
    auto excel = Make(kBook);
    ASSERT_TRUE(excel);
    {
        CHostObject app(excel->Application(), IID__Application);
        CHostObject props(app.GetObj(L"ActiveWorkbook").GetObj(L"BuiltinDocumentProperties").Dispatch(),
                          IID_DocumentProperties);
        struct Row {
            long index;
            const wchar_t* name;
            VARTYPE type;   // VT_EMPTY: never given a value
            const wchar_t* value;
        };
        const Row rows[] = {
            {1, L"Title", VT_BSTR, L"Third quarter"},
            {2, L"Subject", VT_EMPTY, L""},
            {3, L"Author", VT_BSTR, L"Ann Example"},
            {4, L"Keywords", VT_EMPTY, L""},
        };
        for (const Row& row : rows) {
            CHostObject p = props.GetObj(L"Item", IID_DocumentProperty, {row.index});
            EXPECT_EQ(p.GetString(L"Name"), row.name) << row.index;
            CVariant value = p.Get(L"Value");
            EXPECT_EQ(value.type(), row.type) << row.index;
            EXPECT_EQ(p.GetString(L"Value"), row.value) << row.index;
        }
        long count = props.GetLong(L"Count");
        EXPECT_EQ(props.GetObj(L"Item", IID_DocumentProperty, {count}).GetString(L"Name"), L"Custom thing");
        EXPECT_THROW(props.GetObj(L"Item", IID_IDispatch, {count + 1}), CHostError);
        EXPECT_EQ(props.GetObj(L"Item", IID_IDispatch, {L"author"}).GetString(L"Value"), L"Ann Example");
    }
    EXPECT_EQ(excel->OutstandingReferences(), 0);
}

TEST(FakeExcelModelTest, SavingThroughSaveAndTheFileDialog) {
    auto excel = Make(kBook);
    ASSERT_TRUE(excel);
    {
        CHostObject app(excel->Application(), IID__Application);
        EXPECT_THROW(app.GetObj(L"FileDialog", IID_FileDialog), CHostError);   // the type is required
        CHostObject dialog = app.GetObj(L"FileDialog", IID_FileDialog, {msoFileDialogSaveAs});
        dialog.Put(L"InitialFileName", L"Q3.xlsx");
        EXPECT_EQ(excel->FileDialogInitialFileName(), L"Q3.xlsx");
        EXPECT_EQ(dialog.ToLong(dialog.Call(L"Show").get(), L"Show"), -1);
        dialog.Call(L"Execute");
        EXPECT_EQ(excel->FileDialogShows(), 1);
        EXPECT_TRUE(excel->WorkbookSaved(1));
        EXPECT_EQ(excel->WorkbookFullName(1), L"C:\\Reports\\Saved as.xlsx");
        EXPECT_EQ(app.GetObj(L"ActiveWorkbook").GetString(L"Name"), L"Saved as.xlsx");

        CHostObject book = app.GetObj(L"ActiveWorkbook", IID__Workbook);
        book.Put(L"Saved", false);
        book.Call(L"Save");
        EXPECT_TRUE(excel->WorkbookSaved(1));
    }
    auto cancelled = Make(L"[workbook]\nSaved = 0\n[filedialog]\nShow = 0\n");
    ASSERT_TRUE(cancelled);
    {
        CHostObject app(cancelled->Application(), IID__Application);
        CHostObject dialog = app.GetObj(L"FileDialog", IID_FileDialog, {msoFileDialogSaveAs});
        EXPECT_EQ(dialog.ToLong(dialog.Call(L"Show").get(), L"Show"), 0);
        EXPECT_THROW(dialog.Call(L"Execute"), CHostError);   // nothing was chosen
        EXPECT_FALSE(cancelled->WorkbookSaved());
    }
    EXPECT_EQ(excel->OutstandingReferences(), 0);
    EXPECT_EQ(cancelled->OutstandingReferences(), 0);
}

// A button event sink that records its Click calls.
class CClickSink : public IDispatch {
public:
    explicit CClickSink(bool answersEvents) : m_answersEvents(answersEvents) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            (m_answersEvents && IsEqualIID(iid, DIID__CommandBarButtonEvents))) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        ++m_clicks;
        m_lastId = id;
        if (params->cArgs == 2 && params->rgvarg[0].vt == (VT_BYREF | VT_BOOL) && params->rgvarg[1].vt == VT_DISPATCH) {
            m_argsInOrder = true;
            IDispatch* ctrl = params->rgvarg[1].pdispVal;
            CHostObject button = CHostObject::Retain(ctrl, IID__CommandBarButton);
            m_caption = button.GetString(L"Caption");
            *params->rgvarg[0].pboolVal = VARIANT_TRUE;
        }
        return S_OK;
    }
    bool m_answersEvents;
    ULONG m_refs = 0;
    int m_clicks = 0;
    DISPID m_lastId = 0;
    bool m_argsInOrder = false;
    std::wstring m_caption;
};

TEST(FakeExcelCommandBarsTest, BarsControlsAndClicks) {
    auto excel = Make(L"[application]\nVersion = 11.0\n");
    ASSERT_TRUE(excel);
    CClickSink sink(true), deaf(false);
    {
        CHostObject app(excel->Application(), IID__Application);
        CHostObject bars = app.GetObj(L"CommandBars", IID__CommandBars);
        // A bar that does not exist is a failing Item: the way to learn it.
        EXPECT_THROW(bars.GetObj(L"Item", IID_CommandBar, {L"My Bar"}), CHostError);
        CHostObject bar = bars.CallObj(L"Add", IID_CommandBar,
                                       {L"My Bar", static_cast<short>(msoBarTop), CHostArg::Missing(), static_cast<short>(1)});
        EXPECT_EQ(bars.GetObj(L"Item", IID_CommandBar, {L"My Bar"}).Dispatch(), bar.Dispatch());
        EXPECT_THROW(bars.CallObj(L"Add", IID_CommandBar, {L"My Bar"}), CHostError);   // names are unique
        bar.Put(L"RowIndex", 3);
        bar.Put(L"Left", 120);
        bar.Put(L"Visible", true);
        CHostObject controls = bar.GetObj(L"Controls", IID_CommandBarControls);
        CHostObject second = controls.CallObj(L"Add", IID__CommandBarButton, {msoControlButton});
        second.Put(L"Caption", L"Second");
        CHostObject first = controls.CallObj(L"Add", IID__CommandBarButton,
                                             {msoControlButton, CHostArg::Missing(), CHostArg::Missing(), 1});
        first.Put(L"Caption", L"First");
        first.Put(L"Style", msoButtonIcon);
        first.Put(L"TooltipText", L"Tip");
        EXPECT_EQ(controls.GetLong(L"Count"), 2);
        EXPECT_THROW(controls.CallObj(L"Add", IID_IDispatch, {msoControlButton, 1, CHostArg::Missing(), 9}), CHostError);

        CFakeBarInfo info;
        ASSERT_TRUE(excel->FindCommandBar(L"My Bar", &info));
        EXPECT_TRUE(info.temporary);
        EXPECT_TRUE(info.visible);
        EXPECT_EQ(info.rowIndex, 3);
        EXPECT_EQ(info.left, 120);
        ASSERT_EQ(info.controls.size(), 2u);
        EXPECT_EQ(info.controls[0].caption, L"First");
        EXPECT_EQ(info.controls[0].style, msoButtonIcon);
        EXPECT_EQ(info.controls[0].tooltip, L"Tip");
        EXPECT_EQ(info.controls[1].caption, L"Second");

        // The button's connection point for its events.
        CComRef<IConnectionPointContainer> container;
        ASSERT_EQ(container.QueryFrom(first.Dispatch(), IID_IConnectionPointContainer), S_OK);
        CComRef<IConnectionPoint> point;
        ASSERT_EQ(container->FindConnectionPoint(DIID__CommandBarButtonEvents, point.put()), S_OK);
        DWORD cookie = 0, deafCookie = 0;
        EXPECT_EQ(point->Advise(&deaf, &deafCookie), CONNECT_E_CANNOTCONNECT);
        EXPECT_EQ(deafCookie, 0u);
        ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
        EXPECT_NE(cookie, 0u);
        bool cancel = false;
        EXPECT_EQ(excel->ClickControl(L"My Bar/First", &cancel), S_OK);
        EXPECT_EQ(sink.m_clicks, 1);
        EXPECT_EQ(sink.m_lastId, 1);
        EXPECT_TRUE(sink.m_argsInOrder);
        EXPECT_EQ(sink.m_caption, L"First");
        EXPECT_TRUE(cancel);
        EXPECT_EQ(excel->ClickControl(L"My Bar/3"), E_INVALIDARG);
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
        EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
        EXPECT_EQ(excel->ClickControl(L"My Bar/1"), S_OK);
        EXPECT_EQ(sink.m_clicks, 1);   // no longer connected

        // The active menu bar holds the host's own pop-ups; one of ours goes at the end.
        CHostObject menu = bars.GetObj(L"ActiveMenuBar", IID_CommandBar);
        CHostObject items = menu.GetObj(L"Controls", IID_CommandBarControls);
        long count = items.GetLong(L"Count");
        CHostObject popup = items.CallObj(L"Add", IID_CommandBarPopup,
                                          {msoControlPopup, CHostArg::Missing(), CHostArg::Missing(), count + 1,
                                           static_cast<short>(-1)});
        popup.Put(L"Caption", L"Ours");
        CHostObject entry = popup.GetObj(L"Controls", IID_CommandBarControls).CallObj(L"Add", IID__CommandBarButton, {1});
        entry.Put(L"Tag", L"Docinfo");
        EXPECT_EQ(items.GetObj(L"Item", IID_CommandBarControl, {count + 1}).GetString(L"Caption"), L"Ours");
        items.GetObj(L"Item", IID_CommandBarControl, {count + 1}).Call(L"Delete", {CHostArg::Missing()});
        EXPECT_EQ(items.GetLong(L"Count"), count);
    }
    EXPECT_EQ(excel->OutstandingReferences(), 0);
    EXPECT_EQ(sink.m_refs, 0u);   // given back at Unadvise
    EXPECT_EQ(deaf.m_refs, 0u);
}

TEST(FakeExcelCommandBarsTest, PasteFaceTakesTheClipboardBitmap) {
    auto excel = Make(L"");
    ASSERT_TRUE(excel);
    {
        CHostObject app(excel->Application(), IID__Application);
        CHostObject bar = app.GetObj(L"CommandBars").CallObj(L"Add", IID_CommandBar, {L"Faces"});
        CHostObject button = bar.GetObj(L"Controls").CallObj(L"Add", IID__CommandBarButton, {msoControlButton});
        CSharedStateLock clipboard(kClipboardLock);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
        // Nothing to paste: the host refuses.
        EXPECT_THROW(button.Call(L"PasteFace"), CHostError);
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 15);
        ReleaseDC(nullptr, screen);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        ASSERT_NE(SetClipboardData(CF_BITMAP, bitmap), nullptr);   // the clipboard owns it now
        CloseClipboard();
        button.Call(L"PasteFace");
        CFakeBarInfo info;
        ASSERT_TRUE(excel->FindCommandBar(L"Faces", &info));
        ASSERT_EQ(info.controls.size(), 1u);
        EXPECT_EQ(info.controls[0].faceCount, 1);
        EXPECT_EQ(info.controls[0].faceWidth, 16);
        EXPECT_EQ(info.controls[0].faceHeight, 15);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }
    EXPECT_EQ(excel->OutstandingReferences(), 0);
}

TEST(FakeExcelReferencesTest, CountsEveryObjectAndOverReleases) {
    auto excel = Make(kBook);
    ASSERT_TRUE(excel);
    IDispatch* app = excel->Application();
    EXPECT_EQ(excel->OutstandingReferences(), 0);   // borrowed
    CHostObject workbooks(app, IID__Application);
    CHostObject book = workbooks.GetObj(L"ActiveWorkbook");
    auto held = excel->References();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].object, L"_Application");
    EXPECT_EQ(held[1].object, L"_Workbook[Q3.xlsx]");
    IDispatch* raw = book.release();
    raw->Release();
    raw->Release();   // one too many
    EXPECT_EQ(excel->OverReleases(), 1);
    EXPECT_EQ(excel->OutstandingReferences(), 1);

    IDispatch* control = excel->CreateRibbonControl(L"CheckBox3", L"tag");
    {
        CHostObject c(control, IID_IRibbonControl);
        EXPECT_EQ(c.GetString(Dispid::RibbonControl_Id), L"CheckBox3");
        EXPECT_EQ(c.GetString(L"Tag"), L"tag");
        EXPECT_EQ(c.GetObj(L"Context").Dispatch(), app);
    }
    control->Release();
    workbooks = CHostObject();
    EXPECT_EQ(excel->OutstandingReferences(), 0);
}

// The numbers are written out as Office's and Excel's type libraries publish
// them, not taken from the stand-in's own table.
constexpr GUID kComAddInsIid = Guid("{000C0339-0000-0000-C000-000000000046}");
constexpr GUID kComAddInIid = Guid("{000C033A-0000-0000-C000-000000000046}");

HRESULT Failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const CHostError& e) {
        return e.Result();
    }
    return S_OK;
}

TEST(FakeExcelComAddInsTest, ItemCountConnectAndObjectByTheirNumbers) {
    auto excel = Make(L"");
    ASSERT_TRUE(excel);
    excel->AddComAddIn(L"Alpha.Addin", L"First", L"{5A565254-0001-4A1D-9E2C-61C3F0A8B7D1}");
    excel->AddComAddIn(L"Beta.Addin", L"Second", L"");
    excel->AddComAddIn(L"ALPHA.addin", L"listed once", L"");   // a ProgID is listed once, whatever its case
    std::vector<std::pair<std::wstring, bool>> asked;
    HRESULT answer = S_OK;
    excel->SetAddInConnector([&](const std::wstring& progId, bool connect) {
        asked.emplace_back(progId, connect);
        return answer;
    });
    IDispatch* own = excel->CreateRibbonControl(L"AddinObject");
    {
        CHostObject app(excel->Application(), IID__Application);
        CHostObject addIns = app.GetObj(0x704, kComAddInsIid);
        EXPECT_EQ(addIns.GetLong(0x1), 2);
        EXPECT_NO_THROW(addIns.Call(0x2));   // Update
        CHostObject alpha = addIns.CallObj(DISPID(0x0), kComAddInIid, {L"alpha.ADDIN"});
        EXPECT_EQ(alpha.GetString(0x3), L"Alpha.Addin");
        EXPECT_EQ(alpha.GetString(DISPID(0x0)), L"First");
        EXPECT_EQ(alpha.GetString(0x4), L"{5A565254-0001-4A1D-9E2C-61C3F0A8B7D1}");
        EXPECT_FALSE(alpha.GetBool(0x6));
        EXPECT_EQ(alpha.GetObj(0x8, kComAddInsIid).GetLong(0x1), 2);   // Parent
        EXPECT_EQ(addIns.CallObj(DISPID(0x0), kComAddInIid, {2L}).GetString(0x3), L"Beta.Addin");
        EXPECT_EQ(Failure([&] { addIns.CallObj(DISPID(0x0), kComAddInIid, {3L}); }), DISP_E_BADINDEX);
        EXPECT_EQ(Failure([&] { addIns.CallObj(DISPID(0x0), kComAddInIid, {L"Gamma.Addin"}); }), DISP_E_BADINDEX);

        // Connect: the host is asked; its failure leaves the flag.
        answer = E_ACCESSDENIED;
        EXPECT_EQ(Failure([&] { alpha.Put(0x6, true); }), E_ACCESSDENIED);
        EXPECT_FALSE(alpha.GetBool(0x6));
        answer = S_OK;
        alpha.Put(0x6, true);
        alpha.Put(0x6, true);   // already connected: the host is not asked again
        EXPECT_TRUE(alpha.GetBool(0x6));
        EXPECT_TRUE(excel->AddInConnected(L"Alpha.Addin"));
        alpha.Put(0x6, false);
        EXPECT_FALSE(excel->AddInConnected(L"Alpha.Addin"));
        EXPECT_EQ(asked, (std::vector<std::pair<std::wstring, bool>>{
                             {L"Alpha.Addin", true}, {L"Alpha.Addin", true}, {L"Alpha.Addin", false}}));

        // Object: Nothing until the add-in puts one; the COMAddIn holds it.
        EXPECT_TRUE(alpha.GetObjOrNull(0x7).IsNull());
        alpha.Put(0x7, CHostArg(own));
        EXPECT_EQ(excel->AddInObjectSet(L"alpha.addin"), own);
        EXPECT_EQ(alpha.GetObj(0x7).Dispatch(), own);
        // Only a property put sets it (as the library declares it).
        VARIANT value;
        value.vt = VT_DISPATCH;
        value.pdispVal = own;
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params = {&value, &named, 1, 1};
        EXPECT_EQ(alpha.Dispatch()->Invoke(0x7, IID_NULL, 0, DISPATCH_PROPERTYPUTREF, &params, nullptr, nullptr, nullptr),
                  DISP_E_MEMBERNOTFOUND);
        alpha.Put(0x7, CHostArg(static_cast<IDispatch*>(nullptr)));
        EXPECT_EQ(excel->AddInObjectSet(L"Alpha.Addin"), nullptr);
        // One left there is given back by the host.
        alpha.Put(0x7, CHostArg(own));
        EXPECT_TRUE(excel->ReleaseAddInObject(L"Alpha.Addin"));
        EXPECT_FALSE(excel->ReleaseAddInObject(L"Alpha.Addin"));

        // For Each: the enumerator hands out every COMAddIn in order.
        CVariant enumerator = addIns.Get(DISPID_NEWENUM);
        ASSERT_EQ(enumerator.get().vt, VT_UNKNOWN);
        IEnumVARIANT* items = nullptr;
        ASSERT_EQ(enumerator.get().punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
        VARIANT got[3];
        ULONG fetched = 0;
        EXPECT_EQ(items->Next(3, got, &fetched), S_FALSE);
        ASSERT_EQ(fetched, 2u);
        EXPECT_EQ(CHostObject(got[0].pdispVal, kComAddInIid).GetString(0x3), L"Alpha.Addin");
        EXPECT_EQ(CHostObject(got[1].pdispVal, kComAddInIid).GetString(0x3), L"Beta.Addin");
        for (ULONG i = 0; i < fetched; ++i) VariantClear(&got[i]);
        items->Release();
    }
    own->Release();
    EXPECT_EQ(excel->OutstandingReferences(), 0);
}

TEST(FakeExcelWorkbooksTest, OpenActivateCloseByTheirNumbers) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"zvr_fake_excel_open_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const char text[] = "[workbook]\nName = Second.xlsx\n[sheet]\nName = Chart1\nKind = chart\n[sheet]\nName = Numbers\n";
    DWORD written = 0;
    WriteFile(file, text, sizeof text - 1, &written, nullptr);
    CloseHandle(file);
    auto excel = Make(L"[workbook]\nName = First.xlsx\n[sheet]\nName = A\n");
    ASSERT_TRUE(excel);
    {
        CHostObject app(excel->Application(), IID__Application);
        CHostObject workbooks = app.GetObj(0x23c, IID_Workbooks);
        CHostObject second = workbooks.CallObj(0x783, IID__Workbook, {path.c_str()});
        EXPECT_EQ(second.GetString(0x6e), L"Second.xlsx");
        EXPECT_EQ(second.GetString(0x121), path);   // the file, as no FullName is described
        EXPECT_EQ(excel->ActiveWorkbookName(), L"Second.xlsx");
        // Worksheets: the worksheets alone, a Sheets collection.
        CHostObject worksheets = second.GetObj(0x1ee, IID_Sheets);
        EXPECT_EQ(worksheets.GetLong(0x76), 1);
        EXPECT_EQ(worksheets.GetObj(0xaa, IID__Worksheet, {1L}).GetString(0x6e), L"Numbers");
        EXPECT_EQ(second.GetObj(0x133).GetString(0x6e), L"Chart1");   // ActiveSheet
        // Workbooks(1) in one call: the argument goes to the collection's default member.
        EXPECT_EQ(app.GetObj(0x23c, IID__Workbook, {1L}).GetString(0x6e), L"First.xlsx");
        app.GetObj(0x23c, IID__Workbook, {1L}).Call(0x130);   // Activate
        EXPECT_EQ(app.GetObj(0x134, IID__Workbook).GetString(0x6e), L"First.xlsx");
        // Closing the active workbook brings back the one active before it.
        app.GetObj(0x134, IID__Workbook).Call(0x115, {false});
        EXPECT_EQ(excel->WorkbookCount(), 1u);
        EXPECT_EQ(excel->ActiveWorkbookName(), L"Second.xlsx");
        EXPECT_EQ(Failure([&] { workbooks.CallObj(0x783, IID__Workbook, {L"Z:\\no\\such\\file.txt"}); }),
                  static_cast<HRESULT>(0x800A03EC));
        second.Call(0x115);
        EXPECT_EQ(Failure([&] { second.GetString(0x6e); }), RPC_E_DISCONNECTED);
        EXPECT_TRUE(app.GetObjOrNull(0x134).IsNull());
    }
    DeleteFileW(path.c_str());
    EXPECT_EQ(excel->OutstandingReferences(), 0);
}

TEST(FakeExcelLogTest, RecordsEveryCallInOrder) {
    auto excel = Make(L"[application]\nVersion = 14.0\n");
    ASSERT_TRUE(excel);
    CHostObject app(excel->Application(), IID__Application);
    app.GetString(L"version");   // names are not case-sensitive
    excel->FailCall(L"_Application.CommandBars", E_OUTOFMEMORY);
    EXPECT_THROW(app.GetObj(L"CommandBars"), CHostError);
    std::wstring text = excel->CallLogText();
    EXPECT_EQ(text,
              L"_Application.QueryInterface query(_Application) lcid=0 -> 0x00000000\n"
              L"_Application.version names() lcid=0 -> 0x00000000\n"
              L"_Application.Version get() lcid=0 -> 0x00000000\n"
              L"_Application.CommandBars names() lcid=0 -> 0x00000000\n"
              L"_Application.CommandBars get() lcid=0 -> 0x8007000E\n")
        << Narrow(text);
    excel->ClearCalls();
    EXPECT_TRUE(excel->Calls().empty());
}

}  // namespace
