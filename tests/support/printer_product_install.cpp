// printer_product_install.cpp - the stand-in printer product's installer.
#include "printer_product_install.h"

#include <shlobj.h>
#include <tlhelp32.h>
#include <winspool.h>

#include <cwchar>

namespace printer_product {

const wchar_t kDriverName[] = L"Zarvo BriskenPDF Printer Driver";
const wchar_t kDefaultPrinterName[] = L"Zarvo BriskenPDF Printer";
const wchar_t kProfileName[] = L"ZarvoBriskenPrinterProfile.xml";
const wchar_t kSheetListName[] = L"fileaddin.txt";

namespace {

const wchar_t kProductKey[] = L"SOFTWARE\\Wow6432Node\\Zarvo Software\\Zarvo BriskenPDF";
const wchar_t kInstallPathValue[] = L"InstallPath";
const wchar_t kProfileCompanionName[] = L"ZarvoBriskenPrinterProfile_CS.xml";
const wchar_t kEnvironment[] = L"Windows x64";
const wchar_t kConfigLibrary[] = L"ZarvoBriskenPrinterUI_x64.dll";
const wchar_t kDataFile[] = L"ZarvoBriskenPrinter.ppd";
const wchar_t kRecorderProgram[] = L"pdf_open_recorder.exe";
const wchar_t kRecorderClass[] = L"ZvrStandIn.PdfOpenRecorder";
// How Wine's shell opens a folder.
const wchar_t kFolderCommand[] = L"Folder\\shell\\open\\command";

std::wstring WithSeparator(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return folder;
}

bool CreateFolderTree(const std::wstring& folder) {
    std::wstring path;
    for (size_t i = 0; i < folder.size(); ++i) {
        path += folder[i];
        if ((folder[i] == L'\\' || folder[i] == L'/' || i + 1 == folder.size()) && path.size() > 3) {
            if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(path.c_str(), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS)
                return false;
        }
    }
    return true;
}

void DeleteTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((WithSeparator(folder) + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = WithSeparator(folder) + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::string XmlAttribute(const std::wstring& value) {
    std::string out;
    for (char c : Narrow(value)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

bool SetDefaultValue(HKEY root, const std::wstring& path, const std::wstring& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool ReadDefaultValue(HKEY root, const std::wstring& path, std::wstring& value, bool& keyExists) {
    HKEY key = nullptr;
    keyExists = RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS;
    if (!keyExists) return false;
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    bool found = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
                 type == REG_SZ;
    RegCloseKey(key);
    value = found ? buffer : L"";
    return found;
}

// The spooler's folder of version-3 drivers for this environment, ending in '\'.
std::wstring DriverFolder() {
    wchar_t folder[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, const_cast<wchar_t*>(kEnvironment), 1, reinterpret_cast<BYTE*>(folder),
                                    sizeof folder, &needed))
        return std::wstring();
    std::wstring path = WithSeparator(folder) + L"3\\";
    CreateFolderTree(path);
    return path;
}

void DeleteDriverFiles() {
    std::wstring driverFolder = DriverFolder();
    if (driverFolder.empty()) return;
    DeleteFileW((driverFolder + kConfigLibrary).c_str());
    DeleteFileW((driverFolder + kDataFile).c_str());
}

}  // namespace

// Printers on the product's driver, in any letter case, still use the
// driver folder's files.
static bool AnyPrinterOnTheDriver() {
    for (const auto& printer : LocalPrinters())
        if (_wcsicmp(printer.second.c_str(), kDriverName) == 0) return true;
    return false;
}

std::wstring WindowsPath(const std::string& path) {
    std::wstring wide = Widen(path);
    if (!wide.empty() && wide[0] == L'/') {
        wide = L"Z:" + wide;
        for (wchar_t& c : wide)
            if (c == L'/') c = L'\\';
    }
    return wide;
}

std::wstring StandInFolder() {
#ifdef ZVR_PRINTER_PRODUCT_DIR
    return WithSeparator(WindowsPath(ZVR_PRINTER_PRODUCT_DIR));
#else
    return std::wstring();
#endif
}

std::wstring UserDataFolder() {
    wchar_t appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData)))
        return std::wstring();
    std::wstring folder = WithSeparator(appData) + L"Zarvo Software\\Zarvo PDF Creator\\";
    CreateFolderTree(folder);
    return folder;
}

std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

std::string ProfileBytes(const std::vector<ProfileEntry>& entries) {
    std::vector<std::wstring> sections;
    for (const ProfileEntry& entry : entries) {
        bool known = false;
        for (const std::wstring& section : sections) known = known || section == entry.section;
        if (!known) sections.push_back(entry.section);
    }
    if (sections.empty()) return "<ZVCreatorData/>\r\n";
    std::string out = "<ZVCreatorData>";
    for (const std::wstring& section : sections) {
        out += "<" + Narrow(section);
        for (const ProfileEntry& entry : entries)
            if (entry.section == section) out += " " + Narrow(entry.key) + "=\"" + XmlAttribute(entry.value) + "\"";
        out += "/>\r\n";
    }
    return out + "</ZVCreatorData>\r\n";
}

std::vector<std::pair<std::wstring, std::wstring>> LocalPrinters() {
    std::vector<std::pair<std::wstring, std::wstring>> printers;
    DWORD needed = 0, returned = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0) return printers;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned)) return printers;
    const auto* records = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        printers.emplace_back(records[i].pPrinterName ? records[i].pPrinterName : L"",
                              records[i].pDriverName ? records[i].pDriverName : L"");
    return printers;
}

