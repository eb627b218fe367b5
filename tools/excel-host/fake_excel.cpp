// The stand-in application: the workbook model read from a description,
// and the member tables of each kind of host object over that model.
#include "fake_excel.h"

#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "excel_ids.h"
#include "fake_object.h"

using namespace ExcelIds;

namespace {

constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kGetPut = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
constexpr WORD kMethod = DISPATCH_METHOD;
// What Excel answers for a reference or an argument it cannot use.
constexpr HRESULT kExcelError = static_cast<HRESULT>(0x800A03EC);

struct WorkbookData;

struct SheetData {
    std::wstring name;
    bool chart = false;
    long visible = xlSheetVisible;
    long pages = 1;
    bool pagesUnknown = false;   // GET.DOCUMENT(50) answers #VALUE! (Pages.Count: 0)
    std::wstring usedRange = L"$A$1";
    std::map<std::wstring, std::wstring> cells;   // "A1" -> text
    CFakeObject* object = nullptr;
    CFakeObject* pageSetup = nullptr;
    CFakeObject* pagesObject = nullptr;
    std::map<std::wstring, CFakeObject*> ranges;
    WorkbookData* workbook = nullptr;   // set when its object is made
};

struct PropertyData {
    explicit PropertyData(std::wstring n) : name(std::move(n)) {}
    std::wstring name;
    bool set = false;
    std::wstring value;
    CFakeObject* object = nullptr;
};

struct WorkbookData {
    std::wstring fullName = L"Book1";
    std::wstring name = L"Book1";
    bool fullNameGiven = false, nameGiven = false;
    bool saved = true;
    bool closed = false;
    size_t activeSheet = 1;   // 1-based, 0: none
    std::vector<std::unique_ptr<SheetData>> sheets;
    std::vector<PropertyData> properties;
    CFakeObject* object = nullptr;
    CFakeObject* sheetsObject = nullptr;
    CFakeObject* worksheetsObject = nullptr;
    CFakeObject* propertiesObject = nullptr;
};

// One COM add-in the host knows: an entry of Application.COMAddIns.
struct AddInData {
    std::wstring progId, description, guid;
    bool connected = false;
    IDispatch* object = nullptr;   // what the add-in put into Object (a reference held)
    CFakeObject* record = nullptr;
};

struct BarData;
struct ControlData;

}  // namespace

// A command-bar control: a dispatch object that is also a connection point
// container with one connection point for the button events.
class CFakeControl;

struct CFakeExcel::CModel {
    CFakeState state;
    std::wstring version = L"16.0";
    long hwnd = 0;
    bool hasWorkbooks = true;
    WorkbookData* active = nullptr;
    std::vector<std::unique_ptr<WorkbookData>> workbooks;         // open, in Workbooks order
    std::vector<std::unique_ptr<WorkbookData>> closedWorkbooks;   // kept while their objects live
    std::vector<WorkbookData*> recent;                            // activation order, latest last
    std::vector<std::unique_ptr<AddInData>> addIns;
    std::function<HRESULT(const std::wstring&, bool)> connector;
    CFakeObject* addInsObject = nullptr;
    std::vector<std::unique_ptr<BarData>> allBars;
    std::vector<BarData*> bars;   // the collection, menu bar first
    BarData* menuBar = nullptr;
    std::vector<std::unique_ptr<ControlData>> allControls;
    std::vector<IConnectionPoint*> connectionPoints;
    long fileDialogShow = -1;
    std::wstring fileDialogSaveAs;
    std::wstring fileDialogInitial;
    std::wstring fileDialogTitle;
    long fileDialogType = 0;
    int fileDialogShows = 0;
    long lastShow = 0;

    CFakeObject* app = nullptr;
    CFakeObject* workbooksObject = nullptr;
    CFakeObject* commandBarsObject = nullptr;
    CFakeObject* fileDialogObject = nullptr;

    WorkbookData* ActiveWorkbook() { return active; }
    void Activate(WorkbookData* wb) {
        recent.erase(std::remove(recent.begin(), recent.end(), wb), recent.end());
        if (wb) recent.push_back(wb);
        active = wb;
    }
    AddInData* FindAddIn(const std::wstring& progId) const;
    AddInData* AddAddIn(const std::wstring& progId, const std::wstring& description, const std::wstring& guid);
    CFakeObject* COMAddIns();
    CFakeObject* COMAddIn(AddInData& addIn);
    CFakeObject* Worksheets(WorkbookData& wb);
    HRESULT Open(CFakeInvocation& c);
    void Close(WorkbookData& wb);
    CFakeObject* Application();
    CFakeObject* Workbooks();
    CFakeObject* Workbook(WorkbookData& wb);
    CFakeObject* Sheets(WorkbookData& wb);
    CFakeObject* Sheet(WorkbookData& wb, SheetData& sheet);
    CFakeObject* PageSetup(SheetData& sheet);
    CFakeObject* Pages(SheetData& sheet);
    CFakeObject* Range(WorkbookData& wb, SheetData& sheet, const std::wstring& address);
    CFakeObject* Properties(WorkbookData& wb);
    CFakeObject* Property(PropertyData& p);
    CFakeObject* FileDialog();
    CFakeObject* CommandBars();
    CFakeObject* Bar(BarData& bar);
    CFakeObject* Controls(std::vector<ControlData*>& list, const std::wstring& owner, CFakeObject*& slot);
    CFakeObject* Control(ControlData& control);
    BarData* NewBar(const std::wstring& name, long position, bool menuBar, bool temporary);
    ControlData* NewControl(long type, long id, bool temporary);
    CFakeControlInfo Snapshot(const ControlData& control) const;
    CFakeBarInfo Snapshot(const BarData& bar) const;
};

namespace {

struct ControlData {
    CFakeControlInfo info;
    std::vector<ControlData*> children;   // a pop-up's items
    CFakeControl* object = nullptr;
    CFakeObject* childrenObject = nullptr;
    std::vector<std::pair<DWORD, IDispatch*>> sinks;
    DWORD nextCookie = 1;
};

struct BarData {
    CFakeBarInfo info;
    std::vector<ControlData*> controls;
    CFakeObject* object = nullptr;
    CFakeObject* controlsObject = nullptr;
};

std::wstring Trim(const std::wstring& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::iswspace(text[b])) ++b;
    while (e > b && std::iswspace(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

bool SameText(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// "A1", "$a$1", "A1:C5" -> "$A$1", "$A$1:$C$5"; "" when it is no cell reference.
std::wstring CanonicalAddress(const std::wstring& text) {
    std::wstring result;
    size_t i = 0;
    for (int part = 0; part < 2; ++part) {
        if (i < text.size() && text[i] == L'$') ++i;
        std::wstring letters, digits;
        while (i < text.size() && std::iswalpha(text[i])) letters += static_cast<wchar_t>(std::towupper(text[i++]));
        if (i < text.size() && text[i] == L'$') ++i;
        while (i < text.size() && std::iswdigit(text[i])) digits += text[i++];
        if (letters.empty() || digits.empty() || letters.size() > 3 || digits[0] == L'0') return L"";
        result += L"$" + letters + L"$" + digits;
        if (i == text.size()) return result;
        if (part == 0 && text[i] == L':') {
            result += L':';
            ++i;
            continue;
        }
        return L"";
    }
    return L"";
}

long ColumnNumber(const std::wstring& letters) {
    long n = 0;
    for (wchar_t c : letters) n = n * 26 + (c - L'A' + 1);
    return n;
}

// An absolute A1 address in the form asked for.
std::wstring FormatAddress(const std::wstring& canonical, bool rowAbsolute, bool columnAbsolute, long style) {
    // The canonical form is the absolute A1 address itself.
    if (rowAbsolute && columnAbsolute && style == xlA1) return canonical;
    std::wstring out;
    size_t i = 0;
    while (i < canonical.size()) {
        if (canonical[i] == L':') {
            out += L':';
            ++i;
            continue;
        }
        ++i;   // '$'
        std::wstring letters, digits;
        while (i < canonical.size() && std::iswalpha(canonical[i])) letters += canonical[i++];
        ++i;   // '$'
        while (i < canonical.size() && std::iswdigit(canonical[i])) digits += canonical[i++];
        if (style == xlR1C1) {
            out += L"R" + digits + L"C" + std::to_wstring(ColumnNumber(letters));
        } else {
            out += (columnAbsolute ? L"$" : L"") + letters + (rowAbsolute ? L"$" : L"") + digits;
        }
    }
    return out;
}

std::wstring FilePart(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

const wchar_t* const kBuiltinProperties[] = {
    L"Title", L"Subject", L"Author", L"Keywords", L"Comments", L"Template", L"Last author", L"Revision number",
    L"Application name", L"Last print date", L"Creation date", L"Last save time", L"Total editing time",
    L"Number of pages", L"Number of words", L"Number of characters", L"Security", L"Category", L"Format",
    L"Manager", L"Company", L"Number of bytes", L"Number of lines", L"Number of paragraphs", L"Hyperlink base",
    L"Content type", L"Content status", L"Language", L"Document version",
};

}  // namespace

class CFakeConnectionPoint : public IConnectionPoint {
public:
    CFakeConnectionPoint(CFakeControl& control, ControlData& data) : m_control(control), m_data(data) {}
    long References() const { return m_refs; }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
            *out = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetConnectionInterface(IID* iid) override {
        if (!iid) return E_POINTER;
        *iid = DIID__CommandBarButtonEvents;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

private:
    CFakeControl& m_control;
    ControlData& m_data;
    long m_refs = 0;
};

class CFakeControl : public CFakeObject, public IConnectionPointContainer {
public:
    CFakeControl(CFakeState& state, std::wstring label, std::vector<IID> iids, ControlData& data)
        : CFakeObject(state, L"CommandBarControl", std::move(label), std::move(iids)), m_data(data),
          m_point(*this, data) {}
    CFakeConnectionPoint& Point() { return m_point; }
    ControlData& Data() { return m_data; }
    void LogEvent(const std::wstring& member, const std::wstring& kind, std::vector<std::wstring> args,
                  HRESULT hr) {
        size_t entry = Log(member, kind, std::move(args), 0);
        State().calls[entry].result = hr;
    }
    HRESULT Injected(const std::wstring& member) { return State().FailureFor(Iface(), Label(), member); }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return CFakeObject::QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return CFakeObject::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CFakeObject::Release(); }
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, DIID__CommandBarButtonEvents) || m_data.info.type != msoControlButton)
            return CONNECT_E_NOCONNECTION;
        *out = &m_point;
        m_point.AddRef();
        return S_OK;
    }

protected:
    void* ExtraInterface(REFIID iid) override {
        if (!IsEqualIID(iid, IID_IConnectionPointContainer)) return nullptr;
        CFakeObject::AddRef();
        return static_cast<IConnectionPointContainer*>(this);
    }

private:
    ControlData& m_data;
    CFakeConnectionPoint m_point;
};

STDMETHODIMP_(ULONG) CFakeConnectionPoint::Release() {
    if (m_refs <= 0) {
        ++m_control.State().overReleases;
        return 0;
    }
    return static_cast<ULONG>(--m_refs);
}

STDMETHODIMP CFakeConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    *out = &m_control;
    m_control.CFakeObject::AddRef();
    return S_OK;
}

