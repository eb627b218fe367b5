// The dialog driver answers a real message box: it finds it by caption,
// reads its text, and its button press decides what MessageBoxW returns.
#include "dialog_driver.h"

#include <gtest/gtest.h>

TEST(DialogDriver, AnswersMessageBoxWithChosenButton) {
    struct Row {
        const char* name;
        UINT style;
        int press;
    };
    const Row rows[] = {
        {"ok/cancel answered with Cancel", MB_OKCANCEL, IDCANCEL},
        {"yes/no answered with Yes", MB_YESNO | MB_ICONQUESTION, IDYES},
        {"yes/no answered with No", MB_YESNO, IDNO},
    };
    for (const Row& row : rows) {
        CDialogAnswer answer = CDialogAnswer::PressOn(L"Driver caption", row.press);
        int result = MessageBoxW(nullptr, L"Convert the workbook?", L"Driver caption", row.style);
        ASSERT_TRUE(answer.Wait()) << row.name << ": no message box seen";
        EXPECT_EQ(result, row.press) << row.name;
        EXPECT_EQ(answer.Text(), L"Convert the workbook?") << row.name;
    }
}

TEST(DialogDriver, GivesUpWhenNoWindowComes) {
    EXPECT_EQ(WaitForWindow(L"No such window", 200), nullptr);
}
