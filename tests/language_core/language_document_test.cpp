// The language file's texts from the start of the file against the whole
// file's parse: every answer must be the one LookupStringText gives on
// CXML_ParseBuffer of all the bytes, wherever the entries stand.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LanguageCore.h"
#include "LanguageDocument.h"
#include "core_test_support.h"
#include "zvcrt/zv_xml.h"

namespace {

// Builds language documents from string pieces and asks CBL_LanguageDocument for texts that it may
// answer from the start of the file alone. Differences does the comparing: it parses the same
// bytes completely through CWholeFile, hands a separate copy from Block to Adopt, asks both sides
// for the same ids and returns the first mismatch as text, empty when they agree. Hand-written
// documents, shortened copies of them and random documents all go through it. This id list tells
// Adopt and LanguageStartLength which texts the start has to contain. Adopt comes before the
// lookups, and a refused Adopt must still leave the object usable.
const int32_t kStartup[] = {5109, 5112, 5113, 5114, 5115, 5117, 5118, 5119, 221, 5138};
constexpr int32_t kStartupCount = static_cast<int32_t>(sizeof kStartup / sizeof kStartup[0]);

// Copies the bytes into memory from ZV_Alloc, which the tests pass straight to Adopt and do not
// free themselves. At least one byte is requested even for empty input. No terminator is added, so
// the length has to travel with the pointer.
char* Block(const std::string& bytes) {
    char* data = static_cast<char*>(ZV_Alloc(bytes.size() ? bytes.size() : 1));
    if (data && !bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    return data;
}

// What the whole file's parse answers.
struct CWholeFile {
    explicit CWholeFile(const std::string& bytes)
        : m_pRoot(CXML_ParseBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()))) {}
    // The object owns the tree and must not be copied, or the same root would be destroyed twice.
    // The root is null when the bytes hold no document.
    ~CWholeFile() {
        if (m_pRoot)
            m_pRoot->Destroy();
    }
    CXML_ElementNode* m_pRoot;
};

// Asks the ids in the given order of a fresh document over bytes and
// compares each answer, and whether there is a document at all, with the
// whole file's parse. Returns a description of the first difference.
std::string Differences(const std::string& bytes, const std::vector<int32_t>& asked, bool askDocumentFirst) {
    CWholeFile whole(bytes);
    CBL_LanguageDocument document;
    // Only empty bytes may be refused. A refusal of anything else is reported as a difference, and
    // in both cases no lookup follows.
    if (!document.Adopt(Block(bytes), static_cast<uint32_t>(bytes.size()), kStartup, kStartupCount))
        return bytes.empty() ? std::string() : "not adopted";
    // Asks before any lookup has run. The same question is repeated after the lookups, so its
    // answer must not depend on what was asked in between.
    if (askDocumentFirst && document.HasDocument() != (whole.m_pRoot != nullptr))
        return "document present differs";
    // All ids go to the same document object, so a later answer must also be right after whatever
    // the earlier lookups did to it.
    for (int32_t id : asked) {
        const std::u16string got = U16(document.LookupString(id));
        const std::u16string expected = U16(LookupStringText(whole.m_pRoot, id));
        if (got != expected)
            return "text " + std::to_string(id) + ": " + Printable(got.c_str()) + " instead of " +
                   Printable(expected.c_str());
    }
    if (document.HasDocument() != (whole.m_pRoot != nullptr))
        return "document present differs";
    return std::string();
}

// The text goes in unescaped, so callers can pass entities, escapes or a bare '<' to the parser.
// Entry(5112, "first") gives <String id="5112" text="first"/> and a line feed.
std::string Entry(int32_t id, const std::string& text) {
    return "<String id=\"" + std::to_string(id) + "\" text=\"" + text + "\"/>\n";
}

// Each text ends in its own id, such as t5112, so an answer taken from the wrong entry shows in
// the message. The tag in front tells these entries from others with the same id.
std::string StartupEntries(const std::string& tag) {
    std::string entries;
    for (int32_t id : kStartup) entries += Entry(id, tag + std::to_string(id));
    return entries;
}

// Filler with ids from 10000 upwards, which never meet the start-up ids; Others(50) covers 10000
// to 10049.
std::string Others(int count) {
    std::string entries;
    for (int i = 0; i < count; ++i) entries += Entry(10000 + i, "Meldung " + std::to_string(i));
    return entries;
}

