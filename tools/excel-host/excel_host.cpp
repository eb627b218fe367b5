// excel_host.exe - loads the registered COM add-ins the way Excel does and
// drives their ribbon, over the stand-in application of fake_excel.h.
// Command line and output: tools/excel-host/README.md.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "addin_interfaces.h"
#include "dialog_driver.h"
#include "excel_ids.h"
#include "fake_excel.h"
#include "host_owners.h"
#include "macro_runner.h"
#include "ribbon_xml.h"
#include "standard_user.h"
#include "window_record.h"

using namespace ExcelIds;

namespace {

// Opened below HKEY_LOCAL_MACHINE by LoadRegisteredAddins and below HKEY_CURRENT_USER by
// ReadUserAddins. A subkey's name is taken as the add-in's ProgID; its LoadBehavior and
// Description values are read.
const wchar_t kAddinsKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins";

// Two passes: the first call measures, the second fills a string of exactly that size. The length
// is passed explicitly, so no terminator is counted and embedded nulls survive. Empty text
// measures 0 and gives an empty string.
std::string Utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// Say is called from the host's thread and from CAnswerer's helper thread, so writes to stdout are
// serialized here.
std::mutex g_sayLock;

// The line and its newline go out in one write under the lock, so lines of the two threads cannot
// mix. The flush puts the line out before the next add-in call, so the output still shows how far
// the run came if an add-in brings the process down.
void Say(const std::wstring& line) {
    std::lock_guard<std::mutex> hold(g_sayLock);
    std::string bytes = Utf8(line + L"\n");
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// Eight digits, zero-filled: E_FAIL gives 0x80004005. That is ten characters and a terminator,
// well inside the buffer.
std::wstring Hex(HRESULT hr) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// Replaces an existing file and writes no byte order mark. A short write counts as failure too.
// ReadRibbon passes the same path for each add-in it reads, so with several ribbons the file holds
// the last one written.
bool WriteUtf8File(const std::wstring& path, const std::wstring& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string bytes = Utf8(text);
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

// Click and Toggle both end in the control's onAction; Toggle is refused for a control without a
// pressed state. Pressed asks getPressed and performs nothing.
enum class ActionKind { Click, Toggle, Pressed };

// The id is that of a ribbon control. For a Click it may also be a command-bar path, which Act
// recognizes by the slash in it.
struct Action {
    ActionKind kind;
    std::wstring id;
};

// What the user does in a window before pressing its button: types a text
// into a control, clicks a control, clicks a list entry (Ctrl held, so that
// entries add up), or presses a key.
struct Step {
    enum Kind { Type, Click, Select, Key } kind = Type;
    // The control's number in its dialog. A Key step leaves it at 0, since the key goes to
    // whatever has the focus.
    int control = 0;
    std::wstring text;   // typed text, list entry, or key name
};

// A window the user answers: the dialog or message box with this caption,
// the steps in order, then a button pressed (none for 0).
struct Answer {
    std::wstring caption;
    int button = 0;
    std::vector<Step> steps;
};

struct Options {
    std::wstring workbook;
    std::wstring version;
    std::wstring ribbonId = L"Microsoft.Excel.Workbook";
    std::wstring dumpRibbon;
    std::wstring log;
    std::wstring macro;     // a VBScript file run as a macro before the actions
    std::wstring windows;   // the record of the windows created
    std::vector<std::wstring> addins;   // only these ProgIDs, when given
    // Clicks, toggles and state queries share one list, so they run in the order of the command
    // line whichever switch named them.
    std::vector<Action> actions;
    std::vector<Answer> answers;
    // Serves two waits: how long CAnswerer looks for one window, and how long PumpWhileBusy lets
    // an add-in stay busy after one action.
    DWORD waitMs = 30000;
    bool standardUser = false;   // creating machine keys refused (standard_user.h)
};

// ParseStep accepts just these names. PressKey maps them to key codes and sends Tab for a name it
// does not single out, so a name added here needs its own case there as well.
const wchar_t* const kKeyNames[] = {L"tab", L"shift+tab", L"enter", L"esc", L"space"};

// One step: "CONTROL=TEXT", "click:CONTROL", "select:CONTROL=ENTRY", "key:NAME".
bool ParseStep(const std::wstring& text, Step* step) {
    wchar_t* end = nullptr;
    // Succeeds when the whole string is a number: wcstol leaves end at the first character it
    // could not use, so "12x" is refused. The empty string needs its own test because end then
    // already stands at the terminator. end points into digits and must be read before that string
    // goes.
    auto number = [&](const std::wstring& digits, int* out) {
        *out = static_cast<int>(std::wcstol(digits.c_str(), &end, 10));
        return !digits.empty() && !*end;
    };
    // The prefixed forms are tested before the plain one. Otherwise a text with an equals sign
    // behind a prefix would be taken as typing, with the prefix as part of the control number.
    if (text.compare(0, 4, L"key:") == 0) {
        step->kind = Step::Key;
        step->text = text.substr(4);
        for (const wchar_t* name : kKeyNames)
            if (step->text == name) return true;
        return false;
    }
    if (text.compare(0, 6, L"click:") == 0) {
        step->kind = Step::Click;
        return number(text.substr(6), &step->control);
    }
    // "select:1001=North" drops seven characters, finds the sign at 4 and gives control 1001 with
    // entry "North". The first equals sign splits, so "5=a=b" types "a=b" into control 5, and "5="
    // types an empty text. A bar cannot be part of the text, because ParseAnswer has already split
    // there.
    bool select = text.compare(0, 7, L"select:") == 0;
    std::wstring rest = select ? text.substr(7) : text;
    size_t eq = rest.find(L'=');
    if (eq == std::wstring::npos || eq == 0) return false;
    step->kind = select ? Step::Select : Step::Type;
    step->text = rest.substr(eq + 1);
    return number(rest.substr(0, eq), &step->control);
}

// "CAPTION|BUTTON" followed by any number of "|STEP".
bool ParseAnswer(const std::wstring& text, Answer* answer) {
    // The caption ends at the first bar and must not be empty. "Save|1|5=abc|key:tab" gives the
    // caption "Save" and the parts "1", "5=abc" and "key:tab".
    size_t bar = text.find(L'|');
    if (bar == std::wstring::npos || bar == 0) return false;
    answer->caption = text.substr(0, bar);
    std::vector<std::wstring> parts;
    size_t from = bar + 1;
    // The last part runs to the end of the text, so parts holds at least one entry and parts[0]
    // below exists. A bar at the very end yields an empty last part, which is refused as a button
    // number or as a step.
    for (;;) {
        size_t next = text.find(L'|', from);
        parts.push_back(text.substr(from, next == std::wstring::npos ? std::wstring::npos : next - from));
        if (next == std::wstring::npos) break;
        from = next + 1;
    }
    wchar_t* end = nullptr;
    answer->button = static_cast<int>(std::wcstol(parts[0].c_str(), &end, 10));
    if (parts[0].empty() || *end) return false;
    for (size_t i = 1; i < parts.size(); ++i) {
        Step step;
        // A refused step leaves the answer partly filled. ParseOptions drops it and reports the
        // whole argument.
        if (!ParseStep(parts[i], &step)) return false;
        answer->steps.push_back(step);
    }
    return true;
}

const wchar_t kUsage[] =
    L"usage: excel_host [--workbook FILE] [--version TEXT] [--addin PROGID]... [--ribbon-id TEXT]\n"
    L"                  [--click ID]... [--toggle ID]... [--pressed ID]... [--dump-ribbon FILE] [--log FILE]\n"
    L"                  [--answer \"CAPTION|BUTTON[|STEP]...\"]... [--wait SECONDS]\n"
    L"                  [--macro FILE.vbs] [--windows FILE]\n"
    L"  STEP: CONTROL=TEXT, click:CONTROL, select:CONTROL=ENTRY, key:tab|shift+tab|enter|esc|space";

// Stops at the first bad argument with the reason in *error; options may then be partly filled,
// and main does not run with them. Single-valued switches keep the last value given, while
// add-ins, answers and actions add up.
bool ParseOptions(int argc, wchar_t** argv, Options* options, std::wstring* error) {
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        // Takes the following argument whatever it looks like, even if it begins with two dashes.
        // i is captured by reference, so advancing it here makes the loop skip the value.
        auto value = [&](std::wstring* out) {
            if (i + 1 >= argc) {
                *error = arg + L" needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::wstring v;
        if (arg == L"--workbook") {
            if (!value(&options->workbook)) return false;
        } else if (arg == L"--version") {
            if (!value(&options->version)) return false;
        } else if (arg == L"--ribbon-id") {
            if (!value(&options->ribbonId)) return false;
        } else if (arg == L"--dump-ribbon") {
            if (!value(&options->dumpRibbon)) return false;
        } else if (arg == L"--log") {
            if (!value(&options->log)) return false;
        } else if (arg == L"--macro") {
            if (!value(&options->macro)) return false;
        } else if (arg == L"--windows") {
            if (!value(&options->windows)) return false;
        } else if (arg == L"--addin") {
            if (!value(&v)) return false;
            options->addins.push_back(v);
        } else if (arg == L"--answer") {
            if (!value(&v)) return false;
            Answer answer;
            if (!ParseAnswer(v, &answer)) {
                *error = L"--answer wants CAPTION|BUTTON[|STEP]..., not " + v;
                return false;
            }
            options->answers.push_back(answer);
        } else if (arg == L"--wait") {
            if (!value(&v)) return false;
            // Digits must fill the whole value: "5s" is refused. The upper limit of 3600 seconds
            // becomes 3600000 milliseconds, which fits a DWORD easily.
            wchar_t* end = nullptr;
            long seconds = std::wcstol(v.c_str(), &end, 10);
            if (v.empty() || *end || seconds < 0 || seconds > 3600) {
                *error = L"--wait wants seconds from 0 to 3600";
                return false;
            }
            options->waitMs = static_cast<DWORD>(seconds) * 1000;
        } else if (arg == L"--standard-user") {
            options->standardUser = true;
        } else if (arg == L"--click" || arg == L"--toggle" || arg == L"--pressed") {
            if (!value(&v)) return false;
            ActionKind kind = arg == L"--click" ? ActionKind::Click : arg == L"--toggle" ? ActionKind::Toggle : ActionKind::Pressed;
            options->actions.push_back({kind, v});
        } else {
            *error = L"unknown argument " + arg;
            return false;
        }
    }
    return true;
}

// Made by WalkControls for a ribbon element that has an id; Act and ReadRibbon work on these
// instead of searching the document again.
struct RibbonControl {
    std::wstring kind;   // element name without prefix: button, checkBox, ...
    std::wstring id;
    std::wstring tag;
    // Points into the ribbon tree of the LoadedAddin that holds this control, so that tree must
    // not be moved or changed once WalkControls has run.
    const CRibbonElement* element = nullptr;
    // The state the host shows. A successful getPressed sets it; a click or toggle on a checkBox
    // or toggleButton flips it.
    bool pressed = false;
};

// Held through a unique_ptr so that its address stays the same when m_addins grows or shrinks: the
// controls point into ribbon, and FindControl hands out pointers to both the add-in and its
// control.
struct LoadedAddin {
    std::wstring progId;
    CHeldRef<IUnknown> object;
    CHeldRef<IHostAddinConnection> connection;
    // Ribbon callbacks are found by name through this interface. It may be null, since Load does
    // not insist on it; Callback then answers E_NOINTERFACE.
    CHeldRef<IDispatch> dispatch;
    CHeldRef<IDispatch> record;   // the host's COMAddIn object
    bool connected = false;
    bool hasRibbon = false;
    CRibbonElement ribbon;
    std::vector<RibbonControl> controls;
};

// Answers the windows of --answer in order, on a helper thread, while the
// host's thread runs the add-in (modal loops included).
class CAnswerer {
public:
    // With no answers no thread is started, and Stop returns 0 at once. m_finished is set after
    // Work returns by whichever path, which is what lets the loop in Stop end. The thread starts
    // in the constructor's body, when the members it reads are already initialized.
    CAnswerer(std::vector<Answer> answers, DWORD waitMs) : m_answers(std::move(answers)), m_waitMs(waitMs) {
        if (!m_answers.empty()) m_thread = std::thread([this] {
            Work();
            m_finished = true;
        });
    }
    ~CAnswerer() { Stop(); }
    // Ends the helper; the number of answers never given.
    size_t Stop() {
        // Looked at while waiting for a window to appear; an answer already begun is carried
        // through its steps first.
        m_stop = true;
        // The helper may be reading a window of this thread (a dialog still
        // open), which sends a message here: answer those meanwhile.
        while (m_thread.joinable() && !m_finished) {
            MSG msg;
            // Peeking lets the system deliver messages sent from the helper, while PM_NOREMOVE
            // leaves posted ones in the queue. The wait below returns after 20 ms at the latest,
            // so m_finished is looked at again even when no message comes. A plain join here could
            // leave both threads waiting for each other.
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
        }
        if (m_thread.joinable()) m_thread.join();
        // With three answers and one given, this is 2. Run adds the number to its failures.
        return m_answers.size() - m_done;
    }
    bool Pending() const { return m_done < m_answers.size(); }

private:
    // Strictly one answer after the other. A window that does not come in time, or a step that
    // cannot be done, ends the helper; the remaining answers are not tried and count as not given.
    void Work() {
        for (const Answer& answer : m_answers) {
            // The time allowed starts anew for each answer. For the first it starts with the
            // helper, before the add-ins are loaded, so loading time is part of it. The unsigned
            // difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
            DWORD start = GetTickCount();
            // The window is looked for in short turns, with m_stop read between them, so that Stop
            // need not sit out the whole waitMs.
            HWND window = nullptr;
            while (!m_stop && !window && GetTickCount() - start < m_waitMs) window = WaitForWindow(answer.caption.c_str(), 100);
            if (!window) return;
            std::wstring line = L"answer " + answer.caption + L":";
            // Read before the steps and the button, as the window may be gone afterwards.
            std::wstring text = MessageBoxText(window);
            if (!text.empty()) line += L" text \"" + text + L"\",";
            for (const Step& step : answer.steps) {
                // Perform has put the reason at the end of the line. m_done is not raised, so this
                // answer counts among those never given.
                if (!Perform(window, step, &line)) {
                    Say(line);
                    return;
                }
            }
            // Each part of the line so far ended in a comma, ready for "pressed". With button 0
            // nothing follows, and the last comma is taken off: "typed into 5," becomes "typed
            // into 5".
            if (answer.button) {
                PressButton(window, answer.button);
                line += L" pressed " + std::to_wstring(answer.button);
            } else if (!line.empty() && line.back() == L',') {
                line.pop_back();
            }
            Say(line);
            // Raised before the wait for the window to go, so that a Stop arriving during that
            // wait already counts this answer as given.
            ++m_done;
            // The same caption may come again (every message box of an add-in
            // can share one): wait for this window to go before looking for
            // the next. A dialog that stays (a radio button was pressed) is
            // looked at again after a second.
            DWORD pressed = GetTickCount();
            while (IsWindow(window) && IsWindowVisible(window) && GetTickCount() - pressed < 1000) Sleep(20);
        }
    }

    // One step in window, as a person does it; false (with the reason in
    // *line) when its control or list entry is not there.
    static bool Perform(HWND window, const Step& step, std::wstring* line) {
        std::wstring id = std::to_wstring(step.control);
        // Handled before the control lookup, because a key has no control to look for and control
        // 0 would fail there.
        if (step.kind == Step::Key) {
            PressKey(step.text);
            *line += L" key " + step.text + L",";
            return true;
        }
        HWND control = WaitForControl(window, step.control, 5000);
        if (!control) {
            *line += L" no control " + id;
            return false;
        }
        switch (step.kind) {
            case Step::Type:
                // WM_SETTEXT replaces the control's whole text instead of adding to it.
                // SendMessageW returns after the control has handled the message, so the next step
                // finds the new text in place.
                SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.text.c_str()));
                *line += L" typed into " + id + L",";
                return true;
            case Step::Click:
                // A click: a disabled control does not take it.
                if (!IsWindowEnabled(control)) {
                    *line += L" " + id + L" is disabled";
                    return false;
                }
                // Sent, not posted: the helper goes on when the control's handler has returned. A
                // click whose handler opens a modal dialog therefore holds the helper here until
                // that dialog closes.
                SendMessageW(control, BM_CLICK, 0, 0);
                *line += L" clicked " + id + L",";
                return true;
            case Step::Select: {
                // As a person looks again at a list still being filled: the
                // entry is waited for as a control is.
                std::wstring seen;
                // The list is read at least once and then again about every 20 ms. After 5000 ms
                // without the entry the step fails, and the entries seen last go into the log
                // line.
                const DWORD start = GetTickCount();
                for (;;) {
                    const LRESULT at = FindListEntry(control, step.text, &seen);
                    if (at >= 0) {
                        // MK_CONTROL stands for the held Ctrl key. Several Select steps on one
                        // list thus add their entries instead of each replacing the one before.
                        ClickListEntry(control, static_cast<int>(at), MK_CONTROL);
                        *line += L" selected \"" + step.text + L"\" in " + id + L",";
                        return true;
                    }
                    if (GetTickCount() - start > 5000) break;
                    Sleep(20);
                }
                *line += L" no entry \"" + step.text + L"\" in " + id + L" (entries: " + seen + L")";
                return false;
            }
            case Step::Key: break;
        }
        return false;
    }

    // The position of the entry text in list, or -1; *seen lists the
    // entries read, for the log.
    static LRESULT FindListEntry(HWND list, const std::wstring& text, std::wstring* seen) {
        // Cleared on each call, as the caller looks repeatedly and wants the latest reading, not
        // the sum of them.
        seen->clear();
        // A window that is no list box gives no positive count, so the loop does not run and the
        // result is -1.
        const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t entry[256] = L"";
            // LB_GETTEXT is told no buffer size, so the length is asked first. 255 characters and
            // the terminator just fit; longer entries are passed over and can be neither matched
            // nor listed.
            if (SendMessageW(list, LB_GETTEXTLEN, i, 0) >= 256) continue;
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(entry));
            // The whole text must match, case included. The position returned is the list's own
            // index, with the passed-over entries counted.
            if (text == entry) return i;
            if (!seen->empty()) *seen += L", ";
            *seen += L"\"" + std::wstring(entry) + L"\"";
        }
        return -1;
    }

