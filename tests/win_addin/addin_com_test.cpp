// addin_com_test.cpp - the add-in DLL as the host meets it: registered with
// regsvr32, created by ProgID through COM, its callbacks called by name
// through the registered type library, its ribbon document under language
// files (each in a fresh process), and unloaded when its last object goes.
#include <gtest/gtest.h>
#include <olectl.h>

#include <cctype>
#include <string>
#include <vector>

#include "AddinIds.h"
#include "addin_test_support.h"
#include "excel_ids.h"
#include "fake_excel.h"
#include "version.h"

namespace {

// Drives the built add-in DLL through its exports, COM and separate processes, and compares the
// registry, the process heaps and the ribbon document with expected tables. RegistrationTest
// remembers which server was registered before a test and puts it back afterwards; ComTest adds a
// new registration and a COM apartment on top. LanguageFileTest points three registry values at a
// temporary folder, lets a probe process write the ribbon document and restores the values. The
// tests write machine-wide keys, so they need the rights for that and disturb each other when run
// at the same time.
const wchar_t kClsidText[] = L"{7DC507E4-D97B-41EA-843E-3E7805EE4B41}";
const wchar_t kLibidText[] = L"{33C73CC1-36D3-4D51-984A-3A2C0824200F}";
const wchar_t kIidText[] = L"{2410C603-C2BC-4816-835A-127A8F882866}";
// The automation object's dual interface, registered with the type library.
const wchar_t kAutomationIidText[] = L"{B9D53468-2D21-4243-96A7-60D231BF22B5}";
const wchar_t kAddinsKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins";
const wchar_t kAddinKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins\\ZVR_ExcelAddin.ZvrExcelAddin";
const wchar_t kLanguagesKey[] = L"Software\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Preferences\\Languages";
const wchar_t kProductKey[] = L"Software\\Wow6432Node\\Zarvo Software\\Zarvo BriskenPDF";

std::wstring DllPath() { return FromUnixPath(ZVR_ADDIN_DLL); }

// Runs a program and waits; its exit code, or -1 when it cannot start.
long RunProgram(const std::wstring& commandLine) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line buffer, so it gets a modifiable copy and not
    // the caller's constant string.
    std::wstring line = commandLine;
    // With a null application name the program is taken from the start of the command line, which
    // is why callers put paths in quotes. No handles are inherited.
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    // The wait ends after 60 seconds even if the program still runs. The exit code read next is
    // then STILL_ACTIVE (259), so a caller that expects 0 fails instead of hanging. The program
    // itself is not ended.
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

// Leaves the class registered as it found it: a registration of another
// copy of the DLL is put back afterwards.
class RegistrationTest : public testing::Test {
protected:
    // Reads the registered server before the test changes anything. A missing value becomes an
    // empty string, which TearDown takes as nothing to restore.
    void SetUp() override {
        CRegValue server = ReadRegValue(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kClsidText + L"\\InprocServer32", nullptr);
        m_previous = server.exists ? server.Text() : std::wstring();
    }
    // Runs also after a fatal failure in SetUp or in the test body. The order matters: both copies
    // register the same class id, so unregistering the tested DLL last would remove the
    // registration just restored. A former server whose file is gone is not registered again.
    void TearDown() override {
        CallRegistrationExport(DllPath(), "DllUnregisterServer");
        if (!m_previous.empty() && FileExists(m_previous)) CallRegistrationExport(m_previous, "DllRegisterServer");
    }
    std::wstring m_previous;
};

// One registry value to compare. For REG_SZ the text member counts, for any other type the number;
// the member not used is only a filler. rootName exists for failure messages, since an HKEY has no
// readable name.
struct CExpectedValue {
    HKEY root;
    const wchar_t* rootName;
    std::wstring key;
    const wchar_t* value;   // null: the default value
    DWORD type;
    std::wstring text;
    DWORD number;
};

// The module path goes into two rows, InprocServer32 and the type library's win64 key, so the same
// table fits a copy of the DLL in another folder. It is also used the other way round: after
// unregistration each of its values must be missing.
std::vector<CExpectedValue> ExpectedRegistration(const std::wstring& module) {
    const std::wstring clsid = std::wstring(L"CLSID\\") + kClsidText;
    return {
        {HKEY_CLASSES_ROOT, L"HKCR", L"ZVR_ExcelAddin.ZvrExcelAddin.1", nullptr, REG_SZ, L"ZvrExcelAddin Class", 0},
        {HKEY_CLASSES_ROOT, L"HKCR", L"ZVR_ExcelAddin.ZvrExcelAddin.1\\CLSID", nullptr, REG_SZ, kClsidText, 0},
        {HKEY_CLASSES_ROOT, L"HKCR", L"ZVR_ExcelAddin.ZvrExcelAddin", nullptr, REG_SZ, L"ZvrExcelAddin Class", 0},
        {HKEY_CLASSES_ROOT, L"HKCR", L"ZVR_ExcelAddin.ZvrExcelAddin\\CLSID", nullptr, REG_SZ, kClsidText, 0},
        {HKEY_CLASSES_ROOT, L"HKCR", L"ZVR_ExcelAddin.ZvrExcelAddin\\CurVer", nullptr, REG_SZ,
         L"ZVR_ExcelAddin.ZvrExcelAddin.1", 0},
        {HKEY_CLASSES_ROOT, L"HKCR", clsid, nullptr, REG_SZ, L"ZvrExcelAddin Class", 0},
        {HKEY_CLASSES_ROOT, L"HKCR", clsid + L"\\ProgID", nullptr, REG_SZ, L"ZVR_ExcelAddin.ZvrExcelAddin.1", 0},
        {HKEY_CLASSES_ROOT, L"HKCR", clsid + L"\\VersionIndependentProgID", nullptr, REG_SZ,
         L"ZVR_ExcelAddin.ZvrExcelAddin", 0},
        {HKEY_CLASSES_ROOT, L"HKCR", clsid + L"\\InprocServer32", nullptr, REG_SZ, module, 0},
        {HKEY_CLASSES_ROOT, L"HKCR", clsid + L"\\InprocServer32", L"ThreadingModel", REG_SZ, L"Apartment", 0},
        {HKEY_CLASSES_ROOT, L"HKCR", clsid + L"\\TypeLib", nullptr, REG_SZ, kLibidText, 0},
        {HKEY_LOCAL_MACHINE, L"HKLM", kAddinKey, L"FriendlyName", REG_SZ, L"BriskenPDF Creator COM Addin", 0},
        {HKEY_LOCAL_MACHINE, L"HKLM", kAddinKey, L"Description", REG_SZ, L"BriskenPDF Creator COM Addin", 0},
        {HKEY_LOCAL_MACHINE, L"HKLM", kAddinKey, L"LoadBehavior", REG_DWORD, L"", 3},
        {HKEY_LOCAL_MACHINE, L"HKLM", kAddinKey, L"CommandLineSafe", REG_DWORD, L"", 0},
        {HKEY_CLASSES_ROOT, L"HKCR", std::wstring(L"TypeLib\\") + kLibidText + L"\\1.0", nullptr, REG_SZ,
         L"ZVR_ExcelAddin 1.0 Type Library", 0},
        {HKEY_CLASSES_ROOT, L"HKCR", std::wstring(L"TypeLib\\") + kLibidText + L"\\1.0\\409\\win64", nullptr, REG_SZ,
         module, 0},
        {HKEY_CLASSES_ROOT, L"HKCR", std::wstring(L"Interface\\") + kIidText, nullptr, REG_SZ, L"IZvrExcelAddin", 0},
        {HKEY_CLASSES_ROOT, L"HKCR", std::wstring(L"Interface\\") + kAutomationIidText, nullptr, REG_SZ,
         L"IZvrAutomation", 0},
        {HKEY_CLASSES_ROOT, L"HKCR", std::wstring(L"Interface\\") + kAutomationIidText + L"\\TypeLib", nullptr, REG_SZ,
         kLibidText, 0},
    };
}

// The ASSERT inside leaves only this helper, at the first missing value; the calling test goes on
// with its next statement. A wrong type or content is reported and the loop continues, so one run
// shows all of those up to a missing value.
void ExpectRegistered(const std::wstring& module) {
    for (const CExpectedValue& e : ExpectedRegistration(module)) {
        // Names the value in a failure, for example HKCR\CLSID\{...}\InprocServer32
        // ThreadingModel, with "(default)" where the value name is null.
        std::string where = Utf8(std::wstring(e.rootName) + L"\\" + e.key + L" " + (e.value ? e.value : L"(default)"));
        CRegValue v = ReadRegValue(e.root, e.key, e.value);
        ASSERT_TRUE(v.exists) << where;
        EXPECT_EQ(v.type, e.type) << where;
        if (e.type == REG_SZ) {
            EXPECT_EQ(v.Text(), e.text) << where;
        } else {
            EXPECT_EQ(v.Number(), e.number) << where;
        }
    }
    // Checked apart from the table because the table holds values, and for this entry the presence
    // of the key is what counts.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kClsidText + L"\\Programmable"));
}

TEST_F(RegistrationTest, RegsvrWritesEveryKeyAndValue) {
    // The /s switch keeps regsvr32 from showing message boxes; one of those would wait for a click
    // until RunProgram's time limit.
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s \"" + DllPath() + L"\""), 0);
    ExpectRegistered(DllPath());
    // The host's own interfaces are declared beside ours but not taken over.
    for (const wchar_t* hostInterface : {L"Interface\\{B65AD801-ABAF-11D0-BB8B-00A0C90F2744}\\TypeLib",
                                         L"Interface\\{000C0396-0000-0000-C000-000000000046}\\TypeLib"}) {
        // These interface keys belong to the system or the host and may be absent on a machine
        // without them. Only an existing one is compared, and its type library must not be ours.
        CRegValue lib = ReadRegValue(HKEY_CLASSES_ROOT, hostInterface, nullptr);
        if (lib.exists) { EXPECT_NE(lib.Text(), kLibidText) << Utf8(hostInterface); }
    }
}

