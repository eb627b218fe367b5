// Macros run inside the host program by the system's VBScript engine, written
// as a VBA user writes them: the COM add-ins they reach through COMAddIns,
// connecting and disconnecting an add-in, the workbooks they open and
// activate, the errors that stop them, and the record of the windows made
// meanwhile. Scripts write what they see to a file with the
// FileSystemObject, as a user's macro would.
#include "host_program_fixture.h"

#include <objbase.h>

using namespace host_program;

namespace {

// Runs VBScript macros in the host process and compares what comes back with exact expected text.
// Each test registers add-ins through the base fixture, builds a script as a string, and passes it
// to RunMacro, which writes it to the test's folder and starts the host. Evidence then comes from
// several places: the result file the script wrote, the host's captured output and exit code, and,
// in some tests, the add-in's log, a call log or a window record. Registration has to come before
// the run, because the host is a separate process that sees only the registry, the files and the
// environment.
class HostMacroTest : public HostProgramTest {
protected:
    // Writes the script (its "RESULT" replaced by the result file's path)
    // and runs the host on it.
    Result RunMacro(const std::string& script, const std::wstring& arguments) {
        // The replacement touches every upper-case RESULT in the script, so a macro must not use
        // that word for anything but the path.
        std::string text = script;
        std::string result = Narrow(Path(L"result.txt"));
        // The search resumes behind the path just inserted. If the path itself held RESULT,
        // starting again from the front would find it there and never finish.
        for (size_t at = text.find("RESULT"); at != std::string::npos; at = text.find("RESULT", at + result.size()))
            text.replace(at, 6, result);
        WriteBytes(Path(L"macro.vbs"), text);
        return Run(L"--macro " + Quoted(L"macro.vbs") + L" " + arguments);
    }
    // A script that never created its file gives an empty list here, since ReadBytes returns an
    // empty string for a file it cannot open.
    std::vector<std::string> ResultLines() const { return Lines(ReadBytes(Path(L"result.txt"))); }
    std::string MacroName() const { return Narrow(Path(L"macro.vbs")); }
};

// The script's first lines: the result file it writes into.
const char kOpenResult[] =
    "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
    "Set out = fso.CreateTextFile(\"RESULT\", True)\n";

// Only A to Z are changed, whatever the locale; the bytes of a UTF-8 sequence pass through
// untouched.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// Gives the class identifier in the braced form that the script's Guid property is compared with.
// An unregistered ProgID gives an empty string, so the comparison fails visibly instead of using
// an unset CLSID.
std::string ClassOf(const std::wstring& progId) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(progId.c_str(), &clsid))) return "";
    // The braced text takes 38 characters and a terminator, so 40 is enough.
    wchar_t text[40] = L"";
    StringFromGUID2(clsid, text, 40);
    return Narrow(text);
}

