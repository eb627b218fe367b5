// file_test_support.h - a private temp folder per test, exact file bytes, and
// whether this process still holds a file open (both builds).
#ifndef ZVR_TESTS_FILE_TEST_SUPPORT_H
#define ZVR_TESTS_FILE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "zvcrt/zv_basic.h"

namespace zvr_test {

namespace fs = std::filesystem;

inline CZV_WideText ToWideText(const fs::path& path) {
    std::u16string units = path.u16string();
    return CZV_WideText(units.c_str(), static_cast<int32_t>(units.size()));
}

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

#ifdef _WIN32
// A file is released by every handle of ours when it opens without sharing.
inline bool OpensWithoutSharing(const fs::path& path) {
    HANDLE handle = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
}
#endif

// True when some descriptor or handle of this process still has the file open.
inline bool IsHeldOpen(const fs::path& path) {
#ifdef _WIN32
    return !OpensWithoutSharing(path);
#else
    std::error_code error;
    fs::path target = fs::canonical(path, error);
    if (error)
        return false;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        fs::path linked = fs::read_symlink(entry.path(), linkError);
        if (!linkError && linked == target)
            return true;
    }
    return false;
#endif
}

// A folder of the test's own under the temp folder, removed afterwards.
class CTempFolderTest : public testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> s_counter{0};
#ifdef _WIN32
        unsigned long pid = GetCurrentProcessId();
#else
        unsigned long pid = static_cast<unsigned long>(getpid());
#endif
        m_folder = fs::temp_directory_path() /
                   ("zvr_test_" + std::to_string(pid) + "_" + std::to_string(++s_counter));
        fs::remove_all(m_folder);
        ASSERT_TRUE(fs::create_directories(m_folder)) << m_folder;
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    fs::path Path(const std::string& name) const { return m_folder / name; }

    fs::path m_folder;
};

}  // namespace zvr_test

#endif  // ZVR_TESTS_FILE_TEST_SUPPORT_H
