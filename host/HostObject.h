// HostObject.h - calls into the host's objects through IDispatch.
//
// Every host member is reached through the IDispatch side of the dual
// interface that was asked for: the name is resolved with GetIDsOfNames (or a
// fixed number is used), then Invoke runs with locale 0. While a
// CHostNameScope is open (HostNames.h), a name already resolved for the same
// interface is not asked again. Arguments are given
// in declared order; the layer reverses them as IDispatch wants. Omitted
// optional arguments are passed as CHostArg::Missing().
//
// Failure policy: every failing call throws CHostError carrying the HRESULT
// and the interface of the object it was made on; an object result that is
// null throws E_POINTER (unless the method says OrNull). This is the only
// layer of the system that throws.
#ifndef ZVR_HOST_HOSTOBJECT_H
#define ZVR_HOST_HOSTOBJECT_H

#include <windows.h>
#include <oaidl.h>

#include <initializer_list>
#include <string>

#include "Owners.h"
#include "HostError.h"
#include "HostNames.h"

// Names a member: by name (resolved with GetIDsOfNames) or by its number.
class CHostMember {
public:
    CHostMember(const wchar_t* name) : m_name(name) {}
    CHostMember(DISPID id) : m_id(id) {}
    bool ByName() const { return m_name != nullptr; }
    const wchar_t* Name() const { return m_name; }
    DISPID Id() const { return m_id; }
    // The name, or "#<number>" (for errors and logs).
    std::wstring Describe() const;

private:
    const wchar_t* m_name = nullptr;
    DISPID m_id = DISPID_UNKNOWN;
};

// One argument of a host call; owns its VARIANT (copies copy it).
class CHostArg {
public:
    CHostArg(int value);              // VT_I4
    CHostArg(long value);             // VT_I4
    CHostArg(short value);            // VT_I2
    CHostArg(bool value);             // VT_BOOL (VARIANT_TRUE / VARIANT_FALSE)
    CHostArg(const wchar_t* text);    // VT_BSTR; throws CHostError(E_OUTOFMEMORY) when it cannot be allocated
    CHostArg(const std::wstring& text);
    CHostArg(IDispatch* object);      // VT_DISPATCH, holding its own reference
    CHostArg(const CHostArg& other);  // VariantCopy
    CHostArg& operator=(const CHostArg&) = delete;
    // An omitted optional argument: VT_ERROR, DISP_E_PARAMNOTFOUND.
    static CHostArg Missing();
    const VARIANT& Value() const { return m_v.get(); }

private:
    CHostArg() = default;
    // Takes text over; throws CHostError(E_OUTOFMEMORY) when it holds nothing.
    explicit CHostArg(CBstr text);
    CVariant m_v;
};

using CHostArgs = std::initializer_list<CHostArg>;

// A reference to one host object, seen through one interface.
class CHostObject {
public:
    // An empty object (IsNull). Calls on it throw E_POINTER.
    CHostObject() = default;
    // Asks source for iid. Throws E_POINTER for a null source, or the
    // QueryInterface failure (E_NOINTERFACE included) with iid.
    CHostObject(IUnknown* source, REFIID iid);
    // As above, but a host that answers E_NOINTERFACE gives an empty object;
    // any other failure still throws.
    static CHostObject QueryOptional(IUnknown* source, REFIID iid);
    // Takes a new reference on object, which already is interface iid.
    static CHostObject Retain(IDispatch* object, REFIID iid);

    CHostObject(CHostObject&&) noexcept = default;
    CHostObject& operator=(CHostObject&&) noexcept = default;

    bool IsNull() const { return !m_disp; }
    explicit operator bool() const { return static_cast<bool>(m_disp); }
    IDispatch* Dispatch() const { return m_disp.get(); }   // borrowed
    const IID& Interface() const { return m_iid; }
    // Gives the reference up to the caller (null when empty).
    [[nodiscard]] IDispatch* release() { return m_disp.release(); }

    // The number of a member name (GetIDsOfNames, locale 0, unless the open
    // name scope knows it for this interface); throws on failure.
    DISPID Resolve(const wchar_t* name) const;

    // Invoke with these flags; the result variant (VT_EMPTY for none).
    CVariant Invoke(const CHostMember& member, WORD flags, CHostArgs args = {}) const;
    CVariant Get(const CHostMember& member, CHostArgs args = {}) const;     // property get
    CVariant Call(const CHostMember& member, CHostArgs args = {}) const;    // method
    void Put(const CHostMember& member, const CHostArg& value) const;       // property put (DISPID_PROPERTYPUT)

    // Property gets converted to a type; a value that does not convert
    // throws (DISP_E_TYPEMISMATCH or the conversion's failure). VT_EMPTY
    // reads as "" and 0.
    std::wstring GetString(const CHostMember& member, CHostArgs args = {}) const;
    CBstr GetBstr(const CHostMember& member, CHostArgs args = {}) const;
    long GetLong(const CHostMember& member, CHostArgs args = {}) const;
    bool GetBool(const CHostMember& member, CHostArgs args = {}) const;
    // An object property, asked for iid (IID_IDispatch: taken as it comes).
    // (Not called GetObject: windows.h renames that to GetObjectW.)
    // A null result throws E_POINTER.
    CHostObject GetObj(const CHostMember& member, REFIID iid = IID_IDispatch, CHostArgs args = {}) const;
    // As GetObj, but a null result gives an empty object.
    CHostObject GetObjOrNull(const CHostMember& member, REFIID iid = IID_IDispatch, CHostArgs args = {}) const;
    // A method that returns an object (Add and the like); null throws E_POINTER.
    CHostObject CallObj(const CHostMember& member, REFIID iid = IID_IDispatch, CHostArgs args = {}) const;

    // Conversions of a result, throwing with this object's interface.
    std::wstring ToString(const VARIANT& value, const CHostMember& member) const;
    long ToLong(const VARIANT& value, const CHostMember& member) const;
    CHostObject ToObj(CVariant&& value, REFIID iid, bool nullAllowed, const CHostMember& member) const;

private:
    CComRef<IDispatch> m_disp;
    IID m_iid = IID_IDispatch;
};

#endif  // ZVR_HOST_HOSTOBJECT_H
