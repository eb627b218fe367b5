// Pages kept for reuse after their tree is freed: while the runtime heap is
// installed a parse takes them, and a tree built on them is the tree a parse
// on fresh memory builds; with any other heap installed none is handed out.
#include "xml_test_support.h"
#include "zv_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the test with the runtime heap installed instead of the counting one,
// so that freed pages are kept; the counting heap comes back afterwards.
class XmlKeptPages : public ::testing::Test {
protected:
    void SetUp() override { m_pBefore = ZV_SetHeapFunctions(ZV_RuntimeHeapFunctions()); }
    void TearDown() override {
        ZV_ReleaseKeptPages();
        ZV_SetHeapFunctions(m_pBefore);
    }
    const CZV_HeapFunctions* m_pBefore = nullptr;
};

// Enough attributes and texts to fill several pages.
std::string Document(int records, const char* word) {
    std::string doc = "<Records>";
    for (int i = 0; i < records; ++i)
        doc += "<Record id='" + std::to_string(i) + "' text='" + word + " " + std::to_string(i * 7) + "'>" + word +
               "</Record>";
    return doc + "</Records>";
}

std::string DumpOfParse(const std::string& doc) {
    ElementPtr root(CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size())));
    return DumpTree(root.get());
}

TEST_F(XmlKeptPages, TreesOnReusedPagesAreTheTreesOnFreshOnes) {
    const std::string docs[] = {Document(3000, "alpha"), Document(1000, "b\xC3\xA9ta"), Document(5000, "gamma")};
    std::vector<std::string> fresh;
    for (const std::string& doc : docs) {
        fresh.push_back(DumpOfParse(doc));
        ZV_ReleaseKeptPages();
    }
    // Each parse takes pages the one before gave back, while an older tree
    // stays alive on pages of its own: a page in use is never handed out.
    ElementPtr alive(CXML_ParseBuffer(docs[0].data(), static_cast<uint32_t>(docs[0].size())));
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(DumpOfParse(docs[i]), fresh[i]) << "document " << i << ", round " << round;
        EXPECT_EQ(DumpTree(alive.get()), fresh[0]) << "round " << round;
    }
    // A value that outlives its tree keeps its page from being handed out.
    CZV_WideText kept;
    {
        ElementPtr root(CXML_ParseBuffer(docs[1].data(), static_cast<uint32_t>(docs[1].size())));
        ASSERT_TRUE(root && root->GetElement(0));
        kept = root->GetElement(0)->GetAttribute("text");
    }
    const std::u16string expected = u"b\u00E9ta 0";
    EXPECT_EQ(DumpOfParse(docs[2]), fresh[2]);
    EXPECT_EQ(std::u16string(kept.c_str(), static_cast<size_t>(kept.GetLength())), expected);
}

TEST_F(XmlKeptPages, NoKeptPageIsHandedOutWhileAnotherHeapIsInstalled) {
    const std::string doc = Document(2000, "delta");
    ZV_SetHeapFunctions(m_pBefore);
    const int64_t before = CTestHeap::AllocationCount();
    const std::string dump = DumpOfParse(doc);
    const int64_t allocations = CTestHeap::AllocationCount() - before;

    ZV_SetHeapFunctions(ZV_RuntimeHeapFunctions());
    EXPECT_EQ(DumpOfParse(doc), dump);   // its pages are kept now
    ZV_SetHeapFunctions(m_pBefore);
    const int64_t again = CTestHeap::AllocationCount();
    EXPECT_EQ(DumpOfParse(doc), dump);
    EXPECT_EQ(CTestHeap::AllocationCount() - again, allocations) << "every page was asked of the counting heap";
    ZV_SetHeapFunctions(ZV_RuntimeHeapFunctions());
}

}  // namespace
