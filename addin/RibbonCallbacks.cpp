// RibbonCallbacks.cpp - what the ribbon calls: the document, the pictures,
// the buttons and the check box, and the settings file behind the options.
#include <olectl.h>

#include <cwchar>
#include <new>

#include "AddinModule.h"
#include "BL_DataExchange.h"
#include "CommandRouting.h"
#include "FunctionUtility.h"
#include "RibbonDocument.h"
#include "ZvrExcelAddin.h"
#include "resource.h"

namespace {

VARIANT_BOOL ToVariantBool(int32_t option) { return option != 0 ? VARIANT_TRUE : VARIANT_FALSE; }

int32_t Toggled(int32_t option) { return option == 0 ? 1 : 0; }

// The bitmap resource of an image name of the ribbon document; 0 for none.
// Whole name, case-sensitive.
int BitmapForImage(const wchar_t* name) {
    static const struct {
        const wchar_t* name;
        int bitmap;
    } kImages[] = {
        {L"IDB_BITMAP1", IDB_BITMAP1},
        {L"IDB_BITMAP4", IDB_BITMAP4},
        {L"IDB_BITMAP5", IDB_BITMAP5},
    };
    if (!name) return 0;
    for (const auto& image : kImages) {
        if (wcscmp(name, image.name) == 0) return image.bitmap;
    }
    return 0;
}

const char16_t kSettingsFileName[] = u"ZarvoBriskenAddinSetting.xml";

// The settings file in the per-user data folder folder.
CZV_WideText SettingsFilePath(const CZV_WideText& folder) {
    CZV_WideText path = folder;
    path += kSettingsFileName;
    return path;
}

}  // namespace

// ---------------------------------------------------------------------------
// The document.