TEST_F(HostMacroTest, ComAddInsByProgIdAndIndexAndTheObjectAnAddinPut) {
    // The two add-ins differ in LoadBehavior, 3 against 2, so one script sees both a connected
    // entry with an object and an unconnected one without.
    std::wstring startup = Register(L".Startup", 3, L"Connected at start-up");
    std::wstring later = Register(L".Later", 2, L"Registered only");
    std::string s = Narrow(startup), l = Narrow(later);
    // Excel lists the add-ins in the order the registry gives them.
    std::vector<std::string> order;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAddinsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    wchar_t name[256];
    // RegEnumKeyExW overwrites n with the length of the name it returned, so n goes back to 256 on
    // each step. Otherwise a longer name after a short one would not fit and would end the loop
    // early. The filter leaves out keys that are not this test's.
    for (DWORD i = 0, n = 256; RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i, n = 256)
        if (name == startup || name == later) order.push_back(Narrow(name));
    RegCloseKey(key);
    // The expected lines below index order[0] and order[1], so the test must stop here unless both
    // names were found.
    ASSERT_EQ(order.size(), 2u);

    // The lookup by name uses the lower-cased ProgID while the expected line has the original
    // spelling, which shows that the match ignores case and that ProgId returns the registered
    // form.
    std::string script = std::string(kOpenResult) +
        "out.WriteLine \"Count \" & Application.COMAddIns.Count\n"
        "For i = 1 To COMAddIns.Count\n"
        "    Set a = COMAddIns(i)\n"
        "    out.WriteLine i & \" \" & a.ProgId & \" | \" & a.Description & \" | \" & a.Connect & \" | \" & (a.Object Is Nothing)\n"
        "Next\n"
        "For Each a In Application.COMAddIns\n"
        "    out.WriteLine \"each \" & a.ProgId\n"
        "Next\n"
        // ProgIDs are matched as Excel matches them: ignoring case.
        "Set mine = Application.COMAddIns.Item(\"" + Lower(s) + "\")\n"
        "out.WriteLine \"by name \" & mine.ProgId & \" \" & mine.Guid & \" \" & (mine.Parent.Count)\n"
        "out.WriteLine mine.Object.Greet(\"macro\")\n"
        "On Error Resume Next\n"
        "mine.Object.Raise &H80040222, \"The add-in refused.\"\n"
        "out.WriteLine \"Err \" & Hex(Err.Number) & \" | \" & Err.Description & \" | \" & Err.Source\n"
        "Err.Clear\n"
        "Set none = COMAddIns(\"No.Such.AddIn\")\n"
        "out.WriteLine \"missing \" & Err.Number & \" | \" & Err.Description\n"
        "Err.Clear\n"
        "Set none = COMAddIns(3)\n"
        "out.WriteLine \"index 3 \" & Err.Number\n"
        "out.Close\n";
    Result r = RunMacro(script, L"--addin " + startup + L" --addin " + later + L" --log " + Quoted(L"calls.txt"));
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_TRUE(Contains(r.output, "macro " + MacroName() + ": ran to its end\n")) << r.output;
    EXPECT_TRUE(Contains(r.output, "host: references still held: 0\n")) << r.output;
    // Builds the line the script's first loop writes. For the start-up add-in at index 1 it ends
    // in "Connected at start-up | True | False": Connect is True, and "Object Is Nothing" is False
    // because the add-in has put an object.
    auto line = [&](int i, const std::string& progId) {
        return std::to_string(i) + " " + progId + " | " +
               (progId == s ? "Connected at start-up | True | False" : "Registered only | False | True");
    };
    // Order matters, as the whole list is compared. The index 3 is one past the two add-ins and
    // must give error 9, the same as an unknown ProgID. The raised error must arrive with its
    // number, description and source unchanged.
    std::vector<std::string> expected = {
        "Count 2",
        line(1, order[0]),
        line(2, order[1]),
        "each " + order[0],
        "each " + order[1],
        "by name " + s + " " + ClassOf(startup) + " 2",
        "Hello, macro",
        "Err 80040222 | The add-in refused. | ZvrHostTest.Automation",
        "missing 9 | Subscript out of range",
        "index 3 9",
    };
    EXPECT_EQ(ResultLines(), expected) << r.output;
    // The add-in put its object through the COMAddIn it was given, and
    // Nothing back when it was disconnected.
    std::string calls = ReadBytes(Path(L"calls.txt"));
    // The two puts differ only in the argument: an object first, then a null one. Contains does
    // not check which came first.
    EXPECT_TRUE(Contains(calls, "COMAddIn[" + s + "].Object put(DISPATCH) lcid=0 -> 0x00000000\n")) << calls;
    EXPECT_TRUE(Contains(calls, "COMAddIn[" + s + "].Object put(DISPATCH:null) lcid=0 -> 0x00000000\n")) << calls;
    EXPECT_FALSE(Contains(r.output, "Object still set")) << r.output;
}

