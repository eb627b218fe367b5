// LegacyToolbar.cpp - the command bar, the menu and the button sinks of
// hosts of major version 11, which have no ribbon.
#include <ocidl.h>

#include <cwchar>
#include <string>

#include "AddinModule.h"
#include "CommandRouting.h"
#include "FunctionUtility.h"
#include "HostIds.h"
#include "HostObject.h"
#include "RibbonDocument.h"
#include "ZvrExcelAddin.h"

#include "Policies.h"
#include "resource.h"

namespace {

const wchar_t kBarName[] = L"Zarvo BriskenPDF Printer";   // fixed, not translated
const wchar_t kStateKey[] = L"Software\\Zarvo Software\\PDF Creator";
const wchar_t kShowValue[] = L"BtnShowExcel";
const wchar_t kRowIndexValue[] = L"BarRowIndex";
const wchar_t kLeftValue[] = L"BarLeft";
const wchar_t kDocInfoTag[] = L"Docinfo";

using ZvrHost::msoButtonCaption;
using ZvrHost::msoButtonIcon;
using ZvrHost::msoButtonIconAndCaption;

// Buttons first, then their menu items, then the document-information item:
// the order in which the controls are built (each connecting its sink) and
// in which the sinks are disconnected.
constexpr ELegacySink kSinkConnectionOrder[kLegacySinkCount] = {
    ELegacySink::CreatePdfButton, ELegacySink::CreateAndEmailButton, ELegacySink::SettingsButton,
    ELegacySink::CreatePdfItem,   ELegacySink::CreateAndEmailItem,   ELegacySink::SettingsItem,
    ELegacySink::DocInfoItem,
};

// A new reference on object's interface, for a member to keep.
CComRef<IDispatch> Keep(const CHostObject& object) { return CComRef<IDispatch>::Retain(object.Dispatch()); }

// The connection point of the button events of control; empty when the
// control offers none.
CComRef<IConnectionPoint> ButtonEventsPoint(IDispatch* control) {
    CComRef<IConnectionPointContainer> container;
    CComRef<IConnectionPoint> point;
    if (SUCCEEDED(container.QueryFrom(control, IID_IConnectionPointContainer)) && container)
        container->FindConnectionPoint(ZvrHost::DIID__CommandBarButtonEvents, point.put());
    return point;
}

CHostArg Missing() { return CHostArg::Missing(); }

// False for a property the host answered with nothing: no value was read,
// and the stored one stays.
bool IsAnswered(const VARIANT& value) { return V_VT(&value) != VT_EMPTY && V_VT(&value) != VT_NULL; }

// The type and size of a value of the state key, without reading it;
// REG_NONE when absent.
DWORD StateValueType(const wchar_t* name, DWORD* size) {
    DWORD type = REG_NONE;
    *size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kStateKey, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, size) !=
        ERROR_SUCCESS)
        return REG_NONE;
    return type;
}

// A REG_DWORD of four bytes; false for a value that is absent or of another
// type or size.
bool ReadStateNumber(const wchar_t* name, DWORD* number) {
    return g_FunctionUtility.ReadRegistryDword(HKEY_CURRENT_USER, kStateKey, name, number);
}

// "BtnShowExcel": absent (or not a REG_SZ) shows the bar, exactly "1" shows
// it, any other text hides it.
bool ReadBarShown() {
    wchar_t text[260] = {};
    if (!g_FunctionUtility.ReadRegistryValue(HKEY_CURRENT_USER, kStateKey, kShowValue, text, nullptr, sizeof text))
        return true;
    DWORD size = 0;
    if (StateValueType(kShowValue, &size) != REG_SZ) return true;
    return wcscmp(text, L"1") == 0;
}

CBitmap LoadFace(int resource) {
    // A section keeps the bitmap's own size and colour depth on the way to
    // the host.
    return CBitmap(static_cast<HBITMAP>(LoadImageW(g_hModuleInstance, MAKEINTRESOURCEW(resource), IMAGE_BITMAP, 0, 0,
                                                   LR_LOADMAP3DCOLORS | LR_CREATEDIBSECTION)));
}