DWORD AddPrinterOnDriver(const std::wstring& printer, const std::wstring& driver, const std::wstring& sourceFolder,
                         bool* driverAdded) {
    if (driverAdded) *driverAdded = false;
    std::wstring source = WithSeparator(sourceFolder.empty() ? StandInFolder() : sourceFolder);
    std::wstring config = source + kConfigLibrary;
    std::wstring data = source + kDataFile;
    if (GetFileAttributesW(data.c_str()) == INVALID_FILE_ATTRIBUTES &&
        !WriteFileBytes(data, "*PPD-Adobe: \"4.3\"\n*% Stand-in data file of the Zarvo BriskenPDF Printer Driver\n"))
        return GetLastError();
    // Wine's spooler records the files but copies only the driver itself:
    // the configuration library and the data file are put into the driver
    // folder here, where the spooler loads them from.
    std::wstring driverFolder = DriverFolder();
    if (driverFolder.empty()) return GetLastError();
    // A file already in place is left alone: the spooler may hold the
    // library loaded in this very process.
    for (const auto& file : {std::make_pair(config, driverFolder + kConfigLibrary),
                             std::make_pair(data, driverFolder + kDataFile)}) {
        if (ReadFileBytes(file.second) == ReadFileBytes(file.first)) continue;
        if (!CopyFileW(file.first.c_str(), file.second.c_str(), FALSE)) return GetLastError();
    }
    DRIVER_INFO_3W info = {};
    info.cVersion = 3;
    info.pName = const_cast<wchar_t*>(driver.c_str());
    info.pEnvironment = const_cast<wchar_t*>(kEnvironment);
    info.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
    info.pDataFile = const_cast<wchar_t*>(data.c_str());
    info.pConfigFile = const_cast<wchar_t*>(config.c_str());
    info.pDefaultDataType = const_cast<wchar_t*>(L"RAW");
    if (AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&info), APD_COPY_ALL_FILES)) {
        if (driverAdded) *driverAdded = true;
    } else if (GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED) {
        return GetLastError();
    }
    PRINTER_INFO_2W record = {};
    record.pPrinterName = const_cast<wchar_t*>(printer.c_str());
    record.pPortName = const_cast<wchar_t*>(L"FILE:");
    record.pDriverName = const_cast<wchar_t*>(driver.c_str());
    record.pPrintProcessor = const_cast<wchar_t*>(L"winprint");
    record.pDatatype = const_cast<wchar_t*>(L"RAW");
    record.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    for (int attempt = 0; attempt < 2; ++attempt) {
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&record));
        if (added) {
            ClosePrinter(added);
            return 0;
        }
        DWORD error = GetLastError();
        // A printer left behind by an earlier run is replaced.
        if (error != ERROR_PRINTER_ALREADY_EXISTS || attempt > 0) return error;
        DeletePrinterByName(printer);
    }
    return ERROR_PRINTER_ALREADY_EXISTS;
}

