// per_user_registration_test.cpp - DllInstall: regsvr32 /n /i:user writes
// below HKEY_CURRENT_USER exactly what DllRegisterServer writes for the
// machine, and nothing below HKEY_LOCAL_MACHINE; /u removes it again by the
// same rules; the other command lines choose the machine or are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "addin_test_support.h"
#include "log_test_support.h"

namespace {

const wchar_t kClsid[] = L"CLSID\\{7DC507E4-D97B-41EA-843E-3E7805EE4B41}";
const wchar_t kLibrary[] = L"TypeLib\\{33C73CC1-36D3-4D51-984A-3A2C0824200F}";
const wchar_t kProgId[] = L"ZVR_ExcelAddin.ZvrExcelAddin";
const wchar_t kVersionedProgId[] = L"ZVR_ExcelAddin.ZvrExcelAddin.1";
const wchar_t kAddins[] = L"Software\\Microsoft\\Office\\Excel\\Addins";
const wchar_t kUserClasses[] = L"Software\\Classes";

std::wstring DllPath() { return FromUnixPath(ZVR_ADDIN_DLL); }

// The class keys, and one Interface key for each dual interface the DLL's
// type library describes: an interface added to the library without its
// keys in the per-user script shows as a difference.
std::vector<std::wstring> ClassKeys() {
    std::vector<std::wstring> keys = {kProgId, kVersionedProgId, kClsid, kLibrary};
    ITypeLib* library = nullptr;
    if (FAILED(LoadTypeLibEx(DllPath().c_str(), REGKIND_NONE, &library))) {
        ADD_FAILURE() << "the DLL's type library does not load";
        return keys;
    }
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        ITypeInfo* info = nullptr;
        TYPEATTR* attributes = nullptr;
        if (FAILED(library->GetTypeInfo(i, &info))) continue;
        if (SUCCEEDED(info->GetTypeAttr(&attributes))) {
            if (attributes->typekind == TKIND_DISPATCH || (attributes->wTypeFlags & TYPEFLAG_FDUAL)) {
                wchar_t iid[40] = L"";
                StringFromGUID2(attributes->guid, iid, 40);
                keys.push_back(std::wstring(L"Interface\\") + iid);
            }
            info->ReleaseTypeAttr(attributes);
        }
        info->Release();
    }
    library->Release();
    return keys;
}

long Regsvr32(const std::wstring& options) {
    std::wstring log = MakeTempFolder(L"regsvr");
    long rc = RunProgramTo(L"regsvr32.exe /s " + options + L" \"" + DllPath() + L"\"", log + L"\\out.txt");
    RemoveFolder(log);
    return rc;
}

// A tree's snapshot with its own path taken off the front of every line, so
// that the same keys below two roots compare equal.
std::vector<std::wstring> Relative(HKEY root, const std::wstring& key) {
    std::vector<std::wstring> lines = SnapshotRegTree(root, key);
    for (std::wstring& line : lines) line = line.substr(key.size());
    if (KeyExists(root, key)) lines.insert(lines.begin(), L"(exists)");
    return lines;
}

struct CTrees {
    std::vector<std::vector<std::wstring>> classes;   // one per ClassKeys() entry
    std::vector<std::wstring> addin;
};

CTrees MachineTrees() {
    CTrees trees;
    for (const std::wstring& key : ClassKeys()) trees.classes.push_back(Relative(HKEY_CLASSES_ROOT, key));
    trees.addin = Relative(HKEY_LOCAL_MACHINE, std::wstring(kAddins) + L"\\" + kProgId);
    return trees;
}

CTrees UserTrees() {
    CTrees trees;
    for (const std::wstring& key : ClassKeys())
        trees.classes.push_back(Relative(HKEY_CURRENT_USER, std::wstring(kUserClasses) + L"\\" + key));
    trees.addin = Relative(HKEY_CURRENT_USER, std::wstring(kAddins) + L"\\" + kProgId);
    return trees;
}

using DllInstallFunction = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);

HRESULT CallDllInstall(BOOL install, const wchar_t* commandLine) {
    HMODULE dll = LoadLibraryW(DllPath().c_str());
    if (!dll) return HRESULT_FROM_WIN32(GetLastError());
    auto entry = reinterpret_cast<DllInstallFunction>(reinterpret_cast<void*>(GetProcAddress(dll, "DllInstall")));
    HRESULT hr = entry ? entry(install, commandLine) : E_NOINTERFACE;
    FreeLibrary(dll);
    return hr;
}

