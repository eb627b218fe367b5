// The section/key store against real files: exact bytes written, values read,
// the one-time companion file, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>
#include <string>

#include "BL_DataExchange.h"
#include "disk_full.h"
#include "file_test_support.h"
#include "xml_replay_inputs.h"
#include "xml_test_support.h"
#include "zvcrt/zv_test_access.h"

namespace {

using zvr_test::CTempFolderTest;
using zvr_test::ReadBytes;
using zvr_test::ToWideText;
using zvr_test::WriteBytes;
namespace fs = std::filesystem;

std::u16string ToU16(const CZV_WideText& text) {
    return std::u16string(text.c_str(), static_cast<size_t>(text.GetLength()));
}

class StoreTest : public CTempFolderTest {
protected:
    fs::path StorePath() const { return Path("ZarvoBriskenAddinSetting.xml"); }
    fs::path CompanionPath() const { return Path("ZarvoBriskenAddinSetting_CS.xml"); }
};

// --- the file on disk ----------------------------------------------------------

TEST_F(StoreTest, SettingsWrittenInTheAddinsOrderGiveTheExampleFile) {
    struct Row {
        const char* name;
        const char* order[3];   // keys in the order they are set
        std::string expected;
    };
    const Row rows[] = {
        // Bookmark, DocInfo, Link: the order the add-in writes its options in.
        {"add-in order", {"Bookmark", "DocInfo", "Link"},
         "<ZVCreatorData><Excel Bookmark=\"0\" DocInfo=\"1\" Link=\"1\"/>\r\n</ZVCreatorData>\r\n"},
        // Keys keep the order of their first setting.
        {"links first", {"Link", "Bookmark", "DocInfo"},
         "<ZVCreatorData><Excel Link=\"1\" Bookmark=\"0\" DocInfo=\"1\"/>\r\n</ZVCreatorData>\r\n"},
    };
    for (const Row& row : rows) {
        fs::remove(StorePath());
        CBL_DataExchange store;
        EXPECT_EQ(store.Load(ToWideText(StorePath())), 0) << row.name << ": no settings file yet";
        // Reading the options first, with their defaults, as at connection.
        EXPECT_EQ(store.GetInteger("Excel", "Bookmark", 0), 0) << row.name;
        EXPECT_EQ(store.GetInteger("Excel", "DocInfo", 1), 1) << row.name;
        EXPECT_EQ(store.GetInteger("Excel", "Link", 1), 1) << row.name;
        for (const char* key : row.order) {
            int32_t value = std::string(key) == "Bookmark" ? 0 : 1;
            EXPECT_EQ(store.SetInteger("Excel", key, value), 1) << row.name << " " << key;
        }
        ASSERT_EQ(store.Save(BL_SAVE_STORE_FILE), 1) << row.name;
        EXPECT_EQ(ReadBytes(StorePath()), row.expected) << row.name;
    }
}

TEST_F(StoreTest, ReadingOnlyThenSavingWritesAnEmptySection) {
    CBL_DataExchange store;
    EXPECT_EQ(store.Load(ToWideText(StorePath())), 0);
    EXPECT_EQ(store.GetInteger("Excel", "Bookmark", 0), 0);
    EXPECT_FALSE(fs::exists(StorePath())) << "a read writes nothing";
    ASSERT_EQ(store.Save(BL_SAVE_STORE_FILE), 1);
    EXPECT_EQ(ReadBytes(StorePath()), "<ZVCreatorData><Excel/>\r\n</ZVCreatorData>\r\n");
}

TEST_F(StoreTest, DocumentWithoutSectionsIsOneEmptyTag) {
    WriteBytes(StorePath(), "<Settings>\r\n   \r\n</Settings>");
    CBL_DataExchange store;
    ASSERT_EQ(store.Load(ToWideText(StorePath())), 1);
    ASSERT_EQ(store.Save(BL_SAVE_STORE_FILE), 1);
    EXPECT_EQ(ReadBytes(StorePath()), "<Settings/>\r\n") << "the root's name is kept, blank text dropped";
}

TEST_F(StoreTest, SavingReplacesALongerFileEntirely) {
    CBL_DataExchange store;
    EXPECT_EQ(store.Load(ToWideText(StorePath())), 0);
    EXPECT_EQ(store.SetInteger("Excel", "Link", 1), 1);
    // Another program wrote a longer file meanwhile: it is emptied, not overlaid.
    WriteBytes(StorePath(), "<ZVCreatorData><Excel Link=\"0\" Extra=\"" + std::string(500, 'x') +
                                "\"/></ZVCreatorData>");
    ASSERT_EQ(store.Save(BL_SAVE_STORE_FILE), 1);
    EXPECT_EQ(ReadBytes(StorePath()), "<ZVCreatorData><Excel Link=\"1\"/>\r\n</ZVCreatorData>\r\n");
}

// --- reading values --------------------------------------------------------------

TEST_F(StoreTest, ValuesOfAProfileWhateverItsRoot) {
    WriteBytes(StorePath(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "<PrinterProfile>\r\n"
               "  <General PDFA1B=\"1\" PDFVersion=\"\" OpenFile=\"17abc\" Overwrite=\"-3\" Junk=\"abc\"/>\r\n"
               "  <DocumentInfo DocTitle=\"Q3 &amp; Q4 \xE2\x82\xAC\" DocSubject=\"\"/>\r\n"
               "</PrinterProfile>\r\n");
    CBL_DataExchange store;
    ASSERT_EQ(store.Load(ToWideText(StorePath())), 1);
    struct IntegerRow {
        const char* name;
        const char* section;
        const char* key;
        int32_t defaultValue;
        int32_t expected;
    };
    const IntegerRow integers[] = {
        {"plain number", "General", "PDFA1B", 0, 1},
        // Present but empty: 0, not the default.
        {"empty text", "General", "PDFVersion", 17, 0},
        // Digits up to the first other character.
        {"digits then letters", "General", "OpenFile", 1, 17},
        {"negative", "General", "Overwrite", 0, -3},
        {"not a number", "General", "Junk", 5, 0},
        {"missing key", "General", "Missing", 42, 42},
        {"missing section", "Nowhere", "PDFA1B", -7, -7},
        // Names match exactly, case included.
        {"key of another case", "General", "pdfa1b", 9, 9},
    };
    for (const IntegerRow& row : integers)
        EXPECT_EQ(store.GetInteger(row.section, row.key, row.defaultValue), row.expected) << row.name;

    struct TextRow {
        const char* name;
        const char* section;
        const char* key;
        std::u16string expected;   // with the default "dflt"
    };
    const TextRow texts[] = {
        {"text with a reference and a euro sign", "DocumentInfo", "DocTitle", u"Q3 & Q4 \u20AC"},
        // Present but empty: the default.
        {"empty text", "DocumentInfo", "DocSubject", u"dflt"},
        {"missing key", "DocumentInfo", "DocAuthor", u"dflt"},
        {"missing section", "Elsewhere", "DocTitle", u"dflt"},
        {"number read as text", "General", "OpenFile", u"17abc"},
    };
    for (const TextRow& row : texts)
        EXPECT_EQ(ToU16(store.GetString(row.section, row.key, CZV_WideText(u"dflt"))), row.expected) << row.name;
    CZV_ByteSpan tag = CZV_TestAccess::Root(store)->GetTag();
    EXPECT_EQ(std::string(tag.m_pData, tag.m_nLength), "PrinterProfile") << "the loaded root keeps its name";
}

TEST_F(StoreTest, SectionsAreFoundWithAnyPrefixAndMadeOnce) {
    WriteBytes(StorePath(), "<R><p:Excel Link=\"0\"/></R>");
    CBL_DataExchange store;
    ASSERT_EQ(store.Load(ToWideText(StorePath())), 1);
    EXPECT_EQ(store.GetInteger("Excel", "Link", 1), 0) << "the prefixed section is the section";
    CXML_ElementNode* made = store.Section("General");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(store.Section("General"), made);
    EXPECT_EQ(CZV_TestAccess::Root(store)->CountChildren(), 2);
    EXPECT_EQ(CZV_TestAccess::Root(store)->GetElement(1), made) << "a new section goes last";
}

// --- setting values --------------------------------------------------------------

TEST_F(StoreTest, SetIntegerKeepsPlacesAndAppendsNewKeys) {
    WriteBytes(StorePath(), "<R><S a=\"1\" b=\"2\" c=\"3\"/><T/></R>");
    CBL_DataExchange store;
    ASSERT_EQ(store.Load(ToWideText(StorePath())), 1);
    EXPECT_EQ(store.SetInteger("S", "b", 20), 1);
    EXPECT_EQ(store.SetInteger("S", "d", -5), 1);
    EXPECT_EQ(store.SetInteger("T", "min", INT32_MIN), 1);
    EXPECT_EQ(store.SetInteger("T", "max", INT32_MAX), 1);
    EXPECT_EQ(store.GetInteger("T", "min", 0), INT32_MIN);
    EXPECT_EQ(store.GetInteger("T", "max", 0), INT32_MAX);
    ASSERT_EQ(store.Save(BL_SAVE_STORE_FILE), 1);
    EXPECT_EQ(ReadBytes(StorePath()),
              "<R><S a=\"1\" b=\"20\" c=\"3\" d=\"-5\"/>\r\n<T min=\"-2147483648\" max=\"2147483647\"/>\r\n</R>\r\n");
}

// --- loading -----------------------------------------------------------------------

TEST_F(StoreTest, SecondLoadOfTheSamePathKeepsTheDocument) {
    WriteBytes(StorePath(), "<R><Excel Link=\"0\"/></R>");
    CBL_DataExchange store;
    ASSERT_EQ(store.Load(ToWideText(StorePath())), 1);
    WriteBytes(StorePath(), "<R><Excel Link=\"1\"/></R>");
    EXPECT_EQ(store.Load(ToWideText(StorePath())), 1);
    EXPECT_EQ(store.GetInteger("Excel", "Link", 7), 0) << "the file must not be read again";
    // Another path is read.
    fs::path other = Path("Other.xml");
    WriteBytes(other, "<R><Excel Link=\"5\"/></R>");
    EXPECT_EQ(store.Load(ToWideText(other)), 1);
    EXPECT_EQ(store.GetInteger("Excel", "Link", 7), 5);
    EXPECT_EQ(ToU16(CZV_TestAccess::CompanionPath(store)), CompanionPath().u16string())
        << "the companion path is kept from the first load";
}

TEST_F(StoreTest, FailedLoadIsRetriedOnTheSamePath) {
    CBL_DataExchange store;
    EXPECT_EQ(store.Load(ToWideText(StorePath())), 0);
    EXPECT_EQ(CZV_TestAccess::Root(store), nullptr);
    WriteBytes(StorePath(), "<R><Excel Link=\"0\"/></R>");
    EXPECT_EQ(store.Load(ToWideText(StorePath())), 1) << "no document was loaded, so the file is read";
    EXPECT_EQ(store.GetInteger("Excel", "Link", 7), 0);
}

TEST_F(StoreTest, FilesWithoutAnElementLoadNothing) {
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"empty file", ""},
        {"text only", "no markup here"},
        {"declaration only", "<?xml version=\"1.0\"?>"},
        {"comment only", "<!-- nothing -->"},
    };
    for (const Row& row : rows) {
        WriteBytes(StorePath(), row.bytes);
        CBL_DataExchange store;
        EXPECT_EQ(store.Load(ToWideText(StorePath())), 0) << row.name;
        EXPECT_EQ(store.GetInteger("Excel", "Link", 3), 3) << row.name;
        ASSERT_NE(CZV_TestAccess::Root(store), nullptr) << row.name << ": the first read builds a new document";
        CZV_ByteSpan tag = CZV_TestAccess::Root(store)->GetTag();
        EXPECT_EQ(std::string(tag.m_pData, tag.m_nLength), "ZVCreatorData") << row.name;
    }
}

