// sheet_list_test.cpp - the sheet list for each range choice, its exact
// bytes on disk, and the list decisions of "Add >" and "< Remove".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SheetList.h"
#include "addin_test_support.h"
#include "dialog_test_support.h"

namespace {

// The workbook of the examples: Sheet1, a chart, Sheet3, Sheet4 in tab order.
const std::vector<CSheetPosition> kVisible = {{1, L"Sheet1"}, {3, L"Sheet3"}, {4, L"Sheet4"}};

// Each expected string is the count followed by the positions, all as 32-bit little-endian
// numbers. kVisible skips position 2, the chart, yet the entire workbook still yields 1 to 4
// because that choice counts from sheetCount. In the last row each X matches sheets 2 and 7 and Y
// matches 5, so X, Y, X gives 2, 7, 5, 2, 7: a count of 5, whatever the sheetCount of 9 says.
TEST(SheetListTest, CountAndPositionsForEachChoice) {
    const struct {
        const char* name;
        RangeMode mode;
        int32_t sheetCount;
        std::vector<std::wstring> entries;
        std::vector<CSheetPosition> visible;
        std::string bytes;
    } rows[] = {
        {"entire workbook: every sheet, the chart included", EntireWorkbook, 4, {}, kVisible,
         Bytes({4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0})},
        {"chosen sheets in list order", ChosenSheets, 4, {L"Sheet3", L"Sheet1"}, kVisible,
         Bytes({2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0})},
        {"selection: the count -1 alone", Selection, 4, {L"Sheet3"}, kVisible, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"another mode reads as the selection", static_cast<RangeMode>(7), 4, {}, kVisible, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"chosen sheets with an empty list", ChosenSheets, 4, {}, kVisible, Bytes({0, 0, 0, 0})},
        {"an entry without a visible worksheet of that name adds nothing", ChosenSheets, 4, {L"Chart1", L"Sheet4", L"sheet1"},
         kVisible, Bytes({1, 0, 0, 0, 4, 0, 0, 0})},
        {"names compared exactly", ChosenSheets, 4, {L"Sheet1 ", L"SHEET3"}, kVisible, Bytes({0, 0, 0, 0})},
        {"an entry given twice adds its position twice", ChosenSheets, 4, {L"Sheet4", L"Sheet4"}, kVisible,
         Bytes({2, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0})},
        {"entire workbook without sheets", EntireWorkbook, 0, {}, {}, Bytes({0, 0, 0, 0})},
        {"two worksheets of one name: both, in workbook order, for each entry", ChosenSheets, 9,
         {L"X", L"Y", L"X"}, {{2, L"X"}, {5, L"Y"}, {7, L"X"}, {9, L"Z"}},
         Bytes({5, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0})},
    };
    for (const auto& row : rows) {
        // The 99 is a leftover from an earlier use of the vector; it must not turn up in the bytes
        // of any row, so the builder has to replace the contents and not append to them.
        std::vector<int32_t> positions = {99};
        int32_t count = BuildSheetList(row.mode, row.sheetCount, row.entries, row.visible, &positions);
        EXPECT_EQ(SheetListBytes(count, positions), row.bytes) << row.name;
    }
}

TEST(SheetListTest, MoreThan128SheetsAreAllHandedOver) {
    std::vector<CSheetPosition> visible;
    std::vector<std::wstring> entries;
    // The two lists run in opposite directions: sheets from S200 down to S1, entries from S1 up to
    // S200. A result in sheet order would therefore differ from one in entry order.
    for (int i = 200; i >= 1; --i) {
        visible.push_back({i, L"S" + std::to_wstring(i)});
        entries.push_back(L"S" + std::to_wstring(201 - i));
    }
    std::vector<int32_t> positions;
    ASSERT_EQ(BuildSheetList(EntireWorkbook, 200, {}, visible, &positions), 200);
    std::string bytes = SheetListBytes(200, positions);
    ASSERT_EQ(bytes.size(), 4u + 4 * 200);
    EXPECT_EQ(bytes.substr(0, 4), Bytes({200, 0, 0, 0}));
    // The file is 4 + 4 * 200 = 804 bytes long, so the last position starts at offset 800.
    EXPECT_EQ(bytes.substr(4 + 4 * 199), Bytes({200, 0, 0, 0})) << "the last position";
    ASSERT_EQ(BuildSheetList(ChosenSheets, 200, entries, visible, &positions), 200);
    // Entry k is S(k + 1), whose position is k + 1; this holds only if the entries set the order.
    for (int32_t k = 0; k < 200; ++k) ASSERT_EQ(positions[k], k + 1) << k;
}

// Thousands of entries and sheets, shuffled against each other: each entry
// finds exactly the sheets a walk of the sheets finds for it, in walk order,
// and "Add >" appends exactly what a comparison with every entry would.
TEST(SheetListTest, LargeListsMatchEntryBySheet) {
    // 7919 and 4001 share no factor, so sheets 1 to 4001 get 4001 different names and sheets 4002
    // to 5000 repeat those of 1 to 999. Sheets 1 and 4002, for example, are both S3918.
    std::vector<CSheetPosition> visible;
    for (int32_t i = 1; i <= 5000; ++i) visible.push_back({i, L"S" + std::to_wstring((i * 7919) % 4001)});
    std::vector<std::wstring> entries;
    // The 3000 entries all differ, and their numbers range below 4500. Those from 4001 up match no
    // sheet and must add nothing.
    for (int k = 0; k < 3000; ++k) entries.push_back(L"S" + std::to_wstring((k * 104729) % 4500));
    std::vector<int32_t> positions;
    int32_t count = BuildSheetList(ChosenSheets, 5000, entries, visible, &positions);
    // The plain nested walk is the reference: entries outside, sheets inside, which fixes both the
    // order and the repeats.
    std::vector<int32_t> walked;
    for (const std::wstring& entry : entries)
        for (const CSheetPosition& sheet : visible)
            if (sheet.name == entry) walked.push_back(sheet.position);
    EXPECT_EQ(count, static_cast<int32_t>(walked.size()));
    EXPECT_EQ(positions, walked);
    EXPECT_GT(walked.size(), entries.size()) << "some names stand for two sheets";

    std::vector<std::wstring> existing(entries.begin(), entries.begin() + 1000), candidates;
    for (const CSheetPosition& sheet : visible) candidates.push_back(sheet.name);
    // all grows with every appended name, so the second sheet of a repeated name finds the first
    // one already present and is not appended again.
    std::vector<std::wstring> expected, all = existing;
    for (const std::wstring& candidate : candidates) {
        bool present = false;
        for (const std::wstring& entry : all) present = present || entry == candidate;
        if (!present) {
            all.push_back(candidate);
            expected.push_back(candidate);
        }
    }
    EXPECT_EQ(EntriesToAppend(existing, candidates), expected);
}

TEST(SheetListTest, AddAppendsMissingEntriesInOrder) {
    const struct {
        const char* name;
        std::vector<std::wstring> existing, candidates, appended;
    } rows[] = {
        {"into an empty list", {}, {L"B", L"A"}, {L"B", L"A"}},
        {"an entry already there is left out", {L"A"}, {L"A"}, {}},
        {"several, in the candidates' order", {L"C"}, {L"A", L"C", L"B"}, {L"A", L"B"}},
        {"case-sensitive", {L"Sheet1"}, {L"sheet1"}, {L"sheet1"}},
        {"a candidate twice is appended once", {}, {L"A", L"A"}, {L"A"}},
    };
    for (const auto& row : rows) EXPECT_EQ(EntriesToAppend(row.existing, row.candidates), row.appended) << row.name;
}

// Positions come in ascending order, and each is lowered by the number of deletions before it. For
// 0 and 2, deleting 0 moves the entry at 2 to 1; for 1, 2 and 3, the next entry slides into place
// 1 each time.
TEST(SheetListTest, RemovePositionsAccountForEarlierDeletions) {
    EXPECT_EQ(RemovalPositions({0, 2}), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(RemovalPositions({1, 2, 3}), (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(RemovalPositions({}), (std::vector<int32_t>{}));
}

// The file is created anew and holds exactly the bytes, with no sharing
// while it is open.
TEST(SheetListTest, FileHoldsExactlyTheBytes) {
    std::wstring folder = MakeTempFolder(L"sheetlist");
    std::wstring path = folder + L"\\fileaddin.txt";
    // At 64 bytes the old file is longer than the 12 written next, so writing over it without
    // truncation would leave x characters at the end.
    ASSERT_TRUE(WriteFileBytes(path, std::string(64, 'x'))) << "an older, longer file";
    ASSERT_EQ(WriteSheetListFile(path, 2, {3, 1}), 1);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, &bytes));
    EXPECT_EQ(bytes, Bytes({2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0}));
    // Shrinks the file once more, from 12 bytes to the 4 of the count alone.
    ASSERT_EQ(WriteSheetListFile(path, -1, {}), 1);
    ASSERT_TRUE(ReadFileBytes(path, &bytes));
    EXPECT_EQ(bytes, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));

    // Held open by someone else: it cannot be created, and what is there stays.
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // The other handle shares reading only, so opening the file for writing fails and the result
    // is 0. The old four bytes, read back once that handle is closed, show that the failed attempt
    // did not truncate the file.
    EXPECT_EQ(WriteSheetListFile(path, 1, {1}), 0);
    CloseHandle(other);
    ASSERT_TRUE(ReadFileBytes(path, &bytes));
    EXPECT_EQ(bytes, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));

    // Creating a file does not create its parent folder, so this too must report 0.
    EXPECT_EQ(WriteSheetListFile(folder + L"\\missing folder\\fileaddin.txt", 0, {}), 0);
    EXPECT_EQ(WriteSheetListFile(L"", 0, {}), 0);
    RemoveFolder(folder);
}

}  // namespace