STDMETHODIMP CFakeConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie) *cookie = 0;
    HRESULT hr = m_control.Injected(L"Advise");
    IDispatch* events = nullptr;
    if (SUCCEEDED(hr) && (!sink || !cookie)) hr = E_POINTER;
    // The sink must answer the event interface, as Office asks it to.
    if (SUCCEEDED(hr) && FAILED(sink->QueryInterface(DIID__CommandBarButtonEvents, reinterpret_cast<void**>(&events))))
        hr = CONNECT_E_CANNOTCONNECT;
    if (SUCCEEDED(hr)) {
        DWORD c = m_data.nextCookie++;
        m_data.sinks.emplace_back(c, events);
        *cookie = c;
    }
    m_control.LogEvent(L"Advise", L"advise", {}, hr);
    return hr;
}

STDMETHODIMP CFakeConnectionPoint::Unadvise(DWORD cookie) {
    HRESULT hr = m_control.Injected(L"Unadvise");
    if (SUCCEEDED(hr)) {
        hr = CONNECT_E_NOCONNECTION;
        for (auto it = m_data.sinks.begin(); it != m_data.sinks.end(); ++it) {
            if (it->first != cookie) continue;
            it->second->Release();
            m_data.sinks.erase(it);
            hr = S_OK;
            break;
        }
    }
    wchar_t text[24];
    std::swprintf(text, 24, L"UI4:%lu", static_cast<unsigned long>(cookie));
    m_control.LogEvent(L"Unadvise", L"unadvise", {text}, hr);
    return hr;
}

// ---------------------------------------------------------------- objects

CFakeObject* CFakeExcel::CModel::Application() {
    if (app) return app;
    app = state.Own(new CFakeObject(state, L"_Application", L"", {IID__Application}));
    app->AddMember(L"Version", Dispid::Application_Version, kGet, 0, 0,
                   [this](CFakeInvocation& c) { return c.ReturnText(version); });
    app->AddMember(L"Workbooks", Dispid::Application_Workbooks, kGet, 0, 0,
                   [this](CFakeInvocation& c) { return c.ReturnObject(hasWorkbooks ? Workbooks() : nullptr); });
    app->AddMember(L"ActiveWorkbook", Dispid::Application_ActiveWorkbook, kGet, 0, 0, [this](CFakeInvocation& c) {
        WorkbookData* wb = ActiveWorkbook();
        return c.ReturnObject(wb ? Workbook(*wb) : nullptr);
    });
    app->AddMember(L"ActiveSheet", Dispid::Application_ActiveSheet, kGet, 0, 0, [this](CFakeInvocation& c) {
        WorkbookData* wb = ActiveWorkbook();
        if (!wb || wb->activeSheet == 0 || wb->activeSheet > wb->sheets.size()) return c.ReturnObject(nullptr);
        return c.ReturnObject(Sheet(*wb, *wb->sheets[wb->activeSheet - 1]));
    });
    app->AddMember(L"ExecuteExcel4Macro", Dispid::Application_ExecuteExcel4Macro, kMethod, 1, 0,
                   [this](CFakeInvocation& c) {
                       std::wstring macro;
                       HRESULT hr = c.Text(0, &macro);
                       if (FAILED(hr)) return hr;
                       // GET.DOCUMENT(50, "Sheet") is the number of pages that would print.
                       std::wstring squeezed;
                       for (wchar_t ch : macro)
                           if (ch != L' ') squeezed += ch;
                       std::wstring head = L"get.document(50,\"";
                       WorkbookData* wb = ActiveWorkbook();
                       if (wb && Lower(squeezed.substr(0, head.size())) == head && squeezed.size() > head.size() + 2 &&
                           squeezed.substr(squeezed.size() - 2) == L"\")") {
                           std::wstring wanted = macro.substr(macro.find(L'"') + 1);
                           wanted = wanted.substr(0, wanted.rfind(L'"'));
                           // Inside the string a quote is written twice; a lone
                           // one would have ended it, leaving the rest as macro text.
                           std::wstring name;
                           bool oneString = true;
                           for (size_t i = 0; i < wanted.size() && oneString; ++i) {
                               if (wanted[i] == L'"') {
                                   if (i + 1 < wanted.size() && wanted[i + 1] == L'"') ++i;
                                   else oneString = false;
                               }
                               name += wanted[i];
                           }
                           for (auto& sheet : wb->sheets)
                               if (oneString && SameText(sheet->name, name) && !sheet->pagesUnknown)
                                   return c.ReturnDouble(static_cast<double>(sheet->pages));
                       }
                       // #VALUE!, as the macro language answers what it cannot evaluate.
                       c.result->vt = VT_ERROR;
                       c.result->scode = static_cast<SCODE>(0x800A07DF);
                       return S_OK;
                   });
    app->AddMember(L"FileDialog", Dispid::Application_FileDialog, kGet, 1, 0, [this](CFakeInvocation& c) {
        long type = 0;
        HRESULT hr = c.Long(0, &type);
        if (FAILED(hr)) return hr;
        if (type < msoFileDialogOpen || type > msoFileDialogFolderPicker) return E_INVALIDARG;
        fileDialogType = type;
        fileDialogInitial.clear();
        lastShow = 0;
        return c.ReturnObject(FileDialog());
    });
    app->AddMember(L"CommandBars", Dispid::Application_CommandBars, kGet, 0, 0,
                   [this](CFakeInvocation& c) { return c.ReturnObject(CommandBars()); });
    app->AddMember(L"Hwnd", Dispid::Application_Hwnd, kGet, 0, 0,
                   [this](CFakeInvocation& c) { return c.ReturnLong(hwnd); });
    app->AddMember(L"COMAddIns", Dispid::Application_COMAddIns, kGet, 0, 0,
                   [this](CFakeInvocation& c) { return c.ReturnObject(COMAddIns()); });
    return app;
}

CFakeObject* CFakeExcel::CModel::Workbooks() {
    if (workbooksObject) return workbooksObject;
    CFakeObject* o = state.Own(new CFakeObject(state, L"Workbooks", L"", {IID_Workbooks}));
    auto item = [this](CFakeInvocation& c) -> HRESULT {
        const VARIANT& index = c.Value(0);
        if (index.vt == VT_BSTR) {
            for (auto& wb : workbooks)
                if (SameText(wb->name, index.bstrVal ? index.bstrVal : L"")) return c.ReturnObject(Workbook(*wb));
            return DISP_E_BADINDEX;
        }
        long i = 0;
        HRESULT hr = c.Long(0, &i);
        if (FAILED(hr)) return hr;
        if (i < 1 || static_cast<size_t>(i) > workbooks.size()) return DISP_E_BADINDEX;
        return c.ReturnObject(Workbook(*workbooks[i - 1]));
    };
    o->AddMember(L"Count", Dispid::Collection_Count, kGet, 0, 0,
                 [this](CFakeInvocation& c) { return c.ReturnLong(static_cast<long>(workbooks.size())); });
    o->AddMember(L"Item", Dispid::Collection_Item, kGet, 1, 0, item);
    o->AddMember(L"_Default", 0, kGet, 1, 0, item);
    // Filename, then fourteen optional arguments the stand-in takes and ignores.
    o->AddMember(L"Open", Dispid::Workbooks_Open, kMethod, 1, 14, [this](CFakeInvocation& c) { return Open(c); });
    o->AddMember(L"_NewEnum", DISPID_NEWENUM, kGet | kMethod, 0, 0, [this](CFakeInvocation& c) {
        std::vector<CFakeObject*> items;
        for (auto& wb : workbooks) items.push_back(Workbook(*wb));
        return c.ReturnEnumerator(items);
    });
    return workbooksObject = o;
}

