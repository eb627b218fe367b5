// printer_test_support.h - what the printer tests share: answering message
// boxes while the code under test runs, catching its debugger output, an
// active window to own what it shows, the built-in texts, and the sheet-list
// file put back afterwards.
#ifndef ZVR_TESTS_WIN_PRINTER_SUPPORT_H
#define ZVR_TESTS_WIN_PRINTER_SUPPORT_H

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "printer_product_install.h"

// One message box as it was answered.
struct AnsweredBox {
    std::wstring caption;
    std::wstring text;
    HWND owner = nullptr;
    bool warningIcon = false;   // shows the system's warning icon
};

// Answers every message box of this process (a #32770 window holding a
// static control 0xFFFF) with button buttonId, from a helper thread, until
// Stop(). The code under test blocks while a box is open, so once it has
// returned every box it showed has been answered.
class CMessageBoxWatcher {
public:
    explicit CMessageBoxWatcher(int buttonId = IDOK);
    ~CMessageBoxWatcher();
    CMessageBoxWatcher(const CMessageBoxWatcher&) = delete;
    CMessageBoxWatcher& operator=(const CMessageBoxWatcher&) = delete;
    std::vector<AnsweredBox> Stop();   // joins; the boxes in the order answered

private:
    void Run();
    int m_button;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<AnsweredBox> m_boxes;
    std::thread m_thread;
};

// Collects OutputDebugStringW/A texts of this process while it lives.
class CDebugOutputCapture {
public:
    CDebugOutputCapture();
    ~CDebugOutputCapture();
    CDebugOutputCapture(const CDebugOutputCapture&) = delete;
    CDebugOutputCapture& operator=(const CDebugOutputCapture&) = delete;
    std::vector<std::wstring> Texts() const;

private:
    void* m_handler;
};

// A visible top-level window of this thread, made the active window.
class CActiveWindow {
public:
    explicit CActiveWindow(const wchar_t* title);
    ~CActiveWindow();
    CActiveWindow(const CActiveWindow&) = delete;
    CActiveWindow& operator=(const CActiveWindow&) = delete;
    HWND get() const { return m_window; }

private:
    HWND m_window = nullptr;
};

// Loads the language object on the built-in texts of this executable and
// fills the message caption, as the module does when it loads.
void UseBuiltInTexts();

// The sheet-list file with these bytes for the object's lifetime; the
// earlier file (or its absence) afterwards.
class CSheetListFile {
public:
    explicit CSheetListFile(const std::string& bytes);
    ~CSheetListFile();
    CSheetListFile(const CSheetListFile&) = delete;
    CSheetListFile& operator=(const CSheetListFile&) = delete;
    static std::string Positions(const std::vector<int>& positions);   // count, then each position
    static std::string Selection();                                    // FF FF FF FF

private:
    std::wstring m_path;
    bool m_existed = false;
    std::string m_bytes;
};

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);
// A folder of its own below the temporary folder, ending in '\'.
std::wstring TestFolder(const wchar_t* leaf);
// Fills a text field of units wide characters as the job record holds it:
// text cut to fit, terminated, the rest zero.
void CopyField(wchar_t* field, size_t units, const std::wstring& text);
// The lines, indented, one a line (for failure messages).
std::string Joined(const std::vector<std::string>& lines);
// The path of this executable, as the stand-ins write it into their records.
std::wstring OwnModulePath();
// "text" with the records' escapes, as the stand-ins quote a text.
std::string Quoted(const std::wstring& text);

#endif  // ZVR_TESTS_WIN_PRINTER_SUPPORT_H
