// standard_user_test.cpp - the registered add-in in the stand-in Excel run
// as a user without administrator rights (--standard-user: the add-in's
// creation of keys below HKEY_LOCAL_MACHINE refused with ERROR_ACCESS_DENIED,
// as Windows refuses it). A refused create is a missing key: the ribbon is
// the one of a machine without the key, a conversion runs, the settings are
// kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "addin_test_support.h"
#include "dialog_test_support.h"
#include "printer_product_install.h"

namespace {

const wchar_t kProductKey[] = L"SOFTWARE\\Wow6432Node\\Zarvo Software\\Zarvo BriskenPDF";

std::wstring DllPath() { return printer_product::WindowsPath(ZVR_ADDIN_DLL); }

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class StandardUserTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = MakeTempFolder(L"standarduser");
        ASSERT_EQ(CallRegistrationExport(DllPath(), "DllRegisterServer"), S_OK);
        ASSERT_TRUE(WriteFileBytes(m_folder + L"\\book.txt",
                                   "[application]\nVersion = 16.0\n[workbook]\nFullName = C:\\data\\Plain.xlsx\n"
                                   "[sheet]\nName = Figures\nUsedRange = $A$1:$B$2\n"));
        // The product's machine key as it was, put back afterwards.
        m_productKey = SnapshotRegTree(HKEY_LOCAL_MACHINE, kProductKey);
        m_installPath = ReadRegValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath");
    }
    void TearDown() override {
        m_product.reset();
        CallRegistrationExport(DllPath(), "DllUnregisterServer");
        if (!m_productKey.empty() && !KeyExists(HKEY_LOCAL_MACHINE, kProductKey)) {
            HKEY key = nullptr;
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
            if (key) RegCloseKey(key);
        }
        if (m_installPath.exists) WriteRegValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", m_installPath);
        RemoveFolder(m_folder);
    }
    long RunHost(const std::wstring& arguments, std::string* text) {
        std::wstring line = L"\"" + printer_product::WindowsPath(ZVR_EXCEL_HOST) + L"\" --workbook \"" + m_folder +
                            L"\\book.txt\" --addin ZVR_ExcelAddin.ZvrExcelAddin --wait 20 " + arguments;
        long rc = RunProgramTo(line, m_folder + L"\\host.txt");
        ReadFileBytes(m_folder + L"\\host.txt", text);
        return rc;
    }

    CProductStateGuard m_state;
    CSettingsFileGuard m_settings;
    std::wstring m_folder;
    std::vector<std::wstring> m_productKey;
    CRegValue m_installPath;
    std::unique_ptr<printer_product::CInstall> m_product;
};

// Where the product is not installed, loading reads its machine key, which
// the add-in would create: refused, the key stays missing and the ribbon is
// byte for byte the one of a user who may create it.
TEST_F(StandardUserTest, ARefusedMachineKeyIsAMissingOne) {
    DeleteRegTree(HKEY_LOCAL_MACHINE, kProductKey);
    std::string refused;
    long rc = RunHost(L"--standard-user --dump-ribbon \"" + m_folder + L"\\refused.xml\"", &refused);
    EXPECT_EQ(rc, 0) << refused;
    EXPECT_NE(refused.find("ribbon shown"), std::string::npos) << refused;
    EXPECT_NE(Lower(refused).find(Lower("host: refused creating HKLM\\SOFTWARE\\Wow6432Node\\Zarvo Software\\Zarvo BriskenPDF")),
              std::string::npos)
        << refused;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey));

    std::string allowed;
    rc = RunHost(L"--dump-ribbon \"" + m_folder + L"\\allowed.xml\"", &allowed);
    EXPECT_EQ(rc, 0) << allowed;
    EXPECT_EQ(allowed.find("host: refused"), std::string::npos) << allowed;
    std::string withRights, withoutRights;
    ASSERT_TRUE(ReadFileBytes(m_folder + L"\\allowed.xml", &withRights));
    ASSERT_TRUE(ReadFileBytes(m_folder + L"\\refused.xml", &withoutRights));
    EXPECT_FALSE(withoutRights.empty());
    EXPECT_EQ(withoutRights, withRights);
}

// With the product installed by an administrator, a user without rights
// converts: the option he switched off on the ribbon is in the settings
// file, and the PDF is written.
TEST_F(StandardUserTest, AConversionRunsAndTheSettingsAreKept) {
    printer_product::ProductSetup setup;
    setup.installFolder = m_folder + L"\\product\\";
    setup.profile = {{L"General", L"OpenFile", L"0"}};
    m_product = std::make_unique<printer_product::CInstall>(setup);
    ASSERT_TRUE(m_product->Ok()) << Utf8(m_product->Error());
    ASSERT_TRUE(WriteFileBytes(m_settings.Path(),
                               "<ZVCreatorData><Excel Bookmark=\"0\" DocInfo=\"1\" Link=\"1\"/>\n</ZVCreatorData>\n"));
    std::wstring pdf = m_folder + L"\\plain.pdf";
    std::string text;
    long rc = RunHost(L"--standard-user --toggle CheckBox3 --click ZarvoButton --answer \"BriskenPDF Creator|212\" "
                      L"--answer \"Zarvo BriskenPDF Printer|1|1148=" + pdf + L"\"",
                      &text);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_TRUE(FileExists(pdf)) << text;
    EXPECT_EQ(m_product->Conversions().size(), 1u) << text;
    std::string settings;
    ASSERT_TRUE(ReadFileBytes(m_settings.Path(), &settings));
    EXPECT_EQ(settings, "<ZVCreatorData><Excel Bookmark=\"0\" DocInfo=\"0\" Link=\"1\"/>\r\n</ZVCreatorData>\r\n");
}

}  // namespace
