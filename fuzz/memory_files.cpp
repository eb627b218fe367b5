// The core runtime's file access functions over files in memory (see
// memory_files.h). Linked instead of the POSIX file access layer.
#include "memory_files.h"

#include "zvcrt/zv_stream.h"

#include <cstring>
#include <memory>

namespace zvr_fuzz {
namespace {

using Contents = std::shared_ptr<std::string>;

// Built on first use and shared by the open files and the functions below. The entries are shared
// pointers, so an open file keeps its contents after its name is deleted or replaced.
std::map<std::u16string, Contents>& Table() {
    static std::map<std::u16string, Contents> table;
    return table;
}

// Bytes by which writes may still make files longer, counted over all files together. UINT64_MAX
// means no limit and is never counted down.
uint64_t g_nRoom = UINT64_MAX;

std::u16string Key(const CZV_WideText& path) {
    return std::u16string(path.c_str(), static_cast<size_t>(path.GetLength()));
}

// Each byte becomes one unit, with no UTF-8 decoding. The cast through unsigned char prevents sign
// extension: byte 0xE9 gives 0x00E9, not 0xFFE9.
std::u16string Key(const char* path) {
    std::u16string key;
    for (const char* p = path; *p; ++p)
        key += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return key;
}

// Each object has its own position, but objects open on the same contents see each other's writes.
// Dispose deletes the object, so it must come from new.
class CMemoryFileAccess : public IZVCRT_FileAccess, public CZV_Object {
public:
    bool Open(const char16_t* path, int32_t mode) override {
        return path && OpenKey(std::u16string(path), mode);
    }
    bool Open(const char* path, int32_t mode) override { return path && OpenKey(Key(path), mode); }
    void Close() override { m_contents.reset(); }
    void Dispose() override { delete this; }
    uint32_t GetSize() override { return m_contents ? static_cast<uint32_t>(m_contents->size()) : 0; }
    uint32_t GetPosition() override { return m_contents ? m_nPosition : ZV_INVALID_POSITION; }
    uint32_t SetPosition(uint32_t offset) override {
        if (!m_contents)
            return ZV_INVALID_POSITION;
        // Not checked against the size: a position at or past the end is accepted, and Read then
        // returns 0.
        m_nPosition = offset;
        return offset;
    }
    uint32_t Read(void* buffer, uint32_t count) override {
        if (!m_contents || m_nPosition >= m_contents->size())
            return 0;
        const size_t n = std::min<size_t>(count, m_contents->size() - m_nPosition);
        std::memcpy(buffer, m_contents->data() + m_nPosition, n);
        m_nPosition += static_cast<uint32_t>(n);
        return static_cast<uint32_t>(n);
    }
    uint32_t Write(const void* buffer, uint32_t count) override {
        if (!m_contents)
            return 0;
        // Only bytes past the end take room, as on a disk.
        const uint64_t end = static_cast<uint64_t>(m_nPosition) + count;
        const uint64_t growth = end > m_contents->size() ? end - m_contents->size() : 0;
        if (growth > g_nRoom) {
            // A write that does not fit is shortened, not refused. With 10 bytes, position 8 and
            // count 6, the growth is 4; with room for 1, 6 - (4 - 1) = 3 bytes are written, two
            // over old ones and one new.
            const uint64_t fits = count - (growth - g_nRoom);
            count = static_cast<uint32_t>(fits);
        }
        if (count == 0)
            return 0;
        if (m_nPosition + count > m_contents->size()) {
            const uint64_t added = m_nPosition + count - m_contents->size();
            g_nRoom -= g_nRoom == UINT64_MAX ? 0 : added;
            // Resized before the copy, since growing may move the bytes and the target address
            // must be taken afterwards.
            m_contents->resize(m_nPosition + count);
        }
        std::memcpy(&(*m_contents)[m_nPosition], buffer, count);
        m_nPosition += count;
        return count;
    }
    // Moves the shared position too: a following Read continues after the bytes read here.
    uint32_t ReadAt(void* buffer, uint32_t count, uint32_t offset) override {
        if (SetPosition(offset) == ZV_INVALID_POSITION)
            return 0;
        return Read(buffer, count);
    }
    uint32_t WriteAt(const void* buffer, uint32_t count, uint32_t offset) override {
        if (SetPosition(offset) == ZV_INVALID_POSITION)
            return 0;
        return Write(buffer, count);
    }
    bool Flush() override { return m_contents != nullptr; }
    bool Truncate(uint32_t offset) override {
        if (!m_contents)
            return false;
        // An offset past the end lengthens the contents with zero bytes.
        m_contents->resize(offset);
        m_nPosition = offset;
        return true;
    }

private:
    bool OpenKey(const std::u16string& key, int32_t mode) {
        // An object that is already open refuses another Open until Close.
        if (m_contents || key.empty())
            return false;
        auto it = Table().find(key);
        if (mode == ZV_FILEMODE_READ) {
            if (it == Table().end())
                return false;
            m_contents = it->second;
        } else if (mode == ZV_FILEMODE_WRITE) {
            if (it == Table().end())
                it = Table().emplace(key, std::make_shared<std::string>()).first;
            // Emptied in place, so a reader already open on this file sees it empty as well.
            it->second->clear();
            m_contents = it->second;
        } else {
            return false;
        }
        m_nPosition = 0;
        return true;
    }

    Contents m_contents;
    uint32_t m_nPosition = 0;
};

}  // namespace

void SetFile(const std::u16string& path, const std::string& bytes) {
    // A new string takes the entry's place, so files already open keep the old bytes. The room is
    // not charged.
    Table()[path] = std::make_shared<std::string>(bytes);
}

// The pointer shows later writes too; it must not be used once the entry is removed or replaced,
// unless an open file still holds the contents.
const std::string* FindFile(const std::u16string& path) {
    auto it = Table().find(path);
    return it == Table().end() ? nullptr : it->second.get();
}

std::map<std::u16string, std::string> Files() {
    std::map<std::u16string, std::string> files;
    for (const auto& entry : Table())
        files[entry.first] = *entry.second;
    return files;
}

void RemoveAllFiles() { Table().clear(); }

void SetRoom(uint64_t bytes) { g_nRoom = bytes; }

}  // namespace zvr_fuzz

IZVCRT_FileAccess* ZV_CreateFileAccess() { return new zvr_fuzz::CMemoryFileAccess; }

bool ZV_ProbeFile(const CZV_WideText& path) { return zvr_fuzz::FindFile(zvr_fuzz::Key(path)) != nullptr; }

bool ZV_DeleteFile(const CZV_WideText& path) { return zvr_fuzz::Table().erase(zvr_fuzz::Key(path)) != 0; }

bool ZV_ReplaceFile(const CZV_WideText& source, const CZV_WideText& target) {
    auto& table = zvr_fuzz::Table();
    auto it = table.find(zvr_fuzz::Key(source));
    if (it == table.end() || target.IsEmpty())
        return false;
    // Held here so that the contents outlive the erase. Erasing before storing also keeps the file
    // when source and target are the same name.
    zvr_fuzz::Contents contents = it->second;
    table.erase(it);
    table[zvr_fuzz::Key(target)] = contents;
    return true;
}

bool ZV_IsSpecialFile(const CZV_WideText&) { return false; }

// The same number on every run, so anything derived from it repeats.
uint32_t ZV_ProcessId() { return 4242; }