// Opens the clipboard, empties it, puts bitmap on it (which then owns it)
// and closes it. False when the clipboard cannot be opened; bitmap is freed
// whenever the clipboard did not take it.
bool PutFaceOnClipboard(CBitmap bitmap) {
    const CClipboardOpen clipboard(OpenClipboardBriefly());
    if (!clipboard) return false;
    EmptyClipboard();
    if (bitmap && SetClipboardData(CF_BITMAP, bitmap.get())) (void)bitmap.release();
    return true;
}

void EmptyTheClipboard() {
    const CClipboardOpen clipboard(OpenClipboardBriefly());
    if (clipboard) EmptyClipboard();
}

}  // namespace

// ---------------------------------------------------------------------------
// Building.

const CZvrExcelAddin::CSinkBinding CZvrExcelAddin::kSinkBindings[kLegacySinkCount] = {
    {&CZvrExcelAddin::m_pBtnCreatePdf, EZvrCommand::CreatePdf},
    {&CZvrExcelAddin::m_pMenuCreatePdf, EZvrCommand::CreatePdf},
    {&CZvrExcelAddin::m_pBtnCreateAndEmail, EZvrCommand::CreateAndEmail},
    {&CZvrExcelAddin::m_pMenuCreateAndEmail, EZvrCommand::CreateAndEmail},
    {&CZvrExcelAddin::m_pBtnSettings, EZvrCommand::PrinterSettings},
    {&CZvrExcelAddin::m_pMenuSettings, EZvrCommand::PrinterSettings},
    {&CZvrExcelAddin::m_pMenuDocInfo, EZvrCommand::ToggleDocInfo},
};

void CZvrExcelAddin::BuildLegacyUi(IDispatch* commandBars) {
    // The same texts as the ribbon's: the menu's caption is the tab's.
    const CRibbonTexts texts = FetchRibbonTexts();
    if (!commandBars) throw CHostError(E_POINTER, ZvrHost::IID__CommandBars);
    CHostObject bars = CHostObject::Retain(commandBars, ZvrHost::IID__CommandBars);

    CHostObject bar = BuildCommandBar(bars);
    BuildBarButtons(bar, texts);
    CHostObject menuBar = bars.GetObj(L"ActiveMenuBar", ZvrHost::IID_CommandBar);
    CHostObject menuControls = menuBar.GetObj(L"Controls", ZvrHost::IID_CommandBarControls);
    DeleteEarlierPopups(menuControls, texts.tabLabel);
    BuildMenuItems(menuControls, texts);
}

// The bar of an earlier connection in this host run if there is one (the
// host reports a missing name as a failure), else a new temporary bar at
// the top; placed and shown as the user left it.
CHostObject CZvrExcelAddin::BuildCommandBar(const CHostObject& bars) {
    CHostObject bar;
    try {
        bar = bars.GetObj(L"Item", ZvrHost::IID_CommandBar, {kBarName});
    } catch (const CHostError&) {
        bar = bars.CallObj(L"Add", ZvrHost::IID_CommandBar,
                           {kBarName, static_cast<short>(ZvrHost::msoBarTop), Missing(), static_cast<short>(1)});
    }
    m_pCommandBar = Keep(bar);
    DWORD number = 0;
    if (ReadStateNumber(kRowIndexValue, &number)) bar.Put(L"RowIndex", static_cast<long>(number));
    if (ReadStateNumber(kLeftValue, &number)) bar.Put(L"Left", static_cast<long>(number));
    bar.Put(L"Visible", ReadBarShown());
    return bar;
}