CFakeObject* CFakeExcel::CModel::Workbook(WorkbookData& wb) {
    if (wb.object) return wb.object;
    CFakeObject* o = state.Own(new CFakeObject(state, L"_Workbook", wb.name, {IID__Workbook}));
    WorkbookData* w = &wb;
    o->AddMember(L"Sheets", Dispid::Workbook_Sheets, kGet, 0, 0,
                 [this, w](CFakeInvocation& c) { return c.ReturnObject(Sheets(*w)); });
    o->AddMember(L"FullName", Dispid::Workbook_FullName, kGet, 0, 0,
                 [w](CFakeInvocation& c) { return c.ReturnText(w->fullName); });
    o->AddMember(L"Name", Dispid::Workbook_Name, kGet, 0, 0, [w](CFakeInvocation& c) { return c.ReturnText(w->name); });
    o->AddMember(L"Saved", Dispid::Workbook_Saved, kGetPut, 0, 0, [w](CFakeInvocation& c) {
        if (!c.IsPut()) return c.ReturnBool(w->saved);
        return c.PutBool(&w->saved);
    });
    o->AddMember(L"Save", Dispid::Workbook_Save, kMethod, 0, 0, [w](CFakeInvocation&) {
        w->saved = true;
        return S_OK;
    });
    o->AddMember(L"BuiltinDocumentProperties", Dispid::Workbook_BuiltinDocumentProperties, kGet, 0, 0,
                 [this, w](CFakeInvocation& c) { return c.ReturnObject(Properties(*w)); });
    o->AddMember(L"Worksheets", Dispid::Workbook_Worksheets, kGet, 0, 0,
                 [this, w](CFakeInvocation& c) { return c.ReturnObject(Worksheets(*w)); });
    o->AddMember(L"ActiveSheet", Dispid::Workbook_ActiveSheet, kGet, 0, 0, [this, w](CFakeInvocation& c) {
        if (w->activeSheet == 0 || w->activeSheet > w->sheets.size()) return c.ReturnObject(nullptr);
        return c.ReturnObject(Sheet(*w, *w->sheets[w->activeSheet - 1]));
    });
    o->AddMember(L"Activate", Dispid::Workbook_Activate, kMethod, 0, 0, [this, w](CFakeInvocation&) {
        Activate(w);
        return S_OK;
    });
    // Close(SaveChanges, Filename, RouteWorkbook): never asks; SaveChanges
    // True saves first (under Filename when given), anything else discards.
    o->AddMember(L"Close", Dispid::Workbook_Close, kMethod, 0, 3, [this, w](CFakeInvocation& c) -> HRESULT {
        bool save = false;
        std::wstring filename;
        HRESULT hr = S_OK;
        if (!c.Missing(0)) hr = c.Bool(0, &save);
        if (SUCCEEDED(hr) && !c.Missing(1)) hr = c.Text(1, &filename);
        if (FAILED(hr)) return hr;
        if (save) {
            if (!filename.empty()) {
                w->fullName = filename;
                w->name = FilePart(filename);
            }
            w->saved = true;
        }
        Close(*w);
        return S_OK;
    });
    return wb.object = o;
}

CFakeObject* CFakeExcel::CModel::Sheets(WorkbookData& wb) {
    if (wb.sheetsObject) return wb.sheetsObject;
    CFakeObject* o = state.Own(new CFakeObject(state, L"Sheets", wb.name, {IID_Sheets}));
    WorkbookData* w = &wb;
    auto item = [this, w](CFakeInvocation& c) -> HRESULT {
        const VARIANT& index = c.Value(0);
        if (index.vt == VT_BSTR) {
            for (auto& s : w->sheets)
                if (SameText(s->name, index.bstrVal ? index.bstrVal : L"")) return c.ReturnObject(Sheet(*w, *s));
            return DISP_E_BADINDEX;
        }
        long i = 0;
        HRESULT hr = c.Long(0, &i);
        if (FAILED(hr)) return hr;
        if (i < 1 || static_cast<size_t>(i) > w->sheets.size()) return DISP_E_BADINDEX;
        return c.ReturnObject(Sheet(*w, *w->sheets[i - 1]));
    };
    o->AddMember(L"Count", Dispid::Collection_Count, kGet, 0, 0,
                 [w](CFakeInvocation& c) { return c.ReturnLong(static_cast<long>(w->sheets.size())); });
    o->AddMember(L"Item", Dispid::Collection_Item, kGet, 1, 0, item);
    o->AddMember(L"_Default", 0, kGet, 1, 0, item);
    o->AddMember(L"_NewEnum", DISPID_NEWENUM, kGet | kMethod, 0, 0, [this, w](CFakeInvocation& c) {
        std::vector<CFakeObject*> items;
        for (auto& sheet : w->sheets) items.push_back(Sheet(*w, *sheet));
        return c.ReturnEnumerator(items);
    });
    return wb.sheetsObject = o;
}

CFakeObject* CFakeExcel::CModel::Worksheets(WorkbookData& wb) {
    if (wb.worksheetsObject) return wb.worksheetsObject;
    // Excel's Worksheets is a Sheets collection of the worksheets alone.
    CFakeObject* o = state.Own(new CFakeObject(state, L"Worksheets", wb.name, {IID_Sheets}));
    WorkbookData* w = &wb;
    auto list = [w] {
        std::vector<SheetData*> out;
        for (auto& sheet : w->sheets)
            if (!sheet->chart) out.push_back(sheet.get());
        return out;
    };
    auto item = [this, w, list](CFakeInvocation& c) -> HRESULT {
        std::vector<SheetData*> sheets = list();
        const VARIANT& index = c.Value(0);
        if (index.vt == VT_BSTR) {
            for (SheetData* s : sheets)
                if (SameText(s->name, index.bstrVal ? index.bstrVal : L"")) return c.ReturnObject(Sheet(*w, *s));
            return DISP_E_BADINDEX;
        }
        long i = 0;
        HRESULT hr = c.Long(0, &i);
        if (FAILED(hr)) return hr;
        if (i < 1 || static_cast<size_t>(i) > sheets.size()) return DISP_E_BADINDEX;
        return c.ReturnObject(Sheet(*w, *sheets[i - 1]));
    };
    o->AddMember(L"Count", Dispid::Collection_Count, kGet, 0, 0,
                 [list](CFakeInvocation& c) { return c.ReturnLong(static_cast<long>(list().size())); });
    o->AddMember(L"Item", Dispid::Collection_Item, kGet, 1, 0, item);
    o->AddMember(L"_Default", 0, kGet, 1, 0, item);
    o->AddMember(L"_NewEnum", DISPID_NEWENUM, kGet | kMethod, 0, 0, [this, w, list](CFakeInvocation& c) {
        std::vector<CFakeObject*> items;
        for (SheetData* s : list()) items.push_back(Sheet(*w, *s));
        return c.ReturnEnumerator(items);
    });
    return wb.worksheetsObject = o;
}

HRESULT CFakeExcel::CModel::Open(CFakeInvocation& c) {
    std::wstring path;
    HRESULT hr = c.Text(0, &path);
    if (FAILED(hr)) return hr;
    wchar_t full[MAX_PATH * 2] = L"";
    if (!GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr)) lstrcpynW(full, path.c_str(), MAX_PATH * 2);
    if (GetFileAttributesW(full) == INVALID_FILE_ATTRIBUTES)
        return c.Raise(kExcelError, L"Sorry, we couldn't find " + path +
                                        L". Is it possible it was moved, renamed or deleted?");
    std::wstring error;
    std::unique_ptr<CFakeExcel> other = CFakeExcel::FromFile(full, &error);
    if (!other) return c.Raise(kExcelError, std::wstring(full) + L": " + error);
    auto& found = other->m_model->workbooks;
    if (found.size() != 1) return c.Raise(kExcelError, std::wstring(full) + L": not one [workbook]");
    std::unique_ptr<WorkbookData> wb = std::move(found[0]);
    found.clear();
    if (!wb->fullNameGiven) wb->fullName = full;
    if (!wb->nameGiven) wb->name = FilePart(wb->fullName);
    // The same file again is the open workbook; another file of the same
    // name cannot be open beside it.
    for (auto& open : workbooks) {
        if (!SameText(open->name, wb->name)) continue;
        if (!SameText(open->fullName, wb->fullName))
            return c.Raise(kExcelError, L"A document with the name '" + wb->name + L"' is already open.");
        Activate(open.get());
        return c.ReturnObject(Workbook(*open));
    }
    workbooks.push_back(std::move(wb));
    Activate(workbooks.back().get());
    return c.ReturnObject(Workbook(*workbooks.back()));
}