TEST_F(RegistrationTest, ForceRemoveKeysAreWrittenAnew) {
    const std::wstring clsid = std::wstring(L"CLSID\\") + kClsidText;
    // Plants leftovers in three places: a subkey of the class, a subkey one level deeper below
    // Programmable, and a named value on the class key itself. Registration has to remove all
    // three, which merely writing over the known values would not do.
    WriteRegText(HKEY_CLASSES_ROOT, clsid + L"\\Stale", nullptr, L"left by an old version");
    WriteRegText(HKEY_CLASSES_ROOT, clsid + L"\\Programmable\\Old", nullptr, L"old");
    WriteRegText(HKEY_CLASSES_ROOT, clsid, L"OldValue", L"old");
    ASSERT_EQ(CallRegistrationExport(DllPath(), "DllRegisterServer"), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, clsid + L"\\Stale"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, clsid + L"\\Programmable\\Old"));
    EXPECT_FALSE(ReadRegValue(HKEY_CLASSES_ROOT, clsid, L"OldValue").exists);
    ExpectRegistered(DllPath());
    // Registering twice is harmless.
    ASSERT_EQ(CallRegistrationExport(DllPath(), "DllRegisterServer"), S_OK);
    // The second registration meets a complete set of keys instead of leftovers and must end in
    // the same state.
    ExpectRegistered(DllPath());
}

TEST_F(RegistrationTest, UnregistrationRemovesOursAndKeepsWhatOthersUse) {
    // A second add-in under the same parent key. While it exists, unregistration must take away
    // our key and leave the parent.
    const std::wstring other = std::wstring(kAddinsKey) + L"\\ZvrTest.OtherAddin";
    WriteRegText(HKEY_LOCAL_MACHINE, other, L"FriendlyName", L"another add-in");
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s \"" + DllPath() + L"\""), 0);
    ExpectRegistered(DllPath());
    ASSERT_EQ(RunProgram(L"regsvr32.exe /u /s \"" + DllPath() + L"\""), 0);
    // First every value of the table must be gone, then the loop below asks for the keys
    // themselves. A key left behind without values would pass the first check and fail the second.
    for (const CExpectedValue& e : ExpectedRegistration(DllPath())) {
        EXPECT_FALSE(ReadRegValue(e.root, e.key, e.value).exists)
            << Utf8(std::wstring(e.rootName) + L"\\" + e.key + L" " + (e.value ? e.value : L"(default)"));
    }
    for (const std::wstring& key : {std::wstring(L"ZVR_ExcelAddin.ZvrExcelAddin.1"),
                                    std::wstring(L"ZVR_ExcelAddin.ZvrExcelAddin"),
                                    std::wstring(L"CLSID\\") + kClsidText, std::wstring(L"TypeLib\\") + kLibidText,
                                    std::wstring(L"Interface\\") + kIidText,
                                    std::wstring(L"Interface\\") + kAutomationIidText}) {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << Utf8(key);
    }
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAddinKey));
    // The shared parent of all classes must survive the removal of our class key.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    EXPECT_EQ(ReadRegValue(HKEY_LOCAL_MACHINE, other, L"FriendlyName").Text(), L"another add-in")
        << "the Addins key holding another add-in stays";

    // Without the other add-in each parent on the way goes once it is empty;
    // Microsoft and Software stay.
    DeleteRegTree(HKEY_LOCAL_MACHINE, other);
    // Second round, now without the planted add-in, so that our key can be the last one below the
    // parents. The exports are called directly here instead of through regsvr32.
    ASSERT_EQ(CallRegistrationExport(DllPath(), "DllRegisterServer"), S_OK);
    ASSERT_EQ(CallRegistrationExport(DllPath(), "DllUnregisterServer"), S_OK);
    // Other software may use these parents on the test machine, so their absence cannot be
    // demanded. What is demanded is that a parent still present has at least one subkey; an empty
    // one should have been removed.
    for (const wchar_t* parent : {L"Software\\Microsoft\\Office\\Excel\\Addins", L"Software\\Microsoft\\Office\\Excel",
                                  L"Software\\Microsoft\\Office"}) {
        if (KeyExists(HKEY_LOCAL_MACHINE, parent)) {
            EXPECT_GT(SubkeyCount(HKEY_LOCAL_MACHINE, parent), 0u) << Utf8(parent) << " is kept only when in use";
        }
    }
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Microsoft"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software"));
}

TEST_F(RegistrationTest, AModulePathWithAQuoteIsWrittenExactly) {
    // The apostrophe in the folder name becomes part of the module path, so it must come through
    // unchanged in both places where the table expects that path.
    std::wstring folder = MakeTempFolder(L"it's");
    ASSERT_FALSE(folder.empty());
    std::wstring copy = folder + L"\\ZVR_ExcelAddin.dll";
    ASSERT_TRUE(CopyFileW(DllPath().c_str(), copy.c_str(), FALSE));
    ASSERT_EQ(CallRegistrationExport(copy, "DllRegisterServer"), S_OK);
    ExpectRegistered(copy);
    // The copy has to unregister itself while its file still exists, because the export is run
    // from that file; the folder is removed only after that.
    ASSERT_EQ(CallRegistrationExport(copy, "DllUnregisterServer"), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kClsidText));
    RemoveFolder(folder);
}

