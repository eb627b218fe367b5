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

// The member holding each sink's control and the command its Click runs
// (None: the document-information toggle), by cookie index.
struct CSinkBinding {
    IDispatch* CZvrExcelAddin::*control;
    EZvrCommand command;
};
const CSinkBinding kSinkBindings[7] = {
    {&CZvrExcelAddin::m_pBtnCreatePdf, EZvrCommand::CreatePdf},
    {&CZvrExcelAddin::m_pMenuCreatePdf, EZvrCommand::CreatePdf},
    {&CZvrExcelAddin::m_pBtnCreateAndEmail, EZvrCommand::CreateAndEmail},
    {&CZvrExcelAddin::m_pMenuCreateAndEmail, EZvrCommand::CreateAndEmail},
    {&CZvrExcelAddin::m_pBtnSettings, EZvrCommand::PrinterSettings},
    {&CZvrExcelAddin::m_pMenuSettings, EZvrCommand::PrinterSettings},
    {&CZvrExcelAddin::m_pMenuDocInfo, EZvrCommand::None},
};
// Buttons first, then their menu items, then the document-information item.
const int kSinkOrder[7] = {0, 2, 4, 1, 3, 5, 6};

// Makes slot hold object's reference (a new one), dropping what it held.
void Store(IDispatch*& slot, const CHostObject& object) {
    IDispatch* p = object.Dispatch();
    if (p) p->AddRef();
    if (slot) slot->Release();
    slot = p;
}

CHostArg Missing() { return CHostArg::Missing(); }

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

HBITMAP LoadFace(int resource) {
    // A section keeps the bitmap's own size and colour depth on the way to
    // the host.
    return static_cast<HBITMAP>(LoadImageW(g_hModuleInstance, MAKEINTRESOURCEW(resource), IMAGE_BITMAP, 0, 0,
                                           LR_LOADMAP3DCOLORS | LR_CREATEDIBSECTION));
}

// Opens the clipboard, empties it, puts bitmap on it (which then owns it)
// and closes it. False when the clipboard cannot be opened; bitmap is freed
// whenever the clipboard did not take it.
bool PutFaceOnClipboard(HBITMAP bitmap) {
    if (!OpenClipboardBriefly()) {
        if (bitmap) DeleteObject(bitmap);
        return false;
    }
    EmptyClipboard();
    if (bitmap && !SetClipboardData(CF_BITMAP, bitmap)) DeleteObject(bitmap);
    CloseClipboard();
    return true;
}

void EmptyTheClipboard() {
    if (!OpenClipboardBriefly()) return;
    EmptyClipboard();
    CloseClipboard();
}

}  // namespace

// ---------------------------------------------------------------------------
// Building.