TEST_F(StoreTest, CompanionPaths) {
    struct Row {
        const char* name;
        std::u16string fileName;         // in the test's folder; empty: no path at all
        std::u16string expectedEnding;
    };
    const Row rows[] = {
        {"settings file", u"ZarvoBriskenAddinSetting.xml", u"ZarvoBriskenAddinSetting_CS.xml"},
        // The last four characters go, whatever they are.
        {"other extension", u"profile.dat", u"profile_CS.xml"},
        {"short name", u"a.x", u"_CS.xml"},
    };
    for (const Row& row : rows) {
        std::u16string full = (m_folder / fs::path(row.fileName)).u16string();
        CBL_DataExchange store;
        store.Load(CZV_WideText(full.c_str(), static_cast<int32_t>(full.size())));
        std::u16string companion = ToU16(CZV_TestAccess::CompanionPath(store));
        EXPECT_EQ(companion, full.substr(0, full.size() - 4) + u"_CS.xml") << row.name;
        ASSERT_GE(companion.size(), row.expectedEnding.size()) << row.name;
        EXPECT_EQ(companion.substr(companion.size() - row.expectedEnding.size()), row.expectedEnding) << row.name;
    }
    // No store path, no companion: nothing in the current folder is probed or deleted.
    CBL_DataExchange store;
    EXPECT_EQ(store.Load(CZV_WideText()), 0);
    EXPECT_TRUE(CZV_TestAccess::CompanionPath(store).IsEmpty());
    EXPECT_EQ(store.Save(BL_SAVE_COMPANION), 0);
}

