// log_test.cpp - the support log as written into real files of the Wine
// prefix: the exact bytes of its lines, the level from the registry,
// rollover, two processes appending at once, and locations where it cannot
// write.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Log.h"
#include "disk_full.h"
#include "file_test_support.h"
#include "log_test_support.h"

namespace {

using zvr_test::fs::path;

// ---------------------------------------------------------------- the line
struct FormatRow {
    const char* name;
    std::wstring value;
    std::string written;   // what follows "INFO e v="
};

TEST(LogFormat, ValuesAreQuotedAndEscapedSoALineStaysOneLine) {
    const FormatRow rows[] = {
        {"a plain path stays as it is", L"C:\\data\\Main.xlsx", "C:\\data\\Main.xlsx"},
        {"a space quotes the value", L"C:\\My Files\\Q1 Sales.pdf", "\"C:\\My Files\\Q1 Sales.pdf\""},
        {"a folder ending in a backslash, quoted", L"C:\\a b\\", "\"C:\\a b\\\""},
        {"an empty value is two quotes", L"", "\"\""},
        {"quotes inside a value", L"say \"hi\"", "\"say %22hi%22\""},
        {"a percent sign is escaped, so escapes are unambiguous", L"100%25", "100%2525"},
        {"CR and LF never end the line", L"one\r\ntwo", "one%0D%0Atwo"},
        {"tab, other controls and DEL", L"a\tb\x01\x1F\x7F", "a%09b%01%1F%7F"},
        {"NUL cannot occur: the value ends there", std::wstring(L"ab\0cd", 5), "ab"},
        {"line separators some viewers break at", L"a\x0085" L"b\x2028" L"c\x2029", "a%C2%85b%E2%80%A8c%E2%80%A9"},
        {"non-ASCII text as UTF-8", L"Z\x00FCrich \x65E5\x672C", "\"Z\xC3\xBCrich \xE6\x97\xA5\xE6\x9C\xAC\""},
        {"a surrogate pair is one character", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"a lone high surrogate becomes U+FFFD", L"a\xD800z", "a\xEF\xBF\xBDz"},
        {"a lone low surrogate becomes U+FFFD", L"\xDC00", "\xEF\xBF\xBD"},
        {"an equals sign needs nothing", L"a=b", "a=b"},
        {"a value longer than the limit is cut", std::wstring(kLogValueLimit + 5, L'x'),
         std::string(kLogValueLimit, 'x') + "..."},
        {"a value of exactly the limit is whole", std::wstring(kLogValueLimit, L'y'), std::string(kLogValueLimit, 'y')},
    };
    for (const FormatRow& row : rows) {
        EXPECT_EQ(ZvrLogFormat(kLogDefault, "e", {{"v", row.value}}), "INFO e v=" + row.written) << row.name;
    }
}

TEST(LogFormat, NumbersCodesFlagsAndLevelWords) {
    EXPECT_EQ(ZvrLogFormat(kLogErrors, "convert.failed",
                           {{"code", -55}, {"bytes", 1234567890123LL}, CLogField::Hex("hr", 0x80040201UL),
                            CLogField::Hex("ok", 0), {"email", true}, {"docinfo", false}}),
              "ERROR convert.failed code=-55 bytes=1234567890123 hr=0x80040201 ok=0x00000000 email=yes docinfo=no");
    EXPECT_EQ(ZvrLogFormat(kLogHostCalls, "host", {{"member", "Workbooks"}}), "HOST host member=Workbooks");
    EXPECT_EQ(ZvrLogFormat(kLogDefault, "startup", {{"version", "6.0 beta"}, {"note", "50%\r\n"}}),
              "INFO startup version=\"6.0 beta\" note=50%25%0D%0A");
    EXPECT_EQ(ZvrLogFormat(kLogDefault, "nothing", {}), "INFO nothing");
}

// ---------------------------------------------------------------- the file
class LogFileTest : public CLogFixture {};

TEST_F(LogFileTest, OneEventIsOneUtf8LineWithTimeOffsetAndProcessId) {
    SetUserLevel(kLogDefault);
    FILETIME before = {};
    GetSystemTimeAsFileTime(&before);
    ZvrLog(kLogDefault, "startup", {{"path", L"C:\\Z\x00FCrich\\a b.xlsx"}, {"ms", 12}});
    const std::string bytes = zvr_test::ReadBytes(LogFile());
    ASSERT_FALSE(bytes.empty()) << "no log at " << Narrow(LogFile().wstring());
    // No byte-order mark, one CR LF at the end and nowhere else.
    EXPECT_NE(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(bytes.find('\n'), bytes.size() - 1);
    std::smatch match;
    const std::regex line(
        "(\\d{4})-(\\d\\d)-(\\d\\d)T(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3})([+-])(\\d\\d):(\\d\\d) (\\d+) "
        "INFO startup path=\"C:\\\\Z\xC3\xBCrich\\\\a b.xlsx\" ms=12\r\n");
    ASSERT_TRUE(std::regex_match(bytes, match, line)) << bytes;
    EXPECT_EQ(std::stoul(match[11]), GetCurrentProcessId());
    // The time is this machine's local time now, and the offset is the one
    // between local time and UTC now.
    FILETIME local = {};
    FileTimeToLocalFileTime(&before, &local);
    SYSTEMTIME expected = {};
    FileTimeToSystemTime(&local, &expected);
    EXPECT_EQ(std::stoi(match[1]), expected.wYear);
    EXPECT_EQ(std::stoi(match[2]), expected.wMonth);
    EXPECT_EQ(std::stoi(match[3]), expected.wDay);
    const long long offsetMinutes =
        (static_cast<long long>((static_cast<unsigned long long>(local.dwHighDateTime) << 32) | local.dwLowDateTime) -
         static_cast<long long>((static_cast<unsigned long long>(before.dwHighDateTime) << 32) | before.dwLowDateTime)) /
        600000000LL;
    const long long written = (match[8] == "-" ? -1 : 1) * (std::stoll(match[9]) * 60 + std::stoll(match[10]));
    EXPECT_EQ(written, offsetMinutes);
    const int secondsOfDay = std::stoi(match[4]) * 3600 + std::stoi(match[5]) * 60 + std::stoi(match[6]);
    const int expectedSeconds = expected.wHour * 3600 + expected.wMinute * 60 + expected.wSecond;
    EXPECT_LE(std::abs(secondsOfDay - expectedSeconds), 5);
    // Nothing of the log stays open between events.
    EXPECT_FALSE(zvr_test::IsHeldOpen(LogFile()));
}

TEST_F(LogFileTest, EventsAppendAndAReaderMayKeepTheFileOpenOrDeleteIt) {
    SetUserLevel(kLogDefault);
    ZvrLog(kLogDefault, "first");
    {
        // A viewer that shares the file the way the log does.
        CFileHandle viewer(CreateFileW(LogFile().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(viewer);
        ZvrLog(kLogDefault, "second");
    }
    EXPECT_EQ(EventsIn(LogFile()), (std::vector<std::string>{"INFO first", "INFO second"}));
    // Deleted while the host runs: the next event starts a new file.
    ASSERT_TRUE(DeleteFileW(LogFile().c_str()));
    ZvrLog(kLogDefault, "third");
    EXPECT_EQ(EventsIn(LogFile()), (std::vector<std::string>{"INFO third"}));
}

TEST_F(LogFileTest, ALevelWritesItsOwnEventsAndThoseBelow) {
    struct Row {
        int level;
        std::vector<std::string> events;
    } rows[] = {
        {kLogOff, {}},
        {kLogErrors, {"ERROR e1"}},
        {kLogDefault, {"ERROR e1", "INFO e2"}},
        {kLogHostCalls, {"ERROR e1", "INFO e2", "HOST e3"}},
    };
    for (const Row& row : rows) {
        DeleteFileW(LogFile().c_str());
        SetUserLevel(row.level);
        ZvrLog(kLogErrors, "e1");
        ZvrLog(kLogDefault, "e2");
        ZvrLog(kLogHostCalls, "e3");
        EXPECT_EQ(EventsIn(LogFile()), row.events) << "level " << row.level;
        if (row.level == kLogOff) {
            // Off writes nothing and creates no folder.
            EXPECT_FALSE(zvr_test::fs::exists(LogFile().parent_path()));
        }
    }
}

// Rollover: at 1 MiB the log becomes .1.log and .1.log becomes .2.log; three
// files of at most 1 MiB and one line, every line whole, none lost between
// the three.
TEST_F(LogFileTest, RolloverKeepsThreeFilesOfAtMostOneMebibyteAndOneLine) {
    // Events written one by one, and host-call events written in batches
    // that the rollover splits between whole lines.
    struct Row {
        const char* name;
        int level;
        const char* word;
        size_t pad;
        int events;   // about 4 MiB: the oldest file has gone at least once
    } rows[] = {
        {"one event per write", kLogDefault, "INFO", 900, 4200},
        {"host calls in batches", kLogHostCalls, "HOST", 60, 40000},
    };
    for (const Row& row : rows) {
        const path folder = LogFile().parent_path();
        std::error_code error;
        zvr_test::fs::remove_all(folder, error);
        SetUserLevel(row.level);
        const std::string pad(row.pad, 'p');
        for (int n = 0; n < row.events; ++n)
            ZvrLog(row.level, "fill", {{"n", n}, {"pad", pad.c_str()}});
        ZvrLogFlush();
        std::vector<std::string> names;
        for (const auto& entry : zvr_test::fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"ZVR_ExcelAddin.1.log", "ZVR_ExcelAddin.2.log", "ZVR_ExcelAddin.log"}))
            << row.name;
        // The newest events in the log, the older ones in .1 and .2, in order
        // and without a gap.
        std::vector<long> numbers;
        size_t longestLine = 0;
        const std::regex shape(kLinePrefix + std::string(row.word) + " fill n=(\\d+) pad=p{" + std::to_string(row.pad) + "}");
        for (const char* name : {"ZVR_ExcelAddin.2.log", "ZVR_ExcelAddin.1.log", "ZVR_ExcelAddin.log"}) {
            const std::string bytes = zvr_test::ReadBytes(folder / name);
            const std::vector<std::string> lines = SplitLines(bytes);
            ASSERT_FALSE(lines.empty()) << row.name << ": " << name;
            ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << row.name << ": " << name << " ends inside a line";
            for (const std::string& line : lines) {
                std::smatch match;
                ASSERT_TRUE(std::regex_match(line, match, shape)) << row.name << ": " << name << ": " << line.substr(0, 80);
                numbers.push_back(std::stol(match[1]));
                longestLine = std::max(longestLine, line.size() + 2);
            }
            EXPECT_LE(bytes.size(), kLogRolloverBytes + longestLine) << row.name << ": " << name;
            if (std::string(name) != "ZVR_ExcelAddin.log") {
                EXPECT_GT(bytes.size(), kLogRolloverBytes - longestLine)
                    << row.name << ": " << name << " was rolled over before it was full";
            }
        }
        ASSERT_FALSE(numbers.empty()) << row.name;
        EXPECT_EQ(numbers.back(), row.events - 1) << row.name;
        for (size_t i = 1; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << row.name << ": a line lost or out of order after " << numbers[i - 1];
    }
}

// Host calls wait for the next event of another kind, a flush or 64 KiB of
// them; the order of the lines is the order of the events.
TEST_F(LogFileTest, HostCallsAreWrittenTogetherInTheirOrder) {
    SetUserLevel(kLogHostCalls);
    ZvrLog(kLogHostCalls, "host.call", {{"member", "Workbooks"}});
    ZvrLog(kLogHostCalls, "host.call", {{"member", "Count"}});
    EXPECT_FALSE(zvr_test::fs::exists(LogFile())) << "written before a batch was due";
    ZvrLog(kLogDefault, "command");
    EXPECT_EQ(SplitLines(zvr_test::ReadBytes(LogFile())).size(), 3u) << "the held host calls go with the next event";
    ZvrLog(kLogHostCalls, "host.call", {{"member", "Name"}});
    EXPECT_EQ(SplitLines(zvr_test::ReadBytes(LogFile())).size(), 3u) << "a host call is held again";
    // (EventsIn writes what is held first.)
    EXPECT_EQ(EventsIn(LogFile()), (std::vector<std::string>{"HOST host.call member=Workbooks", "HOST host.call member=Count",
                                                             "INFO command", "HOST host.call member=Name"}));
    // A held event waits as host calls do, in its place among them.
    DeleteFileW(LogFile().c_str());
    SetUserLevel(kLogDefault);
    ZvrLogHold(kLogDefault, "startup", {{"ms", 12}});
    ZvrLogHold(kLogHostCalls, "not.at.this.level");
    EXPECT_FALSE(zvr_test::fs::exists(LogFile())) << "a held event was written at once";
    ZvrLog(kLogErrors, "convertor.load");
    EXPECT_EQ(EventsIn(LogFile()), (std::vector<std::string>{"INFO startup ms=12", "ERROR convertor.load"}));
    SetUserLevel(kLogHostCalls);
    // 64 KiB of them go without waiting.
    DeleteFileW(LogFile().c_str());
    const std::string pad(1000, 'q');
    int n = 0;
    while (!zvr_test::fs::exists(LogFile()) && n < 200)
        ZvrLog(kLogHostCalls, "host.call", {{"n", n++}, {"pad", pad.c_str()}});
    EXPECT_GT(n, 60);
    EXPECT_LT(n, 70);
    ZvrLogFlush();
}

// Two processes appending 10,000 events each at the same time: 20,000 whole
// lines, each process's own in its order, across the rollover they cause.
TEST_F(LogFileTest, TwoProcessesWritingAtOnceLeaveEveryLineWhole) {
    SetUserLevel(kLogDefault);
    const int count = 10000;
    std::vector<CFileHandle> processes;
    for (const wchar_t* tag : {L"A", L"B"}) {
        std::wstring command = L"\"" + zvr_test::fs::path(ZVR_LOG_WRITER).wstring() + L"\" " +
                               std::to_wstring(count) + L" " + tag;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
            << GetLastError();
        CloseHandle(info.hThread);
        processes.emplace_back(info.hProcess);
    }
    for (const CFileHandle& process : processes) {
        ASSERT_EQ(WaitForSingleObject(process.get(), 300000), WAIT_OBJECT_0);
        DWORD exitCode = 1;
        GetExitCodeProcess(process.get(), &exitCode);
        EXPECT_EQ(exitCode, 0u);
    }
    std::map<std::string, std::vector<long>> byWriter;
    std::map<std::string, std::string> pidOf;
    size_t lines = 0;
    const std::regex shape(kLinePrefixWithPid + std::string("INFO test.line writer=([AB]) n=(\\d+) pad=abcdefghijklmnopqrstuvwxyz0123"));
    const path folder = LogFile().parent_path();
    for (const char* name : {"ZVR_ExcelAddin.2.log", "ZVR_ExcelAddin.1.log", "ZVR_ExcelAddin.log"}) {
        if (!zvr_test::fs::exists(folder / name))
            continue;
        const std::string bytes = zvr_test::ReadBytes(folder / name);
        ASSERT_TRUE(bytes.empty() || bytes.substr(bytes.size() - 2) == "\r\n") << name << " ends inside a line";
        for (const std::string& line : SplitLines(bytes)) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, shape)) << name << ": a broken line: " << line;
            byWriter[match[2]].push_back(std::stol(match[3]));
            // Each writer is one process: its pid is the same on all its lines.
            if (pidOf[match[2]].empty()) pidOf[match[2]] = match[1];
            EXPECT_EQ(pidOf[match[2]], match[1]);
            ++lines;
        }
    }
    EXPECT_EQ(lines, 2u * count);
    for (const char* writer : {"A", "B"}) {
        const std::vector<long>& numbers = byWriter[writer];
        ASSERT_EQ(numbers.size(), static_cast<size_t>(count)) << writer;
        for (long n = 0; n < count; ++n)
            ASSERT_EQ(numbers[n], n) << writer << " out of order or lost at " << n;
    }
    EXPECT_NE(pidOf["A"], pidOf["B"]);
}

