// Allocation failure at every step, and documents nested a million deep.
#include "xml_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

int64_t AllocationsOf(const std::string& doc) {
    const int64_t before = CTestHeap::AllocationCount();
    ElementPtr root(CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size())));
    EXPECT_TRUE(root);
    return CTestHeap::AllocationCount() - before;
}

TEST(XmlLimits, EachFailedAllocationLeavesOnlyItsPartOut) {
    const CFailAllocation noneOnceDone(0);   // however the test ends
    // The white space after c goes with it when c is left out.
    const std::string doc = "<r a='1'><c/>\x0C\n t</r>";
    struct Outcome {
        const char* name;
        const char* dump;
    } outcomes[] = {
        {"none (root)", "none"},
        {"attribute left out", "(|r (|c) \"t\")"},
        {"child element left out", "(|r @|a=\"1\" \"t\")"},
        {"text left out", "(|r @|a=\"1\" (|c))"},
        {"nothing lost", "(|r @|a=\"1\" (|c) \"t\")"},
    };
    std::set<std::string> seen;
    const int64_t count = AllocationsOf(doc);
    ASSERT_GT(count, 4);
    for (int64_t k = 1; k <= count + 1; ++k) {
        for (uint32_t blockSize : {0u, 1u}) {
            CTestHeap::FailAllocationAfter(static_cast<int32_t>(k));
            CXML_ElementNode* root = blockSize ? ParseThroughStream(doc, blockSize)
                                               : CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size()));
            CTestHeap::FailAllocationAfter(0);
            const std::string dump = DumpTree(root);
            if (root)
                root->Destroy();
            bool allowed = false;
            for (const Outcome& o : outcomes)
                if (dump == o.dump) {
                    allowed = true;
                    seen.insert(o.name);
                }
            EXPECT_TRUE(allowed) << "allocation " << k << " failed (blocks " << blockSize << "): " << dump;
        }
    }
    for (const Outcome& o : outcomes)
        EXPECT_TRUE(seen.count(o.name)) << "no failed allocation gave: " << o.name;
}

// The attributes of a one-element tree, as written.
std::vector<std::string> AttributesOf(const CXML_ElementNode* e) {
    std::vector<std::string> out;
    for (int32_t i = 0; e && i < e->CountAttributes(); ++i) {
        const CXML_Attribute* a = e->GetAttributeAt(i);
        std::string value;
        for (int32_t u = 0; u < a->m_value.GetLength(); ++u)
            value += std::to_string(a->m_value[u]) + ",";
        out.push_back(std::string(a->m_prefix.c_str()) + "|" + a->m_name.c_str() + "=" + value);
    }
    return out;
}

// What a parse short of memory kept of one element's attributes is a part of
// what a parse with memory gives, in its order.
void ExpectPartInOrder(const std::vector<std::string>& all, const CXML_ElementNode* partial, const std::string& what) {
    size_t at = 0;
    for (const std::string& a : AttributesOf(partial)) {
        while (at < all.size() && all[at] != a)
            ++at;
        EXPECT_LT(at, all.size()) << what << " and gave " << a.substr(0, a.find('=')) << " in "
                                  << DumpTree(partial).substr(0, 300);
        ++at;
    }
}

