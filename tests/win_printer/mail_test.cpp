// E-mail delivery through the stand-in Simple MAPI library, installed as the
// prefix's system MAPI32.DLL (the test runs with WINEDLLOVERRIDES=mapi32=n
// so that the file, not Wine's own library, is loaded): the message and
// attachment as the library received them, the messages the user saw, and
// the window active afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Mail.h"
#include "printer_product_install.h"
#include "log_test_support.h"
#include "printer_test_support.h"

namespace {

const wchar_t kNoMailClient[] = L"Sorry, failed to launch your default email client software.";
const wchar_t kCaption[] = L"Zarvo BriskenPDF Printer";

std::wstring BuiltMapi(const wchar_t* variant) {
    return printer_product::WindowsPath(ZVR_MAPI_DIR) + L"\\" + variant + L"\\mapi32.dll";
}

std::wstring SystemMapi() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\mapi32.dll";
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

// The system folder's mapi32.dll replaced by a stand-in variant ("wide",
// "ansi", "none", or "" for no file at all) while the object lives.
class CSystemMapi {
public:
    explicit CSystemMapi(const wchar_t* variant) {
        m_existed = GetFileAttributesW(SystemMapi().c_str()) != INVALID_FILE_ATTRIBUTES;
        m_bytes = printer_product::ReadFileBytes(SystemMapi());
        if (*variant)
            m_ok = CopyFileW(BuiltMapi(variant).c_str(), SystemMapi().c_str(), FALSE) != FALSE;
        else
            m_ok = !m_existed || DeleteFileW(SystemMapi().c_str());
    }
    ~CSystemMapi() {
        if (m_existed)
            printer_product::WriteFileBytes(SystemMapi(), m_bytes);
        else
            DeleteFileW(SystemMapi().c_str());
    }
    bool Ok() const { return m_ok; }

private:
    bool m_ok = false;
    bool m_existed = false;
    std::string m_bytes;
};

class MailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseBuiltInTexts(); }
    void SetUp() override {
        m_folder = TestFolder(L"mail");
        m_record = m_folder + L"mapi-calls.log";
        SetEnvironmentVariableW(L"ZVR_MAPI_RECORD", m_record.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"ZVR_MAPI_RECORD", nullptr);
        SetEnvironmentVariableW(L"ZVR_MAPI_RESULT", nullptr);
    }

    // The record's lines, with the library's own path checked to be the
    // system folder's and written as <system>.
    std::vector<std::string> Calls() {
        std::vector<std::string> lines;
        std::string all = printer_product::ReadFileBytes(m_record);
        const std::string system = Quoted(SystemMapi());
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(start, end - start);
            start = end + 1;
            size_t at = line.find("module=\"");
            if (at != std::string::npos) {
                size_t close = line.find("\" ", at + 8);
                if (close == std::string::npos) close = line.size() - 1;
                std::string module = line.substr(at + 7, close + 1 - (at + 7));
                if (Lower(Wide(module)) == Lower(Wide(system))) line.replace(at + 7, module.size(), "<system>");
            }
            lines.push_back(line);
        }
        return lines;
    }

    struct Outcome {
        int result = -1;
        std::vector<AnsweredBox> boxes;
        std::vector<std::string> calls;
        bool ownerActiveAfter = false;
    };

    Outcome Send(const std::wstring& pdf, HWND owner) {
        Outcome outcome;
        DeleteFileW(m_record.c_str());
        SetActiveWindow(owner);
        {
            CMessageBoxWatcher boxes(IDOK);
            outcome.result = SendPdfByMail(pdf.c_str());
            outcome.boxes = boxes.Stop();
        }
        outcome.ownerActiveAfter = GetActiveWindow() == owner;
        // The stand-in's compose window stays behind on purpose.
        while (HWND compose = FindWindowW(L"Static", L"Compose message")) DestroyWindow(compose);
        outcome.calls = Calls();
        return outcome;
    }

    std::wstring MakePdf(const std::wstring& relative) {
        std::wstring path = m_folder + relative;
        for (size_t at = m_folder.size(); (at = path.find(L'\\', at)) != std::wstring::npos; ++at)
            CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
        printer_product::WriteFileBytes(path, "%PDF-1.7\n");
        return path;
    }

    std::wstring m_folder;
    std::wstring m_record;
};