void CFakeExcel::CModel::Close(WorkbookData& wb) {
    auto it = std::find_if(workbooks.begin(), workbooks.end(), [&](const auto& w) { return w.get() == &wb; });
    if (it == workbooks.end()) return;
    // Its objects stay alive for whoever still holds them, answering as
    // Excel's do once their workbook is gone.
    wb.closed = true;
    for (CFakeObject* o : {wb.object, wb.sheetsObject, wb.worksheetsObject, wb.propertiesObject})
        if (o) o->Disconnect(RPC_E_DISCONNECTED);
    closedWorkbooks.push_back(std::move(*it));
    workbooks.erase(it);
    recent.erase(std::remove(recent.begin(), recent.end(), &wb), recent.end());
    // The workbook used last before it comes to the front.
    active = !recent.empty() ? recent.back() : workbooks.empty() ? nullptr : workbooks.front().get();
    if (active && recent.empty()) recent.push_back(active);
}

CFakeObject* CFakeExcel::CModel::Sheet(WorkbookData& wb, SheetData& sheet) {
    if (sheet.object) return sheet.object;
    SheetData* s = &sheet;
    // The sheet's handlers find their workbook through the sheet: two
    // pointers are as much as a handler holds without an allocation.
    sheet.workbook = &wb;
    CFakeObject* o;
    if (sheet.chart) {
        // A chart sheet has no worksheet interface: only its dispatch side.
        o = state.Own(new CFakeObject(state, L"Chart", sheet.name, {}));
    } else {
        o = state.Own(new CFakeObject(state, L"_Worksheet", sheet.name, {IID__Worksheet}));
        o->AddMember(L"PageSetup", Dispid::Worksheet_PageSetup, kGet, 0, 0,
                     [this, s](CFakeInvocation& c) { return c.ReturnObject(PageSetup(*s)); });
        o->AddMember(L"UsedRange", Dispid::Worksheet_UsedRange, kGet, 0, 0,
                     [this, s](CFakeInvocation& c) { return c.ReturnObject(Range(*s->workbook, *s, s->usedRange)); });
        o->AddMember(L"Range", Dispid::Worksheet_Range, kGet, 1, 1, [this, s](CFakeInvocation& c) -> HRESULT {
            std::wstring first, second;
            HRESULT hr = c.Text(0, &first);
            if (FAILED(hr)) return hr;
            if (!c.Missing(1)) {
                hr = c.Text(1, &second);
                if (FAILED(hr)) return hr;
            }
            std::wstring address = CanonicalAddress(first);
            if (!second.empty()) {
                std::wstring end = CanonicalAddress(second);
                if (address.find(L':') != std::wstring::npos || end.empty()) return kExcelError;
                address += L":" + end;
            }
            if (address.empty()) return kExcelError;
            return c.ReturnObject(Range(*s->workbook, *s, address));
        });
    }
    o->AddMember(L"Name", Dispid::Worksheet_Name, kGetPut, 0, 0, [s, o](CFakeInvocation& c) {
        if (!c.IsPut()) return c.ReturnText(s->name);
        HRESULT hr = c.PutText(&s->name);
        if (SUCCEEDED(hr)) o->SetLabel(s->name);
        return hr;
    });
    o->AddMember(L"Visible", Dispid::Worksheet_Visible, kGetPut, 0, 0, [s](CFakeInvocation& c) {
        if (!c.IsPut()) return c.ReturnLong(s->visible);
        return c.PutLong(&s->visible);
    });
    return sheet.object = o;
}

CFakeObject* CFakeExcel::CModel::PageSetup(SheetData& sheet) {
    if (sheet.pageSetup) return sheet.pageSetup;
    CFakeObject* o = state.Own(new CFakeObject(state, L"PageSetup", sheet.name, {IID_PageSetup}));
    SheetData* s = &sheet;
    o->AddMember(L"Pages", DISPID_PageSetup_Pages, kGet, 0, 0,
                 [this, s](CFakeInvocation& c) { return c.ReturnObject(Pages(*s)); });
    return sheet.pageSetup = o;
}

CFakeObject* CFakeExcel::CModel::Pages(SheetData& sheet) {
    if (sheet.pagesObject) return sheet.pagesObject;
    CFakeObject* o = state.Own(new CFakeObject(state, L"Pages", sheet.name, {IID_Pages}));
    SheetData* s = &sheet;
    o->AddMember(L"Count", DISPID_Pages_Count, kGet, 0, 0, [s](CFakeInvocation& c) { return c.ReturnLong(s->pages); });
    return sheet.pagesObject = o;
}

CFakeObject* CFakeExcel::CModel::Range(WorkbookData& wb, SheetData& sheet, const std::wstring& address) {
    auto found = sheet.ranges.find(address);
    if (found != sheet.ranges.end()) return found->second;
    // The handlers read the address from the map's key, which stays where
    // it is as long as the sheet: no copy of it for each.
    found = sheet.ranges.emplace(address, nullptr).first;
    const std::wstring* a = &found->first;
    std::wstring label;
    label.reserve(sheet.name.size() + 1 + address.size());
    label += sheet.name;
    label += L'!';
    label += address;
    CFakeObject* o = state.Own(new CFakeObject(state, L"Range", std::move(label), {IID_Range}));
    SheetData* s = &sheet;
    WorkbookData* w = &wb;
    o->AddMember(L"Address", DISPID_Range_Address, kGet, 0, 5, [s, w, a](CFakeInvocation& c) -> HRESULT {
        const std::wstring& address = *a;
        bool rowAbsolute = true, columnAbsolute = true, external = false;
        long style = xlA1;
        HRESULT hr = S_OK;
        if (!c.Missing(0)) hr = c.Bool(0, &rowAbsolute);
        if (SUCCEEDED(hr) && !c.Missing(1)) hr = c.Bool(1, &columnAbsolute);
        if (SUCCEEDED(hr) && !c.Missing(2)) hr = c.Long(2, &style);
        if (SUCCEEDED(hr) && !c.Missing(3)) hr = c.Bool(3, &external);
        if (FAILED(hr)) return hr;
        if (style != xlA1 && style != xlR1C1) return kExcelError;
        // The canonical form is the absolute A1 address itself.
        if (rowAbsolute && columnAbsolute && style == xlA1 && !external) return c.ReturnText(address);
        std::wstring text = FormatAddress(address, rowAbsolute, columnAbsolute, style);
        if (external) text = L"[" + w->name + L"]" + s->name + L"!" + text;
        return c.ReturnText(text);
    });
    o->AddMember(L"Text", DISPID_Range_Text, kGet, 0, 0, [s, a](CFakeInvocation& c) -> HRESULT {
        const std::wstring& address = *a;
        // A block of several cells has no single text.
        if (address.find(L':') != std::wstring::npos) {
            c.result->vt = VT_NULL;
            return S_OK;
        }
        std::wstring key;
        for (wchar_t ch : address)
            if (ch != L'$') key += ch;
        auto cell = s->cells.find(key);
        return c.ReturnText(cell == s->cells.end() ? std::wstring() : cell->second);
    });
    found->second = o;
    return o;
}

CFakeObject* CFakeExcel::CModel::Properties(WorkbookData& wb) {
    if (wb.propertiesObject) return wb.propertiesObject;
    CFakeObject* o = state.Own(new CFakeObject(state, L"DocumentProperties", L"", {IID_DocumentProperties}));
    WorkbookData* w = &wb;
    o->AddMember(L"Item", Dispid::DocumentProperties_Item, kGet, 1, 0, [this, w](CFakeInvocation& c) -> HRESULT {
        const VARIANT& index = c.Value(0);
        if (index.vt == VT_BSTR) {
            for (auto& p : w->properties)
                if (SameText(p.name, index.bstrVal ? index.bstrVal : L"")) return c.ReturnObject(Property(p));
            return E_INVALIDARG;
        }
        long i = 0;
        HRESULT hr = c.Long(0, &i);
        if (FAILED(hr)) return hr;
        if (i < 1 || static_cast<size_t>(i) > w->properties.size()) return E_INVALIDARG;
        return c.ReturnObject(Property(w->properties[i - 1]));
    });
    o->AddMember(L"Count", Dispid::DocumentProperties_Count, kGet, 0, 0,
                 [w](CFakeInvocation& c) { return c.ReturnLong(static_cast<long>(w->properties.size())); });
    return wb.propertiesObject = o;
}

CFakeObject* CFakeExcel::CModel::Property(PropertyData& p) {
    if (p.object) return p.object;
    CFakeObject* o = state.Own(new CFakeObject(state, L"DocumentProperty", p.name, {IID_DocumentProperty}));
    PropertyData* d = &p;
    o->AddMember(L"Name", Dispid::DocumentProperty_Name, kGet, 0, 0, [d](CFakeInvocation& c) { return c.ReturnText(d->name); });
    o->AddMember(L"Value", Dispid::DocumentProperty_Value, kGet, 0, 0, [d](CFakeInvocation& c) {
        if (!d->set) return S_OK;   // VT_EMPTY: never given a value
        return c.ReturnText(d->value);
    });
    o->AddMember(L"Type", Dispid::DocumentProperty_Type, kGet, 0, 0, [](CFakeInvocation& c) { return c.ReturnLong(4); });
    return p.object = o;
}