// A copy of the DLL at a full path of exactly length characters below
// folder; empty when the folders cannot be made.
std::wstring CopyDllToPathOfLength(const std::wstring& folder, size_t length) {
    const std::wstring file = L"\\ZVR_ExcelAddin.dll";
    // At least two characters must be left for one folder level, the backslash and a one-letter
    // name. The test also keeps the unsigned subtraction below from wrapping when the folder is
    // already too long.
    if (folder.size() + file.size() + 2 > length) return std::wstring();
    std::wstring deep = folder;
    // Worked example: a folder of 60 characters and a wanted length of 260 leave 260 - 60 - 19 =
    // 181, since the file part with its backslash has 19. The loop takes 41, 41, 41, 41 and 17
    // characters, which makes four names of 40 and one of 16, and ends at 0.
    size_t left = length - folder.size() - file.size();   // each folder level: '\' and its name
    while (left > 0) {
        size_t name = left - 1 > 40 ? 40 : left - 1;
        // Example: with 42 left a name of 40 would use 41 and leave 1, just a backslash. Shortened
        // to 39 it uses 40 and leaves 2, enough for a last name of one letter.
        if (left - 1 - name == 1) --name;   // never leave a level of 1 character: it has no room for a name
        deep += L"\\" + std::wstring(name, L'd');
        left -= name + 1;
        if (!CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) return std::wstring();
    }
    std::wstring copy = deep + file;
    // Comparing the size checks the arithmetic above before any test relies on it. The returned
    // path has no prefix; callers add it where they need it.
    if (copy.size() != length || !CopyFileW(DllPath().c_str(), (L"\\\\?\\" + copy).c_str(), FALSE)) return std::wstring();
    return copy;
}

TEST_F(RegistrationTest, AModulePathOfMaxPathOrMoreFailsAndWritesNothing) {
    // The rows sit on both sides of the limit: MAX_PATH is 260 and counts the terminator, so 259
    // characters fit and 260 do not. The third row, with 320, is well past it.
    struct Row {
        const char* name;
        size_t length;   // characters of the module's full path
        HRESULT expected;
    } rows[] = {
        {"259 characters: the longest path that fits", MAX_PATH - 1, S_OK},
        {"260 characters: no room for the terminator", MAX_PATH, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)},
        {"far beyond", MAX_PATH + 60, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)},
    };
    for (const Row& row : rows) {
        std::wstring folder = MakeTempFolder(L"long");
        ASSERT_FALSE(folder.empty());
        std::wstring copy = CopyDllToPathOfLength(folder, row.length);
        ASSERT_FALSE(copy.empty()) << row.name;
        // A path that fits is loaded as a host names it; a longer one needs
        // the long-path prefix.
        HMODULE dll = LoadLibraryW((row.length < MAX_PATH ? copy : L"\\\\?\\" + copy).c_str());
        // Whether a module can be loaded from so long a path depends on the system, not on the
        // DLL, so this ends as a skip and not as a failure. The skip leaves the test at once, and
        // the rows after it are not run either.
        if (!dll) {
            RemoveFolder(folder);
            GTEST_SKIP() << "this system cannot load a module from a path of " << copy.size() << " characters";
        }
        // The cast by way of void* keeps compilers from warning about a conversion between
        // unrelated function types. The same pattern is used for the other exports fetched in
        // these tests.
        auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
        ASSERT_NE(entry, nullptr);
        // Removes what an earlier registration may have left. Without this step the "nothing
        // written" checks below could find old keys and blame the call under test.
        CallRegistrationExport(DllPath(), "DllUnregisterServer");
        HRESULT hr = entry();
        EXPECT_EQ(hr, row.expected) << row.name << ": " << std::hex << hr;
        if (row.expected == S_OK) {
            CRegValue server =
                ReadRegValue(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kClsidText + L"\\InprocServer32", nullptr);
            // Only a comparison with the full path shows that nothing was cut; a shortened path
            // would still be an existing, non-empty value.
            EXPECT_EQ(server.Text(), copy) << row.name << ": the whole path, not cut";
            // Unregisters through the same loaded copy, so that the next row starts without the
            // entries of this one.
            auto unregister = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                reinterpret_cast<void*>(GetProcAddress(dll, "DllUnregisterServer")));
            ASSERT_NE(unregister, nullptr);
            EXPECT_EQ(unregister(), S_OK) << row.name;
        } else {
            // The call has to fail before its first write. A class key or an add-in key found here
            // would mean a registration left half done.
            EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kClsidText)) << row.name << ": nothing written";
            EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAddinKey)) << row.name << ": nothing written";
            auto unregister = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                reinterpret_cast<void*>(GetProcAddress(dll, "DllUnregisterServer")));
            ASSERT_NE(unregister, nullptr);
            EXPECT_EQ(unregister(), row.expected) << row.name << ": unregistration fails the same way";
        }
        // Windows does not delete the file of a loaded module, so the library must be released
        // before the file and its folders can go.
        FreeLibrary(dll);
        DeleteFileW((L"\\\\?\\" + copy).c_str());
        std::wstring deep = copy.substr(0, copy.find_last_of(L'\\'));
        // Removes the levels from the innermost outwards, because RemoveDirectoryW takes only
        // empty folders. Each step cuts the last path component, and the loop stops once the path
        // is no longer than the temporary folder, which is removed separately.
        for (std::wstring d = deep; d.size() > folder.size(); d = d.substr(0, d.find_last_of(L'\\')))
            RemoveDirectoryW((L"\\\\?\\" + d).c_str());
        RemoveFolder(folder);
    }
}

TEST(ModuleTest, ExportsAndVersionInformation) {
    HMODULE dll = LoadLibraryW(DllPath().c_str());
    ASSERT_NE(dll, nullptr);
    for (const char* name : {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(GetProcAddress(dll, name), nullptr) << name;
    auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    // Starts as a non-null value so that the check below proves the export cleared it. COM
    // requires the out pointer to be null when a class object cannot be given.
    void* p = reinterpret_cast<void*>(1);
    // IID_IUnknown stands here for a class id the DLL does not serve.
    EXPECT_EQ(getClassObject(IID_IUnknown, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    FreeLibrary(dll);

    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(DllPath().c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(DllPath().c_str(), 0, size, block.data()));
    // VerQueryValueW returns pointers into the block and no copies, so info and the text below are
    // valid only as long as block lives and are not freed.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length));
    // MAKELONG takes the low word first, so the major number lands in the high word: major 1 and
    // minor 2 would give 0x00010002. The second double word holds the build number above the
    // revision in the same way.
    EXPECT_EQ(info->dwFileVersionMS, static_cast<DWORD>(MAKELONG(ZVR_VERSION_MINOR, ZVR_VERSION_MAJOR)));
    EXPECT_EQ(info->dwFileVersionLS, static_cast<DWORD>(MAKELONG(ZVR_VERSION_REVISION, ZVR_VERSION_BUILD)));
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_DLL));
    wchar_t* text = nullptr;
    // The version text is stored apart from the binary numbers, so it can differ from them and is
    // compared on its own.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(Utf8(text), ZVR_VERSION_TEXT);
}

// The bytes of every busy block of every heap of the process.
long long HeapBytesInUse() {
    long long total = 0;
    // A fixed array on the stack, so that the measurement itself takes nothing from the heaps it
    // counts. GetProcessHeaps may report more heaps than fit, hence the second limit in the loop.
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < count && i < 256; ++i) {
        // The lock keeps other threads from changing the heap during the walk. A heap that cannot
        // be locked is left out of the sum.
        if (!HeapLock(heaps[i])) continue;
        // HeapWalk starts at the beginning of the heap when the entry's data pointer is null, so
        // the entry must be zeroed again for each heap. The walk ends when HeapWalk returns false.
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += static_cast<long long>(entry.cbData);
        }
        HeapUnlock(heaps[i]);
    }
    return total;
}