// The three icon buttons of the bar.
void CZvrExcelAddin::BuildBarButtons(const CHostObject& bar, const CRibbonTexts& texts) {
    struct CBarButton {
        ELegacySink sink;
        const std::wstring& caption;
        const std::wstring& tip;
        int face;
    } const barButtons[] = {
        {ELegacySink::CreatePdfButton, texts.createPdfLabel, texts.createPdfTip, IDB_FACE_CREATE_PDF},
        {ELegacySink::CreateAndEmailButton, texts.emailLabel, texts.emailTip, IDB_FACE_CREATE_AND_EMAIL},
        {ELegacySink::SettingsButton, texts.settingsLabel, texts.settingsTip, IDB_FACE_SETTINGS},
    };
    CHostObject barControls = bar.GetObj(L"Controls", ZvrHost::IID_CommandBarControls);
    const CPolicies policies = ReadPolicies();
    for (const CBarButton& row : barButtons) {
        CHostObject button = AddLegacyButton(
            barControls, {static_cast<long>(ZvrHost::msoControlButton), Missing(), Missing(), Missing(), Missing()},
            row.sink);
        if (!button) continue;
        button.Put(L"Caption", row.caption);
        button.Put(L"TooltipText", row.tip);
        button.Put(L"Style", static_cast<long>(msoButtonIcon));
        SetButtonFace(button.Dispatch(), row.face, true);
        // E-mail turned off by the administrator: the button is not shown.
        if (row.sink == ELegacySink::CreateAndEmailButton && policies.EmailDisabled()) button.Put(L"Visible", false);
    }
}

// Pop-ups of earlier connections carry the same caption (exactly; one that
// differs in case is someone else's). From the last index down, so that the
// indexes still to visit stay valid.
void CZvrExcelAddin::DeleteEarlierPopups(const CHostObject& menuControls, const std::wstring& caption) {
    for (long index = menuControls.GetLong(L"Count"); index >= 1; --index) {
        CHostObject control = menuControls.GetObj(L"Item", ZvrHost::IID_CommandBarControl, {index});
        if (control.GetString(L"Caption") == caption) control.Call(L"Delete", {Missing()});
    }
}

// The pop-up after the menu bar's last control, and its four items.
void CZvrExcelAddin::BuildMenuItems(const CHostObject& menuControls, const CRibbonTexts& texts) {
    long count = menuControls.GetLong(L"Count");
    CHostObject popup = menuControls.CallObj(
        L"Add", ZvrHost::IID_CommandBarPopup,
        {static_cast<long>(ZvrHost::msoControlPopup), Missing(), Missing(), count + 1, static_cast<short>(-1)});
    popup.Put(L"Visible", true);
    popup.Put(L"Caption", texts.tabLabel);
    popup.Put(L"Enabled", true);
    CHostObject items = popup.GetObj(L"Controls", ZvrHost::IID_CommandBarControls);

    struct CMenuItem {
        ELegacySink sink;
        const std::wstring& caption;
        int face;
        bool docInfo;
    } const menuItems[] = {
        {ELegacySink::CreatePdfItem, texts.createPdfLabel, IDB_FACE_CREATE_PDF, false},
        {ELegacySink::CreateAndEmailItem, texts.emailLabel, IDB_FACE_CREATE_AND_EMAIL, false},
        {ELegacySink::SettingsItem, texts.settingsLabel, IDB_FACE_SETTINGS, false},
        {ELegacySink::DocInfoItem, texts.docInfoLabel, IDB_FACE_DOCINFO, true},
    };
    const CPolicies policies = ReadPolicies();
    for (const CMenuItem& row : menuItems) {
        CHostObject item = AddLegacyButton(
            items, {static_cast<long>(ZvrHost::msoControlButton), Missing(), Missing(), Missing(), static_cast<short>(-1)},
            row.sink);
        if (!item) continue;
        if (row.docInfo) {
            // The face beside the caption is the option's check mark; fixed
            // by the administrator, it shows the policy's value.
            const int32_t shown = policies.IsSet(kPolicyDocInfo) ? policies.DocInfo() : m_bDocInfo;
            item.Put(L"Style", static_cast<long>(shown ? msoButtonIconAndCaption : msoButtonCaption));
            item.Put(L"Caption", row.caption);
            item.Put(L"Tag", kDocInfoTag);
        } else {
            item.Put(L"Style", static_cast<long>(msoButtonIconAndCaption));
            item.Put(L"Caption", row.caption);
        }
        // Fixed by the administrator: the document-information item cannot
        // be changed, and "Create and email" is not shown.
        item.Put(L"Enabled", !(row.docInfo && policies.IsSet(kPolicyDocInfo)));
        item.Put(L"Visible", !(row.sink == ELegacySink::CreateAndEmailItem && policies.EmailDisabled()));
        SetButtonFace(item.Dispatch(), row.face, false);
    }
}