// ---------------------------------------------------------------- hostile places
// Each row prepares a place where the log cannot be written. The event must
// return quietly, write nothing, change nothing already there and leave no
// handle open; the next event in a good place works again.
struct HostileRow {
    const char* name;
    // Prepares the place below root; returns LOCALAPPDATA to use. May keep a
    // handle open in *lock for the event's duration.
    std::wstring (*prepare)(const path& root, CFileHandle* lock);
    bool diskFull = false;
    bool readOnly = false;   // the file carries the read-only attribute
};

path LogBelow(const path& appData) {
    return appData / "Zarvo Software" / "Zarvo PDF Creator" / "Logs" / "ZVR_ExcelAddin.log";
}

void MakeFile(const path& file, const std::string& bytes) {
    zvr_test::fs::create_directories(file.parent_path());
    zvr_test::WriteBytes(file, bytes);
}

// A root below root whose log path has exactly `length` characters: folders
// of at most 100 characters added until it does.
path RootForLogPathLength(const path& root, size_t length) {
    const size_t suffix = LogBelow(path(L"r")).wstring().size() - 1;
    std::wstring result = root.wstring();
    size_t need = length - suffix - result.size();   // characters to add, each part "\" and a name
    EXPECT_GE(need, 2u);
    while (need >= 2) {
        size_t part = std::min<size_t>(need, 101);
        if (need - part == 1) --part;   // never leave one character: a part needs a name
        result += L"\\" + std::wstring(part - 1, L'd');
        need -= part;
    }
    return path(result);
}

