// ComOwners.h - owners of a COM reference, a VARIANT and a BSTR.
//
// Each owner holds exactly one resource and gives it back when it dies. The
// verbs are the same on all three: get() lends, reset() adopts (dropping what
// was held), release() gives up ownership to the caller, put() hands out the
// address for an out-parameter after dropping what was held. Copies are
// deleted, moves transfer ownership.
#ifndef ZVR_ADDIN_HOST_COMOWNERS_H
#define ZVR_ADDIN_HOST_COMOWNERS_H

#include <windows.h>
#include <oleauto.h>

#include <utility>

// A counted reference to a COM interface T.
template <class T>
class CComRef {
public:
    CComRef() = default;
    // Adopts p: the reference the caller held becomes this owner's.
    explicit CComRef(T* p) : m_p(p) {}
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;
    CComRef(CComRef&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    CComRef& operator=(CComRef&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~CComRef() { reset(); }

    // Takes a new reference on p (AddRef), leaving the caller's own untouched.
    static CComRef Retain(T* p) {
        if (p) p->AddRef();
        return CComRef(p);
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Releases what was held and adopts p.
    void reset(T* p = nullptr) {
        T* old = m_p;
        m_p = p;
        if (old) old->Release();
    }
    // The caller now owns the reference; this owner holds nothing.
    [[nodiscard]] T* release() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    // For a T** out-parameter: drops what was held first.
    T** put() {
        reset();
        return &m_p;
    }
    // For a void** out-parameter (QueryInterface and friends).
    void** put_void() { return reinterpret_cast<void**>(put()); }

    // Asks source for interface iid; S_OK with this owner holding the answer,
    // or the failure with this owner empty. E_POINTER when source is null.
    HRESULT QueryFrom(IUnknown* source, REFIID iid) {
        reset();
        if (!source) return E_POINTER;
        return source->QueryInterface(iid, put_void());
    }

private:
    T* m_p = nullptr;
};

// An owned VARIANT, cleared with VariantClear.
class CVariant {
public:
    CVariant() { VariantInit(&m_v); }
    // Adopts the contents of v; v is left VT_EMPTY.
    explicit CVariant(VARIANT&& v) : m_v(v) { VariantInit(&v); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
    CVariant(CVariant&& other) noexcept : m_v(other.m_v) { VariantInit(&other.m_v); }
    CVariant& operator=(CVariant&& other) noexcept {
        if (this != &other) {
            VariantClear(&m_v);
            m_v = other.m_v;
            VariantInit(&other.m_v);
        }
        return *this;
    }
    ~CVariant() { VariantClear(&m_v); }

    const VARIANT& get() const { return m_v; }
    VARTYPE type() const { return m_v.vt; }
    // Clears what was held and adopts v (v is left VT_EMPTY).
    void reset(VARIANT&& v) {
        VariantClear(&m_v);
        m_v = v;
        VariantInit(&v);
    }
    void reset() { VariantClear(&m_v); }
    // The caller now owns the contents; this owner is VT_EMPTY.
    [[nodiscard]] VARIANT release() {
        VARIANT v = m_v;
        VariantInit(&m_v);
        return v;
    }
    // For a VARIANT* out-parameter (an Invoke result): clears first.
    VARIANT* put() {
        VariantClear(&m_v);
        return &m_v;
    }

private:
    VARIANT m_v;
};

// An owned BSTR, freed with SysFreeString. Null is the empty text.
class CBstr {
public:
    CBstr() = default;
    // Adopts b.
    explicit CBstr(BSTR b) : m_b(b) {}
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    CBstr(CBstr&& other) noexcept : m_b(other.m_b) { other.m_b = nullptr; }
    CBstr& operator=(CBstr&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~CBstr() { SysFreeString(m_b); }

    // A new BSTR copy of text; an empty owner when the allocation fails or text is null.
    static CBstr FromText(const wchar_t* text) { return CBstr(text ? SysAllocString(text) : nullptr); }

    BSTR get() const { return m_b; }
    // The text, never null ("" for a null BSTR).
    const wchar_t* text() const { return m_b ? m_b : L""; }
    UINT length() const { return SysStringLen(m_b); }
    void reset(BSTR b = nullptr) {
        BSTR old = m_b;
        m_b = b;
        SysFreeString(old);
    }
    [[nodiscard]] BSTR release() {
        BSTR b = m_b;
        m_b = nullptr;
        return b;
    }
    // For a BSTR* out-parameter: frees first.
    BSTR* put() {
        reset();
        return &m_b;
    }

private:
    BSTR m_b = nullptr;
};

#endif  // ZVR_ADDIN_HOST_COMOWNERS_H
