/*
 * Finds a window of this process by its caption and answers it from a second thread, while the
 * thread that opened it sits in the modal call. CDialogAnswer starts that thread, which polls
 * through WaitForWindow, stores the texts, runs the action and sets m_found last. The object must
 * therefore exist before the modal call. Its texts are to be read after Wait: there is no lock,
 * and the join is what orders the two threads.
 */
#include "dialog_driver.h"

#include <utility>

namespace {

struct FindData {
    const wchar_t* caption;
    const wchar_t* className;
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM param) {
    auto* data = reinterpret_cast<FindData*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != data->processId || !IsWindowVisible(window))
        return TRUE;
    if (data->className) {
        wchar_t cls[64] = {};
        GetClassNameW(window, cls, 64);
        if (lstrcmpW(cls, data->className) != 0)
            return TRUE;
    }
    if (GetWindowTextString(window) != data->caption)
        return TRUE;
    data->found = window;
    // Stopping early makes EnumWindows return FALSE, as a failure would, so WaitForWindow looks at
    // found instead.
    return FALSE;
}

}  // namespace

std::wstring GetWindowTextString(HWND window) {
    int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int got = GetWindowTextW(window, &text[0], length + 1);
    // The length asked for first may be more than the text has; the count really copied decides,
    // and 0 gives an empty string.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

HWND WaitForWindow(const wchar_t* caption, DWORD timeoutMs, const wchar_t* className) {
    DWORD start = GetTickCount();
    for (;;) {
        FindData data{caption, className, GetCurrentProcessId(), nullptr};
        EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&data));
        if (data.found)
            return data.found;
        // The unsigned difference stays right when the tick count wraps: 0x10 - 0xFFFFFFF0 is
        // 0x20, 32 ms. The search comes first, so a time-out of 0 still gets one look.
        if (GetTickCount() - start > timeoutMs)
            return nullptr;
        Sleep(20);
    }
}

HWND WaitForControl(HWND dialog, int id, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (HWND control = GetDlgItem(dialog, id))
            return control;
        if (GetTickCount() - start > timeoutMs)
            return nullptr;
        Sleep(20);
    }
}

void ClickListEntry(HWND list, int index, WPARAM keys) {
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    RECT item = {};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
    SendMessageW(list, WM_LBUTTONUP, keys, at);
}

std::vector<ControlText> ReadControlTexts(HWND dialog) {
    std::vector<ControlText> texts;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[64] = {};
        GetClassNameW(child, cls, 64);
        texts.push_back({GetDlgCtrlID(child), cls, GetWindowTextString(child)});
    }
    return texts;
}

std::wstring MessageBoxText(HWND box) {
    HWND text = GetDlgItem(box, 0xFFFF);
    return text ? GetWindowTextString(text) : std::wstring();
}

void PressButton(HWND dialog, int id) {
    // Posted, so the helper thread does not wait for the handler, which may open another modal
    // window.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

CDialogAnswer::CDialogAnswer(std::wstring caption, Action action, DWORD timeoutMs,
                             const wchar_t* className)
    : m_caption(std::move(caption)) {
    // Copied because the caller's pointer may be gone when the thread reads it; anyClass keeps
    // null apart from an empty name.
    std::wstring cls = className ? className : L"";
    bool anyClass = className == nullptr;
    m_thread = std::thread([this, action = std::move(action), timeoutMs, cls, anyClass] {
        HWND window = WaitForWindow(m_caption.c_str(), timeoutMs, anyClass ? nullptr : cls.c_str());
        if (!window)
            return;
        // Read before the action, which may close the window.
        m_text = MessageBoxText(window);
        m_controls = ReadControlTexts(window);
        if (action)
            action(window);
        m_found = true;
    });
}

CDialogAnswer CDialogAnswer::PressOn(std::wstring caption, int buttonId, DWORD timeoutMs) {
    return CDialogAnswer(std::move(caption), [buttonId](HWND box) { PressButton(box, buttonId); },
                         timeoutMs);
}

bool CDialogAnswer::Wait() {
    if (m_thread.joinable())
        m_thread.join();
    return m_found;
}

// Destroying a std::thread that is still joinable ends the program. If the window never comes,
// this join lasts until the time-out.
CDialogAnswer::~CDialogAnswer() {
    if (m_thread.joinable())
        m_thread.join();
}
