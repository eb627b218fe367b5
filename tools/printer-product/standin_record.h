// standin_record.h - what every stand-in component of the printer product
// shares: where its records go, how a call is written down, and the result
// codes a test chose for it.
//
// The records live in the product's install folder, named by the machine
// registry value the product itself installs:
//   HKLM\SOFTWARE\Wow6432Node\Zarvo Software\Zarvo BriskenPDF  InstallPath
//   <install folder>\calls.log     one UTF-8 line per call, appended
//   <install folder>\results.txt   key=value lines the test writes
// Without that value nothing is recorded and every result is the default.
#ifndef ZVR_TOOLS_STANDIN_RECORD_H
#define ZVR_TOOLS_STANDIN_RECORD_H

#include <windows.h>

#include <string>

namespace standin {

// The install folder from the registry, ending in '\'; empty when unset.
std::wstring ProductFolder();
// The roaming application-data folder + "Zarvo Software\Zarvo PDF Creator\".
std::wstring UserDataFolder();

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);
// A text in double quotes, with \\ \" \n \r \t and \xNN for other control
// characters; a null pointer is written as null.
std::string Quoted(const wchar_t* text);
std::string Quoted(const std::wstring& text);

// Appends "<component>: <line>\n" to calls.log in one write.
void Record(const char* component, const std::string& line);

// The value of key in results.txt (text after '='), or fallback.
std::string Result(const char* key, const std::string& fallback);
// The same as a 32-bit number (decimal, may be negative), or fallback.
int ResultNumber(const char* key, int fallback);

// Writes bytes to <install folder>\<name>, replacing it; false without a folder.
bool WriteProductFile(const wchar_t* name, const void* bytes, size_t size);

}  // namespace standin

#endif  // ZVR_TOOLS_STANDIN_RECORD_H
