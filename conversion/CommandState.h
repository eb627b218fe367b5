// CommandState.h - the one command under way in this process: the request
// whose range dialog is open (with the keyboard hook that serves it) and the
// request being converted, and the command's end. Everything runs on the
// host's user-interface thread; the state is set and cleared only by the two
// guards below, and asked through CCommandState::MayStart.
#ifndef ZVR_CONVERSION_COMMANDSTATE_H
#define ZVR_CONVERSION_COMMANDSTATE_H

#include <windows.h>

struct ConversionRequest;

// What a new command may do now.
enum class ECommandStart {
    Start,        // nothing is under way
    DialogOpen,   // a range dialog is open, no conversion runs: a further
                  // command brings it forward; a macro's call may convert
    Busy,         // a conversion runs (from a dialog or a macro): nothing starts
};

class CCommandState {
public:
    // The process's one state.
    static const CCommandState& Get();

    // The one question every way of starting a command asks (the ribbon,
    // the toolbar, a macro's call).
    ECommandStart MayStart() const;
    // The range dialog open in this process, or null.
    HWND OpenDialog() const;
    // Whether request is the one being converted.
    bool IsConverting(const ConversionRequest& request) const;

private:
    friend class COpenRangeDialog;
    friend class CConversionUnderWay;
    static CCommandState& Writable();
    static LRESULT CALLBACK DialogKeyHook(int code, WPARAM wParam, LPARAM lParam);

    ConversionRequest* m_dialogRequest = nullptr;   // the request whose dialog is open
    HWND m_dialog = nullptr;                        // that dialog
    HHOOK m_keyHook = nullptr;                      // hands the dialog's keys to it
    MSG m_keys[16] = {};                            // keys taken by the hook, by slot
    unsigned m_nextKey = 0;
    ConversionRequest* m_converting = nullptr;      // the request being converted
};

// While it lives, request's range dialog is the open one, and the keys typed
// into it go to IsDialogMessageW (Tab, Shift+Tab, Enter, Esc) whatever the
// host's message loop does with them: a message hook of this thread takes
// them from the queue and posts them back to the dialog as a message of its
// own (KeyMessage), which the dialog procedure hands to HandOverKey. Only
// messages for the dialog and its controls are touched. Without a hook
// (SetWindowsHookExW failed) the dialog is still the open one.
class COpenRangeDialog {
public:
    COpenRangeDialog(ConversionRequest& request, HWND dialog);
    ~COpenRangeDialog();
    COpenRangeDialog(const COpenRangeDialog&) = delete;
    COpenRangeDialog& operator=(const COpenRangeDialog&) = delete;

    // The message the hook turns a key into (0 when it could not be registered).
    static UINT KeyMessage();
    // Gives dialog the key held in slot (KeyMessage's wParam).
    static void HandOverKey(HWND dialog, WPARAM slot);

private:
    ConversionRequest& m_request;
    HWND m_dialog;
};

// While it lives, request is being converted: no further command starts,
// and a macro's call is refused. A guard made while another request is being
// converted holds nothing (false); one made for the request already being
// converted (the driver inside "Convert to PDF") holds it without taking it.
class CConversionUnderWay {
public:
    explicit CConversionUnderWay(ConversionRequest& request);
    ~CConversionUnderWay();
    CConversionUnderWay(const CConversionUnderWay&) = delete;
    CConversionUnderWay& operator=(const CConversionUnderWay&) = delete;

    explicit operator bool() const { return m_holds; }

private:
    bool m_holds = false;
    bool m_took = false;
};

// Ends the command of request, whichever way it ends (Cancel, a failure, the
// conversion's return): its range dialog destroyed (when there still is one)
// and no longer the open one, its owner enabled, and the host names it
// resolved forgotten. What is done twice (the dialog's WM_DESTROY comes back
// here) is done once.
void EndCommand(ConversionRequest& request);

#endif  // ZVR_CONVERSION_COMMANDSTATE_H
