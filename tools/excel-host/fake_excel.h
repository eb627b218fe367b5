// fake_excel.h - a stand-in Excel application for in-process tests.
//
// COM objects of our own that answer the host's real interface identifiers
// (IUnknown, IDispatch and the object's dual interface) and its member names
// and numbers through IDispatch only. The application is built from a
// workbook description (tools/excel-host/README.md). Every call is recorded,
// references handed out are counted per object, and chosen calls can be
// made to fail.
//
// Objects are owned by the CFakeExcel and live until it is destroyed, so a
// test can inspect counts after the add-in let go. Every reference taken on
// them must be released before the CFakeExcel dies. Single apartment: call
// from the thread that created it.
//
// Object names used in the log and in failure keys, with [label] where an
// instance is meant: _Application, Workbooks, _Workbook[Name], Sheets,
// _Worksheet[Name], Chart[Name] (a chart sheet: E_NOINTERFACE for
// _Worksheet), PageSetup[Sheet], Pages[Sheet], Range[Sheet!$A$1],
// DocumentProperties, DocumentProperty[Title], FileDialog, _CommandBars,
// CommandBar[Name], CommandBarControls[Owner], CommandBarControl[Caption]
// (buttons and pop-ups alike), IRibbonControl[Id], COMAddIns,
// COMAddIn[ProgId], Worksheets[Workbook] (the worksheets-only collection,
// interface Sheets).
#ifndef ZVR_TOOLS_FAKE_EXCEL_H
#define ZVR_TOOLS_FAKE_EXCEL_H

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One recorded call.
struct CFakeCall {
    std::wstring object;              // "_Worksheet[Sheet1]"
    std::wstring member;              // "Visible", "#123" for an unknown number, "QueryInterface", "Advise"
    std::wstring kind;                // "get", "put", "method", "names" (GetIDsOfNames), "query", "advise", "unadvise"
    std::vector<std::wstring> args;   // declared order: I4:1 I2:-1 BOOL:-1 BSTR:"x" R8:2 DISPATCH DISPATCH:null missing EMPTY;
                                      // a put's value is the last; "query" carries the IID's name
    LCID lcid = 0;
    HRESULT result = S_OK;
    // "_Application.Version get() lcid=0 -> 0x00000000"
    std::wstring Text() const;
};

// References still held on one object.
struct CFakeReference {
    std::wstring object;
    long count = 0;
};

// A snapshot of a command-bar control.
struct CFakeControlInfo {
    long type = 0;                    // 1 button, 10 pop-up
    long id = 1;
    std::wstring caption, tag, tooltip, onAction;
    long style = 0, faceId = 0;
    bool visible = true, enabled = true, beginGroup = false, temporary = false;
    long faceWidth = 0, faceHeight = 0, faceBits = 0;   // of the last PasteFace (0: none)
    int faceCount = 0;                // PasteFace calls that took a picture
    int sinks = 0;                    // connected event sinks
    std::vector<CFakeControlInfo> controls;   // a pop-up's items
};

// A snapshot of a command bar.
struct CFakeBarInfo {
    std::wstring name;
    long position = 1, left = 0, rowIndex = 0;
    bool visible = false, menuBar = false, temporary = false;
    std::vector<CFakeControlInfo> controls;
};

// Tests of one Windows build run in parallel in one prefix and share the
// machine's state: a test that changes or checks such state holds the lock
// named for it meanwhile. Named mutexes, so they hold across processes; an
// abandoned one (a test that crashed) is taken over.
constexpr wchar_t kClipboardLock[] = L"Clipboard";            // the clipboard (button faces)
constexpr wchar_t kExcelAddinsKeyLock[] = L"ExcelAddinsKey";  // HKLM\Software\Microsoft\Office\Excel\Addins
class CSharedStateLock {
public:
    explicit CSharedStateLock(const wchar_t* what);   // waits up to a minute
    ~CSharedStateLock();
    CSharedStateLock(const CSharedStateLock&) = delete;
    CSharedStateLock& operator=(const CSharedStateLock&) = delete;

private:
    HANDLE m_mutex;
};

class CFakeExcel {
public:
    // Builds the application from a description; null with *error set
    // ("line 4: ...") when it cannot be read.
    static std::unique_ptr<CFakeExcel> FromText(const std::wstring& description, std::wstring* error = nullptr);
    // The same from a file (UTF-8, or UTF-16 with a byte-order mark).
    static std::unique_ptr<CFakeExcel> FromFile(const std::wstring& path, std::wstring* error = nullptr);
    ~CFakeExcel();
    CFakeExcel(const CFakeExcel&) = delete;
    CFakeExcel& operator=(const CFakeExcel&) = delete;

