// The install folder, the per-user data folder and raw registry access,
// against the real registry and file system of the Wine prefix.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FunctionUtility.h"
#include "file_test_support.h"
#include "functionutility_test_support.h"

namespace {

namespace fs = std::filesystem;

const wchar_t kInstallKeyPath[] = L"SOFTWARE\\Wow6432Node\\Zarvo Software\\Zarvo BriskenPDF";
const wchar_t kVendorKeyPath[] = L"SOFTWARE\\Wow6432Node\\Zarvo Software";
const wchar_t kShellFoldersPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// The shell records the resolved folders here as it resolves them.
const wchar_t kResolvedFoldersPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// --- install folder ----------------------------------------------------------

// The machine-wide root is private to the process: the product key can be
// deleted and rewritten while other programs use the real one.
class InstallPathTest : public testing::Test {
protected:
    void SetUp() override {
        // The real key as it was, to prove afterwards that it was not touched.
        m_realBefore = QueryValue(HKEY_LOCAL_MACHINE, kInstallKeyPath, L"InstallPath");
        m_override = std::make_unique<CRootOverride>(HKEY_LOCAL_MACHINE, L"HKLM");
        ASSERT_TRUE(m_override->Active());
        ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kInstallKeyPath)) << "the override is not in effect";
    }
    void TearDown() override {
        m_override.reset();
        StoredValue after = QueryValue(HKEY_LOCAL_MACHINE, kInstallKeyPath, L"InstallPath");
        EXPECT_EQ(after.exists, m_realBefore.exists) << "the real product key was changed";
        EXPECT_EQ(after.data, m_realBefore.data) << "the real product key was changed";
    }

    CRealKeyTurn m_turn;
    StoredValue m_realBefore;
    std::unique_ptr<CRootOverride> m_override;
};

TEST_F(InstallPathTest, ValueTypesAndEndings) {
    struct Row {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        std::wstring expected;
    };
    const std::wstring long300(300, L'p');
    const std::wstring long259 = L"C:\\" + std::wstring(256, L'q');
    const std::wstring long260(260, L'r');
    const Row rows[] = {
        // A folder name gets its separator.
        {"folder name", REG_SZ, TextBytes(L"C:\\Program Files\\Zarvo"), L"C:\\Program Files\\Zarvo\\"},
        // Already ending in a separator: unchanged.
        {"ends in backslash", REG_SZ, TextBytes(L"C:\\Zarvo\\"), L"C:\\Zarvo\\"},
        {"ends in slash", REG_SZ, TextBytes(L"C:/Zarvo/"), L"C:/Zarvo/"},
        // An expandable string is copied as stored.
        {"expandable string unexpanded", REG_EXPAND_SZ, TextBytes(L"%ProgramFiles%\\Zarvo"),
         L"%ProgramFiles%\\Zarvo\\"},
        // A number is taken as its raw bytes: 0x00420041 is "AB".
        {"number as raw characters", REG_DWORD, DwordBytes(0x00420041), L"AB\\"},
        // Other types count as missing.
        {"binary value", REG_BINARY, TextBytes(L"C:\\Zarvo"), L"\\"},
        {"empty text", REG_SZ, TextBytes(L""), L"\\"},
        // Stored without a terminator: still one clean path.
        {"text without terminator", REG_SZ, TextBytes(L"C:\\Zarvo", false), L"C:\\Zarvo\\"},
        // 259 characters and the terminator fill the buffer exactly.
        {"longest that fits", REG_SZ, TextBytes(long259), long259 + L"\\"},
        // Larger than the buffer: never written past it, treated as missing.
        {"300 characters", REG_SZ, TextBytes(long300), L"\\"},
        {"260 characters without terminator", REG_SZ, TextBytes(long260, false), L"\\"},
    };
    for (const Row& row : rows) {
        SetValue(HKEY_LOCAL_MACHINE, kInstallKeyPath, L"InstallPath", row.type, row.data);
        EXPECT_EQ(ToStd(g_FunctionUtility.GetInstallPath()), row.expected) << row.name;
    }
}