TEST(XmlLimits, AttributeLeftOutForLackOfMemoryIsStillReplacedByItsName) {
    const CFailAllocation noneOnceDone(0);   // however the test ends
    struct Row {
        const char* name;
        std::string doc;
    };
    std::string many = "<a";
    for (int i = 0; i < 40; ++i)
        many += " k" + std::to_string(i) + "='" + std::to_string(i) + "'";
    // Past the point where a tag's attributes are placed together at its
    // end, with repeats throughout: its names and values need new pages there.
    std::string longTag = "<a";
    for (int i = 0; i < 3000; ++i) {
        const char p = "p-q-"[i % 4];
        longTag += std::string(" ") + (p == '-' ? "" : std::string(1, p) + ":") + "k" +
                   std::to_string((static_cast<unsigned>(i) * 7919u) % 1500u) + "='" + std::to_string(i) + "'";
    }
    const Row rows[] = {
        // p:x, then x replacing it, then p:x replacing it again: one attribute.
        {"prefixed, plain, prefixed", "<a p:x='0' x='1' p:x='2'/>"},
        // Found by the fuzzer: the same three settings on an element named ":".
        {"fuzz finding", "<: _:c=c=_:c='>"},
        {"plain, prefixed, plain", "<a x='0' p:x='1' x='2' p:x='3'/>"},
        // Past the point where the names of a tag are indexed.
        {"many attributes before", many + " p:x='0' x='1' q:x='2' p:x='3' x='4' k3='33'/>"},
        {"a long tag", longTag + " p:k3='3' k3='33' q:k1499='99'/>"},
    };
    for (const Row& row : rows) {
        ElementPtr full(CXML_ParseBuffer(row.doc.data(), static_cast<uint32_t>(row.doc.size())));
        ASSERT_TRUE(full) << row.name;
        const std::vector<std::string> all = AttributesOf(full.get());
        const int64_t count = AllocationsOf(row.doc);
        for (int64_t k = 1; k <= count; ++k) {
            for (uint32_t blockSize : {0u, 1u, 4u}) {
                CTestHeap::FailAllocationAfter(static_cast<int32_t>(k));
                ElementPtr partial(blockSize ? ParseThroughStream(row.doc, blockSize)
                                             : CXML_ParseBuffer(row.doc.data(), static_cast<uint32_t>(row.doc.size())));
                CTestHeap::FailAllocationAfter(0);
                ExpectPartInOrder(all, partial.get(),
                                  std::string(row.name) + ": allocation " + std::to_string(k) + " failed (blocks " +
                                      std::to_string(blockSize) + ")");
            }
        }
    }
}

// A value with UTF-8 letters whose reference runs past its quote, its buffer
// falling on a new page of the parse for some length of what comes before:
// when that page cannot be had, the parse still goes on after the same byte
// as with memory (w, inside the reference, never becomes an attribute).
TEST(XmlLimits, AValueShortOfMemoryEndsWhereItWouldWithMemory) {
    const CFailAllocation noneOnceDone(0);   // however the test ends
    for (int fillers = 24; fillers <= 40; ++fillers) {
        std::string doc = "<a";
        for (int i = 0; i < fillers; ++i)
            doc += " f" + std::to_string(i) + "='" + std::string(1000, 'x') + "'";
        doc += " v='\xC3\xA9" + std::string(2000, 'y') + "&lt' w='1;' z='2'/>";
        ElementPtr full(CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size())));
        ASSERT_TRUE(full);
        const std::vector<std::string> all = AttributesOf(full.get());
        ASSERT_EQ(all.size(), static_cast<size_t>(fillers + 2));
        const int64_t count = AllocationsOf(doc);
        for (int64_t k = 1; k <= count; ++k) {
            CTestHeap::FailAllocationAfter(static_cast<int32_t>(k));
            ElementPtr partial(CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size())));
            CTestHeap::FailAllocationAfter(0);
            ExpectPartInOrder(all, partial.get(),
                              std::to_string(fillers) + " fillers: allocation " + std::to_string(k) + " failed");
        }
    }
}

// The children of the root, each as DumpTree writes it.
std::vector<std::string> ChildrenOf(const CXML_ElementNode* e) {
    std::vector<std::string> out;
    for (int32_t i = 0; e && i < e->CountChildren(); ++i) {
        if (const CXML_ElementNode* child = e->GetElement(i))
            out.push_back(DumpTree(child));
        else
            out.push_back("text " + std::to_string(e->GetText(i)->m_text.GetLength()));
    }
    return out;
}