std::string Ansi(const std::wstring& text) {
    int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::string WideCall(const std::wstring& path, const std::wstring& name, bool found, int result) {
    return "MAPISendMailW(session=0, ui=0, flags=9, reserved=0) module=<system> ulReserved=0 subject=null note=null "
           "type=null date=null conversation=null flFlags=0 originator=null recips=0/null files=1 "
           "file[0]={ulReserved=0 flFlags=0 nPosition=4294967295 path=" + Quoted(path) + " name=" + Quoted(name) +
           " fileType=null found=" + (found ? "yes" : "no") + "} -> " + std::to_string(result);
}

std::string AnsiText(const std::wstring& text) {
    const std::string ansi = Ansi(text);
    // The stand-in shows the bytes it got read back in the code page.
    std::wstring back;
    int size = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    back.resize(static_cast<size_t>(size));
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &back[0], size);
    back.resize(back.size() - 1);
    return Quoted(back) + "(" + std::to_string(ansi.size()) + " bytes)";
}

std::string AnsiCall(const std::wstring& path, const std::wstring& name, bool found, int result) {
    return "MAPISendMail(session=0, ui=0, flags=9, reserved=0) module=<system> ulReserved=0 subject=null note=null "
           "type=null date=null conversation=null flFlags=0 originator=null recips=0/null files=1 "
           "file[0]={ulReserved=0 flFlags=0 nPosition=4294967295 path=" + AnsiText(path) + " name=" + AnsiText(name) +
           " fileType=null found=" + (found ? "yes" : "no") + "} -> " + std::to_string(result);
}

TEST_F(MailTest, MessageAttachmentResultsAndTheActiveWindow) {
    const std::wstring plain = MakePdf(L"Reports\\Q1 Sales.pdf");
    const std::wstring omega = MakePdf(L"\u03A9 Reports\\Q1 Sales \u03A9.pdf");
    std::wstring deep = L"Archive";
    while (m_folder.size() + deep.size() < 280) deep += L"\\Quarterly reports of the northern region";
    const std::wstring longPath = MakePdf(deep + L"\\Long.pdf");
    ASSERT_GE(longPath.size(), 300u);
    ASSERT_NE(GetFileAttributesW(longPath.c_str()), INVALID_FILE_ATTRIBUTES) << "Wine takes paths beyond 260 units";
    const std::string loaded = "loaded module=<system>";
    const std::string unloaded = "unloaded";

    struct Row {
        const char* name;
        const wchar_t* variant;
        std::wstring pdf;
        const char* result;   // what the library returns; nullptr: 0
        int expected;
        bool message;
        std::vector<std::string> calls;
    } rows[] = {
        {"wide call: the attachment by its full path and its name", L"wide", plain, nullptr, 1, false,
         {loaded, WideCall(plain, L"Q1 Sales.pdf", true, 0), unloaded}},
        {"ANSI call when the library has no wide one", L"ansi", plain, nullptr, 1, false,
         {loaded, AnsiCall(plain, L"Q1 Sales.pdf", true, 0), unloaded}},
        // Through the wide call a path outside the code page arrives intact.
        {"path with a character outside the code page, wide call", L"wide", omega, nullptr, 1, false,
         {loaded, WideCall(omega, L"Q1 Sales \u03A9.pdf", true, 0), unloaded}},
        {"the same path through the ANSI call: replaced, not found", L"ansi", omega, nullptr, 1, false,
         {loaded, AnsiCall(omega, L"Q1 Sales \u03A9.pdf", false, 0), unloaded}},
        {"a path of more than 260 units through the wide call", L"wide", longPath, nullptr, 1, false,
         {loaded, WideCall(longPath, L"Long.pdf", true, 0), unloaded}},
        // Its ANSI form does not fit the 260-byte buffer: never written
        // past it, not sent, and the user is told.
        {"a path too long for the ANSI buffer is not sent", L"ansi", longPath, nullptr, 1, true, {loaded, unloaded}},
        {"the user cancels: nothing shown", L"wide", plain, "1", 1, false,
         {loaded, WideCall(plain, L"Q1 Sales.pdf", true, 1), unloaded}},
        {"the logon fails: nothing shown", L"ansi", plain, "3", 1, false,
         {loaded, AnsiCall(plain, L"Q1 Sales.pdf", true, 3), unloaded}},
        {"general failure: message 5120", L"wide", plain, "2", 1, true,
         {loaded, WideCall(plain, L"Q1 Sales.pdf", true, 2), unloaded}},
        {"attachment not found: message 5120", L"ansi", plain, "11", 1, true,
         {loaded, AnsiCall(plain, L"Q1 Sales.pdf", true, 11), unloaded}},
        {"a library without either send call: 0, nothing shown", L"none", plain, nullptr, 0, false, {loaded, unloaded}},
        {"no library in the system folder: 0, nothing shown", L"", plain, nullptr, 0, false, {}},
    };
    CActiveWindow owner(L"Workbook window");
    ASSERT_NE(owner.get(), nullptr);
    for (const Row& row : rows) {
        CSystemMapi mapi(row.variant);
        ASSERT_TRUE(mapi.Ok()) << row.name;
        SetEnvironmentVariableW(L"ZVR_MAPI_RESULT", row.result ? Wide(row.result).c_str() : nullptr);
        Outcome outcome = Send(row.pdf, owner.get());
        EXPECT_EQ(outcome.result, row.expected) << row.name;
        EXPECT_EQ(outcome.calls, row.calls) << row.name;
        EXPECT_TRUE(outcome.ownerActiveAfter) << row.name << ": the window active before is active again";
        ASSERT_EQ(outcome.boxes.size(), row.message ? 1u : 0u) << row.name;
        if (row.message) {
            EXPECT_EQ(outcome.boxes[0].text, kNoMailClient) << row.name;
            EXPECT_EQ(outcome.boxes[0].caption, kCaption) << row.name;
            EXPECT_EQ(outcome.boxes[0].owner, owner.get()) << row.name << ": owned by the window active before";
            EXPECT_TRUE(outcome.boxes[0].warningIcon) << row.name;
        }
    }
}