// A value whose type or size cannot be a terminated path of at most 259
// characters is taken as missing; nothing past the buffer is read into the
// path.
TEST_F(InstallPathTest, ValuesThatCannotBeATerminatedPathCountAsMissing) {
    struct Row {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        std::wstring expected;
    };
    const Row rows[] = {
        // A number fills the whole 260-unit buffer, leaving no terminator.
        {"number of 520 bytes", REG_DWORD, UnitBytes(L'x', 520), L"\\"},
        {"number of 519 bytes", REG_DWORD, UnitBytes(L'x', 519), L"\\"},
        {"number of 518 bytes", REG_DWORD, UnitBytes(L'x', 518), L"\\"},
        {"number of 8 bytes", REG_DWORD, UnitBytes(L'x', 8), L"\\"},
        {"number of 2 bytes", REG_DWORD, UnitBytes(L'x', 2), L"\\"},
        {"number of no bytes", REG_DWORD, {}, L"\\"},
        // Text that fills the buffer without its terminator.
        {"text of 520 bytes, no terminator", REG_SZ, UnitBytes(L'x', 520), L"\\"},
        {"text of 519 bytes, no terminator", REG_SZ, UnitBytes(L'x', 519), L"\\"},
        {"expandable text of 520 bytes, no terminator", REG_EXPAND_SZ, UnitBytes(L'x', 520), L"\\"},
        // An odd size: the lone byte is a last unit, the path is terminated.
        {"text of 3 bytes", REG_SZ, {'a', 0, 'b'}, L"ab\\"},
        // Types that are no path at all.
        {"quad number", REG_QWORD, UnitBytes(L'x', 8), L"\\"},
        {"list of texts", REG_MULTI_SZ, TextBytes(std::wstring(L"C:\\Zarvo\0", 10)), L"\\"},
        {"no type", REG_NONE, TextBytes(L"C:\\Zarvo"), L"\\"},
    };
    for (const Row& row : rows) {
        SetValue(HKEY_LOCAL_MACHINE, kInstallKeyPath, L"InstallPath", row.type, row.data);
        StoredValue stored = QueryValue(HKEY_LOCAL_MACHINE, kInstallKeyPath, L"InstallPath");
        ASSERT_TRUE(stored.exists) << row.name;
        ASSERT_EQ(stored.type, row.type) << row.name;
        // (The registry adds a forgotten terminator to text when the caller's
        // memory happens to hold one behind the data; numbers keep their size.)
        if (row.type == REG_DWORD) {
            ASSERT_EQ(stored.data.size(), row.data.size()) << row.name << ": the registry keeps the size as written";
        }
        EXPECT_EQ(ToStd(g_FunctionUtility.GetInstallPath()), row.expected) << row.name;
    }
}

TEST_F(InstallPathTest, MissingValueOrKeyGivesSeparator) {
    SetValue(HKEY_LOCAL_MACHINE, kInstallKeyPath, L"other", REG_SZ, TextBytes(L"x"));
    DeleteValue(HKEY_LOCAL_MACHINE, kInstallKeyPath, L"InstallPath");
    EXPECT_EQ(ToStd(g_FunctionUtility.GetInstallPath()), L"\\") << "missing value";

    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKeyPath), ERROR_SUCCESS);
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kInstallKeyPath));
    EXPECT_EQ(ToStd(g_FunctionUtility.GetInstallPath()), L"\\") << "missing key";
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kInstallKeyPath)) << "the key is opened with create-if-missing";
}

// The installer's language and the install folder from one opening of the
// product key: the value as ReadRegistryValue gives it, the path as
// GetInstallPath gives it.
TEST_F(InstallPathTest, InstallPathAndAValueOfTheSameKey) {
    struct Row {
        const char* name;
        bool key;                 // false: no product key at all
        std::vector<BYTE> value;  // installLangid as REG_SZ; empty: absent
        std::wstring expectedValue;
        std::wstring expectedPath;
    };
    const Row rows[] = {
        {"both there", true, TextBytes(L"49014"), L"49014", L"C:\\Zarvo\\"},
        {"value absent: the default", true, {}, L"49001", L"C:\\Zarvo\\"},
        {"no key: default, separator, and the key made", false, {}, L"49001", L"\\"},
    };
    for (const Row& row : rows) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKeyPath);
        if (row.key)
            SetValue(HKEY_LOCAL_MACHINE, kInstallKeyPath, L"InstallPath", REG_SZ, TextBytes(L"C:\\Zarvo"));
        if (!row.value.empty())
            SetValue(HKEY_LOCAL_MACHINE, kInstallKeyPath, L"installLangid", REG_SZ, row.value);
        wchar_t text[260];
        std::wmemset(text, L'x', 260);
        EXPECT_EQ(ToStd(g_FunctionUtility.GetInstallPathAndValue(L"installLangid", text, L"49001")), row.expectedPath)
            << row.name;
        EXPECT_EQ(std::wstring(text, wcsnlen(text, 260)), row.expectedValue) << row.name;
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kInstallKeyPath)) << row.name;
    }
}