DWORD DeletePrinterByName(const std::wstring& printer) {
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), &handle, &defaults)) return GetLastError();
    DWORD error = DeletePrinter(handle) ? 0 : GetLastError();
    ClosePrinter(handle);
    return error;
}

namespace {
const wchar_t kPrintersKey[] = L"System\\CurrentControlSet\\Control\\Print\\Printers\\";
}

bool AddListedOnlyPrinter(const std::wstring& printer, const std::wstring& driver) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kPrintersKey + printer).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const std::pair<const wchar_t*, std::wstring> values[] = {
        {L"Name", printer}, {L"Printer Driver", driver}, {L"Print Processor", L"winprint"}, {L"Datatype", L"RAW"}};
    bool ok = true;
    for (const auto& value : values)
        ok = ok && RegSetValueExW(key, value.first, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.second.c_str()),
                                  static_cast<DWORD>((value.second.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

void RemoveListedOnlyPrinter(const std::wstring& printer) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kPrintersKey + printer).c_str());
}

void WaitForPdfRecorders() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, kRecorderProgram) != 0) continue;
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (!process) continue;
        WaitForSingleObject(process, 60000);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

CInstall::CInstall(const ProductSetup& setup, const std::wstring& sourceFolder) {
    m_ok = Install(setup, WithSeparator(sourceFolder.empty() ? StandInFolder() : sourceFolder));
    if (!m_ok) Remove();
}

CInstall::~CInstall() { Remove(); }

bool CInstall::Fail(const std::wstring& step, DWORD code) {
    m_error = step + L" failed with " + std::to_wstring(code);
    return false;
}