// --- the companion file --------------------------------------------------------------

TEST_F(StoreTest, CompanionIsReadOnceInsteadOfTheStoreFile) {
    WriteBytes(StorePath(), "<ZVCreatorData><Excel Link=\"0\"/></ZVCreatorData>");
    WriteBytes(CompanionPath(), "<ZVCreatorData><Excel Link=\"1\"/></ZVCreatorData>");
    {
        CBL_DataExchange store;
        EXPECT_EQ(store.Load(ToWideText(StorePath())), 1);
        EXPECT_EQ(store.GetInteger("Excel", "Link", 7), 1) << "the companion's value";
        EXPECT_TRUE(store.LoadedCompanion());
        EXPECT_FALSE(fs::exists(CompanionPath())) << "the companion is deleted after reading";
        EXPECT_EQ(ReadBytes(StorePath()), "<ZVCreatorData><Excel Link=\"0\"/></ZVCreatorData>");
        // The same path again reads nothing: what was read stays told.
        EXPECT_EQ(store.Load(ToWideText(StorePath())), 1);
        EXPECT_TRUE(store.LoadedCompanion());
    }
    CBL_DataExchange second;
    EXPECT_FALSE(second.LoadedCompanion());
    EXPECT_EQ(second.Load(ToWideText(StorePath())), 1);
    EXPECT_EQ(second.GetInteger("Excel", "Link", 7), 0) << "the next store reads the store file";
    EXPECT_FALSE(second.LoadedCompanion());
}

