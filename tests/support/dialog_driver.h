// dialog_driver.h - answers a window the way a person would, for tests.
//
// A test that opens a modal window (message box, dialog, Save As) starts a
// CDialogAnswer first: its helper thread waits for a visible window of this
// process with the caption, reads its texts, lets the test act on it (type,
// click), and presses a button.
#ifndef ZVR_TESTS_DIALOG_DRIVER_H
#define ZVR_TESTS_DIALOG_DRIVER_H

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

struct ControlText {
    int id;                 // dialog control identifier (0xFFFF for a message box's text)
    std::wstring className;
    std::wstring text;
};

// Waits up to timeoutMs for a visible top-level window of this process with
// this caption (and class, unless null). nullptr after the time-out.
HWND WaitForWindow(const wchar_t* caption, DWORD timeoutMs = 10000, const wchar_t* className = L"#32770");
// Waits until the dialog has a child control with this id; nullptr after the time-out.
HWND WaitForControl(HWND dialog, int id, DWORD timeoutMs = 10000);
std::wstring GetWindowTextString(HWND window);
// Texts of the direct child controls, in z-order.
std::vector<ControlText> ReadControlTexts(HWND dialog);
// The text of the message box text control (id 0xFFFF), or "".
std::wstring MessageBoxText(HWND box);
// Posts WM_COMMAND(id, BN_CLICKED) with the button's window, as a click does.
void PressButton(HWND dialog, int id);
// A click in the middle of the entry at index of a list box, scrolled into
// view first, with keys (MK_CONTROL, MK_SHIFT or 0) held down. Sent, so a
// list of this thread has handled it on return.
void ClickListEntry(HWND list, int index, WPARAM keys);

class CDialogAnswer {
public:
    using Action = std::function<void(HWND dialog)>;
    // Starts waiting for the window; action runs on the helper thread.
    CDialogAnswer(std::wstring caption, Action action, DWORD timeoutMs = 10000,
                  const wchar_t* className = L"#32770");
    // Answers a message box: records its text, presses buttonId.
    static CDialogAnswer PressOn(std::wstring caption, int buttonId, DWORD timeoutMs = 10000);
    CDialogAnswer(const CDialogAnswer&) = delete;   // the helper thread points at this object
    CDialogAnswer& operator=(const CDialogAnswer&) = delete;
    ~CDialogAnswer();   // joins

    // Joins the helper thread; true when the window came and the action ran.
    bool Wait();
    const std::wstring& Text() const { return m_text; }      // message box text, if any
    const std::vector<ControlText>& Controls() const { return m_controls; }

private:
    struct State;
    std::wstring m_caption;
    std::wstring m_text;
    std::vector<ControlText> m_controls;
    bool m_found = false;
    std::thread m_thread;
};

#endif  // ZVR_TESTS_DIALOG_DRIVER_H
