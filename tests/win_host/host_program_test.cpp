// The host program, run as a separate process on a small add-in of our own
// registered in this prefix: what it loads from the add-ins key, how it calls
// the connection interface and the ribbon callbacks, what it reports and
// what its exit code says.
#include "host_program_fixture.h"

using namespace host_program;

namespace {

const char kDefaultRibbon[] =
    "<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\" loadImage=\"LoadImage\">"
    "<ribbon><tabs><tab id=\"TestTab\" label=\"Test\"><group id=\"TestGroup\" label=\"Tests\">"
    "<button id=\"TestButton\" size=\"large\" tag=\"b-tag\" onAction=\"OnButton\" image=\"Face\" label=\"Go\"/>"
    "<checkBox id=\"TestCheck\" getPressed=\"GetCheck\" onAction=\"OnCheck\" label=\"Option\"/>"
    "</group></tab></tabs></ribbon></customUI>";

TEST_F(HostProgramTest, LoadsOnlyStartupAddinsAndDrivesTheirRibbon) {
    std::wstring loaded = Register(L".Loaded", 3);
    std::wstring skipped = Register(L".Skipped", 2);
    Result r = Run(L"--addin " + loaded + L" --addin " + skipped +
                   L" --click TestButton --toggle TestCheck --pressed TestCheck --dump-ribbon " + Quoted(L"ribbon.xml") +
                   L" --log " + Quoted(L"calls.txt"));
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    std::string l = Narrow(loaded), s = Narrow(skipped);
    for (const std::string& line : {
             "addin " + s + ": LoadBehavior 2, not loaded",
             "addin " + l + ": LoadBehavior 3, loading",
             "addin " + l + ": OnConnection -> 0x00000000",
             "addin " + l + ": GetCustomUI(Microsoft.Excel.Workbook) -> 0x00000000, 391 characters",
             "addin " + l + ": ribbon shown, 4 controls",
             "addin " + l + ": loadImage LoadImage(\"Face\") -> 0x00000000, bitmap 16x16, 32 bits",
             "addin " + l + ": getPressed TestCheck GetCheck -> 0x00000000, false",
             std::string("click TestButton: onAction OnButton(control) -> 0x00000000"),
             std::string("toggle TestCheck: onAction OnCheck(control, true) -> 0x00000000"),
             std::string("pressed TestCheck: getPressed GetCheck -> 0x00000000, true"),
             "addin " + l + ": OnDisconnection -> 0x00000000",
             std::string("host: references still held: 0"),
         })
        EXPECT_TRUE(Contains(r.output, line + "\n")) << "missing: " << line << "\n" << r.output;
    EXPECT_FALSE(Contains(r.output, "addin " + s + ": created")) << r.output;

    // What the add-in saw, in order: the host's start-up sequence, the
    // ribbon being shown, the user's three actions, the shutdown.
    std::vector<std::string> expected = {
        "OnConnection mode=1 version=16.0 bars=3 progid=" + l + " custom",
        "OnStartupComplete",
        "GetCustomUI Microsoft.Excel.Workbook",
        "LoadImage Face",
        "GetCheck TestCheck -> false",
        "OnButton TestButton tag=b-tag",
        "OnCheck TestCheck pressed=true",
        "GetCheck TestCheck -> true",
        "OnBeginShutdown",
        "OnDisconnection mode=0",
        "destroyed",
    };
    EXPECT_EQ(Lines(AddinLog()), expected);
    EXPECT_EQ(ReadBytes(Path(L"ribbon.xml")), kDefaultRibbon);
    std::string calls = ReadBytes(Path(L"calls.txt"));
    EXPECT_TRUE(Contains(calls, "_Application.Version get() lcid=0 -> 0x00000000\n")) << calls;
    EXPECT_TRUE(Contains(calls, "_CommandBars.Count get() lcid=0 -> 0x00000000\n")) << calls;
}

TEST_F(HostProgramTest, VersionElevenAsksForNoRibbon) {
    std::wstring progId = Register(L"", 3);
    Result r = Run(L"--addin " + progId + L" --version 11.0");
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_TRUE(Contains(r.output, "host: version 11.0 has no ribbon\n")) << r.output;
    std::string log = AddinLog();
    EXPECT_TRUE(Contains(log, "OnConnection mode=1 version=11.0")) << log;
    EXPECT_FALSE(Contains(log, "GetCustomUI")) << log;
    // Without a ribbon there is nothing to click.
    r = Run(L"--addin " + progId + L" --version 11.0 --click TestButton");
    EXPECT_EQ(r.exitCode, 1u) << r.output;
    EXPECT_TRUE(Contains(r.output, "click TestButton: no such control\n")) << r.output;
}

TEST_F(HostProgramTest, RibbonDocumentsTheHostRejects) {
    std::wstring progId = Register(L"", 3);
    const std::string head = "<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\"><ribbon><tabs>";
    const std::string tail = "</tabs></ribbon></customUI>";
    struct Row {
        const char* name;
        std::string document;
        const char* message;   // what the host says
    };
    const Row rows[] = {
        {"unescaped ampersand in a label", head + "<tab id=\"T\" label=\"A & B\"/>" + tail, "bad reference"},
        {"entity XML does not know", head + "<tab id=\"T\" label=\"A&nbsp;B\"/>" + tail, "unknown entity &nbsp;"},
        {"unclosed element", head + "<tab id=\"T\" label=\"x\">" + tail, "does not close"},
        {"empty label", head + "<tab id=\"T\" label=\"\"/>" + tail, "tab label: 0 characters (1 to 1024 allowed)"},
        {"label too long", head + "<tab id=\"T\" label=\"" + std::string(1025, 'x') + "\"/>" + tail,
         "tab label: 1025 characters"},
        {"id used twice", head + "<tab id=\"T\" label=\"a\"/><tab id=\"T\" label=\"b\"/>" + tail, "id T used twice"},
        {"size that is neither", head + "<tab id=\"T\" label=\"a\"><group id=\"G\" label=\"g\"><button id=\"B\" size=\"huge\" label=\"b\"/></group></tab>" + tail,
         "button size: huge is not normal or large"},
        {"wrong namespace", "<customUI xmlns=\"urn:other\"/>", "not in the custom UI namespace"},
    };
    for (const Row& row : rows) {
        WriteBytes(Path(L"ribbon.xml"), row.document);
        SetEnvironmentVariableW(L"ZVR_TEST_ADDIN_RIBBON", Path(L"ribbon.xml").c_str());
        Result r = Run(L"--addin " + progId);
        EXPECT_EQ(r.exitCode, 1u) << row.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, "ribbon rejected: ")) << row.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, row.message)) << row.name << "\n" << r.output;
        EXPECT_FALSE(Contains(r.output, "ribbon shown")) << row.name;
        // The add-in is still disconnected and released cleanly.
        EXPECT_TRUE(Contains(r.output, "host: references still held: 0\n")) << row.name << "\n" << r.output;
    }
}