TEST_F(StoreTest, UnreadableCompanionIsDeletedAndTheStoreFileNotTried) {
    const std::string storeBytes = "<ZVCreatorData><Excel Link=\"0\"/></ZVCreatorData>";
    WriteBytes(StorePath(), storeBytes);
    WriteBytes(CompanionPath(), "not a document");
    CBL_DataExchange store;
    EXPECT_EQ(store.Load(ToWideText(StorePath())), 0);
    EXPECT_TRUE(store.LoadedCompanion()) << "read, though it gave no document";
    EXPECT_FALSE(fs::exists(CompanionPath()));
    EXPECT_EQ(store.GetInteger("Excel", "Link", 7), 7) << "the store file is not read instead";
    EXPECT_EQ(ReadBytes(StorePath()), storeBytes);
}

TEST_F(StoreTest, SavingToTheCompanionLeavesTheStoreFile) {
    const std::string storeBytes = "<ZVCreatorData><Excel Link=\"0\"/>\r\n</ZVCreatorData>\r\n";
    WriteBytes(StorePath(), storeBytes);
    {
        CBL_DataExchange store;
        ASSERT_EQ(store.Load(ToWideText(StorePath())), 1);
        EXPECT_EQ(store.SetInteger("Excel", "Link", 1), 1);
        for (int mode : {BL_SAVE_COMPANION, 0, -1}) {
            fs::remove(CompanionPath());
            ASSERT_EQ(store.Save(mode), 1) << "mode " << mode;
            EXPECT_EQ(ReadBytes(CompanionPath()), "<ZVCreatorData><Excel Link=\"1\"/>\r\n</ZVCreatorData>\r\n")
                << "mode " << mode;
            EXPECT_EQ(ReadBytes(StorePath()), storeBytes) << "mode " << mode;
        }
    }
    CBL_DataExchange next;
    EXPECT_EQ(next.Load(ToWideText(StorePath())), 1);
    EXPECT_EQ(next.GetInteger("Excel", "Link", 7), 1);
    EXPECT_FALSE(fs::exists(CompanionPath()));
}

