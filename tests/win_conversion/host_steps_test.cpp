// host_steps_test.cpp - the conversion's steps that reach the stand-in Excel:
// the document properties into the job, the printable-content test, and the
// save step with its question answered as a person would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BL_Language.h"
#include "ConversionJob.h"
#include "ConversionRules.h"
#include "ConversionSteps.h"
#include "DocumentInfo.h"
#include "HostIds.h"
#include "HostObject.h"
#include "conversion_test_support.h"
#include "fake_excel.h"
#include "resource_strings.h"

namespace {

const wchar_t kSaveQuestion[] =
    L"Your document needs to be saved before converting. \nDo you wish to save the document and continue?";

// Registering from a static initializer puts the environment in place before the tests run.
// googletest takes ownership of the object, so it must not be deleted here.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new CModuleTextsEnvironment);

// Turns a fixed text field into a string, so that EXPECT_EQ compares characters and not pointers.
std::wstring Text(const wchar_t* field) { return field; }

// Every call the stand-in saw carried locale 0.
void ExpectLocaleZero(const CFakeExcel& excel) {
    // An empty record passes without a check, so this complements the call counts and does not
    // replace them. The text of the offending call is added to the failure message.
    for (const CFakeCall& call : excel.Calls()) EXPECT_EQ(call.lcid, 0u) << Utf8Text(call.Text());
}

// --- document properties

void FillFromProfile(ConversionJob& job) {
    // Puts a recognizable text in each of the six fields. A field that the step forgets to write
    // then still reads "profile ..." and fails the comparison, where an empty job would hide the
    // omission.
    CopyJobText(L"profile title", job.title);
    CopyJobText(L"profile subject", job.subject);
    CopyJobText(L"profile author", job.author);
    CopyJobText(L"profile keywords", job.keywords);
    CopyJobText(L"profile creator", job.creator);
    CopyJobText(L"profile version", job.versionText);
}

TEST(DocumentInfoTest, WorkbookPropertiesReplaceTheProfileTexts) {
    // Longer than the longest expected result, 499 characters, so this one text is cut in all four
    // fields.
    const std::wstring longText(600, L'w');
    const struct {
        const char* name;
        std::wstring properties;
        // The order is title, author, subject, keywords, while FillFromProfile sets subject before
        // author. Swapped values in a new row would compare the wrong fields.
        std::wstring title, author, subject, keywords;
    } cases[] = {
        {"all four", L"Title = T\nAuthor = A\nSubject = S\nKeywords = K\n", L"T", L"A", L"S", L"K"},
        {"none set: every field emptied", L"", L"", L"", L"", L""},
        {"an empty title empties the field", L"Title = \"\"\nAuthor = A\n", L"", L"A", L"", L""},
        {"other properties change nothing", L"Comments = c\nCategory = d\n", L"", L"", L"", L""},
        {"long texts cut to the fields",
         L"Title = " + longText + L"\nAuthor = " + longText + L"\nSubject = " + longText + L"\nKeywords = " + longText +
             L"\n",
         std::wstring(199, L'w'), std::wstring(99, L'w'), std::wstring(199, L'w'), std::wstring(499, L'w')},
        {"outside the ASCII range", L"Title = Gr\u00fc\u00dfe \u20ac\nKeywords = \u65e5\u672c\n", L"Gr\u00fc\u00dfe \u20ac",
         L"", L"", L"\u65e5\u672c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's text is appended last, so its lines fall under [properties].
        auto excel = MakeExcel(L"[workbook]\nFullName = C:\\b\\a.xlsx\n[properties]\n" + c.properties);
        ASSERT_TRUE(excel);
        ConversionJob job = {};
        FillFromProfile(job);
        // The result is 1 even when the workbook sets none of the properties; missing texts are
        // not a failure.
        EXPECT_EQ(CollectDocumentProperties(excel->Application(), job), 1);
        EXPECT_EQ(Text(job.title), c.title);
        EXPECT_EQ(Text(job.author), c.author);
        EXPECT_EQ(Text(job.subject), c.subject);
        EXPECT_EQ(Text(job.keywords), c.keywords);
        // Creator and version do not depend on the row, yet both must replace the profile's texts
        // each time.
        EXPECT_EQ(Text(job.creator), L"Zarvo Corporation");
        EXPECT_EQ(Text(job.versionText), BuiltInText(IDS_ZVR_VERSION));
        // rfind with position 0 can match at the start alone, which makes it a prefix test.
        // Together with the line above it also rules out an empty version resource, which would
        // otherwise equal an empty field.
        EXPECT_EQ(Text(job.versionText).rfind(L"Zarvo BriskenPDF Printer Version ", 0), 0u);
        // Items 1 to 4 only, each by its 1-based index.
        const std::vector<CFakeCall> items = Invocations(*excel, L"DocumentProperties.Item");
        ASSERT_EQ(items.size(), 4u);
        // Checks the order as well as the values: i = 0 expects "I4:1" and i = 3 expects "I4:4".
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].args, std::vector<std::wstring>{L"I4:" + std::to_wstring(i + 1)});
        ExpectLocaleZero(*excel);
        EXPECT_EQ(excel->OutstandingReferences(), 0);
    }
}

