// win_language_support.h - outside state for the language tests: registry
// values saved and restored, a temporary install folder, files written as
// exact bytes, messages pumped and the screen's resolution.
#ifndef ZVR_TESTS_WIN_LANGUAGE_SUPPORT_H
#define ZVR_TESTS_WIN_LANGUAGE_SUPPORT_H

#include <windows.h>

#include <string>
#include <vector>

extern const wchar_t kTestUserLanguageKey[];     // HKCU ...\Preferences\Languages
extern const wchar_t kTestInstallKey[];          // HKLM Software\Wow6432Node\Zarvo Software\Zarvo BriskenPDF

// Remembers registry values (and whether their keys existed) and puts them
// back when destroyed: values that were absent are deleted, keys that were
// absent are removed again with everything below them.
class CRegistrySnapshot {
public:
    CRegistrySnapshot() = default;
    CRegistrySnapshot(const CRegistrySnapshot&) = delete;
    CRegistrySnapshot& operator=(const CRegistrySnapshot&) = delete;
    ~CRegistrySnapshot();
    void Save(HKEY root, const wchar_t* key, const wchar_t* value);

private:
    struct CSavedValue {
        HKEY root;
        std::wstring key;
        std::wstring value;
        bool existed;
        DWORD type;
        std::vector<BYTE> data;
    };
    struct CCreatedKey {
        HKEY root;
        std::wstring key;   // the highest level that did not exist
    };
    std::vector<CSavedValue> m_values;
    std::vector<CCreatedKey> m_createdKeys;
};

bool SetRegistryText(HKEY root, const wchar_t* key, const wchar_t* value, const std::wstring& text);
bool SetRegistryDword(HKEY root, const wchar_t* key, const wchar_t* value, DWORD number);
void DeleteRegistryValue(HKEY root, const wchar_t* key, const wchar_t* value);

// A new, empty folder below the temporary folder (ending in '\'), removed
// with its contents when destroyed.
class CTempFolder {
public:
    CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    ~CTempFolder();
    const std::wstring& Path() const { return m_path; }
    // Writes bytes exactly to Path() + relative, creating its folders.
    bool WriteFile(const std::wstring& relative, const std::string& bytes) const;
    bool CreateFolder(const std::wstring& relative) const;

private:
    std::wstring m_path;
};

// UTF-16 little-endian bytes of a text, with a byte-order mark.
std::string Utf16FileBytes(const std::wstring& text);

// Dispatches every message waiting for this thread's windows.
void PumpMessages();
// The screen's dots per inch, as the prefix was made.
int ScreenLogPixels();

#endif  // ZVR_TESTS_WIN_LANGUAGE_SUPPORT_H