TEST_F(StoreTest, CompanionIsClosedBeforeItIsDeleted) {
    // The probe and the read stream must both have let go of the file, or
    // the deletion fails where open files cannot be deleted.
    WriteBytes(CompanionPath(), "<ZVCreatorData><Excel Link=\"1\"/></ZVCreatorData>");
    CBL_DataExchange store;
    EXPECT_EQ(store.Load(ToWideText(StorePath())), 1);
    EXPECT_FALSE(fs::exists(CompanionPath()));
    EXPECT_EQ(store.GetInteger("Excel", "Link", 7), 1);
}

// --- failures ----------------------------------------------------------------------

TEST_F(StoreTest, SaveFailures) {
    CBL_DataExchange empty;
    EXPECT_EQ(empty.Save(BL_SAVE_STORE_FILE), 0) << "no document";
    EXPECT_EQ(empty.Save(BL_SAVE_COMPANION), 0) << "no document";

    CBL_DataExchange noPath;
    EXPECT_EQ(noPath.SetInteger("Excel", "Link", 1), 1);
    EXPECT_EQ(noPath.Save(BL_SAVE_STORE_FILE), 0) << "no path";
    EXPECT_EQ(noPath.Save(BL_SAVE_COMPANION), 0) << "no companion path";

    // The store creates no folders.
    fs::path missingFolder = Path("missing") / "ZarvoBriskenAddinSetting.xml";
    CBL_DataExchange store;
    EXPECT_EQ(store.Load(ToWideText(missingFolder)), 0);
    EXPECT_EQ(store.SetInteger("Excel", "Link", 0), 1);
    EXPECT_EQ(store.Save(BL_SAVE_STORE_FILE), 0);
    EXPECT_FALSE(fs::exists(Path("missing")));
    EXPECT_EQ(store.GetInteger("Excel", "Link", 7), 0) << "the document stays in memory";
}

TEST_F(StoreTest, FileThatTakesNoBytesIsNotSaved) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a device that refuses every write (/dev/full), which Windows has not";
#else
    // Every write to this device fails as on a full disk.
    CBL_DataExchange store;
    store.Load(CZV_WideText(u"/dev/full"));
    EXPECT_EQ(store.SetInteger("Excel", "Link", 1), 1);
    EXPECT_EQ(store.Save(BL_SAVE_STORE_FILE), 0) << "a write that failed is reported";
    EXPECT_EQ(store.GetInteger("Excel", "Link", 7), 1) << "the document stays in memory";
#endif
}

