/*
 * Turns a member name or number and C++ arguments into an IDispatch call, and the VARIANT that
 * comes back into C++ values. Get, Call and Put all go through Invoke, which resolves the name,
 * lays out the arguments, makes the call, logs it and raises a failing HRESULT as CHostError. The
 * typed getters run Get first and convert afterwards, while object results become new CHostObject
 * instances with a reference of their own. Objects share resolved numbers through the cache of the
 * open CHostNameScope.
 */
#include "HostObject.h"

#include <cwchar>
#include <vector>

#include "HostIds.h"
#include "Log.h"

namespace {

// The host interfaces by name, for the log.
struct CInterfaceName {
    const IID* iid;
    const char* name;
};
// Searched from the top by InterfaceName. An interface without an entry can still be called, but
// is logged as "other".
const CInterfaceName kInterfaceNames[] = {
    {&ZvrHost::IID__Application, "_Application"},
    {&ZvrHost::IID__Workbook, "_Workbook"},
    {&ZvrHost::IID_Workbooks, "Workbooks"},
    {&ZvrHost::IID_Sheets, "Sheets"},
    {&ZvrHost::IID__Worksheet, "_Worksheet"},
    {&ZvrHost::IID_PageSetup, "PageSetup"},
    {&ZvrHost::IID_Pages, "Pages"},
    {&ZvrHost::IID_Range, "Range"},
    {&ZvrHost::IID_FileDialog, "FileDialog"},
    {&ZvrHost::IID_DocumentProperties, "DocumentProperties"},
    {&ZvrHost::IID_DocumentProperty, "DocumentProperty"},
    {&ZvrHost::IID__CommandBars, "_CommandBars"},
    {&ZvrHost::IID_CommandBar, "CommandBar"},
    {&ZvrHost::IID_CommandBarControls, "CommandBarControls"},
    {&ZvrHost::IID_CommandBarControl, "CommandBarControl"},
    {&ZvrHost::IID_CommandBarPopup, "CommandBarPopup"},
    {&ZvrHost::IID__CommandBarButton, "_CommandBarButton"},
    {&ZvrHost::IID_COMAddIn, "COMAddIn"},
    {&ZvrHost::IID_IRibbonControl, "IRibbonControl"},
    {&IID_IDispatch, "IDispatch"},
};

const char* InterfaceName(const IID& iid) {
    for (const CInterfaceName& entry : kInterfaceNames)
        if (IsEqualIID(iid, *entry.iid)) return entry.name;
    return "other";
}

const char* CallKind(WORD flags) {
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return "put";
    // Compared whole, not as a bit: a get combined with DISPATCH_METHOD is logged as "call".
    if (flags == DISPATCH_PROPERTYGET) return "get";
    return "call";
}

// At level 3 each call of a host member is one event: the interface, the
// member by name (or #number), what kind of call and its HRESULT. Asking
// for an interface or a name is logged when it fails (a success shows in
// the member call that follows).
void LogHostCall(const IID& iid, const wchar_t* member, const char* kind, HRESULT hr) {
    if (!ZvrLogWants(kLogHostCalls)) return;
    ZvrLog(kLogHostCalls, "host.call",
           {{"interface", InterfaceName(iid)}, {"member", member}, {"kind", kind},
            CLogField::Hex("hr", static_cast<unsigned long>(hr))});
}

void LogHostCall(const IID& iid, const CHostMember& member, const char* kind, HRESULT hr) {
    // Tested here as well as in the overload below, so that no number is formatted while this
    // level is off.
    if (!ZvrLogWants(kLogHostCalls)) return;
    if (member.ByName()) {
        LogHostCall(iid, member.Name(), kind, hr);
        return;
    }
    wchar_t number[16];
    std::swprintf(number, 16, L"#%ld", static_cast<long>(member.Id()));
    LogHostCall(iid, number, kind, hr);
}
// Some SDKs declare the source of these as non-const; neither changes it.
HRESULT ChangeType(VARIANT* dest, const VARIANT& source, VARTYPE type) {
    return VariantChangeType(dest, const_cast<VARIANT*>(&source), 0, type);
}
}  // namespace

