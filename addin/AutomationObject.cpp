// AutomationObject.cpp - the add-in's object for macros and scripts.
#include "AutomationObject.h"

#include "Log.h"

#include <new>
#include <string>
#include <vector>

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

// The empty wide literal in front widens ZVR_VERSION_TEXT by literal concatenation, so that macro
// must expand to a string literal and not to a variable or a call.
constexpr wchar_t kVersionText[] = L"" ZVR_VERSION_TEXT;

// CreatePdf's and CreatePdfPerSheet's DISPIDs and parameters, in the type
// library's order.
constexpr DISPID kCreatePdfId = 1;
constexpr DISPID kCreatePdfPerSheetId = 4;
// Each value is the parameter's index in the slots array, and the last one is their count:
// kOutputPath is 0, kSaveChanges is 6, so kCreatePdfParameters is 7. A new parameter goes before
// the count.
enum ECreatePdfParameter : UINT {
    kOutputPath, kWhat, kSheets, kDocumentInformation, kSendByEmail, kOverwrite, kSaveChanges, kCreatePdfParameters
};
// This method has no What, so the same parameter sits at another index than in CreatePdf: the
// sheets are at 1 here and at 2 there. The two sets must not be mixed on one slots array.
enum ECreatePdfPerSheetParameter : UINT {
    kPerSheetFolder, kPerSheetSheets, kPerSheetDocumentInformation, kPerSheetSendByEmail, kPerSheetOverwrite,
    kPerSheetSaveChanges, kCreatePdfPerSheetParameters
};

// The Booleans of a call at these slots: they convert as the automation
// rules convert; one that does not is the type mismatch any automation
// object answers (*argError: its place in rgvarg).
HRESULT DecodeOptions(const DISPPARAMS& params, const VARIANT* const* slots, const UINT (&at)[3], bool (&options)[3],
                      UINT* argError) {
    for (int i = 0; i < 3; ++i) {
        // Set before the checks, so an omitted option reads as false. After a mismatch the options
        // behind the failing one are not set at all.
        options[i] = false;
        const VARIANT* given = slots[at[i]];
        if (!IsScriptArgumentGiven(given)) continue;
        if (!DecodeScriptFlag(given, &options[i])) {
            // The subtraction gives an index because the slots point into rgvarg itself, not at
            // copies. Positional arguments lie there in reverse order: with all seven of CreatePdf
            // given, Overwrite (parameter 5) is reported as 1.
            if (argError) *argError = static_cast<UINT>(given - params.rgvarg);
            return DISP_E_TYPEMISMATCH;
        }
    }
    return S_OK;
}

// The paths as a script takes an array: one dimension from 0, VARIANT
// elements holding texts.
HRESULT PathArray(const std::vector<std::wstring>& paths, VARIANT* out) {
    // No paths make an array of zero elements, whose upper bound is -1, so a script's loop from
    // LBound to UBound runs no pass.
    SAFEARRAYBOUND bound = {static_cast<ULONG>(paths.size()), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    if (!array) return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(paths.size()); ++i) {
        // SafeArrayPutElement stores a copy of the element, so the string allocated here stays
        // this function's to free and must not be given away.
        CVariant element;
        VARIANT* slot = element.put();
        V_VT(slot) = VT_BSTR;
        V_BSTR(slot) = SysAllocStringLen(paths[i].data(), static_cast<UINT>(paths[i].size()));
        if (!V_BSTR(slot) || FAILED(SafeArrayPutElement(array, &i, slot))) {
            // Destroying the array also frees the strings already stored in it; out has not been
            // touched yet.
            SafeArrayDestroy(array);
            return E_OUTOFMEMORY;
        }
    }
    // Written only once the array is complete. VariantInit frees nothing, so out must not own a
    // value on entry; from here on the caller owns the array.
    VariantInit(out);
    V_VT(out) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(out) = array;
    return S_OK;
}

// Makes description the thread's error information for result (source: the
// add-in's ProgID), and returns result.
HRESULT RaiseError(HRESULT result, const std::wstring& description) {
    CComRef<ICreateErrorInfo> error;
    // A failure to build or set the error object costs only the description: the caller still gets
    // result.
    if (SUCCEEDED(CreateErrorInfo(error.put()))) {
        error->SetGUID(IID_IZvrAutomation);
        error->SetSource(const_cast<LPOLESTR>(kZvrVersionIndependentProgId));
        error->SetDescription(const_cast<LPOLESTR>(description.c_str()));
        CComRef<IErrorInfo> info;
        if (SUCCEEDED(info.QueryFrom(error.get(), IID_IErrorInfo))) SetErrorInfo(0, info.get());
    }
    return result;
}

// An empty text becomes an empty, non-null BSTR, so a null from the allocation means just one
// thing, no memory. The caller frees *out.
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

// The downcast is valid only for an object that came from Create. Detaching gives up no reference;
// the object lives on, without a host, until its last holder releases it.
void CZvrAutomation::Detach(IZvrAutomation* object) {
    if (object) static_cast<CZvrAutomation*>(object)->m_host = nullptr;
}

