// CommandState.cpp - the command under way, its dialog and its keys.
#include "CommandState.h"

#include "ConversionRequest.h"

namespace {

// One command state per process: there is one range dialog at a time (the
// host window stays disabled while it is open) and one conversion, and a
// hook procedure is given no context of its own.
CCommandState g_commandState;

}  // namespace

const CCommandState& CCommandState::Get() { return g_commandState; }

CCommandState& CCommandState::Writable() { return g_commandState; }

ECommandStart CCommandState::MayStart() const {
    // A conversion under way keeps its request: the driver's modal windows
    // let the host's window be used again (a closing modal window enables
    // its owner), so a command may arrive meanwhile.
    if (m_converting) return ECommandStart::Busy;
    return OpenDialog() ? ECommandStart::DialogOpen : ECommandStart::Start;
}

HWND CCommandState::OpenDialog() const {
    if (!m_dialogRequest || !IsWindow(m_dialog)) return nullptr;
    return m_dialog;
}

bool CCommandState::IsConverting(const ConversionRequest& request) const { return m_converting == &request; }

// --- the open dialog and its keys

// Keys typed into the dialog are taken from the host's queue and dispatched
// to the dialog as a message of its own, which hands them to
// IsDialogMessageW. The work a key starts (a conversion started by Enter,
// with its modal windows) so runs in the dialog's procedure, not in the hook.
LRESULT CALLBACK CCommandState::DialogKeyHook(int code, WPARAM wParam, LPARAM lParam) {
    CCommandState& state = Writable();
    const UINT keyMessage = COpenRangeDialog::KeyMessage();
    if (code == HC_ACTION && wParam == PM_REMOVE && state.m_dialog && keyMessage) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
            (msg->hwnd == state.m_dialog || IsChild(state.m_dialog, msg->hwnd))) {
            const unsigned slot = state.m_nextKey++ % 16;
            state.m_keys[slot] = *msg;
            msg->hwnd = state.m_dialog;
            msg->message = keyMessage;
            msg->wParam = slot;
            msg->lParam = 0;
        }
    }
    return CallNextHookEx(state.m_keyHook, code, wParam, lParam);
}

UINT COpenRangeDialog::KeyMessage() {
    static const UINT message = RegisterWindowMessageW(L"ZvrRangeDialogKey");
    return message;
}

void COpenRangeDialog::HandOverKey(HWND dialog, WPARAM slot) {
    MSG key = CCommandState::Writable().m_keys[slot % 16];
    if (!IsDialogMessageW(dialog, &key)) {
        TranslateMessage(&key);
        DispatchMessageW(&key);
    }
}

COpenRangeDialog::COpenRangeDialog(ConversionRequest& request, HWND dialog) : m_request(request), m_dialog(dialog) {
    CCommandState& state = CCommandState::Writable();
    // A hook left by a dialog that went without its end is given up.
    if (state.m_keyHook) UnhookWindowsHookEx(state.m_keyHook);
    state.m_dialogRequest = &request;
    state.m_dialog = dialog;
    state.m_keyHook = SetWindowsHookExW(WH_GETMESSAGE, CCommandState::DialogKeyHook, nullptr, GetCurrentThreadId());
}

COpenRangeDialog::~COpenRangeDialog() {
    CCommandState& state = CCommandState::Writable();
    // Only what is still this dialog's is given up.
    if (state.m_dialog == m_dialog) {
        if (state.m_keyHook) UnhookWindowsHookEx(state.m_keyHook);
        state.m_keyHook = nullptr;
        state.m_dialog = nullptr;
    }
    if (state.m_dialogRequest == &m_request) state.m_dialogRequest = nullptr;
}

// --- the command's end

void EndCommand(ConversionRequest& request) {
    // A macro's call writes its own outcome (with its error).
    if (!request.choices) LogCommandOutcome(request);
    // The dialog's WM_DESTROY comes back here with the handle already given
    // up: what is done twice is done once.
    request.dialogWindow.reset();
    request.openDialog.reset();
    if (request.ownerWindow) EnableWindow(request.ownerWindow, TRUE);
    // Names resolved for this command are not carried into another.
    request.hostNames.Clear();
}

// --- the conversion

CConversionUnderWay::CConversionUnderWay(ConversionRequest& request) {
    CCommandState& state = CCommandState::Writable();
    if (state.m_converting == &request) {
        m_holds = true;
    } else if (!state.m_converting) {
        state.m_converting = &request;
        m_holds = true;
        m_took = true;
    }
}

CConversionUnderWay::~CConversionUnderWay() {
    if (m_took) CCommandState::Writable().m_converting = nullptr;
}