std::wstring CHostMember::Describe() const {
    if (m_name) return m_name;
    wchar_t text[16];
    // The longest text, #-2147483648, needs 12 characters and a terminator, so 16 are enough; 2604
    // gives #2604.
    std::swprintf(text, 16, L"#%ld", static_cast<long>(m_id));
    return text;
}

// Without this overload an int would convert equally well to long, short or bool, and the call
// would be ambiguous.
CHostArg::CHostArg(int value) : CHostArg(static_cast<long>(value)) {}

CHostArg::CHostArg(long value) {
    VARIANT* v = m_v.put();
    v->vt = VT_I4;
    v->lVal = value;
}

CHostArg::CHostArg(short value) {
    VARIANT* v = m_v.put();
    v->vt = VT_I2;
    v->iVal = value;
}

CHostArg::CHostArg(bool value) {
    VARIANT* v = m_v.put();
    v->vt = VT_BOOL;
    v->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

// A null text is sent as an empty string, so the null check in the CBstr constructor only ever
// sees a failed allocation.
CHostArg::CHostArg(const wchar_t* text) : CHostArg(CBstr::FromText(text ? text : L"")) {}

// The length is passed explicitly, so null characters inside the text are kept.
CHostArg::CHostArg(const std::wstring& text)
    : CHostArg(CBstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))) {}

// The string moves into the VARIANT, which frees it from then on. No interface is involved yet,
// hence IID_NULL in the error.
CHostArg::CHostArg(CBstr text) {
    if (!text) throw CHostError(E_OUTOFMEMORY, IID_NULL);
    VARIANT* v = m_v.put();
    v->vt = VT_BSTR;
    v->bstrVal = text.release();
}

// Retain adds a reference and release hands it to the VARIANT, so the caller keeps its own.
CHostArg::CHostArg(IDispatch* object) {
    VARIANT* v = m_v.put();
    v->vt = VT_DISPATCH;
    v->pdispVal = CComRef<IDispatch>::Retain(object).release();
}

// VariantCopy duplicates a string and adds a reference to an object, so the original and the copy
// can be cleared independently.
CHostArg::CHostArg(const CHostArg& other) {
    HRESULT hr = VariantCopy(m_v.put(), const_cast<VARIANT*>(&other.m_v.get()));
    if (FAILED(hr)) throw CHostError(hr, IID_NULL);
}

CHostArg CHostArg::Missing() {
    CHostArg arg;
    VARIANT* v = arg.m_v.put();
    v->vt = VT_ERROR;
    v->scode = DISP_E_PARAMNOTFOUND;
    return arg;
}

// The pointer is kept as IDispatch whatever iid is, so iid must name an interface derived from
// IDispatch. A query that reports success but yields no pointer is treated as a null result.
CHostObject::CHostObject(IUnknown* source, REFIID iid) : m_iid(iid) {
    if (!source) throw CHostError(E_POINTER, iid, L"QueryInterface");
    HRESULT hr = m_disp.QueryFrom(source, iid);
    if (FAILED(hr)) {
        LogHostCall(iid, L"QueryInterface", "query", hr);
        throw CHostError(hr, iid, L"QueryInterface");
    }
    if (!m_disp) throw CHostError(E_POINTER, iid, L"QueryInterface");
}

// The empty object returned for E_NOINTERFACE still carries iid, so a later call on it throws
// E_POINTER naming the interface that was wanted. The refusal is logged like other failures
// although it does not throw.
CHostObject CHostObject::QueryOptional(IUnknown* source, REFIID iid) {
    if (!source) throw CHostError(E_POINTER, iid, L"QueryInterface");
    CHostObject object;
    object.m_iid = iid;
    HRESULT hr = object.m_disp.QueryFrom(source, iid);
    if (FAILED(hr)) LogHostCall(iid, L"QueryInterface", "query", hr);
    if (hr == E_NOINTERFACE) {
        object.m_disp.reset();
        return object;
    }
    if (FAILED(hr)) throw CHostError(hr, iid, L"QueryInterface");
    if (!object.m_disp) throw CHostError(E_POINTER, iid, L"QueryInterface");
    return object;
}