CFakeObject* CFakeExcel::CModel::FileDialog() {
    if (fileDialogObject) return fileDialogObject;
    CFakeObject* o = state.Own(new CFakeObject(state, L"FileDialog", L"", {IID_FileDialog}));
    o->AddMember(L"InitialFileName", Dispid::FileDialog_InitialFileName, kGetPut, 0, 0, [this](CFakeInvocation& c) {
        if (!c.IsPut()) return c.ReturnText(fileDialogInitial);
        return c.PutText(&fileDialogInitial);
    });
    o->AddMember(L"Title", Dispid::FileDialog_Title, kGetPut, 0, 0, [this](CFakeInvocation& c) {
        if (!c.IsPut()) return c.ReturnText(fileDialogTitle);
        return c.PutText(&fileDialogTitle);
    });
    o->AddMember(L"DialogType", Dispid::FileDialog_DialogType, kGet, 0, 0,
                 [this](CFakeInvocation& c) { return c.ReturnLong(fileDialogType); });
    o->AddMember(L"Show", Dispid::FileDialog_Show, kMethod, 0, 0, [this](CFakeInvocation& c) {
        ++fileDialogShows;
        lastShow = fileDialogShow;
        return c.ReturnLong(fileDialogShow);
    });
    o->AddMember(L"Execute", Dispid::FileDialog_Execute, kMethod, 0, 0, [this](CFakeInvocation&) -> HRESULT {
        // Saving as: the active workbook takes the chosen name.
        if (lastShow == 0) return kExcelError;
        WorkbookData* wb = ActiveWorkbook();
        if (wb && fileDialogType == msoFileDialogSaveAs) {
            std::wstring path = fileDialogSaveAs.empty() ? fileDialogInitial : fileDialogSaveAs;
            if (!path.empty()) {
                wb->fullName = path;
                wb->name = FilePart(path);
                if (wb->object) wb->object->SetLabel(wb->name);
            }
            wb->saved = true;
        }
        return S_OK;
    });
    return fileDialogObject = o;
}

// ---------------------------------------------------------------- COM add-ins

AddInData* CFakeExcel::CModel::FindAddIn(const std::wstring& progId) const {
    for (auto& a : addIns)
        if (SameText(a->progId, progId)) return a.get();
    return nullptr;
}

AddInData* CFakeExcel::CModel::AddAddIn(const std::wstring& progId, const std::wstring& description,
                                        const std::wstring& guid) {
    if (AddInData* known = FindAddIn(progId)) return known;
    addIns.push_back(std::make_unique<AddInData>());
    AddInData* a = addIns.back().get();
    a->progId = progId;
    a->description = description;
    a->guid = guid;
    return a;
}

CFakeObject* CFakeExcel::CModel::COMAddIns() {
    if (addInsObject) return addInsObject;
    CFakeObject* o = state.Own(new CFakeObject(state, L"COMAddIns", L"", {IID_COMAddIns}));
    // Item is a method in Office's library, so COMAddIns("ProgID") and
    // COMAddIns.Item(1) both reach it.
    o->AddMember(L"Item", Dispid::COMAddIns_Item, kMethod, 1, 0, [this](CFakeInvocation& c) -> HRESULT {
        const VARIANT& index = c.Value(0);
        if (index.vt == VT_BSTR) {
            AddInData* a = FindAddIn(std::wstring(index.bstrVal ? index.bstrVal : L"", SysStringLen(index.bstrVal)));
            return a ? c.ReturnObject(COMAddIn(*a)) : DISP_E_BADINDEX;
        }
        long i = 0;
        HRESULT hr = c.Long(0, &i);
        if (FAILED(hr)) return hr;
        if (i < 1 || static_cast<size_t>(i) > addIns.size()) return DISP_E_BADINDEX;
        return c.ReturnObject(COMAddIn(*addIns[i - 1]));
    });
    o->AddMember(L"Count", Dispid::COMAddIns_Count, kGet, 0, 0,
                 [this](CFakeInvocation& c) { return c.ReturnLong(static_cast<long>(addIns.size())); });
    o->AddMember(L"Update", Dispid::COMAddIns_Update, kMethod, 0, 0, [](CFakeInvocation&) { return S_OK; });
    o->AddMember(L"_NewEnum", DISPID_NEWENUM, kGet | kMethod, 0, 0, [this](CFakeInvocation& c) {
        std::vector<CFakeObject*> items;
        for (auto& a : addIns) items.push_back(COMAddIn(*a));
        return c.ReturnEnumerator(items);
    });
    return addInsObject = o;
}

CFakeObject* CFakeExcel::CModel::COMAddIn(AddInData& addIn) {
    if (addIn.record) return addIn.record;
    CFakeObject* o = state.Own(new CFakeObject(state, L"COMAddIn", addIn.progId, {IID_COMAddIn}));
    AddInData* a = &addIn;
    o->AddMember(L"Description", Dispid::COMAddIn_Description, kGetPut, 0, 0, [a](CFakeInvocation& c) {
        return c.IsPut() ? c.PutText(&a->description) : c.ReturnText(a->description);
    });
    o->AddMember(L"ProgId", Dispid::COMAddIn_ProgId, kGet, 0, 0, [a](CFakeInvocation& c) { return c.ReturnText(a->progId); });
    o->AddMember(L"Guid", Dispid::COMAddIn_Guid, kGet, 0, 0, [a](CFakeInvocation& c) { return c.ReturnText(a->guid); });
    o->AddMember(L"Connect", Dispid::COMAddIn_Connect, kGetPut, 0, 0, [this, a](CFakeInvocation& c) -> HRESULT {
        if (!c.IsPut()) return c.ReturnBool(a->connected);
        bool wanted = false;
        HRESULT hr = c.PutBool(&wanted);
        if (FAILED(hr) || wanted == a->connected) return hr;
        if (connector) {
            // The host loads or unloads the add-in, which may call back here.
            std::wstring progId = a->progId;
            hr = connector(progId, wanted);
            if (FAILED(hr)) return hr;
        }
        a->connected = wanted;
        return S_OK;
    });
    o->AddMember(L"Object", Dispid::COMAddIn_Object, kGetPut, 0, 0, [a](CFakeInvocation& c) -> HRESULT {
        if (!c.IsPut()) return c.ReturnDispatch(a->object);
        const VARIANT& value = c.Value(c.Count() - 1);
        IDispatch* object = nullptr;
        if (value.vt == VT_DISPATCH) {
            object = value.pdispVal;
            if (object) object->AddRef();
        } else if (value.vt == (VT_BYREF | VT_DISPATCH)) {
            object = value.ppdispVal ? *value.ppdispVal : nullptr;
            if (object) object->AddRef();
        } else if (value.vt == VT_UNKNOWN && value.punkVal) {
            if (FAILED(value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object))))
                return DISP_E_TYPEMISMATCH;
        } else if (value.vt != VT_EMPTY && value.vt != VT_NULL && value.vt != VT_UNKNOWN) {
            if (c.argError) *c.argError = 0;
            return DISP_E_TYPEMISMATCH;
        }
        if (a->object) a->object->Release();
        a->object = object;
        return S_OK;
    });
    o->AddMember(L"Parent", Dispid::COMAddIn_Parent, kGet, 0, 0,
                 [this](CFakeInvocation& c) { return c.ReturnObject(COMAddIns()); });
    return addIn.record = o;
}

// ---------------------------------------------------------------- command bars

BarData* CFakeExcel::CModel::NewBar(const std::wstring& name, long position, bool isMenuBar, bool temporary) {
    allBars.push_back(std::make_unique<BarData>());
    BarData* bar = allBars.back().get();
    bar->info.name = name;
    bar->info.position = position;
    bar->info.menuBar = isMenuBar;
    bar->info.temporary = temporary;
    bar->info.visible = isMenuBar;
    bars.push_back(bar);
    return bar;
}

ControlData* CFakeExcel::CModel::NewControl(long type, long id, bool temporary) {
    allControls.push_back(std::make_unique<ControlData>());
    ControlData* control = allControls.back().get();
    control->info.type = type;
    control->info.id = id;
    control->info.temporary = temporary;
    return control;
}

