// SetAsideFile.cpp - the write proof and the old file's rename and return.
#include "SetAsideFile.h"

#include <windows.h>

#include "Owners.h"

namespace {

// The longest path the add-in writes, in units (MAX_PATH less the terminator).
constexpr size_t kPathLimit = MAX_PATH - 1;
// Enough names to find a free one however many a crashed process left.
constexpr unsigned kAsideAttempts = 10000;

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder part of path, its last separator included.
std::wstring FolderOf(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

}  // namespace

bool ProveWritable(const std::wstring& path) {
    // A new file first: it exists only for the proof. When the name is
    // taken, the file there is opened as it is.
    CFileHandle created(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (created) {
        created.reset();
        DeleteFileW(path.c_str());
        return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    CFileHandle existing(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(existing);
}

CSetAsideFile::~CSetAsideFile() { Finish(false); }

bool CSetAsideFile::SetAside(const std::wstring& path) {
    Finish(false);
    if (!IsFile(path)) {
        m_path = path;
        return true;
    }
    for (unsigned n = 1; n <= kAsideAttempts; ++n) {
        std::wstring aside = path + L".replacing-" + std::to_wstring(n);
        if (aside.size() > kPathLimit) aside = FolderOf(path) + L"~replacing-" + std::to_wstring(n);
        if (aside.size() > kPathLimit) return false;
        // Without MOVEFILE_REPLACE_EXISTING a taken name fails: the next
        // number is tried. No MOVEFILE_COPY_ALLOWED: the same folder, a rename.
        if (MoveFileExW(path.c_str(), aside.c_str(), 0)) {
            m_path = path;
            m_aside = aside;
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

bool CSetAsideFile::Finish(bool converted) {
    if (m_path.empty()) return false;
    const std::wstring path = std::move(m_path);
    const std::wstring aside = std::move(m_aside);
    m_path.clear();
    m_aside.clear();
    if (converted && IsFile(path)) {
        if (!aside.empty()) DeleteFileW(aside.c_str());
        return true;
    }
    if (!aside.empty()) {
        MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    } else if (IsFile(path)) {
        DeleteFileW(path.c_str());
    }
    return false;
}