// A host lets the add-in go and takes it up again (the COM add-in dialog,
// CoFreeUnusedLibraries): each load and unload must give back what the DLL's
// runtime took, the C++ runtime's exception pool of some 73 KiB included.
TEST(ModuleTest, FreeingTheDllLeavesNoneOfItsMemoryInTheHeaps) {
    // If the DLL were loaded already, LoadLibraryW and FreeLibrary would only move its reference
    // count, and the cycles below would measure nothing.
    ASSERT_EQ(GetModuleHandleW(L"ZVR_ExcelAddin.dll"), nullptr) << "the DLL must be loaded afresh";
    // One load, first export call and unload. The ASSERTs leave only this lambda, so each call is
    // wrapped in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    auto cycle = [] {
        HMODULE dll = LoadLibraryW(DllPath().c_str());
        ASSERT_NE(dll, nullptr);
        auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
        ASSERT_NE(canUnload, nullptr);
        EXPECT_EQ(canUnload(), S_OK);   // the first export: the language is chosen and loaded
        FreeLibrary(dll);
        ASSERT_EQ(GetModuleHandleW(L"ZVR_ExcelAddin.dll"), nullptr) << "the DLL stayed loaded";
    };
    // The first cycles fill what the system keeps once per process.
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(cycle());
    // The baseline is taken after the warm-up cycles, so what is allocated only once per process
    // does not count as growth.
    const long long before = HeapBytesInUse();
    // With some 73 KiB left by each cycle, ten cycles would add about 730 KiB. The limit of 64 KiB
    // lies below even a single pool, yet leaves room for small changes in the heaps that have
    // other causes.
    constexpr int kCycles = 10;
    for (int i = 0; i < kCycles; ++i) ASSERT_NO_FATAL_FAILURE(cycle());
    const long long grown = HeapBytesInUse() - before;
    // Less than one pool over all cycles, where each cycle would leave one.
    EXPECT_LT(grown, 64 * 1024) << "bytes left in the heaps by " << kCycles << " loads and unloads";
}

// ---------------------------------------------------------------------------
// Through COM.

class ComTest : public RegistrationTest {
protected:
    // The base class must run first: it records the server registered until now, and the
    // registration that follows replaces that entry. A failed registration here keeps the test
    // body from running.
    void SetUp() override {
        RegistrationTest::SetUp();
        ASSERT_EQ(CallRegistrationExport(DllPath(), "DllRegisterServer"), S_OK);
    }
    // As a member of the fixture it is constructed before SetUp and destroyed after TearDown, so
    // the COM calls of each test fall within its lifetime.
    CComApartment m_apartment;
};

TEST_F(ComTest, CreatedByProgIdWithItsInterfaceTable) {
    // The versioned and the version-independent name have separate registry entries, so each is
    // resolved on its own and both must lead to the same class.
    for (const wchar_t* progId : {kZvrProgId, kZvrVersionIndependentProgId}) {
        CLSID clsid = CLSID_NULL;
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << Utf8(progId);
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_ZvrExcelAddin)) << Utf8(progId);
    }
    IDispatch* addin = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ZvrExcelAddin, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&addin)),
              S_OK);
    // The rows with false matter as much as the others: the object must refuse interfaces it does
    // not implement, since a caller takes a returned pointer as a promise that the methods are
    // there.
    struct Row {
        const char* name;
        IID iid;
        bool answered;
    } rows[] = {
        {"IUnknown", IID_IUnknown, true},
        {"IZvrExcelAddin", IID_IZvrExcelAddin, true},
        {"IDispatch", IID_IDispatch, true},
        {"_IDTExtensibility2", ExcelIds::IID__IDTExtensibility2, true},
        {"IRibbonExtensibility", ExcelIds::IID_IRibbonExtensibility, true},
        {"_CommandBarButtonEvents", ExcelIds::DIID__CommandBarButtonEvents, false},
        {"IProvideClassInfo", IID_IProvideClassInfo, false},
        {"IClassFactory", IID_IClassFactory, false},
    };
    for (const Row& row : rows) {
        IUnknown* p = Query<IUnknown>(addin, row.iid);
        EXPECT_EQ(p != nullptr, row.answered) << row.name;
        if (p) p->Release();
    }
    // Release returns the references that remain. Every successful query above gave its own back,
    // so 0 shows that the object kept no extra reference to itself.
    EXPECT_EQ(addin->Release(), 0u);
}

// A parameter's type as C declares it; types of the library by their name.
std::wstring ParameterTypeName(ITypeInfo* owner, const TYPEDESC& t) {
    switch (t.vt) {
        // Each pointer level adds one star behind the type it points to: a pointer to a pointer to
        // IPictureDisp gives IPictureDisp**. VT_DISPATCH is already a pointer by itself, so its
        // name carries a star without this case.
        case VT_PTR: return ParameterTypeName(owner, *t.lptdesc) + L"*";
        case VT_DISPATCH: return L"IDispatch*";
        case VT_BSTR: return L"BSTR";
        case VT_BOOL: return L"VARIANT_BOOL";
        case VT_USERDEFINED: {
            // The reference number has a meaning only within the type info it came from, so owner
            // must be the one that delivered the description. If the lookup fails the result is
            // "?", which shows up as a mismatch in the caller.
            ITypeInfo* ref = nullptr;
            BSTR refName = nullptr;
            std::wstring text = L"?";
            if (SUCCEEDED(owner->GetRefTypeInfo(t.hreftype, &ref)) &&
                SUCCEEDED(ref->GetDocumentation(MEMBERID_NIL, &refName, nullptr, nullptr, nullptr))) {
                text = refName;
            }
            // SysFreeString accepts null, so no test is needed for the case in which no name was
            // returned.
            SysFreeString(refName);
            if (ref) ref->Release();
            return text;
        }
        default: return L"vt " + std::to_wstring(t.vt);
    }
}

// Each operation of the dual interface's vtable side in its slot, with its
// number and parameters.
void ExpectOperationsInTheirSlots(ITypeInfo* vtable) {
    constexpr int kOut = 1, kRetval = 2;
    struct Row {
        const wchar_t* name;
        // A dual interface inherits three methods from IUnknown and four from IDispatch, in slots
        // 0 to 6. Its own methods therefore begin at slot 7.
        int slot;
        const wchar_t* first;    // the parameter types as C declares them
        const wchar_t* second;   // null: no second parameter
        int secondFlags;         // kOut, kRetval (both for out, retval)
    } rows[] = {
        {L"OnClickMenuButton", 7, L"IDispatch*", nullptr, 0},
        {L"GetImage", 8, L"BSTR*", L"IPictureDisp**", kOut},
        {L"GetImage1", 9, L"BSTR", L"IPictureDisp**", kOut},
        {L"GetImage2", 10, L"BSTR*", L"IPictureDisp**", kOut | kRetval},
        {L"OnClickSettingButton", 11, L"IDispatch*", nullptr, 0},
        {L"OnClickEmailButton", 12, L"IDispatch*", nullptr, 0},
        {L"OnClickCheckBoxLinkInit", 13, L"IDispatch*", L"VARIANT_BOOL*", kOut | kRetval},
        {L"OnClickCheckBoxLink", 14, L"IDispatch*", L"VARIANT_BOOL*", 0},
        {L"OnClickCheckBoxBookmarkInit", 15, L"IDispatch*", L"VARIANT_BOOL*", kOut | kRetval},
        {L"OnClickCheckBoxBookmark", 16, L"IDispatch*", L"VARIANT_BOOL*", 0},
        {L"OnClickCheckBoxDocinfoInit", 17, L"IDispatch*", L"VARIANT_BOOL*", kOut | kRetval},
        {L"OnClickCheckBoxDocinfo", 18, L"IDispatch*", L"VARIANT_BOOL*", 0},
    };
    // The index is the order of declaration and fixes two numbers at once. For GetImage i is 1, so
    // its member id must be 2 and its slot 8. Moving or inserting an operation shifts both and
    // breaks callers compiled against the old layout.
    for (UINT i = 0; i < 12; ++i) {
        const Row& row = rows[i];
        FUNCDESC* function = nullptr;
        ASSERT_EQ(vtable->GetFuncDesc(i, &function), S_OK) << Utf8(row.name);
        BSTR member = nullptr;
        UINT got = 0;
        ASSERT_EQ(vtable->GetNames(function->memid, &member, 1, &got), S_OK) << Utf8(row.name);
        EXPECT_EQ(std::wstring(member), row.name) << "function " << i;
        SysFreeString(member);
        EXPECT_EQ(function->memid, static_cast<MEMBERID>(i + 1)) << Utf8(row.name);
        // oVft is an offset in bytes, not a slot number: slot 8 with pointers of 8 bytes is at 64.
        EXPECT_EQ(function->oVft, static_cast<SHORT>(row.slot * sizeof(void*))) << Utf8(row.name);
        EXPECT_EQ(function->elemdescFunc.tdesc.vt, VT_HRESULT) << Utf8(row.name);
        const SHORT params = row.second ? 2 : 1;
        // Fatal on purpose: the parameter array is indexed below, and with fewer parameters than
        // expected that would read past its end.
        ASSERT_EQ(function->cParams, params) << Utf8(row.name);
        const ELEMDESC* args = function->lprgelemdescParam;
        EXPECT_EQ(ParameterTypeName(vtable, args[0].tdesc), row.first) << Utf8(row.name);
        EXPECT_TRUE(args[0].paramdesc.wParamFlags & PARAMFLAG_FIN) << Utf8(row.name);
        if (row.second) {
            // The pointer type alone does not tell the direction. OnClickCheckBoxLink and
            // OnClickCheckBoxLinkInit both take VARIANT_BOOL*, but the first passes it in and the
            // second returns it. A parameter must carry the in flag exactly when it has no out
            // flag.
            USHORT flags = args[1].paramdesc.wParamFlags;
            EXPECT_EQ(ParameterTypeName(vtable, args[1].tdesc), row.second) << Utf8(row.name);
            EXPECT_EQ((flags & PARAMFLAG_FOUT) != 0, (row.secondFlags & kOut) != 0) << Utf8(row.name);
            EXPECT_EQ((flags & PARAMFLAG_FRETVAL) != 0, (row.secondFlags & kRetval) != 0) << Utf8(row.name);
            EXPECT_EQ((flags & PARAMFLAG_FIN) != 0, (row.secondFlags & kOut) == 0) << Utf8(row.name);
        }
        // args points into this description, so it may be released only after the last check of
        // the parameters.
        vtable->ReleaseFuncDesc(function);
    }
}