bool CInstall::Install(const ProductSetup& setup, const std::wstring& source) {
    if (setup.installFolder.empty()) return Fail(L"no install folder", ERROR_INVALID_PARAMETER);
    m_folder = WithSeparator(setup.installFolder);
    m_folderCreated = GetFileAttributesW(m_folder.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (!CreateFolderTree(m_folder)) return Fail(L"creating " + m_folder, GetLastError());

    // The components, each in its place.
    struct Component {
        std::wstring variant;
        std::vector<std::pair<std::wstring, std::wstring>> files;   // variant, source file
        std::wstring target;
    };
    const Component components[] = {
        {setup.convertor,
         {{L"full", L"Convertor_x64.dll"},
          {L"no-create", L"Convertor_x64_no_create.dll"},
          {L"no-destroy", L"Convertor_x64_no_destroy.dll"}},
         L"Plugins\\Creator\\x64\\Convertor_x64.dll"},
        {setup.plugin,
         {{L"full", L"ZarvoPrinterPlugin_x64.dll"}, {L"destroy-only", L"ZarvoPrinterPlugin_x64_destroy_only.dll"}},
         L"plugins\\ZarvoPrinterPlugin_x64.dll"},
    };
    for (const Component& component : components) {
        if (component.variant == L"none") continue;
        std::wstring file;
        for (const auto& choice : component.files)
            if (choice.first == component.variant) file = choice.second;
        if (file.empty()) return Fail(L"unknown variant " + component.variant, ERROR_INVALID_PARAMETER);
        std::wstring target = m_folder + component.target;
        CreateFolderTree(target.substr(0, target.find_last_of(L'\\')));
        if (!CopyFileW((source + file).c_str(), target.c_str(), FALSE)) return Fail(L"copying " + source + file, GetLastError());
    }
    if (setup.pdfRecorder &&
        !CopyFileW((source + kRecorderProgram).c_str(), (m_folder + kRecorderProgram).c_str(), FALSE))
        return Fail(L"copying the recorder", GetLastError());

    // The install path value, the earlier one kept for Remove().
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return Fail(L"opening the product key", GetLastError());
        DWORD size = 0;
        m_installPathExisted = RegQueryValueExW(key, kInstallPathValue, nullptr, &m_installPathType, nullptr, &size) == ERROR_SUCCESS;
        if (m_installPathExisted) {
            m_installPathBytes.resize(size);
            RegQueryValueExW(key, kInstallPathValue, nullptr, &m_installPathType,
                             reinterpret_cast<BYTE*>(&m_installPathBytes[0]), &size);
            m_installPathBytes.resize(size);
        }
        m_installPathSaved = true;
        std::wstring value = setup.installPathValue.empty() ? m_folder : setup.installPathValue;
        LONG status = RegSetValueExW(key, kInstallPathValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) return Fail(L"setting InstallPath", static_cast<DWORD>(status));
    }

    // Chosen results in place before anything runs (the spooler asks the
    // driver's configuration library when a printer is added).
    if (!SetResults(setup.results)) return Fail(L"writing results.txt", GetLastError());

    for (const std::wstring& printer : setup.printers) {
        bool driverAdded = false;
        DWORD error = AddPrinterOnDriver(printer, setup.driverName, source, &driverAdded);
        if (driverAdded) m_driversAdded.push_back(setup.driverName);
        if (error) return Fail(L"adding printer " + printer, error);
        m_printersAdded.push_back(printer);
    }

    // The profile; a companion file would be read in its place, so it goes
    // for the duration.
    std::wstring data = UserDataFolder();
    if (data.empty()) return Fail(L"finding the per-user folder", ERROR_PATH_NOT_FOUND);
    m_profile.existed = GetFileAttributesW((data + kProfileName).c_str()) != INVALID_FILE_ATTRIBUTES;
    m_profile.bytes = ReadFileBytes(data + kProfileName);
    m_profileCompanion.existed = GetFileAttributesW((data + kProfileCompanionName).c_str()) != INVALID_FILE_ATTRIBUTES;
    m_profileCompanion.bytes = ReadFileBytes(data + kProfileCompanionName);
    m_profileSaved = true;
    DeleteFileW((data + kProfileCompanionName).c_str());
    if (setup.writeProfile) {
        std::string bytes = setup.rawProfile.empty() ? ProfileBytes(setup.profile) : setup.rawProfile;
        if (!WriteFileBytes(data + kProfileName, bytes)) return Fail(L"writing the profile", GetLastError());
    } else {
        DeleteFileW((data + kProfileName).c_str());
    }

    if (setup.pdfRecorder) {
        bool keyExists = false;
        ReadDefaultValue(HKEY_CLASSES_ROOT, L".pdf", m_pdfDefault, keyExists);
        m_pdfKeyExisted = keyExists;
        m_associationSaved = true;
        std::wstring command = L"\"" + m_folder + kRecorderProgram + L"\" \"%1\"";
        if (!SetDefaultValue(HKEY_CLASSES_ROOT, L".pdf", kRecorderClass) ||
            !SetDefaultValue(HKEY_CLASSES_ROOT, std::wstring(kRecorderClass) + L"\\shell\\open\\command", command))
            return Fail(L"associating .pdf", GetLastError());
        HKEY folderClass = nullptr;
        m_folderClassExisted = RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Folder", 0, KEY_READ, &folderClass) == ERROR_SUCCESS;
        if (folderClass) RegCloseKey(folderClass);
        bool folderKeyExists = false;
        ReadDefaultValue(HKEY_CLASSES_ROOT, kFolderCommand, m_folderCommand, folderKeyExists);
        m_folderCommandExisted = folderKeyExists;
        if (!SetDefaultValue(HKEY_CLASSES_ROOT, kFolderCommand, command))
            return Fail(L"associating folders", GetLastError());
    }
    // The records start empty: what the install itself caused is not kept.
    DeleteFileW((m_folder + L"calls.log").c_str());
    DeleteFileW((m_folder + L"job.bin").c_str());
    return true;
}