// No query is made: the caller vouches that object is iid, and names are then cached under that
// iid.
CHostObject CHostObject::Retain(IDispatch* object, REFIID iid) {
    CHostObject result;
    result.m_iid = iid;
    result.m_disp = CComRef<IDispatch>::Retain(object);
    return result;
}

DISPID CHostObject::Resolve(const wchar_t* name) const {
    if (!m_disp) throw CHostError(E_POINTER, m_iid, name ? name : L"");
    // Stays null for plain IDispatch or when no scope is open; the look-up then goes to the host
    // and nothing is kept.
    CHostNameCache* cache = CHostNameCache::Keyable(m_iid) ? CHostNameScope::Current() : nullptr;
    DISPID id = DISPID_UNKNOWN;
    if (cache && cache->Find(m_iid, name, &id)) return id;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = m_disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) {
        LogHostCall(m_iid, name ? name : L"", "names", hr);
        throw CHostError(hr, m_iid, name ? name : L"");
    }
    // Reached only after a successful look-up, so a failing name is asked again next time.
    if (cache) cache->Remember(m_iid, name, id);
    return id;
}

CVariant CHostObject::Invoke(const CHostMember& member, WORD flags, CHostArgs args) const {
    if (!m_disp) throw CHostError(E_POINTER, m_iid, member.Describe());
    DISPID id = member.ByName() ? Resolve(member.Name()) : member.Id();

    // IDispatch takes the arguments last to first. The VARIANTs are lent:
    // the callee does not own them, the CHostArgs do. Few members take more
    // than a handful: those fit on the stack.
    constexpr size_t kOnStack = 8;
    VARIANT onStack[kOnStack];
    // Eight arguments stay in the array; with nine, all of them go to the vector. An empty vector
    // allocates nothing in the usual case.
    std::vector<VARIANT> onHeap(args.size() > kOnStack ? args.size() : 0);
    VARIANT* reversed = args.size() > kOnStack ? onHeap.data() : onStack;
    size_t i = args.size();
    // For arguments a, b, c the index starts at 3 and a lands in slot 2, b in 1, c in 0. These are
    // plain bitwise copies and must not be cleared here, or strings and objects would be released
    // twice.
    for (const CHostArg& arg : args) reversed[--i] = arg.Value();

    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {};
    params.rgvarg = args.size() == 0 ? nullptr : reversed;
    params.cArgs = static_cast<UINT>(args.size());
    // IDispatch requires the new value of a put to be a named argument, and named arguments come
    // first in the array. After the reversal the value, declared last, is in slot 0 as needed.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }

    CVariant result;
    // Zeroed so that a field the host leaves alone reads as null or 0 below.
    EXCEPINFO exception = {};
    UINT argError = 0;
    // A put has no result to receive.
    bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    HRESULT hr = m_disp->Invoke(id, IID_NULL, 0, flags, &params, put ? nullptr : result.put(), &exception, &argError);
    if (hr == DISP_E_EXCEPTION) {
        // The host reported its failure through the exception record: its
        // code is what the same call returns through the interface itself.
        if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
        // The record's texts are the caller's to free; only its code is used.
        const CBstr source(exception.bstrSource), description(exception.bstrDescription),
            helpFile(exception.bstrHelpFile);
        // A record without a failure code leaves DISP_E_EXCEPTION in hr, so the call still throws.
        if (FAILED(exception.scode)) hr = exception.scode;
    }
    // Logged before the throw and after the exception code is taken over, so the log and the
    // CHostError show the same HRESULT.
    LogHostCall(m_iid, member, CallKind(flags), hr);
    if (FAILED(hr)) throw CHostError(hr, m_iid, member.Describe());
    return result;
}

CVariant CHostObject::Get(const CHostMember& member, CHostArgs args) const {
    return Invoke(member, DISPATCH_PROPERTYGET, args);
}

CVariant CHostObject::Call(const CHostMember& member, CHostArgs args) const {
    return Invoke(member, DISPATCH_METHOD, args);
}

// The braces build a one-element list, which copies value for the length of the call.
void CHostObject::Put(const CHostMember& member, const CHostArg& value) const {
    Invoke(member, DISPATCH_PROPERTYPUT, {value});
}