    // A real key press, through the system's input queue, for the window
    // that has the focus.
    static void PressKey(const std::wstring& name) {
        // Both "tab" and "shift+tab" come out as VK_TAB; the second differs by the Shift added
        // around it below.
        WORD key = name == L"enter" ? VK_RETURN : name == L"esc" ? VK_ESCAPE : name == L"space" ? VK_SPACE : VK_TAB;
        bool shift = name == L"shift+tab";
        // "tab" makes two events, down and up. "shift+tab" makes four: Shift down, Tab down, Tab
        // up, Shift up. They go in with one SendInput call, so other input cannot fall between
        // them, and Shift is released at the end.
        std::vector<INPUT> inputs;
        auto add = [&inputs](WORD vk, bool up) {
            INPUT in = {};
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = vk;
            in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            inputs.push_back(in);
        };
        if (shift) add(VK_SHIFT, false);
        add(key, false);
        add(key, true);
        if (shift) add(VK_SHIFT, true);
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    }

    std::vector<Answer> m_answers;
    DWORD m_waitMs;
    // The three atomics are how the threads talk: the host's thread sets m_stop, the helper raises
    // m_done and sets m_finished. m_answers and m_waitMs are not changed once the helper runs and
    // need no lock.
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_done{0};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

// Called by EnumWindows for the top-level windows; found is the address of a bool in
// PumpWhileBusy. Returning FALSE ends the enumeration at the first hit. The class is the system's
// dialog class, which message boxes use too. A longer class name is cut to 15 characters and
// cannot match by accident.
BOOL CALLBACK FindOwnDialog(HWND window, LPARAM found) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t cls[16] = L"";
    GetClassNameW(window, cls, 16);
    if (pid == GetCurrentProcessId() && IsWindowVisible(window) && lstrcmpW(cls, L"#32770") == 0) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

// Runs the host's message loop while the add-in is busy: a dialog of ours is
// showing (a modeless one keeps running after its callback returned) or the
// main window is disabled. False when that lasted past waitMs.
bool PumpWhileBusy(HWND mainWindow, DWORD waitMs) {
    // The limit runs from the entry of this call, so each action gets the full waitMs. With no
    // dialog showing and the main window enabled, the function returns true after emptying the
    // queue once.
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        // The queue is emptied before the state is looked at, since a waiting message may be the
        // very one that closes the dialog or enables the main window.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // As Excel's own loop: no IsDialogMessageW, so a modeless
            // dialog gets no dialog keys from here.
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        bool dialog = false;
        EnumWindows(FindOwnDialog, reinterpret_cast<LPARAM>(&dialog));
        bool disabled = mainWindow && !IsWindowEnabled(mainWindow);
        if (!dialog && !disabled) return true;
        if (GetTickCount() - start > waitMs) return false;
        // Returns on new input or after 50 ms. The time limit matters because a window can vanish
        // or be enabled without a message reaching this thread.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

// The add-ins registered for the current user, as Office reads them beside
// the machine's: appended to entries unless the machine lists the same
// ProgID.
void ReadUserAddins(std::vector<std::pair<std::wstring, DWORD>>& entries, std::vector<std::wstring>& descriptions) {
    // A user without this key is ordinary: both lists stay as they are. entries and descriptions
    // run in parallel, so whatever is added to one must be added to the other at the same index.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kAddinsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Set anew on each round, because RegEnumKeyExW overwrites it with the length of the name
        // it returned. Registry key names have at most 255 characters, so the buffer holds them
        // with the terminator.
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // ProgIDs are compared without regard to case. When both hives name an add-in, the
        // machine's LoadBehavior and description stand and the user's are ignored.
        bool listed = false;
        for (const auto& entry : entries) listed = listed || lstrcmpiW(entry.first.c_str(), name) == 0;
        if (listed) continue;
        // A missing value, or one that is not a DWORD, counts as 0: the add-in is listed but not
        // loaded.
        DWORD behavior = 0, size = sizeof behavior;
        if (RegGetValueW(key, name, L"LoadBehavior", RRF_RT_REG_DWORD, nullptr, &behavior, &size) != ERROR_SUCCESS)
            behavior = 0;
        wchar_t description[260] = L"";
        DWORD bytes = sizeof description;
        if (RegGetValueW(key, name, L"Description", RRF_RT_REG_SZ, nullptr, description, &bytes) != ERROR_SUCCESS)
            description[0] = 0;
        entries.emplace_back(name, behavior);
        descriptions.push_back(description);
    }
    RegCloseKey(key);
}

// Windows' COM reads the user's classes (HKCU\Software\Classes) before the
// machine's; Wine's reads only the machine's. A class registered for the
// user alone is created here as Windows would: the ProgID's CLSID and that
// class's InprocServer32 below the user's classes, the server loaded and
// asked for its class factory. The server stays loaded until the host ends,
// as COM keeps an in-process server that no one asked to unload.
HRESULT CreateFromUserClasses(const std::wstring& progId, bool standardUser, CLSID* clsid, IUnknown** object) {
    *object = nullptr;
    // Two lookups: for a ProgID Sample.Connect, the default value of
    // Software\Classes\Sample.Connect\CLSID gives the class id, and the default value of
    // InprocServer32 below Software\Classes\CLSID\{id} gives the server's path.
    const std::wstring classes = L"Software\\Classes\\";
    wchar_t text[MAX_PATH] = L"";
    DWORD bytes = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, (classes + progId + L"\\CLSID").c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text,
                     &bytes) != ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    // The registered text is checked to be a class id before it becomes part of the next key's
    // path. *clsid is also what Load prints for the created object.
    if (FAILED(CLSIDFromString(text, clsid))) return REGDB_E_CLASSNOTREG;
    const std::wstring server = classes + L"CLSID\\" + text + L"\\InprocServer32";
    wchar_t path[MAX_PATH] = L"";
    bytes = sizeof path;
    if (RegGetValueW(HKEY_CURRENT_USER, server.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &bytes) != ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    // Must come before the library is loaded, since the server's own start-up code runs during the
    // load. A false return gives up without loading it.
    if (standardUser && !RefuseMachineKeysFor(path)) return CO_E_ERRORINDLL;
    // With the altered search path, libraries the server depends on are looked for in the server's
    // own directory instead of the host's.
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject =
        reinterpret_cast<GetClassObjectFunction>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!getClassObject) return CO_E_ERRORINDLL;
    CHeldRef<IClassFactory> factory;
    HRESULT hr = getClassObject(*clsid, IID_IClassFactory, factory.put_void());
    if (FAILED(hr)) return hr;
    // The reference returned belongs to the caller, which receives it in LoadedAddin::object.
    // IUnknown is enough here, as Load asks the object for the other interfaces itself.
    hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(object));
    if (SUCCEEDED(hr)) Say(L"addin " + progId + L": per-user class, server " + path);
    return hr;
}

