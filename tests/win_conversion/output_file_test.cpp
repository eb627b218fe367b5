// output_file_test.cpp - choosing the output file through the real Save As
// dialog, answered as a person would: the name typed into the file-name box,
// then Save; the overwrite prompt, the write test and its message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BL_Language.h"
#include "OutputFile.h"
#include "conversion_test_support.h"

namespace {

const wchar_t kCannotWrite[] =
    L"Could not write to the file. It might be an invalid path, or the file is in use by another "
    L"application.\nDo you want to try another file?";

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new CModuleTextsEnvironment);

class OutputFileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        ASSERT_STREQ(g_szCaption, L"Zarvo BriskenPDF Printer");
    }
    void Overwrite(int value) {
        m_profile.Write("<ZVCreatorData><General Overwrite=\"" + std::to_string(value) + "\"/></ZVCreatorData>");
    }
    std::wstring Choose(const std::wstring& fullName, std::vector<CWindowStep> steps, int expected,
                        std::vector<CWindowSeen>* seen = nullptr, DWORD timeoutMs = 60000, bool allCome = true) {
        CWindowScript script(g_szCaption, std::move(steps), timeoutMs);
        wchar_t output[MAX_PATH] = L"unchanged";
        EXPECT_EQ(ChooseOutputFile(fullName.c_str(), output), expected);
        m_answered = script.Finish();
        if (allCome && !script.Missing().empty()) ADD_FAILURE() << "windows instead: " << Utf8Text(script.Missing());
        if (seen) *seen = script.Seen();
        return output;
    }

    CProfileGuard m_profile;
    CTempFolder m_dir;
    bool m_answered = false;
};

TEST_F(OutputFileTest, DialogStartsWithTheDerivedNameAndFolder) {
    std::vector<CWindowSeen> seen;
    const std::wstring chosen = Choose(m_dir.File(L"Q1 Sales.xlsx"), {TypeAndSave(m_dir.File(L"report"))}, 1, &seen);
    ASSERT_TRUE(m_answered);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, L"Q1 Sales.pdf");
    EXPECT_EQ(seen[0].folder, m_dir.Path());
    EXPECT_EQ(chosen, m_dir.File(L"report.pdf"));
    // The write test leaves nothing behind.
    EXPECT_FALSE(FileExistsAt(chosen));
}

TEST_F(OutputFileTest, NeverSavedWorkbookStartsInTheDialogsOwnFolder) {
    std::vector<CWindowSeen> seen;
    Choose(L"Book1", {TypeAndSave(m_dir.File(L"b.pdf"))}, 1, &seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, L"Book1.pdf");
}

TEST_F(OutputFileTest, TypedNamesGetTheEndingUnlessTheyHaveItInAnyCase) {
    const struct {
        const wchar_t* typed;
        const wchar_t* written;
    } cases[] = {
        {L"report", L"report.pdf"},
        {L"report.pdf", L"report.pdf"},
        {L"report.PDF", L"report.PDF"},
        {L"report.Pdf", L"report.Pdf"},
        {L"report.pdf.bak", L"report.pdf.bak.pdf"},
        {L"notes.txt", L"notes.txt.pdf"},
    };
    for (const auto& c : cases) {
        const std::wstring chosen = Choose(m_dir.File(L"x.xlsx"), {TypeAndSave(m_dir.File(c.typed))}, 1);
        EXPECT_TRUE(m_answered);
        EXPECT_EQ(chosen, m_dir.File(c.written));
    }
}

TEST_F(OutputFileTest, CancelLeavesTheOutputUnchanged) {
    std::vector<CWindowSeen> seen;
    EXPECT_EQ(Choose(m_dir.File(L"a.xlsx"), {CancelSaveAs()}, 0, &seen), L"unchanged");
    EXPECT_TRUE(m_answered);
    EXPECT_EQ(seen.size(), 1u);
}