// Both registrations of this DLL are taken off before and after each test;
// a machine registration of another copy is put back afterwards.
class PerUserRegistrationTest : public testing::Test {
protected:
    void SetUp() override {
        CRegValue server = ReadRegValue(HKEY_CLASSES_ROOT, std::wstring(kClsid) + L"\\InprocServer32", nullptr);
        m_previous = server.exists ? server.Text() : std::wstring();
        CallRegistrationExport(DllPath(), "DllUnregisterServer");
        CallDllInstall(FALSE, L"user");
    }
    void TearDown() override {
        CallDllInstall(FALSE, L"user");
        CallRegistrationExport(DllPath(), "DllUnregisterServer");
        if (!m_previous.empty() && FileExists(m_previous)) CallRegistrationExport(m_previous, "DllRegisterServer");
    }
    std::wstring m_previous;
};

TEST_F(PerUserRegistrationTest, WritesWhatTheMachineRegistrationWritesBelowTheUserAndNothingBelowTheMachine) {
    ASSERT_EQ(Regsvr32(L""), 0);
    const CTrees machine = MachineTrees();
    ASSERT_EQ(Regsvr32(L"/u"), 0);
    for (const std::vector<std::wstring>& tree : machine.classes) ASSERT_FALSE(tree.empty());
    ASSERT_FALSE(machine.addin.empty());

    const std::vector<std::wstring> machineBefore = SnapshotRegTree(HKEY_LOCAL_MACHINE, L"Software");
    ASSERT_EQ(Regsvr32(L"/n /i:user"), 0);
    const CTrees user = UserTrees();
    EXPECT_EQ(SnapshotRegTree(HKEY_LOCAL_MACHINE, L"Software"), machineBefore) << "nothing below HKLM\\Software";
    const std::vector<std::wstring> keys = ClassKeys();
    for (size_t i = 0; i < machine.classes.size(); ++i) EXPECT_EQ(user.classes[i], machine.classes[i]) << Utf8(keys[i]);
    EXPECT_EQ(user.addin, machine.addin);
    // What a host asks of a per-user class: its server and the library
    // folder, in this module's terms.
    CRegValue server =
        ReadRegValue(HKEY_CURRENT_USER, std::wstring(kUserClasses) + L"\\" + kClsid + L"\\InprocServer32", nullptr);
    EXPECT_EQ(server.Text(), DllPath());
    CRegValue help =
        ReadRegValue(HKEY_CURRENT_USER, std::wstring(kUserClasses) + L"\\" + kLibrary + L"\\1.0\\HELPDIR", nullptr);
    EXPECT_EQ(help.Text(), DllPath().substr(0, DllPath().find_last_of(L'\\')));
}

// The removal takes exactly what the registration wrote. Keys of others
// stay (another add-in, another class); the classes root's well-known keys
// may stay behind empty, as the machine removal keeps them.
TEST_F(PerUserRegistrationTest, RemovalLeavesTheUserKeysAsTheyWere) {
    const std::wstring otherAddin = std::wstring(kAddins) + L"\\Other.Addin";
    const std::wstring otherClass = std::wstring(kUserClasses) + L"\\CLSID\\{00000000-0000-0000-0000-00000000ABCD}";
    WriteRegText(HKEY_CURRENT_USER, otherAddin, L"FriendlyName", L"another add-in");
    WriteRegText(HKEY_CURRENT_USER, otherClass, nullptr, L"another class");
    const std::vector<std::wstring> classesBefore = SnapshotRegTree(HKEY_CURRENT_USER, kUserClasses);
    const std::vector<std::wstring> softwareBefore = SnapshotRegTree(HKEY_CURRENT_USER, L"Software\\Microsoft");

    ASSERT_EQ(Regsvr32(L"/n /i:user"), 0);
    ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, std::wstring(kUserClasses) + L"\\" + kClsid + L"\\Programmable"));
    ASSERT_EQ(Regsvr32(L"/u /n /i:user"), 0);

    std::vector<std::wstring> classesAfter = SnapshotRegTree(HKEY_CURRENT_USER, kUserClasses);
    for (const wchar_t* parent : {L"\\Interface", L"\\TypeLib"}) {
        const std::wstring line = std::wstring(kUserClasses) + parent;
        if (std::find(classesBefore.begin(), classesBefore.end(), line) == classesBefore.end()) {
            auto kept = std::find(classesAfter.begin(), classesAfter.end(), line);
            if (kept != classesAfter.end()) {
                EXPECT_EQ(SubkeyCount(HKEY_CURRENT_USER, line), 0u) << Utf8(line);
                classesAfter.erase(kept);
            }
        }
    }
    EXPECT_EQ(classesAfter, classesBefore);
    EXPECT_EQ(SnapshotRegTree(HKEY_CURRENT_USER, L"Software\\Microsoft"), softwareBefore);

    DeleteRegTree(HKEY_CURRENT_USER, otherAddin);
    DeleteRegTree(HKEY_CURRENT_USER, otherClass);
    for (const wchar_t* key : {L"Software\\Microsoft\\Office\\Excel\\Addins", L"Software\\Microsoft\\Office\\Excel",
                               L"Software\\Microsoft\\Office"})
        if (SubkeyCount(HKEY_CURRENT_USER, key) == 0) RegDeleteKeyW(HKEY_CURRENT_USER, key);
}

