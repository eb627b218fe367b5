// registrar_test.cpp - the registration script runner against private roots
// of its own under HKCU, so that its marks can be seen at work.
#include <gtest/gtest.h>

#include <string>

#include "Registrar.h"
#include "addin_test_support.h"

namespace {

// Two real keys under HKCU stand in for the HKCR and HKLM roots. The runner gets them as open
// handles in m_roots, while the checks reach the same keys by path from HKCU, so a result is read
// back by another route than it was written.
class RegistrarTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id makes the name. Windows reuses such ids, so a tree left by a run that
        // ended before TearDown is deleted before the keys are created.
        m_base = L"Software\\ZvrTest\\Registrar_" + std::to_wstring(GetCurrentProcessId());
        DeleteRegTree(HKEY_CURRENT_USER, m_base);
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (m_base + L"\\CR").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &m_roots.classesRoot, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (m_base + L"\\LM").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &m_roots.localMachine, nullptr),
                  ERROR_SUCCESS);
        m_roots.currentUser = nullptr;   // a script naming HKCU must fail here
    }
    // Runs even when an ASSERT in SetUp failed, hence the null checks. A test that closes a root
    // itself must leave null or an open handle in the field, or this closes it a second time.
    void TearDown() override {
        if (m_roots.classesRoot) RegCloseKey(m_roots.classesRoot);
        if (m_roots.localMachine) RegCloseKey(m_roots.localMachine);
        DeleteRegTree(HKEY_CURRENT_USER, m_base);
        DeleteRegTree(HKEY_CURRENT_USER, L"Software\\ZvrTest");
    }
    // The path is relative to HKCU, not to the root handle, so it still works after a test has
    // closed or replaced that handle.
    std::wstring CR(const std::wstring& key) const { return m_base + L"\\CR\\" + key; }
    std::wstring LM(const std::wstring& key) const { return m_base + L"\\LM\\" + key; }
    // The default module path serves scripts without %MODULE%, where its value makes no
    // difference.
    HRESULT Run(const std::wstring& script, ERegistrarMode mode, const std::wstring& module = L"C:\\m.dll") {
        return RunRegistrationScript(script, mode, module, m_roots);
    }

    std::wstring m_base;
    CRegistrarRoots m_roots;
};

// The whole script has to be parsed before the first write: a runner that wrote while it read
// would leave Good under LM and a count of 1. "root not mapped" is correct syntax and fails
// because currentUser is null; 4294967296 is 2^32, one more than a DWORD holds.
TEST_F(RegistrarTest, AScriptThatDoesNotParseWritesNothing) {
    struct Row {
        const char* name;
        const wchar_t* script;
    } rows[] = {
        {"unterminated text", L"HKCR { A = s 'abc }"},
        {"missing closing brace", L"HKCR { A { B }"},
        {"unknown root", L"HKXX { A }"},
        {"root not mapped", L"HKCR { A } HKCU { B }"},
        {"value outside a key", L"HKCR { val X = s 'a' }"},
        {"unknown value type", L"HKCR { A { val X = q 'a' } }"},
        {"number with a letter", L"HKCR { A { val X = d 12a } }"},
        {"number beyond 32 bits", L"HKCR { A { val X = d 4294967296 } }"},
        {"key name with a backslash", L"HKCR { 'A\\B' }"},
        {"text where a name belongs", L"HKCR { A = s }"},
        {"stray closing brace", L"HKCR { A } }"},
        {"root without a block", L"HKCR A"},
    };
    // Nothing is cleaned up between rows, so a key written by one row also fails the rows after
    // it.
    for (const Row& row : rows) {
        // Every script starts with a valid key, which must not be written either.
        std::wstring script = std::wstring(L"HKLM { Good = s 'yes' } ") + row.script;
        EXPECT_EQ(Run(script, ERegistrarMode::Register), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) << row.name;
        EXPECT_EQ(SubkeyCount(HKEY_CURRENT_USER, m_base + L"\\LM"), 0u) << row.name;
        EXPECT_EQ(SubkeyCount(HKEY_CURRENT_USER, m_base + L"\\CR"), 0u) << row.name;
    }
}