// The machine class's server, loaded with its machine key creation refused.
bool RefuseMachineServerKeys(const CLSID& clsid) {
    // A class id as text has 38 characters with its braces, so 40 leaves room for the terminator.
    wchar_t text[40] = L"";
    StringFromGUID2(clsid, text, 40);
    wchar_t path[MAX_PATH] = L"";
    DWORD bytes = sizeof path;
    // Read through HKEY_CLASSES_ROOT. A class without a registered in-process server gives false,
    // and Load then does not create it.
    if (RegGetValueW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + text + L"\\InprocServer32").c_str(), nullptr,
                     RRF_RT_REG_SZ, nullptr, path, &bytes) != ERROR_SUCCESS)
        return false;
    return RefuseMachineKeysFor(path);
}

class CHost {
public:
    CHost(CFakeExcel& excel, const Options& options, HWND mainWindow)
        : m_excel(excel), m_options(options), m_mainWindow(mainWindow) {}
    int Failures() const { return m_failures; }

    void LoadRegisteredAddins();
    void ShowRibbons();
    void RunMacro();
    void RunActions();
    void Shutdown();
    bool AnyLoaded() const { return !m_addins.empty(); }

private:
    // Returns nothing, so void methods can leave with "return Fail(...)". Where a result code has
    // already been printed, the code raises m_failures directly instead, to avoid a second line.
    void Fail(const std::wstring& line) {
        ++m_failures;
        Say(line);
    }
    void Load(const std::wstring& progId, const std::wstring& description, long mode = ext_cm_Startup);
    // Connect put by a script: loads and connects a listed add-in after
    // start-up, or disconnects and releases a connected one.
    HRESULT Reconnect(const std::wstring& progId, bool connect);
    // Gives back what the add-in left in its COMAddIn's Object.
    void DropAddInObject(const std::wstring& progId);
    void ReadRibbon(LoadedAddin& addin);
    void WalkControls(LoadedAddin& addin, const CRibbonElement& element);
    // Calls a ribbon callback by name through the add-in's IDispatch.
    HRESULT Callback(LoadedAddin& addin, const std::wstring& name, std::vector<VARIANT> args, VARIANT* result);
    HRESULT ControlCallback(LoadedAddin& addin, RibbonControl& control, const std::wstring& name,
                            const VARIANT* extra, VARIANT* result);
    std::wstring DescribePicture(const VARIANT& value);
    std::wstring DescribeBool(const VARIANT& value);
    bool FindControl(const std::wstring& id, LoadedAddin** addin, RibbonControl** control);
    void Act(const Action& action);