// On the real machine-wide root: the product's key is saved and restored.
TEST(InstallPathRealKeyTest, LiteralPathReachesTheThirtyTwoBitView) {
    CRealKeyTurn turn;
    CKeySnapshot snapshot(HKEY_LOCAL_MACHINE, kInstallKeyPath, kVendorKeyPath);
    // A 32-bit installer writes through the 32-bit view; the 64-bit module
    // finds the value through the literal Wow6432Node path.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Zarvo Software\\Zarvo BriskenPDF", 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::vector<BYTE> data = TextBytes(L"C:\\Program Files (x86)\\Zarvo");
    EXPECT_EQ(RegSetValueExW(key, L"InstallPath", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(ToStd(g_FunctionUtility.GetInstallPath()), L"C:\\Program Files (x86)\\Zarvo\\");
}

// --- registry reads and writes -----------------------------------------------

class RegistryValueTest : public testing::Test {
protected:
    void SetUp() override {
        m_keyPath = L"Software\\ZvrTests\\FunctionUtility" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_CURRENT_USER, m_keyPath.c_str());
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, m_keyPath.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ZvrTests");   // only when empty
    }
    const wchar_t* Key() const { return m_keyPath.c_str(); }

    std::wstring m_keyPath;
};

// A text destination with guard units behind it.
struct TextDestination {
    wchar_t text[260];
    wchar_t guard[8];
};

// A number destination with guard units behind it.
struct NumberDestination {
    DWORD number;
    wchar_t guard[8];
};

constexpr wchar_t kGuard = 0xBEEF;

template <typename T>
void FillGuard(T& destination) {
    for (wchar_t& unit : destination.guard)
        unit = kGuard;
}

template <typename T>
bool GuardIntact(const T& destination) {
    for (wchar_t unit : destination.guard)
        if (unit != kGuard)
            return false;
    return true;
}

TEST_F(RegistryValueTest, MissingKeyCopiesTheDefaultAndLeavesTheKeyBehind) {
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, Key()));
    TextDestination destination;
    std::wmemset(destination.text, L'x', 260);
    FillGuard(destination);
    EXPECT_EQ(g_FunctionUtility.ReadRegistryValue(HKEY_CURRENT_USER, Key(), L"langid", destination.text, L"1033"),
              0);
    EXPECT_STREQ(destination.text, L"1033");
    EXPECT_TRUE(GuardIntact(destination));

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Key(), 0, KEY_READ, &key), ERROR_SUCCESS) << "key left behind";
    DWORD subKeys = 1, values = 1;
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(values, 0u) << "the key is empty";
    EXPECT_EQ(subKeys, 0u);
}