TEST(LanguageDocument, AnswersAsTheWholeFileWhereverTheEntriesStand) {
    struct Row {
        const char* name;
        std::string bytes;
        int32_t id;                 // asked first
        const char16_t* expected;   // the whole file's answer, stated
    };
    const std::string head = "<?xml version=\"1.0\"?>\n<zvqLanguage>\n<Strings>\n";
    const std::string tail = "</Strings>\n<Dialogs><Dialog id=\"218\"/></Dialogs>\n</zvqLanguage>\n";
    // Many rows put something after or before the start-up entries that changes which one counts.
    // In id="5112" ... id="7" the last id holds, so 5112 is answered by the later t5112. A bare
    // '&' in content runs on to the next ';' and takes the entries between with it, so only the
    // entry "after" is left. When the last start-up entry is renamed to 1, the expected text for
    // 5138 is empty.
    const Row rows[] = {
        {"start-up texts first", head + StartupEntries("t") + Others(50) + tail, 5112, u"t5112"},
        {"start-up texts last", head + Others(50) + StartupEntries("t") + tail, 5112, u"t5112"},
        {"start-up texts last, nothing after them", "<L><Strings>" + Others(5) + StartupEntries("t"), 5138, u"t5138"},
        {"the first of two entries wins", head + Entry(5112, "first") + StartupEntries("t") + tail, 5112, u"first"},
        {"an id written with a character reference",
         head + "<String id=\"&#53;112\" text=\"by reference\"/>\n" + StartupEntries("t") + tail, 5112, u"by reference"},
        {"an entry in a comment is none", head + "<!-- " + Entry(5112, "comment") + " -->" + StartupEntries("t") + tail,
         5112, u"t5112"},
        {"an entry in a CDATA section is none",
         head + "<![CDATA[" + Entry(5112, "cdata") + "]]>" + StartupEntries("t") + tail, 5112, u"t5112"},
        {"a repeated id attribute replaces the first",
         head + "<String id=\"5112\" text=\"renamed\" id=\"7\"/>\n" + StartupEntries("t") + tail, 5112, u"t5112"},
        {"a repeated id attribute, '<' in a value before it",
         head + StartupEntries("t") + "<String id=\"5112\" text=\"a<b\" id=\"5113\"/>" + tail, 5113, u"t5113"},
        {"text entities and escapes", head + Entry(5109, "a &amp; b\\nc &#x263A;") + StartupEntries("t") + tail, 5109,
         u"a & b\nc \u263A"},
        {"a reference in content swallows the entries up to its ';'",
         head + "& " + StartupEntries("t") + "; " + Entry(5112, "after") + tail, 5112, u"after"},
        {"a second Strings section is not searched",
         "<L><Strings>" + Others(3) + "</Strings><Strings>" + StartupEntries("t") + "</Strings></L>", 5112, u""},
        {"the section may carry a prefix", "<L><zv:Strings>" + StartupEntries("p") + "</zv:Strings></L>", 5112,
         u"p5112"},
        {"an entry with content counts", head + "<String id=\"5112\" text=\"open\"><X/></String>" + StartupEntries("t") +
                                             tail, 5112, u"open"},
        {"an entry's next tag is discarded", head + StartupEntries("t") + "<String id=\"1\" ! text=\"x\"/>" + tail, 221,
         u"t221"},
        {"the file ends inside the last start-up entry", head + Others(2) + StartupEntries("t").substr(0, 400), 5112,
         u"t5112"},
        {"the last start-up entry is cut short where the start ends, and renamed later",
         head + StartupEntries("t").substr(0, StartupEntries("t").rfind("<String")) +
             "<String id=\"5138\" text=\"a<b\" id=\"1\"/>" + tail,
         5138, u""},
        {"the root's start tag holds the ids and is discarded later",
         "<zvqLanguage a=\"5109\" b=\"5112\" c=\"5113\" d=\"5114\" e=\"5115\" f=\"5117\" g=\"5118\" h=\"5119\" "
         "i=\"221\" j=\"5138\" k=\"<x\" !><Strings>" + StartupEntries("t") + "</Strings></zvqLanguage>",
         5112, u""},
        {"a start-up text that is missing", head + Others(20) + tail, 5112, u""},
        {"the root's start tag is all there is", "<zvqLanguage attr=\"5109\"", 5109, u""},
        {"no element at all", "<?xml version=\"1.0\"?> just text \"5109\"", 5109, u""},
        {"an end tag first", "</Strings>" + StartupEntries("t"), 5109, u""},
    };
    for (const Row& row : rows) {
        CWholeFile whole(row.bytes);
        // Checks the full parse against the stated text first. Without this, both sides could
        // agree on the same wrong answer and the comparisons below would still pass.
        EXPECT_EQ(U16(LookupStringText(whole.m_pRoot, row.id)), std::u16string(row.expected)) << row.name;
        // The row's own id is asked first, on a fresh document, and comes again among the start-up
        // ids, so a repeated question is covered too. 10001 lies outside the start-up list and 99
        // is in none of the documents.
        std::vector<int32_t> asked = {row.id};
        asked.insert(asked.end(), std::begin(kStartup), std::end(kStartup));
        asked.push_back(10001);
        asked.push_back(99);
        EXPECT_EQ(Differences(row.bytes, asked, false), "") << row.name;
        EXPECT_EQ(Differences(row.bytes, asked, true), "") << row.name;
        // Every file that ends early, at each byte: the start that holds the
        // texts then ends anywhere inside an entry, a value or a tag.
        for (size_t length = 0; length < row.bytes.size(); length += 1 + length / 64) {
            // The length grows by 1 + length / 64: every length up to 64 is tried, then the steps
            // widen, to 11 bytes at length 640, which keeps long documents affordable.
            const std::string cut = row.bytes.substr(0, length);
            EXPECT_EQ(Differences(cut, asked, false), "") << row.name << ", cut to " << length << " bytes";
        }
    }
}