TEST(XmlLimits, ManyChildrenShortOfMemoryLoseOneAndKeepTheOthersInOrder) {
    const CFailAllocation noneOnceDone(0);   // however the test ends
    // Children and texts by the hundred, a child with content among them.
    std::string doc = "<r>";
    for (int i = 0; i < 150; ++i) {
        doc += "<c i='" + std::to_string(i) + "'/>";
        if (i % 7 == 3)
            doc += "t" + std::to_string(i);
        if (i == 90)
            doc += "<d><c i='d'/>u</d>";
    }
    doc += "</r>";
    ElementPtr full(CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size())));
    const std::vector<std::string> all = ChildrenOf(full.get());
    ASSERT_EQ(all.size(), 150u + 21u + 1u);
    // A kept child as the full parse has it, or without its attribute or content.
    const auto same = [](const std::string& kept, const std::string& whole) {
        return kept == whole || (kept == "(|c)" && whole.rfind("(|c ", 0) == 0) ||
               (kept.rfind("(|d", 0) == 0 && whole.rfind("(|d", 0) == 0);
    };
    const int64_t count = AllocationsOf(doc);
    for (int64_t k = 1; k <= count; ++k) {
        CTestHeap::FailAllocationAfter(static_cast<int32_t>(k));
        ElementPtr partial(CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size())));
        CTestHeap::FailAllocationAfter(0);
        if (!partial)
            continue;   // the root itself
        // Each kept child is the next one of the full parse, at most with
        // its attribute or its content left out; at most one is missing.
        size_t at = 0, missing = 0;
        for (const std::string& child : ChildrenOf(partial.get())) {
            while (at < all.size() && !same(child, all[at]))
                ++at, ++missing;
            ASSERT_LT(at, all.size()) << "allocation " << k << " gave " << child;
            ++at;
        }
        missing += all.size() - at;
        EXPECT_LE(missing, 1u) << "allocation " << k << " failed";
    }
}

TEST(XmlLimits, DeeperContentOfALeftOutChildIsLeftOutWithIt) {
    const CFailAllocation noneOnceDone(0);   // however the test ends
    // Whatever fails, a kept element keeps its place: "after" is always the
    // last child of r, never adopted by a left-out element's parent chain.
    const std::string doc = "<r><a><b>deep<c/></b></a>\n  <after/></r>";
    const int64_t count = AllocationsOf(doc);
    for (int64_t k = 1; k <= count; ++k) {
        CTestHeap::FailAllocationAfter(static_cast<int32_t>(k));
        ElementPtr root(CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size())));
        CTestHeap::FailAllocationAfter(0);
        if (!root)
            continue;
        const std::string dump = DumpTree(root.get());
        const bool ok = dump == "(|r (|a (|b \"deep\" (|c))) (|after))" || dump == "(|r (|a (|b (|c))) (|after))" ||
                        dump == "(|r (|a (|b \"deep\")) (|after))" || dump == "(|r (|a) (|after))" ||
                        dump == "(|r (|after))" || dump == "(|r (|a (|b \"deep\" (|c))))";
        EXPECT_TRUE(ok) << "allocation " << k << ": " << dump;
    }
}

TEST(XmlLimits, WriterOutputSurvivesFailedAllocations) {
    const CFailAllocation noneOnceDone(0);   // however the test ends
    std::string doc = "<Language><Strings>";
    for (int i = 0; i < 40; ++i)
        doc += "<String id='" + std::to_string(i) + "' text='" + std::string(static_cast<size_t>(i * 10), 'x') +
               "&amp;'>a text &lt; that grows " + std::string(static_cast<size_t>(i * 7), 'y') + "</String>";
    doc += "</Strings></Language>";
    ElementPtr root(CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size())));
    ASSERT_TRUE(root);
    const std::string expected = WriteTree(root.get());
    const int64_t before = CTestHeap::AllocationCount();
    WriteTree(root.get());
    const int64_t count = CTestHeap::AllocationCount() - before;
    ASSERT_GT(count, 0);
    for (int64_t k = 1; k <= count; ++k) {
        CTestHeap::FailAllocationAfter(static_cast<int32_t>(k));
        CMemoryStreamWrite stream;
        const bool ok = root->OutputStream(&stream);
        CTestHeap::FailAllocationAfter(0);
        EXPECT_TRUE(ok) << "allocation " << k;
        EXPECT_EQ(stream.Bytes(), expected) << "allocation " << k << " failed";
    }
}

