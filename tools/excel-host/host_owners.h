// host_owners.h - the host program's owners of a COM reference, a VARIANT
// and a BSTR: each gives its resource back when it dies.
#ifndef ZVR_TOOLS_HOST_OWNERS_H
#define ZVR_TOOLS_HOST_OWNERS_H

#include <windows.h>
#include <oleauto.h>

// A counted reference to a COM interface T.
template <class T>
class CHeldRef {
public:
    CHeldRef() = default;
    explicit CHeldRef(T* adopted) : m_p(adopted) {}
    CHeldRef(const CHeldRef&) = delete;
    CHeldRef& operator=(const CHeldRef&) = delete;
    ~CHeldRef() { reset(); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void reset(T* adopted = nullptr) {
        T* old = m_p;
        m_p = adopted;
        if (old) old->Release();
    }
    T** put() {
        reset();
        return &m_p;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    // source->QueryInterface(iid) into this owner; E_POINTER for no source.
    HRESULT QueryFrom(IUnknown* source, REFIID iid) {
        reset();
        return source ? source->QueryInterface(iid, put_void()) : E_POINTER;
    }

private:
    T* m_p = nullptr;
};

// An owned VARIANT.
class CHeldVariant {
public:
    CHeldVariant() { VariantInit(&m_v); }
    CHeldVariant(const CHeldVariant&) = delete;
    CHeldVariant& operator=(const CHeldVariant&) = delete;
    ~CHeldVariant() { VariantClear(&m_v); }

    const VARIANT& get() const { return m_v; }
    VARTYPE type() const { return m_v.vt; }
    // For an out-parameter: clears what was held first.
    VARIANT* put() {
        VariantClear(&m_v);
        return &m_v;
    }

private:
    VARIANT m_v;
};

// An owned BSTR; null reads as the empty text.
class CHeldBstr {
public:
    CHeldBstr() = default;
    explicit CHeldBstr(BSTR adopted) : m_b(adopted) {}
    CHeldBstr(const CHeldBstr&) = delete;
    CHeldBstr& operator=(const CHeldBstr&) = delete;
    CHeldBstr(CHeldBstr&& other) noexcept : m_b(other.m_b) { other.m_b = nullptr; }
    ~CHeldBstr() { SysFreeString(m_b); }

    static CHeldBstr FromText(const wchar_t* text) { return CHeldBstr(text ? SysAllocString(text) : nullptr); }
    BSTR get() const { return m_b; }
    const wchar_t* text() const { return m_b ? m_b : L""; }
    UINT length() const { return SysStringLen(m_b); }
    BSTR* put() {
        SysFreeString(m_b);
        m_b = nullptr;
        return &m_b;
    }

private:
    BSTR m_b = nullptr;
};

#endif  // ZVR_TOOLS_HOST_OWNERS_H
