// ProgressWindow.cpp - a modeless dialog whose messages the run hands it
// between sheets, through IsDialogMessageW so that the keyboard works
// whatever the host's own message loop does.
#include "ProgressWindow.h"

#include "MessageText.h"
#include "resource.h"

CProgressWindow::CProgressWindow(HINSTANCE module, HWND owner, int count, std::wstring stepText)
    : m_owner(owner), m_count(count), m_stepText(std::move(stepText)) {
    m_window = CreateDialogParamW(module, MAKEINTRESOURCEW(IDD_PROGRESS_DIALOG), owner, Procedure,
                                  reinterpret_cast<LPARAM>(this));
    if (!m_window) return;
    RECT frame = {}, over = {};
    GetWindowRect(m_window, &frame);
    if (!owner || !GetWindowRect(owner, &over) || IsIconic(owner))
        SetRect(&over, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(m_window, nullptr, over.left + (over.right - over.left - width) / 2,
                 over.top + (over.bottom - over.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(m_window, SW_SHOWNORMAL);
    SetActiveWindow(m_window);
    SetFocus(GetDlgItem(m_window, IDCANCEL));
    Pump();
}

CProgressWindow::~CProgressWindow() {
    if (!m_window) return;
    DestroyWindow(m_window);
    if (m_owner && IsWindow(m_owner)) SetActiveWindow(m_owner);
}

void CProgressWindow::ShowSheet(int number, const std::wstring& sheetName) {
    if (!m_window) return;
    SetDlgItemTextW(m_window, IDC_PROGRESS_STEP, FillPlaceholders(m_stepText, {std::to_wstring(number), std::to_wstring(m_count)}).c_str());
    SetDlgItemTextW(m_window, IDC_PROGRESS_SHEET, sheetName.c_str());
    UpdateWindow(m_window);
    Pump();
}

bool CProgressWindow::Cancelled() {
    Pump();
    return m_cancelled;
}

void CProgressWindow::Pump() {
    if (!m_window) return;
    MSG message;
    // Only this window's messages (its controls' included): the host's own
    // wait until the run is over, as they do while a conversion prints.
    while (IsWindow(m_window) && PeekMessageW(&message, m_window, 0, 0, PM_REMOVE)) {
        if (IsDialogMessageW(m_window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    for (HWND child = GetWindow(m_window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        while (PeekMessageW(&message, child, 0, 0, PM_REMOVE)) {
            if (IsDialogMessageW(m_window, &message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

INT_PTR CALLBACK CProgressWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        return FALSE;   // the focus is set by the constructor
    }
    auto* self = reinterpret_cast<CProgressWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!self) return FALSE;
    // Esc, Enter on Cancel, a click, and the close box all cancel.
    if ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE)) {
        self->m_cancelled = true;
        EnableWindow(GetDlgItem(window, IDCANCEL), FALSE);
        return TRUE;
    }
    return FALSE;
}
