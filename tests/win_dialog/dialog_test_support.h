// dialog_test_support.h - what the range dialog tests share: a host add-in
// stand-in, the record of the conversion driver stand-in, a main window,
// the saved range choice and sheet-list file, and the hands of a person on
// the dialog (clicks, list selections, the close box).
#ifndef ZVR_TESTS_WIN_DIALOG_SUPPORT_H
#define ZVR_TESTS_WIN_DIALOG_SUPPORT_H

#include <windows.h>
#include <oaidl.h>

#include <memory>
#include <string>
#include <vector>

#include "ConversionHost.h"
#include "ConversionRequest.h"
#include "addin_test_support.h"

// What the conversion driver stand-in (recording_driver.cpp) saw when the
// dialog ran it, and how it answers.
struct CDriverRecord {
    int calls = 0;
    int32_t rangeMode = -99;
    int32_t sendByEmail = -99;
    int32_t sheetCount = -99;
    std::vector<int32_t> sheetIndices;
    bool fileThere = false;
    std::string fileBytes;          // the sheet-list file as the driver found it
    bool dialogGone = false;        // no range dialog window left
    bool ownerDisabled = false;     // the owner still disabled meanwhile
    bool onePdfPerSheet = false;    // the request's "One PDF per sheet"
    IConversionHost* host = nullptr;
    IDispatch* application = nullptr;
    bool againOpenedNothing = false;   // the command started meanwhile made no dialog
    bool requestKept = false;          // and left the running request current
};
extern CDriverRecord g_driverRecord;
extern int g_driverResult;          // what it returns (1 by default)
extern bool g_driverThrows;         // raise a host error instead
extern bool g_driverClicksAgain;    // start the command again meanwhile, as a click on the host would
void ResetDriver();

// The add-in side of a command: the stand-in host's application, this
// executable as the module with dialog 218, and the current request.
class CTestConversionHost final : public IConversionHost {
public:
    explicit CTestConversionHost(IDispatch* application) : m_application(application) {}
    IDispatch* Application() override { return m_application; }
    int32_t DocInfoOption() override { return 0; }
    int SaveAddinSettings() override { return 1; }
    HINSTANCE ModuleInstance() override { return GetModuleHandleW(nullptr); }
    void ReplaceRequest(ConversionRequest* request) override {
        ++m_replaced;
        if (request != m_current.get()) m_current.reset(request);
    }
    // "One PDF per sheet" as the add-in keeps it, and how often it was set.
    int32_t OnePdfPerSheetOption() override { return m_onePdfPerSheet; }
    void SetOnePdfPerSheetOption(int32_t value) override {
        m_onePdfPerSheet = value;
        ++m_onePdfPerSheetSaves;
    }
    ConversionRequest* Current() const { return m_current.get(); }
    int Replaced() const { return m_replaced; }
    void Drop() { m_current.reset(); }

    int32_t m_onePdfPerSheet = 0;
    int m_onePdfPerSheetSaves = 0;

private:
    IDispatch* m_application;
    std::unique_ptr<ConversionRequest> m_current;
    int m_replaced = 0;
};

// A visible, active top-level window standing in for the host's main window.
class CMainWindow {
public:
    CMainWindow();
    ~CMainWindow();
    HWND Get() const { return m_window; }

private:
    HWND m_window = nullptr;
};

// The registry value Excel and the sheet-list file, saved and put back.
class CProductStateGuard {
public:
    CProductStateGuard();
    ~CProductStateGuard();

private:
    CRegValue m_choice;
    bool m_hadFile = false;
    std::string m_file;
};

extern const wchar_t kChoiceKey[];   // HKCU SOFTWARE\Zarvo Software\Zarvo BriskenPDF 6.0\Addin
// The range choice: absent (-1 deletes it) or a number.
void SetStoredChoice(long mode);
CRegValue StoredChoice();
// <application data>\Zarvo Software\Zarvo PDF Creator\fileaddin.txt
std::wstring SheetListPath();

// Runs the messages of this thread (no IsDialogMessageW, as the host's loop).
void Pump();
// The visible range dialog of this process ("BriskenPDF Creator"), or null.
HWND FindRangeDialog();
// Any range dialog window of this process, shown or hidden, or null.
HWND FindAnyRangeDialog();
// A person's click on a button: a radio button becomes checked.
void Click(HWND dialog, int id);
// The close box of the dialog's caption.
void ClickCloseBox(HWND dialog);
// Clicks entries of a list as a person does: the first plainly, the others
// with Ctrl held (scrolling each into view first).
void SelectEntries(HWND dialog, int listId, const std::vector<int>& indices);
// A click on the first entry, then Shift+click on the last (a range).
void SelectRange(HWND dialog, int listId, int first, int last);
std::vector<std::wstring> ListEntries(HWND dialog, int listId);
int CheckedRadio(HWND dialog);   // 207, 208, 209, or 0 when none is checked
bool Enabled(HWND dialog, int id);
// True when the foreground window belongs to another process (a test
// running beside this one showed a window).
bool ForegroundElsewhere();
std::string Hex(const std::string& bytes);
// The bytes of values, one byte each.
std::string Bytes(std::initializer_list<unsigned> values);

// The system folder's mapi32.dll is the recording Simple MAPI stand-in of
// standInFolder (its wide build) while this lives, recording into record and
// answering result (the stand-in's default when null). The tests run with
// WINEDLLOVERRIDES=mapi32=n, so that programs load that file instead of
// Wine's own. The file that was there is put back at the end.
class CRecordingMapi {
public:
    CRecordingMapi(const std::wstring& standInFolder, const std::wstring& record, const wchar_t* result = nullptr);
    ~CRecordingMapi();
    CRecordingMapi(const CRecordingMapi&) = delete;
    CRecordingMapi& operator=(const CRecordingMapi&) = delete;
    bool Ok() const { return m_ok; }

private:
    bool m_ok = false;
    bool m_existed = false;
    std::string m_bytes;
};

#endif  // ZVR_TESTS_WIN_DIALOG_SUPPORT_H
