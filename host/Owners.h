// Owners.h - the one owner of every handle and interface pointer the add-in
// holds, with an alias per kind.
//
// COwner<Traits> holds exactly one resource and gives it back when it dies.
// The verbs are the same for every kind: get() lends, reset() adopts
// (dropping what was held), release() gives up ownership to the caller,
// put() hands out the address for an out-parameter after dropping what was
// held. Copies are deleted, moves transfer ownership. Whether a value is held
// is decided here once, by the kind's traits (a file handle is held when it
// is neither null nor INVALID_HANDLE_VALUE).
//
// A few verbs belong to one kind only and are compiled only where used:
// Retain, QueryFrom and -> for COM references, text, length and FromText for
// BSTRs, type for VARIANTs.
#ifndef ZVR_HOST_OWNERS_H
#define ZVR_HOST_OWNERS_H

#include <windows.h>
#include <oleauto.h>
#include <winspool.h>

#include <cstdlib>

template <class Traits>
class COwner {
public:
    using Value = typename Traits::Value;

    COwner() = default;
    // Adopts value: the caller's ownership becomes this owner's.
    explicit COwner(Value value) : m_value(value) {}
    COwner(const COwner&) = delete;
    COwner& operator=(const COwner&) = delete;
    COwner(COwner&& other) noexcept : m_value(other.release()) {}
    COwner& operator=(COwner&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~COwner() { reset(); }

    const Value& get() const { return m_value; }
    explicit operator bool() const { return Traits::IsHeld(m_value); }
    // Gives back what was held and adopts value.
    void reset(Value value = Traits::Empty()) {
        Value old = m_value;
        m_value = value;
        if (Traits::IsHeld(old)) Traits::Close(old);
    }
    // The caller now owns the value; this owner holds nothing.
    [[nodiscard]] Value release() {
        Value value = m_value;
        m_value = Traits::Empty();
        return value;
    }
    // For an out-parameter: gives back what was held first.
    Value* put() {
        reset();
        return &m_value;
    }

    // COM references.
    // Takes a new reference on p, leaving the caller's own untouched.
    static COwner Retain(Value p) {
        if (p) p->AddRef();
        return COwner(p);
    }
    Value operator->() const { return m_value; }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    // Asks source for interface iid; S_OK with this owner holding the answer,
    // or the failure with this owner empty. E_POINTER when source is null.
    HRESULT QueryFrom(IUnknown* source, REFIID iid) {
        reset();
        if (!source) return E_POINTER;
        return source->QueryInterface(iid, put_void());
    }

    // BSTRs.
    // A new BSTR copy of text; an empty owner when the allocation fails or text is null.
    static COwner FromText(const wchar_t* text) { return COwner(text ? SysAllocString(text) : nullptr); }
    // The text, never null ("" for a null BSTR).
    const wchar_t* text() const { return m_value ? m_value : L""; }
    UINT length() const { return SysStringLen(m_value); }

    // VARIANTs.
    VARTYPE type() const { return m_value.vt; }

private:
    Value m_value = Traits::Empty();
};

// Traits for kinds whose empty value is null and whose every other value is held.
template <class V, void (*CloseFunction)(V)>
struct CNullableTraits {
    using Value = V;
    static Value Empty() { return Value(); }
    static bool IsHeld(Value value) { return value != Value(); }
    static void Close(Value value) { CloseFunction(value); }
};

namespace OwnerClose {
inline void RegistryKey(HKEY key) { RegCloseKey(key); }
inline void Handle(HANDLE handle) { CloseHandle(handle); }
inline void Module(HMODULE module) { FreeLibrary(module); }
inline void GlobalBlock(HGLOBAL block) { GlobalFree(block); }
inline void Printer(HANDLE printer) { ClosePrinter(printer); }
inline void Find(HANDLE find) { FindClose(find); }
inline void GdiObject(HGDIOBJ object) { DeleteObject(object); }
inline void Bitmap(HBITMAP bitmap) { DeleteObject(bitmap); }
inline void MemoryBlock(void* block) { std::free(block); }
inline void Bstr(BSTR text) { SysFreeString(text); }
inline void ScreenDc(HDC dc) { ReleaseDC(nullptr, dc); }
inline void Window(HWND window) { DestroyWindow(window); }
}  // namespace OwnerClose

// Kernel handles that may also be INVALID_HANDLE_VALUE (files, find handles).
template <void (*CloseFunction)(HANDLE)>
struct CKernelHandleTraits {
    using Value = HANDLE;
    static Value Empty() { return nullptr; }
    static bool IsHeld(Value value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static void Close(Value value) { CloseFunction(value); }
};

template <class T>
struct CComTraits {
    using Value = T*;
    static Value Empty() { return nullptr; }
    static bool IsHeld(Value p) { return p != nullptr; }
    static void Close(Value p) { p->Release(); }
};

// The clipboard while this thread has it open: held is "OpenClipboard
// succeeded", given back by closing it.
struct CClipboardOpenTraits {
    using Value = bool;
    static Value Empty() { return false; }
    static bool IsHeld(Value open) { return open; }
    static void Close(Value) { CloseClipboard(); }
};

struct CVariantTraits {
    using Value = VARIANT;
    static Value Empty() {
        VARIANT v;
        VariantInit(&v);
        return v;
    }
    static bool IsHeld(const Value& v) { return v.vt != VT_EMPTY; }
    static void Close(Value& v) { VariantClear(&v); }
};

using CRegistryKeyOwner = COwner<CNullableTraits<HKEY, OwnerClose::RegistryKey>>;       // RegOpenKeyExW / RegCreateKeyExW
using CFileHandle = COwner<CKernelHandleTraits<OwnerClose::Handle>>;                     // CreateFileW
using CFindHandle = COwner<CKernelHandleTraits<OwnerClose::Find>>;                       // FindFirstFileW
using CLibrary = COwner<CNullableTraits<HMODULE, OwnerClose::Module>>;                   // LoadLibraryW / LoadLibraryExW
using CGlobalBlock = COwner<CNullableTraits<HGLOBAL, OwnerClose::GlobalBlock>>;          // GlobalAlloc
using CPrinterHandle = COwner<CNullableTraits<HANDLE, OwnerClose::Printer>>;             // OpenPrinterW
using CGdiObject = COwner<CNullableTraits<HGDIOBJ, OwnerClose::GdiObject>>;              // palettes and other GDI objects
using CBitmap = COwner<CNullableTraits<HBITMAP, OwnerClose::Bitmap>>;                    // CreateDIBSection / LoadImageW
using CScreenDc = COwner<CNullableTraits<HDC, OwnerClose::ScreenDc>>;                    // GetDC(nullptr)
using CClipboardOpen = COwner<CClipboardOpenTraits>;                                     // OpenClipboard
using CMemoryBlock = COwner<CNullableTraits<void*, OwnerClose::MemoryBlock>>;            // std::malloc / std::calloc
using CBstr = COwner<CNullableTraits<BSTR, OwnerClose::Bstr>>;                           // SysAllocString
using CVariant = COwner<CVariantTraits>;                                                 // VariantInit / VariantClear
// A window this code created. A window destroyed another way (its close box)
// must be given up by its procedure at WM_DESTROY, so that no handle of a
// dead window, perhaps reused, is destroyed later.
using CWindowOwner = COwner<CNullableTraits<HWND, OwnerClose::Window>>;                  // CreateWindowExW / CreateDialogParamW
template <class T>
using CComRef = COwner<CComTraits<T>>;                                                   // a counted interface reference

#endif  // ZVR_HOST_OWNERS_H