CFakeObject* CFakeExcel::CModel::CommandBars() {
    if (commandBarsObject) return commandBarsObject;
    CFakeObject* o = state.Own(new CFakeObject(state, L"_CommandBars", L"", {IID__CommandBars}));
    o->AddMember(L"Item", Dispid::CommandBars_Item, kGet, 1, 0, [this](CFakeInvocation& c) -> HRESULT {
        const VARIANT& index = c.Value(0);
        if (index.vt == VT_BSTR) {
            for (BarData* bar : bars)
                if (SameText(bar->info.name, index.bstrVal ? index.bstrVal : L"")) return c.ReturnObject(Bar(*bar));
            return E_INVALIDARG;
        }
        long i = 0;
        HRESULT hr = c.Long(0, &i);
        if (FAILED(hr)) return hr;
        if (i < 1 || static_cast<size_t>(i) > bars.size()) return E_INVALIDARG;
        return c.ReturnObject(Bar(*bars[i - 1]));
    });
    o->AddMember(L"Add", Dispid::CommandBars_Add, kMethod, 0, 4, [this](CFakeInvocation& c) -> HRESULT {
        std::wstring name;
        long position = msoBarFloating;
        bool isMenuBar = false, temporary = false;
        HRESULT hr = S_OK;
        if (!c.Missing(0)) hr = c.Text(0, &name);
        if (SUCCEEDED(hr) && !c.Missing(1)) hr = c.Long(1, &position);
        if (SUCCEEDED(hr) && !c.Missing(2)) hr = c.Bool(2, &isMenuBar);
        if (SUCCEEDED(hr) && !c.Missing(3)) hr = c.Bool(3, &temporary);
        if (FAILED(hr)) return hr;
        if (name.empty()) name = L"Custom " + std::to_wstring(bars.size());
        for (BarData* bar : bars)
            if (SameText(bar->info.name, name)) return E_INVALIDARG;   // names are unique
        if (position < msoBarLeft || position > msoBarMenuBar) return E_INVALIDARG;
        return c.ReturnObject(Bar(*NewBar(name, position, isMenuBar, temporary)));
    });
    o->AddMember(L"ActiveMenuBar", Dispid::CommandBars_ActiveMenuBar, kGet, 0, 0,
                 [this](CFakeInvocation& c) { return c.ReturnObject(Bar(*menuBar)); });
    o->AddMember(L"Count", Dispid::CommandBars_Count, kGet, 0, 0,
                 [this](CFakeInvocation& c) { return c.ReturnLong(static_cast<long>(bars.size())); });
    return commandBarsObject = o;
}

CFakeObject* CFakeExcel::CModel::Bar(BarData& bar) {
    if (bar.object) return bar.object;
    CFakeObject* o = state.Own(new CFakeObject(state, L"CommandBar", bar.info.name, {IID_CommandBar}));
    BarData* b = &bar;
    o->AddMember(L"Controls", Dispid::CommandBar_Controls, kGet, 0, 0,
                 [this, b](CFakeInvocation& c) { return c.ReturnObject(Controls(b->controls, b->info.name, b->controlsObject)); });
    o->AddMember(L"Left", Dispid::CommandBar_Left, kGetPut, 0, 0, [b](CFakeInvocation& c) {
        return c.IsPut() ? c.PutLong(&b->info.left) : c.ReturnLong(b->info.left);
    });
    o->AddMember(L"RowIndex", Dispid::CommandBar_RowIndex, kGetPut, 0, 0, [b](CFakeInvocation& c) {
        return c.IsPut() ? c.PutLong(&b->info.rowIndex) : c.ReturnLong(b->info.rowIndex);
    });
    o->AddMember(L"Visible", Dispid::CommandBar_Visible, kGetPut, 0, 0, [b](CFakeInvocation& c) {
        return c.IsPut() ? c.PutBool(&b->info.visible) : c.ReturnBool(b->info.visible);
    });
    o->AddMember(L"Name", Dispid::CommandBar_Name, kGetPut, 0, 0, [b](CFakeInvocation& c) {
        return c.IsPut() ? c.PutText(&b->info.name) : c.ReturnText(b->info.name);
    });
    o->AddMember(L"Position", Dispid::CommandBar_Position, kGetPut, 0, 0, [b](CFakeInvocation& c) {
        return c.IsPut() ? c.PutLong(&b->info.position) : c.ReturnLong(b->info.position);
    });
    o->AddMember(L"Delete", Dispid::CommandBar_Delete, kMethod, 0, 0, [this, b](CFakeInvocation&) -> HRESULT {
        if (b == menuBar) return E_FAIL;
        bars.erase(std::remove(bars.begin(), bars.end(), b), bars.end());
        return S_OK;
    });
    return bar.object = o;
}

CFakeObject* CFakeExcel::CModel::Controls(std::vector<ControlData*>& list, const std::wstring& owner,
                                          CFakeObject*& slot) {
    if (slot) return slot;
    CFakeObject* o = state.Own(new CFakeObject(state, L"CommandBarControls", owner, {IID_CommandBarControls}));
    std::vector<ControlData*>* l = &list;
    o->AddMember(L"Add", Dispid::CommandBarControls_Add, kMethod, 0, 5, [this, l](CFakeInvocation& c) -> HRESULT {
        long type = msoControlButton, id = 1, before = static_cast<long>(l->size()) + 1;
        bool temporary = false;
        HRESULT hr = S_OK;
        if (!c.Missing(0)) hr = c.Long(0, &type);
        if (SUCCEEDED(hr) && !c.Missing(1)) hr = c.Long(1, &id);
        if (SUCCEEDED(hr) && !c.Missing(3)) hr = c.Long(3, &before);
        if (SUCCEEDED(hr) && !c.Missing(4)) hr = c.Bool(4, &temporary);
        if (FAILED(hr)) return hr;
        if (type != msoControlButton && type != msoControlPopup) return E_INVALIDARG;
        if (before < 1 || static_cast<size_t>(before) > l->size() + 1) return E_INVALIDARG;
        ControlData* control = NewControl(type, id, temporary);
        l->insert(l->begin() + (before - 1), control);
        return c.ReturnObject(Control(*control));
    });
    o->AddMember(L"Count", Dispid::CommandBarControls_Count, kGet, 0, 0,
                 [l](CFakeInvocation& c) { return c.ReturnLong(static_cast<long>(l->size())); });
    o->AddMember(L"Item", Dispid::CommandBarControls_Item, kGet, 1, 0, [this, l](CFakeInvocation& c) -> HRESULT {
        const VARIANT& index = c.Value(0);
        if (index.vt == VT_BSTR) {
            for (ControlData* control : *l)
                if (SameText(control->info.caption, index.bstrVal ? index.bstrVal : L""))
                    return c.ReturnObject(Control(*control));
            return E_INVALIDARG;
        }
        long i = 0;
        HRESULT hr = c.Long(0, &i);
        if (FAILED(hr)) return hr;
        if (i < 1 || static_cast<size_t>(i) > l->size()) return E_INVALIDARG;
        return c.ReturnObject(Control(*(*l)[i - 1]));
    });
    return slot = o;
}

CFakeObject* CFakeExcel::CModel::Control(ControlData& control) {
    if (control.object) return control.object;
    std::vector<IID> iids = {IID_CommandBarControl};
    iids.push_back(control.info.type == msoControlPopup ? IID_CommandBarPopup : IID__CommandBarButton);
    CFakeControl* o = state.Own(new CFakeControl(state, control.info.caption, iids, control));
    ControlData* d = &control;
    auto text = [o](std::wstring* field, bool label) {
        return [o, field, label](CFakeInvocation& c) -> HRESULT {
            if (!c.IsPut()) return c.ReturnText(*field);
            HRESULT hr = c.PutText(field);
            if (SUCCEEDED(hr) && label) o->SetLabel(*field);
            return hr;
        };
    };
    auto flag = [](bool* field) {
        return [field](CFakeInvocation& c) { return c.IsPut() ? c.PutBool(field) : c.ReturnBool(*field); };
    };
    o->AddMember(L"Caption", Dispid::Control_Caption, kGetPut, 0, 0, text(&d->info.caption, true));
    o->AddMember(L"Tag", Dispid::Control_Tag, kGetPut, 0, 0, text(&d->info.tag, false));
    o->AddMember(L"TooltipText", Dispid::Control_TooltipText, kGetPut, 0, 0, text(&d->info.tooltip, false));
    o->AddMember(L"OnAction", Dispid::Control_OnAction, kGetPut, 0, 0, text(&d->info.onAction, false));
    o->AddMember(L"Enabled", Dispid::Control_Enabled, kGetPut, 0, 0, flag(&d->info.enabled));
    o->AddMember(L"Visible", Dispid::Control_Visible, kGetPut, 0, 0, flag(&d->info.visible));
    o->AddMember(L"BeginGroup", Dispid::Control_BeginGroup, kGetPut, 0, 0, flag(&d->info.beginGroup));
    o->AddMember(L"Id", Dispid::Control_Id, kGet, 0, 0, [d](CFakeInvocation& c) { return c.ReturnLong(d->info.id); });
    o->AddMember(L"Type", Dispid::Control_Type, kGet, 0, 0, [d](CFakeInvocation& c) { return c.ReturnLong(d->info.type); });
    o->AddMember(L"Delete", Dispid::Control_Delete, kMethod, 0, 1, [this, d](CFakeInvocation&) -> HRESULT {
        auto drop = [d](std::vector<ControlData*>& list) {
            auto it = std::find(list.begin(), list.end(), d);
            if (it == list.end()) return false;
            list.erase(it);
            return true;
        };
        for (auto& bar : allBars)
            if (drop(bar->controls)) return S_OK;
        for (auto& control : allControls)
            if (drop(control->children)) return S_OK;
        return E_FAIL;
    });
    if (control.info.type == msoControlPopup) {
        o->AddMember(L"Controls", Dispid::Popup_Controls, kGet, 0, 0, [this, d](CFakeInvocation& c) {
            return c.ReturnObject(Controls(d->children, d->info.caption, d->childrenObject));
        });
    } else {
        o->AddMember(L"Style", Dispid::Button_Style, kGetPut, 0, 0, [d](CFakeInvocation& c) {
            return c.IsPut() ? c.PutLong(&d->info.style) : c.ReturnLong(d->info.style);
        });
        o->AddMember(L"FaceId", Dispid::Button_FaceId, kGetPut, 0, 0, [d](CFakeInvocation& c) {
            return c.IsPut() ? c.PutLong(&d->info.faceId) : c.ReturnLong(d->info.faceId);
        });
        o->AddMember(L"PasteFace", Dispid::Button_PasteFace, kMethod, 0, 0, [d](CFakeInvocation&) -> HRESULT {
            // The face comes from a bitmap on the clipboard, as in Office.
            // Right after a change the system's clipboard manager may hold
            // the clipboard open for a moment: wait up to a second for it.
            bool open = false;
            for (int attempt = 0; attempt < 100 && !(open = OpenClipboard(nullptr) != FALSE); ++attempt) Sleep(10);
            if (!open) return E_FAIL;
            HRESULT hr = E_FAIL;
            HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
            BITMAP info = {};
            if (bitmap && GetObjectW(bitmap, sizeof info, &info)) {
                d->info.faceWidth = info.bmWidth;
                d->info.faceHeight = info.bmHeight;
                d->info.faceBits = info.bmBitsPixel;
                ++d->info.faceCount;
                hr = S_OK;
            }
            CloseClipboard();
            return hr;
        });
    }
    control.object = o;
    return o;
}