// Plain.Key and CLSID carry no mark, Kept has NoRemove, and the GUID key has ForceRemove with
// another ForceRemove key inside it. The braces around the GUID belong to the key name and open no
// block.
const wchar_t kScript[] =
    L"HKCR\r\n"
    L"{\r\n"
    L"\tPlain.Key = s 'Plain default'\r\n"
    L"\t{\r\n"
    L"\t\tChild = s 'child'\r\n"
    L"\t\tval Listed = s 'listed'\r\n"
    L"\t\tval Count = d 3\r\n"
    L"\t}\r\n"
    L"\tNoRemove Kept\r\n"
    L"\t{\r\n"
    L"\t\tForceRemove {7DC507E4-D97B-41EA-843E-3E7805EE4B41} = s 'guid key'\r\n"
    L"\t\t{\r\n"
    L"\t\t\tInprocServer32 = s '%MODULE%'\r\n"
    L"\t\t\t{\r\n"
    L"\t\t\t\tval ThreadingModel = s 'Apartment'\r\n"
    L"\t\t\t}\r\n"
    L"\t\t\tForceRemove Programmable\r\n"
    L"\t\t}\r\n"
    L"\t}\r\n"
    L"\tCLSID\r\n"
    L"\t{\r\n"
    L"\t\tOurs = s 'x'\r\n"
    L"\t}\r\n"
    L"}\r\n";

// One sequence whose stages build on each other: register over a stale key, add foreign entries,
// unregister, take the foreign subkeys away, unregister again. Moving a step changes what the
// later checks see.
TEST_F(RegistrarTest, MarksDecideWhatRegistrationWritesAndUnregistrationRemoves) {
    // The apostrophe is also the script's text delimiter. It has to be doubled on expansion and
    // read back as one, so it's becomes it''s in the script and it's again in the registry.
    const std::wstring module = L"C:\\it's a \"path\"\\ZVR_ExcelAddin.dll";
    const std::wstring guid = L"Kept\\{7DC507E4-D97B-41EA-843E-3E7805EE4B41}";
    // Left from before: ForceRemove keys are written anew.
    WriteRegText(HKEY_CURRENT_USER, CR(guid + L"\\Stale"), nullptr, L"old");
    ASSERT_EQ(Run(kScript, ERegistrarMode::Register, module), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, CR(guid + L"\\Stale")));
    EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, CR(L"Plain.Key"), nullptr).Text(), L"Plain default");
    EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, CR(L"Plain.Key\\Child"), nullptr).Text(), L"child");
    EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, CR(L"Plain.Key"), L"Listed").Text(), L"listed");
    CRegValue count = ReadRegValue(HKEY_CURRENT_USER, CR(L"Plain.Key"), L"Count");
    EXPECT_EQ(count.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(count.Number(), 3u);
    EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, CR(guid), nullptr).Text(), L"guid key");
    EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, CR(guid + L"\\InprocServer32"), nullptr).Text(), module)
        << "quotes of the module path survive the script";
    EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, CR(guid + L"\\InprocServer32"), L"ThreadingModel").Text(), L"Apartment");
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, CR(guid + L"\\Programmable")));

    // Others' keys and values beside ours.
    WriteRegText(HKEY_CURRENT_USER, CR(L"Plain.Key\\Foreign"), nullptr, L"someone else's");
    // A value the script does not list, to show that unregistering removes values by name and does
    // not empty the key.
    WriteRegText(HKEY_CURRENT_USER, CR(L"Plain.Key"), L"ForeignValue", L"theirs");
    WriteRegText(HKEY_CURRENT_USER, CR(guid + L"\\Programmable\\Inside"), nullptr, L"goes with its ForceRemove key");
    WriteRegText(HKEY_CURRENT_USER, CR(L"Kept\\Neighbour"), nullptr, L"stays");

    ASSERT_EQ(Run(kScript, ERegistrarMode::Unregister, module), S_OK);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, CR(L"Plain.Key"))) << "a key with a foreign subkey stays";
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, CR(L"Plain.Key\\Child")));
    EXPECT_FALSE(ReadRegValue(HKEY_CURRENT_USER, CR(L"Plain.Key"), L"Listed").exists) << "listed values go";
    EXPECT_FALSE(ReadRegValue(HKEY_CURRENT_USER, CR(L"Plain.Key"), L"Count").exists);
    EXPECT_TRUE(ReadRegValue(HKEY_CURRENT_USER, CR(L"Plain.Key"), L"ForeignValue").exists);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, CR(guid))) << "ForceRemove goes with its subtree";
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, CR(L"Kept\\Neighbour")));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, CR(L"Kept")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, CR(L"CLSID\\Ours")));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, CR(L"CLSID"))) << "a well-known top-level key stays, even empty";

    // Once the foreign subkey is gone the plain key goes too; NoRemove stays empty.
    DeleteRegTree(HKEY_CURRENT_USER, CR(L"Plain.Key\\Foreign"));
    DeleteRegTree(HKEY_CURRENT_USER, CR(L"Kept\\Neighbour"));
    ASSERT_EQ(Run(kScript, ERegistrarMode::Unregister, module), S_OK) << "unregistering what is gone succeeds";
    // ForeignValue was still in the key at this point: a foreign subkey keeps an unmarked key
    // alive, a foreign value does not.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, CR(L"Plain.Key")));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, CR(L"Kept")));
}

