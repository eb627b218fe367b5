// log_test_support.h - a fixture that gives the log a folder of the test's
// own (through LOCALAPPDATA) and clean registry values: no user LogLevel and
// no policy keys, put back as they were afterwards.
#ifndef ZVR_TESTS_LOG_TEST_SUPPORT_H
#define ZVR_TESTS_LOG_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "Log.h"
#include "Owners.h"
#include "file_test_support.h"

// The time and process id every line starts with.
constexpr const char kLinePrefix[] = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d \\d+ ";
// The same with the process id as the first group.
constexpr const char kLinePrefixWithPid[] = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d (\\d+) ";

inline std::string Narrow(const std::wstring& text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

// The lines of bytes without their CR LF; a last piece without one is a line too.
inline std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Each line of a log file without its time and process id ("INFO event ...");
// a line of another shape is given whole, prefixed "BAD: ".
inline std::vector<std::string> EventsIn(const zvr_test::fs::path& file) {
    ZvrLogFlush();   // what this process still holds
    std::vector<std::string> events;
    const std::regex prefix(std::string("^") + kLinePrefix);
    for (const std::string& line : SplitLines(zvr_test::ReadBytes(file))) {
        std::smatch match;
        if (std::regex_search(line, match, prefix))
            events.push_back(match.suffix());
        else
            events.push_back("BAD: " + line);
    }
    return events;
}

// Writes a REG_DWORD, a value of any other type and size, or deletes it.
inline void SetRegistryValue(HKEY root, const wchar_t* keyPath, const wchar_t* name, DWORD type, const void* data,
                             DWORD bytes) {
    CRegistryKeyOwner key;
    ASSERT_EQ(RegCreateKeyExW(root, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
}
inline void SetRegistryDword(HKEY root, const wchar_t* keyPath, const wchar_t* name, DWORD value) {
    SetRegistryValue(root, keyPath, name, REG_DWORD, &value, sizeof value);
}
inline void DeleteRegistryValue(HKEY root, const wchar_t* keyPath, const wchar_t* name) {
    CRegistryKeyOwner key;
    if (RegOpenKeyExW(root, keyPath, 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS)
        RegDeleteValueW(key.get(), name);
}

// For a test of what the add-in logs: while it lives, the log goes to a
// folder of its own (through LOCALAPPDATA) at the level given, and Events()
// reads what was written. The user's LogLevel is put back afterwards.
class CLogCapture {
public:
    CLogCapture(const std::wstring& folder, DWORD level) : m_folder(folder) {
        wchar_t saved[32768];
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", saved, 32768);
        m_hadAppData = length > 0 && length < 32768;
        if (m_hadAppData) m_savedAppData.assign(saved, length);
        DWORD size = sizeof m_savedLevel;
        m_hadLevel = RegGetValueW(HKEY_CURRENT_USER, kLogLevelKeyPath, kLogLevelValue, RRF_RT_REG_DWORD, nullptr,
                                  &m_savedLevel, &size) == ERROR_SUCCESS;
        CreateDirectoryW(m_folder.c_str(), nullptr);
        SetEnvironmentVariableW(L"LOCALAPPDATA", m_folder.c_str());
        DeleteFileW(File().c_str());
        SetRegistryDword(HKEY_CURRENT_USER, kLogLevelKeyPath, kLogLevelValue, level);
        ZvrLogReadLevel();
    }
    ~CLogCapture() {
        if (m_hadLevel)
            SetRegistryDword(HKEY_CURRENT_USER, kLogLevelKeyPath, kLogLevelValue, m_savedLevel);
        else
            DeleteRegistryValue(HKEY_CURRENT_USER, kLogLevelKeyPath, kLogLevelValue);
        SetEnvironmentVariableW(L"LOCALAPPDATA", m_hadAppData ? m_savedAppData.c_str() : nullptr);
        ZvrLogReadLevel();
    }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    std::wstring File() const {
        return m_folder + L"\\Zarvo Software\\Zarvo PDF Creator\\Logs\\ZVR_ExcelAddin.log";
    }
    // The events written so far, each without its time and process id.
    std::vector<std::string> Events() const { return EventsIn(zvr_test::fs::path(File())); }
    // Starts the log afresh.
    void Clear() const { DeleteFileW(File().c_str()); }

private:
    std::wstring m_folder;
    bool m_hadAppData = false;
    std::wstring m_savedAppData;
    bool m_hadLevel = false;
    DWORD m_savedLevel = 0;
};

// Each event matches its pattern (a regular expression over the whole
// event, "INFO name field=..."), in order, and there are as many; the
// differences as text, empty when they agree.
inline std::string MatchEvents(const std::vector<std::string>& events, const std::vector<std::string>& patterns) {
    std::string problems;
    for (size_t i = 0; i < std::max(events.size(), patterns.size()); ++i) {
        const std::string event = i < events.size() ? events[i] : "(none)";
        const std::string pattern = i < patterns.size() ? patterns[i] : "(none)";
        if (i >= events.size() || i >= patterns.size() || !std::regex_match(event, std::regex(pattern)))
            problems += "event " + std::to_string(i) + ": " + event + "\n   expected: " + pattern + "\n";
    }
    return problems;
}

// text with the characters that mean something in a regular expression
// escaped (for paths in patterns).
inline std::string RegexLiteral(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
        out += c;
    }
    return out;
}

class CLogFixture : public zvr_test::CTempFolderTest {
protected:
    void SetUp() override {
        zvr_test::CTempFolderTest::SetUp();
        m_root = m_folder / "appdata";
        zvr_test::fs::create_directories(m_root);
        wchar_t saved[32768];
        DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", saved, 32768);
        m_hadAppData = length > 0 && length < 32768;
        if (m_hadAppData) m_savedAppData.assign(saved, length);
        SetEnvironmentVariableW(L"LOCALAPPDATA", m_root.c_str());
        m_hadLevel = ReadDword(HKEY_CURRENT_USER, kLogLevelKeyPath, kLogLevelValue, &m_savedLevel);
        RemovePolicies();
    }
    void TearDown() override {
        RemovePolicies();
        if (m_hadLevel)
            SetRegistryDword(HKEY_CURRENT_USER, kLogLevelKeyPath, kLogLevelValue, m_savedLevel);
        else
            DeleteRegistryValue(HKEY_CURRENT_USER, kLogLevelKeyPath, kLogLevelValue);
        SetEnvironmentVariableW(L"LOCALAPPDATA", m_hadAppData ? m_savedAppData.c_str() : nullptr);
        ZvrLogReadLevel();
        zvr_test::CTempFolderTest::TearDown();
    }
    static void RemovePolicies() {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPolicyKeyPath);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPolicyKeyPath);
    }
    static bool ReadDword(HKEY root, const wchar_t* keyPath, const wchar_t* name, DWORD* value) {
        DWORD size = sizeof *value;
        return RegGetValueW(root, keyPath, name, RRF_RT_REG_DWORD, nullptr, value, &size) == ERROR_SUCCESS;
    }
    // The user's LogLevel, read as at start-up.
    void SetUserLevel(DWORD level) {
        SetRegistryDword(HKEY_CURRENT_USER, kLogLevelKeyPath, kLogLevelValue, level);
        ZvrLogReadLevel();
    }
    const zvr_test::fs::path& Root() const { return m_root; }
    zvr_test::fs::path LogFile() const {
        return m_root / "Zarvo Software" / "Zarvo PDF Creator" / "Logs" / "ZVR_ExcelAddin.log";
    }

    zvr_test::fs::path m_root;
    bool m_hadAppData = false;
    std::wstring m_savedAppData;
    bool m_hadLevel = false;
    DWORD m_savedLevel = 0;
};

#endif  // ZVR_TESTS_LOG_TEST_SUPPORT_H
