// PrinterOwners.h - owners of the handles this part of the add-in opens: a
// printer, a loaded library, a block of memory.
//
// One template, one alias per kind. get() lends, reset() adopts (dropping
// what was held), release() gives up ownership, put() hands out the address
// for an out-parameter after dropping what was held. Copies are deleted,
// moves transfer ownership. A handle is "held" when it is neither null nor
// the kind's invalid value, checked here once.
#ifndef ZVR_PRINTER_PRINTEROWNERS_H
#define ZVR_PRINTER_PRINTEROWNERS_H

#include <windows.h>
#include <winspool.h>

#include <cstdlib>

template <class Traits>
class CHandleOwner {
public:
    using Handle = typename Traits::Handle;

    CHandleOwner() = default;
    explicit CHandleOwner(Handle handle) : m_handle(handle) {}
    CHandleOwner(const CHandleOwner&) = delete;
    CHandleOwner& operator=(const CHandleOwner&) = delete;
    CHandleOwner(CHandleOwner&& other) noexcept : m_handle(other.release()) {}
    CHandleOwner& operator=(CHandleOwner&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~CHandleOwner() { reset(); }

    Handle get() const { return m_handle; }
    explicit operator bool() const { return IsHeld(m_handle); }
    void reset(Handle handle = Traits::Invalid()) {
        Handle old = m_handle;
        m_handle = handle;
        if (IsHeld(old)) Traits::Close(old);
    }
    [[nodiscard]] Handle release() {
        Handle handle = m_handle;
        m_handle = Traits::Invalid();
        return handle;
    }
    Handle* put() {
        reset();
        return &m_handle;
    }

private:
    static bool IsHeld(Handle handle) { return handle != Handle() && handle != Traits::Invalid(); }
    Handle m_handle = Traits::Invalid();
};

struct CPrinterHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ClosePrinter(handle); }
};
struct CModuleTraits {
    using Handle = HMODULE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { FreeLibrary(handle); }
};
struct CMemoryTraits {
    using Handle = void*;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle block) { std::free(block); }
};

using CPrinterHandle = CHandleOwner<CPrinterHandleTraits>;   // OpenPrinterW
using CLibrary = CHandleOwner<CModuleTraits>;                // LoadLibraryW / LoadLibraryExW
using CMemoryBlock = CHandleOwner<CMemoryTraits>;            // std::malloc / std::calloc

#endif  // ZVR_PRINTER_PRINTEROWNERS_H
