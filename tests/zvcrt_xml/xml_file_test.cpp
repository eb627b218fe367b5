// The parser and the writer over real files through the runtime's file streams.
#include "file_test_support.h"
#include "xml_test_support.h"
#include "zvcrt/zv_test_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using zvr_test::ReadBytes;
using zvr_test::ToWideText;
namespace fs = zvr_test::fs;

// Round-trips XML through real files in a temporary folder: text goes to disk, is parsed into a
// tree, written out and parsed again. The test code releases every stream it opens and destroys
// the trees it gets. A second case pins what a file of zero bytes gives.
class XmlFiles : public zvr_test::CTempFolderTest {};

TEST_F(XmlFiles, WrittenFileHoldsTheExactBytesAndParsesBack) {
    const std::string doc =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<ZVCreatorData>\r\n  <Excel Bookmark=\"0\" DocInfo=\"1\"/>\r\n"
        "  <General Title=\"A &amp; B \xC3\x9C\"/>\r\n</ZVCreatorData>\r\n";
    const fs::path input = m_folder / "input.xml";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the reader opens the file.
    std::ofstream(input, std::ios::binary) << doc;

    IZV_FileRead* read = ZV_OpenFileRead(ToWideText(input));
    ASSERT_NE(read, nullptr);
    CXML_ElementNode* root = CXML_ParseStream(read, 7);
    // Released ahead of the assertion, which would otherwise return and leak the reader; the tree
    // is still used afterwards.
    read->Release();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(DumpTree(root), "(|ZVCreatorData (|Excel @|Bookmark=\"0\" @|DocInfo=\"1\") "
                              "(|General @|Title=\"A & B \\u00DC\"))");

    const fs::path output = m_folder / "output.xml";
    IZV_FileWrite* write = ZV_OpenFileWrite(ToWideText(output));
    ASSERT_NE(write, nullptr);
    EXPECT_TRUE(root->OutputStream(write));
    // The writer is let go before the output is read back.
    write->Release();
    root->Destroy();
    // No declaration, no byte-order mark, no indentation, CR LF after every element.
    EXPECT_EQ(ReadBytes(output), "<ZVCreatorData><Excel Bookmark=\"0\" DocInfo=\"1\"/>\r\n"
                                 "<General Title=\"A &amp; B \xC3\x9C\"/>\r\n</ZVCreatorData>\r\n");

    IZV_FileRead* again = ZV_OpenFileRead(ToWideText(output));
    ASSERT_NE(again, nullptr);
    CXML_ElementNode* back = CXML_ParseStream(again);
    again->Release();
    EXPECT_EQ(DumpTree(back), "(|ZVCreatorData (|Excel @|Bookmark=\"0\" @|DocInfo=\"1\") "
                              "(|General @|Title=\"A & B \\u00DC\"))");
    // The expectation above doesn't stop the test, so a failed parse arrives here as null.
    if (back)
        back->Destroy();
}

TEST_F(XmlFiles, EmptyFileGivesNoElement) {
    const fs::path empty = m_folder / "empty.xml";
    std::ofstream(empty, std::ios::binary).flush();
    IZV_FileRead* read = ZV_OpenFileRead(ToWideText(empty));
    // An empty file still opens; only the parse gives null.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(CXML_ParseStream(read), nullptr);
    read->Release();
}

}  // namespace
