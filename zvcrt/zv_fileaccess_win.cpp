// CZVCRT_FileAccess_Win64: one Windows file handle behind IZVCRT_FileAccess.
// Sizes and positions are the low 32 bits of the system's 64-bit values.
#include "zvcrt/zv_stream.h"

#include <windows.h>

namespace {

// Null and INVALID_HANDLE_VALUE both count as closed: CreateFile reports failure with the latter,
// so a null test alone would take a failed open for success.
bool IsValidHandle(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The Windows values of an open mode; false for an unknown mode.
bool ModeValues(int32_t mode, DWORD& access, DWORD& share, DWORD& creation) {
    // Without FILE_SHARE_DELETE, other opens may read and write the file, but it can't be deleted
    // or renamed while this handle is open.
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (mode == ZV_FILEMODE_READ) {
        access = GENERIC_READ;
        creation = OPEN_EXISTING;
        return true;
    }
    if (mode == ZV_FILEMODE_WRITE) {
        access = GENERIC_READ | GENERIC_WRITE;
        // CREATE_ALWAYS empties an existing file at the open itself, before anything is written.
        creation = CREATE_ALWAYS;
        return true;
    }
    return false;
}

// The handle's single file position is shared by all reads and writes, and nothing here locks it.
// ReadAt and WriteAt are a seek followed by a transfer, so callers must serialise them, as
// CZV_CRTFileStream does with its lock.
class CZVCRT_FileAccess_Win64 : public IZVCRT_FileAccess, public CZV_Object {
public:
    ~CZVCRT_FileAccess_Win64() override { Close(); }

    bool Open(const char16_t* path, int32_t mode) override {
        DWORD access = 0, share = 0, creation = 0;
        // An object that is already open refuses and keeps its file; Close must come first. The
        // mode is checked before CreateFileW, so an unknown one can't touch the file.
        if (IsValidHandle(m_hFile) || path == nullptr || !ModeValues(mode, access, share, creation))
            return false;
        m_hFile = CreateFileW(ZV_AsWide(path), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
        return IsValidHandle(m_hFile);
    }

    bool Open(const char* path, int32_t mode) override {
        DWORD access = 0, share = 0, creation = 0;
        if (IsValidHandle(m_hFile) || path == nullptr || !ModeValues(mode, access, share, creation))
            return false;
        m_hFile = CreateFileA(path, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
        return IsValidHandle(m_hFile);
    }

    void Close() override {
        if (IsValidHandle(m_hFile))
            CloseHandle(m_hFile);
        // The reset lets the destructor run after an explicit Close without closing the handle
        // twice, and allows a new Open.
        m_hFile = INVALID_HANDLE_VALUE;
    }

    // Needs an object made with new; the destructor closes the file, and the pointer is dead
    // afterwards.
    void Dispose() override { delete this; }

    // 0 means an empty file as well as a failure. A file of 4 GiB plus 5 bytes reports 5.
    uint32_t GetSize() override {
        LARGE_INTEGER size;
        if (!IsValidHandle(m_hFile) || !GetFileSizeEx(m_hFile, &size))
            return 0;
        return static_cast<uint32_t>(size.QuadPart);
    }

    uint32_t GetPosition() override {
        LARGE_INTEGER distance, position;
        // A move by zero from the current position is how the system reports that position.
        distance.QuadPart = 0;
        if (!IsValidHandle(m_hFile) || !SetFilePointerEx(m_hFile, distance, &position, FILE_CURRENT))
            return ZV_INVALID_POSITION;
        return static_cast<uint32_t>(position.QuadPart);
    }

    uint32_t SetPosition(uint32_t offset) override {
        LARGE_INTEGER distance, position;
        // The unsigned offset widens without a sign: 0x80000000 seeks forward to 2 GiB, not
        // backwards.
        distance.QuadPart = offset;
        if (!IsValidHandle(m_hFile) || !SetFilePointerEx(m_hFile, distance, &position, FILE_BEGIN))
            return ZV_INVALID_POSITION;
        return static_cast<uint32_t>(position.QuadPart);
    }

    uint32_t Read(void* buffer, uint32_t count) override {
        DWORD done = 0;
        if (!IsValidHandle(m_hFile) || (buffer == nullptr && count != 0))
            return 0;
        if (!ReadFile(m_hFile, buffer, count, &done, nullptr))
            return 0;
        // May be less than count near the end of the file, and 0 at the end, which looks the same
        // as a failure.
        return done;
    }

    uint32_t Write(const void* buffer, uint32_t count) override {
        DWORD done = 0;
        if (!IsValidHandle(m_hFile) || (buffer == nullptr && count != 0))
            return 0;
        if (!WriteFile(m_hFile, buffer, count, &done, nullptr))
            return 0;
        return done;
    }

    uint32_t ReadAt(void* buffer, uint32_t count, uint32_t offset) override {
        // An offset at or past the end returns before the seek, leaving the position alone. With a
        // size of 10, offset 8 and count 5 give 2 bytes and leave the position at 10.
        if (!IsValidHandle(m_hFile) || offset >= GetSize() || SetPosition(offset) == ZV_INVALID_POSITION)
            return 0;
        return Read(buffer, count);
    }

    uint32_t WriteAt(const void* buffer, uint32_t count, uint32_t offset) override {
        // There is no size check, so writing past the end grows the file: 4 bytes at offset 20 of
        // a 10-byte file make it 24 long.
        if (!IsValidHandle(m_hFile) || SetPosition(offset) == ZV_INVALID_POSITION)
            return 0;
        return Write(buffer, count);
    }

    bool Flush() override {
        // FlushFileBuffers needs write access, so this returns false on a file opened for reading.
        return IsValidHandle(m_hFile) && FlushFileBuffers(m_hFile) != 0;
    }

    bool Truncate(uint32_t offset) override {
        if (SetPosition(offset) == ZV_INVALID_POSITION)
            return false;
        // The end is set at the position just sought, so an offset beyond the current size extends
        // the file.
        return SetEndOfFile(m_hFile) != 0;
    }

private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
};

}  // namespace

// The object starts closed; the caller opens it and ends it with Dispose.
IZVCRT_FileAccess* ZV_CreateFileAccess() {
    return new CZVCRT_FileAccess_Win64;
}

bool ZV_ProbeFile(const CZV_WideText& path) {
    if (path.IsEmpty())
        return false;
    // No access asked: only existence (and that it is a file) is learnt.
    HANDLE handle = CreateFileW(ZV_AsWide(path.c_str()), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!IsValidHandle(handle))
        return false;
    CloseHandle(handle);
    return true;
}

bool ZV_DeleteFile(const CZV_WideText& path) {
    return !path.IsEmpty() && DeleteFileW(ZV_AsWide(path.c_str())) != 0;
}

bool ZV_ReplaceFile(const CZV_WideText& source, const CZV_WideText& target) {
    if (source.IsEmpty() || target.IsEmpty())
        return false;
    // MOVEFILE_COPY_ALLOWED is not given, so a move to another volume fails instead of becoming a
    // copy.
    return MoveFileExW(ZV_AsWide(source.c_str()), ZV_AsWide(target.c_str()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool ZV_IsSpecialFile(const CZV_WideText& path) {
    if (path.IsEmpty())
        return false;
    const DWORD attributes = GetFileAttributesW(ZV_AsWide(path.c_str()));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Only a missing file or path counts as ordinary; any other error, such as denied access,
        // reports the path as special.
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    // The attributes are those of a link itself, so a symbolic link is caught here, before the
    // open below would follow it.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return true;
    // A device name ("NUL", "COM1") opens as something other than a disk file.
    HANDLE handle = CreateFileW(ZV_AsWide(path.c_str()), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!IsValidHandle(handle))
        return true;
    const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    return !disk;
}

uint32_t ZV_ProcessId() {
    return static_cast<uint32_t>(GetCurrentProcessId());
}