TEST_F(RegistryValueTest, TextDestinations) {
    struct Row {
        const char* name;
        bool store;              // false: the value is absent
        DWORD type;
        std::vector<BYTE> data;
        const wchar_t* defaultText;
        int expectedResult;
        std::wstring expectedText;
    };
    const std::wstring long300(300, L'p');
    const std::wstring long259(259, L'q');
    const std::wstring defaultLong(400, L'd');
    const std::wstring defaultPair = std::wstring(258, L'd') + L"\xD83D\xDE00" + L"tail";
    const Row rows[] = {
        {"text value", true, REG_SZ, TextBytes(L"1033"), L"0", 1, L"1033"},
        // Copied as stored, not expanded.
        {"expandable text unexpanded", true, REG_EXPAND_SZ, TextBytes(L"%TEMP%\\x"), L"", 1, L"%TEMP%\\x"},
        // A number in a text buffer: its two raw wide characters (0x41, 0x42 = "AB").
        {"number as two raw characters", true, REG_DWORD, DwordBytes(0x00420041), L"", 1, L"AB"},
        {"number 7 in a text buffer", true, REG_DWORD, DwordBytes(7), L"", 1, std::wstring(1, wchar_t(7))},
        // Stored without a terminator: the copy is terminated all the same.
        {"text without terminator", true, REG_SZ, TextBytes(L"abc", false), L"", 1, L"abc"},
        // An odd byte count: the lone byte forms a last unit, then the terminator.
        {"odd byte count", true, REG_SZ, {'a', 0, 'b'}, L"", 1, L"ab"},
        {"longest that fits", true, REG_SZ, TextBytes(long259), L"", 1, long259},
        // Too large for 260 characters: treated as missing, nothing written past the buffer.
        {"300 characters", true, REG_SZ, TextBytes(long300), L"dflt", 0, L"dflt"},
        // A number stored with another size than four bytes is no number: missing.
        {"number of 520 bytes", true, REG_DWORD, UnitBytes(L'x', 520), L"dflt", 0, L"dflt"},
        {"number of 519 bytes", true, REG_DWORD, UnitBytes(L'x', 519), L"dflt", 0, L"dflt"},
        {"number of 6 bytes", true, REG_DWORD, UnitBytes(L'x', 6), L"dflt", 0, L"dflt"},
        {"text of 520 bytes, no terminator", true, REG_SZ, UnitBytes(L'x', 520), L"dflt", 0, L"dflt"},
        // Other types and absent values: the default.
        {"binary value", true, REG_BINARY, TextBytes(L"1033"), L"dflt", 0, L"dflt"},
        {"absent value", false, REG_NONE, {}, L"dflt", 0, L"dflt"},
        {"absent value, null default", false, REG_NONE, {}, nullptr, 0, L""},
        // A default longer than the buffer is cut, terminated.
        {"long default cut", false, REG_NONE, {}, defaultLong.c_str(), 0, std::wstring(259, L'd')},
        // The cut falls between the halves of U+1F600: the pair goes whole.
        {"long default cut before a pair", false, REG_NONE, {}, defaultPair.c_str(), 0, std::wstring(258, L'd')},
    };
    for (const Row& row : rows) {
        DeleteValue(HKEY_CURRENT_USER, Key(), L"value");
        if (row.store)
            SetValue(HKEY_CURRENT_USER, Key(), L"value", row.type, row.data);
        TextDestination destination;
        std::wmemset(destination.text, L'x', 260);
        FillGuard(destination);
        EXPECT_EQ(g_FunctionUtility.ReadRegistryValue(HKEY_CURRENT_USER, Key(), L"value", destination.text,
                                                      row.defaultText),
                  row.expectedResult)
            << row.name;
        EXPECT_EQ(std::wstring(destination.text, wcsnlen(destination.text, 260)), row.expectedText) << row.name;
        EXPECT_LT(wcsnlen(destination.text, 260), 260u) << row.name << ": not terminated";
        EXPECT_TRUE(GuardIntact(destination)) << row.name << ": written past the destination";
    }
}