TEST_F(HostProgramTest, FailingAndMissingCallbacksFailTheRun) {
    std::wstring progId = Register(L"", 3);
    const std::string doc =
        "<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\"><ribbon><tabs>"
        "<tab id=\"T\" label=\"t\"><group id=\"G\" label=\"g\">"
        "<button id=\"Broken\" label=\"b\" onAction=\"Fails\"/>"
        "<button id=\"Absent\" label=\"a\" onAction=\"NoSuchCallback\"/>"
        "<button id=\"Fine\" label=\"f\" onAction=\"OnButton\" getLabel=\"GetLabel\" getImage=\"GetImage\"/>"
        "</group></tab></tabs></ribbon></customUI>";
    WriteBytes(Path(L"ribbon.xml"), doc);
    SetEnvironmentVariableW(L"ZVR_TEST_ADDIN_RIBBON", Path(L"ribbon.xml").c_str());
    struct Row {
        const char* name;
        const wchar_t* args;
        DWORD exitCode;
        const char* line;
    };
    const Row rows[] = {
        {"a callback that works", L" --click Fine", 0, "click Fine: onAction OnButton(control) -> 0x00000000"},
        {"a callback that fails", L" --click Broken", 1, "click Broken: onAction Fails(control) -> 0x80004005"},
        {"a callback the add-in lacks", L" --click Absent", 1, "callback NoSuchCallback not found (0x80020006)"},
        {"a button has no pressed state", L" --toggle Fine", 1, "toggle Fine: a button has no pressed state"},
    };
    for (const Row& row : rows) {
        Result r = Run(L"--addin " + progId + row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << row.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, std::string(row.line) + "\n")) << row.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, "getLabel Fine GetLabel -> 0x00000000, \"Label\"\n")) << row.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, "getImage Fine GetImage -> 0x00000000, bitmap 16x16, 32 bits\n"))
            << row.name << "\n" << r.output;
    }
}

