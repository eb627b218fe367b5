// Log.cpp - the support log's lines, its level and its file.
#include "Log.h"

#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cwchar>

#include "Owners.h"

namespace {

// -1 until the level is first read.
std::atomic<int> g_level{-1};

const char kHexDigits[] = "0123456789ABCDEF";

void AppendPercent(std::string& line, unsigned char byte) {
    line += '%';
    line += kHexDigits[byte >> 4];
    line += kHexDigits[byte & 0x0F];
}

// Bytes that a value never holds as they are: they would end the line, end
// the quotes or make an escape ambiguous.
bool IsEscapedByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == '%' || byte == '"';
}

// Code points that some viewers take for line ends, beyond CR and LF.
bool IsLineSeparator(char32_t code) {
    return code == 0x85 || code == 0x2028 || code == 0x2029;
}

void AppendCodePoint(std::string& line, char32_t code) {
    char bytes[4];
    int count;
    if (code < 0x80) {
        bytes[0] = static_cast<char>(code);
        count = 1;
    } else if (code < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (code >> 6));
        bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
        count = 2;
    } else if (code < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (code >> 12));
        bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
        count = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | (code >> 18));
        bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
        count = 4;
    }
    const bool escaped = (count == 1 && IsEscapedByte(static_cast<unsigned char>(bytes[0]))) || IsLineSeparator(code);
    for (int i = 0; i < count; ++i) {
        if (escaped)
            AppendPercent(line, static_cast<unsigned char>(bytes[i]));
        else
            line += bytes[i];
    }
}

void AppendWideValue(std::string& line, const wchar_t* text) {
    if (!text) text = L"";
    size_t length = 0;
    bool quoted = text[0] == 0;
    while (text[length] != 0 && length < kLogValueLimit) {
        if (text[length] == L' ') quoted = true;
        ++length;
    }
    const bool cut = text[length] != 0;
    if (quoted) line += '"';
    for (size_t i = 0; i < length; ++i) {
        char32_t code = static_cast<char16_t>(text[i]);
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;   // half a pair (or a pair cut at the limit) is no character
        }
        AppendCodePoint(line, code);
    }
    if (cut) line += "...";
    if (quoted) line += '"';
}

void AppendNarrowValue(std::string& line, const char* text) {
    if (!text) text = "";
    size_t length = 0;
    bool quoted = text[0] == 0;
    while (text[length] != 0 && length < kLogValueLimit) {
        if (text[length] == ' ') quoted = true;
        ++length;
    }
    const bool cut = text[length] != 0;
    if (quoted) line += '"';
    for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (IsEscapedByte(byte))
            AppendPercent(line, byte);
        else
            line += static_cast<char>(byte);
    }
    if (cut) line += "...";
    if (quoted) line += '"';
}

const char* LevelWord(int level) {
    switch (level) {
    case kLogErrors: return "ERROR";
    case kLogHostCalls: return "HOST";
    default: return "INFO";
    }
}

// "2027-01-03T06:14:04.123+01:00 4711 ": the local time now with its offset
// from UTC, and the process id. Made once per millisecond: at level 3 many
// events share one.
unsigned long long g_prefixMillisecond = ~0ULL;
char g_prefix[64] = "";

void AppendPrefix(std::string& line) {
    FILETIME utc = {};
    GetSystemTimeAsFileTime(&utc);
    auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    const unsigned long long millisecond = ticks(utc) / 10000;
    if (millisecond != g_prefixMillisecond) {
        FILETIME local = {};
        if (!FileTimeToLocalFileTime(&utc, &local))
            local = utc;
        SYSTEMTIME time = {};
        FileTimeToSystemTime(&local, &time);
        // 100-nanosecond units to minutes, rounded: the offset is whole minutes.
        long long offset = (static_cast<long long>(ticks(local)) - static_cast<long long>(ticks(utc))) / 10000000;
        offset = (offset >= 0 ? offset + 30 : offset - 30) / 60;
        const char sign = offset < 0 ? '-' : '+';
        if (offset < 0) offset = -offset;
        std::snprintf(g_prefix, sizeof g_prefix, "%04u-%02u-%02uT%02u:%02u:%02u.%03u%c%02lld:%02lld %lu ", time.wYear,
                      time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds, sign,
                      offset / 60, offset % 60, static_cast<unsigned long>(GetCurrentProcessId()));
        g_prefixMillisecond = millisecond;
    }
    line += g_prefix;
}

