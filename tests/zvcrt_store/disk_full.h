// disk_full.h - makes file writes of this process fail as on a full disk, for
// the lifetime of one object: writes that would take a file past `bytes`
// bytes are refused.
//
// Natively the kernel refuses them: the file-size limit (RLIMIT_FSIZE) is
// lowered and SIGXFSZ ignored, so write() fails with EFBIG. On Windows the
// process's own import of WriteFile is pointed at a function that passes at
// most `bytes` bytes on and then fails with ERROR_DISK_FULL, as WriteFile does
// when a volume is full.
#ifndef ZVR_TESTS_DISK_FULL_H
#define ZVR_TESTS_DISK_FULL_H

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#include <cstring>
#else
#include <csignal>
#include <sys/resource.h>
#endif

namespace zvr_test {

#ifdef _WIN32

class CDiskFull {
public:
    explicit CDiskFull(uint64_t bytes) {
        s_nRoom = bytes;
        s_pRealWriteFile = reinterpret_cast<WriteFileFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "WriteFile")));
        m_pSlot = FindImport(reinterpret_cast<void*>(s_pRealWriteFile));
        if (m_pSlot)
            Patch(reinterpret_cast<void*>(&FullWriteFile));
    }
    ~CDiskFull() {
        if (m_pSlot)
            Patch(reinterpret_cast<void*>(s_pRealWriteFile));
    }
    CDiskFull(const CDiskFull&) = delete;
    CDiskFull& operator=(const CDiskFull&) = delete;
    bool Armed() const { return m_pSlot != nullptr; }

private:
    using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

    static BOOL WINAPI FullWriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
        DWORD passed = count <= s_nRoom ? count : static_cast<DWORD>(s_nRoom);
        DWORD written = 0;
        if (passed && !s_pRealWriteFile(file, data, passed, &written, overlapped))
            return FALSE;
        s_nRoom -= written;
        if (done)
            *done = written;
        if (written < count) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        return TRUE;
    }

    // The import address table entry of this executable that holds fn.
    static void** FindImport(void* fn) {
        BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (dir.VirtualAddress == 0)
            return nullptr;
        for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
            for (auto* slot = reinterpret_cast<void**>(base + imp->FirstThunk); *slot; ++slot)
                if (*slot == fn)
                    return slot;
        }
        return nullptr;
    }

    void Patch(void* fn) {
        DWORD old = 0;
        VirtualProtect(m_pSlot, sizeof(void*), PAGE_READWRITE, &old);
        *m_pSlot = fn;
        VirtualProtect(m_pSlot, sizeof(void*), old, &old);
    }

    void** m_pSlot = nullptr;
    static inline uint64_t s_nRoom = 0;
    static inline WriteFileFn s_pRealWriteFile = nullptr;
};

#else

class CDiskFull {
public:
    explicit CDiskFull(uint64_t bytes) {
        m_pOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_bArmed = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        if (m_bArmed) {
            rlimit limit = m_old;
            limit.rlim_cur = static_cast<rlim_t>(bytes);
            m_bArmed = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
    }
    ~CDiskFull() {
        if (m_bArmed)
            setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_pOldHandler);
    }
    CDiskFull(const CDiskFull&) = delete;
    CDiskFull& operator=(const CDiskFull&) = delete;
    bool Armed() const { return m_bArmed; }

private:
    rlimit m_old{};
    void (*m_pOldHandler)(int) = SIG_DFL;
    bool m_bArmed = false;
};

#endif

}  // namespace zvr_test

#endif  // ZVR_TESTS_DISK_FULL_H
