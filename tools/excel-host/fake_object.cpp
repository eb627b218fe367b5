#include "fake_object.h"

#include <ocidl.h>

#include <cwchar>

#include "excel_ids.h"

namespace {

// Ignores case, so a caller's "visible" finds the member "Visible".
bool SameText(const std::wstring& a, const wchar_t* b) { return lstrcmpiW(a.c_str(), b) == 0; }

std::wstring HexResult(HRESULT hr) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

}  // namespace

std::wstring CFakeCall::Text() const {
    std::wstring line = object + L"." + member + L" " + kind + L"(";
    for (size_t i = 0; i < args.size(); ++i) line += (i ? L", " : L"") + args[i];
    wchar_t tail[48];
    std::swprintf(tail, 48, L") lcid=%lu -> ", static_cast<unsigned long>(lcid));
    return line + tail + HexResult(result);
}

// Rebuilds the text of an argument that was stored raw when the call was logged. Int4 goes through
// FakeDescribeArg, so both paths spell numbers alike; the Missing and Text spellings are repeated
// here and have to stay in step with that function.
std::wstring CFakeLoggedArg::Describe() const {
    switch (form) {
    case Int4: {
        VARIANT v;
        v.vt = VT_I4;
        v.lVal = number;
        return FakeDescribeArg(v);
    }
    case Missing: return L"missing";
    case Text: return L"BSTR:\"" + text + L"\"";
    case Literal: return literal;
    case Described: break;
    }
    return text;
}

// The name comes from one of three places, tried in this order: the owning object's member table,
// a fixed string, or the entry's own copy. An entry logged with a null member must be given an
// owner or an ownMember before it is read, or the last step dereferences null.
const wchar_t* CFakeEntry::Member() const {
    if (owner) return owner->MemberName(memberIndex).c_str();
    return member ? member : ownMember->c_str();
}

// Arguments of all entries share one vector, and an entry owns a run of it: firstArg 5 with
// argCount 2 reads args[5] and args[6]. The index is not checked against the size of the log.
CFakeCall CFakeState::Call(size_t index) const {
    const CFakeEntry& entry = calls[index];
    CFakeCall call;
    call.object = *entry.object;
    call.member = entry.Member();
    call.kind = entry.Kind();
    call.args.reserve(entry.argCount);
    for (size_t i = 0; i < entry.argCount; ++i) call.args.push_back(args[entry.firstArg + i].Describe());
    call.lcid = entry.lcid;
    call.result = entry.result;
    return call;
}

// The comparison is exact, case included. For interface _Worksheet, label Sheet1 and member
// Visible, the keys "_Worksheet.Visible", "_Worksheet[Sheet1].Visible" and "*" match.
bool FakeKeyMatches(const std::wstring& key, const std::wstring& iface, const std::wstring& label,
                    const std::wstring& member) {
    if (key == L"*") return true;
    if (key == iface + L"." + member) return true;
    return key == iface + L"[" + label + L"]." + member;
}

// The first rule in list order whose turn has come decides the outcome, but the loop goes on so
// that later matching rules still count the call. With rules nth 1 and nth 2 on one key, the first
// call fails by the first rule and brings the second to seen 1, so the second call fails by the
// second rule. Stopping early would delay that to the third call.
HRESULT CFakeState::FailureFor(const std::wstring& iface, const std::wstring& label, const std::wstring& member,
                               bool* asException, bool* emptyAnswer) {
    HRESULT hr = S_OK;
    if (asException) *asException = false;
    if (emptyAnswer) *emptyAnswer = false;
    if (failures.empty()) return hr;
    bool decided = false;
    for (Failure& rule : failures) {
        // A caller that passes no emptyAnswer cannot take an empty result. Such calls do not
        // advance the rule's count, so its nth counts property gets alone.
        if (rule.emptyAnswer && !emptyAnswer) continue;
        if (!FakeKeyMatches(rule.key, iface, label, member)) continue;
        ++rule.seen;
        if (!decided && (rule.nth == 0 || rule.seen == rule.nth)) {
            decided = true;
            if (rule.emptyAnswer) {
                *emptyAnswer = true;
                continue;
            }
            hr = rule.hr;
            if (asException) *asException = rule.asException;
        }
    }
    return hr;
}