CFakeControlInfo CFakeExcel::CModel::Snapshot(const ControlData& control) const {
    CFakeControlInfo info = control.info;
    info.sinks = static_cast<int>(control.sinks.size());
    info.controls.clear();
    for (const ControlData* child : control.children) info.controls.push_back(Snapshot(*child));
    return info;
}

CFakeBarInfo CFakeExcel::CModel::Snapshot(const BarData& bar) const {
    CFakeBarInfo info = bar.info;
    info.controls.clear();
    for (const ControlData* control : bar.controls) info.controls.push_back(Snapshot(*control));
    return info;
}

// ---------------------------------------------------------------- description

namespace {

bool ParseLong(const std::wstring& text, long* out) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    long v = std::wcstol(text.c_str(), &end, 10);
    if (*end) return false;
    *out = v;
    return true;
}

bool ParseFlag(const std::wstring& text, bool* out) {
    std::wstring t = Lower(text);
    if (t == L"1" || t == L"yes" || t == L"true" || t == L"-1") return *out = true, true;
    if (t == L"0" || t == L"no" || t == L"false" || t == L"none") return *out = false, true;
    return false;
}

}  // namespace

CFakeExcel::CFakeExcel() : m_model(std::make_unique<CModel>()) {}

void CFakeExcel::ReleaseSinks() {
    for (auto& control : m_model->allControls) {
        auto sinks = std::move(control->sinks);
        control->sinks.clear();
        for (auto& sink : sinks) sink.second->Release();
    }
}

CFakeExcel::~CFakeExcel() {
    // Sinks still connected hold references of the add-in's: give them back.
    for (auto& control : m_model->allControls)
        for (auto& sink : control->sinks) sink.second->Release();
    // So do the objects add-ins put into their COMAddIn.
    for (auto& addIn : m_model->addIns)
        if (addIn->object) addIn->object->Release();
}

std::unique_ptr<CFakeExcel> CFakeExcel::FromText(const std::wstring& description, std::wstring* error) {
    std::unique_ptr<CFakeExcel> excel(new CFakeExcel());
    CModel& m = *excel->m_model;
    m.menuBar = m.NewBar(L"Worksheet Menu Bar", msoBarTop, true, false);
    for (const wchar_t* caption : {L"&File", L"&Edit", L"&View", L"&Help"}) {
        ControlData* popup = m.NewControl(msoControlPopup, 1, false);
        popup->info.caption = caption;
        m.menuBar->controls.push_back(popup);
    }
    for (const wchar_t* name : {L"Standard", L"Formatting"}) m.NewBar(name, msoBarTop, false, false)->info.visible = true;

    std::wistringstream lines(description);
    std::wstring line, section;
    int number = 0;
    long activeWorkbook = -1;
    auto fail = [&](const std::wstring& why) {
        if (error) *error = L"line " + std::to_wstring(number) + L": " + why;
        return nullptr;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        std::wstring t = Trim(line);
        if (t.empty() || t[0] == L';' || t[0] == L'#') continue;
        if (t[0] == L'[') {
            if (t.back() != L']') return fail(L"unclosed section name");
            section = Lower(Trim(t.substr(1, t.size() - 2)));
            if (section == L"workbook") {
                m.workbooks.push_back(std::make_unique<WorkbookData>());
                auto& props = m.workbooks.back()->properties;
                for (const wchar_t* name : kBuiltinProperties) props.emplace_back(name);
            } else if (section == L"sheet") {
                if (m.workbooks.empty()) return fail(L"[sheet] before any [workbook]");
                m.workbooks.back()->sheets.push_back(std::make_unique<SheetData>());
                m.workbooks.back()->sheets.back()->name = L"Sheet" + std::to_wstring(m.workbooks.back()->sheets.size());
            } else if (section != L"application" && section != L"properties" && section != L"filedialog") {
                return fail(L"unknown section [" + section + L"]");
            }
            if (section == L"properties" && m.workbooks.empty()) return fail(L"[properties] before any [workbook]");
            continue;
        }
        size_t eq = t.find(L'=');
        if (eq == std::wstring::npos) return fail(L"expected key = value");
        std::wstring key = Trim(t.substr(0, eq));
        std::wstring value = Trim(t.substr(eq + 1));
        if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
        std::wstring k = Lower(key);
        bool ok = true;
        if (section == L"application") {
            if (k == L"version") m.version = value;
            else if (k == L"hwnd") ok = ParseLong(value, &m.hwnd);
            else if (k == L"workbooks") ok = ParseFlag(value, &m.hasWorkbooks);
            else if (k == L"activeworkbook") ok = ParseLong(value, &activeWorkbook) && activeWorkbook >= 0;
            else return fail(L"unknown key " + key);
        } else if (section == L"workbook") {
            WorkbookData& wb = *m.workbooks.back();
            long n = 0;
            if (k == L"fullname") wb.fullName = value, wb.fullNameGiven = true;
            else if (k == L"name") wb.name = value, wb.nameGiven = true;
            else if (k == L"saved") ok = ParseFlag(value, &wb.saved);
            else if (k == L"activesheet") ok = ParseLong(value, &n) && n >= 0, wb.activeSheet = static_cast<size_t>(n);
            else return fail(L"unknown key " + key);
            if (k == L"fullname" && !wb.nameGiven) wb.name = FilePart(value);
        } else if (section == L"sheet") {
            SheetData& sheet = *m.workbooks.back()->sheets.back();
            if (k == L"name") sheet.name = value;
            else if (k == L"kind") {
                std::wstring kind = Lower(value);
                if (kind != L"worksheet" && kind != L"chart") return fail(L"kind is worksheet or chart");
                sheet.chart = kind == L"chart";
            } else if (k == L"visible") {
                std::wstring v = Lower(value);
                if (v == L"visible") sheet.visible = xlSheetVisible;
                else if (v == L"hidden") sheet.visible = xlSheetHidden;
                else if (v == L"veryhidden") sheet.visible = xlSheetVeryHidden;
                else ok = ParseLong(value, &sheet.visible);
            } else if (k == L"pages") {
                sheet.pagesUnknown = value == L"#VALUE!";
                ok = sheet.pagesUnknown ? (sheet.pages = 0, true) : ParseLong(value, &sheet.pages);
            }
            else if (k == L"usedrange") {
                sheet.usedRange = CanonicalAddress(value);
                ok = !sheet.usedRange.empty();
            } else {
                std::wstring cell = CanonicalAddress(key);
                if (cell.empty() || cell.find(L':') != std::wstring::npos) return fail(L"unknown key " + key);
                std::wstring plain;
                for (wchar_t ch : cell)
                    if (ch != L'$') plain += ch;
                sheet.cells[plain] = value;
            }
        } else if (section == L"properties") {
            auto& props = m.workbooks.back()->properties;
            auto it = std::find_if(props.begin(), props.end(), [&](const PropertyData& p) { return SameText(p.name, key); });
            if (it == props.end()) {
                props.emplace_back(key);
                it = props.end() - 1;
            }
            it->set = true;
            it->value = value;
        } else if (section == L"filedialog") {
            if (k == L"show") ok = ParseLong(value, &m.fileDialogShow);
            else if (k == L"saveas") m.fileDialogSaveAs = value;
            else return fail(L"unknown key " + key);
        } else {
            return fail(L"key outside a section");
        }
        if (!ok) return fail(L"bad value for " + key + L": " + value);
    }
    size_t activeIndex = activeWorkbook >= 0 ? static_cast<size_t>(activeWorkbook) : 1;
    if (activeIndex >= 1 && activeIndex <= m.workbooks.size()) m.Activate(m.workbooks[activeIndex - 1].get());
    for (auto& wb : m.workbooks)
        if (wb->activeSheet > wb->sheets.size()) wb->activeSheet = 0;
    return excel;
}

std::unique_ptr<CFakeExcel> CFakeExcel::FromFile(const std::wstring& path, std::wstring* error) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error) *error = L"cannot open " + path;
        return nullptr;
    }
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    std::wstring text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    } else {
        size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), nullptr, 0);
        text.resize(static_cast<size_t>(n));
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), &text[0], n);
    }
    return FromText(text, error);
}

