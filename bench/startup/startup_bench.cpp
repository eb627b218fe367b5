// startup_bench.cpp - what an add-in costs the host at start-up, under Wine:
// load the DLL, create the object through its class factory, OnConnection
// with a host that answers Version "16.0", GetCustomUI. Timed in one
// process with the system DLLs that the host has loaded before the clock
// starts, against an empty add-in with the same two interfaces, in
// alternating runs; prints medians, ratios to the empty add-in and to the
// floor (the empty add-in plus the least reading a translated ribbon
// document needs), the phases, and inside create the steps the add-in takes
// with the language file, as plain calls on the same file. A benchmark, not
// a test.
//
// Usage: zvr_startup_bench --addin DLL --empty DLL --install FOLDER [--runs N]
//                           [--hold FILE]
// The install folder receives two language files of 600 entries, one with
// the start-up's texts first (German), one with them last (French); the
// product's registry values are set for each configuration and put back at
// the end. With --hold, the add-in DLL is loaded once more after the runs
// and kept loaded from the moment FILE.loaded appears until FILE.done does
// (at most 20 s), so that the caller can look at how the process maps it.
#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "LanguageDocument.h"
#include "bench_host.h"
#include "zvcrt/zv_xml.h"

namespace {

const CLSID kProductClsid = {0x7DC507E4, 0xD97B, 0x41EA, {0x84, 0x3E, 0x3E, 0x78, 0x05, 0xEE, 0x4B, 0x41}};
const wchar_t kLanguagesKey[] = L"Software\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Preferences\\Languages";
const wchar_t kProductKey[] = L"Software\\Wow6432Node\\Zarvo Software\\Zarvo BriskenPDF";

// ---------------------------------------------------------------------------
// One start-up.

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The phases of one start-up, in order.
constexpr int kPhases = 4;
const char* const kPhaseNames[kPhases] = {"load", "create", "OnConnection", "GetCustomUI"};

struct CStartResult {
    bool ok = false;
    double milliseconds = 0;
    double phases[kPhases] = {};
    std::wstring document;
    bool unloaded = false;
};

// Load, create, connect, ask for the ribbon: timed. Then release, disconnect
// and unload: not timed.
CStartResult StartOnce(const std::wstring& dll, const CLSID& clsid, CBenchApplication& host) {
    CStartResult result;
    SAFEARRAY* custom = nullptr;
    LARGE_INTEGER start, end, marks[kPhases];
    QueryPerformanceCounter(&start);
    HMODULE module = LoadLibraryW(dll.c_str());
    QueryPerformanceCounter(&marks[0]);
    if (!module) return result;
    auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    IUnknown* addin = nullptr;
    IBenchAddinConnection* connection = nullptr;
    IBenchRibbonExtensibility* ribbon = nullptr;
    BSTR ribbonId = nullptr, xml = nullptr;
    bool ok = getClassObject && SUCCEEDED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) &&
              SUCCEEDED(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&addin))) &&
              SUCCEEDED(addin->QueryInterface(kBenchIidConnection, reinterpret_cast<void**>(&connection)));
    QueryPerformanceCounter(&marks[1]);
    ok = ok && SUCCEEDED(connection->OnConnection(&host, kBenchConnectStartup, nullptr, &custom));
    QueryPerformanceCounter(&marks[2]);
    ok = ok && SUCCEEDED(addin->QueryInterface(kBenchIidRibbon, reinterpret_cast<void**>(&ribbon)));
    if (ok) {
        ribbonId = SysAllocString(L"Microsoft.Excel.Workbook");
        ok = SUCCEEDED(ribbon->GetCustomUI(ribbonId, &xml)) && xml != nullptr;
    }
    QueryPerformanceCounter(&end);
    marks[3] = end;
    result.ok = ok;
    result.milliseconds = Milliseconds(start, end);
    for (int phase = 0; phase < kPhases; ++phase)
        result.phases[phase] = Milliseconds(phase == 0 ? start : marks[phase - 1], marks[phase]);
    if (xml) result.document.assign(xml, SysStringLen(xml));
    SysFreeString(xml);
    SysFreeString(ribbonId);
    if (connection) connection->OnDisconnection(1, &custom);
    if (ribbon) ribbon->Release();
    if (connection) connection->Release();
    if (addin) addin->Release();
    if (factory) factory->Release();
    FreeLibrary(module);
    // The next run must pay for the load again.
    HMODULE still = nullptr;
    result.unloaded = !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, dll.c_str(), &still);
    return result;
}

