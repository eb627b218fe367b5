// AutomationObject.cpp - the add-in's object for macros and scripts.
#include "AutomationObject.h"

#include "Log.h"

#include <new>
#include <string>

#include "AddinModule.h"
#include "ConversionHost.h"
#include "PdfPrinter.h"
#include "HostIds.h"
#include "HostObject.h"
#include "LanguageText.h"
#include "ScriptArguments.h"
#include "ScriptConversion.h"
#include "resource_strings.h"
#include "version.h"

namespace {

constexpr wchar_t kVersionText[] = L"" ZVR_VERSION_TEXT;

// CreatePdf's DISPID and parameters, in the type library's order.
constexpr DISPID kCreatePdfId = 1;
enum ECreatePdfParameter : UINT {
    kOutputPath, kWhat, kSheets, kDocumentInformation, kSendByEmail, kOverwrite, kSaveChanges, kCreatePdfParameters
};

// Makes description the thread's error information for result (source: the
// add-in's ProgID), and returns result.
HRESULT RaiseError(HRESULT result, const std::wstring& description) {
    CComRef<ICreateErrorInfo> error;
    if (SUCCEEDED(CreateErrorInfo(error.put()))) {
        error->SetGUID(IID_IZvrAutomation);
        error->SetSource(const_cast<LPOLESTR>(kZvrVersionIndependentProgId));
        error->SetDescription(const_cast<LPOLESTR>(description.c_str()));
        CComRef<IErrorInfo> info;
        if (SUCCEEDED(info.QueryFrom(error.get(), IID_IErrorInfo))) SetErrorInfo(0, info.get());
    }
    return result;
}

HRESULT CopyOut(const std::wstring& text, BSTR* out) {
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

CZvrAutomation::CZvrAutomation(IConversionHost* host) : m_host(host) {}

HRESULT CZvrAutomation::Create(IConversionHost* host, IZvrAutomation** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The type information is loaded by the first late-bound call, not at
    // every connection.
    CZvrAutomation* automation = new (std::nothrow) CZvrAutomation(host);
    if (!automation) return E_OUTOFMEMORY;
    *object = automation;
    return S_OK;
}

void CZvrAutomation::Detach(IZvrAutomation* object) {
    if (object) static_cast<CZvrAutomation*>(object)->m_host = nullptr;
}

STDMETHODIMP CZvrAutomation::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IZvrAutomation)) {
        *object = static_cast<IZvrAutomation*>(this);
    } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
        *object = static_cast<ISupportErrorInfo*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CZvrAutomation::AddRef() { return ++m_references; }

STDMETHODIMP_(ULONG) CZvrAutomation::Release() {
    const ULONG count = --m_references;
    if (count == 0) delete this;
    return count;
}

bool CZvrAutomation::ReadsOwnArguments(DISPID id) const { return id == kCreatePdfId; }