    CFakeExcel& m_excel;
    const Options& m_options;
    HWND m_mainWindow;
    std::vector<std::unique_ptr<LoadedAddin>> m_addins;
    // What Reconnect may load: an add-in not listed here, for instance one left out by --addin, is
    // refused with E_INVALIDARG.
    std::vector<std::pair<std::wstring, std::wstring>> m_listed;   // ProgID, description: Application.COMAddIns
    int m_failures = 0;
};

// Works in three stages: collect the registered add-ins from both hives, list and load the wanted
// ones, then report names given with --addin that are registered nowhere.
void CHost::LoadRegisteredAddins() {
    HKEY key = nullptr;
    // Without the machine's key the enumeration below finds nothing.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAddinsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
    // Filled from the machine's hive first. ReadUserAddins appends behind these and relies on them
    // being there to recognize duplicates.
    std::vector<std::pair<std::wstring, DWORD>> entries;
    std::vector<std::wstring> descriptions;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        DWORD behavior = 0, size = sizeof behavior;
        LSTATUS status = RegGetValueW(key, name, L"LoadBehavior", RRF_RT_REG_DWORD, nullptr, &behavior, &size);
        if (status != ERROR_SUCCESS) behavior = 0;
        wchar_t description[260] = L"";
        DWORD bytes = sizeof description;
        if (RegGetValueW(key, name, L"Description", RRF_RT_REG_SZ, nullptr, description, &bytes) != ERROR_SUCCESS)
            description[0] = 0;
        entries.emplace_back(name, behavior);
        descriptions.push_back(description);
    }
    if (key) RegCloseKey(key);
    ReadUserAddins(entries, descriptions);
    // Set before the first add-in is loaded, and also when none is registered, so that a Connect
    // put at any later point reaches Reconnect. The function captures this; Shutdown takes it out
    // again before the host goes.
    m_excel.SetAddInConnector([this](const std::wstring& progId, bool connect) { return Reconnect(progId, connect); });
    if (entries.empty()) {
        Say(L"host: no add-ins registered");
        return;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::wstring& progId = entries[i].first;
        if (!m_options.addins.empty()) {
            // An add-in filtered out here is skipped entirely: it is neither loaded nor put into
            // COMAddIns.
            bool wanted = false;
            for (const std::wstring& a : m_options.addins) wanted = wanted || lstrcmpiW(a.c_str(), progId.c_str()) == 0;
            if (!wanted) continue;
        }
        // Every registered add-in is listed in COMAddIns, connected or not.
        CLSID listedClass;
        // Stays empty when the ProgID cannot be resolved. The add-in is still listed, just without
        // a class id.
        wchar_t guid[40] = L"";
        if (SUCCEEDED(CLSIDFromProgID(progId.c_str(), &listedClass))) StringFromGUID2(listedClass, guid, 40);
        m_excel.AddComAddIn(progId, descriptions[i], guid);
        m_listed.emplace_back(progId, descriptions[i]);
        // LoadBehavior 3: loaded at start-up and connected.
        if (entries[i].second != 3) {
            Say(L"addin " + progId + L": LoadBehavior " + std::to_wstring(entries[i].second) + L", not loaded");
            continue;
        }
        Say(L"addin " + progId + L": LoadBehavior 3, loading");
        Load(progId, descriptions[i]);
    }
    // Checked against the registered entries, not the loaded ones. A named add-in with a
    // LoadBehavior other than 3 is therefore no failure here.
    for (const std::wstring& wanted : m_options.addins) {
        bool found = false;
        for (const auto& entry : entries) found = found || lstrcmpiW(wanted.c_str(), entry.first.c_str()) == 0;
        if (!found) Fail(L"addin " + wanted + L": not registered under HKLM\\" + kAddinsKey);
    }
}

