// Log.h - the add-in's support log: one line per event in
// %LOCALAPPDATA%\Zarvo Software\Zarvo PDF Creator\Logs\ZVR_ExcelAddin.log.
//
// A line is UTF-8 (no byte-order mark) ending in CR LF:
//   <local time, ISO 8601 with milliseconds and UTC offset> <process id> <LEVEL> <event> name=value ...
//   2027-01-03T06:14:04.123+01:00 4711 INFO startup version=6.0.0.1001 excel=16.0
// LEVEL is ERROR (a failure, written from level 1), INFO (from level 2) or
// HOST (a host call, level 3 only). A value is written bare unless it is
// empty or holds a space; then it is enclosed in double quotes. In every
// value the bytes of '%', '"', the control characters U+0000-U+001F and
// U+007F and the line separators U+0085, U+2028 and U+2029 are written as
// %XX (two upper-case hex digits per UTF-8 byte), so a line is always one
// line and a value never ends its quotes early; a lone surrogate becomes
// U+FFFD. A value is cut after kLogValueLimit UTF-16 units and then ends in
// "...".
//
// Host-call events (level 3) come thousands to a command, microseconds
// apart: their lines are held in memory and written together, 64 KiB at a
// time, with the next event of another level, at ZvrLogFlush and when the
// module unloads; a crash can lose the last of them. All other events are
// written when they happen.
//
// At 1 MiB the file rolls over: .1.log becomes .2.log, the log becomes
// .1.log, the oldest goes. Each write opens the file, appends whole lines
// in one write and closes it again; the file is shared for reading, writing
// and deletion, so several processes append whole lines side by side and a
// user can open or delete the log while the host runs.
//
// Logging never disturbs its caller: a folder that cannot be created, a
// file that cannot be opened or written, a path too long or a registry
// value of any type or size stop logging for that one event, silently.
// Nothing here throws.
#ifndef ZVR_HOST_LOG_H
#define ZVR_HOST_LOG_H

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Policies.h"

enum EZvrLogLevel : int {
    kLogOff = 0,
    kLogErrors = 1,
    kLogDefault = 2,     // errors and one line per command outcome; the level when nothing is set
    kLogHostCalls = 3,   // everything, and each host call with its HRESULT
};

// The user's level: HKCU, the key the add-in keeps its range choice in.
constexpr wchar_t kLogLevelKeyPath[] = L"SOFTWARE\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Addin";
constexpr wchar_t kLogLevelValue[] = L"LogLevel";
constexpr size_t kLogRolloverBytes = 1024 * 1024;
constexpr size_t kLogValueLimit = 2048;

// One name=value field of an event. It only points at what it is given:
// build it in the call's argument list.
class CLogField {
public:
    CLogField(const char* name, const wchar_t* text) : m_name(name), m_kind(kWide), m_wide(text) {}
    CLogField(const char* name, const std::wstring& text) : m_name(name), m_kind(kWide), m_wide(text.c_str()) {}
    // Text that is UTF-8 already (ASCII names, version texts).
    CLogField(const char* name, const char* text) : m_name(name), m_kind(kNarrow), m_narrow(text) {}
    CLogField(const char* name, const std::string& text) : m_name(name), m_kind(kNarrow), m_narrow(text.c_str()) {}
    CLogField(const char* name, int number) : m_name(name), m_kind(kNumber), m_number(number) {}
    CLogField(const char* name, long number) : m_name(name), m_kind(kNumber), m_number(number) {}
    CLogField(const char* name, long long number) : m_name(name), m_kind(kNumber), m_number(number) {}
    CLogField(const char* name, unsigned long number) : m_name(name), m_kind(kNumber), m_number(static_cast<long long>(number)) {}
    CLogField(const char* name, unsigned long long number)
        : m_name(name), m_kind(kNumber), m_number(static_cast<long long>(number)) {}
    CLogField(const char* name, bool flag) : m_name(name), m_kind(kNarrow), m_narrow(flag ? "yes" : "no") {}
    // An HRESULT (or any 32-bit code) as 0x and eight hex digits.
    static CLogField Hex(const char* name, unsigned long code) {
        CLogField field(name, static_cast<long long>(code));
        field.m_kind = kHex;
        return field;
    }

    // Appends name=value to line as described above.
    void AppendTo(std::string& line) const;

private:
    enum EKind { kWide, kNarrow, kNumber, kHex };
    const char* m_name;
    EKind m_kind;
    const wchar_t* m_wide = nullptr;
    const char* m_narrow = nullptr;
    long long m_number = 0;
};

using CLogFields = std::initializer_list<CLogField>;

// Writes one event of level (kLogErrors, kLogDefault or kLogHostCalls) when
// the level in effect is at least that. event is a short ASCII name.
void ZvrLog(int level, const char* event, CLogFields fields = {});
// Whether an event of level would be written now (to skip building costly fields).
bool ZvrLogWants(int level);
// Writes the host-call lines still held (see above).
void ZvrLogFlush();
// As ZvrLog, but the line is held with the host calls' and written with
// them: for start-up, whose time is the host's start, where opening a file
// costs more than the rest of the add-in's work.
void ZvrLogHold(int level, const char* event, CLogFields fields = {});

// Reads the level in effect: the LogLevel policy when set, else the user's
// LogLevel (a REG_DWORD of four bytes, 0 to 3), else kLogDefault. Called at
// start-up and at the start of each command; until it is first called, the
// first event reads it. The overload takes policies already read.
void ZvrLogReadLevel();
void ZvrLogReadLevel(const CPolicies& policies);
int ZvrLogLevel();

// The log file's full path; empty when no local application-data folder is
// known. The folder is not created here.
std::wstring ZvrLogPath();

// The file version of a module or file ("6.0.0.1001") from its version
// resource; "none" when it has none or cannot be read.
std::string ZvrLogFileVersion(const wchar_t* path);

// The line of one event as it is written, without its time, process id and
// line end: "<LEVEL> <event> name=value ..." (for tests of the format).
std::string ZvrLogFormat(int level, const char* event, CLogFields fields);

#endif  // ZVR_HOST_LOG_H