TEST_F(HostMacroTest, ConnectTrueConnectsAndConnectFalseDisconnects) {
    std::wstring later = Register(L"", 2, L"Connected by a macro");
    std::string l = Narrow(later);
    // The script puts True and False twice in a row on purpose. The results it writes cannot show
    // whether the repeated puts did anything; the add-in's log, compared at the end of the test,
    // does.
    std::string script = std::string(kOpenResult) +
        "Set a = COMAddIns(\"" + l + "\")\n"
        "out.WriteLine \"before \" & a.Connect & \" \" & (a.Object Is Nothing)\n"
        "a.Connect = True\n"
        "out.WriteLine \"connected \" & a.Connect & \" mode \" & a.Object.Mode\n"
        // Putting the value it has changes nothing.
        "a.Connect = True\n"
        "a.Connect = False\n"
        "out.WriteLine \"disconnected \" & a.Connect & \" \" & (a.Object Is Nothing)\n"
        "a.Connect = False\n"
        "a.Connect = True\n"
        "out.WriteLine \"again \" & a.Connect & \" \" & a.Object.Greet(\"again\")\n"
        "out.Close\n";
    // No add-in is connected at start-up: the macro connects it itself.
    Result r = RunMacro(script, L"--addin " + later);
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_EQ(ResultLines(), (std::vector<std::string>{"before False True", "connected True mode 0",
                                                        "disconnected False True", "again True Hello, again"}))
        << r.output;
    // These checks only show that each line occurs somewhere in the output. Order and number of
    // calls are settled by the comparison with the add-in's log.
    for (const std::string& text : {
             "addin " + l + ": LoadBehavior 2, not loaded",
             "addin " + l + ": Connect = True, loading",
             "addin " + l + ": OnConnection -> 0x00000000",
             "addin " + l + ": Connect = False, disconnecting",
             "addin " + l + ": OnDisconnection -> 0x00000000",
             std::string("host: references still held: 0"),
         })
        EXPECT_TRUE(Contains(r.output, text + "\n")) << "missing: " << text << "\n" << r.output;
    // Connected after start-up (mode 0, no start-up completion), its ribbon
    // shown; disconnected by the user (mode 1) and released; a new instance
    // on the second connection, closed down with the host (mode 0).
    std::vector<std::string> connection = {
        "OnConnection mode=0 version=16.0 bars=3 progid=" + l + " custom",
        "GetCustomUI Microsoft.Excel.Workbook",
        "LoadImage Face",
        "GetCheck TestCheck -> false",
    };
    // The full log is 14 lines: four for the first connection, two for its end, four for the
    // second connection and four for the greeting and shutdown. OnBeginShutdown belongs only to
    // the second ending, because the first happens while the host keeps running.
    std::vector<std::string> expected = connection;
    for (const char* more : {"OnDisconnection mode=1", "destroyed"}) expected.push_back(more);
    expected.insert(expected.end(), connection.begin(), connection.end());
    for (const char* more : {"Greet again", "OnBeginShutdown", "OnDisconnection mode=0", "destroyed"})
        expected.push_back(more);
    // Equality of the whole log is what proves that a repeated Connect put has no effect: a
    // further OnConnection or OnDisconnection would add lines.
    EXPECT_EQ(Lines(AddinLog()), expected);
}