TEST(LanguageDocument, TheStartUpTextsNeedOnlyTheFilesStart) {
    const std::string bytes = "<L><Strings>" + StartupEntries("t") + Others(200) + "</Strings></L>";
    // The file is over 8000 bytes long and its start-up entries take 328, so the start must end
    // before byte 392. The 64 spare bytes cover the opening tags and a little reading beyond the
    // last entry.
    EXPECT_LT(LanguageStartLength(bytes.data(), static_cast<uint32_t>(bytes.size()), kStartup, kStartupCount),
              StartupEntries("t").size() + 64);
    // Without all of them in plain digits the whole file is parsed.
    const std::string missing = "<L><Strings>" + Entry(5109, "only one") + Others(20) + "</Strings></L>";
    // Only 5109 is present, so no shorter start can hold all the ids and the full length comes
    // back.
    EXPECT_EQ(LanguageStartLength(missing.data(), static_cast<uint32_t>(missing.size()), kStartup, kStartupCount),
              missing.size());
    // With no ids to look for, the full length is returned as well.
    EXPECT_EQ(LanguageStartLength(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0), bytes.size());
}

TEST(LanguageDocument, EmptyOrNullBytesGiveNoDocument) {
    CBL_LanguageDocument document;
    EXPECT_FALSE(document.Adopt(nullptr, 10, kStartup, kStartupCount));
    EXPECT_FALSE(document.HasDocument());
    EXPECT_TRUE(document.LookupString(5112).IsEmpty());
    EXPECT_EQ(document.Document(), nullptr);
    // The same object is used again after the first refusal. Here the pointer is valid but the
    // length is 0, which must be refused just like null bytes.
    EXPECT_FALSE(document.Adopt(Block("x"), 0, kStartup, kStartupCount));
    EXPECT_FALSE(document.HasDocument());
}