void CZvrExcelAddin::BuildLegacyUi(IDispatch* commandBars) {
    // The same texts as the ribbon's: the menu's caption is the tab's.
    const CRibbonTexts texts = FetchRibbonTexts();
    const std::wstring& menuCaption = texts.tabLabel;
    const std::wstring& createPdf = texts.createPdfLabel;
    const std::wstring& createAndEmail = texts.emailLabel;
    const std::wstring& settings = texts.settingsLabel;
    const std::wstring& createPdfTip = texts.createPdfTip;
    const std::wstring& createAndEmailTip = texts.emailTip;
    const std::wstring& settingsTip = texts.settingsTip;
    const std::wstring& docInfo = texts.docInfoLabel;

    if (!commandBars) throw CHostError(E_POINTER, ZvrHost::IID__CommandBars);
    CHostObject bars = CHostObject::Retain(commandBars, ZvrHost::IID__CommandBars);

    // The bar: the one of an earlier connection in this host run if there
    // is one (the host reports a missing name as a failure), else a new
    // temporary bar at the top.
    CHostObject bar;
    try {
        bar = bars.GetObj(L"Item", ZvrHost::IID_CommandBar, {kBarName});
    } catch (const CHostError&) {
        bar = bars.CallObj(L"Add", ZvrHost::IID_CommandBar,
                           {kBarName, static_cast<short>(ZvrHost::msoBarTop), Missing(), static_cast<short>(1)});
    }
    Store(m_pCommandBar, bar);

    // Where the user left it, and whether it was showing.
    DWORD number = 0;
    if (ReadStateNumber(kRowIndexValue, &number)) bar.Put(L"RowIndex", static_cast<long>(number));
    if (ReadStateNumber(kLeftValue, &number)) bar.Put(L"Left", static_cast<long>(number));
    bar.Put(L"Visible", ReadBarShown());

    // The three icon buttons of the bar.
    struct CBarButton {
        IDispatch* CZvrExcelAddin::*member;
        const std::wstring& caption;
        const std::wstring& tip;
        int face;
    } const barButtons[] = {
        {&CZvrExcelAddin::m_pBtnCreatePdf, createPdf, createPdfTip, IDB_FACE_CREATE_PDF},
        {&CZvrExcelAddin::m_pBtnCreateAndEmail, createAndEmail, createAndEmailTip, IDB_FACE_CREATE_AND_EMAIL},
        {&CZvrExcelAddin::m_pBtnSettings, settings, settingsTip, IDB_FACE_SETTINGS},
    };
    CHostObject barControls = bar.GetObj(L"Controls", ZvrHost::IID_CommandBarControls);
    for (const CBarButton& row : barButtons) {
        CHostObject button = barControls.CallObj(L"Add", ZvrHost::IID__CommandBarButton,
                                                 {static_cast<long>(ZvrHost::msoControlButton), Missing(), Missing(),
                                                  Missing(), Missing()});
        Store(this->*row.member, button);
        button.Put(L"Caption", row.caption);
        button.Put(L"TooltipText", row.tip);
        button.Put(L"Style", static_cast<long>(msoButtonIcon));
        SetButtonFace(button.Dispatch(), row.face, true);
    }

    // Pop-ups of earlier connections carry the same caption (exactly; one
    // that differs in case is someone else's). From the last index down, so
    // that the indexes still to visit stay valid.
    CHostObject menuBar = bars.GetObj(L"ActiveMenuBar", ZvrHost::IID_CommandBar);
    CHostObject menuControls = menuBar.GetObj(L"Controls", ZvrHost::IID_CommandBarControls);
    for (long index = menuControls.GetLong(L"Count"); index >= 1; --index) {
        CHostObject control = menuControls.GetObj(L"Item", ZvrHost::IID_CommandBarControl, {index});
        if (control.GetString(L"Caption") == menuCaption) control.Call(L"Delete", {Missing()});
    }

    // The pop-up, after the menu bar's last control.
    long count = menuControls.GetLong(L"Count");
    CHostObject popup = menuControls.CallObj(
        L"Add", ZvrHost::IID_CommandBarPopup,
        {static_cast<long>(ZvrHost::msoControlPopup), Missing(), Missing(), count + 1, static_cast<short>(-1)});
    popup.Put(L"Visible", true);
    popup.Put(L"Caption", menuCaption);
    popup.Put(L"Enabled", true);
    CHostObject items = popup.GetObj(L"Controls", ZvrHost::IID_CommandBarControls);

    struct CMenuItem {
        IDispatch* CZvrExcelAddin::*member;
        const std::wstring& caption;
        int face;
        bool docInfo;
    } const menuItems[] = {
        {&CZvrExcelAddin::m_pMenuCreatePdf, createPdf, IDB_FACE_CREATE_PDF, false},
        {&CZvrExcelAddin::m_pMenuCreateAndEmail, createAndEmail, IDB_FACE_CREATE_AND_EMAIL, false},
        {&CZvrExcelAddin::m_pMenuSettings, settings, IDB_FACE_SETTINGS, false},
        {&CZvrExcelAddin::m_pMenuDocInfo, docInfo, IDB_FACE_DOCINFO, true},
    };
    for (const CMenuItem& row : menuItems) {
        CHostObject item = items.CallObj(L"Add", ZvrHost::IID__CommandBarButton,
                                         {static_cast<long>(ZvrHost::msoControlButton), Missing(), Missing(),
                                          Missing(), static_cast<short>(-1)});
        Store(this->*row.member, item);
        if (row.docInfo) {
            // The face beside the caption is the option's check mark.
            item.Put(L"Style", static_cast<long>(m_bDocInfo ? msoButtonIconAndCaption : msoButtonCaption));
            item.Put(L"Caption", row.caption);
            item.Put(L"Tag", kDocInfoTag);
        } else {
            item.Put(L"Style", static_cast<long>(msoButtonIconAndCaption));
            item.Put(L"Caption", row.caption);
        }
        item.Put(L"Enabled", true);
        item.Put(L"Visible", true);
        SetButtonFace(item.Dispatch(), row.face, false);
    }

    for (int sink : kSinkOrder) {
        // Connecting a sink twice would lose the first connection's cookie.
        if (m_sinkCookies[sink] != kZvrSinkNotConnected) throw CHostError(E_FAIL, ZvrHost::DIID__CommandBarButtonEvents);
        ConnectLegacySink(sink);
    }
}

// Advises the sink on its control's connection point. The outcome is not
// looked at: a missing control, connection point or refused advice leaves the
// sink not connected.
void CZvrExcelAddin::ConnectLegacySink(int sink) {
    IDispatch* control = this->*kSinkBindings[sink].control;
    if (!control) return;
    CComRef<IConnectionPointContainer> container;
    if (FAILED(container.QueryFrom(control, IID_IConnectionPointContainer)) || !container) return;
    CComRef<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(ZvrHost::DIID__CommandBarButtonEvents, point.put())) || !point) return;
    DWORD cookie = 0;
    // A failed Advise may write its cookie anyway; only a connection counts.
    if (SUCCEEDED(point->Advise(&m_buttonSinks[sink], &cookie))) m_sinkCookies[sink] = cookie;
}