// The local application-data folder without a trailing separator: the
// environment's LOCALAPPDATA (no call into the shell), else the shell's
// answer, asked once per process.
SRWLOCK g_shellFolderLock = SRWLOCK_INIT;
bool g_shellFolderAsked = false;
std::wstring g_shellFolder;

std::wstring LocalAppDataFolder() {
    wchar_t buffer[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    std::wstring folder;
    if (length > 0 && length < MAX_PATH) {
        folder.assign(buffer, length);
    } else if (length == 0) {
        AcquireSRWLockExclusive(&g_shellFolderLock);
        if (!g_shellFolderAsked) {
            g_shellFolderAsked = true;
            wchar_t shell[MAX_PATH] = {};
            if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, shell))) {
                shell[MAX_PATH - 1] = 0;
                g_shellFolder = shell;
            }
        }
        folder = g_shellFolder;
        ReleaseSRWLockExclusive(&g_shellFolderLock);
    }
    // A folder name longer than a path can be is no folder (length >= MAX_PATH).
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder;
}

const wchar_t kLogFolders[] = L"\\Zarvo Software\\Zarvo PDF Creator\\Logs";
const wchar_t kLogName[] = L"\\ZVR_ExcelAddin";

// The three files: the log, .1.log and .2.log, below folder.
struct CLogFiles {
    std::wstring folder;
    std::wstring current;
    std::wstring first;
    std::wstring second;
};

bool LogFiles(CLogFiles* files) {
    const std::wstring root = LocalAppDataFolder();
    if (root.empty())
        return false;
    files->folder = root + kLogFolders;
    const std::wstring stem = files->folder + kLogName;
    files->current = stem + L".log";
    files->first = stem + L".1.log";
    files->second = stem + L".2.log";
    // Every name, the longest included, must fit a path: a log that could not
    // roll over would grow without end.
    return files->second.size() < MAX_PATH;
}

void CreateLogFolders(const CLogFiles& files) {
    // Each level below the application-data folder, outermost first; a
    // failure shows when the file is opened again.
    for (size_t at = files.folder.size() - (sizeof kLogFolders / sizeof(wchar_t) - 1) + 1; at <= files.folder.size();
         ++at) {
        if (at == files.folder.size() || files.folder[at] == L'\\')
            CreateDirectoryW(files.folder.substr(0, at).c_str(), nullptr);
    }
}