// A run of one PDF per sheet sends one message with every PDF attached, in
// order, through either call.
TEST_F(MailTest, SeveralPdfsGoIntoOneMessageInOrder) {
    const std::vector<std::wstring> pdfs = {MakePdf(L"Out\\Book - North.pdf"), MakePdf(L"Out\\Book - South.pdf"),
                                            MakePdf(L"Out\\Book - West.pdf")};
    auto files = [&](bool wide) {
        std::string text = "files=" + std::to_string(pdfs.size());
        for (size_t i = 0; i < pdfs.size(); ++i) {
            const std::wstring name = pdfs[i].substr(pdfs[i].rfind(L'\\') + 1);
            text += " file[" + std::to_string(i) + "]={ulReserved=0 flFlags=0 nPosition=4294967295 path=" +
                    (wide ? Quoted(pdfs[i]) : AnsiText(pdfs[i])) + " name=" + (wide ? Quoted(name) : AnsiText(name)) +
                    " fileType=null found=yes}";
        }
        return text;
    };
    CActiveWindow owner(L"Workbook window");
    ASSERT_NE(owner.get(), nullptr);
    for (const wchar_t* variant : {L"wide", L"ansi"}) {
        const bool wide = std::wstring(variant) == L"wide";
        CSystemMapi mapi(variant);
        ASSERT_TRUE(mapi.Ok());
        DeleteFileW(m_record.c_str());
        SetActiveWindow(owner.get());
        int result = 0;
        std::vector<AnsweredBox> boxes;
        {
            CMessageBoxWatcher watcher(IDOK);
            result = SendPdfsByMail(pdfs);
            boxes = watcher.Stop();
        }
        while (HWND compose = FindWindowW(L"Static", L"Compose message")) DestroyWindow(compose);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(boxes.empty());
        const std::vector<std::string> calls = Calls();
        ASSERT_EQ(calls.size(), 3u) << Utf8(variant);
        EXPECT_EQ(calls[1].rfind(wide ? "MAPISendMailW(" : "MAPISendMail(", 0), 0u) << calls[1];
        EXPECT_NE(calls[1].find(files(wide) + " -> 0"), std::string::npos) << calls[1] << "\nexpected " << files(wide);
    }
}