// Appends to m_addins once the object exists and has the connection interface; earlier returns
// drop the half-filled LoadedAddin. A failed OnConnection is counted but the add-in is still
// appended. Reconnect reads the outcome from the size of m_addins, so a new early return must stay
// ahead of the push_back.
void CHost::Load(const std::wstring& progId, const std::wstring& description, long mode) {
    auto addin = std::make_unique<LoadedAddin>();
    addin->progId = progId;
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
    // These two codes mean that the ProgID or class is not known to COM, and only then are the
    // user's classes tried. Another error is reported as it is.
    if (hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG) {
        hr = CreateFromUserClasses(progId, m_options.standardUser, &clsid, addin->object.put());
        if (FAILED(hr)) return Fail(L"addin " + progId + L": not a class of the machine or the user -> " + Hex(hr));
    } else {
        if (FAILED(hr)) return Fail(L"addin " + progId + L": CLSIDFromProgID -> " + Hex(hr));
        // Comes before CoCreateInstance, which loads the server and runs its code.
        if (m_options.standardUser && !RefuseMachineServerKeys(clsid))
            return Fail(L"addin " + progId + L": its server cannot be run as a standard user");
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, addin->object.put_void());
        if (FAILED(hr)) return Fail(L"addin " + progId + L": CoCreateInstance -> " + Hex(hr));
    }
    wchar_t text[40] = L"";
    StringFromGUID2(clsid, text, 40);
    Say(L"addin " + progId + L": created " + text);
    hr = addin->connection.QueryFrom(addin->object.get(), IID__IDTExtensibility2);
    if (FAILED(hr)) return Fail(L"addin " + progId + L": no _IDTExtensibility2 (" + Hex(hr) + L")");
    addin->dispatch.QueryFrom(addin->object.get(), IID_IDispatch);

    // The add-in gets this object as addInInst. LoadedAddin keeps it until the add-in is released,
    // after the last disconnection call.
    addin->record.reset(m_excel.CreateAddInObject(progId, description));
    // An empty array of VARIANTs for the custom parameter. It is passed by address and a callee
    // could change the pointer, hence the null test before it is destroyed.
    SAFEARRAY* custom = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    hr = addin->connection->OnConnection(m_excel.Application(), mode, addin->record.get(), &custom);
    Say(L"addin " + progId + L": OnConnection -> " + Hex(hr));
    if (FAILED(hr)) ++m_failures;
    addin->connected = true;
    // Start-up completes once, for the add-ins connected at start-up.
    if (mode == ext_cm_Startup) {
        hr = addin->connection->OnStartupComplete(&custom);
        // A add-in may decline the notifications it has no use for.
        Say(L"addin " + progId + L": OnStartupComplete -> " + Hex(hr));
        if (FAILED(hr) && hr != E_NOTIMPL) ++m_failures;
    }
    if (custom) SafeArrayDestroy(custom);
    m_addins.push_back(std::move(addin));
}

// Asking for the state an add-in is already in succeeds without calling it. The ProgID is matched
// without regard to case.
HRESULT CHost::Reconnect(const std::wstring& progId, bool connect) {
    auto loaded = m_addins.begin();
    while (loaded != m_addins.end() && lstrcmpiW((*loaded)->progId.c_str(), progId.c_str()) != 0) ++loaded;
    if (connect) {
        if (loaded != m_addins.end()) return S_OK;
        const std::wstring* description = nullptr;
        for (const auto& listed : m_listed)
            if (lstrcmpiW(listed.first.c_str(), progId.c_str()) == 0) description = &listed.second;
        if (!description) return E_INVALIDARG;
        Say(L"addin " + progId + L": Connect = True, loading");
        // Load returns nothing, so the size tells the result: if it was 1 and still is 1
        // afterwards, nothing was loaded and the put fails.
        size_t before = m_addins.size();
        // In this mode Load leaves out OnStartupComplete, because start-up is already over.
        Load(progId, *description, ext_cm_AfterStartup);
        if (m_addins.size() == before) return E_FAIL;
        // The host shows the ribbon of an add-in connected after start-up too.
        if (std::wcstol(m_options.version.c_str(), nullptr, 10) >= 12) ReadRibbon(*m_addins.back());
        return S_OK;
    }
    if (loaded == m_addins.end()) return S_OK;
    // Taken out of m_addins before the add-in is called. Should it put Connect = False again from
    // inside OnDisconnection, the search above finds nothing and returns S_OK instead of
    // disconnecting twice.
    std::unique_ptr<LoadedAddin> addin = std::move(*loaded);
    m_addins.erase(loaded);
    Say(L"addin " + progId + L": Connect = False, disconnecting");
    SAFEARRAY* custom = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    HRESULT hr = addin->connection->OnDisconnection(ext_dm_UserClosed, &custom);
    Say(L"addin " + progId + L": OnDisconnection -> " + Hex(hr));
    if (FAILED(hr)) ++m_failures;
    if (custom) SafeArrayDestroy(custom);
    // Has to precede the reset below: the object the add-in left belongs to its server and should
    // be released while the add-in is still held.
    DropAddInObject(progId);
    addin.reset();
    Say(L"addin " + progId + L": released");
    return S_OK;
}

void CHost::DropAddInObject(const std::wstring& progId) {
    // An add-in puts Nothing back when it disconnects; whatever it left is
    // given back here, before the add-in goes.
    if (m_excel.ReleaseAddInObject(progId)) Say(L"addin " + progId + L": Object still set after OnDisconnection, released");
}

void CHost::RunMacro() {
    if (m_options.macro.empty()) return;
    // The leading colons reach the free function; without them the name would mean this method.
    // Say is handed over as the place for its output lines, and the number of errors returned
    // counts as failures.
    int errors = ::RunMacro(m_excel.Application(), m_mainWindow, m_options.macro, Say);
    m_failures += errors;
}