CFileHandle OpenForAppend(const std::wstring& path) {
    // Append-only access: every write lands at the end of the file as it is
    // at that moment. Reading is asked for only so that the writers' lock
    // can be taken on the handle.
    return CFileHandle(CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The writers of one log take turns: an append at the end of the file is
// one step on Windows' own file systems, but two (find the end, write there)
// on others, where two processes' lines could overwrite each other. The turn
// is a byte-range lock on one byte far beyond any end the file can reach,
// so readers of the log never meet it. It is tried without blocking, and
// given up after half a second: a process stopped while holding it must not
// stop this one.
class CWritersLock {
public:
    explicit CWritersLock(HANDLE file) : m_file(file) {
        for (int attempt = 0; attempt < 500 && !m_held; ++attempt) {
            OVERLAPPED at = Where();
            m_held = LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != FALSE;
            if (!m_held)
                Sleep(attempt < 20 ? 0 : 1);
        }
    }
    ~CWritersLock() {
        if (m_held) {
            OVERLAPPED at = Where();
            UnlockFileEx(m_file, 0, 1, 0, &at);
        }
    }
    CWritersLock(const CWritersLock&) = delete;
    CWritersLock& operator=(const CWritersLock&) = delete;
    bool Held() const { return m_held; }

private:
    static OVERLAPPED Where() {
        OVERLAPPED at = {};
        at.OffsetHigh = 0x3FFFFFFF;
        return at;
    }
    HANDLE m_file;
    bool m_held = false;
};

bool WouldOverflow(unsigned long long size, size_t lineBytes) {
    return size > 0 && size + lineBytes > kLogRolloverBytes;
}

// Moves .1.log to .2.log and the log to .1.log, unless another process did
// so meanwhile: the processes of one session take turns through a named
// mutex, and the one whose turn it is looks at the size again.
void RollOver(const CLogFiles& files, size_t lineBytes) {
    CFileHandle turn(CreateMutexW(nullptr, FALSE, L"Local\\ZVR_ExcelAddin.log.rollover"));
    bool ownsTurn = false;
    if (turn) {
        const DWORD waited = WaitForSingleObject(turn.get(), 2000);
        ownsTurn = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        if (!ownsTurn)
            return;   // a process holding the turn this long is stuck: the file grows for now
    }
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (GetFileAttributesExW(files.current.c_str(), GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        if (WouldOverflow(size, lineBytes)) {
            MoveFileExW(files.first.c_str(), files.second.c_str(), MOVEFILE_REPLACE_EXISTING);
            MoveFileExW(files.current.c_str(), files.first.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    }
    if (ownsTurn)
        ReleaseMutex(turn.get());
}

// The end of the line that starts at `at` (after its CR LF).
size_t LineEnd(const std::string& bytes, size_t at) {
    const size_t end = bytes.find("\r\n", at);
    return end == std::string::npos ? bytes.size() : end + 2;
}

// Appends whole lines: as many as fit below the rollover size go in one
// write, the file rolls over before a line that would not fit (a line longer
// than the limit gets a file of its own).
void WriteLines(const std::string& bytes) {
    CLogFiles files;
    if (!LogFiles(&files))
        return;
    size_t at = 0;
    // Each round writes at least one line or gives up.
    for (int round = 0; at < bytes.size() && round < 64; ++round) {
        CFileHandle file = OpenForAppend(files.current);
        if (!file && GetLastError() == ERROR_PATH_NOT_FOUND) {
            CreateLogFolders(files);
            file = OpenForAppend(files.current);
        }
        if (!file)
            return;
        LARGE_INTEGER size = {};
        if (!GetFileSizeEx(file.get(), &size))
            size.QuadPart = 0;
        const size_t first = LineEnd(bytes, at) - at;
        if (WouldOverflow(static_cast<unsigned long long>(size.QuadPart), first)) {
            file.reset();
            RollOver(files, first);
            file = OpenForAppend(files.current);
            if (!file || !GetFileSizeEx(file.get(), &size))
                return;
        }
        const unsigned long long used = static_cast<unsigned long long>(size.QuadPart);
        size_t end = at + first;
        while (end < bytes.size()) {
            const size_t next = LineEnd(bytes, end);
            if (used + (next - at) > kLogRolloverBytes)
                break;
            end = next;
        }
        // One write of whole lines, while this process holds the writers'
        // lock. A write cut short (a full disk) is not retried: the rest would
        // land after another process's line.
        CWritersLock lock(file.get());
        if (!lock.Held())
            return;
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + at, static_cast<DWORD>(end - at), &written, nullptr) ||
            written != end - at)
            return;
        at = end;
    }
}

// Host calls at level 3 come thousands to a command, microseconds apart:
// their lines are kept here and written together, when this holds 64 KiB,
// with the next event of any other kind, at ZvrLogFlush and when the module
// unloads. Everything else is written at once.
SRWLOCK g_pendingLock = SRWLOCK_INIT;
std::string g_pending;
constexpr size_t kPendingLimit = 64 * 1024;

void WritePendingLocked() {
    if (g_pending.empty())
        return;
    std::string bytes;
    bytes.swap(g_pending);
    WriteLines(bytes);
}

// Writes what is pending when the module unloads.
struct CPendingAtUnload {
    ~CPendingAtUnload() { ZvrLogFlush(); }
} g_pendingAtUnload;

int UserLogLevel() {
    CRegistryKeyOwner key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLogLevelKeyPath, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return kLogDefault;
    DWORD level = kLogDefault;
    if (!ReadBoundedDword(key.get(), kLogLevelValue, kLogOff, kLogHostCalls, &level))
        return kLogDefault;
    return static_cast<int>(level);
}

}  // namespace

namespace {

// "<LEVEL> <event> name=value ...".
void AppendEvent(std::string& line, int level, const char* event, CLogFields fields) {
    line += LevelWord(level);
    line += ' ';
    AppendNarrowValue(line, event);
    for (const CLogField& field : fields) {
        line += ' ';
        field.AppendTo(line);
    }
}

}  // namespace

void CLogField::AppendTo(std::string& line) const {
    line += m_name;
    line += '=';
    char buffer[32];
    switch (m_kind) {
    case kWide:
        AppendWideValue(line, m_wide);
        break;
    case kNarrow:
        AppendNarrowValue(line, m_narrow);
        break;
    case kNumber:
        std::snprintf(buffer, sizeof buffer, "%lld", m_number);
        line += buffer;
        break;
    case kHex:
        std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(m_number & 0xFFFFFFFF));
        line += buffer;
        break;
    }
}

std::string ZvrLogFormat(int level, const char* event, CLogFields fields) {
    std::string line;
    line.reserve(128);
    AppendEvent(line, level, event, fields);
    return line;
}

void ZvrLogReadLevel(const CPolicies& policies) {
    g_level = policies.LogLevel() >= 0 ? policies.LogLevel() : UserLogLevel();
}

void ZvrLogReadLevel() {
    ZvrLogReadLevel(ReadPolicies());
}

int ZvrLogLevel() {
    if (g_level < 0)
        ZvrLogReadLevel();
    return g_level;
}

bool ZvrLogWants(int level) {
    return level >= kLogErrors && level <= ZvrLogLevel();
}

namespace {

void Record(int level, const char* event, CLogFields fields, bool hold) {
    if (!ZvrLogWants(level))
        return;
    // Nothing that fails here may reach the caller, an allocation included.
    AcquireSRWLockExclusive(&g_pendingLock);
    try {
        if (g_pending.capacity() == 0)
            g_pending.reserve(level == kLogHostCalls ? kPendingLimit + 4096 : 256);
        AppendPrefix(g_pending);
        AppendEvent(g_pending, level, event, fields);
        g_pending += "\r\n";
        if ((!hold && level != kLogHostCalls) || g_pending.size() >= kPendingLimit)
            WritePendingLocked();
    } catch (...) {
        g_pending.clear();
    }
    ReleaseSRWLockExclusive(&g_pendingLock);
}

}  // namespace

void ZvrLog(int level, const char* event, CLogFields fields) {
    Record(level, event, fields, false);
}

void ZvrLogHold(int level, const char* event, CLogFields fields) {
    Record(level, event, fields, true);
}

void ZvrLogFlush() {
    AcquireSRWLockExclusive(&g_pendingLock);
    try {
        WritePendingLocked();
    } catch (...) {
        g_pending.clear();
    }
    ReleaseSRWLockExclusive(&g_pendingLock);
}

std::string ZvrLogFileVersion(const wchar_t* path) {
    try {
        DWORD ignored = 0;
        const DWORD size = path ? GetFileVersionInfoSizeW(path, &ignored) : 0;
        if (size == 0)
            return "none";
        std::string block(size, '\0');
        if (!GetFileVersionInfoW(path, 0, size, &block[0]))
            return "none";
        VS_FIXEDFILEINFO* info = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(&block[0], L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
            length < sizeof *info)
            return "none";
        char text[64];
        std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(info->dwFileVersionMS)),
                      static_cast<unsigned long>(LOWORD(info->dwFileVersionMS)),
                      static_cast<unsigned long>(HIWORD(info->dwFileVersionLS)),
                      static_cast<unsigned long>(LOWORD(info->dwFileVersionLS)));
        return text;
    } catch (...) {
        return "none";
    }
}

std::wstring ZvrLogPath() {
    try {
        CLogFiles files;
        if (!LogFiles(&files))
            return std::wstring();
        return files.current;
    } catch (...) {
        return std::wstring();
    }
}