// ---------------------------------------------------------------- public API

CSharedStateLock::CSharedStateLock(const wchar_t* what)
    : m_mutex(CreateMutexW(nullptr, FALSE, (std::wstring(L"Local\\ZvrTestLock.") + what).c_str())) {
    if (m_mutex) WaitForSingleObject(m_mutex, 60000);
}

CSharedStateLock::~CSharedStateLock() {
    if (!m_mutex) return;
    ReleaseMutex(m_mutex);
    CloseHandle(m_mutex);
}

IDispatch* CFakeExcel::Application() { return m_model->Application(); }

IDispatch* CFakeExcel::CreateRibbonControl(const std::wstring& id, const std::wstring& tag) {
    CModel& m = *m_model;
    CFakeObject* o = m.state.Own(new CFakeObject(m.state, L"IRibbonControl", id, {IID_IRibbonControl}));
    o->AddMember(L"Id", Dispid::RibbonControl_Id, kGet, 0, 0, [id](CFakeInvocation& c) { return c.ReturnText(id); });
    o->AddMember(L"Tag", Dispid::RibbonControl_Tag, kGet, 0, 0, [tag](CFakeInvocation& c) { return c.ReturnText(tag); });
    o->AddMember(L"Context", Dispid::RibbonControl_Context, kGet, 0, 0,
                 [&m](CFakeInvocation& c) { return c.ReturnObject(m.Application()); });
    o->AddRef();
    return o;
}

IDispatch* CFakeExcel::CreateAddInObject(const std::wstring& progId, const std::wstring& description,
                                         const std::wstring& guid) {
    CModel& m = *m_model;
    AddInData* a = m.AddAddIn(progId, description, guid);
    a->connected = true;
    CFakeObject* o = m.COMAddIn(*a);
    o->AddRef();
    return o;
}

void CFakeExcel::AddComAddIn(const std::wstring& progId, const std::wstring& description, const std::wstring& guid) {
    m_model->AddAddIn(progId, description, guid);
}

void CFakeExcel::SetAddInConnected(const std::wstring& progId, bool connected) {
    if (AddInData* a = m_model->FindAddIn(progId)) a->connected = connected;
}

bool CFakeExcel::AddInConnected(const std::wstring& progId) const {
    AddInData* a = m_model->FindAddIn(progId);
    return a && a->connected;
}

void CFakeExcel::SetAddInConnector(std::function<HRESULT(const std::wstring&, bool)> connector) {
    m_model->connector = std::move(connector);
}

IDispatch* CFakeExcel::AddInObjectSet(const std::wstring& progId) const {
    AddInData* a = m_model->FindAddIn(progId);
    return a ? a->object : nullptr;
}

bool CFakeExcel::ReleaseAddInObject(const std::wstring& progId) {
    AddInData* a = m_model->FindAddIn(progId);
    if (!a || !a->object) return false;
    IDispatch* object = a->object;
    a->object = nullptr;
    object->Release();
    return true;
}

std::vector<CFakeCall> CFakeExcel::Calls() const {
    const CFakeState& state = m_model->state;
    std::vector<CFakeCall> out;
    out.reserve(state.calls.size());
    for (size_t i = 0; i < state.calls.size(); ++i) out.push_back(state.Call(i));
    return out;
}

std::vector<CFakeCall> CFakeExcel::CallsTo(const std::wstring& key) const {
    const CFakeState& state = m_model->state;
    std::vector<CFakeCall> out;
    for (size_t i = 0; i < state.calls.size(); ++i) {
        const CFakeEntry& call = state.calls[i];
        std::wstring iface = *call.object, label;
        size_t bracket = iface.find(L'[');
        if (bracket != std::wstring::npos) {
            label = iface.substr(bracket + 1, iface.size() - bracket - 2);
            iface = iface.substr(0, bracket);
        }
        if (FakeKeyMatches(key, iface, label, call.Member())) out.push_back(state.Call(i));
    }
    return out;
}

std::wstring CFakeExcel::CallLogText() const {
    const CFakeState& state = m_model->state;
    std::wstring text;
    for (size_t i = 0; i < state.calls.size(); ++i) text += state.Call(i).Text() + L"\n";
    return text;
}

size_t CFakeExcel::CallCount() const { return m_model->state.calls.size(); }

size_t CFakeExcel::CallCount(const std::wstring& kind) const {
    size_t count = 0;
    for (const CFakeEntry& call : m_model->state.calls) count += kind == call.Kind() ? 1 : 0;
    return count;
}

void CFakeExcel::ClearCalls() { m_model->state.ClearCalls(); }

long CFakeExcel::OutstandingReferences() const {
    long sum = 0;
    for (const CFakeReference& r : References()) sum += r.count;
    return sum;
}

std::vector<CFakeReference> CFakeExcel::References() const {
    std::vector<CFakeReference> out;
    for (const auto& object : m_model->state.objects)
        if (object->References() != 0) out.push_back({object->Name(), object->References()});
    for (const auto& control : m_model->allControls)
        if (control->object && control->object->Point().References() != 0)
            out.push_back({control->object->Name() + L".ConnectionPoint", control->object->Point().References()});
    return out;
}

long CFakeExcel::OverReleases() const { return m_model->state.overReleases; }

void CFakeExcel::FailCall(const std::wstring& key, HRESULT hr, int nth, bool asException) {
    m_model->state.failures.push_back(CFakeState::Failure{key, hr, nth, 0, asException});
}

void CFakeExcel::AnswerEmpty(const std::wstring& key, int nth) {
    CFakeState::Failure rule{key, S_OK, nth, 0, false};
    rule.emptyAnswer = true;
    m_model->state.failures.push_back(rule);
}

void CFakeExcel::ClearFailures() { m_model->state.failures.clear(); }

void CFakeExcel::SetVersion(const std::wstring& version) { m_model->version = version; }
void CFakeExcel::SetHwnd(long hwnd) { m_model->hwnd = hwnd; }
size_t CFakeExcel::WorkbookCount() const { return m_model->workbooks.size(); }

std::wstring CFakeExcel::ActiveWorkbookName() const {
    return m_model->active ? m_model->active->name : std::wstring();
}

bool CFakeExcel::WorkbookSaved(size_t index) const {
    return index < m_model->workbooks.size() && m_model->workbooks[index]->saved;
}

std::wstring CFakeExcel::WorkbookFullName(size_t index) const {
    return index < m_model->workbooks.size() ? m_model->workbooks[index]->fullName : std::wstring();
}

long CFakeExcel::SheetVisible(const std::wstring& sheet, size_t workbook) const {
    if (workbook >= m_model->workbooks.size()) return 0;
    for (const auto& s : m_model->workbooks[workbook]->sheets)
        if (s->name == sheet) return s->visible;
    return 0;
}

std::wstring CFakeExcel::FileDialogInitialFileName() const { return m_model->fileDialogInitial; }
int CFakeExcel::FileDialogShows() const { return m_model->fileDialogShows; }

std::vector<CFakeBarInfo> CFakeExcel::CommandBars() const {
    std::vector<CFakeBarInfo> out;
    for (const BarData* bar : m_model->bars) out.push_back(m_model->Snapshot(*bar));
    return out;
}

bool CFakeExcel::FindCommandBar(const std::wstring& name, CFakeBarInfo* bar) const {
    for (const BarData* b : m_model->bars) {
        if (b->info.name != name) continue;
        if (bar) *bar = m_model->Snapshot(*b);
        return true;
    }
    return false;
}

HRESULT CFakeExcel::ClickControl(const std::wstring& path, bool* cancelDefault) {
    if (cancelDefault) *cancelDefault = false;
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t ch : path + L"/") {
        if (ch != L'/') {
            part += ch;
            continue;
        }
        parts.push_back(part);
        part.clear();
    }
    const std::vector<ControlData*>* list = nullptr;
    for (BarData* bar : m_model->bars)
        if (bar->info.name == parts[0]) list = &bar->controls;
    ControlData* control = nullptr;
    for (size_t i = 1; list && i < parts.size(); ++i) {
        control = nullptr;
        long position = 0;
        if (ParseLong(parts[i], &position)) {
            if (position >= 1 && static_cast<size_t>(position) <= list->size()) control = (*list)[position - 1];
        } else {
            for (ControlData* c : *list)
                if (c->info.caption == parts[i]) control = c;
        }
        if (!control) return E_INVALIDARG;
        list = &control->children;
    }
    if (!control || !control->object) return E_INVALIDARG;
    // Click(Ctrl, CancelDefault): last argument first, CancelDefault by reference.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    auto sinks = control->sinks;
    for (auto& sink : sinks) {
        VARIANT args[2];
        args[0].vt = VT_BYREF | VT_BOOL;
        args[0].pboolVal = &cancel;
        args[1].vt = VT_DISPATCH;
        args[1].pdispVal = static_cast<CFakeObject*>(control->object);
        DISPPARAMS params = {args, nullptr, 2, 0};
        HRESULT hr = sink.second->Invoke(Dispid::ButtonEvents_Click, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                                         nullptr, nullptr);
        if (FAILED(hr)) return hr;
    }
    if (cancelDefault) *cancelDefault = cancel != VARIANT_FALSE;
    return S_OK;
}