void CInstall::Remove() {
    if (m_removed) return;
    m_removed = true;
    if (m_associationSaved) {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kRecorderClass);
        if (m_folderCommandExisted)
            SetDefaultValue(HKEY_CLASSES_ROOT, kFolderCommand, m_folderCommand);
        else
            RegDeleteTreeW(HKEY_CLASSES_ROOT, m_folderClassExisted ? L"Folder\\shell\\open" : L"Folder");
        if (!m_pdfKeyExisted)
            RegDeleteTreeW(HKEY_CLASSES_ROOT, L".pdf");
        else if (m_pdfDefault.empty()) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L".pdf", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                RegDeleteValueW(key, nullptr);
                RegCloseKey(key);
            }
        } else {
            SetDefaultValue(HKEY_CLASSES_ROOT, L".pdf", m_pdfDefault);
        }
    }
    if (m_profileSaved) {
        std::wstring data = UserDataFolder();
        const std::pair<const wchar_t*, const SavedFile*> files[] = {{kProfileName, &m_profile},
                                                                      {kProfileCompanionName, &m_profileCompanion}};
        for (const auto& file : files) {
            if (file.second->existed)
                WriteFileBytes(data + file.first, file.second->bytes);
            else
                DeleteFileW((data + file.first).c_str());
        }
    }
    for (auto printer = m_printersAdded.rbegin(); printer != m_printersAdded.rend(); ++printer) DeletePrinterByName(*printer);
    for (const std::wstring& driver : m_driversAdded)
        DeletePrinterDriverExW(nullptr, const_cast<wchar_t*>(kEnvironment), const_cast<wchar_t*>(driver.c_str()),
                               DPD_DELETE_UNUSED_FILES, 0);
    if (!m_driversAdded.empty() && !AnyPrinterOnTheDriver()) DeleteDriverFiles();
    if (m_installPathSaved) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            if (m_installPathExisted)
                RegSetValueExW(key, kInstallPathValue, 0, m_installPathType,
                               reinterpret_cast<const BYTE*>(m_installPathBytes.data()),
                               static_cast<DWORD>(m_installPathBytes.size()));
            else
                RegDeleteValueW(key, kInstallPathValue);
            RegCloseKey(key);
        }
    }
    if (m_folderCreated) {
        DeleteTree(m_folder);
    } else if (!m_folder.empty()) {
        // A folder that was there before keeps everything but what the
        // install put into it.
        for (const wchar_t* file : {L"Plugins\\Creator\\x64\\Convertor_x64.dll", L"plugins\\ZarvoPrinterPlugin_x64.dll",
                                    kRecorderProgram, L"calls.log", L"job.bin", L"results.txt"})
            DeleteFileW((m_folder + file).c_str());
        for (const wchar_t* folder : {L"Plugins\\Creator\\x64", L"Plugins\\Creator", L"Plugins"})
            RemoveDirectoryW((m_folder + folder).c_str());   // only when empty
    }
}

void RemoveProductState(const std::wstring& installFolder, const std::wstring& driver, bool pdfRecorder) {
    if (pdfRecorder) {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kRecorderClass);
        std::wstring value;
        bool keyExists = false;
        if (ReadDefaultValue(HKEY_CLASSES_ROOT, L".pdf", value, keyExists) && value == kRecorderClass)
            RegDeleteTreeW(HKEY_CLASSES_ROOT, L".pdf");
        if (ReadDefaultValue(HKEY_CLASSES_ROOT, kFolderCommand, value, keyExists) &&
            value.find(kRecorderProgram) != std::wstring::npos)
            RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Folder\\shell\\open");
    }
    std::wstring data = UserDataFolder();
    if (!data.empty()) DeleteFileW((data + kProfileName).c_str());
    if (DeletePrinterDriverExW(nullptr, const_cast<wchar_t*>(kEnvironment), const_cast<wchar_t*>(driver.c_str()),
                               DPD_DELETE_UNUSED_FILES, 0))
        DeleteDriverFiles();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, kInstallPathValue);
        RegCloseKey(key);
    }
    if (!installFolder.empty()) DeleteTree(installFolder);
}

std::vector<std::string> CInstall::CallLog() const {
    std::vector<std::string> lines;
    std::string all = ReadFileBytes(m_folder + L"calls.log");
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> CInstall::Calls(const char* component) const {
    std::vector<std::string> calls;
    std::string prefix = std::string(component) + ": ";
    for (const std::string& line : CallLog())
        if (line.compare(0, prefix.size(), prefix) == 0) calls.push_back(line.substr(prefix.size()));
    return calls;
}

std::vector<std::string> CInstall::Conversions() const {
    std::vector<std::string> converts;
    for (const std::string& call : Calls("convertor"))
        if (call.compare(0, 8, "Convert(") == 0) converts.push_back(call);
    return converts;
}

void CInstall::ClearCallLog() const { DeleteFileW((m_folder + L"calls.log").c_str()); }

std::string CInstall::LastJob() const { return ReadFileBytes(m_folder + L"job.bin"); }

bool CInstall::SetResults(const std::vector<std::pair<std::string, std::string>>& results) const {
    std::string text;
    for (const auto& result : results) text += result.first + "=" + result.second + "\n";
    return WriteFileBytes(m_folder + L"results.txt", text);
}

}  // namespace printer_product