TEST_F(HostMacroTest, WorkbooksOpenedActivatedAndClosed) {
    std::wstring progId = Register(L"", 3);
    WriteBytes(Path(L"start.txt"), "[workbook]\nFullName = C:\\Books\\Start.xlsx\n[sheet]\nName = Only\n");
    // The chart stands between the two worksheets so that the collections number differently:
    // Sheets(2) is Chart1, but Worksheets(2) is Figures. FullName also differs from the file's own
    // name, so the macro must see March.xlsx and not march.txt.
    WriteBytes(Path(L"march.txt"),
               "[workbook]\nFullName = C:\\Reports\\March.xlsx\nSaved = no\n"
               "[sheet]\nName = Summary\n[sheet]\nName = Chart1\nKind = chart\n[sheet]\nName = Figures\n");
    // Without a FullName the workbook is the file opened.
    WriteBytes(Path(L"april.txt"), "[workbook]\n[sheet]\nName = Data\n");
    std::string dir = Narrow(m_dir);
    // The steps build up a history of active workbooks: Start, March, April, March by Activate,
    // then April by opening it again. Closing April must therefore bring back March. Moving or
    // removing a step changes the later expected lines.
    std::string script = std::string(kOpenResult) +
        "out.WriteLine \"start \" & Workbooks.Count & \" \" & ActiveWorkbook.Name\n"
        "Set march = Workbooks.Open(\"" + dir + "\\march.txt\")\n"
        "out.WriteLine \"opened \" & march.Name & \" \" & march.FullName & \" \" & march.Saved & \" active \" & ActiveWorkbook.Name\n"
        "Set april = Application.Workbooks.Open(\"" + dir + "\\april.txt\")\n"
        "out.WriteLine \"opened \" & april.Name & \" \" & april.FullName & \" active \" & ActiveWorkbook.Name & \" count \" & Workbooks.Count\n"
        "Workbooks(\"march.xlsx\").Activate\n"
        "out.WriteLine \"activated \" & ActiveWorkbook.Name & \" second \" & Workbooks(2).Name\n"
        "out.WriteLine \"sheets \" & march.Sheets.Count & \" worksheets \" & march.Worksheets.Count & \" \" & "
        "march.Worksheets(2).Name & \" \" & march.Sheets(2).Name & \" \" & ActiveWorkbook.ActiveSheet.Name\n"
        "For Each wb In Workbooks\n"
        "    names = names & wb.Name & \"/\"\n"
        "    For Each ws In wb.Worksheets\n"
        "        names = names & ws.Name & \" \"\n"
        "    Next\n"
        "Next\n"
        "out.WriteLine names\n"
        // The same file again is the workbook already open.
        "Set again = Workbooks.Open(\"" + dir + "\\april.txt\")\n"
        "out.WriteLine \"again \" & Workbooks.Count & \" \" & ActiveWorkbook.Name\n"
        // Closing the active one brings the one used before it to the front.
        "april.Close\n"
        "out.WriteLine \"closed april, active \" & ActiveWorkbook.Name & \" count \" & Workbooks.Count\n"
        "On Error Resume Next\n"
        "x = april.Name\n"
        "out.WriteLine \"closed one \" & Hex(Err.Number)\n"
        "Err.Clear\n"
        "Workbooks.Open \"" + dir + "\\nowhere.txt\"\n"
        "out.WriteLine \"not found \" & Err.Number & \" \" & Err.Description\n"
        "Err.Clear\n"
        "x = Workbooks(9).Name\n"
        "out.WriteLine \"bad index \" & Err.Number\n"
        "On Error GoTo 0\n"
        "march.Close True\n"
        "Workbooks(1).Close\n"
        "out.WriteLine \"all closed \" & Workbooks.Count & \" \" & (ActiveWorkbook Is Nothing)\n"
        "out.Close\n";
    Result r = RunMacro(script, L"--addin " + progId + L" --workbook " + Quoted(L"start.txt"));
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_TRUE(Contains(r.output, "host: references still held: 0\n")) << r.output;
    // Workbooks(2) is still March after the activation, so activating does not reorder the
    // collection. The line of names ends in a space because the script adds one after each
    // worksheet. The count stays at 3 after April is opened again.
    std::vector<std::string> expected = {
        "start 1 Start.xlsx",
        "opened March.xlsx C:\\Reports\\March.xlsx False active March.xlsx",
        "opened april.txt " + dir + "\\april.txt active april.txt count 3",
        "activated March.xlsx second March.xlsx",
        "sheets 3 worksheets 2 Figures Chart1 Summary",
        "Start.xlsx/Only March.xlsx/Summary Figures april.txt/Data ",
        "again 3 april.txt",
        "closed april, active March.xlsx count 2",
        "closed one 80010108",
        "not found 1004 Sorry, we couldn't find " + dir + "\\nowhere.txt. Is it possible it was moved, renamed or deleted?",
        "bad index 9",
        "all closed 0 True",
    };
    // The line "closed one 80010108" is the HRESULT RPC_E_DISCONNECTED in hex: the script still
    // holds its variable april, but the workbook behind it is closed.
    EXPECT_EQ(ResultLines(), expected) << r.output;
}