// The names of the files in the test's folder, sorted.
std::string FolderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names)
        listing += (listing.empty() ? "" : " ") + name;
    return listing;
}

TEST_F(StoreTest, FullDiskLeavesTheOldFileWhole) {
    const std::string storeBytes = "<ZVCreatorData><Excel Link=\"0\" DocInfo=\"1\"/>\r\n</ZVCreatorData>\r\n";
    const std::string companionBytes = "<ZVCreatorData><Excel Link=\"1\"/>\r\n</ZVCreatorData>\r\n";
    const std::string longText(6000, 'x');
    const std::string expected = "<ZVCreatorData><Excel Link=\"0\" DocInfo=\"1\" Bookmark=\"1\"/>\r\n<General Title=\"" +
                                 longText + "\"/>\r\n</ZVCreatorData>\r\n";
    struct Row {
        const char* name;
        int mode;
        int64_t room;   // bytes the disk takes before it is full; below 0: counted from the document's end
    };
    const Row rows[] = {
        // The document is cut inside the long value, far past the old file's size.
        {"store file, cut in the long value", BL_SAVE_STORE_FILE, 1024},
        // Nothing at all fits.
        {"store file, nothing written", BL_SAVE_STORE_FILE, 0},
        // One byte short of the whole document.
        {"store file, last byte missing", BL_SAVE_STORE_FILE, -1},
        {"companion file, cut", BL_SAVE_COMPANION, 1024},
    };
    for (const Row& row : rows) {
        const uint64_t room = row.room >= 0 ? static_cast<uint64_t>(row.room) : expected.size() + row.room;
        WriteBytes(StorePath(), storeBytes);
        CBL_DataExchange store;
        // A store that read the companion deletes it: write it after the load.
        ASSERT_EQ(store.Load(ToWideText(StorePath())), 1) << row.name;
        WriteBytes(CompanionPath(), companionBytes);
        const std::string before = FolderListing(m_folder);
        EXPECT_EQ(store.SetInteger("Excel", "Bookmark", 1), 1) << row.name;
        CXML_ElementNode* general = store.Section("General");
        ASSERT_NE(general, nullptr) << row.name;
        general->SetAttribute("Title", CZV_WideText(std::u16string(longText.begin(), longText.end()).c_str()));
        int saved = -1;
        {
            zvr_test::CDiskFull full(room);
            ASSERT_TRUE(full.Armed()) << row.name;
            saved = store.Save(row.mode);
        }
        EXPECT_EQ(saved, 0) << row.name << ": a document the disk did not take is not saved";
        EXPECT_EQ(ReadBytes(StorePath()), storeBytes) << row.name << ": the old store file is whole";
        EXPECT_EQ(ReadBytes(CompanionPath()), companionBytes) << row.name << ": the old companion is whole";
        EXPECT_EQ(FolderListing(m_folder), before) << row.name << ": nothing is left beside them";
        // With room again the same store saves the whole document.
        ASSERT_EQ(store.Save(row.mode), 1) << row.name;
        EXPECT_EQ(ReadBytes(row.mode == BL_SAVE_STORE_FILE ? StorePath() : CompanionPath()), expected) << row.name;
        EXPECT_EQ(FolderListing(m_folder), before) << row.name << ": the new file took the old one's place";
        fs::remove(CompanionPath());
    }
}