std::wstring FakeDescribeArg(const VARIANT& value) {
    wchar_t text[64];
    if (value.vt & VT_BYREF) {
        // Borrows what the reference points at and is deliberately not cleared: VariantClear would
        // free the caller's string. A null pointer reads as 0 or an empty string, and a null
        // VARIANT pointer leaves this empty, giving "BYREF EMPTY".
        VARIANT inner;
        VariantInit(&inner);
        switch (value.vt & ~VT_BYREF) {
        case VT_BOOL: inner.vt = VT_BOOL; inner.boolVal = value.pboolVal ? *value.pboolVal : 0; break;
        case VT_I4: inner.vt = VT_I4; inner.lVal = value.plVal ? *value.plVal : 0; break;
        case VT_I2: inner.vt = VT_I2; inner.iVal = value.piVal ? *value.piVal : 0; break;
        case VT_BSTR: inner.vt = VT_BSTR; inner.bstrVal = value.pbstrVal ? *value.pbstrVal : nullptr; break;
        case VT_VARIANT: if (value.pvarVal) return L"BYREF " + FakeDescribeArg(*value.pvarVal); break;
        default: return L"BYREF";
        }
        return L"BYREF " + FakeDescribeArg(inner);
    }
    switch (value.vt) {
    case VT_EMPTY: return L"EMPTY";
    case VT_NULL: return L"NULL";
    case VT_I2: std::swprintf(text, 64, L"I2:%d", value.iVal); return text;
    case VT_I4: {
        // The commonest argument (indexes), written without the formatter.
        long number = value.lVal;
        // Negated as unsigned, because the smallest long has no positive counterpart: -2147483648
        // gives the magnitude 2147483648 without signed overflow.
        unsigned long magnitude = number < 0 ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
        wchar_t* end = text + 64;
        wchar_t* at = end;
        // Digits are written from the end of the buffer backwards: for -42 first 2, then 4, then
        // the sign. The body runs at least once, so 0 gives "0".
        do {
            *--at = static_cast<wchar_t>(L'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (number < 0) *--at = L'-';
        return L"I4:" + std::wstring(at, end);
    }
    case VT_INT: std::swprintf(text, 64, L"INT:%d", value.intVal); return text;
    case VT_UI4: std::swprintf(text, 64, L"UI4:%lu", static_cast<unsigned long>(value.ulVal)); return text;
    case VT_R8: std::swprintf(text, 64, L"R8:%g", value.dblVal); return text;
    case VT_BOOL: std::swprintf(text, 64, L"BOOL:%d", value.boolVal); return text;
    // A null BSTR is a valid empty string, for which SysStringLen gives 0. Taking the length from
    // the BSTR also keeps characters after an embedded null.
    case VT_BSTR: return L"BSTR:\"" + std::wstring(value.bstrVal ? value.bstrVal : L"", SysStringLen(value.bstrVal)) + L"\"";
    case VT_DISPATCH: return value.pdispVal ? L"DISPATCH" : L"DISPATCH:null";
    case VT_UNKNOWN: return value.punkVal ? L"UNKNOWN" : L"UNKNOWN:null";
    case VT_ERROR:
        // An omitted optional argument travels as this error code in a VT_ERROR, so it is told
        // apart from real error values.
        if (value.scode == DISP_E_PARAMNOTFOUND) return L"missing";
        std::swprintf(text, 64, L"ERROR:0x%08lX", static_cast<unsigned long>(value.scode));
        return text;
    default: std::swprintf(text, 64, L"VT:%u", value.vt); return text;
    }
}

namespace {

// The name the log gives a known interface, or null.
const wchar_t* KnownIidName(REFIID iid) {
    using namespace ExcelIds;
    struct Known { const IID* iid; const wchar_t* name; };
    // The names are string literals, so a returned pointer stays valid for the whole run.
    static const Known known[] = {
        {&IID_IUnknown, L"IUnknown"}, {&IID_IDispatch, L"IDispatch"},
        {&IID__Application, L"_Application"}, {&IID__Workbook, L"_Workbook"}, {&IID_Workbooks, L"Workbooks"},
        {&IID_Sheets, L"Sheets"}, {&IID__Worksheet, L"_Worksheet"}, {&IID_PageSetup, L"PageSetup"},
        {&IID_Pages, L"Pages"}, {&IID_Range, L"Range"}, {&IID_FileDialog, L"FileDialog"},
        {&IID_DocumentProperties, L"DocumentProperties"}, {&IID_DocumentProperty, L"DocumentProperty"},
        {&IID__CommandBars, L"_CommandBars"}, {&IID_CommandBar, L"CommandBar"},
        {&IID_CommandBarControls, L"CommandBarControls"}, {&IID_CommandBarControl, L"CommandBarControl"},
        {&IID_CommandBarPopup, L"CommandBarPopup"}, {&IID__CommandBarButton, L"_CommandBarButton"},
        {&DIID__CommandBarButtonEvents, L"_CommandBarButtonEvents"}, {&IID_IRibbonControl, L"IRibbonControl"},
        {&IID_COMAddIn, L"COMAddIn"}, {&IID_COMAddIns, L"COMAddIns"}, {&IID_IEnumVARIANT, L"IEnumVARIANT"},
        {&IID_IConnectionPointContainer, L"IConnectionPointContainer"}, {&IID_IConnectionPoint, L"IConnectionPoint"},
    };
    for (const Known& k : known)
        if (IsEqualIID(iid, *k.iid)) return k.name;
    return nullptr;
}

// A query's argument: the interface's name.
CFakeLoggedArg IidArg(REFIID iid) {
    CFakeLoggedArg arg;
    if (const wchar_t* name = KnownIidName(iid)) {
        arg.form = CFakeLoggedArg::Literal;
        arg.literal = name;
    } else {
        arg.text = FakeIidName(iid);
    }
    return arg;
}

// An Invoke argument as the log keeps it.
CFakeLoggedArg InvokeArg(const VARIANT& value) {
    // The caller's VARIANT may be gone or changed once the call returns, so what the log needs is
    // copied now. Numbers, missing markers and strings are kept raw and formatted when the log is
    // read; other types, references included, are described at once.
    CFakeLoggedArg arg;
    if (value.vt == VT_I4) {
        arg.form = CFakeLoggedArg::Int4;
        arg.number = value.lVal;
    } else if (value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND) {
        arg.form = CFakeLoggedArg::Missing;
    } else if (value.vt == VT_BSTR) {
        arg.form = CFakeLoggedArg::Text;
        arg.text.assign(value.bstrVal ? value.bstrVal : L"", SysStringLen(value.bstrVal));
    } else {
        arg.text = FakeDescribeArg(value);
    }
    return arg;
}

}  // namespace

std::wstring FakeIidName(REFIID iid) {
    if (const wchar_t* name = KnownIidName(iid)) return name;
    // A GUID in registry form takes 38 characters with its braces, plus the terminator, so 40 is
    // enough.
    wchar_t text[40] = L"";
    StringFromGUID2(iid, text, 40);
    return text;
}

// An argument counts as missing whether the caller passed fewer arguments or put the "parameter
// not found" marker in its place, so handlers need one test for both.
bool CFakeInvocation::Missing(size_t i) const {
    if (i >= args.size()) return true;
    const VARIANT& v = *args[i];
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

// Looks through one level of reference to a VARIANT, the way script engines pass variables. The
// index is not checked: a handler asks Missing(i) first for an argument that may be absent.
const VARIANT& CFakeInvocation::Value(size_t i) const {
    const VARIANT& v = *args[i];
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) return *v.pvarVal;
    return v;
}

// On success the caller owns *out and has to clear it when the type holds memory, as Text does for
// a BSTR. It starts out empty, which VariantChangeType needs of its destination.
HRESULT CFakeInvocation::Coerce(const VARIANT& value, VARTYPE type, VARIANT* out, size_t position) const {
    VariantInit(out);
    // The commonest coercions, as the system's conversion makes them.
    if (value.vt == VT_I4 && (type == VT_I4 || type == VT_BOOL)) {
        out->vt = type;
        if (type == VT_I4) out->lVal = value.lVal;
        else out->boolVal = value.lVal ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT hr = VariantChangeType(out, const_cast<VARIANT*>(&value), 0, type);
    if (FAILED(hr)) {
        // IDispatch reports the bad argument by its place in rgvarg, which runs backwards: with
        // three arguments, declared position 0 is reported as 2.
        if (argError) *argError = static_cast<UINT>(args.size() - 1 - position);
        // Other conversion failures are folded into this code too: an R8 of 3000000000 does not
        // fit an I4, and the overflow comes back as a type mismatch.
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

// On failure *out keeps its old value, so a default set beforehand survives; Text and Bool do the
// same. An I4 owns nothing, so there is no clear here.
HRESULT CFakeInvocation::Long(size_t i, long* out) const {
    VARIANT v;
    HRESULT hr = Coerce(Value(i), VT_I4, &v, i);
    if (SUCCEEDED(hr)) *out = v.lVal;
    return hr;
}

HRESULT CFakeInvocation::Text(size_t i, std::wstring* out) const {
    VARIANT v;
    HRESULT hr = Coerce(Value(i), VT_BSTR, &v, i);
    if (SUCCEEDED(hr)) {
        out->assign(v.bstrVal ? v.bstrVal : L"", SysStringLen(v.bstrVal));
        VariantClear(&v);
    }
    return hr;
}

HRESULT CFakeInvocation::Bool(size_t i, bool* out) const {
    VARIANT v;
    HRESULT hr = Coerce(Value(i), VT_BOOL, &v, i);
    if (SUCCEEDED(hr)) *out = v.boolVal != VARIANT_FALSE;
    return hr;
}

// A put's value is the last argument in declared order, after any index arguments. The three Put
// readers need at least one argument, which Invoke checks before it runs a put's handler.
HRESULT CFakeInvocation::PutLong(long* out) const { return Long(args.size() - 1, out); }
HRESULT CFakeInvocation::PutText(std::wstring* out) const { return Text(args.size() - 1, out); }
HRESULT CFakeInvocation::PutBool(bool* out) const { return Bool(args.size() - 1, out); }

// The Return methods write over result without clearing it. Invoke hands in an empty VARIANT, its
// own scratch one if the caller passed none, so a handler need not test for null but should set a
// result once.
HRESULT CFakeInvocation::ReturnLong(long value) const {
    result->vt = VT_I4;
    result->lVal = value;
    return S_OK;
}

HRESULT CFakeInvocation::ReturnBool(bool value) const {
    result->vt = VT_BOOL;
    result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// The new string belongs to the result and is freed when that is cleared. If the allocation fails,
// the result stays as it was.
HRESULT CFakeInvocation::ReturnText(const std::wstring& text) const {
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!b) return E_OUTOFMEMORY;
    result->vt = VT_BSTR;
    result->bstrVal = b;
    return S_OK;
}

HRESULT CFakeInvocation::ReturnDouble(double value) const {
    result->vt = VT_R8;
    result->dblVal = value;
    return S_OK;
}

// The reference added here is the caller's to release and shows in the object's count. Null gives
// a VT_DISPATCH holding null, which script callers see as Nothing.
HRESULT CFakeInvocation::ReturnObject(CFakeObject* object) const {
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
    if (object) object->AddRef();
    return S_OK;
}

namespace {

// The enumerator a collection's _NewEnum hands out: it holds a reference on
// each item until it is released, and lives on its own count.
class CFakeEnumerator : public IEnumVARIANT {
public:
    // The count starts at 0, so whoever creates an enumerator must call AddRef, as
    // ReturnEnumerator and Clone do. The items must not be null.
    explicit CFakeEnumerator(std::vector<IDispatch*> items, size_t position = 0)
        : m_items(std::move(items)), m_position(position) {
        for (IDispatch* item : m_items) item->AddRef();
    }
    // Calls into the items, so they have to outlive the enumerator. One that a caller forgets to
    // release shows up as an extra count on each item.
    virtual ~CFakeEnumerator() {
        for (IDispatch* item : m_items) item->Release();
    }
    // Enumerators are not CFakeObjects: calls on them are neither logged nor subject to the
    // failure rules.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IEnumVARIANT)) return E_NOINTERFACE;
        *out = static_cast<IEnumVARIANT*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override {
        // Kept in a local because the member no longer exists after delete this.
        long n = --m_refs;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    // Returns S_FALSE when fewer items are left than wanted: with three items, Next(2) gives two
    // and S_OK, and the following Next(2) gives one and S_FALSE. The slots are initialised rather
    // than cleared, so old contents are not freed. Each item handed out carries a reference for
    // the caller.
    STDMETHODIMP Next(ULONG wanted, VARIANT* out, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!out) return E_POINTER;
        ULONG got = 0;
        for (; got < wanted && m_position < m_items.size(); ++got) {
            VariantInit(&out[got]);
            out[got].vt = VT_DISPATCH;
            out[got].pdispVal = m_items[m_position++];
            out[got].pdispVal->AddRef();
        }
        if (fetched) *fetched = got;
        return got == wanted ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        // Landing exactly on the end still succeeds. With three items and position 2, Skip(1)
        // gives 3 and S_OK, while Skip(5) reaches 7, is set back to 3 and gives S_FALSE.
        m_position += count;
        if (m_position <= m_items.size()) return S_OK;
        m_position = m_items.size();
        return S_FALSE;
    }
    STDMETHODIMP Reset() override {
        m_position = 0;
        return S_OK;
    }
    // The copy continues from the current position and takes its own references on the items, so
    // either enumerator can be released first.
    STDMETHODIMP Clone(IEnumVARIANT** out) override {
        if (!out) return E_POINTER;
        *out = new CFakeEnumerator(m_items, m_position);
        (*out)->AddRef();
        return S_OK;
    }

private:
    std::vector<IDispatch*> m_items;
    size_t m_position;
    long m_refs = 0;
};

}  // namespace

// Like ReturnObject, but for an object that need not be one of ours.
HRESULT CFakeInvocation::ReturnDispatch(IDispatch* object) const {
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
    if (object) object->AddRef();
    return S_OK;
}

// The items are copied as they stand now, so later changes to the collection do not show in an
// enumeration already begun.
HRESULT CFakeInvocation::ReturnEnumerator(const std::vector<CFakeObject*>& items) const {
    std::vector<IDispatch*> dispatches(items.begin(), items.end());
    IEnumVARIANT* enumerator = new CFakeEnumerator(std::move(dispatches));
    enumerator->AddRef();
    result->vt = VT_UNKNOWN;
    result->punkVal = enumerator;
    return S_OK;
}

// With an exception record the error travels in it and Invoke answers DISP_E_EXCEPTION; a caller
// that passed none gets the code itself. The strings in the record are the caller's to free.
HRESULT CFakeInvocation::Raise(HRESULT scode, const std::wstring& description) const {
    if (!exception) return scode;
    *exception = EXCEPINFO();
    exception->scode = scode;
    exception->bstrSource = SysAllocString(L"Microsoft Excel");
    exception->bstrDescription = SysAllocStringLen(description.data(), static_cast<UINT>(description.size()));
    return DISP_E_EXCEPTION;
}

CFakeObject::CFakeObject(CFakeState& state, std::wstring iface, std::wstring label, std::vector<IID> iids)
    : m_state(state), m_iface(std::move(iface)), m_iids(std::move(iids)) {
    // Most objects have a handful of members; the larger ones grow once or twice.
    m_members.reserve(8);
    SetLabel(std::move(label));
}

// Builds the logged name: "_Worksheet[Sheet1]" with a label, the bare interface name without.
// Failure keys are compared with the current label, so after a change they must use the new one.
void CFakeObject::SetLabel(std::wstring label) {
    m_label = std::move(label);
    std::wstring name;
    name.reserve(m_iface.size() + m_label.size() + 2);
    name += m_iface;
    if (!m_label.empty()) {
        name += L'[';
        name += m_label;
        name += L']';
    }
    // A new name object: calls logged under the old name keep it.
    m_name = std::make_shared<const std::wstring>(std::move(name));
}

// The required and optional counts leave out a put's value. Members are only appended here,
// because log entries refer to them by position. A handler must not add members to its own object:
// it runs from inside this vector, which may move when it grows.
void CFakeObject::AddMember(std::wstring name, DISPID id, WORD kinds, unsigned required, unsigned optional,
                            CFakeHandler handler) {
    m_members.push_back(CFakeMember{std::move(name), id, kinds, required, optional, std::move(handler)});
}


// For callers whose member or kind text may not outlive the call: the entry gets copies of both.
// The reference to the entry stays good through the loop, since LogArg adds to the argument vector
// and not to the calls.
size_t CFakeObject::Log(const std::wstring& member, const std::wstring& kind, std::vector<std::wstring> args,
                        LCID lcid) {
    size_t entry = Log(static_cast<const wchar_t*>(nullptr), nullptr, lcid);
    CFakeEntry& call = m_state.calls[entry];
    call.ownMember = std::make_unique<std::wstring>(member);
    call.ownKind = std::make_unique<std::wstring>(kind);
    for (std::wstring& text : args) {
        CFakeLoggedArg arg;
        arg.text = std::move(text);
        LogArg(entry, std::move(arg));
    }
    return entry;
}

// Keeps the two pointers and not copies, so the texts must live as long as the log. Returns an
// index because a reference could dangle once further calls are logged.
size_t CFakeObject::Log(const wchar_t* member, const wchar_t* kind, LCID lcid) {
    m_state.calls.emplace_back();
    CFakeEntry& call = m_state.calls.back();
    call.object = m_name;
    call.member = member;
    call.kind = kind;
    call.firstArg = m_state.args.size();
    call.lcid = lcid;
    return m_state.calls.size() - 1;
}

// Appends to the end of the shared vector, so an entry's arguments must all be added before
// another entry adds any. Otherwise its run would take in arguments of the other call.
void CFakeObject::LogArg(size_t entry, CFakeLoggedArg arg) {
    m_state.args.push_back(std::move(arg));
    ++m_state.calls[entry].argCount;
}

STDMETHODIMP CFakeObject::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    // The object's own interfaces are answered with the same IDispatch pointer, so a caller may
    // use nothing beyond the IDispatch methods on it. The query is logged before the rules are
    // asked, which puts an injected failure on record too.
    for (const IID& own : m_iids) {
        if (!IsEqualIID(iid, own)) continue;
        size_t entry = Log(L"QueryInterface", L"query", 0);
        LogArg(entry, IidArg(iid));
        static const std::wstring query = L"QueryInterface";
        HRESULT hr = m_state.FailureFor(m_iface, m_label, query);
        m_state.calls[entry].result = hr;
        if (FAILED(hr)) return hr;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    // No AddRef follows, so the pointer has to arrive already counted.
    if (void* extra = ExtraInterface(iid)) {
        *out = extra;
        return S_OK;
    }
    // Queries for interfaces this object does not have are part of the
    // record too (a chart sheet asked for _Worksheet).
    size_t entry = Log(L"QueryInterface", L"query", 0);
    LogArg(entry, IidArg(iid));
    m_state.calls[entry].result = E_NOINTERFACE;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CFakeObject::AddRef() { return static_cast<ULONG>(++m_refs); }

STDMETHODIMP_(ULONG) CFakeObject::Release() {
    // The object lives as long as the application; a count that would go
    // below zero is a fault of the caller, recorded instead of freeing.
    if (m_refs <= 0) {
        ++m_state.overReleases;
        return 0;
    }
    return static_cast<ULONG>(--m_refs);
}

// Reports no type information, so callers have to find members through GetIDsOfNames.
STDMETHODIMP CFakeObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CFakeObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

// The log keeps the caller's spelling of the name, found or not, and the failure rules are not
// asked here. With more than one name the call fails, although ids[0] is already filled if the
// first name is known.
STDMETHODIMP CFakeObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const wchar_t* name = names[0] ? names[0] : L"";
    size_t entry = Log(static_cast<const wchar_t*>(nullptr), L"names", lcid);
    m_state.calls[entry].ownMember = std::make_unique<std::wstring>(name);
    HRESULT hr = DISP_E_UNKNOWNNAME;
    for (const CFakeMember& m : m_members) {
        if (SameText(m.name, name)) {
            ids[0] = m.id;
            hr = S_OK;
            break;
        }
    }
    // Named arguments are not served: the add-in passes arguments by position.
    if (hr == S_OK && count > 1) hr = DISP_E_UNKNOWNNAME;
    m_state.calls[entry].result = hr;
    return hr;
}

// The order of the checks matters for tests. The call is logged first, so rejected calls are on
// record. An unknown member or a wrong kind is refused before the failure rules and does not
// advance their counts, while a wrong argument count is refused after them and does.
STDMETHODIMP CFakeObject::Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO* exception, UINT* argError) {
    if (!params || (params->cArgs && !params->rgvarg) || (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    // The search runs to the end, so if two members share a number, the last one added answers.
    const CFakeMember* member = nullptr;
    for (const CFakeMember& m : m_members)
        if (m.id == id) member = &m;

    CFakeInvocation call;
    call.lcid = lcid;
    call.argError = argError;
    call.exception = exception;
    // Declared order is the reverse of rgvarg; a put's value comes as the
    // named DISPID_PROPERTYPUT argument, which is rgvarg[0].
    call.args.reserve(params->cArgs);
    // These point into the caller's array and are good only during the call.
    for (UINT i = params->cArgs; i > 0; --i) call.args.push_back(&params->rgvarg[i - 1]);

    // A known member is named by its own name; an unknown one by its number.
    std::wstring unknownName;
    if (!member) {
        wchar_t text[16];
        std::swprintf(text, 16, L"#%ld", static_cast<long>(id));
        unknownName = text;
    }
    const std::wstring& memberName = member ? member->name : unknownName;
    // Records the flags as the caller set them and not the kind chosen below. Script engines often
    // set get and method together, which is logged as "get/method".
    const wchar_t* kindName = (flags & DISPATCH_PROPERTYPUT) ? L"put"
                              : (flags & DISPATCH_PROPERTYGET) && !(flags & DISPATCH_METHOD) ? L"get"
                              : (flags & DISPATCH_METHOD) && !(flags & DISPATCH_PROPERTYGET) ? L"method"
                                                                                            : L"get/method";
    size_t entry = Log(static_cast<const wchar_t*>(nullptr), kindName, lcid);
    if (member) {
        // Naming the member by object and position saves a string copy on each call; the object
        // must live as long as the log.
        m_state.calls[entry].owner = this;
        m_state.calls[entry].memberIndex = static_cast<size_t>(member - m_members.data());
    } else {
        m_state.calls[entry].ownMember = std::make_unique<std::wstring>(unknownName);
    }
    // The arguments go in before the handler runs, since calls it causes will log theirs behind
    // them.
    for (const VARIANT* v : call.args) LogArg(entry, InvokeArg(*v));
    // Sets the entry's result and passes the code on, so a return below can do both at once. The
    // entry is looked up again by index because the log may have grown meanwhile.
    auto finish = [&](HRESULT hr) {
        // An error raised through the exception record is logged by its scode.
        m_state.calls[entry].result = hr == DISP_E_EXCEPTION && exception && exception->scode ? exception->scode : hr;
        return hr;
    };
    if (!member) return finish(DISP_E_MEMBERNOTFOUND);

    // The kind of the call: a put needs its named argument, a get or a
    // method must be one the member is.
    if (flags & DISPATCH_PROPERTYPUT) {
        if (!(member->kinds & DISPATCH_PROPERTYPUT)) return finish(DISP_E_MEMBERNOTFOUND);
        if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT || params->cArgs < 1)
            return finish(DISP_E_PARAMNOTOPTIONAL);
        call.kind = DISPATCH_PROPERTYPUT;
        call.putValue = &params->rgvarg[0];
    } else if ((flags & DISPATCH_PROPERTYGET) && (member->kinds & DISPATCH_PROPERTYGET)) {
        // With both flags set, a property get wins over a method if the member is both.
        call.kind = DISPATCH_PROPERTYGET;
    } else if ((flags & DISPATCH_METHOD) && (member->kinds & DISPATCH_METHOD)) {
        call.kind = DISPATCH_METHOD;
    } else {
        return finish(DISP_E_MEMBERNOTFOUND);
    }
    if (params->cNamedArgs > 0 && call.kind != DISPATCH_PROPERTYPUT) return finish(DISP_E_NONAMEDARGS);

    bool asException = false;
    bool emptyAnswer = false;
    HRESULT injected = m_state.FailureFor(m_iface, m_label, memberName, &asException,
                                          call.kind == DISPATCH_PROPERTYGET ? &emptyAnswer : nullptr);
    // The handler is skipped: the caller sees success with an empty value, as a test of code that
    // expects a certain type.
    if (emptyAnswer) {
        if (result) VariantInit(result);
        return finish(S_OK);
    }
    if (FAILED(injected)) {
        // Logs the injected code itself, even if the caller is answered DISP_E_EXCEPTION below.
        finish(injected);
        if (!asException || !exception) return injected;
        *exception = EXCEPINFO();
        exception->scode = injected;
        exception->bstrSource = SysAllocString(L"Microsoft Excel");
        exception->bstrDescription = SysAllocString(L"The call failed.");
        return DISP_E_EXCEPTION;
    }

    // Once m_gone holds a failure code, calls that get this far answer it and no handler runs. An
    // injected failure comes first.
    if (FAILED(m_gone)) return finish(m_gone);

    // The put's value is not counted: a put with one index and a value has two arguments and gives
    // 1 here.
    size_t given = call.args.size() - (call.IsPut() ? 1 : 0);
    size_t own = member->required + member->optional;
    // Wb.Sheets(1) in one call: the arguments a property does not take go
    // to the default member of the object it returns, as Excel's dispatch
    // does for late-bound callers (script engines pass them this way).
    if (call.kind == DISPATCH_PROPERTYGET && given > own && given >= member->required) {
        call.args.resize(own);
        VARIANT object;
        VariantInit(&object);
        call.result = &object;
        HRESULT hr = member->handler(call);
        // The property returned no object, so there is nothing to take the extra arguments.
        if (SUCCEEDED(hr) && (object.vt != VT_DISPATCH || !object.pdispVal)) hr = DISP_E_BADPARAMCOUNT;
        if (SUCCEEDED(hr)) {
            // Because rgvarg runs backwards, its first elements are the last declared arguments.
            // With own 1 and three arguments A, B, C it holds C, B, A: the handler above saw A,
            // and this passes on C, B, which the returned object reads as B, C.
            DISPPARAMS rest = {params->rgvarg, nullptr, static_cast<UINT>(given - own), 0};
            if (result) VariantInit(result);
            hr = object.pdispVal->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &rest,
                                         result, exception, argError);
        }
        // Releases the object in between, which the caller did not ask for and cannot release.
        VariantClear(&object);
        return finish(hr);
    }
    if (given < member->required || given > own)
        return finish(DISP_E_BADPARAMCOUNT);
    // The count alone is not enough: a required argument may be present as the missing marker.
    for (size_t i = 0; i < member->required && i < given; ++i)
        if (call.Missing(i)) return finish(DISP_E_PARAMNOTOPTIONAL);

    // Stands in when the caller wants no result. Clearing it afterwards releases any object the
    // handler returned, so the reference counts stay balanced.
    VARIANT scratch;
    VariantInit(&scratch);
    if (result) VariantInit(result);
    call.result = result ? result : &scratch;
    HRESULT hr = member->handler(call);
    // A handler that fails after setting a result must not leave the caller a reference or string
    // to free.
    if (FAILED(hr)) VariantClear(call.result);
    VariantClear(&scratch);
    return finish(hr);
}
