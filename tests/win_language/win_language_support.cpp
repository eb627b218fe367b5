/*
 * Lets the language tests change the registry and write files, and undoes both when the helper
 * objects go out of scope. CRegistrySnapshot records values and missing keys in Save and restores
 * them in its destructor, so Save has to come before the change it is meant to undo. CTempFolder
 * owns a directory of its own that its members fill and its destructor deletes. The remaining
 * functions write registry values, encode text, drain messages and report the resolution.
 */
#include "win_language_support.h"

#include <shellapi.h>

#include "Owners.h"

const wchar_t kTestUserLanguageKey[] = L"Software\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Preferences\\Languages";
const wchar_t kTestInstallKey[] = L"Software\\Wow6432Node\\Zarvo Software\\Zarvo BriskenPDF";

namespace {

bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

void DeleteTree(const std::wstring& path) {
    // SHFileOperation wants a list ending in two terminators.
    std::wstring from = path;
    // CTempFolder's path ends in a backslash; without it the path names the folder itself.
    while (!from.empty() && from.back() == L'\\')
        from.pop_back();
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // No prompt or error box may appear, since it would leave an unattended test run waiting.
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

}  // namespace

void CRegistrySnapshot::Save(HKEY root, const wchar_t* key, const wchar_t* value) {
    // The highest level of the key path that does not exist yet, if any.
    const std::wstring path = key;
    // Walks the path from the top: for A\\B\\C it tries A, A\\B and then, with at at npos, the
    // whole path. The first missing level is enough, because deleting it takes the levels below
    // along.
    for (size_t at = 0; at != std::wstring::npos;) {
        at = path.find(L'\\', at + 1);
        const std::wstring level = path.substr(0, at);
        if (!KeyExists(root, level)) {
            bool known = false;
            for (const CCreatedKey& created : m_createdKeys)
                known = known || (created.root == root && level.compare(0, created.key.size(), created.key) == 0);
            if (!known)
                m_createdKeys.push_back({root, level});
            break;
        }
    }
    CSavedValue saved = {root, key, value, false, 0, {}};
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &handle) == ERROR_SUCCESS) {
        DWORD size = 0;
        // The first query asks for the size alone, the second fetches the data. The value counts
        // as existing only when both succeed.
        if (RegQueryValueExW(handle, value, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
            saved.data.resize(size);
            if (RegQueryValueExW(handle, value, nullptr, &saved.type, saved.data.empty() ? nullptr : saved.data.data(),
                                 &size) == ERROR_SUCCESS) {
                saved.data.resize(size);
                saved.existed = true;
            }
        }
        RegCloseKey(handle);
    }
    m_values.push_back(saved);
}

CRegistrySnapshot::~CRegistrySnapshot() {
    // Newest first, so that with a value saved twice the oldest copy is written last and wins.
    for (auto it = m_values.rbegin(); it != m_values.rend(); ++it) {
        if (!it->existed) {
            DeleteRegistryValue(it->root, it->key.c_str(), it->value.c_str());
            continue;
        }
        HKEY handle = nullptr;
        // Creates rather than opens, because the test may have deleted the key together with its
        // value.
        if (RegCreateKeyExW(it->root, it->key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) ==
            ERROR_SUCCESS) {
            RegSetValueExW(handle, it->value.c_str(), 0, it->type, it->data.empty() ? nullptr : it->data.data(),
                           static_cast<DWORD>(it->data.size()));
            RegCloseKey(handle);
        }
    }
    // Keys that a test (or a read with create-if-missing) brought into being
    // go again, with everything below them.
    for (const CCreatedKey& created : m_createdKeys) {
        RegDeleteTreeW(created.root, created.key.c_str());
        RegDeleteKeyW(created.root, created.key.c_str());
    }
}

bool SetRegistryText(HKEY root, const wchar_t* key, const wchar_t* value, const std::wstring& text) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminator: "de" takes (2 + 1) * 2 = 6.
    const LONG result = RegSetValueExW(handle, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

bool SetRegistryDword(HKEY root, const wchar_t* key, const wchar_t* value, DWORD number) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result =
        RegSetValueExW(handle, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

void DeleteRegistryValue(HKEY root, const wchar_t* key, const wchar_t* value) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(handle, value);
    RegCloseKey(handle);
}

CTempFolder::CTempFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static LONG s_counter = 0;
    // Each attempt draws a new number, so a folder left behind under the same process id is passed
    // over. After 100 failures the path stays empty, which callers have to check.
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        std::wstring candidate = std::wstring(temp) + L"zvr_language_" + std::to_wstring(GetCurrentProcessId()) +
                                 L"_" + std::to_wstring(InterlockedIncrement(&s_counter)) + L"\\";
        if (CreateDirectoryW(candidate.c_str(), nullptr))
            m_path = candidate;
    }
}

CTempFolder::~CTempFolder() {
    if (!m_path.empty())
        DeleteTree(m_path);
}

bool CTempFolder::CreateFolder(const std::wstring& relative) const {
    std::wstring full = m_path;
    for (wchar_t unit : relative) {
        // Creates the part collected so far at each backslash. Results are ignored, as a level may
        // exist already; the attributes of the full path decide at the end.
        if (unit == L'\\')
            CreateDirectoryW(full.c_str(), nullptr);
        full.push_back(unit);
    }
    CreateDirectoryW(full.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(full.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CTempFolder::WriteFile(const std::wstring& relative, const std::string& bytes) const {
    const size_t slash = relative.rfind(L'\\');
    if (slash != std::wstring::npos && !CreateFolder(relative.substr(0, slash)))
        return false;
    const std::wstring full = m_path + relative;
    HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // The :: picks the Windows function over the member of the same name.
    const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

std::string Utf16FileBytes(const std::wstring& text) {
    // Starts with the little-endian byte order mark; each unit follows low byte first, so 0x00E4
    // becomes E4 00.
    std::string bytes = "\xFF\xFE";
    for (wchar_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
    }
    return bytes;
}

void PumpMessages() {
    MSG message;
    // Returns as soon as the queue is empty instead of waiting for another message.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

int ScreenLogPixels() {
    const CScreenDc screen(GetDC(nullptr));
    // Without a device context the result is 0, which matches no resolution a suite expects.
    return screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
}