// Choosing decides that the file may be replaced; the old one stays as it
// is until a conversion has made the new one (the driver's tests).
TEST_F(OutputFileTest, ExistingFileIsChosenAfterThePromptOrAtOnceWithOverwriteAndLeftAsItIs) {
    const std::wstring existing = m_dir.File(L"old.pdf");
    // Asked: Yes chooses it.
    ASSERT_TRUE(WriteFileAt(existing, "old bytes"));
    std::vector<CWindowSeen> seen;
    EXPECT_EQ(Choose(m_dir.File(L"a.xlsx"), {TypeAndSave(existing), Press(IDYES)}, 1, &seen), existing);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].kind, CWindowStep::kMessage);
    EXPECT_EQ(ReadFileAt(existing), "old bytes");

    // Asked: No keeps the dialog open, and cancelling it keeps the file.
    ASSERT_TRUE(WriteFileAt(existing, "old bytes"));
    EXPECT_EQ(Choose(m_dir.File(L"a.xlsx"), {TypeAndSave(existing), Press(IDNO), CancelSaveAs()}, 0, &seen),
              L"unchanged");
    EXPECT_TRUE(m_answered);
    EXPECT_TRUE(FileExistsAt(existing));

    // With Overwrite set nothing is asked: a second window would be answered
    // Yes and show in what was seen.
    Overwrite(1);
    EXPECT_EQ(Choose(m_dir.File(L"a.xlsx"), {TypeAndSave(existing), Press(IDYES)}, 1, &seen, 3000, false), existing);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(ReadFileAt(existing), "old bytes");
    EXPECT_EQ(FolderEntries(m_dir.Path()), std::vector<std::wstring>{L"old.pdf"});
}

TEST_F(OutputFileTest, FileInUseAsksToTryAnotherWithTheFailedName) {
    Overwrite(1);
    const std::wstring busy = m_dir.File(L"busy.pdf");
    HANDLE held = CreateFileW(busy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::vector<CWindowSeen> seen;
    // Yes: the dialog again, then another name.
    EXPECT_EQ(Choose(m_dir.File(L"a.xlsx"),
                     {TypeAndSave(busy), Press(IDYES), TypeAndSave(m_dir.File(L"free.pdf"))}, 1, &seen),
              m_dir.File(L"free.pdf"));
    EXPECT_TRUE(m_answered);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].text, kCannotWrite);
    EXPECT_EQ(seen[2].kind, CWindowStep::kSaveAs);
    EXPECT_EQ(seen[2].text, L"busy.pdf");
    EXPECT_EQ(seen[2].folder, m_dir.Path());
    // No: nothing chosen.
    EXPECT_EQ(Choose(m_dir.File(L"a.xlsx"), {TypeAndSave(busy), Press(IDNO)}, 0, &seen), L"unchanged");
    EXPECT_TRUE(m_answered);
    CloseHandle(held);
    // The file that was held is untouched by the failed write tests.
    EXPECT_TRUE(FileExistsAt(busy));
}

TEST_F(OutputFileTest, NameThatCannotTakeTheEndingCountsAsUnwritable) {
    // 257 units typed with an extension of its own: ".pdf" would make 261.
    const std::wstring folder = m_dir.Path() + L"\\";
    const std::wstring typed = folder + std::wstring(257 - folder.size() - 4, L'n') + L".txt";
    ASSERT_EQ(typed.size(), 257u);
    std::vector<CWindowSeen> seen;
    EXPECT_EQ(Choose(m_dir.File(L"a.xlsx"), {TypeAndSave(typed), Press(IDNO)}, 0, &seen), L"unchanged");
    EXPECT_TRUE(m_answered);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, kCannotWrite);
    EXPECT_FALSE(FileExistsAt(typed));
}

}  // namespace

namespace {

TEST_F(OutputFileTest, FailingDialogShowsItsCodeAndChoosesNothing) {
    // A typed path of 262 units does not fit the 260-unit file name buffer:
    // the dialog itself fails (FNERR_BUFFERTOOSMALL) instead of returning a
    // cut path.
    const std::wstring folder = m_dir.Path() + L"\\";
    const std::wstring typed = folder + std::wstring(262 - folder.size() - 4, L'q') + L".pdf";
    ASSERT_EQ(typed.size(), 262u);
    std::vector<CWindowSeen> seen;
    EXPECT_EQ(Choose(m_dir.File(L"a.xlsx"), {TypeAndSave(typed), Press(IDOK)}, 0, &seen), L"unchanged");
    EXPECT_TRUE(m_answered);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, L"The Save As dialog could not be opened (error 12291).");
}

}  // namespace