const std::string kOldBytes = "2020-01-01T00:00:00.000+00:00 1 INFO before\r\n";

const HostileRow kHostileRows[] = {
    {"the Logs folder cannot be created (a file has its name)",
     [](const path& root, CFileHandle*) {
         MakeFile(root / "Zarvo Software" / "Zarvo PDF Creator" / "Logs", "not a folder");
         return root.wstring();
     }},
    {"the product's folder cannot be created (a file has its name)",
     [](const path& root, CFileHandle*) {
         MakeFile(root / "Zarvo Software", "not a folder");
         return root.wstring();
     }},
    {"the application-data folder is on a drive that does not exist",
     [](const path&, CFileHandle*) { return std::wstring(L"Q:\\no such drive"); }},
    {"the log is read-only",
     [](const path& root, CFileHandle*) {
         MakeFile(LogBelow(root), kOldBytes);
         SetFileAttributesW(LogBelow(root).c_str(), FILE_ATTRIBUTE_READONLY);
         return root.wstring();
     },
     false, true},
    {"the log is locked by another program",
     [](const path& root, CFileHandle* lock) {
         MakeFile(LogBelow(root), kOldBytes);
         lock->reset(CreateFileW(LogBelow(root).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
         return root.wstring();
     }},
    {"a viewer shares the log for reading only",
     [](const path& root, CFileHandle* lock) {
         MakeFile(LogBelow(root), kOldBytes);
         lock->reset(CreateFileW(LogBelow(root).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
         return root.wstring();
     }},
    {"a folder has the log's name",
     [](const path& root, CFileHandle*) {
         zvr_test::fs::create_directories(LogBelow(root));
         return root.wstring();
     }},
    {"the disk is full",
     [](const path& root, CFileHandle*) {
         MakeFile(LogBelow(root), kOldBytes);
         return root.wstring();
     },
     true},
    {"the log's path is one character too long for the oldest file's name",
     [](const path& root, CFileHandle*) {
         // .2.log is two characters longer than the log: at 258 it has 260.
         const path deep = RootForLogPathLength(root, MAX_PATH - 2);
         zvr_test::fs::create_directories(deep);
         return deep.wstring();
     }},
    {"the application-data folder's name is longer than a path",
     [](const path& root, CFileHandle*) { return std::wstring(MAX_PATH + 10, L'x'); }},
};

class LogHostileTest : public CLogFixture {};

TEST_F(LogHostileTest, EachPlaceWhereTheLogCannotBeWrittenStopsOnlyThatEvent) {
    SetUserLevel(kLogHostCalls);
    int index = 0;
    for (const HostileRow& row : kHostileRows) {
        const path root = Root() / ("hostile" + std::to_string(++index));
        zvr_test::fs::create_directories(root);
        CFileHandle lock;
        const std::wstring appData = row.prepare(root, &lock);
        ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", appData.c_str())) << row.name;
        const path log = LogBelow(path(appData));
        const bool existed = zvr_test::fs::exists(log) && !zvr_test::fs::is_directory(log);
        if (row.readOnly) {
            // Wine maps the attribute to the file's mode bits, which a process
            // run by root may write all the same; Windows refuses the open.
            CFileHandle probe(CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
            if (probe) {
                probe.reset();
                std::printf("skipped row \"%s\": this system lets a read-only file be written\n", row.name);
                SetFileAttributesW(log.c_str(), FILE_ATTRIBUTE_NORMAL);
                continue;
            }
        }
        DWORD handlesBefore = 0;
        const bool counted = GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
        {
            std::unique_ptr<zvr_test::CDiskFull> full;
            if (row.diskFull) {
                full = std::make_unique<zvr_test::CDiskFull>(0);
                ASSERT_TRUE(full->Armed()) << row.name;
            }
            ZvrLog(kLogErrors, "convert.failed", {{"path", L"C:\\data\\a b.xlsx"}, CLogField::Hex("hr", 0x80040204UL)});
            ZvrLog(kLogHostCalls, "host", {{"member", "Workbooks"}});
            ZvrLogFlush();
        }
        DWORD handlesAfter = 0;
        if (counted && GetProcessHandleCount(GetCurrentProcess(), &handlesAfter)) {
            EXPECT_EQ(handlesAfter, handlesBefore) << row.name << ": a handle stayed open";
        }
        lock.reset();
        if (existed) {
            SetFileAttributesW(log.c_str(), FILE_ATTRIBUTE_NORMAL);
            EXPECT_EQ(zvr_test::ReadBytes(log), kOldBytes) << row.name;
            EXPECT_FALSE(zvr_test::IsHeldOpen(log)) << row.name;
        } else if (!zvr_test::fs::is_directory(log)) {
            std::error_code error;
            EXPECT_FALSE(zvr_test::fs::exists(log, error)) << row.name;
        }
    }
    // A good place again: logging resumes at once.
    SetEnvironmentVariableW(L"LOCALAPPDATA", Root().c_str());
    ZvrLog(kLogDefault, "again");
    EXPECT_EQ(EventsIn(LogFile()), (std::vector<std::string>{"INFO again"}));
}

TEST_F(LogHostileTest, APathAtTheLimitStillLogs) {
    SetUserLevel(kLogDefault);
    // At 257 characters .2.log has 259, the most a path holds.
    const path deep = RootForLogPathLength(Root(), MAX_PATH - 3);
    ASSERT_EQ(LogBelow(deep).wstring().size(), static_cast<size_t>(MAX_PATH - 3));
    zvr_test::fs::create_directories(deep);
    SetEnvironmentVariableW(L"LOCALAPPDATA", deep.c_str());
    EXPECT_EQ(ZvrLogPath(), LogBelow(deep).wstring());
    ZvrLog(kLogDefault, "deep");
    EXPECT_EQ(EventsIn(LogBelow(deep)), (std::vector<std::string>{"INFO deep"}));
    // One more character and nothing is written, and the path is not offered.
    const path deeper = RootForLogPathLength(Root() / "x", MAX_PATH - 2);
    ASSERT_EQ(LogBelow(deeper).wstring().size(), static_cast<size_t>(MAX_PATH - 2));
    zvr_test::fs::create_directories(deeper);
    SetEnvironmentVariableW(L"LOCALAPPDATA", deeper.c_str());
    EXPECT_EQ(ZvrLogPath(), L"");
    ZvrLog(kLogDefault, "deeper");
    EXPECT_FALSE(zvr_test::fs::exists(LogBelow(deeper)));
}

}  // namespace