TEST_F(ComTest, TypeLibraryIsRegisteredAsDescribed) {
    ITypeLib* library = nullptr;
    // Looks the library up by id, version and language in the registry and loads it from the path
    // found there, so it also shows that the registered path can be used.
    ASSERT_EQ(LoadRegTypeLib(LIBID_ZVR_EXCELADDINLib, 1, 0, 0x0409, &library), S_OK);
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->lcid, 0x0409u);
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    library->ReleaseTLibAttr(attributes);
    BSTR name = nullptr, doc = nullptr;
    ASSERT_EQ(library->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::wstring(name), L"ZVR_EXCELADDINLib");
    EXPECT_EQ(std::wstring(doc), L"ZVR_ExcelAddin 1.0 Type Library");
    SysFreeString(name);
    SysFreeString(doc);

    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(library->GetTypeInfoOfGuid(CLSID_ZvrExcelAddin, &coclass), S_OK);
    ASSERT_EQ(coclass->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::wstring(name), L"ZvrExcelAddin");
    EXPECT_EQ(std::wstring(doc), L"ZvrExcelAddin Class");
    SysFreeString(name);
    SysFreeString(doc);
    HREFTYPE href = 0;
    INT flags = 0;
    // The first interface of the class must be marked as the default, the one clients get when
    // they name only the class.
    ASSERT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
    EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &href), S_OK);
    ITypeInfo* iface = nullptr;
    ASSERT_EQ(coclass->GetRefTypeInfo(href, &iface), S_OK);
    TYPEATTR* type = nullptr;
    ASSERT_EQ(iface->GetTypeAttr(&type), S_OK);
    EXPECT_TRUE(IsEqualIID(type->guid, IID_IZvrExcelAddin));
    EXPECT_TRUE(type->wTypeFlags & TYPEFLAG_FDUAL);
    EXPECT_TRUE(type->wTypeFlags & TYPEFLAG_FDISPATCHABLE);
    iface->ReleaseTypeAttr(type);
    // The vtable side of the dual interface is the OLE-automation one.
    HREFTYPE vtableRef = 0;
    ITypeInfo* vtable = nullptr;
    // Index -1 is the special request for the other half of a dual interface: from the dispatch
    // description it leads to the vtable description. The checks of slots and HRESULT results need
    // that half.
    ASSERT_EQ(iface->GetRefTypeOfImplType(-1, &vtableRef), S_OK);
    ASSERT_EQ(iface->GetRefTypeInfo(vtableRef, &vtable), S_OK);
    ASSERT_EQ(vtable->GetTypeAttr(&type), S_OK);
    EXPECT_EQ(type->typekind, TKIND_INTERFACE);
    EXPECT_TRUE(type->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
    EXPECT_TRUE(type->wTypeFlags & TYPEFLAG_FDUAL);
    // Only the interface's own functions are counted, not the inherited ones: 12 functions from
    // slot 7 end at slot 18.
    EXPECT_EQ(type->cFuncs, 12) << "slots 7 to 18";
    vtable->ReleaseTypeAttr(type);
    ExpectOperationsInTheirSlots(vtable);
    vtable->Release();
    ASSERT_EQ(iface->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::wstring(doc), L"IZvrExcelAddin Interface");
    SysFreeString(name);
    SysFreeString(doc);
    iface->Release();
    coclass->Release();
    library->Release();
}

// Calls a method as a late-bound host does: the name is resolved first, and only then is the call
// made. An unknown name comes back as the failure code of the lookup, without any call.
HRESULT InvokeByName(IDispatch* target, const std::wstring& name, std::vector<VARIANT> args, VARIANT* result) {
    CNamedCall call{target};
    HRESULT hr = call.Resolve(name.c_str());
    return FAILED(hr) ? hr : call.Call(std::move(args), result);
}

