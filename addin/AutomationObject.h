// AutomationObject.h - CZvrAutomation, the object the add-in puts into its
// COMAddIn's Object at connection, so that VBA and scripts can convert:
// Application.COMAddIns("ZVR_ExcelAddin.ZvrExcelAddin").Object.CreatePdf ...
//
// Its dual interface IZvrAutomation is served as the add-in object's is,
// from the module's cached type information (CTypeInfoDispatch: late
// binding through DispInvoke, CreatePdf's and CreatePdfPerSheet's arguments
// read by the object itself; early binding through the vtable). Every failure is a COM error
// with a description, the add-in's ProgID as its source and one HRESULT per
// outcome (ScriptConversion.h); late-bound callers get it through the
// exception record (DISP_E_EXCEPTION).
#ifndef ZVR_ADDIN_AUTOMATIONOBJECT_H
#define ZVR_ADDIN_AUTOMATIONOBJECT_H

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "AddinIds.h"
#include "Owners.h"
#include "TypeInfoDispatch.h"

class IConversionHost;
struct CScriptRequest;

class CZvrAutomation final : public CTypeInfoDispatch<IZvrAutomation, EZvrDispatchInterface::Automation>,
                             public ISupportErrorInfo,
                             private IOwnArgumentMembers {
public:
    // A new object working for host (borrowed: the add-in calls Detach before
    // it goes), with one reference for the caller in *object; E_OUTOFMEMORY
    // (*object null) when it cannot be allocated. Its IDispatch answers
    // TYPE_E_CANTLOADLIBRARY, as the add-in object's does, when the module's
    // type information cannot be loaded.
    static HRESULT Create(IConversionHost* host, IZvrAutomation** object);
    // The add-in is going: from now on every call fails with
    // ZVR_E_DISCONNECTED, however long a script keeps the object.
    static void Detach(IZvrAutomation* object);

    // IUnknown: IUnknown, IDispatch, IZvrAutomation, ISupportErrorInfo.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IZvrAutomation.
    STDMETHODIMP CreatePdf(BSTR OutputPath, VARIANT What, VARIANT Sheets, VARIANT DocumentInformation,
                           VARIANT_BOOL SendByEmail, VARIANT_BOOL Overwrite, VARIANT_BOOL SaveChanges,
                           BSTR* PdfPath) override;
    STDMETHODIMP get_PrinterName(BSTR* Name) override;
    STDMETHODIMP get_Version(BSTR* Text) override;
    STDMETHODIMP get_LogPath(BSTR* Path) override;
    STDMETHODIMP CreatePdfPerSheet(BSTR Folder, VARIANT Sheets, VARIANT DocumentInformation, VARIANT_BOOL SendByEmail,
                                   VARIANT_BOOL Overwrite, VARIANT_BOOL SaveChanges, VARIANT* PdfPaths) override;

    // ISupportErrorInfo: S_OK for IZvrAutomation.
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

private:
    explicit CZvrAutomation(IConversionHost* host);
    ~CZvrAutomation() = default;
    CZvrAutomation(const CZvrAutomation&) = delete;
    CZvrAutomation& operator=(const CZvrAutomation&) = delete;

    // CreatePdf is invoked with its own arguments.
    IOwnArgumentMembers* OwnArgumentMembers() override { return this; }
    bool ReadsOwnArguments(DISPID id) const override;
    HRESULT InvokeOwnArguments(DISPID id, WORD flags, const DISPPARAMS& params, VARIANT* result, EXCEPINFO* exception,
                               UINT* argError) override;

    // CreatePdf through Invoke: its arguments found in the caller's DISPPARAMS
    // and decoded by the add-in's own rules (ScriptArguments.h), none of them
    // copied or converted by the dispatch machinery first.
    HRESULT InvokeCreatePdf(WORD flags, const DISPPARAMS& params, VARIANT* result, EXCEPINFO* exception,
                            UINT* argError);
    // CreatePdfPerSheet through Invoke, read the same way.
    HRESULT InvokeCreatePdfPerSheet(WORD flags, const DISPPARAMS& params, VARIANT* result, EXCEPINFO* exception,
                                    UINT* argError);
    // The conversion both ways in share, its arguments decoded; the paths
    // into *pdfPath (CreatePdf) or *pdfPaths (CreatePdfPerSheet: an array of
    // texts), whichever is given.
    HRESULT Convert(CScriptRequest& request, BSTR* pdfPath, VARIANT* pdfPaths);

    ULONG m_references = 1;
    IConversionHost* m_host;   // null once detached
};

// The add-in's side of its object in the host: which COMAddIn holds which
// object. Host calls made here never throw.
class CAutomationLink {
public:
    CAutomationLink() = default;
    ~CAutomationLink();   // detaches the object; no host call
    CAutomationLink(const CAutomationLink&) = delete;
    CAutomationLink& operator=(const CAutomationLink&) = delete;

    // Withdraws any earlier object, then puts a new one for host into
    // addInInst's Object (COMAddIn, resolved by name, DISPATCH_PROPERTYPUT).
    // When addInInst is null, is no COMAddIn or refuses the put, nothing is
    // kept and the connection goes on without an object.
    void Offer(IConversionHost* host, IDispatch* addInInst);
    // Puts Nothing back into the COMAddIn (a failure is ignored), detaches
    // the object and lets both go.
    void Withdraw();
    // The object handed out, or null (borrowed).
    IZvrAutomation* Object() const { return m_object.get(); }

private:
    CComRef<IDispatch> m_record;   // the COMAddIn
    CComRef<IZvrAutomation> m_object;
};

#endif  // ZVR_ADDIN_AUTOMATIONOBJECT_H
