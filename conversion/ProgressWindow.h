// ProgressWindow.h - the small window a run of several conversions shows
// while it goes from sheet to sheet: "Sheet i of n", the sheet's name and a
// Cancel button, usable with the mouse and the keyboard (Tab, Space, Enter,
// Esc). Cancel stops the run after the conversion under way.
#ifndef ZVR_CONVERSION_PROGRESSWINDOW_H
#define ZVR_CONVERSION_PROGRESSWINDOW_H

#include <windows.h>

#include <string>

class CProgressWindow {
public:
    // Creates the window (resource IDD_PROGRESS_DIALOG of module) owned by
    // owner, centred over it (over the screen without one), shown and
    // active. stepText is the "Sheet %d of %d" text: its first two
    // placeholders take the sheet's number and the count (FillPlaceholders).
    CProgressWindow(HINSTANCE module, HWND owner, int count, std::wstring stepText);
    // Destroys the window; the owner is made active again.
    ~CProgressWindow();
    CProgressWindow(const CProgressWindow&) = delete;
    CProgressWindow& operator=(const CProgressWindow&) = delete;

    // False when the window could not be created (the run goes on without).
    bool Exists() const { return m_window != nullptr; }
    HWND Window() const { return m_window; }

    // Shows sheet number (1-based) and its name, and lets the window take
    // the messages waiting for it.
    void ShowSheet(int number, const std::wstring& sheetName);
    // Lets the window take the messages waiting for it; true once Cancel
    // was pressed (and from then on).
    bool Cancelled();

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Pump();

    HWND m_window = nullptr;
    HWND m_owner = nullptr;
    int m_count = 0;
    std::wstring m_stepText;
    bool m_cancelled = false;
};

#endif  // ZVR_CONVERSION_PROGRESSWINDOW_H
