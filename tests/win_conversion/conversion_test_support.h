// conversion_test_support.h - what the conversion tests share: the module's
// texts in this process, a stand-in for the add-in side of a request, the
// printer profile and range choice put aside and back, a host window, and a
// script that answers the conversion's windows in order as a person would.
#ifndef ZVR_TESTS_WIN_CONVERSION_SUPPORT_H
#define ZVR_TESTS_WIN_CONVERSION_SUPPORT_H

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConversionHost.h"
#include "fake_excel.h"

// The language object over this executable's string table (the module's
// resources are linked in), and the message caption, as the module's entry
// point sets them up. Idempotent.
void SetUpModuleTexts();
// The built-in text id, read straight from this executable's string table.
std::wstring BuiltInText(UINT id);

// For a test program: a single-threaded apartment and the module's texts
// for the whole run; the apartment is closed before the process ends, as
// the shell's dialogs need.
class CModuleTextsEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// The add-in side of a request: the application it hands out, its
// document-information option, and how often the options were saved.
class CTestConversionHost : public IConversionHost {
public:
    explicit CTestConversionHost(IDispatch* application = nullptr) : m_application(application) {}
    IDispatch* Application() override { return m_application; }
    int32_t DocInfoOption() override { return m_docInfo; }
    int SaveAddinSettings() override {
        ++m_saves;
        return 1;
    }
    HINSTANCE ModuleInstance() override { return GetModuleHandleW(nullptr); }
    void ReplaceRequest(ConversionRequest*) override {}

    IDispatch* m_application;
    int32_t m_docInfo = 1;
    int m_saves = 0;
};

// The printer profile in the real per-user data folder: put aside on
// construction (and replaced by text when given), put back on destruction.
class CProfileGuard {
public:
    CProfileGuard();
    ~CProfileGuard();
    CProfileGuard(const CProfileGuard&) = delete;
    CProfileGuard& operator=(const CProfileGuard&) = delete;
    // Writes the profile as UTF-8 (sections as elements, keys as attributes).
    void Write(const std::string& xml);
    void Remove();
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
    bool m_had = false;
    std::string m_bytes;
};

// The range choice value (HKCU), put aside and back.
class CRangeChoiceGuard {
public:
    CRangeChoiceGuard();
    ~CRangeChoiceGuard();
    CRangeChoiceGuard(const CRangeChoiceGuard&) = delete;
    CRangeChoiceGuard& operator=(const CRangeChoiceGuard&) = delete;
    // The value as stored now: exists, type, number.
    bool Read(DWORD* type, DWORD* value, DWORD* size) const;
    void Delete();

private:
    bool m_had = false;
    DWORD m_type = 0;
    std::vector<BYTE> m_data;
};

// A visible top-level window standing for the host's main window.
class CHostWindow {
public:
    CHostWindow();
    ~CHostWindow();
    HWND get() const { return m_hwnd; }

private:
    HWND m_hwnd = nullptr;
};

// Visible top-level windows of this process other than except.
std::vector<HWND> VisibleWindowsOfThisProcess(HWND except = nullptr);

// One window the conversion is expected to show, and how it is answered.
struct CWindowStep {
    enum Kind { kMessage, kSaveAs, kFolder };
    Kind kind;
    int button = IDOK;        // message box button, or IDOK / IDCANCEL for the Save As dialog and the folder picker
    std::wstring typed;       // Save As, folder picker: the text typed into the file-name box
};
CWindowStep Press(int button);                         // a message box
CWindowStep TypeAndSave(const std::wstring& path);     // the Save As dialog
CWindowStep CancelSaveAs();
// The folder picker (the file dialog in folder mode): the folder's path
// typed into its name box, then its OK button.
CWindowStep PickFolder(const std::wstring& folder);
CWindowStep CancelFolder();

// What a window showed when it was answered.
struct CWindowSeen {
    CWindowStep::Kind kind;
    std::wstring text;        // message box text, or the file-name box as the dialog opened
    std::wstring folder;      // Save As: the folder it opened in; folder picker: the names it listed, "|"-joined
    HCURSOR cursor = nullptr; // the cursor of the window's thread while it showed
};

// Answers the steps in order on a helper thread: for each one, waits for an
// enabled visible window of this process with the caption, other than the
// one answered last while that one is still there (a message box has its
// text control, the Save As dialog its file-name box), records it and
// answers it. At the first step whose window does not come or is of the
// other kind it stops, closing any dialog left, and says so in Missing().
class CWindowScript {
public:
    CWindowScript(std::wstring caption, std::vector<CWindowStep> steps, DWORD timeoutMs = 60000);
    ~CWindowScript();
    CWindowScript(const CWindowScript&) = delete;
    CWindowScript& operator=(const CWindowScript&) = delete;
    // Joins; true when every step was answered.
    bool Finish();
    const std::vector<CWindowSeen>& Seen() const { return m_seen; }
    // The windows that showed when an expected one did not come.
    const std::wstring& Missing() const { return m_missing; }

private:
    std::wstring m_missing;
    std::vector<CWindowStep> m_steps;
    std::vector<CWindowSeen> m_seen;
    bool m_done = false;
    std::thread m_thread;
};

// Answers every window with the caption that shows until it is stopped, as
// a person who wants the conversion to go on: a message box with an OK
// button gets OK, one without gets No, the Save As dialog gets savePath, the
// folder picker folder.
class CWindowResponder {
public:
    CWindowResponder(std::wstring caption, std::wstring savePath, std::wstring folder = std::wstring());
    ~CWindowResponder();
    CWindowResponder(const CWindowResponder&) = delete;
    CWindowResponder& operator=(const CWindowResponder&) = delete;
    // Stops and joins; what was answered, in order.
    std::vector<CWindowSeen> Stop();

private:
    std::vector<CWindowSeen> m_seen;
    volatile LONG m_stop = 0;
    std::thread m_thread;
};

// A file with content, or a temporary folder, removed again afterwards.
class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    const std::wstring& Path() const { return m_path; }
    std::wstring File(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// UTF-8 of a wide text, for failure messages.
std::string Utf8Text(const std::wstring& text);
// "0x%08lx" of hr, for failure messages.
std::string Hex(HRESULT hr);

// The bytes of a job record's text field of size bytes: UTF-16LE units of
// text, zero-padded (text cut where it does not fit).
std::string Field(const std::wstring& text, size_t size);
// The 4 little-endian bytes of value.
std::string Int32(int32_t value);

// The stand-in Excel from its description; a description that does not
// parse fails the test (and gives null).
std::unique_ptr<CFakeExcel> MakeExcel(const std::wstring& text);
// The calls to key other than name look-ups.
std::vector<CFakeCall> Invocations(const CFakeExcel& excel, const wchar_t* key);

bool FileExistsAt(const std::wstring& path);
bool WriteFileAt(const std::wstring& path, const std::string& bytes);
// The file's bytes; "" when it cannot be read.
std::string ReadFileAt(const std::wstring& path);
// The names in a folder ("." and ".." left out), sorted.
std::vector<std::wstring> FolderEntries(const std::wstring& folder);

#endif  // ZVR_TESTS_WIN_CONVERSION_SUPPORT_H
