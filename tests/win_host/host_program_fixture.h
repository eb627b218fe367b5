// host_program_fixture.h - runs the host program as a separate process on
// the small test add-in registered in this prefix under a ProgID of the
// test's own, with a folder of the test's own; shared by the host program's
// tests.
#ifndef ZVR_TESTS_HOST_PROGRAM_FIXTURE_H
#define ZVR_TESTS_HOST_PROGRAM_FIXTURE_H

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_excel.h"

namespace host_program {

// Prepares a private registration and folder for each test, runs the host on them and hands back
// its exit code and output. SetUp takes a lock on the shared add-ins key and notes which parent
// keys are absent; Register then adds add-ins and records every key it makes; Run starts the host
// with its output sent to a file. TearDown uses those records to remove what was added and gives
// up the lock last. The free functions convert text between UTF-16 and UTF-8 and read, write and
// split the files the tests compare.
inline std::string Narrow(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    // The length is passed explicitly in both calls, so no terminator is counted or written. Empty
    // text gives n = 0, and the second call is skipped.
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

inline std::wstring Widen(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

// A build path ("/work/...") as this Windows process sees it.
inline std::wstring WindowsPath(const char* path) {
    std::wstring p = Widen(path);
    // Wine maps the Unix root to drive Z:, so "/work/a.dll" becomes "Z:\work\a.dll". A path
    // without a leading slash only has its slashes turned.
    if (!p.empty() && p[0] == L'/') p = L"Z:" + p;
    for (wchar_t& c : p)
        if (c == L'/') c = L'\\';
    return p;
}

inline std::string ReadBytes(const std::wstring& path) {
    // Sharing for writing is needed because another process may still hold the file open with
    // write access, as can happen with the host's output file. A file that cannot be opened reads
    // as empty.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A failed ASSERT leaves only this function; the calling test goes on with the failure
    // recorded.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Splits at \n and drops one \r before it. Empty lines in the middle are kept, but a newline at
// the very end adds none: "a\r\n\nb\n" gives "a", "", "b".
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline const wchar_t kAddinsKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins";

class HostProgramTest : public testing::Test {
protected:
    struct Result {
        DWORD exitCode = 0;
        std::string output;
    };

    void SetUp() override {
        // Other tests of this prefix register add-ins too (and may expect
        // the key to be empty after they unregister).
        m_keyLock = std::make_unique<CSharedStateLock>(kExcelAddinsKeyLock);
        // The keys above the add-ins that this test would create, deepest
        // first, so that TearDown leaves the registry as it found it.
        for (const wchar_t* key : {L"Software\\Microsoft\\Office\\Excel\\Addins", L"Software\\Microsoft\\Office\\Excel",
                                   L"Software\\Microsoft\\Office"}) {
            // The loop goes from the deepest key upwards and stops at the first that exists, as
            // everything above it must exist too. If only the Office key is there, the Addins and
            // Excel keys are noted, in the order in which they can be deleted.
            HKEY existing = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &existing) == ERROR_SUCCESS) {
                RegCloseKey(existing);
                break;
            }
            m_createdParents.push_back(key);
        }
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_name = Widen(info->name());
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps the folders apart when the same test runs in two processes at once.
        m_dir = std::wstring(temp) + L"zvr_host_program_" + m_name + L"_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_dir.c_str(), nullptr);
        m_addinLog = m_dir + L"\\addin.log";
        SetEnvironmentVariableW(L"ZVR_TEST_ADDIN_LOG", m_addinLog.c_str());
        // Passing null removes the variable, so a value set by an earlier test in this process
        // does not reach this test's host.
        SetEnvironmentVariableW(L"ZVR_TEST_ADDIN_RIBBON", nullptr);
        SetEnvironmentVariableW(L"ZVR_TEST_ADDIN_LEAK", nullptr);
    }

    void TearDown() override {
        // The order counts: the add-in keys go before their parents, because RegDeleteKeyW refuses
        // a key that still has subkeys, and the files go before the folder, because
        // RemoveDirectoryW needs it empty. The lock is released only when the registry is clean
        // again.
        for (const std::wstring& key : m_keys) RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
        for (const std::wstring& addin : m_addins) RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kAddinsKey) + L"\\" + addin).c_str());
        for (const wchar_t* key : m_createdParents) RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);   // only when empty
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((m_dir + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((m_dir + L"\\" + found.cFileName).c_str());
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        RemoveDirectoryW(m_dir.c_str());
        m_keyLock.reset();
    }

    // Registers the test add-in under a ProgID of this test (class, ProgID
    // and the host's add-ins key with this LoadBehavior and Description);
    // returns the ProgID.
    std::wstring Register(const std::wstring& suffix, DWORD loadBehavior, const wchar_t* description = nullptr) {
        std::wstring progId = L"ZvrHostTest." + m_name + suffix;
        // A class identifier of the test add-in's family, distinct per ProgID.
        unsigned short tag = static_cast<unsigned short>(std::hash<std::wstring>()(progId) & 0xFFFF);
        wchar_t clsid[40];
        swprintf(clsid, 40, L"{5A565254-%04X-4A1D-9E2C-61C3F0A8B7D1}", tag);
        std::wstring classKey = std::wstring(L"Software\\Classes\\CLSID\\") + clsid;
        std::wstring progKey = L"Software\\Classes\\" + progId;
        // The keys are recorded before they are created, so TearDown also removes a registration
        // that failed halfway.
        m_keys.push_back(classKey);
        m_keys.push_back(progKey);
        m_addins.push_back(progId);
        // A null name writes the key's default value, which is where COM looks for the CLSID and
        // for the server's path.
        SetValue(progKey + L"\\CLSID", nullptr, clsid);
        SetValue(classKey + L"\\InprocServer32", nullptr, WindowsPath(ZVR_TEST_ADDIN_PATH));
        SetValue(classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
        HKEY key = nullptr;
        // EXPECT is used because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kAddinsKey) + L"\\" + progId).c_str(), 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&loadBehavior), sizeof loadBehavior);
        if (description)
            RegSetValueExW(key, L"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(description),
                           static_cast<DWORD>((wcslen(description) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return progId;
    }

    void SetValue(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and includes the terminator: a value of three characters is written
        // as 8 bytes.
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }

    Result Run(const std::wstring& arguments) {
        Result result;
        // A new file for each run: Wine's desktop process, started by the
        // host's first window, inherits the handle and keeps it open.
        std::wstring outPath = m_dir + L"\\out" + std::to_wstring(++m_runs) + L".txt";
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        // The handle must be inheritable and CreateProcessW must be told to inherit, or the host
        // would have no output file. Sharing for reading lets ReadBytes open the file, and sharing
        // for deletion lets TearDown delete it, while another process still holds it.
        HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 &inherit, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(out, INVALID_HANDLE_VALUE);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = out;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        std::wstring exe = WindowsPath(ZVR_EXCEL_HOST_PATH);
        // The program's path is quoted as the first argument, so a space in it does not split it.
        // CreateProcessW may write into the command line, hence the writable buffer.
        std::wstring command = L"\"" + exe + L"\" " + arguments;
        PROCESS_INFORMATION process = {};
        // Wine can refuse a start (ERROR_INTERNAL_ERROR) while its services
        // are still coming up for many processes at once; a second try works.
        BOOL started = FALSE;
        DWORD startError = 0;
        // Up to three attempts, with half a second before the second and the third. startError
        // keeps the last failure for the message below.
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            if (attempt) Sleep(500);
            started = CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
            if (!started) startError = GetLastError();
        }
        CloseHandle(out);
        EXPECT_TRUE(started) << startError;
        if (!started) return result;
        // The output is read only after this wait, so that it is complete. A host still running
        // after 60 seconds is recorded as a failure.
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        result.output = ReadBytes(outPath);
        return result;
    }

    std::wstring Path(const wchar_t* file) const { return m_dir + L"\\" + file; }
    std::wstring Quoted(const wchar_t* file) const { return L"\"" + Path(file) + L"\""; }
    std::string AddinLog() const { return ReadBytes(m_addinLog); }

    std::unique_ptr<CSharedStateLock> m_keyLock;
    // Holds plain pointers, which is enough because SetUp stores only string literals here.
    std::vector<const wchar_t*> m_createdParents;
    int m_runs = 0;
    std::wstring m_name, m_dir, m_addinLog;
    // m_keys holds full paths below HKEY_LOCAL_MACHINE, while m_addins holds bare ProgIDs that
    // TearDown joins to kAddinsKey.
    std::vector<std::wstring> m_keys, m_addins;
};

}  // namespace host_program

#endif  // ZVR_TESTS_HOST_PROGRAM_FIXTURE_H