CHostObject CZvrExcelAddin::AddLegacyButton(const CHostObject& controls, CHostArgs args, ELegacySink which) {
    CButtonSinkPart& sink = m_buttonSinks[static_cast<int>(which)];
    CComRef<IDispatch> CZvrExcelAddin::*member = kSinkBindings[static_cast<int>(which)].control;
    // Connecting a sink twice would lose the first connection's cookie.
    if (sink.m_cookie != kZvrSinkNotConnected) throw CHostError(E_FAIL, ZvrHost::DIID__CommandBarButtonEvents);
    // Taken as it comes, so that no failing query can leave it unreachable.
    CHostObject added = controls.CallObj(L"Add", IID_IDispatch, args);
    auto deleteAdded = [&added] {
        // Every control the collection adds is a CommandBarControl.
        CHostObject::Retain(added.Dispatch(), ZvrHost::IID_CommandBarControl).Call(L"Delete", {Missing()});
    };
    CHostObject button;
    try {
        button = CHostObject(added.Dispatch(), ZvrHost::IID__CommandBarButton);
    } catch (const CHostError&) {
        // A control the add-in cannot reach would never answer its click.
        try {
            deleteAdded();
        } catch (const CHostError&) {
            // The first failure is the one reported.
        }
        throw;
    }
    this->*member = Keep(button);
    if (ConnectLegacySink(sink)) return button;
    // No sink, no use: the control goes again and the next one is built.
    (this->*member).reset();
    deleteAdded();
    return CHostObject();
}

bool CZvrExcelAddin::ConnectLegacySink(CButtonSinkPart& sink) {
    IDispatch* control = (this->*kSinkBindings[static_cast<int>(sink.m_sink)].control).get();
    if (!control) return false;
    CComRef<IConnectionPoint> point = ButtonEventsPoint(control);
    if (!point) return false;
    DWORD cookie = 0;
    // A failed Advise may write its cookie anyway; only a connection counts.
    if (FAILED(point->Advise(static_cast<IDispatch*>(&sink), &cookie))) return false;
    sink.m_cookie = cookie;
    return true;
}

// ---------------------------------------------------------------------------
// Faces and the clipboard.

void CZvrExcelAddin::SetButtonFace(IDispatch* button, int resource, bool keepClipboard) {
    CBitmap face = LoadFace(resource);
    // Without a copy of the user's contents the clipboard is left alone.
    if (keepClipboard && !SaveClipboard()) return;
    if (!PutFaceOnClipboard(std::move(face))) {
        // Pasting now would take whatever someone else left there.
        if (keepClipboard) m_savedClipboard.clear();
        return;
    }
    auto finish = [this, keepClipboard] {
        if (keepClipboard) {
            RestoreClipboard();
        } else {
            EmptyTheClipboard();
        }
    };
    try {
        CHostObject(button, ZvrHost::IID__CommandBarButton).Call(L"PasteFace");
    } catch (...) {
        // The user's contents come back also when the host refuses the face.
        finish();
        throw;
    }
    finish();
}

bool CZvrExcelAddin::SaveClipboard() { return SaveClipboardContents(m_savedClipboard); }

bool CZvrExcelAddin::RestoreClipboard() { return RestoreClipboardContents(m_savedClipboard); }

// ---------------------------------------------------------------------------
// Disconnection.