TEST_F(ComTest, EveryCallbackOfTheRibbonDocumentIsCalledByName) {
    auto fake = CFakeExcel::FromText(L"[application]\nversion = 16.0\n");
    ASSERT_TRUE(fake);
    IDispatch* addin = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ZvrExcelAddin, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&addin)),
              S_OK);
    IRibbonExtensibility* ribbon = Query<IRibbonExtensibility>(addin, ExcelIds::IID_IRibbonExtensibility);
    ASSERT_NE(ribbon, nullptr);
    BSTR xml = nullptr;
    ASSERT_EQ(ribbon->GetCustomUI(nullptr, &xml), S_OK);
    // The length comes from the BSTR itself and not from a search for a terminator, so a null
    // character inside the document would be kept and noticed.
    std::wstring document(xml, SysStringLen(xml));
    SysFreeString(xml);
    EXPECT_EQ(document.size(), 916u);
    CReadRibbon read;
    std::string error;
    ASSERT_TRUE(ReadRibbonDocument(document, &read, &error)) << error;
    int calls = 0;
    // Takes the callback names from the document instead of a fixed list, so a name written there
    // that the object does not offer makes the lookup fail. The order per element is pictures,
    // then state, then action, since the action test needs the state read before it.
    for (const CRibbonElement* e : read.elements) {
        bool found = false;
        std::wstring loadImage = AttributeText(*e, L"loadImage", &found);
        if (found) {
            // The picture of every image name in the document.
            for (const CRibbonElement* withImage : read.elements) {
                bool has = false;
                std::wstring image = AttributeText(*withImage, L"image", &has);
                if (!has) continue;
                VARIANT arg, result;
                V_VT(&arg) = VT_BSTR;
                V_BSTR(&arg) = SysAllocString(image.c_str());
                VariantInit(&result);
                EXPECT_EQ(InvokeByName(addin, loadImage, {arg}, &result), S_OK) << Utf8(image);
                EXPECT_EQ(V_VT(&result), VT_DISPATCH) << Utf8(image);
                EXPECT_NE(V_DISPATCH(&result), nullptr) << Utf8(image);
                // Gives back the picture returned by the call; the next line frees the string this
                // test allocated. The called method does not own its arguments.
                VariantClear(&result);
                VariantClear(&arg);
                ++calls;
            }
        }
        IDispatch* control = fake->CreateRibbonControl(AttributeText(*e, L"id"));
        // Borrows the reference held in control. It is not cleared, because control->Release() at
        // the end of the loop gives that one reference back, and clearing it as well would release
        // it twice.
        VARIANT ctl;
        V_VT(&ctl) = VT_DISPATCH;
        V_DISPATCH(&ctl) = control;
        std::wstring getPressed = AttributeText(*e, L"getPressed", &found);
        bool pressed = false;
        if (found) {
            VARIANT result;
            VariantInit(&result);
            EXPECT_EQ(InvokeByName(addin, getPressed, {ctl}, &result), S_OK) << Utf8(getPressed);
            EXPECT_EQ(V_VT(&result), VT_BOOL) << Utf8(getPressed);
            pressed = V_BOOL(&result) != VARIANT_FALSE;
            EXPECT_TRUE(pressed) << "document information is converted by default";
            ++calls;
        }
        std::wstring onAction = AttributeText(*e, L"onAction", &found);
        if (found) {
            VARIANT result;
            VariantInit(&result);
            if (e->name == L"checkBox") {
                // A check box action gets the new state as a second argument. The test passes the
                // opposite of what was read, so starting from true it sends VARIANT_FALSE, and the
                // state read again afterwards must be false.
                VARIANT state;
                V_VT(&state) = VT_BOOL;
                V_BOOL(&state) = pressed ? VARIANT_FALSE : VARIANT_TRUE;
                EXPECT_EQ(InvokeByName(addin, onAction, {ctl, state}, &result), S_OK) << Utf8(onAction);
                EXPECT_EQ(InvokeByName(addin, getPressed, {ctl}, &result), S_OK) << Utf8(getPressed);
                EXPECT_EQ(V_BOOL(&result), VARIANT_FALSE) << "toggled";
            } else {
                EXPECT_EQ(InvokeByName(addin, onAction, {ctl}, &result), S_OK) << Utf8(onAction);
            }
            VariantClear(&result);
            ++calls;
        }
        control->Release();
    }
    // Counts the callbacks found in the document, so the second reading of the state after the
    // toggle is not included. The exact number also catches elements that disappeared, which the
    // loop alone would pass over.
    EXPECT_EQ(calls, 3 + 1 + 4) << "three pictures, one state, four actions";
    ribbon->Release();
    EXPECT_EQ(addin->Release(), 0u);
    // Nothing of the fake application may still be held once the add-in object is gone, the
    // controls passed to the callbacks included.
    EXPECT_EQ(fake->OutstandingReferences(), 0);
}

TEST_F(ComTest, DllCanUnloadNowOnlyAfterTheLastRelease) {
    IUnknown* addin = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ZvrExcelAddin, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&addin)),
              S_OK);
    // GetModuleHandleW does not add a reference, so this handle does not itself keep the DLL
    // loaded.
    HMODULE dll = GetModuleHandleW(L"ZVR_ExcelAddin.dll");
    ASSERT_NE(dll, nullptr);
    auto canUnload =
        reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    // A second object shows that the DLL counts its objects and does not merely note that one was
    // released: after the first release one is left and the answer must stay S_FALSE.
    IUnknown* second = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ZvrExcelAddin, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&second)),
              S_OK);
    addin->Release();
    EXPECT_EQ(canUnload(), S_FALSE) << "one object still lives";
    second->Release();
    // The export can still be called here because S_OK only permits the unload; COM frees the
    // library later, when it is asked to.
    EXPECT_EQ(canUnload(), S_OK);
}

#ifdef ZVR_EXCEL_HOST
// The stand-in host program finds the add-in under the Addins key, connects
// it, shows its ribbon and drives the check box by the names in the document.
TEST_F(ComTest, TheHostProgramLoadsAndDrivesTheRegisteredAddin) {
    struct Row {
        const char* name;
        const char* settings;   // the settings file before; null: none
        const wchar_t* before;  // the check box state shown first
        const wchar_t* after;   // after one toggle
        // With no file the toggle writes all three options. With a file DocInfo keeps its first
        // place, and Bookmark and Link are added behind it with the same 0 and 1 as in the first
        // row.
        const char* saved;      // the settings file afterwards: the toggle saved it
    } rows[] = {
        {"no settings file", nullptr, L"true", L"false",
         "<ZVCreatorData><Excel Bookmark=\"0\" DocInfo=\"0\" Link=\"1\"/>\r\n</ZVCreatorData>\r\n"},
        {"DocInfo 0 in the file", "<ZVCreatorData><Excel DocInfo=\"0\"/>\r\n</ZVCreatorData>\r\n", L"false", L"true",
         "<ZVCreatorData><Excel DocInfo=\"1\" Bookmark=\"0\" Link=\"1\"/>\r\n</ZVCreatorData>\r\n"},
    };
    for (const Row& row : rows) {
        // Declared inside the loop, so each row has a guard of its own and it ends with the row.
        CSettingsFileGuard settings;
        if (row.settings) {
            ASSERT_TRUE(WriteFileBytes(settings.Path(), row.settings));
        }
        std::wstring folder = MakeTempFolder(L"host");
        std::wstring output = folder + L"\\output.txt", ribbon = folder + L"\\ribbon.xml";
        // The host's output follows the order of these options: state, toggle, state again.
        // Changing the order here changes the text expected below.
        long rc = RunProgramTo(L"\"" + FromUnixPath(ZVR_EXCEL_HOST) +
                                   L"\" --version 16.0 --addin ZVR_ExcelAddin.ZvrExcelAddin --pressed CheckBox3"
                                   L" --toggle CheckBox3 --pressed CheckBox3 --dump-ribbon \"" + ribbon + L"\"",
                               output);
        std::string text, document;
        // Read before the exit code is checked, so that a failed run can show the host's own
        // output in the message.
        ASSERT_TRUE(ReadFileBytes(output, &text)) << row.name;
        EXPECT_EQ(rc, 0) << row.name << "\n" << text;
        // Each entry is searched for anywhere in the output, except that the check box entry spans
        // three lines. It must be found in one piece, which proves that the two readings stand
        // directly before and after the toggle.
        for (const std::wstring& line : {
                 std::wstring(L"ZVR_ExcelAddin.ZvrExcelAddin: OnConnection -> 0x00000000"),
                 std::wstring(L"GetCustomUI(Microsoft.Excel.Workbook) -> 0x00000000, 916 characters"),
                 std::wstring(L"loadImage GetImage2(\"IDB_BITMAP1\") -> 0x00000000, bitmap 32x32, 32 bits"),
                 std::wstring(L"loadImage GetImage2(\"IDB_BITMAP4\") -> 0x00000000, bitmap 32x32, 32 bits"),
                 std::wstring(L"loadImage GetImage2(\"IDB_BITMAP5\") -> 0x00000000, bitmap 32x32, 32 bits"),
                 L"pressed CheckBox3: getPressed OnClickCheckBoxDocinfoInit -> 0x00000000, " + std::wstring(row.before) +
                     L"\ntoggle CheckBox3: onAction OnClickCheckBoxDocinfo(control, " + row.after +
                     L") -> 0x00000000\npressed CheckBox3: getPressed OnClickCheckBoxDocinfoInit -> 0x00000000, " +
                     row.after,
                 std::wstring(L"OnDisconnection -> 0x00000000"),
                 std::wstring(L"host: references still held: 0"),
             }) {
            EXPECT_NE(text.find(Utf8(line)), std::string::npos) << row.name << ": " << Utf8(line) << "\n" << text;
        }
        ASSERT_TRUE(ReadFileBytes(ribbon, &document)) << row.name;
        EXPECT_EQ(document.size(), 916u) << row.name;
        std::string after;
        EXPECT_TRUE(ReadFileBytes(settings.Path(), &after)) << row.name << ": the toggle saved the options";
        EXPECT_EQ(after, row.saved) << row.name;
        RemoveFolder(folder);
    }
}
#endif

// ---------------------------------------------------------------------------
// The ribbon document under a language file, in a fresh process each time.

