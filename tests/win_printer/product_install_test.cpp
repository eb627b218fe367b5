// The stand-in printer product's installer, which the other tests and the
// demo rely on: what an install puts in place, and that taking it off puts
// back exactly what was there before.
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "printer_product_install.h"
#include "printer_test_support.h"

namespace {

using printer_product::CInstall;
using printer_product::ProductSetup;

const wchar_t kProductKey[] = L"SOFTWARE\\Wow6432Node\\Zarvo Software\\Zarvo BriskenPDF";

std::wstring ReadText(HKEY root, const wchar_t* path, const wchar_t* name, bool* exists = nullptr) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    LONG status = RegGetValueW(root, path, name, RRF_RT_REG_SZ, nullptr, buffer, &size);
    if (exists) *exists = status == ERROR_SUCCESS;
    return status == ERROR_SUCCESS ? buffer : L"";
}

void WriteText(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

bool DriverInstalled(const wchar_t* driver) {
    DWORD needed = 0, returned = 0;
    EnumPrinterDriversW(nullptr, const_cast<wchar_t*>(L"Windows x64"), 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPrinterDriversW(nullptr, const_cast<wchar_t*>(L"Windows x64"), 1, buffer.data(), needed, &needed, &returned))
        return false;
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        if (std::wstring(drivers[i].pName) == driver) return true;
    return false;
}

TEST(PrinterProductInstall, InstallsEachPartAndRemoveRestoresWhatWasThere) {
    const std::wstring profilePath = printer_product::UserDataFolder() + printer_product::kProfileName;
    // What was there before: an install path, a profile, a .pdf class.
    bool hadInstallPath = false, hadPdfClass = false;
    const std::wstring oldInstallPath = ReadText(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", &hadInstallPath);
    const std::wstring oldPdfClass = ReadText(HKEY_CLASSES_ROOT, L".pdf", nullptr, &hadPdfClass);
    const std::string oldProfile = printer_product::ReadFileBytes(profilePath);
    const bool hadDriver = DriverInstalled(printer_product::kDriverName);
    WriteText(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L"C:\\Before\\");
    WriteText(HKEY_CLASSES_ROOT, L".pdf", nullptr, L"Before.Document");
    ASSERT_TRUE(printer_product::WriteFileBytes(profilePath, "<Before/>"));

    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"zvr-install-check\\Product";   // does not exist yet
    {
        ProductSetup setup;
        setup.installFolder = folder;
        setup.printers = {L"Install Check PDF"};
        setup.profile = {{L"General", L"OpenFile", L"0"}, {L"DocumentInfo", L"DocTitle", L"A & \"B\""},
                         {L"General", L"PDFVersion", L"14"}};
        setup.results = {{"Convert", "-55"}};
        setup.pdfRecorder = true;
        CInstall install(setup);
        ASSERT_TRUE(install.Ok()) << Utf8(install.Error());
        EXPECT_EQ(install.InstallFolder(), folder + L"\\");
        EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath"), folder + L"\\");
        for (const wchar_t* file : {L"\\Plugins\\Creator\\x64\\Convertor_x64.dll", L"\\plugins\\ZarvoPrinterPlugin_x64.dll",
                                    L"\\pdf_open_recorder.exe"})
            EXPECT_NE(GetFileAttributesW((folder + file).c_str()), INVALID_FILE_ATTRIBUTES) << Utf8(file);
        EXPECT_EQ(printer_product::ReadFileBytes(folder + L"\\results.txt"), "Convert=-55\n");
        EXPECT_EQ(printer_product::ReadFileBytes(profilePath),
                  "<ZVCreatorData><General OpenFile=\"0\" PDFVersion=\"14\"/>\r\n"
                  "<DocumentInfo DocTitle=\"A &amp; &quot;B&quot;\"/>\r\n</ZVCreatorData>\r\n");
        bool listed = false;
        for (const auto& printer : printer_product::LocalPrinters())
            listed = listed || (printer.first == L"Install Check PDF" && printer.second == printer_product::kDriverName);
        EXPECT_TRUE(listed);
        EXPECT_TRUE(DriverInstalled(printer_product::kDriverName));
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".pdf", nullptr), L"ZvrStandIn.PdfOpenRecorder");
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"ZvrStandIn.PdfOpenRecorder\\shell\\open\\command", nullptr),
                  L"\"" + folder + L"\\pdf_open_recorder.exe\" \"%1\"");
        EXPECT_TRUE(install.CallLog().empty()) << "the records start empty";
    }
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath"), L"C:\\Before\\");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L".pdf", nullptr), L"Before.Document");
    EXPECT_EQ(printer_product::ReadFileBytes(profilePath), "<Before/>");
    for (const auto& printer : printer_product::LocalPrinters()) EXPECT_NE(printer.first, L"Install Check PDF");
    EXPECT_EQ(DriverInstalled(printer_product::kDriverName), hadDriver) << "the driver removed when it added it";
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "the folder it made is gone";
    RemoveDirectoryW((std::wstring(temp) + L"zvr-install-check").c_str());

    // The machine as this test found it.
    if (hadInstallPath)
        WriteText(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", oldInstallPath);
    else
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath");
    if (hadPdfClass)
        WriteText(HKEY_CLASSES_ROOT, L".pdf", nullptr, oldPdfClass);
    else
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L".pdf");
    if (oldProfile.empty())
        DeleteFileW(profilePath.c_str());
    else
        printer_product::WriteFileBytes(profilePath, oldProfile);
}

}  // namespace
