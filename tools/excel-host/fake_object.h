// fake_object.h - the generic dispatch object behind every stand-in host
// object: a table of members served through GetIDsOfNames and Invoke, a
// per-object reference count, the shared call log and failure rules.
#ifndef ZVR_TOOLS_FAKE_OBJECT_H
#define ZVR_TOOLS_FAKE_OBJECT_H

#include <windows.h>
#include <oaidl.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_excel.h"

class CFakeObject;

// One argument as the log keeps it: the commonest kinds as values, described
// when the log is read; any other described when the call is made.
struct CFakeLoggedArg {
    enum Form : unsigned char { Described, Int4, Missing, Text, Literal };
    Form form = Described;
    long number = 0;                   // Int4
    const wchar_t* literal = nullptr;  // Literal: a text that lives as long as the program
    std::wstring text;                 // Described: the description; Text: a BSTR's characters
    std::wstring Describe() const;     // as FakeDescribeArg wrote it
};

// One call as the log keeps it, with what it shares with its object and
// the object's members not copied: the call's CFakeCall is made when the log
// is read, so that a command making tens of thousands of calls is not slowed
// by the record of them.
struct CFakeEntry {
    std::shared_ptr<const std::wstring> object;   // the object's name at the time of the call
    // The member: one of owner's (objects live as long as the application),
    // else a literal, else ownMember.
    const CFakeObject* owner = nullptr;
    size_t memberIndex = 0;
    const wchar_t* member = nullptr;
    const wchar_t* kind = nullptr;                // a literal, or null: ownKind
    std::unique_ptr<std::wstring> ownMember, ownKind;
    size_t firstArg = 0;                          // in CFakeState::args
    size_t argCount = 0;
    LCID lcid = 0;
    HRESULT result = S_OK;
    const wchar_t* Member() const;
    const wchar_t* Kind() const { return kind ? kind : ownKind->c_str(); }
};

// Log, failure rules and every object made, shared by one application.
struct CFakeState {
    struct Failure {
        std::wstring key;
        HRESULT hr;
        int nth;
        int seen = 0;
        bool asException = false;
        bool emptyAnswer = false;   // a property get answered with VT_EMPTY instead of failing
    };
    std::deque<CFakeEntry> calls;   // grows without moving what it holds (long runs log many calls)
    std::vector<CFakeLoggedArg> args;   // the logged calls' arguments, each call's together
    std::vector<Failure> failures;
    std::vector<std::unique_ptr<CFakeObject>> objects;   // owned for the application's lifetime
    long overReleases = 0;

    // The failure to inject for this call, or S_OK (counts nth matches);
    // *asException tells how Invoke reports it. Rules of empty answers count
    // only where emptyAnswer is given; one that applies sets it.
    HRESULT FailureFor(const std::wstring& iface, const std::wstring& label, const std::wstring& member,
                       bool* asException = nullptr, bool* emptyAnswer = nullptr);
    // The call at index as CFakeCall.
    CFakeCall Call(size_t index) const;
    void ClearCalls() {
        calls.clear();
        args.clear();
    }
    // Adopts an object; returns it.
    template <class T>
    T* Own(T* object) {
        objects.emplace_back(object);
        return object;
    }
};

// True when key names this object and member ("Iface.Member" or "Iface[label].Member").
bool FakeKeyMatches(const std::wstring& key, const std::wstring& iface, const std::wstring& label,
                    const std::wstring& member);
std::wstring FakeDescribeArg(const VARIANT& value);
std::wstring FakeIidName(REFIID iid);

// One call's arguments, in declared order.
class CFakeInvocation {
public:
    WORD kind = DISPATCH_PROPERTYGET;     // the one kind served: get, put or method
    LCID lcid = 0;
    std::vector<const VARIANT*> args;     // declared order
    const VARIANT* putValue = nullptr;    // the value of a put
    VARIANT* result = nullptr;            // never null (a scratch value when the caller passed none)
    UINT* argError = nullptr;
    EXCEPINFO* exception = nullptr;       // the caller's, may be null

