// addin_test_support.h - helpers of the add-in tests: the ribbon document
// read and judged by the stand-in host's reader, registry snapshots and
// values, files and folders.
#ifndef ZVR_TESTS_WIN_ADDIN_SUPPORT_H
#define ZVR_TESTS_WIN_ADDIN_SUPPORT_H

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AddinIds.h"
#include "fake_excel.h"
#include "ribbon_xml.h"

// A ribbon document as the stand-in host's reader (tools/excel-host) reads
// it: the tree, and its elements in document order (root first), pointing
// into the tree.
struct CReadRibbon {
    CRibbonElement root;
    std::vector<const CRibbonElement*> elements;
    CReadRibbon() = default;
    CReadRibbon(const CReadRibbon&) = delete;
    CReadRibbon& operator=(const CReadRibbon&) = delete;
};

// Reads xml with the host's strict reader (ParseRibbonXml). False with
// *error set when it is not well-formed XML 1.0.
bool ReadRibbonDocument(const std::wstring& xml, CReadRibbon* read, std::string* error);

// The host's verdict on a document read (CheckRibbonRules: ids unique,
// label and screentip 1 to 1024 characters, size normal or large, no text
// between the elements), and the form the add-in writes for every Office
// version from 2007 on: an unprefixed customUI root in the namespace of
// 2006/01. Empty when all hold, else what broke, one line each.
std::string CheckCustomUiRules(const CReadRibbon& read);

// The attribute's value of e; found tells whether it was there.
std::wstring AttributeText(const CRibbonElement& e, const wchar_t* name, bool* found = nullptr);

// Registry: a value read back (type and raw bytes); exists false when absent.
struct CRegValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    std::wstring Text() const;     // REG_SZ data without the terminator
    DWORD Number() const;          // REG_DWORD data
};
CRegValue ReadRegValue(HKEY root, const std::wstring& key, const wchar_t* name);
// Values to write: of a type and bytes as given, a REG_DWORD, a REG_SZ of
// text with its terminator.
CRegValue RawValue(DWORD type, std::vector<BYTE> bytes);
CRegValue DwordValue(DWORD number);
CRegValue TextValue(const std::wstring& text);
bool KeyExists(HKEY root, const std::wstring& key);
DWORD SubkeyCount(HKEY root, const std::wstring& key);   // 0 when absent
void WriteRegText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text);
void WriteRegValue(HKEY root, const std::wstring& key, const wchar_t* name, const CRegValue& value);   // deletes when !exists
void DeleteRegTree(HKEY root, const std::wstring& key);
// Every key and value below key, as "path|name|type|hex bytes" lines.
std::vector<std::wstring> SnapshotRegTree(HKEY root, const std::wstring& key);

// Files.
std::wstring MakeTempFolder(const wchar_t* tag);   // a new empty folder, ending without '\'
void RemoveFolder(const std::wstring& folder);
// The names in a folder ("." and ".." left out), sorted; empty when it cannot be read.
std::vector<std::wstring> FolderNames(const std::wstring& folder);
bool ReadFileBytes(const std::wstring& path, std::string* bytes);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);
// UTF-8 of every unit as it stands: a surrogate without its partner is
// written as its own three bytes (not valid UTF-8), so that a checker reading
// the file sees it, where the system's conversion would put U+FFFD instead.
std::string Utf8Units(const std::wstring& text);
// Writes document as <folder>\<name>.xml (UTF-8 as Utf8Units writes it) for
// the xmllint check that runs after the tests; the folder is made if missing.
bool SaveForXmllint(const std::wstring& folder, const std::wstring& name, const std::wstring& document);
std::wstring ExeFolder();   // folder of this test executable
// A build path ("/work/...") as a Windows process of this prefix names it.
std::wstring FromUnixPath(const char* unixPath);
// Runs a program with its standard output and error in outputFile and waits
// up to timeoutMs; a program still running then is ended with exit code 99.
// Its exit code, -1 when it cannot start.
long RunProgramTo(const std::wstring& commandLine, const std::wstring& outputFile, DWORD timeoutMs = 90000);
// Loads the DLL at path, calls its export name (DllRegisterServer or
// DllUnregisterServer) and frees it again: the export's HRESULT, or the
// load failure's, E_NOINTERFACE when the export is missing.
HRESULT CallRegistrationExport(const std::wstring& path, const char* name);

// The settings file in the real per-user data folder, moved aside for a test
// and put back afterwards.
class CSettingsFileGuard {
public:
    CSettingsFileGuard();
    ~CSettingsFileGuard();
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
    bool m_had = false;
    std::string m_bytes;
};


// ---------------------------------------------------------------------------
// The add-in object hosted in this process, seen as the host sees it.

class CComApartment {
public:
    CComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~CComApartment() { CoUninitialize(); }
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;
};

std::string Hex(HRESULT hr);   // "0x80004001"

// A new add-in made through the module's class factory, as COM would; null
// when the factory refuses.
IZvrExcelAddin* NewAddin();

template <class T>
T* Query(IUnknown* from, REFIID iid) {
    T* p = nullptr;
    from->QueryInterface(iid, reinterpret_cast<void**>(&p));
    return p;
}

// OnConnection and OnDisconnection through the object's _IDTExtensibility2,
// as the host calls them; their HRESULT (E_NOINTERFACE without the interface).
HRESULT ConnectAddin(IUnknown* addin, IDispatch* application, int connectMode = 1 /* ext_cm_Startup */);
HRESULT DisconnectAddin(IUnknown* addin, int removeMode = 0 /* ext_dm_HostShutdown */);

// The three options as the add-in reports them to its check boxes' state
// callbacks, each 0 or 1.
struct CReportedOptions {
    int link = -1, bookmark = -1, docInfo = -1;
    bool operator==(const CReportedOptions& other) const {
        return link == other.link && bookmark == other.bookmark && docInfo == other.docInfo;
    }
};
CReportedOptions ReportedOptions(IZvrExcelAddin* addin);
// The settings file's bytes for these options, in the store's form.
std::string SettingsFileOf(int bookmark, int docInfo, int link);

// A call by name through IDispatch, as the host makes the ribbon's.
struct CNamedCall {
    IDispatch* dispatch;
    DISPID id = DISPID_UNKNOWN;
    HRESULT Resolve(const wchar_t* name);
    // args in declared order
    HRESULT Call(std::vector<VARIANT> args, VARIANT* result);
};
VARIANT DispatchArg(IDispatch* p);
VARIANT BoolArg(bool b);

// What the stand-in Excel saw of the add-in.
// The calls of key of one kind ("get", "put", "method", ...), in order.
std::vector<CFakeCall> CallsOfKind(const CFakeExcel& fake, const wchar_t* key, const wchar_t* kind);
// The references held on the object of that name ("_Application"); 0 for none.
long ReferencesOn(const CFakeExcel& fake, const std::wstring& object);
// The event sinks connected to the controls of every command bar.
int ConnectedSinks(const CFakeExcel& fake);

#endif  // ZVR_TESTS_WIN_ADDIN_SUPPORT_H