void CZvrExcelAddin::SaveLegacyUiState() {
    CHostObject bar = CHostObject::Retain(m_pCommandBar.get(), ZvrHost::IID_CommandBar);
    const CVariant visible = bar.Get(L"Visible");
    if (IsAnswered(visible.get())) {
        CVariant flag;
        HRESULT hr = VariantChangeType(flag.put(), const_cast<VARIANT*>(&visible.get()), 0, VT_BOOL);
        if (FAILED(hr)) throw CHostError(hr, ZvrHost::IID_CommandBar);
        const wchar_t* shown = V_BOOL(&flag.get()) != VARIANT_FALSE ? L"1" : L"0";
        g_FunctionUtility.WriteRegistryValue(HKEY_CURRENT_USER, kStateKey, kShowValue, shown, REG_SZ);
    }
    const CVariant rowIndex = bar.Get(L"RowIndex");
    if (IsAnswered(rowIndex.get())) {
        DWORD number = static_cast<DWORD>(bar.ToLong(rowIndex.get(), L"RowIndex"));
        g_FunctionUtility.WriteRegistryValue(HKEY_CURRENT_USER, kStateKey, kRowIndexValue, &number, REG_DWORD);
    }
    const CVariant left = bar.Get(L"Left");
    if (IsAnswered(left.get())) {
        DWORD number = static_cast<DWORD>(bar.ToLong(left.get(), L"Left"));
        g_FunctionUtility.WriteRegistryValue(HKEY_CURRENT_USER, kStateKey, kLeftValue, &number, REG_DWORD);
    }
}

void CZvrExcelAddin::DisconnectLegacySinks() {
    for (ELegacySink which : kSinkConnectionOrder) {
        CButtonSinkPart& sink = m_buttonSinks[static_cast<int>(which)];
        IDispatch* control = (this->*kSinkBindings[static_cast<int>(which)].control).get();
        // A sink that never connected has nothing to take back.
        if (sink.m_cookie != kZvrSinkNotConnected && control) {
            CComRef<IConnectionPoint> point = ButtonEventsPoint(control);
            if (point) point->Unadvise(sink.m_cookie);
        }
        sink.m_cookie = kZvrSinkNotConnected;
    }
}

// ---------------------------------------------------------------------------
// Clicks.

void CZvrExcelAddin::OnLegacyButtonClick(ELegacySink sink) {
    const bool button = sink == ELegacySink::CreatePdfButton || sink == ELegacySink::CreateAndEmailButton ||
                        sink == ELegacySink::SettingsButton;
    RouteCommand(*this, kSinkBindings[static_cast<int>(sink)].command, button ? "toolbar" : "menu");
}

void CZvrExcelAddin::ToggleDocInfoItem() {
    m_bDocInfo = m_bDocInfo == 0 ? 1 : 0;
    SaveAddinSettings();
    CHostObject(m_pMenuDocInfo.get(), ZvrHost::IID__CommandBarButton)
        .Put(L"Style", static_cast<long>(m_bDocInfo ? msoButtonIconAndCaption : msoButtonCaption));
}

STDMETHODIMP CZvrExcelAddin::CButtonSinkPart::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) &&
        !IsEqualIID(iid, ZvrHost::DIID__CommandBarButtonEvents))
        return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

// The host's references on a sink keep the whole object alive: a sink's
// AddRef and Release are the object's own count, not a reference of its own.
STDMETHODIMP_(ULONG) CZvrExcelAddin::CButtonSinkPart::AddRef() { return m_pOwner->m_pOuter->AddRef(); }
STDMETHODIMP_(ULONG) CZvrExcelAddin::CButtonSinkPart::Release() { return m_pOwner->m_pOuter->Release(); }

STDMETHODIMP CZvrExcelAddin::CButtonSinkPart::Click(IDispatch* /*Ctrl*/, VARIANT_BOOL* /*CancelDefault*/) {
    // A host that refused to take the sink back still delivers to it; the
    // disconnected add-in does not answer.
    if (m_cookie == kZvrSinkNotConnected) return S_OK;
    try {
        m_pOwner->OnLegacyButtonClick(m_sink);
    } catch (...) {
        // A failing command or host call ends the click quietly.
    }
    return S_OK;
}