class LanguageFileTest : public testing::Test {
protected:
    // Saves the three values before anything is changed. The two folders are made one after the
    // other because CreateDirectoryW creates a single level at a time.
    void SetUp() override {
        m_choose = ReadRegValue(HKEY_CURRENT_USER, kLanguagesKey, L"nChooseLan");
        m_langid = ReadRegValue(HKEY_CURRENT_USER, kLanguagesKey, L"langid");
        m_install = ReadRegValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath");
        m_folder = MakeTempFolder(L"lang");
        ASSERT_FALSE(m_folder.empty());
        CreateDirectoryW((m_folder + L"\\Lang").c_str(), nullptr);
        CreateDirectoryW((m_folder + L"\\Lang\\de_de").c_str(), nullptr);
    }
    // Writes back the same saved values as TearDownRegistryOnly, so running it after DocumentWith
    // has already restored them changes nothing more.
    void TearDown() override {
        WriteRegValue(HKEY_CURRENT_USER, kLanguagesKey, L"nChooseLan", m_choose);
        WriteRegValue(HKEY_CURRENT_USER, kLanguagesKey, L"langid", m_langid);
        WriteRegValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", m_install);
        RemoveFolder(m_folder);
    }

    // The document a fresh process gets with this German language file.
    std::wstring DocumentWith(const std::string& languageFile) {
        EXPECT_TRUE(WriteFileBytes(m_folder + L"\\Lang\\de_de\\zvqcreatorlang_de_de.xml", languageFile));
        // The values must be in place before the probe starts: the DLL chooses its language at its
        // first export in a process, so a later change would not reach the document.
        WriteRegText(HKEY_CURRENT_USER, kLanguagesKey, L"nChooseLan", L"1");
        WriteRegText(HKEY_CURRENT_USER, kLanguagesKey, L"langid", L"49016");
        WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", m_folder + L"\\");
        std::wstring out = m_folder + L"\\ribbon.bin";
        long rc = RunProgram(L"\"" + FromUnixPath(ZVR_RIBBON_PROBE) + L"\" \"" + DllPath() + L"\" \"" + out + L"\"");
        // Put the language back at once: other programs read it too.
        TearDownRegistryOnly();
        EXPECT_EQ(rc, 0);
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(out, &bytes));
        // The probe's file is taken as raw UTF-16 units, so the number of bytes is divided by two.
        // An empty file gives an empty document, which the callers' checks then reject.
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    }
    void TearDownRegistryOnly() {
        WriteRegValue(HKEY_CURRENT_USER, kLanguagesKey, L"nChooseLan", m_choose);
        WriteRegValue(HKEY_CURRENT_USER, kLanguagesKey, L"langid", m_langid);
        WriteRegValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", m_install);
    }

    CRegValue m_choose, m_langid, m_install;
    std::wstring m_folder;
};

// A language file: entries (id, text as written in the XML file).
std::string LanguageFile(const std::vector<std::pair<int, std::string>>& entries) {
    std::string file = "<Language><Strings>";
    // The text goes in exactly as given, without escaping. Callers therefore write entities
    // themselves, and can also write character references that XML forbids, which the tests below
    // depend on.
    for (const auto& e : entries) file += "<S id=\"" + std::to_string(e.first) + "\" text=\"" + e.second + "\"/>";
    return file + "</Strings></Language>";
}

// Well-formed and within the host's rules for both readers; saved for the
// xmllint check as language_<what>.xml.
void ExpectSoundDocument(const std::wstring& document, CReadRibbon* read, const char* what) {
    std::wstring name = L"language_";
    // Characters other than letters and digits become underscores, so "forbidden characters" gives
    // language_forbidden_characters. The cast is needed because isalnum is undefined for negative
    // values, which a plain char can have.
    for (const char* c = what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? wchar_t(*c) : L'_';
    EXPECT_TRUE(SaveForXmllint(FromUnixPath(ZVR_RIBBON_DOCUMENTS), name, document)) << what;
    std::string error;
    ASSERT_TRUE(ReadRibbonDocument(document, read, &error)) << what << ": " << error << "\n" << Utf8(document);
    EXPECT_EQ(CheckCustomUiRules(*read), "") << what;
    // Guards the subtraction in the next check: for a document shorter than the 11 characters of
    // the closing tag it would wrap around and substr would throw. The tag at the very end shows
    // that the document was not cut off.
    ASSERT_GE(document.size(), 11u);
    EXPECT_EQ(document.substr(document.size() - 11), L"</customUI>") << what;
}

// The user's and the machine's roots of this process, redirected to empty
// keys of its own below the real HKEY_CURRENT_USER (removed afterwards), so
// that what the DLL leaves behind is seen apart from every other program.
class CPrivateRoots {
public:
    CPrivateRoots() {
        // The process id in the name keeps test programs that run at the same time from sharing
        // these keys.
        m_path = L"Software\\ZvrTests\\Roots" + std::to_wstring(GetCurrentProcessId());
        RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_ALL_ACCESS, &m_realUser);
        // The second redirection is tried only if the first succeeded. On a failure Active()
        // returns false, and the destructor still undoes and closes whatever was set up.
        m_active = Redirect(HKEY_CURRENT_USER, L"\\HKCU", &m_user) && Redirect(HKEY_LOCAL_MACHINE, L"\\HKLM", &m_machine);
    }
    ~CPrivateRoots() {
        // Passing null ends a redirection. This comes before the keys are closed and deleted; if
        // it were left out, the rest of the process would go on working in the private keys.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        if (m_user) RegCloseKey(m_user);
        if (m_machine) RegCloseKey(m_machine);
        if (m_realUser) {
            RegDeleteTreeW(m_realUser, m_path.c_str());
            RegDeleteKeyW(m_realUser, L"Software\\ZvrTests");   // only when empty
            RegCloseKey(m_realUser);
        }
    }
    bool Active() const { return m_active; }

private:
    // The created key is stored before the redirection is tried, so the destructor closes it even
    // if that second step fails.
    bool Redirect(HKEY root, const wchar_t* name, HKEY* key) {
        if (!m_realUser || RegCreateKeyExW(m_realUser, (m_path + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           key, nullptr) != ERROR_SUCCESS)
            return false;
        return RegOverridePredefKey(root, *key) == ERROR_SUCCESS;
    }
    std::wstring m_path;
    HKEY m_realUser = nullptr, m_user = nullptr, m_machine = nullptr;
    bool m_active = false;
};

// Loading the DLL reads no registry value and no file under the loader's
// lock; the first export chooses the language and leaves behind the keys
// that reading the language always left: the user's language key, empty,
// and the product's machine-wide key.
TEST(ModuleTest, TheFirstExportChoosesTheLanguageNotTheEntryPoint) {
    ASSERT_EQ(GetModuleHandleW(L"ZVR_ExcelAddin.dll"), nullptr) << "the DLL must be loaded afresh";
    // Must be set up before the DLL is loaded, otherwise keys touched by its entry point would go
    // to the real registry and the checks after the load would miss them.
    CPrivateRoots roots;
    ASSERT_TRUE(roots.Active());
    // Shows that the private roots start without these keys, so that finding them later proves the
    // DLL made them.
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, kLanguagesKey));
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    HMODULE dll = LoadLibraryW(DllPath().c_str());
    ASSERT_NE(dll, nullptr);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kLanguagesKey)) << "the entry point read the language";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey)) << "the entry point read the install folder";
    auto canUnload =
        reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_OK);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey)) << "the install folder is read at the first export";
    ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, kLanguagesKey)) << "the language is chosen at the first export";
    HKEY key = nullptr;
    // Both start at 1, so a failed query cannot pass for an empty key in the checks below.
    DWORD subkeys = 1, values = 1;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kLanguagesKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(values, 0u) << "the key is left empty";
    EXPECT_EQ(subkeys, 0u);
    // Unloads the DLL while the roots are still redirected; they go back to normal only when the
    // local object is destroyed at the end of the test.
    FreeLibrary(dll);
}