HRESULT CZvrAutomation::InvokeOwnArguments(DISPID, WORD flags, const DISPPARAMS& params, VARIANT* result,
                                           EXCEPINFO* exception, UINT* argError) {
    try {
        return InvokeCreatePdf(flags, params, result, exception, argError);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CZvrAutomation::CreatePdf(BSTR OutputPath, VARIANT What, VARIANT Sheets, VARIANT DocumentInformation,
                                       VARIANT_BOOL SendByEmail, VARIANT_BOOL Overwrite, VARIANT_BOOL SaveChanges,
                                       BSTR* PdfPath) {
    if (!PdfPath) return E_POINTER;
    *PdfPath = nullptr;
    try {
        return Convert(std::wstring(OutputPath ? OutputPath : L"", SysStringLen(OutputPath)), &What, &Sheets,
                       &DocumentInformation, SendByEmail != VARIANT_FALSE, Overwrite != VARIANT_FALSE,
                       SaveChanges != VARIANT_FALSE, PdfPath);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CZvrAutomation::Convert(const std::wstring& outputPath, const VARIANT* what, const VARIANT* sheets,
                                const VARIANT* documentInformation, bool sendByEmail, bool overwrite, bool saveChanges,
                                BSTR* pdfPath) {
    // A script may keep the object after the add-in went.
    if (!m_host) return RaiseError(ZVR_E_DISCONNECTED, LanguageTextOrBuiltIn(IDS_ZVR_SCRIPT_DISCONNECTED));
    CScriptRequest request;
    request.outputPath = outputPath;
    request.what = what;
    request.sheets = sheets;
    request.documentInformation = documentInformation;
    request.sendByEmail = sendByEmail;
    request.overwrite = overwrite;
    request.saveChanges = saveChanges;
    const CScriptOutcome outcome = RunScriptConversion(*m_host, request);
    if (FAILED(outcome.result)) return RaiseError(outcome.result, outcome.description);
    return CopyOut(outcome.pdfPath, pdfPath);
}

HRESULT CZvrAutomation::InvokeCreatePdf(WORD flags, const DISPPARAMS& params, VARIANT* result, EXCEPINFO* exception,
                                        UINT* argError) {
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    const VARIANT* slots[kCreatePdfParameters] = {};
    HRESULT hr = FindScriptDispatchArguments(params, kCreatePdfParameters, slots, argError);
    if (FAILED(hr)) return hr;
    if (!IsScriptArgumentGiven(slots[kOutputPath])) return DISP_E_PARAMNOTOPTIONAL;
    // The Booleans convert as the automation rules convert; one that does
    // not is the type mismatch any automation object answers.
    bool options[3] = {false, false, false};
    const UINT optionSlots[3] = {kSendByEmail, kOverwrite, kSaveChanges};
    for (int i = 0; i < 3; ++i) {
        const VARIANT* given = slots[optionSlots[i]];
        if (!IsScriptArgumentGiven(given)) continue;
        if (!DecodeScriptFlag(given, &options[i])) {
            if (argError) *argError = static_cast<UINT>(given - params.rgvarg);
            return DISP_E_TYPEMISMATCH;
        }
    }
    CBstr pdfPath;
    std::wstring outputPath;
    if (!m_host) {
        hr = RaiseError(ZVR_E_DISCONNECTED, LanguageTextOrBuiltIn(IDS_ZVR_SCRIPT_DISCONNECTED));
    } else if (!DecodeScriptText(slots[kOutputPath], &outputPath)) {
        hr = RaiseError(ZVR_E_BAD_ARGUMENT, LanguageTextOrBuiltIn(IDS_ZVR_SCRIPT_BAD_PATH));
    } else {
        hr = Convert(outputPath, slots[kWhat], slots[kSheets], slots[kDocumentInformation], options[0], options[1],
                     options[2], pdfPath.put());
    }
    // As the dispatch machinery reports a failed member.
    if (FAILED(hr)) return ExceptionFromErrorInfo(hr, exception);
    if (result) {
        VariantInit(result);
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = pdfPath.release();
    }
    return S_OK;
}

STDMETHODIMP CZvrAutomation::get_PrinterName(BSTR* Name) {
    if (!Name) return E_POINTER;
    *Name = nullptr;
    wchar_t printer[MAX_PATH] = {};
    // The name of a printer that would not open is no printer to convert with.
    if (!FindPdfPrinter(printer)) printer[0] = L'\0';
    printer[MAX_PATH - 1] = L'\0';
    return CopyOut(printer, Name);
}

STDMETHODIMP CZvrAutomation::get_Version(BSTR* Text) {
    if (!Text) return E_POINTER;
    *Text = nullptr;
    return CopyOut(kVersionText, Text);
}

STDMETHODIMP CZvrAutomation::get_LogPath(BSTR* Path) {
    if (!Path) return E_POINTER;
    *Path = nullptr;
    return CopyOut(ZvrLogPath().c_str(), Path);
}

STDMETHODIMP CZvrAutomation::InterfaceSupportsErrorInfo(REFIID iid) {
    return IsEqualIID(iid, IID_IZvrAutomation) ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------
// The object in the host's COMAddIn.

void CAutomationLink::Offer(IConversionHost* host, IDispatch* addInInst) {
    Withdraw();
    if (!addInInst) return;
    CComRef<IZvrAutomation> object;
    if (FAILED(CZvrAutomation::Create(host, object.put()))) return;
    try {
        const CHostObject record(addInInst, ZvrHost::IID_COMAddIn);
        record.Put(L"Object", CHostArg(static_cast<IDispatch*>(object.get())));
        m_record = CComRef<IDispatch>::Retain(record.Dispatch());
        m_object = std::move(object);
    } catch (...) {
        // A host that keeps no object still has a connected add-in; the
        // object nobody can reach goes again.
        CZvrAutomation::Detach(object.get());
    }
}

void CAutomationLink::Withdraw() {
    if (m_record) {
        try {
            const CHostObject record = CHostObject::Retain(m_record.get(), ZvrHost::IID_COMAddIn);
            record.Put(L"Object", CHostArg(static_cast<IDispatch*>(nullptr)));
        } catch (...) {
            // The host may be going down already; the object is let go anyway.
        }
    }
    m_record.reset();
    CZvrAutomation::Detach(m_object.get());
    m_object.reset();
}

CAutomationLink::~CAutomationLink() {
    // Without a disconnection no host call is made any more; a script that
    // still holds the object gets ZVR_E_DISCONNECTED from it.
    CZvrAutomation::Detach(m_object.get());
}