void CHost::ShowRibbons() {
    std::wstring version = m_options.version;
    // Parsing stops at the first character that is no digit: "16.0" gives 16 and gets a ribbon,
    // "11.0" gives 11 and does not. An empty version gives 0.
    long major = std::wcstol(version.c_str(), nullptr, 10);
    // Hosts before version 12 have no ribbon and never ask for one.
    if (major < 12) {
        Say(L"host: version " + version + L" has no ribbon");
        return;
    }
    for (auto& addin : m_addins) ReadRibbon(*addin);
}

// Fetches the document, parses and checks it, collects its controls, then runs the callbacks that
// showing the tab would run. A fault in the document ends it before controls are collected, so
// actions on that ribbon later report no such control. A failing callback is counted and the rest
// still run.
void CHost::ReadRibbon(LoadedAddin& addin) {
    const std::wstring& progId = addin.progId;
    CHeldRef<IHostRibbonExtensibility> ribbon;
    HRESULT hr = ribbon.QueryFrom(addin.object.get(), IID_IRibbonExtensibility);
    // An add-in without a ribbon is normal, so this is printed but not counted as a failure.
    if (FAILED(hr)) {
        Say(L"addin " + progId + L": no IRibbonExtensibility");
        return;
    }
    CHeldBstr id = CHeldBstr::FromText(m_options.ribbonId.c_str());
    CHeldBstr xml;
    hr = ribbon->GetCustomUI(id.get(), xml.put());
    std::wstring text(xml.text(), xml.length());
    Say(L"addin " + progId + L": GetCustomUI(" + m_options.ribbonId + L") -> " + Hex(hr) + L", " +
        std::to_wstring(text.size()) + L" characters");
    if (FAILED(hr)) return Fail(L"addin " + progId + L": no ribbon document");
    // Written before parsing, so that a rejected document can still be looked at. A file that
    // cannot be written counts as a failure but does not keep the ribbon from being shown.
    if (!m_options.dumpRibbon.empty() && !WriteUtf8File(m_options.dumpRibbon, text))
        Fail(L"host: cannot write " + m_options.dumpRibbon);
    if (text.empty()) {
        Say(L"addin " + progId + L": empty ribbon document, nothing shown");
        return;
    }
    std::wstring error;
    if (!ParseRibbonXml(text, &addin.ribbon, &error)) return Fail(L"addin " + progId + L": ribbon rejected: " + error);
    std::vector<std::wstring> problems = CheckRibbonRules(addin.ribbon);
    // The problems found are all reported before giving up, each counting as one failure.
    for (const std::wstring& problem : problems) Fail(L"addin " + progId + L": ribbon rejected: " + problem);
    if (!problems.empty()) return;
    addin.hasRibbon = true;
    WalkControls(addin, addin.ribbon);
    Say(L"addin " + progId + L": ribbon shown, " + std::to_wstring(addin.controls.size()) + L" controls");

    // Showing the tab: every image through loadImage or getImage, and every
    // state, label and screentip through its get callback.
    const std::wstring* loadImage = addin.ribbon.Attribute(L"loadImage");
    for (RibbonControl& control : addin.controls) {
        const CRibbonElement& e = *control.element;
        if (const std::wstring* image = e.Attribute(L"image")) {
            // An image attribute needs the document's loadImage callback to become a picture.
            // Without that attribute nothing is called for it.
            if (loadImage) {
                // The string is allocated here and stays owned here: Callback passes shallow
                // copies of its arguments, and VariantClear frees the string once the call is
                // over.
                VARIANT name;
                name.vt = VT_BSTR;
                name.bstrVal = SysAllocString(image->c_str());
                CHeldVariant picture;
                hr = Callback(addin, *loadImage, {name}, picture.put());
                VariantClear(&name);
                Say(L"addin " + progId + L": loadImage " + *loadImage + L"(\"" + *image + L"\") -> " + Hex(hr) +
                    (SUCCEEDED(hr) ? L", " + DescribePicture(picture.get()) : L""));
                if (FAILED(hr)) ++m_failures;
            }
        }
        if (const std::wstring* getImage = e.Attribute(L"getImage")) {
            CHeldVariant picture;
            hr = ControlCallback(addin, control, *getImage, nullptr, picture.put());
            Say(L"addin " + progId + L": getImage " + control.id + L" " + *getImage + L" -> " + Hex(hr) +
                (SUCCEEDED(hr) ? L", " + DescribePicture(picture.get()) : L""));
            if (FAILED(hr)) ++m_failures;
        }
        if (const std::wstring* getPressed = e.Attribute(L"getPressed")) {
            CHeldVariant state;
            hr = ControlCallback(addin, control, *getPressed, nullptr, state.put());
            // A result that is not a Boolean counts as not pressed. If the call fails, the state
            // stays as it was.
            if (SUCCEEDED(hr)) control.pressed = state.type() == VT_BOOL && state.get().boolVal != VARIANT_FALSE;
            Say(L"addin " + progId + L": getPressed " + control.id + L" " + *getPressed + L" -> " + Hex(hr) +
                (SUCCEEDED(hr) ? L", " + DescribeBool(state.get()) : L""));
            if (FAILED(hr)) ++m_failures;
        }
        // getLabel and getScreentip are expected to give strings, which are printed in quotes.
        // Another type goes through DescribeBool, which names the type if it is no Boolean either.
        for (const wchar_t* key : {L"getLabel", L"getScreentip", L"getEnabled", L"getVisible"}) {
            const std::wstring* name = e.Attribute(key);
            if (!name) continue;
            CHeldVariant value;
            hr = ControlCallback(addin, control, *name, nullptr, value.put());
            std::wstring shown;
            if (SUCCEEDED(hr))
                shown = value.type() == VT_BSTR ? L", \"" + std::wstring(value.get().bstrVal ? value.get().bstrVal : L"") + L"\""
                                                : L", " + DescribeBool(value.get());
            Say(L"addin " + progId + L": " + key + L" " + control.id + L" " + *name + L" -> " + Hex(hr) + shown);
            if (FAILED(hr)) ++m_failures;
        }
    }
}

// Depth first, so controls end up in document order with a parent ahead of its children. An
// element without an id is not collected, but its children are still visited.
void CHost::WalkControls(LoadedAddin& addin, const CRibbonElement& element) {
    const std::wstring* id = element.Attribute(L"id");
    if (id) {
        RibbonControl control;
        // The namespace prefix is cut off: "mso:button" has its colon at 3 and gives "button". Act
        // compares kind with bare names.
        size_t colon = element.name.find(L':');
        control.kind = colon == std::wstring::npos ? element.name : element.name.substr(colon + 1);
        control.id = *id;
        if (const std::wstring* tag = element.Attribute(L"tag")) control.tag = *tag;
        control.element = &element;
        addin.controls.push_back(control);
    }
    for (const CRibbonElement& child : element.children) WalkControls(addin, child);
}

// The caller keeps ownership of the arguments and must keep them alive during the call. result may
// be null when no value is wanted, as for onAction.
HRESULT CHost::Callback(LoadedAddin& addin, const std::wstring& name, std::vector<VARIANT> args, VARIANT* result) {
    if (!addin.dispatch) return E_NOINTERFACE;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name.c_str())};
    HRESULT hr = addin.dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) {
        Say(L"addin " + addin.progId + L": callback " + name + L" not found (" + Hex(hr) + L")");
        return hr;
    }
    // Invoke expects arguments last first. For onAction of a checkBox, {control, pressed} becomes
    // {pressed, control}, so the add-in receives them in the declared order.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO exception = {};
    UINT argError = 0;
    hr = addin.dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, &exception, &argError);
    // Strings the callee puts into the exception record are the caller's to free. The record
    // starts zeroed and SysFreeString accepts null, so this holds for calls without an exception
    // too.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