// ---------------------------------------------------------------------------
// Faces and the clipboard.

void CZvrExcelAddin::SetButtonFace(IDispatch* button, int resource, bool keepClipboard) {
    HBITMAP face = LoadFace(resource);
    // Without a copy of the user's contents the clipboard is left alone.
    if (keepClipboard && !SaveClipboard()) {
        if (face) DeleteObject(face);
        return;
    }
    if (!PutFaceOnClipboard(face)) {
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
    CHostObject bar = CHostObject::Retain(m_pCommandBar, ZvrHost::IID_CommandBar);
    const wchar_t* shown = bar.GetBool(L"Visible") ? L"1" : L"0";
    g_FunctionUtility.WriteRegistryValue(HKEY_CURRENT_USER, kStateKey, kShowValue, shown, REG_SZ);
    DWORD rowIndex = static_cast<DWORD>(bar.GetLong(L"RowIndex"));
    g_FunctionUtility.WriteRegistryValue(HKEY_CURRENT_USER, kStateKey, kRowIndexValue, &rowIndex, REG_DWORD);
    DWORD left = static_cast<DWORD>(bar.GetLong(L"Left"));
    g_FunctionUtility.WriteRegistryValue(HKEY_CURRENT_USER, kStateKey, kLeftValue, &left, REG_DWORD);
}

void CZvrExcelAddin::DisconnectLegacySinks() {
    for (int sink : kSinkOrder) {
        DWORD& cookie = m_sinkCookies[sink];
        IDispatch* control = this->*kSinkBindings[sink].control;
        // A sink that never connected has nothing to take back.
        if (cookie != kZvrSinkNotConnected && control) {
            CComRef<IConnectionPointContainer> container;
            CComRef<IConnectionPoint> point;
            if (SUCCEEDED(container.QueryFrom(control, IID_IConnectionPointContainer)) && container &&
                SUCCEEDED(container->FindConnectionPoint(ZvrHost::DIID__CommandBarButtonEvents, point.put())) &&
                point) {
                point->Unadvise(cookie);
            }
        }
        cookie = kZvrSinkNotConnected;
    }
}

// ---------------------------------------------------------------------------
// Clicks.

void CZvrExcelAddin::OnLegacyButtonClick(int sink) {
    if (sink < 0 || sink >= 7) return;
    EZvrCommand command = kSinkBindings[sink].command;
    if (command != EZvrCommand::None) {
        RouteCommand(*this, command);
        return;
    }
    // The document-information item: the option flips, is saved at once as
    // the ribbon's check box saves it (so that it survives the host closing
    // before any conversion), and the item's style shows it.
    m_bDocInfo = m_bDocInfo == 0 ? 1 : 0;
    SaveAddinSettings();
    CHostObject(m_pMenuDocInfo, ZvrHost::IID__CommandBarButton)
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

// The host's references on a sink keep the whole object alive.
STDMETHODIMP_(ULONG) CZvrExcelAddin::CButtonSinkPart::AddRef() { return m_pOwner->m_pOuter->AddRef(); }
STDMETHODIMP_(ULONG) CZvrExcelAddin::CButtonSinkPart::Release() { return m_pOwner->m_pOuter->Release(); }

STDMETHODIMP CZvrExcelAddin::CButtonSinkPart::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CZvrExcelAddin::CButtonSinkPart::GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    return DISP_E_BADINDEX;
}

STDMETHODIMP CZvrExcelAddin::CButtonSinkPart::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID /*lcid*/,
                                                            DISPID* ids) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // Click takes its two arguments by position.
        if (i == 0 && names[0] && _wcsicmp(names[0], L"Click") == 0) {
            ids[0] = ZvrHost::DISPID_ButtonEvents_Click;
        } else {
            hr = DISP_E_UNKNOWNNAME;
        }
    }
    return hr;
}

// Click(Ctrl, CancelDefault): both arguments are left as they came.
STDMETHODIMP CZvrExcelAddin::CButtonSinkPart::Invoke(DISPID id, REFIID iid, LCID /*lcid*/, WORD flags,
                                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* /*exception*/,
                                                     UINT* /*argError*/) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (result) VariantInit(result);
    if (id != ZvrHost::DISPID_ButtonEvents_Click) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!params || (params->cArgs != 0 && !params->rgvarg)) return E_INVALIDARG;
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
    try {
        m_pOwner->OnLegacyButtonClick(m_nSink);
    } catch (...) {
        // A failing command or host call ends the click quietly.
    }
    return S_OK;
}