// Documents made at random from the pieces that matter to the parser and
// the look-up, many of them ending early: each answer against the whole
// file's parse, the ids asked in random order.
TEST(LanguageDocument, RandomDocumentsAnswerAsTheWholeFile) {
    // The fixed seed makes a failing round come back with the same document when the same build
    // runs again.
    std::mt19937 random(20270103);
    // Gives 0 to n - 1. n must be above 0, so callers that pick a position in something possibly
    // empty pass its size plus 1.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The ten start-up ids come first, then four others. The counts 14, 13 and 16 given to pick
    // below are the lengths of this array, texts and noise, and must change with them.
    const int32_t ids[] = {5109, 5112, 5113, 5114, 5115, 5117, 5118, 5119, 221, 5138, 10000, 10001, -3, 0};
    const char* texts[] = {"a", "", "x&amp;y", "tab\\tnl\\n", "&#x41;&#66;", "<", "\xC3\xBC", "a<b", "a>b",
                           "back\\slash", "&unknown;", "&#0;", "semi;colon<x"};
    // Some pieces show an id where it is no entry, as in a comment or CDATA section; others open
    // or close a section or leave a construct unfinished, which changes how everything after them
    // is read.
    const char* noise[] = {"<!-- <String id=\"5112\" text=\"c\"/> -->", "<![CDATA[<String id=\"5109\"/>]]>", "<?pi x?>",
                           "text & more ", " ; ", "<", "</String>", "</Strings>", "<Strings>", "<Dialogs><Dialog id=\"1\"/></Dialogs>",
                           "<X/>", "<x:Strings>", "\r\n  ", "<String id=\"5113\" text=\"open\">", "<!DOCTYPE x>", "&#53;"};
    auto entry = [&](int32_t id) {
        const std::string text = texts[pick(13)];
        const std::string q(1, pick(5) == 0 ? '\'' : '"');
        // Three of the eight values give a plain entry. The others repeat the id so that it ends
        // as 1, prefix it, put the text in the content instead of the attribute, leave the element
        // open, or place a stray '!' in the tag.
        switch (pick(8)) {
            case 0: return "<String id=" + q + std::to_string(id) + q + " text=" + q + text + q + " id=" + q + "1" + q + "/>";
            case 1: return "<String x:id=" + q + std::to_string(id) + q + " text=" + q + text + q + "/>";
            case 2: return "<String id = " + q + std::to_string(id) + q + ">" + text + "</String>";
            case 3: return "<String text=" + q + text + q + " id=" + q + std::to_string(id) + q + ">";
            case 4: return "<String id=" + q + std::to_string(id) + q + " text=" + q + text + q + " !/>";
            default: return "<String id=" + q + std::to_string(id) + q + " text=" + q + text + q + "/>";
        }
    };
    int fromTheStart = 0;
    for (int round = 0; round < 6000; ++round) {
        std::vector<std::string> pieces;
        const int count = 1 + pick(40);
        for (int i = 0; i < count; ++i) {
            // Six in ten pieces are entries, two are noise and two are section tags. A section tag
            // drawn as the first piece always opens, since there is nothing to close yet.
            const int kind = pick(10);
            if (kind < 6) pieces.push_back(entry(ids[pick(14)]));
            else if (kind < 8) pieces.push_back(noise[pick(16)]);
            else pieces.push_back(i == 0 || pick(2) ? "<Strings>" : "</Strings>");
        }
        // Mostly all the start-up texts too, scattered among the rest, so
        // that the start of the file holds them and ends anywhere.
        if (pick(4) != 0) {
            for (int32_t id : kStartup)
                pieces.insert(pieces.begin() + pick(static_cast<int>(pieces.size()) + 1), entry(id));
        }
        std::string bytes = pick(3) ? "<?xml version=\"1.0\"?>\n" : "";
        // One root in ten is unusual: either prefixed and carrying a start-up id in an attribute,
        // or holding a '<' in a value and a stray '!'.
        bytes += pick(10) ? "<zvqLanguage>" : pick(2) ? "<zvq:Language a=\"5109\">" : "<zvqLanguage a=\"<\" ! >";
        if (pick(4) != 0) bytes += "<Strings>";
        for (const std::string& piece : pieces) bytes += piece;
        if (pick(2)) bytes += "</Strings></zvqLanguage>";
        // A third of the documents are cut at a random length, which may be 0; Differences accepts
        // the refused Adopt in that case.
        if (pick(3) == 0) bytes.resize(static_cast<size_t>(pick(static_cast<int>(bytes.size()) + 1)));
        // Counts the documents whose start is shorter than the file, as only these exercise an
        // answer from a partial parse.
        if (LanguageStartLength(bytes.data(), static_cast<uint32_t>(bytes.size()), kStartup, kStartupCount) <
            bytes.size())
            ++fromTheStart;
        std::vector<int32_t> asked(std::begin(ids), std::end(ids));
        std::shuffle(asked.begin(), asked.end(), random);
        // Keeps between 1 and all 14 of the shuffled ids, so some documents are never asked for a
        // start-up text and others are asked for an outside id first.
        asked.resize(1 + static_cast<size_t>(pick(static_cast<int>(asked.size()))));
        const std::string difference = Differences(bytes, asked, pick(2) == 0);
        // Stops at the first difference and prints the whole document, so the case can be copied
        // into the hand-written rows.
        ASSERT_EQ(difference, "") << "document " << round << ": " << bytes;
    }
    // The comparison means something only where the start was parsed alone.
    EXPECT_GT(fromTheStart, 2000);
}

}  // namespace