HRESULT CHost::ControlCallback(LoadedAddin& addin, RibbonControl& control, const std::wstring& name,
                               const VARIANT* extra, VARIANT* result) {
    // A fresh control object for each call, as the host hands them out.
    CHeldRef<IDispatch> ribbonControl(m_excel.CreateRibbonControl(control.id, control.tag));
    // Borrows the pointer without adding a reference, so this VARIANT must not be cleared.
    // ribbonControl keeps the object alive until the call has returned.
    VARIANT first;
    first.vt = VT_DISPATCH;
    first.pdispVal = ribbonControl.get();
    std::vector<VARIANT> args = {first};
    if (extra) args.push_back(*extra);
    return Callback(addin, name, args, result);
}

// Lets the log show that a callback delivered a real image: a 32 by 32 bitmap at 32 bits reads
// "bitmap 32x32, 32 bits". A wrong result is described, not counted as a failure.
std::wstring CHost::DescribePicture(const VARIANT& value) {
    IUnknown* unknown = value.vt == VT_DISPATCH ? value.pdispVal : value.vt == VT_UNKNOWN ? value.punkVal : nullptr;
    if (!unknown) return L"no picture";
    CHeldRef<IPicture> picture;
    if (FAILED(picture.QueryFrom(unknown, IID_IPicture))) return L"not a picture";
    SHORT type = PICTYPE_UNINITIALIZED;
    picture->get_Type(&type);
    OLE_HANDLE handle = 0;
    picture->get_Handle(&handle);
    if (type != PICTYPE_BITMAP) return L"picture of type " + std::to_wstring(type);
    BITMAP bitmap = {};
    // GetObjectW returns 0 for a handle that is not a live GDI object. The handle arrives as 32
    // bits and is widened without sign before the cast.
    if (!GetObjectW(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), sizeof bitmap, &bitmap))
        return L"bitmap without data";
    return L"bitmap " + std::to_wstring(bitmap.bmWidth) + L"x" + std::to_wstring(bitmap.bmHeight) + L", " +
           std::to_wstring(bitmap.bmBitsPixel) + L" bits";
}

std::wstring CHost::DescribeBool(const VARIANT& value) {
    // An empty VARIANT, as left by a callback that returns nothing, reads "not a Boolean (vt 0)".
    if (value.vt != VT_BOOL) return L"not a Boolean (vt " + std::to_wstring(value.vt) + L")";
    return value.boolVal != VARIANT_FALSE ? L"true" : L"false";
}

bool CHost::FindControl(const std::wstring& id, LoadedAddin** addin, RibbonControl** control) {
    // Add-ins are searched in the order they were loaded, and the first match wins if two use the
    // same id. The pointers hold until that add-in leaves m_addins.
    for (auto& a : m_addins)
        for (RibbonControl& c : a->controls)
            if (c.id == id) {
                *addin = a.get();
                *control = &c;
                return true;
            }
    return false;
}

void CHost::Act(const Action& action) {
    const wchar_t* verb = action.kind == ActionKind::Click ? L"click" : action.kind == ActionKind::Toggle ? L"toggle" : L"pressed";
    // A command-bar control is named by its path ("Bar/2", "Menu Bar/Pop-up/1"):
    // Click goes to the sinks connected to it.
    if (action.kind == ActionKind::Click && action.id.find(L'/') != std::wstring::npos) {
        bool cancel = false;
        HRESULT hr = m_excel.ClickControl(action.id, &cancel);
        Say(L"click " + action.id + L": Click -> " + Hex(hr) + (cancel ? L", default cancelled" : L""));
        if (FAILED(hr)) ++m_failures;
        return;
    }
    LoadedAddin* addin = nullptr;
    RibbonControl* control = nullptr;
    if (!FindControl(action.id, &addin, &control)) return Fail(std::wstring(verb) + L" " + action.id + L": no such control");
    bool stateful = control->kind == L"checkBox" || control->kind == L"toggleButton";
    // Comes before the checks on kind, visibility and enabling, since asking for the state uses
    // nothing: a hidden or disabled control can still be queried.
    if (action.kind == ActionKind::Pressed) {
        const std::wstring* getPressed = control->element->Attribute(L"getPressed");
        if (!getPressed) return Fail(L"pressed " + action.id + L": no getPressed callback");
        CHeldVariant state;
        HRESULT hr = ControlCallback(*addin, *control, *getPressed, nullptr, state.put());
        if (SUCCEEDED(hr)) control->pressed = state.type() == VT_BOOL && state.get().boolVal != VARIANT_FALSE;
        Say(L"pressed " + action.id + L": getPressed " + *getPressed + L" -> " + Hex(hr) +
            (SUCCEEDED(hr) ? L", " + DescribeBool(state.get()) : L""));
        if (FAILED(hr)) ++m_failures;
        return;
    }
    // A plain click is accepted for both sorts of control; on a checkBox or toggleButton it flips
    // the state just as a toggle does.
    if (action.kind == ActionKind::Toggle && !stateful)
        return Fail(L"toggle " + action.id + L": a " + control->kind + L" has no pressed state");
    // A control the document hides or disables cannot be used, as in Excel.
    for (const wchar_t* attribute : {L"visible", L"enabled"}) {
        // Looks at the fixed attributes in the document. A missing attribute, or a value other
        // than "false" and "0", lets the action go on.
        const std::wstring* value = control->element->Attribute(attribute);
        if (value && (*value == L"false" || *value == L"0"))
            return Fail(std::wstring(verb) + L" " + action.id + L": " +
                        (std::wstring(attribute) == L"visible" ? L"not shown" : L"disabled"));
    }
    const std::wstring* onAction = control->element->Attribute(L"onAction");
    if (!onAction) return Fail(std::wstring(verb) + L" " + action.id + L": no onAction callback");
    HRESULT hr;
    std::wstring shown;
    if (stateful) {
        // The host flips the state it shows and passes the new one.
        control->pressed = !control->pressed;
        VARIANT pressed;
        pressed.vt = VT_BOOL;
        pressed.boolVal = control->pressed ? VARIANT_TRUE : VARIANT_FALSE;
        // A checkBox that shows false passes VARIANT_TRUE and is logged as "(control, true)". The
        // flip is made before the call and is kept if the callback fails.
        hr = ControlCallback(*addin, *control, *onAction, &pressed, nullptr);
        shown = control->pressed ? L"(control, true)" : L"(control, false)";
    } else {
        hr = ControlCallback(*addin, *control, *onAction, nullptr, nullptr);
        shown = L"(control)";
    }
    Say(std::wstring(verb) + L" " + action.id + L": onAction " + *onAction + shown + L" -> " + Hex(hr));
    if (FAILED(hr)) ++m_failures;
}

void CHost::RunActions() {
    for (const Action& action : m_options.actions) {
        Act(action);
        // Act returns when the callback does, but a modeless dialog may still be open then.
        // Waiting here keeps the next action from starting over it. Running out of time is a
        // failure, yet the remaining actions are still tried.
        if (!PumpWhileBusy(m_mainWindow, m_options.waitMs))
            Fail(L"host: still busy " + std::to_wstring(m_options.waitMs / 1000) + L" s after " + action.id);
    }
}