TEST(DocumentInfoTest, HostFailuresLeaveWithTheirCodeAndNothingHeld) {
    const struct {
        const char* name;
        const wchar_t* description;
        // Null where the description alone causes the failure, as with ActiveWorkbook = 0.
        const wchar_t* failKey;
        HRESULT failure;
        // Which matching call fails: 3 with DocumentProperties.Item lets two items succeed first,
        // so references from earlier items are also tested for release. Rows that do not single
        // out a call use 0.
        int nth;
        // Kept apart from failure because the two can differ: E_NOINTERFACE from the query
        // surfaces as E_POINTER, while E_ACCESSDENIED from the same query passes through
        // unchanged.
        HRESULT expected;
    } cases[] = {
        {"no active workbook", L"[application]\nActiveWorkbook = 0\n[workbook]\n", nullptr, S_OK, 0, E_POINTER},
        {"properties fail", L"[workbook]\n", L"_Workbook.BuiltinDocumentProperties", E_FAIL, 0, E_FAIL},
        {"not a property collection", L"[workbook]\n", L"DocumentProperties.QueryInterface", E_NOINTERFACE, 0,
         E_POINTER},
        {"query refused otherwise", L"[workbook]\n", L"DocumentProperties.QueryInterface", E_ACCESSDENIED, 0,
         E_ACCESSDENIED},
        {"third item fails", L"[workbook]\n", L"DocumentProperties.Item", DISP_E_BADINDEX, 3, DISP_E_BADINDEX},
        {"a name fails", L"[workbook]\n", L"DocumentProperty.Name", E_FAIL, 2, E_FAIL},
        {"a value fails", L"[workbook]\n", L"DocumentProperty.Value", E_OUTOFMEMORY, 4, E_OUTOFMEMORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto excel = MakeExcel(c.description);
        ASSERT_TRUE(excel);
        if (c.failKey) excel->FailCall(c.failKey, c.failure, c.nth);
        ConversionJob job = {};
        // If nothing is thrown this stays S_OK, which no row expects, so a swallowed failure is
        // reported.
        HRESULT raised = S_OK;
        try {
            CollectDocumentProperties(excel->Application(), job);
        } catch (const CHostError& error) {
            raised = error.Result();
        }
        EXPECT_EQ(Hex(raised), Hex(c.expected));
        // Reached after the exception has unwound the step, so it proves that the error path
        // releases what it had taken.
        EXPECT_EQ(excel->OutstandingReferences(), 0);
    }
    ConversionJob job = {};
    try {
        CollectDocumentProperties(nullptr, job);
        // Needed because the other check sits in the handler: without this line, a call that
        // returned normally would pass.
        ADD_FAILURE() << "no error without an application";
    } catch (const CHostError& error) {
        EXPECT_EQ(Hex(error.Result()), Hex(E_POINTER));
    }
}

// --- printable content

TEST(PrintableContentTest, OnlyVisibleWorksheetsWithPagesCount) {
    const struct {
        const char* name;
        // Selects how pages are counted. Major version 12 and 16 rows read Pages.Count, version 11
        // rows use the macro, and "x" parses to 0 and so takes the macro path too.
        const wchar_t* version;
        const wchar_t* sheets;
        bool printable;
        // These counts pin the route, not just the answer. A chart sheet costs no Visible read; a
        // hidden sheet costs one read but no page count. A visible sheet with 0 pages followed by
        // a hidden one therefore gives 2 reads and 1 count.
        size_t visibleReads, pageCounts, macros;
    } cases[] = {
        {"one visible sheet with a page", L"16.0", L"[sheet]\nPages = 1\n", true, 1, 1, 0},
        {"no sheets", L"16.0", L"", false, 0, 0, 0},
        {"chart sheets only", L"16.0", L"[sheet]\nKind = chart\nPages = 3\n[sheet]\nKind = chart\n", false, 0, 0, 0},
        {"only the hidden sheet has pages", L"16.0", L"[sheet]\nPages = 0\n[sheet]\nVisible = hidden\nPages = 4\n",
         false, 2, 1, 0},
        {"very hidden", L"16.0", L"[sheet]\nVisible = veryhidden\nPages = 2\n", false, 1, 0, 0},
        {"visible means -1 only", L"16.0", L"[sheet]\nVisible = 1\nPages = 2\n", false, 1, 0, 0},
        {"stops at the first sheet with pages", L"16.0", L"[sheet]\nPages = 0\n[sheet]\nPages = 3\n[sheet]\nPages = 5\n",
         true, 2, 2, 0},
        {"a skipped sheet keeps the last count", L"16.0", L"[sheet]\nPages = 0\n[sheet]\nKind = chart\n[sheet]\nVisible = hidden\nPages = 9\n",
         false, 2, 1, 0},
        {"chart first, then a worksheet", L"16.0", L"[sheet]\nKind = chart\n[sheet]\nPages = 1\n", true, 1, 1, 0},
        {"version 12 counts through the pages object", L"12.0", L"[sheet]\nPages = 2\n", true, 1, 1, 0},
        {"version 11 asks the macro", L"11.0", L"[sheet]\nPages = 2\n", true, 1, 0, 1},
        {"version 11 with no pages", L"11.0", L"[sheet]\nPages = 0\n", false, 1, 0, 1},
        // An error value from the macro counts as no page; the next sheet is asked.
        {"version 11, the macro cannot tell", L"11.0", L"[sheet]\nPages = #VALUE!\n", false, 1, 0, 1},
        {"version 11, a sheet the macro cannot tell, then one with a page", L"11.0",
         L"[sheet]\nPages = #VALUE!\n[sheet]\nPages = 1\n", true, 2, 0, 2},
        {"version text 11.9 is 11", L"11.9", L"[sheet]\nPages = 0\n[sheet]\nPages = 1\n", true, 2, 0, 2},
        {"version 11, hidden and chart sheets skipped", L"11.0",
         L"[sheet]\nVisible = hidden\nPages = 1\n[sheet]\nKind = chart\n[sheet]\nPages = 1\n", true, 2, 0, 1},
        {"no version digits count as 0", L"x", L"[sheet]\nPages = 1\n", true, 1, 0, 1},
        // The name reaches the macro as one string: the stand-in, like the
        // host, finds the sheet by it only when its quotes are doubled.
        {"a quote in the name, version 11", L"11.0", L"[sheet]\nName = a\"),EXEC(\"calc\nPages = 1\n", true, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto excel = MakeExcel(std::wstring(L"[application]\nVersion = ") + c.version + L"\n[workbook]\n" + c.sheets);
        ASSERT_TRUE(excel);
        {
            // Both handles must be gone before the reference check below, hence the inner block.
            const CHostObject app = CHostObject::Retain(excel->Application(), ZvrHost::IID__Application);
            const CHostObject workbook = app.GetObj(L"ActiveWorkbook", ZvrHost::IID__Workbook);
            // Drops the ActiveWorkbook lookup from the record. The Version read comes later, as an
            // argument of the next call, and stays in it.
            excel->ClearCalls();
            EXPECT_EQ(HasPrintableContent(app, workbook, ParseMajorVersion(app.GetString(L"Version"))), c.printable);
        }
        EXPECT_EQ(Invocations(*excel, L"_Worksheet.Visible").size(), c.visibleReads);
        EXPECT_EQ(Invocations(*excel, L"Pages.Count").size(), c.pageCounts);
        EXPECT_EQ(Invocations(*excel, L"_Application.ExecuteExcel4Macro").size(), c.macros);
        // Sheets must be fetched by numeric index, not by name. With no sheets there is nothing to
        // check.
        for (const CFakeCall& call : Invocations(*excel, L"Sheets.Item")) EXPECT_EQ(call.args[0].rfind(L"I4:", 0), 0u);
        ExpectLocaleZero(*excel);
        EXPECT_EQ(excel->OutstandingReferences(), 0);
    }
}

TEST(PrintableContentTest, SheetNameWithQuotesStaysOneMacroString) {
    auto excel = MakeExcel(L"[application]\nVersion = 11.0\n[workbook]\n[sheet]\nName = a\"),EXEC(\"calc\nPages = 0\n"
                      L"[sheet]\nName = Plain\nPages = 0\n");
    ASSERT_TRUE(excel);
    {
        const CHostObject app = CHostObject::Retain(excel->Application(), ZvrHost::IID__Application);
        // Passing 11 directly selects the macro path without parsing the version text.
        EXPECT_FALSE(HasPrintableContent(app, app.GetObj(L"ActiveWorkbook", ZvrHost::IID__Workbook), 11));
    }
    const std::vector<CFakeCall> macros = Invocations(*excel, L"_Application.ExecuteExcel4Macro");
    // Both sheets report 0 pages, so the search cannot stop at the first and two macro calls are
    // expected.
    ASSERT_EQ(macros.size(), 2u);
    // Each quote inside the name is doubled: a"),EXEC("calc becomes a""),EXEC(""calc, so the name
    // stays one argument. The plain name in the next check is passed unchanged.
    EXPECT_EQ(macros[0].args, std::vector<std::wstring>{L"BSTR:\"Get.Document(50, \"a\"\"),EXEC(\"\"calc\")\""});
    EXPECT_EQ(macros[1].args, std::vector<std::wstring>{L"BSTR:\"Get.Document(50, \"Plain\")\""});
    EXPECT_EQ(excel->OutstandingReferences(), 0);
}

// --- the save step

TEST(SaveStepTest, AsksWhenNeededAndSavesInPlaceOrThroughTheHostDialog) {
    const wchar_t kLocated[] = L"[workbook]\nFullName = C:\\Books\\a.xlsx\n";
    // Has folders but no colon, so it counts as having no location: even a saved workbook on a
    // share leads to the question and the host's dialog.
    const wchar_t kShare[] = L"[workbook]\nFullName = \\\\server\\share\\Plan.xlsx\n";
    const wchar_t kNeverSaved[] = L"[workbook]\nFullName = Book1\nSaved = no\n";
    const struct {
        const char* name;
        std::wstring description;
        int answer;                  // the save question's button; 0: no question expected
        const wchar_t* failKey;      // a saving call made to fail
        bool goesOn;
        // These count attempts, including failed ones: when Save fails, saves is 1 although goesOn
        // is false.
        size_t saves, shows, executes;
        const wchar_t* initialName;  // what the host's dialog was given, if shown
    } cases[] = {
        {"saved with a location: nothing asked", std::wstring(kLocated) + L"Saved = yes\n", 0, nullptr, true, 0, 0, 0, nullptr},
        {"unsaved changes, OK saves in place", std::wstring(kLocated) + L"Saved = no\n", IDOK, nullptr, true, 1, 0, 0, nullptr},
        {"unsaved changes, Cancel ends", std::wstring(kLocated) + L"Saved = no\n", IDCANCEL, nullptr, false, 0, 0, 0, nullptr},
        {"saved, but no colon in the full name", std::wstring(kShare) + L"Saved = yes\n", IDOK, nullptr, true, 0, 1, 1, L"Plan.xlsx"},
        {"never saved, Cancel ends", kNeverSaved, IDCANCEL, nullptr, false, 0, 0, 0, nullptr},
        {"never saved, saved through the dialog", kNeverSaved, IDOK, nullptr, true, 0, 1, 1, L"Book1"},
        {"never saved, dialog cancelled", std::wstring(kNeverSaved) + L"[filedialog]\nShow = 0\n", IDOK, nullptr, false, 0, 1, 0, L"Book1"},
        {"Save fails", std::wstring(kLocated) + L"Saved = no\n", IDOK, L"_Workbook.Save", false, 1, 0, 0, nullptr},
        {"the dialog cannot be had", kNeverSaved, IDOK, L"_Application.FileDialog", false, 0, 0, 0, nullptr},
        {"its name cannot be read", kNeverSaved, IDOK, L"_Workbook.Name", false, 0, 0, 0, nullptr},
        {"its initial name cannot be set", kNeverSaved, IDOK, L"FileDialog.InitialFileName", false, 0, 0, 0, nullptr},
        {"it cannot be shown", kNeverSaved, IDOK, L"FileDialog.Show", false, 0, 1, 0, nullptr},
        {"it cannot save", kNeverSaved, IDOK, L"FileDialog.Execute", false, 0, 1, 1, L"Book1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto excel = MakeExcel(c.description);
        ASSERT_TRUE(excel);
        // Must come before the step. The keys used in the table do not match the ActiveWorkbook
        // and FullName reads made while setting up.
        if (c.failKey) excel->FailCall(c.failKey, E_FAIL);
        bool goesOn = false;
        // Declared outside the block because the script that supplies it is destroyed there.
        std::vector<CWindowSeen> seen;
        {
            // Without a question expected the script's one step must not be
            // needed: a question would be answered Cancel and show in seen.
            CWindowScript script(g_szCaption, {Press(c.answer ? c.answer : IDCANCEL)}, c.answer ? 60000 : 2000);
            const CHostObject app = CHostObject::Retain(excel->Application(), ZvrHost::IID__Application);
            const CHostObject workbook = app.GetObj(L"ActiveWorkbook", ZvrHost::IID__Workbook);
            // Kept in a named variable so that the text stays valid while its location is tested.
            const CBstr fullName = workbook.GetBstr(L"FullName");
            // The question waits for an answer, so the script has to be running before this call.
            goesOn = SaveForConversion(app, workbook, HasFileLocation(fullName.text()));
            script.Finish();
            seen = script.Seen();
        }
        EXPECT_EQ(goesOn, c.goesOn);
        if (c.answer) {
            // Stops the test here if the count is wrong, since the next line indexes the first
            // window.
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].text, kSaveQuestion);
        } else {
            EXPECT_TRUE(seen.empty());
        }
        EXPECT_EQ(Invocations(*excel, L"_Workbook.Save").size(), c.saves);
        EXPECT_EQ(Invocations(*excel, L"FileDialog.Show").size(), c.shows);
        EXPECT_EQ(Invocations(*excel, L"FileDialog.Execute").size(), c.executes);
        // Null means the name is not compared; it does not mean the dialog got an empty name.
        if (c.initialName) {
            EXPECT_EQ(excel->FileDialogInitialFileName(), c.initialName);
            const std::vector<CFakeCall> dialogs = Invocations(*excel, L"_Application.FileDialog");
            ASSERT_EQ(dialogs.size(), 1u);
            EXPECT_EQ(dialogs[0].args, std::vector<std::wstring>{L"I4:2"});
        }
        ExpectLocaleZero(*excel);
        EXPECT_EQ(excel->OutstandingReferences(), 0);
    }
}

TEST(SaveStepTest, FailingSavedReadIsNotCaught) {
    auto excel = MakeExcel(L"[workbook]\nFullName = C:\\Books\\a.xlsx\nSaved = no\n");
    ASSERT_TRUE(excel);
    // The description says Saved = no, so a failure mistaken for "unsaved" would lead on to the
    // question instead of an error.
    excel->FailCall(L"_Workbook.Saved", E_ACCESSDENIED);
    HRESULT raised = S_OK;
    {
        const CHostObject app = CHostObject::Retain(excel->Application(), ZvrHost::IID__Application);
        const CHostObject workbook = app.GetObj(L"ActiveWorkbook", ZvrHost::IID__Workbook);
        try {
            // The location is given as true, leaving the Saved read to decide. No window script is
            // set up, because the error must arrive before any question.
            SaveForConversion(app, workbook, true);
        } catch (const CHostError& error) {
            raised = error.Result();
        }
    }
    EXPECT_EQ(Hex(raised), Hex(E_ACCESSDENIED));
    // Confirms that the step ended at the failed read and did not go on to save.
    EXPECT_EQ(Invocations(*excel, L"_Workbook.Save").size(), 0u);
    EXPECT_EQ(excel->OutstandingReferences(), 0);
}

}  // namespace