TEST_F(StoreTest, SaveReplacesTheFileAndKeepsNothingElse) {
    struct Row {
        const char* name;
        bool existing;   // a store file is there before the save
    };
    const Row rows[] = {
        {"new file", false},
        {"replaced file", true},
    };
    for (const Row& row : rows) {
        fs::remove(StorePath());
        if (row.existing)
            WriteBytes(StorePath(), "<R><Excel Link=\"0\" Extra=\"" + std::string(300, 'y') + "\"/></R>");
        CBL_DataExchange store;
        EXPECT_EQ(store.Load(ToWideText(StorePath())), row.existing ? 1 : 0) << row.name;
        EXPECT_EQ(store.SetInteger("Excel", "Link", 1), 1) << row.name;
        ASSERT_EQ(store.Save(BL_SAVE_STORE_FILE), 1) << row.name;
        EXPECT_EQ(ReadBytes(StorePath()), row.existing
                                              ? "<R><Excel Link=\"1\" Extra=\"" + std::string(300, 'y') + "\"/>\r\n</R>\r\n"
                                              : "<ZVCreatorData><Excel Link=\"1\"/>\r\n</ZVCreatorData>\r\n")
            << row.name;
        EXPECT_EQ(FolderListing(m_folder), "ZarvoBriskenAddinSetting.xml") << row.name;
        EXPECT_FALSE(zvr_test::IsHeldOpen(StorePath())) << row.name;
    }
}

// What the store fuzz target checks, on real files: every seed and kept
// finding loads as a store file, takes a value, saves to exactly the writer's
// form of its document with nothing left beside it, and loads again.
TEST_F(StoreTest, FuzzInputsLoadChangeSaveAndReload) {
    int replayed = 0;
    for (const CXmlReplayInput* input = g_XmlReplayInputs; input->m_pName; ++input, ++replayed) {
        const std::string bytes(reinterpret_cast<const char*>(input->m_pData), input->m_nSize);
        const int32_t value = bytes.empty() ? 7 : static_cast<unsigned char>(bytes[0]) - 128;
        WriteBytes(StorePath(), bytes);
        bool readsBack = false;
        {
            CBL_DataExchange store;
            store.Load(ToWideText(StorePath()));
            EXPECT_EQ(store.SetInteger("Excel", "Link", value), 1) << input->m_pName;
            ASSERT_EQ(store.Save(BL_SAVE_STORE_FILE), 1) << input->m_pName;
            EXPECT_EQ(ReadBytes(StorePath()), WriteTree(CZV_TestAccess::Root(store))) << input->m_pName;
            EXPECT_EQ(FolderListing(m_folder), "ZarvoBriskenAddinSetting.xml") << input->m_pName;
            readsBack = ReadsBackAsWritten(CZV_TestAccess::Root(store));
        }
        if (!readsBack)
            continue;   // names the written form cannot express
        CBL_DataExchange again;
        EXPECT_EQ(again.Load(ToWideText(StorePath())), 1) << input->m_pName;
        EXPECT_EQ(again.GetInteger("Excel", "Link", -1000), value) << input->m_pName;
    }
    EXPECT_GT(replayed, 0) << "the seed corpus was not compiled in";
}

TEST_F(StoreTest, OutOfMemoryGivesDefaultsAndReportsUnsetValues) {
    int failures = 0;
    for (int32_t n = 1; n <= 40; ++n) {
        CBL_DataExchange store;
        CTestHeap::FailAllocationAfter(n);
        int set = store.SetInteger("Excel", "Link", 5);
        CTestHeap::FailAllocationAfter(0);
        if (set == 1) {
            EXPECT_EQ(store.GetInteger("Excel", "Link", -1), 5) << "allocation " << n;
            break;
        }
        ++failures;
        EXPECT_EQ(store.GetInteger("Excel", "Link", -1), -1) << "allocation " << n << " failed: reported unset";
    }
    EXPECT_GE(failures, 3) << "root, section and value each allocate";

    // Reads give their defaults when not even the document can be made.
    const CZV_WideText defaultText(u"dflt");
    CBL_DataExchange forInteger, forText;
    CTestHeap::FailAllocationAfter(1);
    int32_t read = forInteger.GetInteger("Excel", "Bookmark", 9);
    CTestHeap::FailAllocationAfter(1);
    CZV_WideText text = forText.GetString("Excel", "DocTitle", defaultText);
    CTestHeap::FailAllocationAfter(0);
    EXPECT_EQ(read, 9);
    EXPECT_EQ(ToU16(text), u"dflt");
    EXPECT_EQ(CZV_TestAccess::Root(forInteger), nullptr);
}

}  // namespace