// Numbers read both ways: raw onto the integer that is its own default, and
// by the number reader, which takes a REG_DWORD of four bytes and nothing
// else. Either way the caller's value stays when nothing is taken, and
// nothing is written past the integer.
TEST_F(RegistryValueTest, NumberDestinations) {
    struct Row {
        const char* name;
        bool store;
        DWORD type;
        std::vector<BYTE> data;
        int expectedResult;      // the raw read
        DWORD expectedNumber;    // after the raw read
        bool numberReaderTakesIt;
    };
    // Both halves non-zero, so a default copied as text would run past the integer.
    const DWORD kDefault = 0x00120034;
    const Row rows[] = {
        {"number", true, REG_DWORD, DwordBytes(1234), 1, 1234, true},
        {"negative number", true, REG_DWORD, DwordBytes(static_cast<DWORD>(-5)), 1, static_cast<DWORD>(-5), true},
        {"zero", true, REG_DWORD, DwordBytes(0), 1, 0, true},
        // The caller's value stays when the value is absent.
        {"absent value", false, REG_NONE, {}, 0, kDefault, false},
        {"binary value", true, REG_BINARY, DwordBytes(99), 0, kDefault, false},
        {"big-endian number", true, REG_DWORD_BIG_ENDIAN, DwordBytes(5), 0, kDefault, false},
        // A one-character text fits four bytes and is copied raw: '7' and the
        // terminator. The number reader takes no text.
        {"short text copied raw", true, REG_SZ, TextBytes(L"7"), 1, 0x00000037, false},
        // A longer text does not fit an integer: treated as missing.
        {"long text", true, REG_SZ, TextBytes(L"12345"), 0, kDefault, false},
        // A number of two bytes would leave half of the integer as it was.
        {"number of 2 bytes", true, REG_DWORD, {0x11, 0x22}, 0, kDefault, false},
        {"number of 3 bytes", true, REG_DWORD, {0x11, 0x22, 0x33}, 0, kDefault, false},
        {"number of 8 bytes", true, REG_DWORD, UnitBytes(L'x', 8), 0, kDefault, false},
        {"number of no bytes", true, REG_DWORD, {}, 0, kDefault, false},
    };
    for (const Row& row : rows) {
        DeleteValue(HKEY_CURRENT_USER, Key(), L"position");
        if (row.store)
            SetValue(HKEY_CURRENT_USER, Key(), L"position", row.type, row.data);
        NumberDestination destination;
        destination.number = kDefault;
        FillGuard(destination);
        // The number convention: the integer is both destination and default.
        EXPECT_EQ(g_FunctionUtility.ReadRegistryValue(HKEY_CURRENT_USER, Key(), L"position", &destination.number,
                                                      reinterpret_cast<const wchar_t*>(&destination.number)),
                  row.expectedResult)
            << row.name;
        EXPECT_EQ(destination.number, row.expectedNumber) << row.name;
        EXPECT_TRUE(GuardIntact(destination)) << row.name << ": written past the integer";

        destination.number = kDefault;
        EXPECT_EQ(g_FunctionUtility.ReadRegistryDword(HKEY_CURRENT_USER, Key(), L"position", &destination.number),
                  row.numberReaderTakesIt)
            << row.name << " (number reader)";
        EXPECT_EQ(destination.number, row.numberReaderTakesIt ? row.expectedNumber : kDefault)
            << row.name << " (number reader)";
        EXPECT_TRUE(GuardIntact(destination)) << row.name << ": the number reader wrote past the integer";
    }
}

TEST_F(RegistryValueTest, DwordReaderCreatesAMissingKeyAndRefusesWhatCannotBeRead) {
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, Key()));
    DWORD number = 5;
    EXPECT_FALSE(g_FunctionUtility.ReadRegistryDword(HKEY_CURRENT_USER, Key(), L"position", &number));
    EXPECT_EQ(number, 5u);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Key())) << "the key is opened with create-if-missing, as for every read";
    // Written by the writer, read back by the reader.
    const DWORD stored = 0xFFFFFFE2u;
    ASSERT_EQ(g_FunctionUtility.WriteRegistryValue(HKEY_CURRENT_USER, Key(), L"position", &stored, REG_DWORD), 1);
    EXPECT_TRUE(g_FunctionUtility.ReadRegistryDword(HKEY_CURRENT_USER, Key(), L"position", &number));
    EXPECT_EQ(number, stored);
    EXPECT_FALSE(g_FunctionUtility.ReadRegistryDword(HKEY_CURRENT_USER, Key(), L"position", nullptr));
    HKEY bogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x12345678));
    EXPECT_FALSE(g_FunctionUtility.ReadRegistryDword(bogus, L"Software\\X", L"v", &number));
    EXPECT_EQ(number, stored);
}

TEST_F(RegistryValueTest, ExplicitDestinationSize) {
    struct SmallDestination {
        wchar_t text[4];
        wchar_t guard[8];
    } destination;
    SetValue(HKEY_CURRENT_USER, Key(), L"v", REG_SZ, TextBytes(L"abc"));
    FillGuard(destination);
    EXPECT_EQ(g_FunctionUtility.ReadRegistryValue(HKEY_CURRENT_USER, Key(), L"v", destination.text, L"d",
                                                  sizeof destination.text),
              1);
    EXPECT_STREQ(destination.text, L"abc");
    SetValue(HKEY_CURRENT_USER, Key(), L"v", REG_SZ, TextBytes(L"abcd"));
    EXPECT_EQ(g_FunctionUtility.ReadRegistryValue(HKEY_CURRENT_USER, Key(), L"v", destination.text, L"d",
                                                  sizeof destination.text),
              0);
    EXPECT_STREQ(destination.text, L"d");
    EXPECT_TRUE(GuardIntact(destination));
}