    // The application object, borrowed (no reference is handed out: pass it
    // on as the host does; whoever keeps it AddRefs it).
    IDispatch* Application();
    // A ribbon control stand-in with this Id and Tag: a new, counted
    // reference the caller releases.
    IDispatch* CreateRibbonControl(const std::wstring& id, const std::wstring& tag = std::wstring());
    // The host's record of one loaded add-in (ProgId, Description, Connect),
    // as passed to OnConnection: the COMAddIn of Application.COMAddIns for
    // that ProgID (added when absent), now connected; a new, counted reference.
    IDispatch* CreateAddInObject(const std::wstring& progId, const std::wstring& description,
                                 const std::wstring& guid = std::wstring());

    // --- COM add-ins (Application.COMAddIns)
    // Lists a registered add-in, not connected, unless its ProgID (any case)
    // is listed already; in the order added.
    void AddComAddIn(const std::wstring& progId, const std::wstring& description, const std::wstring& guid);
    void SetAddInConnected(const std::wstring& progId, bool connected);
    bool AddInConnected(const std::wstring& progId) const;   // false when not listed
    // Called when Connect is put to the value it does not have: the host
    // loads and connects the add-in (true) or disconnects it (false). Its
    // failure is the put's result and leaves Connect as it was; on success
    // Connect takes the value. Without a connector Connect just takes it.
    void SetAddInConnector(std::function<HRESULT(const std::wstring& progId, bool connect)> connector);
    // What the add-in put into its COMAddIn's Object: borrowed, null for
    // Nothing (or an add-in not listed).
    IDispatch* AddInObjectSet(const std::wstring& progId) const;
    // Gives back the reference the COMAddIn holds on its Object (a host
    // does so when the add-in is gone); true when there was one.
    bool ReleaseAddInObject(const std::wstring& progId);

    // --- call log
    std::vector<CFakeCall> Calls() const;
    // The calls whose "object.member" is key ("_Application.Version"), or
    // whose interface name and member match ("_Worksheet.Visible" matches
    // every worksheet).
    std::vector<CFakeCall> CallsTo(const std::wstring& key) const;
    std::wstring CallLogText() const;   // one Text() per line
    size_t CallCount() const;                           // calls recorded so far
    size_t CallCount(const std::wstring& kind) const;   // of one kind ("names", "get", "query", ...)
    void ClearCalls();

    // --- references
    long OutstandingReferences() const;            // sum over every object handed out
    std::vector<CFakeReference> References() const; // objects whose count is not 0
    long OverReleases() const;                      // Release calls on an object that held none

    // --- failures
    // Makes calls matching key ("Interface.Member" or "Interface[label].Member",
    // as CallsTo) return hr: every one when nth is 0, else only the nth
    // matching call from now on (1-based). "X.QueryInterface" fails queries for
    // the object's own interfaces (not IUnknown/IDispatch). asException:
    // Invoke answers DISP_E_EXCEPTION with hr in the exception record, as
    // Excel reports its own errors to late-bound callers (the log keeps hr).
    // The key "*" matches every call that can fail (a member's Invoke, a
    // query for an object's own interface, Advise, Unadvise): with nth, the
    // nth such call from now on, whatever it is.
    void FailCall(const std::wstring& key, HRESULT hr, int nth = 0, bool asException = false);
    // Makes property gets matching key (as FailCall, "*" included) succeed
    // with an empty VARIANT: every one when nth is 0, else only the nth.
    void AnswerEmpty(const std::wstring& key, int nth = 0);
    void ClearFailures();   // failures and empty answers

    // --- state
    void SetVersion(const std::wstring& version);
    void SetHwnd(long hwnd);
    size_t WorkbookCount() const;                         // open ones (Workbooks.Count)
    std::wstring ActiveWorkbookName() const;              // "" when none
    bool WorkbookSaved(size_t index = 0) const;          // 0-based among the open ones; false when absent
    std::wstring WorkbookFullName(size_t index = 0) const;
    long SheetVisible(const std::wstring& sheet, size_t workbook = 0) const;   // as Visible reads; 0 when absent
    std::wstring FileDialogInitialFileName() const;      // last put, "" when none
    int FileDialogShows() const;                         // Show calls so far
    std::vector<CFakeBarInfo> CommandBars() const;       // in collection order; the menu bar first
    // The bar of that name; false when there is none.
    bool FindCommandBar(const std::wstring& name, CFakeBarInfo* bar) const;
    // Fires Click on every sink connected to the control at path: the bar's
    // name, then 1-based positions or captions down through pop-ups, joined
    // by '/' ("Worksheet Menu Bar/Zarvo PDF/1"). cancelDefault receives the
    // value the sinks left (false going in). E_INVALIDARG for a wrong path.
    HRESULT ClickControl(const std::wstring& path, bool* cancelDefault = nullptr);
    // As when the host closes its controls: every sink still connected is
    // released and forgotten.
    void ReleaseSinks();

    struct CModel;   // the internals (fake_excel.cpp)

private:
    CFakeExcel();
    std::unique_ptr<CModel> m_model;
};

#endif  // ZVR_TOOLS_FAKE_EXCEL_H
