// addin_test_support.cpp - helpers of the add-in tests.
#include "addin_test_support.h"

#include <shlobj.h>

#include <cstdio>
#include <set>

#include "AddinModule.h"

bool ReadRibbonDocument(const std::wstring& xml, CReadRibbon* read, std::string* error) {
    std::wstring why;
    if (!ParseRibbonXml(xml, &read->root, &why)) {
        read->elements.clear();
        if (error) *error = Utf8(why);
        return false;
    }
    read->elements = ElementsInDocumentOrder(read->root);
    return true;
}

std::string CheckCustomUiRules(const CReadRibbon& read) {
    std::string problems;
    for (const std::wstring& breach : CheckRibbonRules(read.root)) problems += Utf8(breach) + "\n";
    if (read.root.name != L"customUI") problems += "root is " + Utf8(read.root.name) + ", not an unprefixed customUI\n";
    if (AttributeText(read.root, L"xmlns") != L"http://schemas.microsoft.com/office/2006/01/customui")
        problems += "not the namespace of 2006/01\n";
    return problems;
}

std::wstring AttributeText(const CRibbonElement& e, const wchar_t* name, bool* found) {
    const std::wstring* value = e.Attribute(name);
    if (found) *found = value != nullptr;
    return value ? *value : std::wstring();
}

std::wstring CRegValue::Text() const {
    std::wstring t(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    while (!t.empty() && t.back() == L'\0') t.pop_back();
    return t;
}

DWORD CRegValue::Number() const {
    DWORD n = 0;
    if (data.size() == sizeof(DWORD)) memcpy(&n, data.data(), sizeof n);
    return n;
}

CRegValue ReadRegValue(HKEY root, const std::wstring& key, const wchar_t* name) {
    CRegValue value;
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return value;
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(k, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
        value.data.resize(bytes);
        if (RegQueryValueExW(k, name, nullptr, &type, value.data.data(), &bytes) == ERROR_SUCCESS) {
            value.exists = true;
            value.type = type;
            value.data.resize(bytes);
        }
    }
    RegCloseKey(k);
    return value;
}

bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

DWORD SubkeyCount(HKEY root, const std::wstring& key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
    DWORD n = 0;
    RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(k);
    return n;
}

void WriteRegText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text) {
    CRegValue v;
    v.exists = true;
    v.type = REG_SZ;
    const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
    v.data.assign(p, p + (text.size() + 1) * sizeof(wchar_t));
    WriteRegValue(root, key, name, v);
}

