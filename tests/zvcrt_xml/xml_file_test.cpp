// The parser and the writer over real files through the runtime's file streams.
#include "xml_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

CZV_WideText WidePath(const fs::path& path) {
    const std::u16string units = path.u16string();
    return CZV_WideText(units.data(), static_cast<int32_t>(units.size()));
}

// A folder of the test's own below the temporary folder, removed afterwards.
class XmlFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        m_folder = fs::temp_directory_path() / ("zvr-xml-test-" + std::to_string(random()));
        ASSERT_TRUE(fs::create_directories(m_folder));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    std::string ReadBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path m_folder;
};

TEST_F(XmlFiles, WrittenFileHoldsTheExactBytesAndParsesBack) {
    const std::string doc =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<ZVCreatorData>\r\n  <Excel Bookmark=\"0\" DocInfo=\"1\"/>\r\n"
        "  <General Title=\"A &amp; B \xC3\x9C\"/>\r\n</ZVCreatorData>\r\n";
    const fs::path input = m_folder / "input.xml";
    std::ofstream(input, std::ios::binary) << doc;

    IZV_FileRead* read = ZV_OpenFileRead(WidePath(input));
    ASSERT_NE(read, nullptr);
    CXML_ElementNode* root = CXML_ParseStream(read, 7);
    read->Release();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(DumpTree(root), "(|ZVCreatorData (|Excel @|Bookmark=\"0\" @|DocInfo=\"1\") "
                              "(|General @|Title=\"A & B \\u00DC\"))");

    const fs::path output = m_folder / "output.xml";
    IZV_FileWrite* write = ZV_OpenFileWrite(WidePath(output));
    ASSERT_NE(write, nullptr);
    EXPECT_TRUE(root->OutputStream(write));
    write->Release();
    root->Destroy();
    // No declaration, no byte-order mark, no indentation, CR LF after every element.
    EXPECT_EQ(ReadBytes(output), "<ZVCreatorData><Excel Bookmark=\"0\" DocInfo=\"1\"/>\r\n"
                                 "<General Title=\"A &amp; B \xC3\x9C\"/>\r\n</ZVCreatorData>\r\n");

    IZV_FileRead* again = ZV_OpenFileRead(WidePath(output));
    ASSERT_NE(again, nullptr);
    CXML_ElementNode* back = CXML_ParseStream(again);
    again->Release();
    EXPECT_EQ(DumpTree(back), "(|ZVCreatorData (|Excel @|Bookmark=\"0\" @|DocInfo=\"1\") "
                              "(|General @|Title=\"A & B \\u00DC\"))");
    if (back)
        back->Destroy();
}

TEST_F(XmlFiles, EmptyFileGivesNoElement) {
    const fs::path empty = m_folder / "empty.xml";
    std::ofstream(empty, std::ios::binary).flush();
    IZV_FileRead* read = ZV_OpenFileRead(WidePath(empty));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(CXML_ParseStream(read), nullptr);
    read->Release();
}

}  // namespace
