// Dialog entries: the combined text, the entry search, parsing of the
// combined text and the scaling of geometry, without any window.
#include <gtest/gtest.h>

#include <string>

#include "DialogEntryCore.h"
#include "core_test_support.h"

namespace {

const char kDialogsDocument[] =
    "<Language>\n"
    "  <Strings><S id=\"1\" text=\"one\"/></Strings>\n"
    "  <Dialogsx><D id=\"218\" text=\"wrong section\"/></Dialogsx>\n"
    "  <Dialogs>\n"
    "    <Dialog id=\"100\" text=\"Title only\" left=\"5\">\n"
    "      <Button id=\"212\" text=\"OK button\"/>\n"
    "      <Button id=\"213\" text=\"Sized\" left=\"1\" top=\"2\" width=\"3\" height=\"4\"/>\n"
    "      <Button id=\"214\" text=\"Tab\\there\" left=\"\\n10\" top=\"20\" width=\"30\" height=\"40\"/>\n"
    "      <Button id=\"215\" left=\"1\" top=\"2\" width=\"3\" height=\"4\"/>\n"
    "      <Button id=\"216\" text=\"\" left=\"1\" top=\"2\" width=\"3\" height=\"4\"/>\n"
    "      <Group id=\"900\" text=\"group entry\">\n"
    "        <Check id=\"300\" text=\"nested\"/>\n"
    "        <Check id=\"301\" text=\"nested loses\"/>\n"
    "        <Check id=\"302\" text=\"\"/>\n"
    "        <Deeper><Check id=\"302\" text=\"below an empty match: not reached\"/></Deeper>\n"
    "      </Group>\n"
    "      <Check id=\"301\" text=\"direct child wins\"/>\n"
    "      <Group><Deeper><Check id=\"303\" text=\"deep, first subtree\"/></Deeper></Group>\n"
    "      <Group><Check id=\"303\" text=\"shallower, later subtree\"/></Group>\n"
    "      <Group><Check id=\"302\" text=\"after the empty match, next subtree\"/></Group>\n"
    "      <Frame id=\"4294967295\" text=\"Range\"/>\n"
    "      <Frame id=\"4294967295\" text=\"second unnamed\"/>\n"
    "      <Label id=\"abc\" text=\"letters ignore case\"/>\n"
    "    </Dialog>\n"
    "    <Dialog id=\"218\" text=\"Konvertierungsbereich\" left=\"0\" top=\"0\" width=\"500\" height=\"400\"/>\n"
    "    <Dialog id=\"218\" text=\"second 218 is not used\"/>\n"
    "    <Dialog id=\"DLG\" text=\"named dialog\"><Item id=\"7\" text=\"seven\"/></Dialog>\n"
    "  </Dialogs>\n"
    "  <Dialogs><Dialog id=\"500\" text=\"second section is ignored\"/></Dialogs>\n"
    "</Language>\n";

TEST(DialogEntryCoreGetEntryText, FindsDialogAndControlEntries) {
    CParsedDocument document(kDialogsDocument);
    ASSERT_NE(document.Root(), nullptr);
    struct Row {
        const char* name;
        const char16_t* dialog;
        const char16_t* control;
        const char16_t* expected;
    };
    const Row rows[] = {
        {"dialog window by control id 0, text only: geometry ignored", u"100", u"0", u"Title only"},
        {"dialog window by empty control id", u"100", u"", u"Title only"},
        {"dialog entry with all five attributes", u"218", u"0", u"Konvertierungsbereich|||0|||0|||500|||400|||"},
        {"first of two dialog entries wins", u"218", u"", u"Konvertierungsbereich|||0|||0|||500|||400|||"},
        {"control with text only", u"100", u"212", u"OK button"},
        {"control with geometry", u"100", u"213", u"Sized|||1|||2|||3|||4|||"},
        {"escapes expanded in text and geometry", u"100", u"214", u"Tab\there|||\n10|||20|||30|||40|||"},
        {"geometry without text: text alone, empty", u"100", u"215", u""},
        {"empty text with geometry keeps the geometry", u"100", u"216", u"|||1|||2|||3|||4|||"},
        {"nested entry found", u"100", u"300", u"nested"},
        {"an intermediate element with an id is an entry too", u"100", u"900", u"group entry"},
        {"direct child wins over an earlier nested entry", u"100", u"301", u"direct child wins"},
        {"first subtree in document order wins, whatever its depth", u"100", u"303", u"deep, first subtree"},
        {"an empty match goes on with the next subtree of the level above", u"100", u"302",
         u"after the empty match, next subtree"},
        {"unnamed controls take the first 4294967295 entry", u"100", u"4294967295", u"Range"},
        {"control id compared ignoring letter case", u"100", u"ABC", u"letters ignore case"},
        {"dialog id compared ignoring letter case", u"dlg", u"7", u"seven"},
        {"no such control", u"100", u"999", u""},
        {"control of another dialog is not found", u"218", u"212", u""},
        {"no such dialog", u"219", u"0", u""},
        {"no such dialog, control", u"219", u"212", u""},
        {"only the first Dialogs section counts", u"500", u"0", u""},
    };
    for (const Row& row : rows) {
        const CZV_WideText entry = GetEntryText(document.Root(), CZV_WideText(row.dialog), CZV_WideText(row.control));
        EXPECT_EQ(U16(entry), std::u16string(row.expected)) << row.name;
    }
}

TEST(DialogEntryCoreGetEntryText, NeedsTheDialogsSection) {
    EXPECT_TRUE(GetEntryText(nullptr, CZV_WideText(u"218"), CZV_WideText(u"0")).IsEmpty());
    CParsedDocument none("<L><Strings/><Dialogsx><D id=\"218\" text=\"x\"/></Dialogsx></L>");
    ASSERT_NE(none.Root(), nullptr);
    EXPECT_TRUE(GetEntryText(none.Root(), CZV_WideText(u"218"), CZV_WideText(u"0")).IsEmpty());
    // The local name decides; a prefix does not hide the section.
    CParsedDocument prefixed("<L><zv:Dialogs><D zv:id=\"218\" zv:text=\"prefixed\"/></zv:Dialogs></L>");
    EXPECT_EQ(U16(GetEntryText(prefixed.Root(), CZV_WideText(u"218"), CZV_WideText(u"0"))), u"prefixed");
}

TEST(DialogEntryCoreFindControlEntry, SurvivesAVeryDeepDocument) {
    // A hostile file nests far deeper than any thread's stack could recurse.
    const int depth = 200000;
    std::string text = "<Dialog id=\"218\">";
    for (int i = 0; i < depth; ++i)
        text += "<G>";
    text += "<C id=\"42\" text=\"at the bottom\"/>";
    for (int i = 0; i < depth; ++i)
        text += "</G>";
    text += "</Dialog>";
    CParsedDocument document(text.c_str());
    ASSERT_NE(document.Root(), nullptr);

    EXPECT_EQ(U16(FindControlEntry(document.Root(), CZV_WideText(u"42"))), u"at the bottom");
    EXPECT_TRUE(FindControlEntry(document.Root(), CZV_WideText(u"43")).IsEmpty());
    EXPECT_TRUE(FindControlEntry(nullptr, CZV_WideText(u"42")).IsEmpty());
}

TEST(DialogEntryCoreParseEntryText, SplitsAtTheSeparators) {
    struct Row {
        const char* name;
        const char16_t* combined;
        const char16_t* text;
        int32_t left, top, width, height;
    };
    const Row rows[] = {
        {"empty: nothing given", u"", u"", -1, -1, -1, -1},
        {"no separator: all of it is the text", u"Convert to PDF", u"Convert to PDF", -1, -1, -1, -1},
        {"all five parts", u"Range|||10|||20|||300|||40|||", u"Range", 10, 20, 300, 40},
        {"zero position is allowed", u"T|||0|||0|||500|||400|||", u"T", 0, 0, 500, 400},
        {"negative position is not taken", u"T|||-1|||-5|||5|||6|||", u"T", -1, -1, 5, 6},
        {"zero size is not taken", u"T|||1|||2|||0|||0|||", u"T", 1, 2, -1, -1},
        {"negative size is not taken", u"T|||1|||2|||-3|||-4|||", u"T", 1, 2, -1, -1},
        {"text instead of digits: 0, a position but no size", u"T|||x|||y|||w|||h|||", u"T", 0, 0, -1, -1},
        {"leading white space and sign accepted", u"T||| 7|||+8|||\n9|||\t10|||", u"T", 7, 8, 9, 10},
        {"conversion stops at the first non-digit", u"T|||7px|||8|||9.5|||10|||", u"T", 7, 8, 9, 10},
        {"empty number segments stay not given", u"T|||||||||||||||", u"T", -1, -1, -1, -1},
        {"a tail after the last separator is ignored", u"T|||1|||2|||3|||4", u"T", 1, 2, 3, -1},
        {"further segments are ignored", u"T|||1|||2|||3|||4|||5|||6|||", u"T", 1, 2, 3, 4},
        {"only a text segment", u"T|||", u"T", -1, -1, -1, -1},
        {"empty text with geometry", u"|||1|||2|||3|||4|||", u"", 1, 2, 3, 4},
        // The text itself held "|||": the numbers shift by one place and the
        // last one falls off.
        {"text holding the separator", u"a|||b|||10|||20|||30|||40|||", u"a", 0, 10, 20, 30},
        {"four bars: separator then a bar", u"T||||1|||2|||3|||4|||", u"T", 0, 2, 3, 4},
    };
    for (const Row& row : rows) {
        CBL_WindowSettings settings;
        ParseEntryText(CZV_WideText(row.combined), settings);
        EXPECT_EQ(U16(settings.m_text), std::u16string(row.text)) << row.name;
        EXPECT_EQ(settings.m_nLeft, row.left) << row.name;
        EXPECT_EQ(settings.m_nTop, row.top) << row.name;
        EXPECT_EQ(settings.m_nWidth, row.width) << row.name;
        EXPECT_EQ(settings.m_nHeight, row.height) << row.name;
    }
}

TEST(DialogEntryCoreParseEntryText, RoundTripsTheCombinedTextOfAnEntry) {
    CParsedDocument document(
        "<L><Dialogs><D id=\"218\"><B id=\"212\" text=\"a|||b\" left=\"10\" top=\"20\" width=\"30\" height=\"40\"/>"
        "</D></Dialogs></L>");
    ASSERT_NE(document.Root(), nullptr);
    CBL_WindowSettings settings;
    ParseEntryText(GetEntryText(document.Root(), CZV_WideText(u"218"), CZV_WideText(u"212")), settings);
    EXPECT_EQ(U16(settings.m_text), u"a");
    EXPECT_EQ(settings.m_nLeft, 0);   // "b"
    EXPECT_EQ(settings.m_nTop, 10);
    EXPECT_EQ(settings.m_nWidth, 20);
    EXPECT_EQ(settings.m_nHeight, 30);
}

TEST(DialogEntryCoreComputeWindowPlacement, ScalesFrom96DotsPerInch) {
    struct Row {
        const char* name;
        int32_t left, top, width, height;
        int32_t logPixels;
        bool applies;
        int32_t x, y, cx, cy;
        bool move;
    };
    const Row rows[] = {
        {"96 dpi: unchanged", 10, 20, 500, 400, 96, true, 10, 20, 500, 400, true},
        {"120 dpi, origin: size only", 0, 0, 500, 400, 120, true, 0, 0, 625, 500, false},
        {"120 dpi, moved as well", 10, 20, 500, 400, 120, true, 12, 25, 625, 500, true},
        {"truncated toward zero", 1, 3, 7, 9, 120, true, 1, 3, 8, 11, true},
        {"144 dpi", 2, 0, 100, 33, 144, true, 3, 0, 150, 49, true},
        {"only left 0 still moves", 0, 5, 10, 10, 96, true, 0, 5, 10, 10, true},
        {"scaled to 0,0 at low dpi: size only", 1, 1, 100, 100, 48, true, 0, 0, 50, 50, false},
        {"huge size held at the 32-bit limit", 0, 0, 2147483647, 2147483647, 120, true, 0, 0, 2147483647,
         2147483647, false},
        {"missing height: no geometry", 10, 20, 500, -1, 120, false, 0, 0, 0, 0, false},
        {"missing left: no geometry", -1, 20, 500, 400, 120, false, 0, 0, 0, 0, false},
    };
    for (const Row& row : rows) {
        CBL_WindowSettings settings;
        settings.m_nLeft = row.left;
        settings.m_nTop = row.top;
        settings.m_nWidth = row.width;
        settings.m_nHeight = row.height;
        CBL_WindowPlacement placement;
        ASSERT_EQ(ComputeWindowPlacement(settings, row.logPixels, placement), row.applies) << row.name;
        if (!row.applies)
            continue;
        EXPECT_EQ(placement.m_nLeft, row.x) << row.name;
        EXPECT_EQ(placement.m_nTop, row.y) << row.name;
        EXPECT_EQ(placement.m_nWidth, row.cx) << row.name;
        EXPECT_EQ(placement.m_nHeight, row.cy) << row.name;
        EXPECT_EQ(placement.m_bMove, row.move) << row.name;
    }
}

TEST(DialogEntryCoreComputeWindowPlacement, ScaleIsASinglePrecisionQuotient) {
    // Each row's value lands on a whole number at the exact quotient, so the
    // single-precision scale decides which side of it the product falls: a
    // quotient rounded up keeps the whole number, one rounded down loses one
    // pixel. A scale computed in double precision gives the other answer.
    struct Row {
        const char* name;
        int32_t logPixels;
        int32_t value;
        int32_t expected;
    };
    const Row rows[] = {
        {"110 dpi: 110/96 rounds up in single precision", 110, 432, 495},
        {"100 dpi: 100/96 rounds down, 24 gives 24 not 25", 100, 24, 24},
        {"100 dpi: 96 gives 99 not 100", 100, 96, 99},
        {"115 dpi: 96 gives 114 not 115", 115, 96, 114},
        {"200 dpi: 12 gives 24 not 25", 200, 12, 24},
    };
    for (const Row& row : rows) {
        CBL_WindowSettings settings;
        settings.m_nLeft = row.value;
        settings.m_nTop = row.value;
        settings.m_nWidth = row.value;
        settings.m_nHeight = row.value;
        CBL_WindowPlacement placement;
        ASSERT_TRUE(ComputeWindowPlacement(settings, row.logPixels, placement)) << row.name;
        EXPECT_EQ(placement.m_nLeft, row.expected) << row.name;
        EXPECT_EQ(placement.m_nTop, row.expected) << row.name;
        EXPECT_EQ(placement.m_nWidth, row.expected) << row.name;
        EXPECT_EQ(placement.m_nHeight, row.expected) << row.name;
    }
}

}  // namespace