// The log: which call was made and what Simple MAPI answered, the
// attachment's path; a failure at level 1 too. Nothing of a message's
// contents (there are none to log: no recipient, subject or text is set).
TEST_F(MailTest, TheLogRecordsTheCallAndItsResult) {
    const std::wstring pdf = MakePdf(L"Reports\\Q1 Sales.pdf");
    const std::string quoted = RegexLiteral("\"" + Utf8(pdf) + "\"");
    struct Row {
        const char* name;
        const wchar_t* variant;
        const char* result;
        DWORD level;
        std::vector<std::string> events;
    } rows[] = {
        {"sent through the wide call", L"wide", nullptr, kLogDefault, {"INFO mapi.send function=MAPISendMailW pdf=" + quoted + " result=0"}},
        {"cancelled through the ANSI call", L"ansi", "1", kLogDefault, {"INFO mapi.send function=MAPISendMail pdf=" + quoted + " result=1"}},
        {"failed: an error even at level 1", L"wide", "2", kLogErrors, {"ERROR mapi.send function=MAPISendMailW pdf=" + quoted + " result=2"}},
        {"a success at level 1: nothing", L"wide", nullptr, kLogErrors, {}},
        {"no send call in the library", L"none", nullptr, kLogDefault, {"ERROR mapi.load result=export-missing export=MAPISendMail"}},
        {"no library", L"", nullptr, kLogDefault, {"ERROR mapi.load result=not-loaded error=[0-9]+"}},
    };
    CActiveWindow owner(L"Workbook window");
    ASSERT_NE(owner.get(), nullptr);
    for (const Row& row : rows) {
        CSystemMapi mapi(row.variant);
        ASSERT_TRUE(mapi.Ok()) << row.name;
        SetEnvironmentVariableW(L"ZVR_MAPI_RESULT", row.result ? Wide(row.result).c_str() : nullptr);
        CLogCapture log(m_folder + L"appdata", row.level);
        Send(pdf, owner.get());
        std::vector<std::string> events;   // the message 5120 is an event of its own
        for (const std::string& event : log.Events())
            if (event.find(" message id=") == std::string::npos) events.push_back(event);
        EXPECT_EQ(MatchEvents(events, row.events), "") << row.name;
    }
}

// A MAPI32.DLL in the current folder (the folder of an opened workbook, say)
// is never the one loaded: not beside the system's, nor in its absence.
TEST_F(MailTest, LibraryInTheCurrentFolderIsNotUsed) {
    const std::wstring pdf = MakePdf(L"Current\\Budget.pdf");
    const std::wstring current = m_folder + L"Current\\";
    ASSERT_TRUE(CopyFileW(BuiltMapi(L"wide").c_str(), (current + L"MAPI32.DLL").c_str(), FALSE));
    struct Row {
        const char* name;
        const wchar_t* systemVariant;
        int expected;
        std::vector<std::string> calls;
    } rows[] = {
        {"the system folder's library is used", L"ansi", 1,
         {"loaded module=<system>", AnsiCall(pdf, L"Budget.pdf", true, 0), "unloaded"}},
        {"without one in the system folder nothing is loaded", L"", 0, {}},
    };
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    CActiveWindow owner(L"Workbook window");
    for (const Row& row : rows) {
        CSystemMapi mapi(row.systemVariant);
        ASSERT_TRUE(mapi.Ok()) << row.name;
        ASSERT_TRUE(SetCurrentDirectoryW(current.c_str())) << row.name;
        Outcome outcome = Send(pdf, owner.get());
        SetCurrentDirectoryW(before);
        EXPECT_EQ(outcome.result, row.expected) << row.name;
        EXPECT_EQ(outcome.calls, row.calls) << row.name;
    }
}

TEST(FileNamePart, NameAndExtensionWithoutDriveAndFolder) {
    const std::wstring longFolder = L"C:\\" + std::wstring(290, L'f') + L"\\";
    struct Row {
        const char* name;
        std::wstring path;
        std::wstring expected;
    } rows[] = {
        {"folder and name", L"C:\\Reports\\Q1 Sales.pdf", L"Q1 Sales.pdf"},
        {"forward slashes", L"C:/Reports/Q1.pdf", L"Q1.pdf"},
        {"drive only", L"D:Q2.pdf", L"Q2.pdf"},
        {"name only", L"Q3.pdf", L"Q3.pdf"},
        {"network share", L"\\\\server\\share\\Q4 \u03A9.pdf", L"Q4 \u03A9.pdf"},
        {"no extension", L"C:\\Reports\\README", L"README"},
        {"two dots", L"C:\\Reports\\a.b.pdf", L"a.b.pdf"},
        {"folder only", L"C:\\Reports\\", L""},
        // A folder part longer than any fixed buffer is no reason to fail.
        {"a folder of 290 characters", longFolder + L"Long.pdf", L"Long.pdf"},
        {"empty", L"", L""},
    };
    for (const Row& row : rows) {
        CZV_WideText part = GetFileNamePart(row.path.c_str());
        EXPECT_EQ(std::wstring(ZV_AsWide(part.c_str()), static_cast<size_t>(part.GetLength())), row.expected) << row.name;
    }
    EXPECT_TRUE(GetFileNamePart(nullptr).IsEmpty());
}

}  // namespace