// The least that any add-in showing the language file's texts in its ribbon
// document does before that document exists, made as plain calls without an
// add-in: the language choice and the install folder read from the registry,
// one opening of each key, the language file's bytes read at once, and one
// attempt to open the settings file, whose path is known beforehand. No
// parsing, no host calls. Besides, not counted in it: the shell naming the
// application-data folder, which the add-in asks once per load.
struct CLeastReading {
    bool ok = false;
    double registry = 0, file = 0, settings = 0, shellFolder = 0;
};

CLeastReading LeastReadingOnce(const std::wstring& languageFile, const std::wstring& settingsFile,
                               std::vector<char>& bytes) {
    CLeastReading result;
    LARGE_INTEGER start, read, end;
    QueryPerformanceCounter(&start);
    bool ok = true;
    wchar_t text[260];
    DWORD size = sizeof text;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLanguagesKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        ok = RegQueryValueExW(key, L"nChooseLan", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS;
        size = sizeof text;
        ok = ok && RegQueryValueExW(key, L"langid", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS;
        RegCloseKey(key);
    } else {
        ok = false;
    }
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        size = sizeof text;
        ok = ok && RegQueryValueExW(key, L"InstallPath", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS;
        RegCloseKey(key);
    } else {
        ok = false;
    }
    QueryPerformanceCounter(&read);
    HANDLE file = CreateFileW(languageFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER length = {};
        DWORD got = 0;
        ok = ok && GetFileSizeEx(file, &length) && length.QuadPart > 0 &&
             static_cast<size_t>(length.QuadPart) <= bytes.size() &&
             ReadFile(file, bytes.data(), static_cast<DWORD>(length.QuadPart), &got, nullptr) &&
             got == static_cast<DWORD>(length.QuadPart);
        CloseHandle(file);
    } else {
        ok = false;
    }
    QueryPerformanceCounter(&end);
    LARGE_INTEGER opened, named;
    HANDLE settings = CreateFileW(settingsFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (settings != INVALID_HANDLE_VALUE) CloseHandle(settings);
    QueryPerformanceCounter(&opened);
    wchar_t folder[MAX_PATH] = {};
    ok = ok && SHGetSpecialFolderPathW(nullptr, folder, CSIDL_APPDATA, FALSE);
    QueryPerformanceCounter(&named);
    result.ok = ok;
    result.registry = Milliseconds(start, read);
    result.file = Milliseconds(read, end);
    result.settings = Milliseconds(end, opened);
    result.shellFolder = Milliseconds(opened, named);
    return result;
}

// ---------------------------------------------------------------------------
// Registry and files.

struct CSavedValue {
    HKEY root;
    std::wstring key, name;
    bool existed = false;
    DWORD type = 0;
    std::vector<BYTE> data{};
};

CSavedValue SaveValue(HKEY root, const wchar_t* key, const wchar_t* name) {
    CSavedValue saved{root, key, name};
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return saved;
    DWORD size = 0;
    if (RegQueryValueExW(handle, name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
        saved.data.resize(size);
        saved.existed = RegQueryValueExW(handle, name, nullptr, &saved.type, saved.data.data(), &size) == ERROR_SUCCESS;
        saved.data.resize(size);
    }
    RegCloseKey(handle);
    return saved;
}

void SetText(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& text) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS) return;
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

void DeleteValue(HKEY root, const wchar_t* key, const wchar_t* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) return;
    RegDeleteValueW(handle, name);
    RegCloseKey(handle);
}

void Restore(const CSavedValue& saved) {
    if (!saved.existed) {
        DeleteValue(saved.root, saved.key.c_str(), saved.name.c_str());
        return;
    }
    HKEY handle = nullptr;
    if (RegCreateKeyExW(saved.root, saved.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(handle, saved.name.c_str(), 0, saved.type, saved.data.data(), static_cast<DWORD>(saved.data.size()));
    RegCloseKey(handle);
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

// A German language file of 600 string entries (the ribbon's and the
// caption among them: first, or after all the others) and a dialog section,
// about the size of the product's own.
const int kStartupIds[] = {5109, 5112, 5113, 5114, 5115, 5117, 5118, 5119, 221, 5138};

std::string LanguageFile(bool startupTextsLast) {
    std::string startup, others;
    for (int id : kStartupIds)
        startup += "    <String id=\"" + std::to_string(id) + "\" text=\"Deutscher Text " + std::to_string(id) +
                   " f\xC3\xBCr das Men\xC3\xBC\"/>\r\n";
    const int count = static_cast<int>(sizeof kStartupIds / sizeof kStartupIds[0]);
    for (int id = 10000, entries = count; entries < 600; ++id, ++entries) {
        others += "    <String id=\"" + std::to_string(id) + "\" text=\"Meldung " + std::to_string(id) +
                  ": Die Datei konnte nicht gespeichert werden.\\nBitte versuchen Sie es erneut.\"/>\r\n";
    }
    std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<zvqLanguage>\r\n  <Strings>\r\n";
    file += startupTextsLast ? others + startup : startup + others;
    file += "  </Strings>\r\n  <Dialogs>\r\n    <Dialog id=\"218\" text=\"Bereich\">\r\n";
    for (int id = 200; id < 230; ++id)
        file += "      <Control id=\"" + std::to_string(id) + "\" text=\"Schaltfl\xC3\xA4" "che " + std::to_string(id) + "\"/>\r\n";
    file += "    </Dialog>\r\n  </Dialogs>\r\n</zvqLanguage>\r\n";
    return file;
}

// What the add-in's create does with the language file, step by step, as
// plain calls on the same file: open and read it into a new block, make the
// start-up's texts ready (the parse), look them up (the tables).
struct CLanguageSteps {
    bool ok = false;
    double read = 0, parse = 0, tables = 0, wholeParse = 0;
};

CLanguageSteps LanguageStepsOnce(const std::wstring& languageFile) {
    CLanguageSteps result;
    LARGE_INTEGER start, read, parsed, looked, whole;
    QueryPerformanceCounter(&start);
    HANDLE file = CreateFileW(languageFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return result;
    LARGE_INTEGER length = {};
    DWORD got = 0;
    char* data = nullptr;
    if (GetFileSizeEx(file, &length) && length.QuadPart > 0 && length.QuadPart < 0x7FFFFFFF)
        data = static_cast<char*>(ZV_Alloc(static_cast<size_t>(length.QuadPart)));
    const bool ok = data && ReadFile(file, data, static_cast<DWORD>(length.QuadPart), &got, nullptr) && got > 0;
    CloseHandle(file);
    QueryPerformanceCounter(&read);
    if (!ok) {
        ZV_Free(data);
        return result;
    }
    char* copy = static_cast<char*>(ZV_Alloc(got));
    if (copy) memcpy(copy, data, got);
    LARGE_INTEGER copied;
    QueryPerformanceCounter(&copied);
    CBL_LanguageDocument document;
    const int count = static_cast<int>(sizeof kStartupIds / sizeof kStartupIds[0]);
    document.Adopt(data, got, kStartupIds, count);
    result.ok = document.HasDocument();
    QueryPerformanceCounter(&parsed);
    for (int id : kStartupIds) result.ok = result.ok && !document.LookupString(id).IsEmpty();
    QueryPerformanceCounter(&looked);
    // For comparison: the parse of the whole file.
    CXML_ElementNode* root = copy ? CXML_ParseBuffer(copy, got) : nullptr;
    QueryPerformanceCounter(&whole);
    if (root) root->Destroy();
    ZV_Free(copy);
    result.read = Milliseconds(start, read);
    result.parse = Milliseconds(copied, parsed);
    result.tables = Milliseconds(parsed, looked);
    result.wholeParse = Milliseconds(looked, whole);
    return result;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * (values.size() - 1) + 0.5)];
}

struct CConfiguration {
    const char* name;
    std::wstring dll;
    CLSID clsid;
    int languageId;   // 0: no language file
    std::vector<double> times;
    std::vector<double> phases[kPhases];
    size_t documentLength = 0;
    bool translated = false;
    int failures = 0, stayedLoaded = 0;
};

// German: the start-up's texts first; French: the same file with them last.
constexpr int kEarlyLanguage = 49016, kLateLanguage = 49014;

void ChooseLanguage(int languageId) {
    if (languageId) {
        SetText(HKEY_CURRENT_USER, kLanguagesKey, L"nChooseLan", L"1");
        SetText(HKEY_CURRENT_USER, kLanguagesKey, L"langid", std::to_wstring(languageId));
    } else {
        SetText(HKEY_CURRENT_USER, kLanguagesKey, L"nChooseLan", L"0");
        DeleteValue(HKEY_CURRENT_USER, kLanguagesKey, L"langid");
        DeleteValue(HKEY_LOCAL_MACHINE, kProductKey, L"installLangid");
    }
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring addinDll, emptyDll, install, hold;
    int runs = 101;
    for (int i = 1; argv && i + 1 < argc; i += 2) {
        std::wstring option = argv[i];
        if (option == L"--addin") addinDll = argv[i + 1];
        else if (option == L"--empty") emptyDll = argv[i + 1];
        else if (option == L"--install") install = argv[i + 1];
        else if (option == L"--runs") runs = _wtoi(argv[i + 1]);
        else if (option == L"--hold") hold = argv[i + 1];
    }
    if (addinDll.empty() || emptyDll.empty() || install.empty() || runs < 1) {
        fprintf(stderr, "usage: zvr_startup_bench --addin DLL --empty DLL --install FOLDER [--runs N]\n");
        return 2;
    }
    if (install.back() != L'\\') install += L'\\';

    // What the host process has loaded before any add-in.
    for (const wchar_t* system : {L"user32.dll", L"gdi32.dll", L"advapi32.dll", L"shell32.dll", L"comctl32.dll",
                                  L"shlwapi.dll", L"comdlg32.dll", L"ole32.dll", L"oleaut32.dll"}) {
        if (!LoadLibraryW(system)) {
            fprintf(stderr, "cannot load %ls\n", system);
            return 3;
        }
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    CreateDirectoryW(install.c_str(), nullptr);
    CreateDirectoryW((install + L"Lang").c_str(), nullptr);
    CreateDirectoryW((install + L"Lang\\de_de").c_str(), nullptr);
    CreateDirectoryW((install + L"Lang\\fr_fr").c_str(), nullptr);
    const std::string language = LanguageFile(false);
    const std::wstring languageFile = install + L"Lang\\de_de\\zvqcreatorlang_de_de.xml";
    const std::wstring lateLanguageFile = install + L"Lang\\fr_fr\\zvqcreatorlang_fr_fr.xml";
    if (!WriteBytes(languageFile, language) || !WriteBytes(lateLanguageFile, LanguageFile(true))) {
        fprintf(stderr, "cannot write the language files below %ls\n", install.c_str());
        return 3;
    }
    const wchar_t kAddinKey[] = L"SOFTWARE\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Addin";
    std::vector<CSavedValue> saved = {
        SaveValue(HKEY_CURRENT_USER, kAddinKey, L"LogLevel"),
        SaveValue(HKEY_CURRENT_USER, kLanguagesKey, L"nChooseLan"),
        SaveValue(HKEY_CURRENT_USER, kLanguagesKey, L"langid"),
        SaveValue(HKEY_LOCAL_MACHINE, kProductKey, L"installLangid"),
        SaveValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath"),
    };
    SetText(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", install);

    std::vector<CConfiguration> configurations = {
        {"empty add-in", emptyDll, kBenchClsidEmptyAddin, 0, {}, {}},
        {"add-in, no language file", addinDll, kProductClsid, 0, {}, {}},
        {"empty add-in", emptyDll, kBenchClsidEmptyAddin, 0, {}, {}},
        {"add-in, 600-entry language file", addinDll, kProductClsid, kEarlyLanguage, {}, {}},
        {"empty add-in", emptyDll, kBenchClsidEmptyAddin, 0, {}, {}},
        {"  the same, start-up texts last", addinDll, kProductClsid, kLateLanguage, {}, {}},
    };
    CBenchApplication host;
    std::vector<char> languageBytes(language.size() + 1);
    std::vector<double> leastRegistry, leastFile, leastSettings, leastTotal, shellFolder;
    std::vector<double> stepRead[2], stepParse[2], stepTables[2], stepWhole[2];
    wchar_t appData[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE);
    const std::wstring settingsFile =
        std::wstring(appData) + L"\\Zarvo Software\\Zarvo PDF Creator\\ZarvoBriskenAddinSetting.xml";
    int leastFailures = 0, stepFailures = 0;
    std::wstring earlyDocument, lateDocument;
    const int warmUp = 5;
    for (int round = 0; round < warmUp + runs; ++round) {
        for (CConfiguration& c : configurations) {
            ChooseLanguage(c.languageId);
            CStartResult r = StartOnce(c.dll, c.clsid, host);
            if (!r.ok) ++c.failures;
            if (!r.unloaded) ++c.stayedLoaded;
            if (round < warmUp) continue;
            c.times.push_back(r.milliseconds);
            for (int phase = 0; phase < kPhases; ++phase) c.phases[phase].push_back(r.phases[phase]);
            c.documentLength = r.document.size();
            c.translated = r.document.find(L"Deutscher Text 5112") != std::wstring::npos;
            if (c.languageId == kEarlyLanguage) earlyDocument = r.document;
            if (c.languageId == kLateLanguage) lateDocument = r.document;
        }
        ChooseLanguage(kEarlyLanguage);
        const CLeastReading least = LeastReadingOnce(languageFile, settingsFile, languageBytes);
        if (!least.ok) ++leastFailures;
        for (int late = 0; late < 2; ++late) {
            const CLanguageSteps steps = LanguageStepsOnce(late ? lateLanguageFile : languageFile);
            if (!steps.ok) ++stepFailures;
            if (round < warmUp) continue;
            stepRead[late].push_back(steps.read);
            stepParse[late].push_back(steps.parse);
            stepTables[late].push_back(steps.tables);
            stepWhole[late].push_back(steps.wholeParse);
        }
        if (round < warmUp) continue;
        leastRegistry.push_back(least.registry);
        leastFile.push_back(least.file);
        leastSettings.push_back(least.settings);
        leastTotal.push_back(least.registry + least.file + least.settings);
        shellFolder.push_back(least.shellFolder);
    }
    // The support log's cost at start-up: the add-in with logging off and at
    // the default level, alternating, run for run.
    auto setLogLevel = [&](DWORD level) {
        HKEY handle = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kAddinKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
            ERROR_SUCCESS)
            return;
        RegSetValueExW(handle, L"LogLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), sizeof level);
        RegCloseKey(handle);
    };
    std::vector<double> logOff, logDefault;
    int logFailures = 0;
    ChooseLanguage(0);
    for (int round = 0; round < warmUp + runs; ++round) {
        for (DWORD level : {0u, 2u}) {
            setLogLevel(level);
            CStartResult r = StartOnce(addinDll, kProductClsid, host);
            if (!r.ok || !r.unloaded) ++logFailures;
            if (round < warmUp) continue;
            (level == 0 ? logOff : logDefault).push_back(r.milliseconds);
        }
    }
    for (const CSavedValue& value : saved) Restore(value);

    std::vector<double> empty;
    for (size_t i = 0; i < configurations.size(); i += 2)
        empty.insert(empty.end(), configurations[i].times.begin(), configurations[i].times.end());
    const double emptyMedian = Median(empty);
    const double least = Median(leastTotal);
    const double floor = emptyMedian + least;

    HANDLE file = CreateFileW(addinDll.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size = {};
    if (file != INVALID_HANDLE_VALUE) {
        GetFileSizeEx(file, &size);
        CloseHandle(file);
    }

    printf("start-up under Wine: load, create, OnConnection (Version 16.0), GetCustomUI; %d alternating runs each\n",
           runs);
    printf("add-in DLL: %lld bytes\n", static_cast<long long>(size.QuadPart));
    printf("%-34s %10s %10s %10s %8s %8s\n", "", "median ms", "p25 ms", "p75 ms", "ratio", "to floor");
    printf("%-34s %10.3f %10.3f %10.3f %8.2f\n", "empty add-in", emptyMedian, Quantile(empty, 0.25),
           Quantile(empty, 0.75), 1.0);
    int problems = 0;
    for (size_t i = 1; i < configurations.size(); i += 2) {
        const CConfiguration& c = configurations[i];
        printf("%-34s %10.3f %10.3f %10.3f %8.2f", c.name, Median(c.times), Quantile(c.times, 0.25),
               Quantile(c.times, 0.75), emptyMedian > 0 ? Median(c.times) / emptyMedian : 0);
        if (c.languageId) printf(" %8.2f", floor > 0 ? Median(c.times) / floor : 0);
        printf("\n%-34s document of %zu characters%s\n", "", c.documentLength,
               c.languageId ? (c.translated ? ", translated" : ", NOT TRANSLATED") : "");
        if ((c.languageId != 0) != c.translated) ++problems;
    }
    if (earlyDocument != lateDocument) {
        printf("the ribbon documents with the start-up texts first and last DIFFER\n");
        ++problems;
    }
    printf("floor: the empty add-in plus the least reading (below), %.3f ms; the goal is at most 1.10 of it\n",
           floor);
    printf("medians of the phases, ms:\n%-34s", "");
    for (const char* phase : kPhaseNames) printf(" %12s", phase);
    printf("\n");
    for (size_t i = 0; i < configurations.size(); ++i) {
        if (i > 0 && i % 2 == 0) continue;   // the empty add-in's further series
        const CConfiguration& c = configurations[i];
        printf("%-34s", c.name);
        for (int phase = 0; phase < kPhases; ++phase) printf(" %12.3f", Median(c.phases[phase]));
        printf("\n");
    }
    // Inside create: the steps the add-in takes with the language file, as
    // plain calls; the rest of create (the registry, the objects) is other.
    const double noFileCreate = Median(configurations[1].phases[1]);
    printf("inside create, with the language file, ms (steps as plain calls on the same file):\n");
    printf("%-34s %12s %12s %12s %12s %12s\n", "", "open, read", "parse", "tables", "other", "whole parse");
    for (int late = 0; late < 2; ++late) {
        const CConfiguration& c = configurations[late ? 5 : 3];
        const double read = Median(stepRead[late]), parse = Median(stepParse[late]), tables = Median(stepTables[late]);
        printf("%-34s %12.3f %12.3f %12.3f %12.3f %12.3f\n", late ? "  start-up texts last" : "  start-up texts first",
               read, parse, tables, Median(c.phases[1]) - read - parse - tables, Median(stepWhole[late]));
    }
    printf("%-34s %12s %12s %12s %12.3f   (create without a language file)\n", "", "", "", "", noFileCreate);
    // The empty add-in's start-up is its load, and the add-in's load costs
    // the same; so no add-in whose ribbon document carries the language
    // file's texts starts in less than the empty add-in plus this reading.
    printf("least reading before a translated ribbon document, as plain calls in %d alternating runs:\n", runs);
    printf("%-34s %10.3f ms (the language key and the install key, each opened once)\n", "  registry", Median(leastRegistry));
    printf("%-34s %10.3f ms (%zu bytes opened, read at once, closed)\n", "  language file", Median(leastFile),
           language.size());
    printf("%-34s %10.3f ms (one attempt to open it)\n", "  settings file", Median(leastSettings));
    printf("%-34s %10.3f ms: the empty add-in plus this reading is %.2f times the empty add-in,\n", "  together", least,
           emptyMedian > 0 ? floor / emptyMedian : 0);
    printf("%-34s before any parsing or host call\n", "");
    printf("%-34s %10.3f ms (not counted above)\n", "  the shell naming AppData", Median(shellFolder));
    printf("support log at start-up (no language file), %d alternating runs each:\n", runs);
    printf("%-34s %10.3f ms\n", "  LogLevel 0 (off)", Median(logOff));
    printf("%-34s %10.3f ms: %.3f times level 0 (the start-up line is held and written with the next event)\n",
           "  LogLevel 2 (the default)", Median(logDefault),
           Median(logOff) > 0 ? Median(logDefault) / Median(logOff) : 0);
    if (logFailures) {
        printf("support log runs: %d failed\n", logFailures);
        ++problems;
    }
    if (leastFailures || stepFailures) {
        printf("least reading: %d failed runs; language steps: %d failed runs\n", leastFailures, stepFailures);
        ++problems;
    }
    for (const CConfiguration& c : configurations) {
        if (c.failures || c.stayedLoaded) {
            printf("%s: %d failed runs, %d runs left the DLL loaded\n", c.name, c.failures, c.stayedLoaded);
            ++problems;
        }
    }
    fflush(stdout);
    if (!hold.empty()) {
        HMODULE held = LoadLibraryW(addinDll.c_str());
        WriteBytes(hold + L".loaded", "");
        for (int waited = 0; waited < 200 && GetFileAttributesW((hold + L".done").c_str()) == INVALID_FILE_ATTRIBUTES;
             ++waited)
            Sleep(100);
        if (held) FreeLibrary(held);
    }
    CoUninitialize();
    return problems ? 1 : 0;
}