void WriteRegValue(HKEY root, const std::wstring& key, const wchar_t* name, const CRegValue& value) {
    HKEY k = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return;
    if (value.exists) {
        RegSetValueExW(k, name, 0, value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
    } else {
        RegDeleteValueW(k, name);
    }
    RegCloseKey(k);
}

void DeleteRegTree(HKEY root, const std::wstring& key) {
    RegDeleteTreeW(root, key.c_str());
    RegDeleteKeyW(root, key.c_str());
}

namespace {
void Snapshot(HKEY k, const std::wstring& path, std::vector<std::wstring>* out) {
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameLength = 16384, type = 0, bytes = 0;
        if (RegEnumValueW(k, i, name, &nameLength, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
        std::vector<BYTE> data(bytes);
        nameLength = 16384;
        RegEnumValueW(k, i, name, &nameLength, nullptr, &type, data.data(), &bytes);
        std::wstring line = path + L"|" + name + L"|" + std::to_wstring(type) + L"|";
        for (BYTE b : data) {
            wchar_t hex[4];
            swprintf(hex, 4, L"%02x", b);
            line += hex;
        }
        out->push_back(line);
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(k, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out->push_back(path + L"\\" + name);
        HKEY child = nullptr;
        if (RegOpenKeyExW(k, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
            Snapshot(child, path + L"\\" + name, out);
            RegCloseKey(child);
        }
    }
}
}  // namespace

std::vector<std::wstring> SnapshotRegTree(HKEY root, const std::wstring& key) {
    std::vector<std::wstring> out;
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
    Snapshot(k, key, &out);
    RegCloseKey(k);
    return out;
}

std::wstring MakeTempFolder(const wchar_t* tag) {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    for (unsigned n = GetTickCount() ^ GetCurrentProcessId();; ++n) {
        std::wstring folder = std::wstring(base) + L"zvr_" + tag + L"_" + std::to_wstring(n);
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
    }
}

void RemoveFolder(const std::wstring& folder) {
    if (folder.empty()) return;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveFolder(path);
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

std::vector<std::wstring> FolderNames(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name != L"." && name != L"..") names.insert(name);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    return std::vector<std::wstring>(names.begin(), names.end());
}

bool ReadFileBytes(const std::wstring& path, std::string* bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes->clear();
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes->append(buffer, got);
    CloseHandle(file);
    return true;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::string Utf8Units(const std::wstring& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned long code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

bool SaveForXmllint(const std::wstring& folder, const std::wstring& name, const std::wstring& document) {
    CreateDirectoryW(folder.c_str(), nullptr);
    return WriteFileBytes(folder + L"\\" + name + L".xml", Utf8Units(document));
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

std::wstring FromUnixPath(const char* unixPath) {
    std::wstring path = L"Z:" + Wide(unixPath);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

long RunProgramTo(const std::wstring& commandLine, const std::wstring& outputFile, DWORD timeoutMs) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return -1;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    // Under a loaded Wine a process start is refused now and then; a second
    // try a moment later starts it. A start refused every time says why in
    // the output file, which the tests show.
    BOOL started = FALSE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) Sleep(250);
        std::wstring line = commandLine;
        started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        if (!started) error = GetLastError();
    }
    if (!started) {
        char reason[96];
        const int length = snprintf(reason, sizeof reason, "the program could not be started (error %lu)\n",
                                    static_cast<unsigned long>(error));
        DWORD written = 0;
        if (length > 0) WriteFile(out, reason, static_cast<DWORD>(length), &written, nullptr);
    }
    CloseHandle(out);
    if (!started) return -1;
    // A host that never ends (a dialog nobody answers) is ended here.
    if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

HRESULT CallRegistrationExport(const std::wstring& path, const char* name) {
    HMODULE dll = LoadLibraryW(path.c_str());
    if (!dll) return HRESULT_FROM_WIN32(GetLastError());
    auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    HRESULT hr = entry ? entry() : E_NOINTERFACE;
    FreeLibrary(dll);
    return hr;
}

std::wstring ExeFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.find_last_of(L"\\/"));
}

namespace {
std::wstring SettingsPath() {
    wchar_t appData[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE);
    std::wstring folder = std::wstring(appData) + L"\\Zarvo Software";
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\Zarvo PDF Creator";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\ZarvoBriskenAddinSetting.xml";
}
}  // namespace

CSettingsFileGuard::CSettingsFileGuard() : m_path(SettingsPath()) {
    m_had = ReadFileBytes(m_path, &m_bytes);
    DeleteFileW(m_path.c_str());
}

CSettingsFileGuard::~CSettingsFileGuard() {
    if (m_had) {
        WriteFileBytes(m_path, m_bytes);
    } else {
        DeleteFileW(m_path.c_str());
    }
}

// ---------------------------------------------------------------------------
// The add-in object hosted in this process.

std::string Hex(HRESULT hr) {
    char text[16];
    snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

IZvrExcelAddin* NewAddin() {
    IClassFactory* factory = nullptr;
    if (FAILED(ZvrGetClassObject(CLSID_ZvrExcelAddin, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        return nullptr;
    IZvrExcelAddin* addin = nullptr;
    factory->CreateInstance(nullptr, IID_IZvrExcelAddin, reinterpret_cast<void**>(&addin));
    factory->Release();
    return addin;
}

HRESULT ConnectAddin(IUnknown* addin, IDispatch* application, int connectMode) {
    _IDTExtensibility2* connection = Query<_IDTExtensibility2>(addin, __uuidof(_IDTExtensibility2));
    if (!connection) return E_NOINTERFACE;
    HRESULT hr = connection->OnConnection(application, static_cast<ext_ConnectMode>(connectMode), nullptr, nullptr);
    connection->Release();
    return hr;
}

HRESULT DisconnectAddin(IUnknown* addin, int removeMode) {
    _IDTExtensibility2* connection = Query<_IDTExtensibility2>(addin, __uuidof(_IDTExtensibility2));
    if (!connection) return E_NOINTERFACE;
    HRESULT hr = connection->OnDisconnection(static_cast<ext_DisconnectMode>(removeMode), nullptr);
    connection->Release();
    return hr;
}

CReportedOptions ReportedOptions(IZvrExcelAddin* addin) {
    auto reported = [](HRESULT hr, VARIANT_BOOL pressed) { return FAILED(hr) ? -1 : pressed != VARIANT_FALSE ? 1 : 0; };
    CReportedOptions options;
    VARIANT_BOOL pressed = VARIANT_FALSE;
    HRESULT hr = addin->OnClickCheckBoxLinkInit(nullptr, &pressed);
    options.link = reported(hr, pressed);
    hr = addin->OnClickCheckBoxBookmarkInit(nullptr, &pressed);
    options.bookmark = reported(hr, pressed);
    hr = addin->OnClickCheckBoxDocinfoInit(nullptr, &pressed);
    options.docInfo = reported(hr, pressed);
    return options;
}

std::string SettingsFileOf(int bookmark, int docInfo, int link) {
    return "<ZVCreatorData><Excel Bookmark=\"" + std::to_string(bookmark) + "\" DocInfo=\"" + std::to_string(docInfo) +
           "\" Link=\"" + std::to_string(link) + "\"/>\r\n</ZVCreatorData>\r\n";
}

HRESULT CNamedCall::Resolve(const wchar_t* name) {
    LPOLESTR n = const_cast<LPOLESTR>(name);
    return dispatch->GetIDsOfNames(IID_NULL, &n, 1, 0, &id);
}

HRESULT CNamedCall::Call(std::vector<VARIANT> args, VARIANT* result) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    UINT argError = 0;
    return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, &argError);
}

VARIANT DispatchArg(IDispatch* p) {
    VARIANT v;
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = p;
    return v;
}

VARIANT BoolArg(bool b) {
    VARIANT v;
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// ---------------------------------------------------------------------------
// What the stand-in Excel saw.

std::vector<CFakeCall> CallsOfKind(const CFakeExcel& fake, const wchar_t* key, const wchar_t* kind) {
    std::vector<CFakeCall> out;
    for (const CFakeCall& call : fake.CallsTo(key))
        if (call.kind == kind) out.push_back(call);
    return out;
}

long ReferencesOn(const CFakeExcel& fake, const std::wstring& object) {
    long count = 0;
    for (const CFakeReference& r : fake.References())
        if (r.object == object) count += r.count;
    return count;
}

int ConnectedSinks(const CFakeExcel& fake) {
    int sinks = 0;
    std::vector<CFakeControlInfo> controls;
    for (const CFakeBarInfo& bar : fake.CommandBars()) controls.insert(controls.end(), bar.controls.begin(), bar.controls.end());
    while (!controls.empty()) {
        CFakeControlInfo control = controls.back();
        controls.pop_back();
        sinks += control.sinks;
        controls.insert(controls.end(), control.controls.begin(), control.controls.end());
    }
    return sinks;
}

CRegValue RawValue(DWORD type, std::vector<BYTE> bytes) {
    CRegValue v;
    v.exists = true;
    v.type = type;
    v.data = std::move(bytes);
    return v;
}

CRegValue DwordValue(DWORD number) {
    const BYTE* p = reinterpret_cast<const BYTE*>(&number);
    return RawValue(REG_DWORD, std::vector<BYTE>(p, p + sizeof number));
}

CRegValue TextValue(const std::wstring& text) {
    const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
    return RawValue(REG_SZ, std::vector<BYTE>(p, p + (text.size() + 1) * sizeof(wchar_t)));
}