HRESULT CZvrExcelAddin::GetCustomUI(BSTR /*RibbonID*/, BSTR* RibbonXml) {
    if (!RibbonXml) return E_POINTER;
    *RibbonXml = nullptr;
    try {
        // Read afresh, unless the connection just did.
        if (!m_bPoliciesFromConnection) m_ribbonPolicies = ReadPolicies();
        m_bPoliciesFromConnection = false;
        std::wstring document = BuildRibbonDocument(FetchRibbonTexts(), m_ribbonPolicies);
        *RibbonXml = SysAllocStringLen(document.data(), static_cast<UINT>(document.size()));
        return *RibbonXml ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// ---------------------------------------------------------------------------
// Pictures.

STDMETHODIMP CZvrExcelAddin::GetImage(BSTR* /*pbstrImageId*/, IPictureDisp** ppdispImage) {
    if (ppdispImage) *ppdispImage = nullptr;
    return S_OK;
}

STDMETHODIMP CZvrExcelAddin::GetImage1(BSTR /*pbstrImageId*/, IPictureDisp** ppdispImage) {
    if (ppdispImage) *ppdispImage = nullptr;
    return S_OK;
}

// The picture is asked for as IPictureDisp, the type the caller's slot
// holds: the host uses it through IDispatch.
STDMETHODIMP CZvrExcelAddin::GetImage2(BSTR* pbstrImageId, IPictureDisp** ppdispImage) {
    if (!ppdispImage) return E_POINTER;
    *ppdispImage = nullptr;
    int bitmap = BitmapForImage(pbstrImageId ? *pbstrImageId : nullptr);
    if (bitmap == 0) return S_OK;   // a name the document does not use: no picture
    CBitmap handle(static_cast<HBITMAP>(
        LoadImageW(g_hModuleInstance, MAKEINTRESOURCEW(bitmap), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS)));
    if (!handle) return S_OK;
    PICTDESC description = {};
    description.cbSizeofstruct = sizeof(PICTDESC);
    description.picType = PICTYPE_BITMAP;
    description.bmp.hbitmap = handle.get();
    description.bmp.hpal = nullptr;
    // A picture that was made owns the bitmap from then on.
    if (SUCCEEDED(OleCreatePictureIndirect(&description, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(ppdispImage))))
        (void)handle.release();
    return S_OK;
}

// ---------------------------------------------------------------------------
// Buttons.

STDMETHODIMP CZvrExcelAddin::OnClickMenuButton(IDispatch* /*pIDispControl*/) {
    try {
        RouteCommand(*this, EZvrCommand::CreatePdf);
    } catch (...) {
    }
    return S_OK;
}

STDMETHODIMP CZvrExcelAddin::OnClickEmailButton(IDispatch* /*pIDispControl*/) {
    try {
        RouteCommand(*this, EZvrCommand::CreateAndEmail);
    } catch (...) {
    }
    return S_OK;
}

STDMETHODIMP CZvrExcelAddin::OnClickSettingButton(IDispatch* /*pIDispControl*/) {
    try {
        RouteCommand(*this, EZvrCommand::PrinterSettings);
    } catch (...) {
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// Check boxes: the state callback reports the option, the action callback
// inverts it and saves the options at once, so that a change survives the
// host closing before any conversion.

STDMETHODIMP CZvrExcelAddin::OnClickCheckBoxLinkInit(IDispatch* /*pControl*/, VARIANT_BOOL* pvarfPressed) {
    if (!pvarfPressed) return E_POINTER;
    *pvarfPressed = ToVariantBool(m_bLink);
    return S_OK;
}

STDMETHODIMP CZvrExcelAddin::OnClickCheckBoxLink(IDispatch* /*pControl*/, VARIANT_BOOL* /*pvarfPressed*/) {
    m_bLink = Toggled(m_bLink);
    SaveAddinSettings();
    return S_OK;
}

STDMETHODIMP CZvrExcelAddin::OnClickCheckBoxBookmarkInit(IDispatch* /*pControl*/, VARIANT_BOOL* pvarfPressed) {
    if (!pvarfPressed) return E_POINTER;
    *pvarfPressed = ToVariantBool(m_bBookmark);
    return S_OK;
}

STDMETHODIMP CZvrExcelAddin::OnClickCheckBoxBookmark(IDispatch* /*pControl*/, VARIANT_BOOL* /*pvarfPressed*/) {
    m_bBookmark = Toggled(m_bBookmark);
    SaveAddinSettings();
    return S_OK;
}

STDMETHODIMP CZvrExcelAddin::OnClickCheckBoxDocinfoInit(IDispatch* /*pControl*/, VARIANT_BOOL* pvarfPressed) {
    if (!pvarfPressed) return E_POINTER;
    // A check box fixed by the policy shows the policy's value.
    *pvarfPressed = ToVariantBool(m_ribbonPolicies.IsSet(kPolicyDocInfo) ? m_ribbonPolicies.DocInfo() : m_bDocInfo);
    return S_OK;
}

STDMETHODIMP CZvrExcelAddin::OnClickCheckBoxDocinfo(IDispatch* /*pControl*/, VARIANT_BOOL* /*pvarfPressed*/) {
    m_bDocInfo = Toggled(m_bDocInfo);
    SaveAddinSettings();
    return S_OK;
}

// ---------------------------------------------------------------------------
// The settings file. The store keeps the document of its first load, so a
// later Load of the same path does not read the file again.

int CZvrExcelAddin::ReadAddinSettings() {
    if (!m_pSettingsStore) return 1;
    const CZV_WideText folder = g_FunctionUtility.GetUserDataFolder();
    const CZV_WideText path = SettingsFilePath(folder);
    // The printer product hands options over in the store's companion file,
    // which the load reads instead of the settings file and deletes: what it
    // held exists only in the store from then on.
    const bool loaded = m_pSettingsStore->Load(path) != 0;
    const bool handedOver = !folder.IsEmpty() && m_pSettingsStore->LoadedCompanion();
    m_bBookmark = m_pSettingsStore->GetInteger("Excel", "Bookmark", 0);
    m_bDocInfo = m_pSettingsStore->GetInteger("Excel", "DocInfo", 1);
    m_bLink = m_pSettingsStore->GetInteger("Excel", "Link", 1);
    m_bOnePdfPerSheet = m_pSettingsStore->GetInteger("Excel", "OnePdfPerSheet", 0) ? 1 : 0;
    // Values handed over are kept in the settings file at once, not only at
    // the next conversion or toggle. A hand-over file that did not parse
    // gave nothing, and the settings file is left as it is.
    if (handedOver && loaded) SaveAddinSettings();
    return 1;
}

int CZvrExcelAddin::SaveAddinSettings() {
    if (!m_pSettingsStore) return 1;
    m_pSettingsStore->Load(SettingsFilePath(g_FunctionUtility.GetUserDataFolder()));
    m_pSettingsStore->SetInteger("Excel", "Bookmark", m_bBookmark);
    m_pSettingsStore->SetInteger("Excel", "DocInfo", m_bDocInfo);
    m_pSettingsStore->SetInteger("Excel", "Link", m_bLink);
    // Written once the box was checked: a settings file of a user who never
    // used it stays as it was.
    if (m_bOnePdfPerSheet || m_pSettingsStore->GetInteger("Excel", "OnePdfPerSheet", -1) != -1)
        m_pSettingsStore->SetInteger("Excel", "OnePdfPerSheet", m_bOnePdfPerSheet);
    m_pSettingsStore->Save(BL_SAVE_STORE_FILE);
    return 1;
}