TEST_F(HostProgramTest, WindowsTheAddinShowsAreAnsweredAndWaitedFor) {
    std::wstring progId = Register(L"", 3);
    const std::string doc =
        "<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\"><ribbon><tabs>"
        "<tab id=\"T\" label=\"t\"><group id=\"G\" label=\"g\">"
        "<button id=\"Message\" label=\"m\" onAction=\"ShowMessage\"/>"
        "<button id=\"Modeless\" label=\"d\" onAction=\"ShowModeless\"/>"
        "<button id=\"SaveAs\" label=\"s\" onAction=\"ShowSaveAs\"/>"
        "</group></tab></tabs></ribbon></customUI>";
    WriteBytes(Path(L"ribbon.xml"), doc);
    SetEnvironmentVariableW(L"ZVR_TEST_ADDIN_RIBBON", Path(L"ribbon.xml").c_str());
    struct Row {
        const char* name;
        std::wstring args;
        DWORD exitCode;
        std::vector<std::string> output;   // lines the host prints
        std::vector<std::string> addin;    // lines the add-in writes, in order
    };
    const Row rows[] = {
        {"a message box answered with Cancel", L" --click Message --answer \"Test add-in|2\"", 0,
         {"answer Test add-in: text \"Hello from the add-in\", pressed 2"}, {"MessageBox -> 2", "OnBeginShutdown"}},
        {"a modeless dialog: the host waits until it is closed", L" --click Modeless --answer \"Modeless test|1\"", 0,
         {"answer Modeless test: pressed 1", "click Modeless: onAction ShowModeless(control) -> 0x00000000"},
         {"Modeless shown", "Modeless closed", "OnBeginShutdown"}},
        {"the Save As dialog given a file name", L" --click SaveAs --answer \"Test save|1|1148=" + m_dir + L"\\out.pdf\"", 0,
         {"answer Test save: typed into 1148, pressed 1"}, {"SaveAs -> " + Narrow(m_dir) + "\\out.pdf", "OnBeginShutdown"}},
        {"the Save As dialog cancelled", L" --click SaveAs --answer \"Test save|2\"", 0, {"answer Test save: pressed 2"},
         {"SaveAs cancelled"}},
        {"a window that never comes", L" --click Message --answer \"Test add-in|1\" --answer \"Nothing|1\" --wait 2", 1,
         {"host: 1 window(s) to answer never came"}, {"MessageBox -> 1"}},
        {"a dialog nobody closes", L" --click Modeless --wait 1", 1, {"host: still busy 1 s after Modeless"},
         {"Modeless shown", "OnBeginShutdown"}},
    };
    for (const Row& row : rows) {
        DeleteFileW(m_addinLog.c_str());
        Result r = Run(L"--addin " + progId + row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << row.name << "\n" << r.output;
        for (const std::string& line : row.output)
            EXPECT_TRUE(Contains(r.output, line + "\n")) << row.name << ": missing " << line << "\n" << r.output;
        // The add-in's lines in this order (others may lie between).
        std::vector<std::string> log = Lines(AddinLog());
        size_t at = 0;
        for (const std::string& want : row.addin) {
            while (at < log.size() && log[at] != want) ++at;
            EXPECT_LT(at, log.size()) << row.name << ": " << want << " missing or out of order\n" << AddinLog();
        }
    }
}

TEST_F(HostProgramTest, ReferencesKeptByTheAddinAreReported) {
    std::wstring progId = Register(L"", 3);
    SetEnvironmentVariableW(L"ZVR_TEST_ADDIN_LEAK", L"1");
    Result r = Run(L"--addin " + progId);
    EXPECT_EQ(r.exitCode, 3u) << r.output;
    EXPECT_TRUE(Contains(r.output, "host: references still held: 1\n")) << r.output;
    EXPECT_TRUE(Contains(r.output, "host:   _Application 1\n")) << r.output;
}

TEST_F(HostProgramTest, CommandLineAndWorkbookErrors) {
    std::wstring progId = Register(L"", 3);
    WriteBytes(Path(L"bad.txt"), "[workbook]\nColour = red\n");
    WriteBytes(Path(L"good.txt"), "[application]\nVersion = 14.0\n[workbook]\nName = A.xlsx\n");
    struct Row {
        const char* name;
        std::wstring args;
        DWORD exitCode;
        const char* line;
    };
    const Row rows[] = {
        {"unknown argument", L"--frobnicate", 2, "unknown argument --frobnicate"},
        {"value missing", L"--click", 2, "--click needs a value"},
        {"bad workbook description", L"--addin " + progId + L" --workbook " + Quoted(L"bad.txt"), 2,
         "host: cannot read the workbook description: line 2: unknown key Colour"},
        {"add-in not registered", L"--addin ZvrHostTest.Nowhere", 1, "addin ZvrHostTest.Nowhere: not registered"},
        {"version from the description", L"--addin " + progId + L" --workbook " + Quoted(L"good.txt"), 0,
         "host: Excel 14.0 stand-in, workbook "},
    };
    for (const Row& row : rows) {
        Result r = Run(row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << row.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, row.line)) << row.name << "\n" << r.output;
    }
}

}  // namespace