TEST_F(RegistryValueTest, WritesStoreExactBytes) {
    struct Row {
        const char* name;
        DWORD type;
        const void* data;
        int expectedResult;
        bool stored;
        std::vector<BYTE> expectedBytes;
    };
    const wchar_t one[] = L"1";
    const DWORD number = 0x01020304;
    const wchar_t expandable[] = L"%APPDATA%";
    const BYTE binary[] = {1, 2, 3};
    const Row rows[] = {
        // "1" and its terminator: four bytes.
        {"text", REG_SZ, one, 1, true, {'1', 0, 0, 0}},
        {"number", REG_DWORD, &number, 1, true, DwordBytes(number)},
        {"expandable text", REG_EXPAND_SZ, expandable, 1, true, TextBytes(expandable)},
        // No size is known for other types: nothing is written.
        {"binary", REG_BINARY, binary, 0, false, {}},
        {"null data", REG_SZ, nullptr, 0, false, {}},
    };
    for (const Row& row : rows) {
        DeleteValue(HKEY_CURRENT_USER, Key(), L"value");
        EXPECT_EQ(g_FunctionUtility.WriteRegistryValue(HKEY_CURRENT_USER, Key(), L"value", row.data, row.type),
                  row.expectedResult)
            << row.name;
        StoredValue stored = QueryValue(HKEY_CURRENT_USER, Key(), L"value");
        EXPECT_EQ(stored.exists, row.stored) << row.name;
        if (row.stored) {
            EXPECT_EQ(stored.type, row.type) << row.name;
            EXPECT_EQ(stored.data, row.expectedBytes) << row.name;
        }
    }
}

TEST_F(RegistryValueTest, WriteCreatesTheKeyAndReadsBack) {
    std::wstring nested = m_keyPath + L"\\Deeper\\Still";
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, nested.c_str()));
    const DWORD visible = 1;
    EXPECT_EQ(g_FunctionUtility.WriteRegistryValue(HKEY_CURRENT_USER, nested.c_str(), L"Visible", &visible, REG_DWORD),
              1);
    DWORD read = 77;
    EXPECT_EQ(g_FunctionUtility.ReadRegistryValue(HKEY_CURRENT_USER, nested.c_str(), L"Visible", &read,
                                                  reinterpret_cast<const wchar_t*>(&read)),
              1);
    EXPECT_EQ(read, 1u);
}

TEST_F(RegistryValueTest, KeyThatCannotBeOpened) {
    HKEY bogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x12345678));
    const wchar_t one[] = L"1";
    EXPECT_EQ(g_FunctionUtility.WriteRegistryValue(bogus, L"Software\\X", L"v", one, REG_SZ), 0);
    wchar_t text[260];
    std::wmemset(text, L'x', 260);
    EXPECT_EQ(g_FunctionUtility.ReadRegistryValue(bogus, L"Software\\X", L"v", text, L"dflt"), 0);
    EXPECT_STREQ(text, L"dflt");
}

// --- per-user data folder ----------------------------------------------------

// Points the roaming application-data folder at a folder of the test's own
// (the shell reads it from the user's shell folders) and puts the real value
// back afterwards. The suite's processes take turns on it.
class UserDataFolderTest : public zvr_test::CTempFolderTest {
protected:
    void SetUp() override {
        CTempFolderTest::SetUp();
        m_saved = QueryValue(HKEY_CURRENT_USER, kShellFoldersPath, L"AppData");
        m_savedResolved = QueryValue(HKEY_CURRENT_USER, kResolvedFoldersPath, L"AppData");
        m_appData = m_folder / "Roaming";
        fs::create_directories(m_appData);
        PointAppDataAt(m_appData.wstring());
    }
    void TearDown() override {
        Restore(kShellFoldersPath, m_saved);
        Restore(kResolvedFoldersPath, m_savedResolved);
        CTempFolderTest::TearDown();
    }
    static void Restore(const wchar_t* path, const StoredValue& saved) {
        if (saved.exists)
            SetValue(HKEY_CURRENT_USER, path, L"AppData", saved.type, saved.data);
        else
            DeleteValue(HKEY_CURRENT_USER, path, L"AppData");
    }
    void PointAppDataAt(const std::wstring& folder) {
        SetValue(HKEY_CURRENT_USER, kShellFoldersPath, L"AppData", REG_EXPAND_SZ, TextBytes(folder));
    }
    std::wstring Expected() const {
        return m_appData.wstring() + L"\\Zarvo Software\\Zarvo PDF Creator\\";
    }