// The command line chooses the scope; case does not matter, and a command
// line that names neither scope is refused before anything is written.
TEST_F(PerUserRegistrationTest, TheCommandLineChoosesTheScope) {
    const std::wstring machineClass = kClsid;
    const std::wstring userClass = std::wstring(kUserClasses) + L"\\" + kClsid;
    struct CRow {
        const char* name;
        const wchar_t* commandLine;
        HRESULT expected;
        bool machine;   // the class is then registered for the machine
        bool user;      // ... for the user
    } rows[] = {
        {"no command line", nullptr, S_OK, true, false},
        {"an empty one", L"", S_OK, true, false},
        {"machine", L"machine", S_OK, true, false},
        {"MACHINE", L"MACHINE", S_OK, true, false},
        {"user", L"user", S_OK, false, true},
        {"User", L"User", S_OK, false, true},
        {"another word", L"users", E_INVALIDARG, false, false},
        {"a blank too many", L"user ", E_INVALIDARG, false, false},
        {"both", L"machine,user", E_INVALIDARG, false, false},
    };
    // Where either registration writes (the whole of HKLM\Software is
    // compared in the test above).
    auto snapshot = [] {
        std::vector<std::wstring> lines = SnapshotRegTree(HKEY_CURRENT_USER, L"Software");
        for (const wchar_t* key : {L"Software\\Classes", L"Software\\Microsoft\\Office"}) {
            std::vector<std::wstring> machine = SnapshotRegTree(HKEY_LOCAL_MACHINE, key);
            lines.insert(lines.end(), machine.begin(), machine.end());
        }
        return lines;
    };
    for (const CRow& row : rows) {
        const std::vector<std::wstring> before = row.expected == E_INVALIDARG ? snapshot() : std::vector<std::wstring>();
        EXPECT_EQ(CallDllInstall(TRUE, row.commandLine), row.expected) << row.name;
        EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, machineClass), row.machine) << row.name;
        EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, userClass), row.user) << row.name;
        EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, std::wstring(kAddins) + L"\\" + kProgId), row.user) << row.name;
        if (row.expected == E_INVALIDARG) {
            EXPECT_EQ(snapshot(), before) << row.name;
        }
        // The same command line takes it away again; a refused one also
        // refuses the removal.
        EXPECT_EQ(CallDllInstall(FALSE, row.commandLine), row.expected) << row.name;
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, machineClass)) << row.name;
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClass)) << row.name;
    }
}

// Each registration's outcome is one event of the log: what was asked, the
// command line of DllInstall, the DLL's full path and the HRESULT; a refused
// one is an error.
TEST_F(PerUserRegistrationTest, TheLogRecordsEachRegistrationOutcome) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    CLogCapture log(std::wstring(temp) + L"zvr-registration-log", kLogDefault);
    const std::string module = RegexLiteral(Narrow(DllPath()));
    ASSERT_EQ(CallRegistrationExport(DllPath(), "DllRegisterServer"), S_OK);
    ASSERT_EQ(CallRegistrationExport(DllPath(), "DllUnregisterServer"), S_OK);
    ASSERT_EQ(CallDllInstall(TRUE, L"user"), S_OK);
    ASSERT_EQ(CallDllInstall(FALSE, L"user"), S_OK);
    ASSERT_EQ(CallDllInstall(TRUE, L"users"), E_INVALIDARG);
    const std::string path = module.find(' ') == std::string::npos ? module : "\"" + module + "\"";
    EXPECT_EQ(MatchEvents(log.Events(), {"INFO registration action=register module=" + path + " hr=0x00000000",
                                         "INFO registration action=unregister module=" + path + " hr=0x00000000",
                                         "INFO registration action=install command=user module=" + path + " hr=0x00000000",
                                         "INFO registration action=uninstall command=user module=" + path + " hr=0x00000000",
                                         "ERROR registration action=install command=users module=" + path + " hr=0x80070057"}),
              "");
}

}  // namespace
