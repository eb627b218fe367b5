// printer_product_install.h - puts the stand-in printer product on this
// machine (the Wine prefix) the way its installer would, and takes it off
// again. Used by tests and, through install_printer_product.exe, by scripts.
//
// What an install does, in order:
//   1. copies the stand-in components into the install folder:
//        Plugins\Creator\x64\Convertor_x64.dll   (the chosen variant)
//        plugins\ZarvoPrinterPlugin_x64.dll      (the chosen variant)
//        pdf_open_recorder.exe                   (when asked for)
//   2. sets HKLM\SOFTWARE\Wow6432Node\Zarvo Software\Zarvo BriskenPDF
//      InstallPath (REG_SZ) to the install folder;
//   3. adds the printer driver (AddPrinterDriverW level 3, "Windows x64",
//      driver wineps.drv, configuration library ZarvoBriskenPrinterUI_x64.dll)
//      and each printer on it (AddPrinterW level 2, port FILE:, winprint);
//   4. writes the per-user printer profile ZarvoBriskenPrinterProfile.xml in
//      <roaming app data>\Zarvo Software\Zarvo PDF Creator\ ;
//   5. writes results.txt (result codes the stand-ins return) and empties
//      calls.log in the install folder;
//   6. associates ".pdf", and the opening of a folder (Folder), with
//      pdf_open_recorder.exe (HKEY_CLASSES_ROOT) when asked for.
// Remove() undoes each step that was done: printers deleted, the driver
// deleted when this install added it, the InstallPath value, the profile and
// the association put back as they were before, the install folder deleted
// (a folder that existed before loses only what the install put into it).
//
// Tests that install must hold the ctest RESOURCE_LOCKs zvr_product_state
// (install path value, per-user folder) and zvr_printers (the spooler).
#ifndef ZVR_TESTS_PRINTER_PRODUCT_INSTALL_H
#define ZVR_TESTS_PRINTER_PRODUCT_INSTALL_H

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace printer_product {

extern const wchar_t kDriverName[];           // "Zarvo BriskenPDF Printer Driver"
extern const wchar_t kDefaultPrinterName[];   // "Zarvo BriskenPDF Printer"
extern const wchar_t kProfileName[];          // "ZarvoBriskenPrinterProfile.xml"
extern const wchar_t kSheetListName[];        // "fileaddin.txt"

struct ProfileEntry {
    std::wstring section;   // "General", "DocumentInfo"
    std::wstring key;       // "OpenFile", "PDFVersion", "DocTitle", ...
    std::wstring value;     // written as the attribute's text
};

struct ProductSetup {
    // Where the product goes; created (with parents) when missing. A
    // trailing '\' is added when missing. Required.
    std::wstring installFolder;
    // Text stored as InstallPath; empty: the install folder.
    std::wstring installPathValue;
    // Convertor_x64.dll variant: "full", "no-create" (lacks
    // CreateZVPDFConvertor), "no-destroy" (lacks DestorZVPDFConvertor) or
    // "none" (not installed).
    std::wstring convertor = L"full";
    // ZarvoPrinterPlugin_x64.dll variant: "full", "destroy-only" (only
    // DestoryPluginMgr) or "none".
    std::wstring plugin = L"full";
    // Printers added, in this order, on driverName.
    std::vector<std::wstring> printers = {L"Zarvo BriskenPDF Printer"};
    std::wstring driverName = L"Zarvo BriskenPDF Printer Driver";
    // The profile: written when writeProfile, with these keys (sections in
    // order of first appearance, keys in the given order). rawProfile, when
    // not empty, is written byte for byte instead. writeProfile false
    // removes any profile for the duration of the install.
    bool writeProfile = true;
    std::vector<ProfileEntry> profile;
    std::string rawProfile;
    // key=value lines of results.txt, e.g. {"Convert", "-55"}.
    std::vector<std::pair<std::string, std::string>> results;
    // Associate ".pdf" and folders (HKEY_CLASSES_ROOT\Folder, which Wine's
    // shell opens a folder with) with the recorder program.
    bool pdfRecorder = false;
};

class CInstall {
public:
    // Installs from sourceFolder (where the stand-ins were built; empty: the
    // build's own folder). Check Ok() afterwards; a failed install has
    // already undone what it did.
    explicit CInstall(const ProductSetup& setup, const std::wstring& sourceFolder = std::wstring());
    ~CInstall();   // Remove()
    CInstall(const CInstall&) = delete;
    CInstall& operator=(const CInstall&) = delete;

    bool Ok() const { return m_ok; }
    const std::wstring& Error() const { return m_error; }   // the step that failed, with its code
    void Remove();
    // Leaves the install in place when this object goes (for a tool whose
    // install outlives it); RemoveProductState takes it off later.
    void Keep() { m_removed = true; }

    const std::wstring& InstallFolder() const { return m_folder; }   // ends in '\'
    // calls.log, one entry per line, without the line ends.
    std::vector<std::string> CallLog() const;
    // The lines of CallLog() that begin with "<component>: ", without that prefix.
    std::vector<std::string> Calls(const char* component) const;
    // The conversion library's Convert(...) calls among them, in order.
    std::vector<std::string> Conversions() const;
    void ClearCallLog() const;
    // job.bin: the bytes of the last job the conversion library received.
    std::string LastJob() const;
    // Replaces results.txt.
    bool SetResults(const std::vector<std::pair<std::string, std::string>>& results) const;

private:
    bool Install(const ProductSetup& setup, const std::wstring& source);
    bool Fail(const std::wstring& step, DWORD code);

    struct SavedFile {
        bool existed = false;
        std::string bytes;
    };
    bool m_ok = false;
    bool m_removed = false;
    std::wstring m_error;
    std::wstring m_folder;
    bool m_folderCreated = false;
    std::vector<std::wstring> m_printersAdded;
    std::vector<std::wstring> m_driversAdded;
    bool m_installPathSaved = false;
    bool m_installPathExisted = false;
    DWORD m_installPathType = REG_NONE;
    std::string m_installPathBytes;
    bool m_profileSaved = false;
    SavedFile m_profile;
    SavedFile m_profileCompanion;
    bool m_associationSaved = false;
    bool m_pdfKeyExisted = false;
    std::wstring m_pdfDefault;
    bool m_folderClassExisted = false;
    bool m_folderCommandExisted = false;
    std::wstring m_folderCommand;
};

// Adds a printer on a driver (the driver first, when missing, with the
// stand-in configuration library from sourceFolder); 0 or the failing call's
// error. driverAdded tells whether this call added the driver.
DWORD AddPrinterOnDriver(const std::wstring& printer, const std::wstring& driver, const std::wstring& sourceFolder,
                         bool* driverAdded = nullptr);
// A printer that exists only in the spooler's registry, without a port:
// EnumPrintersW lists it on the driver, but it cannot be opened (as a
// printer whose use this user is refused). true when written;
// RemoveListedOnlyPrinter deletes it.
bool AddListedOnlyPrinter(const std::wstring& printer, const std::wstring& driver);
void RemoveListedOnlyPrinter(const std::wstring& printer);
// Deletes a printer by name; 0 or the failing call's error.
DWORD DeletePrinterByName(const std::wstring& printer);
// Takes off, without knowing what was there before, what an install left:
// the InstallPath value, the profile, the driver (once no printer uses it),
// the association when pdfRecorder, and the folder.
void RemoveProductState(const std::wstring& installFolder, const std::wstring& driver, bool pdfRecorder);
// The local printers' names and driver names, in enumeration order.
std::vector<std::pair<std::wstring, std::wstring>> LocalPrinters();

// <roaming app data>\Zarvo Software\Zarvo PDF Creator\ (created).
std::wstring UserDataFolder();
// The profile's bytes for these keys, as the printer product writes them.
std::string ProfileBytes(const std::vector<ProfileEntry>& entries);
// A Unix path of the build (/work/...) as Wine sees it (Z:\work\...);
// Windows paths are returned unchanged.
std::wstring WindowsPath(const std::string& path);
// The folder holding the built stand-ins, ending in '\'.
std::wstring StandInFolder();

std::string ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);

// Waits until every running pdf_open_recorder.exe has ended, so that what
// each was asked to open is in the call log (a program that was started has
// either ended, having written its line, or is still listed).
void WaitForPdfRecorders();

}  // namespace printer_product

#endif  // ZVR_TESTS_PRINTER_PRODUCT_INSTALL_H