std::wstring CHostObject::ToString(const VARIANT& value, const CHostMember& member) const {
    if (value.vt == VT_EMPTY) return std::wstring();
    // SysStringLen gives the stored length, so embedded nulls survive; for a null string it is 0
    // and the result is empty.
    if (value.vt == VT_BSTR) return std::wstring(value.bstrVal ? value.bstrVal : L"", SysStringLen(value.bstrVal));
    CVariant text;
    HRESULT hr = ChangeType(text.put(), value, VT_BSTR);
    if (FAILED(hr)) throw CHostError(hr, m_iid, member.Describe());
    BSTR b = text.get().bstrVal;
    return std::wstring(b ? b : L"", SysStringLen(b));
}

// Other types are converted: the text "12" gives 12, while text that is no number throws.
long CHostObject::ToLong(const VARIANT& value, const CHostMember& member) const {
    if (value.vt == VT_EMPTY) return 0;
    if (value.vt == VT_I4) return value.lVal;
    CVariant number;
    HRESULT hr = ChangeType(number.put(), value, VT_I4);
    if (FAILED(hr)) throw CHostError(hr, m_iid, member.Describe());
    return number.get().lVal;
}

// The value keeps its reference until the caller drops it, and the returned object takes another,
// so the pointer stays valid across the hand-over. With nullAllowed, both an empty value and a
// null pointer give an empty object.
CHostObject CHostObject::ToObj(CVariant&& value, REFIID iid, bool nullAllowed, const CHostMember& member) const {
    IUnknown* unknown = nullptr;
    switch (value.type()) {
    case VT_DISPATCH: unknown = value.get().pdispVal; break;
    case VT_UNKNOWN: unknown = value.get().punkVal; break;
    case VT_EMPTY:
    case VT_NULL: break;
    default: throw CHostError(DISP_E_TYPEMISMATCH, m_iid, member.Describe());
    }
    if (!unknown) {
        if (nullAllowed) return CHostObject();
        throw CHostError(E_POINTER, m_iid, member.Describe());
    }
    // The pointer already is an IDispatch, so adding a reference saves a query to the host.
    if (value.type() == VT_DISPATCH && IsEqualIID(iid, IID_IDispatch))
        return Retain(value.get().pdispVal, IID_IDispatch);
    return CHostObject(unknown, iid);
}

std::wstring CHostObject::GetString(const CHostMember& member, CHostArgs args) const {
    CVariant value = Get(member, args);
    return ToString(value.get(), member);
}

CBstr CHostObject::GetBstr(const CHostMember& member, CHostArgs args) const {
    CVariant value = Get(member, args);
    if (value.type() == VT_BSTR) {
        // Ownership of the string passes from the variant to the CBstr without a copy; release
        // keeps the variant from freeing it too.
        VARIANT v = value.release();
        return CBstr(v.bstrVal);
    }
    if (value.type() == VT_EMPTY) return CBstr();
    CVariant text;
    HRESULT hr = ChangeType(text.put(), value.get(), VT_BSTR);
    if (FAILED(hr)) throw CHostError(hr, m_iid, member.Describe());
    VARIANT v = text.release();
    return CBstr(v.bstrVal);
}

long CHostObject::GetLong(const CHostMember& member, CHostArgs args) const {
    CVariant value = Get(member, args);
    return ToLong(value.get(), member);
}

bool CHostObject::GetBool(const CHostMember& member, CHostArgs args) const {
    CVariant value = Get(member, args);
    // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE. Other types count as true when
    // their number is not 0.
    if (value.type() == VT_BOOL) return value.get().boolVal != VARIANT_FALSE;
    return ToLong(value.get(), member) != 0;
}

CHostObject CHostObject::GetObj(const CHostMember& member, REFIID iid, CHostArgs args) const {
    return ToObj(Get(member, args), iid, false, member);
}

CHostObject CHostObject::GetObjOrNull(const CHostMember& member, REFIID iid, CHostArgs args) const {
    return ToObj(Get(member, args), iid, true, member);
}

CHostObject CHostObject::CallObj(const CHostMember& member, REFIID iid, CHostArgs args) const {
    return ToObj(Call(member, args), iid, false, member);
}