TEST_F(RegistrarTest, TheFirstFailingRegistryCallEndsTheRun) {
    // A root that the registry refuses: no key of that handle exists.
    RegCloseKey(m_roots.localMachine);
    m_roots.localMachine = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x0BADF00C));
    // The script parses and its roots are all non-null, so the failure comes while it is being
    // carried out, between two HKCR blocks. That shows there is neither a rollback of Before nor a
    // continuation to After.
    HRESULT hr = Run(L"HKCR { Before = s 'written' } HKLM { Refused { val V = d 1 } } HKCR { After = s 'not written' }",
                     ERegistrarMode::Register);
    // Cleared so that TearDown does not pass the made-up handle to RegCloseKey.
    m_roots.localMachine = nullptr;
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE)) << std::hex << hr;
    EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, CR(L"Before"), nullptr).Text(), L"written") << "what came first stays";
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, LM(L"Refused")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, CR(L"After"))) << "nothing after the failing step";
}

// The name outranks the ForceRemove mark in both directions. Theirs is there before registration,
// which would otherwise delete the key to write it anew. The last two spellings check that case is
// ignored.
TEST_F(RegistrarTest, ProtectedTopLevelKeysAreNeverDeleted) {
    const wchar_t* names[] = {L"AppID",    L"CLSID", L"Component Categories", L"FileType", L"Interface", L"Hardware",
                              L"Mime",     L"SAM",   L"SECURITY",             L"SYSTEM",   L"Software",  L"TypeLib",
                              L"software", L"clsid"};
    for (const wchar_t* name : names) {
        // The name is quoted because Component Categories contains a space.
        std::wstring script = L"HKLM { ForceRemove '" + std::wstring(name) + L"' { Mine } }";
        WriteRegText(HKEY_CURRENT_USER, LM(std::wstring(name) + L"\\Theirs"), nullptr, L"x");
        ASSERT_EQ(Run(script, ERegistrarMode::Register), S_OK) << Utf8(name);
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, LM(std::wstring(name) + L"\\Theirs"))) << Utf8(name);
        ASSERT_EQ(Run(script, ERegistrarMode::Unregister), S_OK) << Utf8(name);
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, LM(std::wstring(name) + L"\\Theirs"))) << Utf8(name);
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, LM(std::wstring(name) + L"\\Mine"))) << Utf8(name);
        // Registry names ignore case, so "software" later meets the same key as "Software" and has
        // to start without its leftovers.
        DeleteRegTree(HKEY_CURRENT_USER, LM(name));
    }
    // Below the top level the same names are ordinary keys.
    ASSERT_EQ(Run(L"HKLM { Mine { ForceRemove CLSID } }", ERegistrarMode::Register), S_OK);
    ASSERT_EQ(Run(L"HKLM { Mine { ForceRemove CLSID } }", ERegistrarMode::Unregister), S_OK);
    // With CLSID deleted, Mine has no subkey left and goes as well.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, LM(L"Mine")));
}

// Works on text alone, so it needs no fixture. In "two quotes" the path's 2 quotes become 4, and
// the script's own pair makes 6. In "percent in the path" the inserted path contains %MODULE%
// itself, which must stay as it is: inserted text is not searched again.
TEST(RegistrarScriptTest, ModulePathQuotesAreDoubled) {
    struct Row {
        const char* name;
        const wchar_t* script;
        const wchar_t* module;
        const wchar_t* expected;
    } rows[] = {
        {"plain", L"A = s '%MODULE%'", L"C:\\a.dll", L"A = s 'C:\\a.dll'"},
        {"quote", L"A = s '%MODULE%'", L"C:\\it's\\a.dll", L"A = s 'C:\\it''s\\a.dll'"},
        {"two quotes", L"'%MODULE%'", L"''", L"''''''"},
        {"twice", L"%MODULE%|%MODULE%", L"x", L"x|x"},
        {"none", L"A = s 'b'", L"x", L"A = s 'b'"},
        {"percent in the path", L"'%MODULE%'", L"C:\\100%MODULE%", L"'C:\\100%MODULE%'"},
    };
    for (const Row& row : rows) EXPECT_EQ(ExpandModulePath(row.script, row.module), row.expected) << row.name;
}

}  // namespace
