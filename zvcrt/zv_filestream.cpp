// CZV_CRTFileStream: a reference-counted stream over one file access object,
// with a read side and a write side that share one count and one lock.
#include "zvcrt/zv_lock.h"
#include "zvcrt/zv_stream.h"

namespace {

class CZV_CRTFileStream final : public IZV_FileStream, public IZV_FileWrite, public CZV_Object {
public:
    // Takes ownership of an open file access object; reference count 1.
    explicit CZV_CRTFileStream(IZVCRT_FileAccess* file) : m_pFile(file) {}

    // Both sides' release: one shared count. The last one disposes of the
    // file object, which closes the file, so another program may open it
    // without sharing at once.
    void Release() override {
        m_lock.Enter();
        int32_t refs = --m_nRefs;
        m_lock.Leave();
        if (refs == 0)
            delete this;
    }

    IZV_FileRead* Retain() override {
        CZV_LockGuard guard(m_lock);
        ++m_nRefs;
        return this;
    }

    bool IsEOF() override {
        CZV_LockGuard guard(m_lock);
        return PositionLocked() >= SizeLocked();
    }

    uint32_t GetPosition() override {
        CZV_LockGuard guard(m_lock);
        return PositionLocked();
    }

    uint32_t GetSize() override {
        CZV_LockGuard guard(m_lock);
        return SizeLocked();
    }

    uint32_t ReadNextBytes(void* buffer, uint32_t count) override {
        CZV_LockGuard guard(m_lock);
        if (m_bRange) {
            uint32_t position = m_pFile->GetPosition();
            uint64_t end = static_cast<uint64_t>(m_nRangeOffset) + m_nRangeSize;
            // Before the range (moved there by an unranged read) or past its end: nothing to read.
            if (position == ZV_INVALID_POSITION || position < m_nRangeOffset || position >= end)
                return 0;
            if (count > end - position)
                count = static_cast<uint32_t>(end - position);
        }
        return m_pFile->Read(buffer, count);
    }

    bool SetRange(uint32_t offset, uint32_t size) override {
        CZV_LockGuard guard(m_lock);
        if (static_cast<uint64_t>(offset) + size > m_pFile->GetSize())
            return false;
        if (m_pFile->SetPosition(offset) == ZV_INVALID_POSITION)
            return false;
        m_nRangeOffset = offset;
        m_nRangeSize = size;
        m_bRange = true;
        return true;
    }

    void ClearRange() override {
        CZV_LockGuard guard(m_lock);
        m_bRange = false;
    }

    uint32_t ReadBlock(void* buffer, uint32_t offset, uint32_t count) override {
        CZV_LockGuard guard(m_lock);
        if (m_bRange) {
            if (static_cast<uint64_t>(offset) + count > m_nRangeSize)
                return 0;
            offset += m_nRangeOffset;   // within the file: the range lies inside it
        }
        return m_pFile->ReadAt(buffer, count, offset);
    }

    // Appending writes at the stream's end: the range's end when a range is set.
    uint32_t AppendBlock(const void* buffer, uint32_t count) override {
        CZV_LockGuard guard(m_lock);
        return WriteLocked(buffer, SizeLocked(), count);
    }

    bool Flush() override {
        CZV_LockGuard guard(m_lock);
        return m_pFile->Flush();
    }

    uint32_t WriteBlock(const void* buffer, uint32_t offset, uint32_t count) override {
        CZV_LockGuard guard(m_lock);
        return WriteLocked(buffer, offset, count);
    }

private:
    ~CZV_CRTFileStream() {
        m_pFile->Dispose();
    }

    uint32_t SizeLocked() {
        return m_bRange ? m_nRangeSize : m_pFile->GetSize();
    }

    uint32_t PositionLocked() {
        uint32_t position = m_pFile->GetPosition();
        if (!m_bRange || position == ZV_INVALID_POSITION)
            return position;
        // Before the range start there is no stream position to report.
        return position < m_nRangeOffset ? ZV_INVALID_POSITION : position - m_nRangeOffset;
    }

    uint32_t WriteLocked(const void* buffer, uint32_t offset, uint32_t count) {
        if (m_bRange) {
            uint64_t fileOffset = static_cast<uint64_t>(m_nRangeOffset) + offset;
            // Offsets stay 32-bit; one that would wrap around writes nothing.
            if (fileOffset > 0xFFFFFFFFu)
                return 0;
            offset = static_cast<uint32_t>(fileOffset);
        }
        return m_pFile->WriteAt(buffer, count, offset);
    }

    IZVCRT_FileAccess* m_pFile;
    CZV_Lock m_lock;
    int32_t m_nRefs = 1;
    uint32_t m_nRangeOffset = 0;
    uint32_t m_nRangeSize = 0;
    bool m_bRange = false;
};

// The stream is made before the file is opened: opening for writing empties
// the file, and a stream that then could not be allocated would leave the
// caller with nothing written and the old contents lost.
CZV_CRTFileStream* NewStream(const CZV_WideText& path, int32_t mode) {
    IZVCRT_FileAccess* file = ZV_CreateFileAccess();
    if (file == nullptr)
        return nullptr;
    CZV_CRTFileStream* stream = new CZV_CRTFileStream(file);
    if (stream == nullptr) {
        file->Dispose();
        return nullptr;
    }
    if (path.IsEmpty() || !file->Open(path.c_str(), mode)) {
        stream->Release();   // disposes of the file object
        return nullptr;
    }
    return stream;
}

}  // namespace

IZV_FileRead* ZV_OpenFileRead(const CZV_WideText& path) {
    return NewStream(path, ZV_FILEMODE_READ);
}

IZV_FileWrite* ZV_OpenFileWrite(const CZV_WideText& path) {
    return NewStream(path, ZV_FILEMODE_WRITE);
}