STDMETHODIMP CZvrAutomation::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown is inherited through both interfaces. It is answered through IZvrAutomation
    // whichever interface is asked, because COM compares IUnknown pointers to tell whether two
    // interfaces belong to one object.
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

// A plain increment, not an interlocked one: references must be taken and released on one thread
// at a time.
STDMETHODIMP_(ULONG) CZvrAutomation::AddRef() { return ++m_references; }

STDMETHODIMP_(ULONG) CZvrAutomation::Release() {
    // The count is kept in a local because m_references is gone once the object has deleted
    // itself.
    const ULONG count = --m_references;
    if (count == 0) delete this;
    return count;
}

// An id added here also needs a branch in InvokeOwnArguments, which takes every id other than
// kCreatePdfPerSheetId for CreatePdf.
bool CZvrAutomation::ReadsOwnArguments(DISPID id) const { return id == kCreatePdfId || id == kCreatePdfPerSheetId; }

HRESULT CZvrAutomation::InvokeOwnArguments(DISPID id, WORD flags, const DISPPARAMS& params, VARIANT* result,
                                           EXCEPINFO* exception, UINT* argError) {
    // No C++ exception may cross the COM boundary, so whatever is thrown below is answered as
    // E_OUTOFMEMORY.
    try {
        if (id == kCreatePdfPerSheetId) return InvokeCreatePdfPerSheet(flags, params, result, exception, argError);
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
        CScriptRequest request;
        // A null BSTR is a valid empty string in COM: SysStringLen gives 0 for it, and the literal
        // stands in for the null pointer.
        request.outputPath.assign(OutputPath ? OutputPath : L"", SysStringLen(OutputPath));
        // The request points at this call's own parameters, so it is good only until the method
        // returns.
        request.what = &What;
        request.sheets = &Sheets;
        request.documentInformation = &DocumentInformation;
        // Compared with VARIANT_FALSE rather than VARIANT_TRUE (-1), so that a caller passing 1
        // also means true.
        request.sendByEmail = SendByEmail != VARIANT_FALSE;
        request.overwrite = Overwrite != VARIANT_FALSE;
        request.saveChanges = SaveChanges != VARIANT_FALSE;
        return Convert(request, PdfPath, nullptr);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CZvrAutomation::CreatePdfPerSheet(BSTR Folder, VARIANT Sheets, VARIANT DocumentInformation,
                                               VARIANT_BOOL SendByEmail, VARIANT_BOOL Overwrite, VARIANT_BOOL SaveChanges,
                                               VARIANT* PdfPaths) {
    if (!PdfPaths) return E_POINTER;
    // Makes the result VT_EMPTY before anything can fail, so the caller may clear it after any
    // outcome.
    VariantInit(PdfPaths);
    try {
        CScriptRequest request;
        request.onePdfPerSheet = true;
        // With onePdfPerSheet set, outputPath carries the folder instead of a file's path.
        request.outputPath.assign(Folder ? Folder : L"", SysStringLen(Folder));
        request.sheets = &Sheets;
        request.documentInformation = &DocumentInformation;
        request.sendByEmail = SendByEmail != VARIANT_FALSE;
        request.overwrite = Overwrite != VARIANT_FALSE;
        request.saveChanges = SaveChanges != VARIANT_FALSE;
        return Convert(request, nullptr, PdfPaths);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CZvrAutomation::Convert(CScriptRequest& request, BSTR* pdfPath, VARIANT* pdfPaths) {
    // A script may keep the object after the add-in went.
    if (!m_host) return RaiseError(ZVR_E_DISCONNECTED, LanguageTextOrBuiltIn(IDS_ZVR_SCRIPT_DISCONNECTED));
    const CScriptOutcome outcome = RunScriptConversion(*m_host, request);
    if (FAILED(outcome.result)) return RaiseError(outcome.result, outcome.description);
    // Exactly one of the two targets must be given: pdfPath is used without a check when pdfPaths
    // is null.
    return pdfPaths ? PathArray(outcome.pdfPaths, pdfPaths) : CopyOut(outcome.pdfPath, pdfPath);
}

// Failures leave in two ways. A malformed call (wrong flags, no path, an option that is no
// Boolean) returns its DISP_E code directly; a failure of the conversion itself, or of the path's
// text, is raised as error information first and then moved into the exception record.
HRESULT CZvrAutomation::InvokeCreatePdf(WORD flags, const DISPPARAMS& params, VARIANT* result, EXCEPINFO* exception,
                                        UINT* argError) {
    // A bit test, not a comparison: Automation callers may combine DISPATCH_METHOD with
    // DISPATCH_PROPERTYGET when they want the return value.
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    const VARIANT* slots[kCreatePdfParameters] = {};
    HRESULT hr = FindScriptDispatchArguments(params, kCreatePdfParameters, slots, argError);
    if (FAILED(hr)) return hr;
    if (!IsScriptArgumentGiven(slots[kOutputPath])) return DISP_E_PARAMNOTOPTIONAL;
    bool options[3];
    // The order of this list fixes the meaning of options[0] to options[2] below.
    hr = DecodeOptions(params, slots, {kSendByEmail, kOverwrite, kSaveChanges}, options, argError);
    if (FAILED(hr)) return hr;
    CBstr pdfPath;
    CScriptRequest request;
    // Convert checks the host too, but testing it before the path makes a detached object report
    // the disconnection even when the path is also bad.
    if (!m_host) {
        hr = RaiseError(ZVR_E_DISCONNECTED, LanguageTextOrBuiltIn(IDS_ZVR_SCRIPT_DISCONNECTED));
    } else if (!DecodeScriptText(slots[kOutputPath], &request.outputPath)) {
        hr = RaiseError(ZVR_E_BAD_ARGUMENT, LanguageTextOrBuiltIn(IDS_ZVR_SCRIPT_BAD_PATH));
    } else {
        // These three go on undecoded, as pointers from the caller's DISPPARAMS, which must
        // outlive the request.
        request.what = slots[kWhat];
        request.sheets = slots[kSheets];
        request.documentInformation = slots[kDocumentInformation];
        request.sendByEmail = options[0];
        request.overwrite = options[1];
        request.saveChanges = options[2];
        hr = Convert(request, pdfPath.put(), nullptr);
    }
    // As the dispatch machinery reports a failed member.
    if (FAILED(hr)) return ExceptionFromErrorInfo(hr, exception);
    // A caller that ignores the return value passes null here; the path then stays with pdfPath.
    // Otherwise release hands the string to the caller's VARIANT.
    if (result) {
        VariantInit(result);
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = pdfPath.release();
    }
    return S_OK;
}

// Runs the same steps in the same order as InvokeCreatePdf, so a change to the checks there
// usually belongs here as well.
HRESULT CZvrAutomation::InvokeCreatePdfPerSheet(WORD flags, const DISPPARAMS& params, VARIANT* result,
                                                EXCEPINFO* exception, UINT* argError) {
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    const VARIANT* slots[kCreatePdfPerSheetParameters] = {};
    HRESULT hr = FindScriptDispatchArguments(params, kCreatePdfPerSheetParameters, slots, argError);
    if (FAILED(hr)) return hr;
    if (!IsScriptArgumentGiven(slots[kPerSheetFolder])) return DISP_E_PARAMNOTOPTIONAL;
    bool options[3];
    hr = DecodeOptions(params, slots, {kPerSheetSendByEmail, kPerSheetOverwrite, kPerSheetSaveChanges}, options, argError);
    if (FAILED(hr)) return hr;
    CVariant paths;
    CScriptRequest request;
    request.onePdfPerSheet = true;
    if (!m_host) {
        hr = RaiseError(ZVR_E_DISCONNECTED, LanguageTextOrBuiltIn(IDS_ZVR_SCRIPT_DISCONNECTED));
    } else if (!DecodeScriptText(slots[kPerSheetFolder], &request.outputPath)) {
        hr = RaiseError(ZVR_E_BAD_ARGUMENT, LanguageTextOrBuiltIn(IDS_ZVR_SCRIPT_BAD_FOLDER));
    } else {
        request.sheets = slots[kPerSheetSheets];
        request.documentInformation = slots[kPerSheetDocumentInformation];
        request.sendByEmail = options[0];
        request.overwrite = options[1];
        request.saveChanges = options[2];
        hr = Convert(request, nullptr, paths.put());
    }
    if (FAILED(hr)) return ExceptionFromErrorInfo(hr, exception);
    // Overwritten without being cleared, as the result of an Invoke holds no value on entry. The
    // array's ownership moves with it.
    if (result) *result = paths.release();
    return S_OK;
}

// Finding no usable printer is not an error: the caller gets S_OK and an empty name.
STDMETHODIMP CZvrAutomation::get_PrinterName(BSTR* Name) {
    if (!Name) return E_POINTER;
    *Name = nullptr;
    wchar_t printer[MAX_PATH] = {};
    // The name of a printer that would not open is no printer to convert with.
    if (!FindPdfPrinter(printer)) printer[0] = L'\0';
    // Guarantees a terminator within the buffer, since CopyOut's string is built by reading up to
    // one.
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
    // Must name the same interface as SetGUID in RaiseError; clients such as VBA ask this before
    // they trust the thread's error information.
    return IsEqualIID(iid, IID_IZvrAutomation) ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------
// The object in the host's COMAddIn.

void CAutomationLink::Offer(IConversionHost* host, IDispatch* addInInst) {
    // Comes before the null check, so even an offer without a COMAddIn ends the earlier object's
    // connection.
    Withdraw();
    if (!addInInst) return;
    // Held in a local until the host has accepted it, so Object() stays null after a refused put.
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
    // The order matters: the host's reference is withdrawn first, while m_record is still held,
    // and Detach needs m_object before it is reset. Detach runs even when the put failed, because
    // the host or a script may still hold the object.
    if (m_record) {
        try {
            const CHostObject record = CHostObject::Retain(m_record.get(), ZvrHost::IID_COMAddIn);
            // The cast gives the null a type, so that the property receives an object reference of
            // Nothing.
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
