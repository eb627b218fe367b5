// CZVCRT_FileAccess_Posix: the native twin of the Windows file access object,
// over one file descriptor. UTF-16 paths are converted to UTF-8 for open().
#include "zvcrt/zv_stream.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A UTF-8 copy of a UTF-16 path, in a block of the memory manager (the core
// runtime does not throw, so no std::string). An unpaired surrogate becomes
// U+FFFD. c_str() is null when out of memory.
class CZV_Utf8Path {
public:
    explicit CZV_Utf8Path(const char16_t* units) {
        int32_t length = ZV_TextLength(units);
        // At most 3 bytes per unit (a pair of 2 units gives 4), plus the NUL.
        m_pText = static_cast<char*>(ZV_Alloc(static_cast<size_t>(length) * 3 + 1));
        if (m_pText == nullptr)
            return;
        char* out = m_pText;
        for (int32_t i = 0; i < length; ++i) {
            uint32_t code = units[i];
            if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
                ++i;
            } else if (code >= 0xD800 && code <= 0xDFFF) {
                code = 0xFFFD;
            }
            if (code < 0x80) {
                *out++ = static_cast<char>(code);
            } else if (code < 0x800) {
                *out++ = static_cast<char>(0xC0 | (code >> 6));
                *out++ = static_cast<char>(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                *out++ = static_cast<char>(0xE0 | (code >> 12));
                *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (code & 0x3F));
            } else {
                *out++ = static_cast<char>(0xF0 | (code >> 18));
                *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (code & 0x3F));
            }
        }
        *out = 0;
    }
    ~CZV_Utf8Path() { ZV_Free(m_pText); }
    CZV_Utf8Path(const CZV_Utf8Path&) = delete;
    CZV_Utf8Path& operator=(const CZV_Utf8Path&) = delete;
    const char* c_str() const { return m_pText; }

private:
    char* m_pText = nullptr;
};

// The open() flags of a mode, matching the Windows modes: read opens an
// existing file, write creates or empties it. -1 for an unknown mode.
int ModeFlags(int32_t mode) {
    if (mode == ZV_FILEMODE_READ)
        return O_RDONLY | O_CLOEXEC;
    if (mode == ZV_FILEMODE_WRITE)
        return O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
    return -1;
}

class CZVCRT_FileAccess_Posix : public IZVCRT_FileAccess, public CZV_Object {
public:
    ~CZVCRT_FileAccess_Posix() override { Close(); }

    bool Open(const char16_t* path, int32_t mode) override {
        if (path == nullptr)
            return false;
        CZV_Utf8Path utf8(path);
        return utf8.c_str() != nullptr && OpenUtf8(utf8.c_str(), mode);
    }

    // Natively the narrow code page is UTF-8, so the path is used as it is.
    bool Open(const char* path, int32_t mode) override {
        return path != nullptr && OpenUtf8(path, mode);
    }

    void Close() override {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

    void Dispose() override { delete this; }

    uint32_t GetSize() override {
        struct stat info;
        if (m_fd < 0 || fstat(m_fd, &info) != 0)
            return 0;
        return static_cast<uint32_t>(info.st_size);
    }

    uint32_t GetPosition() override {
        if (m_fd < 0)
            return ZV_INVALID_POSITION;
        off_t position = lseek(m_fd, 0, SEEK_CUR);
        return position < 0 ? ZV_INVALID_POSITION : static_cast<uint32_t>(position);
    }

    uint32_t SetPosition(uint32_t offset) override {
        if (m_fd < 0)
            return ZV_INVALID_POSITION;
        off_t position = lseek(m_fd, static_cast<off_t>(offset), SEEK_SET);
        return position < 0 ? ZV_INVALID_POSITION : static_cast<uint32_t>(position);
    }

    // Like ReadFile on a file: as many bytes as there are, short only at the end.
    uint32_t Read(void* buffer, uint32_t count) override {
        if (m_fd < 0 || (buffer == nullptr && count != 0))
            return 0;
        uint32_t done = 0;
        while (done < count) {
            ssize_t n = read(m_fd, static_cast<char*>(buffer) + done, count - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return 0;
            if (n == 0)
                break;
            done += static_cast<uint32_t>(n);
        }
        return done;
    }

    uint32_t Write(const void* buffer, uint32_t count) override {
        if (m_fd < 0 || (buffer == nullptr && count != 0))
            return 0;
        uint32_t done = 0;
        while (done < count) {
            ssize_t n = write(m_fd, static_cast<const char*>(buffer) + done, count - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 0;
            done += static_cast<uint32_t>(n);
        }
        return done;
    }

    uint32_t ReadAt(void* buffer, uint32_t count, uint32_t offset) override {
        if (m_fd < 0 || offset >= GetSize() || SetPosition(offset) == ZV_INVALID_POSITION)
            return 0;
        return Read(buffer, count);
    }

    uint32_t WriteAt(const void* buffer, uint32_t count, uint32_t offset) override {
        if (m_fd < 0 || SetPosition(offset) == ZV_INVALID_POSITION)
            return 0;
        return Write(buffer, count);
    }

    bool Flush() override {
        return m_fd >= 0 && fsync(m_fd) == 0;
    }

    bool Truncate(uint32_t offset) override {
        if (SetPosition(offset) == ZV_INVALID_POSITION)
            return false;
        return ftruncate(m_fd, static_cast<off_t>(offset)) == 0;
    }

private:
    bool OpenUtf8(const char* path, int32_t mode) {
        int flags = ModeFlags(mode);
        if (m_fd >= 0 || flags < 0)
            return false;
        do {
            m_fd = open(path, flags, 0666);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            return false;
        // CreateFileW refuses to open a folder as a file; so does this twin.
        struct stat info;
        if (fstat(m_fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            Close();
            return false;
        }
        return true;
    }

    int m_fd = -1;
};

}  // namespace

IZVCRT_FileAccess* ZV_CreateFileAccess() {
    return new CZVCRT_FileAccess_Posix;
}

bool ZV_ProbeFile(const CZV_WideText& path) {
    if (path.IsEmpty())
        return false;
    CZV_Utf8Path utf8(path.c_str());
    struct stat info;
    return utf8.c_str() != nullptr && stat(utf8.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool ZV_DeleteFile(const CZV_WideText& path) {
    if (path.IsEmpty())
        return false;
    CZV_Utf8Path utf8(path.c_str());
    return utf8.c_str() != nullptr && unlink(utf8.c_str()) == 0;
}

bool ZV_ReplaceFile(const CZV_WideText& source, const CZV_WideText& target) {
    if (source.IsEmpty() || target.IsEmpty())
        return false;
    CZV_Utf8Path from(source.c_str()), to(target.c_str());
    if (from.c_str() == nullptr || to.c_str() == nullptr)
        return false;
    // The new file keeps the permissions the old one had.
    struct stat old;
    if (stat(to.c_str(), &old) == 0)
        chmod(from.c_str(), old.st_mode & 07777);
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool ZV_IsSpecialFile(const CZV_WideText& path) {
    if (path.IsEmpty())
        return false;
    CZV_Utf8Path utf8(path.c_str());
    struct stat info;
    if (utf8.c_str() == nullptr || lstat(utf8.c_str(), &info) != 0)
        return false;
    return !S_ISREG(info.st_mode);
}

uint32_t ZV_ProcessId() {
    return static_cast<uint32_t>(getpid());
}