TEST_F(HostMacroTest, ScriptErrorsAreReportedWithTheirLineAndFailTheRun) {
    std::wstring progId = Register(L"", 3);
    std::string p = Narrow(progId);
    struct Row {
        const char* name;
        std::string statement;   // on line 3, after the result file is opened
        std::string report;      // what follows "line 3: "
    };
    // VBScript's own numbers appear in the low half of 0x800Annnn: 1234 is 0x04D2, which gives
    // 0x800A04D2, and 9 gives 0x800A0009. The add-in's 0x80040222 is already an HRESULT and must
    // come through as it is. For the compilation error only the start of the message is fixed.
    const Row rows[] = {
        {"an error the macro raises", "Err.Raise 1234, \"Report\", \"The month is missing.\"",
         "Report: The month is missing. (0x800A04D2)"},
        {"an index the host does not have", "Set wb = Workbooks(5)",
         "Microsoft VBScript runtime error: Subscript out of range (0x800A0009)"},
        {"an error the add-in's object raises", "COMAddIns(\"" + p + "\").Object.Raise &H80040222, \"The add-in refused.\"",
         "ZvrHostTest.Automation: The add-in refused. (0x80040222)"},
        {"a member the host does not have", "Application.NoSuchMember",
         "Microsoft VBScript runtime error: Object doesn't support this property or method (0x800A01B6)"},
        {"code that does not compile", "If Then", "Microsoft VBScript compilation error: "},
    };
    for (const Row& row : rows) {
        // A script that does not compile never creates its result file. Without this delete, the
        // check for "after" would then read the file left by the row before.
        DeleteFileW(Path(L"result.txt").c_str());
        Result r = RunMacro(std::string(kOpenResult) + row.statement + "\nout.WriteLine \"after\"\nout.Close\n",
                            L"--addin " + progId);
        EXPECT_EQ(r.exitCode, 1u) << row.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, "macro " + MacroName() + ": line 3: " + row.report)) << row.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, "macro " + MacroName() + ": stopped by an error\n")) << row.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, "host: done, 1 failure(s)\n")) << row.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, "host: references still held: 0\n")) << row.name << "\n" << r.output;
        // Nothing after the error ran.
        EXPECT_FALSE(Contains(ReadBytes(Path(L"result.txt")), "after")) << row.name;
    }
    // A handled error is no error of the run.
    Result r = RunMacro(std::string(kOpenResult) + "On Error Resume Next\nSet wb = Workbooks(5)\nout.WriteLine Err.Number\nout.Close\n",
                        L"--addin " + progId);
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_EQ(ResultLines(), std::vector<std::string>{"9"});
    // Calls Run directly, since RunMacro would write a macro file first, and this case needs a
    // path where no file exists.
    r = Run(L"--addin " + progId + L" --macro " + Quoted(L"absent.vbs"));
    EXPECT_EQ(r.exitCode, 1u) << r.output;
    EXPECT_TRUE(Contains(r.output, "macro " + Narrow(Path(L"absent.vbs")) + ": cannot read the file\n")) << r.output;
}

TEST_F(HostMacroTest, WindowsMadeDuringTheRunAreRecorded) {
    std::wstring progId = Register(L"", 3);
    const std::string doc =
        "<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\"><ribbon><tabs>"
        "<tab id=\"T\" label=\"t\"><group id=\"G\" label=\"g\">"
        "<button id=\"Message\" label=\"m\" onAction=\"ShowMessage\"/>"
        "</group></tab></tabs></ribbon></customUI>";
    WriteBytes(Path(L"ribbon.xml"), doc);
    // The host inherits this process's environment at its start, so the variable must be set
    // before the runs. SetUp clears it again for the next test.
    SetEnvironmentVariableW(L"ZVR_TEST_ADDIN_RIBBON", Path(L"ribbon.xml").c_str());
    struct Row {
        const char* name;
        std::string script;
        std::wstring args;
        std::vector<std::string> record;   // the whole record; a message box gets its caption after it is made
    };
    // The first row expects an empty record, so windows the host makes for itself must not appear
    // in it. In the last row the macro shows nothing, so the recorded box can only come from the
    // ribbon click. #32770 is the window class of system dialogs.
    const Row rows[] = {
        {"a macro that shows nothing", std::string(kOpenResult) + "out.WriteLine COMAddIns.Count\nout.Close\n", L"", {}},
        {"a macro's message box", "answer = MsgBox(\"Month done\", vbOKCancel, \"Macro message\")\n",
         L" --answer \"Macro message|2\"", {"created #32770 \"\"", "shown #32770 \"Macro message\""}},
        {"the add-in's message box from the ribbon after the macro", "x = 1\n",
         L" --click Message --answer \"Test add-in|1\"", {"created #32770 \"\"", "shown #32770 \"Test add-in\""}},
    };
    for (const Row& row : rows) {
        Result r = RunMacro(row.script, L"--addin " + progId + L" --windows " + Quoted(L"windows.txt") + row.args);
        EXPECT_EQ(r.exitCode, 0u) << row.name << "\n" << r.output;
        // All rows use the same windows.txt and compare the whole of it, so lines left from an
        // earlier row would make the next one fail.
        EXPECT_EQ(Lines(ReadBytes(Path(L"windows.txt"))), row.record) << row.name << "\n" << r.output;
    }
}

}  // namespace