TEST_F(LanguageFileTest, ReservedCharactersInTranslationsAreEscaped) {
    // The entities are resolved when the language file is read, so the DLL holds plain characters
    // such as & and < and has to escape them again for the document. Text 5113 appears twice, as
    // the label of the group and of the button.
    std::wstring document = DocumentWith(LanguageFile({
        {5112, "Zarvo &amp; Co"},
        {5113, "PDF &lt;erstellen&gt;"},
        {5114, "&quot;Einstellungen&quot;"},
        {5115, "Erstellen &amp; senden"},
        {5117, "A &lt; B"},
        {5118, "Tom &amp; Jerry"},
        {5119, "x&gt;y"},
        {221, "Dokument&quot;info"},
        {5138, "Info &amp; mehr"},
    }));
    CReadRibbon read;
    ExpectSoundDocument(document, &read, "translated");
    struct Row {
        const wchar_t* id;
        const wchar_t* label;
        const wchar_t* tip;   // null: element has none
    } rows[] = {
        {L"ZarvoTab", L"Zarvo & Co", nullptr},
        {L"ZarvoControls", L"PDF <erstellen>", nullptr},
        {L"ZarvoButton", L"PDF <erstellen>", L"A < B"},
        {L"ZarvoEmail", L"Erstellen & senden", L"Tom & Jerry"},
        {L"ZarvoSetting", L"\"Einstellungen\"", L"x>y"},
        {L"CheckBox3", L"Dokument\"info", L"Info & mehr"},
    };
    for (const Row& row : rows) {
        const CRibbonElement* found = nullptr;
        // Keeps searching after a match, so the last element with this id would win. Attribute
        // texts are compared in their decoded form.
        for (const CRibbonElement* e : read.elements)
            if (AttributeText(*e, L"id") == row.id) found = e;
        ASSERT_NE(found, nullptr) << Utf8(row.id);
        EXPECT_EQ(AttributeText(*found, L"label"), row.label) << Utf8(row.id);
        if (row.tip) { EXPECT_EQ(AttributeText(*found, L"screentip"), row.tip) << Utf8(row.id); }
    }
    // The raw document is checked as well, because the comparison of decoded texts does not show
    // how the character was written.
    EXPECT_NE(document.find(L"label=\"Zarvo &amp; Co\""), std::wstring::npos);
}

// Texts handed over by character references that XML 1.0 does not allow,
// and a supplementary character that the 259-unit limit of a text would cut
// in half: the document stays well-formed and within the host's rules.
TEST_F(LanguageFileTest, CharactersXmlDoesNotAllowNeverReachTheDocument) {
    const std::wstring grin = L"\xD83D\xDE00";   // U+1F600
    // Entry 5115 has 258 letters and then a character of two units, so a cut at 259 would keep
    // half a pair; the label must end after the 258 letters. Entry 5117 consists of forbidden
    // characters only, so nothing remains of it and the button gets no tip.
    std::wstring document = DocumentWith(LanguageFile({
        {5112, "Zarvo&#x1;PDF"},
        {5113, "PDF&#xD800;erstellen"},
        {5114, "Ein&#xFFFE;stellungen&#xFFFF;"},
        {5115, std::string(258, 'E') + "\xF0\x9F\x98\x80" "x"},
        {5117, "&#x1;&#x2;&#x1F;"},
        {5118, "Senden&#xDC00;"},
        {5119, "Drucker&#x8;einstellen"},
        {221, "\xF0\x9F\x98\x80 Info"},
        {5138, "Info&#xB;&#xC;"},
    }));
    CReadRibbon read;
    ExpectSoundDocument(document, &read, "forbidden characters");
    struct Row {
        const wchar_t* id;
        std::wstring label;
        std::wstring tip;   // empty: none
    } rows[] = {
        {L"ZarvoTab", L"ZarvoPDF", L""},
        {L"ZarvoControls", L"PDFerstellen", L""},
        {L"ZarvoButton", L"PDFerstellen", L""},
        {L"ZarvoEmail", std::wstring(258, L'E'), L"Senden"},
        {L"ZarvoSetting", L"Einstellungen", L"Druckereinstellen"},
        {L"CheckBox3", grin + L" Info", L"Info"},
    };
    for (const Row& row : rows) {
        const CRibbonElement* found = nullptr;
        for (const CRibbonElement* e : read.elements)
            if (AttributeText(*e, L"id") == row.id) found = e;
        ASSERT_NE(found, nullptr) << Utf8(row.id);
        EXPECT_EQ(AttributeText(*found, L"label"), row.label) << Utf8(row.id);
        bool hasTip = false;
        std::wstring tip = AttributeText(*found, L"screentip", &hasTip);
        // Tells a missing attribute from an empty one, since both read as an empty text: a tip
        // with nothing left must be left out altogether.
        EXPECT_EQ(hasTip, !row.tip.empty()) << Utf8(row.id);
        EXPECT_EQ(tip, row.tip) << Utf8(row.id);
    }
}

TEST_F(LanguageFileTest, LongTranslationsMakeALongerDocument) {
    std::string longText(250, 'L');
    std::string escaped;
    // In the file this text takes 600 characters, but only 120 once decoded, so it stays below the
    // limit of a text and grows back to 600 when the document is escaped.
    for (int i = 0; i < 120; ++i) escaped += "&amp;";
    std::wstring document = DocumentWith(LanguageFile({
        {5112, longText}, {5113, escaped}, {5114, longText}, {5115, longText}, {5117, escaped},
        {5118, longText}, {5119, escaped}, {221, longText}, {5138, longText},
    }));
    CReadRibbon read;
    ExpectSoundDocument(document, &read, "long");
    // The translated labels and tips alone come to 3900 characters: six of 250 and four of 600, as
    // text 5113 is used twice.
    EXPECT_GT(document.size(), 1999u) << "not cut at the old buffer size";
    // Without this flag the loop would pass even if the check box had been lost from the end of
    // the document.
    bool sawCheckBox = false;
    for (const CRibbonElement* e : read.elements) {
        if (e->name == L"checkBox") {
            sawCheckBox = true;
            EXPECT_EQ(AttributeText(*e, L"screentip"), Wide(longText));
        }
    }
    EXPECT_TRUE(sawCheckBox) << "the last control is still there";
}

TEST_F(LanguageFileTest, MissingEntriesLeaveTheirAttributesOut) {
    // Entry 221 is present but empty and must count like a missing one, so the check box gets no
    // label.
    std::wstring document = DocumentWith(LanguageFile({{5112, "Zarvo PDF (de)"}, {5117, "Umwandeln"}, {221, ""}}));
    CReadRibbon read;
    ExpectSoundDocument(document, &read, "incomplete");
    EXPECT_EQ(document.find(L"=\"\""), std::wstring::npos) << "no empty attribute value";
    for (const CRibbonElement* e : read.elements) {
        bool hasLabel = false, hasTip = false;
        std::wstring label = AttributeText(*e, L"label", &hasLabel);
        std::wstring tip = AttributeText(*e, L"screentip", &hasTip);
        std::wstring id = AttributeText(*e, L"id");
        // The comparison works in both directions: the tab must have a label, and every other
        // element, those without an id included, must have none. The tips are treated the same way
        // with the button.
        EXPECT_EQ(hasLabel, id == L"ZarvoTab") << Utf8(id);
        EXPECT_EQ(hasTip, id == L"ZarvoButton") << Utf8(id);
        if (hasLabel) {
            EXPECT_EQ(label, L"Zarvo PDF (de)");
        }
        if (hasTip) {
            EXPECT_EQ(tip, L"Umwandeln");
        }
    }
    // Compares the raw text to show that left-out attributes leave no name and no additional space
    // between their neighbours.
    EXPECT_NE(document.find(L"<checkBox id=\"CheckBox3\" getPressed=\"OnClickCheckBoxDocinfoInit\" "
                            L"onAction=\"OnClickCheckBoxDocinfo\" /> "),
              std::wstring::npos);
}

}  // namespace
