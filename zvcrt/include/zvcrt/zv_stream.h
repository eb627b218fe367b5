// zv_stream.h - file access and reference-counted file streams.
//
// Two layers: IZVCRT_FileAccess, a thin object over one file handle
// (CZVCRT_FileAccess_Win64 over a Windows HANDLE, CZVCRT_FileAccess_Posix over
// a file descriptor natively), and CZV_CRTFileStream, a reference-counted,
// lock-protected stream over one such object with a read side and a write side.
// Sizes and offsets are 32-bit. Failures are results: none from the opens,
// 0 bytes from reads and writes, 0xFFFFFFFF from position queries.
#ifndef ZVCRT_ZV_STREAM_H
#define ZVCRT_ZV_STREAM_H

#include "zvcrt/zv_basic.h"

enum : int32_t {
    ZV_FILEMODE_READ = 1,   // GENERIC_READ, share read|write, OPEN_EXISTING
    ZV_FILEMODE_WRITE = 2,  // GENERIC_READ|GENERIC_WRITE, share read|write, CREATE_ALWAYS
};

constexpr uint32_t ZV_INVALID_POSITION = 0xFFFFFFFFu;

// Sequential reading. Slot order is part of the contract.
class IZV_StreamRead {
public:
    virtual void Release() = 0;                                    // 0: release / dispose
    virtual bool IsEOF() = 0;                                      // 1
    virtual uint32_t GetPosition() = 0;                            // 2: from the range start when set
    virtual uint32_t ReadNextBytes(void* buffer, uint32_t count) = 0;  // 3: cut at the range end
protected:
    ~IZV_StreamRead() = default;
};

// Reading from a file: size, range, random access, shared reference count.
class IZV_FileRead : public IZV_StreamRead {
public:
    virtual uint32_t GetSize() = 0;                                // 4: the range size when set
    // 5: false (nothing changed) unless offset + size lies within the file;
    // moves the file position to offset.
    virtual bool SetRange(uint32_t offset, uint32_t size) = 0;
    virtual void ClearRange() = 0;                                 // 6
    // 7: read at offset (from the range start; 0 when offset + count passes
    // the range's end); 0 at or past the end of the file.
    virtual uint32_t ReadBlock(void* buffer, uint32_t offset, uint32_t count) = 0;
    virtual IZV_FileRead* Retain() = 0;                            // 8: add reference, returns this
protected:
    ~IZV_FileRead() = default;
};

class IZV_StreamWrite {
public:
    virtual void Release() = 0;                                    // 0
    virtual uint32_t AppendBlock(const void* buffer, uint32_t count) = 0;  // 1: write at size (the range's end when set)
    virtual uint32_t GetSize() = 0;                                // 2
    virtual bool Flush() = 0;                                      // 3
protected:
    ~IZV_StreamWrite() = default;
};

class IZV_FileWrite : public IZV_StreamWrite {
public:
    virtual uint32_t WriteBlock(const void* buffer, uint32_t offset, uint32_t count) = 0;  // 4: offset from the range start
protected:
    ~IZV_FileWrite() = default;
};

// Both sides over one file.
class IZV_FileStream : public IZV_FileRead {
protected:
    ~IZV_FileStream() = default;
};

// One file handle, or none. Reached only through its stream.
class IZVCRT_FileAccess {
public:
    virtual ~IZVCRT_FileAccess() = default;                        // 0: closes the handle
    virtual bool Open(const char16_t* path, int32_t mode) = 0;     // 1: fails if already open
    virtual bool Open(const char* path, int32_t mode) = 0;         // 2: ANSI path
    virtual void Close() = 0;                                      // 3
    virtual void Dispose() = 0;                                    // 4: destroys and frees the object
    virtual uint32_t GetSize() = 0;                                // 5: 0 without a handle
    virtual uint32_t GetPosition() = 0;                            // 6: ZV_INVALID_POSITION on failure
    virtual uint32_t SetPosition(uint32_t offset) = 0;             // 7: new position or ZV_INVALID_POSITION
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;       // 8
    virtual uint32_t Write(const void* buffer, uint32_t count) = 0;  // 9
    virtual uint32_t ReadAt(void* buffer, uint32_t count, uint32_t offset) = 0;   // 10
    virtual uint32_t WriteAt(const void* buffer, uint32_t count, uint32_t offset) = 0;  // 11
    virtual bool Flush() = 0;                                      // 12
    virtual bool Truncate(uint32_t offset) = 0;                    // 13
};

// Creates the platform's file access object, no file open yet (nullptr when
// out of memory). Dispose() frees it.
IZVCRT_FileAccess* ZV_CreateFileAccess();

// Probes a file by opening it for no access and closing it again: true when
// it exists and could be opened that way (false for a folder natively as on
// Windows, false for an empty path).
bool ZV_ProbeFile(const CZV_WideText& path);
// Deletes a file; true when it was deleted.
bool ZV_DeleteFile(const CZV_WideText& path);
// Puts the file at source in the place of target in one step, replacing
// target when it exists (MoveFileExW with MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH on Windows, rename() natively, which also gives the
// new file the old one's permissions); true when moved. Both must lie in one
// folder or at least on one volume. Nothing changes on failure.
bool ZV_ReplaceFile(const CZV_WideText& source, const CZV_WideText& target);
// true when the path names something that exists and is not a plain file: a
// folder, a device, a pipe, a link (such a target is written in place, never
// replaced). false for a plain file, a missing one and an empty path.
bool ZV_IsSpecialFile(const CZV_WideText& path);
// The id of this process, for names of files that only this process writes.
uint32_t ZV_ProcessId();

// Opens for reading (mode 1): the read side of a new stream with reference
// count 1, or nullptr when the file cannot be opened. The caller releases it.
IZV_FileRead* ZV_OpenFileRead(const CZV_WideText& path);
// Opens for writing (mode 2), creating the file or emptying an existing one:
// the write side of a new stream, or nullptr. The write side and the read
// side are one object with one reference count (the stream opens the file
// for reading too). An existing file is not emptied when the stream cannot
// be allocated.
IZV_FileWrite* ZV_OpenFileWrite(const CZV_WideText& path);

#endif  // ZVCRT_ZV_STREAM_H