    bool IsPut() const { return kind == DISPATCH_PROPERTYPUT; }
    size_t Count() const { return args.size(); }
    // Absent, or passed as "missing".
    bool Missing(size_t i) const;
    // The argument's value with any by-reference step taken.
    const VARIANT& Value(size_t i) const;
    // Coercions; DISP_E_TYPEMISMATCH (argError set) when the argument does not convert.
    HRESULT Long(size_t i, long* out) const;
    HRESULT Text(size_t i, std::wstring* out) const;
    HRESULT Bool(size_t i, bool* out) const;
    HRESULT PutLong(long* out) const;
    HRESULT PutText(std::wstring* out) const;
    HRESULT PutBool(bool* out) const;

    HRESULT ReturnLong(long value) const;
    HRESULT ReturnBool(bool value) const;
    HRESULT ReturnText(const std::wstring& text) const;
    HRESULT ReturnDouble(double value) const;
    // A new reference on object (VT_DISPATCH; null gives VT_DISPATCH null).
    HRESULT ReturnObject(CFakeObject* object) const;
    HRESULT ReturnDispatch(IDispatch* object) const;
    // A new enumerator over items (VT_UNKNOWN answering IEnumVARIANT), for
    // _NewEnum: For Each in a script.
    HRESULT ReturnEnumerator(const std::vector<CFakeObject*>& items) const;
    // Fails the call as Excel reports its own errors to late-bound callers:
    // DISP_E_EXCEPTION with scode and description in the exception record
    // (scode itself when the caller passed no record).
    HRESULT Raise(HRESULT scode, const std::wstring& description) const;

private:
    HRESULT Coerce(const VARIANT& value, VARTYPE type, VARIANT* out, size_t position) const;
};

using CFakeHandler = std::function<HRESULT(CFakeInvocation&)>;

struct CFakeMember {
    std::wstring name;
    DISPID id;
    WORD kinds;          // DISPATCH_PROPERTYGET / PROPERTYPUT / METHOD, or-ed
    unsigned required;   // arguments a get or method needs
    unsigned optional;   // further arguments it accepts
    CFakeHandler handler;
};

class CFakeObject : public IDispatch {
public:
    // iface: name in the log; iids: the interfaces answered beside IUnknown
    // and IDispatch.
    CFakeObject(CFakeState& state, std::wstring iface, std::wstring label, std::vector<IID> iids);
    virtual ~CFakeObject() = default;

    void AddMember(std::wstring name, DISPID id, WORD kinds, unsigned required, unsigned optional, CFakeHandler handler);
    void SetLabel(std::wstring label);
    // From now on every Invoke answers hr (a closed workbook's objects:
    // RPC_E_DISCONNECTED); the calls are still recorded.
    void Disconnect(HRESULT hr) { m_gone = hr; }
    const std::wstring& Label() const { return m_label; }
    const std::wstring& Iface() const { return m_iface; }
    const std::wstring& Name() const { return *m_name; }   // Iface[label]
    const std::wstring& MemberName(size_t index) const { return m_members[index].name; }
    long References() const { return m_refs; }
    CFakeState& State() { return m_state; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

protected:
    // Interfaces beyond the dispatch ones (connection points): a pointer
    // already AddRef'd, or null.
    virtual void* ExtraInterface(REFIID iid) { return nullptr; }
    // Appends a call to the log and returns its index.
    size_t Log(const std::wstring& member, const std::wstring& kind, std::vector<std::wstring> args, LCID lcid);
    // The same for a member name and kind that outlive the log; the
    // arguments follow with LogArg.
    size_t Log(const wchar_t* member, const wchar_t* kind, LCID lcid);
    void LogArg(size_t entry, CFakeLoggedArg arg);

private:
    CFakeState& m_state;
    std::wstring m_iface;
    std::wstring m_label;
    // As the log names the object: shared with the calls logged under it.
    std::shared_ptr<const std::wstring> m_name;
    std::vector<IID> m_iids;
    std::vector<CFakeMember> m_members;
    long m_refs = 0;
    HRESULT m_gone = S_OK;
};

#endif  // ZVR_TOOLS_FAKE_OBJECT_H