    CRealKeyTurn m_turn;
    StoredValue m_saved, m_savedResolved;
    fs::path m_appData;
};

TEST_F(UserDataFolderTest, TheShellFolderIsOurs) {
    wchar_t buffer[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(fs::path(buffer), m_appData) << "the test cannot redirect the application-data folder";
}

TEST_F(UserDataFolderTest, CreatesBothLevels) {
    ASSERT_FALSE(fs::exists(m_appData / "Zarvo Software"));
    EXPECT_EQ(ToStd(g_FunctionUtility.GetUserDataFolder()), Expected());
    EXPECT_TRUE(fs::is_directory(m_appData / "Zarvo Software"));
    EXPECT_TRUE(fs::is_directory(m_appData / "Zarvo Software" / "Zarvo PDF Creator"));
    // Already there: the same path again.
    EXPECT_EQ(ToStd(g_FunctionUtility.GetUserDataFolder()), Expected());
}

TEST_F(UserDataFolderTest, RecreatesWhatWasRemoved) {
    EXPECT_EQ(ToStd(g_FunctionUtility.GetUserDataFolder()), Expected());
    fs::remove(m_appData / "Zarvo Software" / "Zarvo PDF Creator");
    EXPECT_EQ(ToStd(g_FunctionUtility.GetUserDataFolder()), Expected());
    EXPECT_TRUE(fs::is_directory(m_appData / "Zarvo Software" / "Zarvo PDF Creator"));
}

// The shell is asked once per process; the folders are checked, and made
// again when missing, at every call.
TEST_F(UserDataFolderTest, TheApplicationDataFolderIsAskedOfTheShellOnce) {
    EXPECT_EQ(ToStd(g_FunctionUtility.GetUserDataFolder()), Expected());
    fs::path other = m_folder / "Elsewhere";
    fs::create_directories(other);
    PointAppDataAt(other.wstring());
    fs::remove(m_appData / "Zarvo Software" / "Zarvo PDF Creator");
    fs::remove(m_appData / "Zarvo Software");
    EXPECT_EQ(ToStd(g_FunctionUtility.GetUserDataFolder()), Expected());
    EXPECT_TRUE(fs::is_directory(m_appData / "Zarvo Software" / "Zarvo PDF Creator"));
    EXPECT_FALSE(fs::exists(other / "Zarvo Software"));
}

TEST_F(UserDataFolderTest, SamePathWhenCreationFails) {
    // A file where the first level should be: neither level can be created.
    zvr_test::WriteBytes(m_appData / "Zarvo Software", "in the way");
    EXPECT_EQ(ToStd(g_FunctionUtility.GetUserDataFolder()), Expected());
    EXPECT_TRUE(fs::is_regular_file(m_appData / "Zarvo Software"));
}

TEST_F(UserDataFolderTest, NoApplicationDataFolderGivesNothing) {
    // The shell names no folder for an application-data folder that is gone.
    fs::path gone = m_folder / "Gone";
    PointAppDataAt(gone.wstring());
    wchar_t buffer[MAX_PATH] = {};
    if (SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, FALSE))
        GTEST_SKIP() << "this shell names a missing folder: " << fs::path(buffer).string();
    EXPECT_EQ(ToStd(g_FunctionUtility.GetUserDataFolder()), L"");
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(L"\\Zarvo Software\\Zarvo PDF Creator")) << "nothing at the drive's root";
}

TEST_F(UserDataFolderTest, FolderEndingInSeparatorGetsNoSecondOne) {
    PointAppDataAt(m_appData.wstring() + L"\\");
    EXPECT_EQ(ToStd(g_FunctionUtility.GetUserDataFolder()), Expected());
}

}  // namespace