TEST(XmlLimits, TreeOperationsUnderFailedAllocations) {
    const CFailAllocation noneOnceDone(0);   // however the test ends
    CTestHeap::FailAllocationAfter(1);
    EXPECT_EQ(CXML_ElementNode::NewElement("e"), nullptr);

    ElementPtr e(CXML_ElementNode::NewElement("e"));
    ASSERT_TRUE(e);
    const CZV_WideText value(u"v");
    for (int32_t k = 1; k <= 5; ++k) {
        CTestHeap::FailAllocationAfter(k);
        e->SetAttribute("p:name", value);
        CTestHeap::FailAllocationAfter(0);
        ASSERT_LE(e->CountAttributes(), 1) << k;
        if (e->CountAttributes() == 1) {
            EXPECT_TRUE(e->GetAttribute("p:name").Equals(u"v")) << k;
            break;
        }
    }
    EXPECT_EQ(e->CountAttributes(), 1);

    const CZV_WideText text(u"text");
    CTestHeap::FailAllocationAfter(1);
    const bool appended = e->AppendText(text);
    CTestHeap::FailAllocationAfter(0);
    EXPECT_FALSE(appended);
    EXPECT_EQ(e->CountChildren(), 0);

    CXML_ElementNode* child = CXML_ElementNode::NewElement("c");
    CTestHeap::FailAllocationAfter(1);
    const bool adopted = e->AppendChild(child);
    CTestHeap::FailAllocationAfter(0);
    EXPECT_FALSE(adopted);
    EXPECT_EQ(child->GetParent(), nullptr) << "not adopted: the caller still owns it";
    child->Destroy();
}

// A million levels: recursion would overflow the stack long before.
constexpr int kDepth = 1000000;

std::string Repeat(const char* piece, int n) {
    std::string s;
    s.reserve(static_cast<size_t>(n) * 6);
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

// Walks down the only child chain; the depth reached.
int ChainDepth(const CXML_ElementNode* e) {
    int depth = 0;
    while (e) {
        ++depth;
        const CXML_ElementNode* next = e->GetElement(0);
        if (next && next->GetParent() != e)
            return -1;
        e = next;
    }
    return depth;
}

TEST(XmlLimits, NestedAMillionLevelsDeep) {
    const std::string doc = Repeat("<a>", kDepth) + Repeat("</a>", kDepth);
    ElementPtr root(CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size())));
    ASSERT_TRUE(root);
    EXPECT_EQ(ChainDepth(root.get()), kDepth);

    CMemoryStreamWrite stream;
    stream.KeepChunks(false);
    EXPECT_TRUE(root->OutputStream(&stream));
    const std::string expected = Repeat("<a>", kDepth - 1) + "<a/>\r\n" + Repeat("</a>\r\n", kDepth - 1);
    EXPECT_TRUE(stream.Bytes() == expected) << "written form of the deep tree differs";
    root.reset();   // destroys a million levels

    // Through the stream accessor, and with no end tags at all.
    ElementPtr streamed(ParseThroughStream(doc, 32768));
    EXPECT_EQ(ChainDepth(streamed.get()), kDepth);
    streamed.reset();
    const std::string open = Repeat("<a>", kDepth);
    ElementPtr unclosed(CXML_ParseBuffer(open.data(), static_cast<uint32_t>(open.size())));
    EXPECT_EQ(ChainDepth(unclosed.get()), kDepth);
}

TEST(XmlLimits, BuiltAMillionLevelsDeepAndDestroyed) {
    CXML_ElementNode* top = CXML_ElementNode::NewElement("leaf");
    ASSERT_TRUE(top);
    for (int i = 1; i < kDepth; ++i) {
        CXML_ElementNode* parent = CXML_ElementNode::NewElement("n");
        ASSERT_TRUE(parent);
        ASSERT_TRUE(parent->AppendChild(top));
        ASSERT_TRUE(parent->AppendText(CZV_WideText(u"t")));
        top = parent;
    }
    EXPECT_EQ(ChainDepth(top), kDepth);
    top->Destroy();
}

}  // namespace