void CHost::Shutdown() {
    // From here on a Connect put changes nothing but the flag.
    m_excel.SetAddInConnector(nullptr);
    // One add-in is notified, disconnected and released completely before the next one's turn.
    // E_NOTIMPL is accepted from OnBeginShutdown but not from OnDisconnection.
    for (auto& addin : m_addins) {
        if (addin->connected) {
            SAFEARRAY* custom = SafeArrayCreateVector(VT_VARIANT, 0, 0);
            HRESULT hr = addin->connection->OnBeginShutdown(&custom);
            Say(L"addin " + addin->progId + L": OnBeginShutdown -> " + Hex(hr));
            if (FAILED(hr) && hr != E_NOTIMPL) ++m_failures;
            hr = addin->connection->OnDisconnection(ext_dm_HostShutdown, &custom);
            Say(L"addin " + addin->progId + L": OnDisconnection -> " + Hex(hr));
            if (FAILED(hr)) ++m_failures;
            if (custom) SafeArrayDestroy(custom);
        }
        DropAddInObject(addin->progId);
        m_excel.SetAddInConnected(addin->progId, false);
        // The add-in's interfaces are given up explicitly, so "released" is printed after the
        // references are gone and whatever the add-in logs while being destroyed comes before it.
        addin->connection.reset();
        addin->dispatch.reset();
        addin->object.reset();
        addin->record.reset();
        Say(L"addin " + addin->progId + L": released");
    }
    m_addins.clear();
}

// Uses the class name of Excel's real main window, so an add-in that looks for XLMAIN finds this
// one. PumpWhileBusy watches whether the window is disabled, as happens to the owner of a modal
// dialog.
HWND CreateMainWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"XLMAIN";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, L"XLMAIN", L"Microsoft Excel", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  640, 480, nullptr, nullptr, wc.hInstance, nullptr);
    // Shown and active, as Excel's main window is when a button is clicked.
    if (window) {
        ShowWindow(window, SW_SHOWNORMAL);
        SetForegroundWindow(window);
    }
    return window;
}

// Returns 0 for a clean run, 1 for failures, no main window or no add-in loaded, 2 when the
// workbook cannot be read or the window record cannot be started, and 3 when the sole complaint is
// references still held.
int Run(const Options& options) {
    std::wstring error;
    std::unique_ptr<CFakeExcel> excel =
        options.workbook.empty() ? CFakeExcel::FromText(L"", &error) : CFakeExcel::FromFile(options.workbook, &error);
    if (!excel) {
        Say(L"host: cannot read the workbook description: " + error);
        return 2;
    }
    // A copy, because the version is overwritten below with what the application reports, while
    // options is const.
    Options effective = options;
    if (!effective.version.empty()) excel->SetVersion(effective.version);
    // The version the add-ins will read.
    {
        // Reads the property through IDispatch, as an add-in would, so the default version is
        // known here too when --version is absent. If the read fails, the version given on the
        // command line stands.
        IDispatch* app = excel->Application();
        DISPID id = Dispid::Application_Version;
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(app->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr)) && v.vt == VT_BSTR)
            effective.version = v.bstrVal ? v.bstrVal : L"";
        VariantClear(&v);
        // Takes the host's own version query out of the call log, which is meant to hold the calls
        // of the add-ins.
        excel->ClearCalls();
    }
    HWND window = CreateMainWindow();
    if (!window) {
        // Without a desktop on a display no add-in window can be made either.
        Say(L"host: cannot create the main window (error " + std::to_wstring(GetLastError()) + L")");
        return 1;
    }
    // Set before an add-in is loaded, so that one asking for the handle in OnConnection already
    // gets the window. Window handles fit in 32 bits, so the cast to long loses nothing.
    excel->SetHwnd(static_cast<long>(reinterpret_cast<INT_PTR>(window)));
    // Every window after the host's own.
    if (!options.windows.empty() && !StartWindowRecord(options.windows)) {
        Say(L"host: cannot record windows into " + options.windows);
        DestroyWindow(window);
        return 2;
    }
    Say(L"host: Excel " + effective.version + L" stand-in" +
        (options.workbook.empty() ? std::wstring() : L", workbook " + options.workbook));

    int failures;
    {
        CHost host(*excel, effective, window);
        // Started before the add-ins load, because OnConnection may already open a window to
        // answer. Declared after host, so on the early return the helper is stopped before the
        // host is destroyed.
        CAnswerer answerer(options.answers, options.waitMs);
        host.LoadRegisteredAddins();
        // A macro may connect the add-ins itself.
        if (!host.AnyLoaded() && options.macro.empty()) {
            Say(L"host: no add-in loaded");
            StopWindowRecord();
            if (window) DestroyWindow(window);
            return 1;
        }
        host.ShowRibbons();
        host.RunMacro();
        host.RunActions();
        // Comes after the last action, when PumpWhileBusy has let dialogs finish, and before
        // Shutdown; a window opened during disconnection is not answered.
        size_t unanswered = answerer.Stop();
        host.Shutdown();
        for (const std::wstring& key : RefusedMachineKeys()) Say(L"host: refused creating HKLM\\" + key);
        // Read after Shutdown, whose calls can still add failures.
        failures = host.Failures();
        if (unanswered) {
            Say(L"host: " + std::to_wstring(unanswered) + L" window(s) to answer never came");
            failures += static_cast<int>(unanswered);
        }
    }
    // Written after the host is gone, so the log includes the calls made during disconnection and
    // release.
    if (!options.log.empty() && !WriteUtf8File(options.log, excel->CallLogText())) {
        Say(L"host: cannot write " + options.log);
        ++failures;
    }
    // Counted after the block above has ended, when the host's own references are gone; what
    // remains was left by the add-ins or the macro. Such references are not failures but give
    // their own exit code.
    long held = excel->OutstandingReferences();
    Say(L"host: references still held: " + std::to_wstring(held));
    for (const CFakeReference& r : excel->References()) Say(L"host:   " + r.object + L" " + std::to_wstring(r.count));
    if (excel->OverReleases()) {
        Say(L"host: references released once too often: " + std::to_wstring(excel->OverReleases()));
        ++failures;
    }
    StopWindowRecord();
    Say(L"host: done, " + std::to_wstring(failures) + L" failure(s)");
    // Objects still referenced stay alive: the stand-in must outlive them.
    if (held != 0) excel.release();
    if (window) DestroyWindow(window);
    // Failures take precedence: with one failure and references still held the code is 1, and the
    // held references are seen only in the output.
    if (failures) return 1;
    return held != 0 ? 3 : 0;
}

}  // namespace

int main() {
    // Plain LF line ends, the same in a console, a pipe and a file.
    _setmode(_fileno(stdout), _O_BINARY);
    int argc = 0;
    // The array is one block owned by this function and freed with LocalFree. ParseOptions copies
    // the texts into strings, so it can go before Run starts.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    Options options;
    std::wstring error;
    if (!argv || !ParseOptions(argc, argv, &options, &error)) {
        Say(error);
        Say(kUsage);
        if (argv) LocalFree(argv);
        return 2;
    }
    LocalFree(argv);
    // Makes this thread a single-threaded apartment. It has to happen before Run creates the
    // add-ins and be undone after Run has released them; the helper thread of CAnswerer uses
    // window messages and no COM.
    HRESULT hr = OleInitialize(nullptr);
    if (FAILED(hr)) {
        Say(L"host: OleInitialize -> " + Hex(hr));
        return 1;
    }
    int code = Run(options);
    OleUninitialize();
    return code;
}
