// Element operations: names, children, attribute matching and setting, and
// the growth rules of the lists and the text builder.
#include "xml_test_support.h"
#include "zv_xml_internal.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Copies the span into a string so that a failed comparison shows contents rather than pointers. A
// length of zero or less gives an empty string without touching the span's pointer.
std::string Bytes(CZV_ByteSpan span) {
    return span.m_nLength > 0 ? std::string(span.m_pData, static_cast<size_t>(span.m_nLength)) : std::string();
}

// Goes through the buffer entry point, with ParseThroughStream as its counterpart for streams. The
// result may be empty, so a test that dereferences it directly asserts on it first.
ElementPtr Parse(const std::string& doc) {
    return ElementPtr(CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size())));
}

// Only the first colon counts, so "a:b:c" has the prefix "a" and the tag "b:c". The two edge rows
// differ on purpose: with an empty prefix the qualified name drops the colon (":t" gives "t"),
// while an empty tag keeps it ("p:" stays "p:").
TEST(XmlTree, NewElementSplitsAtTheFirstColon) {
    struct Row {
        const char* name;
        const char* prefix;
        const char* tag;
        const char* qualified;
    } rows[] = {
        {"plain", "", "plain", "plain"},
        {"p:t", "p", "t", "p:t"},
        {"a:b:c", "a", "b:c", "a:b:c"},
        {":t", "", "t", "t"},
        {"p:", "p", "", "p:"},
    };
    for (const Row& row : rows) {
        ElementPtr e(CXML_ElementNode::NewElement(row.name));
        ASSERT_TRUE(e) << row.name;
        EXPECT_EQ(Bytes(e->GetPrefix()), row.prefix) << row.name;
        EXPECT_EQ(Bytes(e->GetTag()), row.tag) << row.name;
        EXPECT_EQ(Bytes(e->GetTagName(true)), row.qualified) << row.name;
        EXPECT_EQ(Bytes(e->GetTagName(false)), row.tag) << row.name;
        EXPECT_EQ(e->GetParent(), nullptr) << row.name;
    }
}

// Texts and elements share one index sequence: t1 is 0, a is 1, t2 is 2 and b is 3. Kind 1 is an
// element, 2 a text, and 0 the answer for an index outside the list on either side. A getter asked
// for the other kind gives null, so GetElement(0) is null although child 0 exists.
TEST(XmlTree, ChildrenByIndexAndKind) {
    ElementPtr root = Parse("<r>t1<a/>t2<b/></r>");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->CountChildren(), 4);
    struct Row {
        int32_t index;
        int32_t kind;
        bool element;
        bool text;
    } rows[] = {
        {-1, 0, false, false}, {0, 2, false, true}, {1, 1, true, false},
        {2, 2, false, true},   {3, 1, true, false}, {4, 0, false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(root->GetChildKind(row.index), row.kind) << "index " << row.index;
        EXPECT_EQ(root->GetElement(row.index) != nullptr, row.element) << "index " << row.index;
        EXPECT_EQ(root->GetText(row.index) != nullptr, row.text) << "index " << row.index;
    }
    EXPECT_TRUE(root->GetText(2)->m_text.Equals(u"t2"));
}

// The occurrence n counts from 0 among matching elements only, whereas expectedIndex is a position
// among all children. Here a is 0, the text 1, p:a 2, q:a 3, b 4 and A 5, so occurrence 1 of "a"
// under any prefix is child 2. A negative n finds nothing.
TEST(XmlTree, FindChildElement) {
    ElementPtr root = Parse("<r><a/>text<p:a/><q:a/><b/><A/></r>");
    ASSERT_TRUE(root);
    struct Row {
        const char* name;
        const char* prefix;
        const char* tag;
        int32_t n;
        int32_t expectedIndex;   // child index, -1 for none
    } rows[] = {
        {"first of any prefix", "", "a", 0, 0},
        {"second of any prefix, text passed over", "", "a", 1, 2},
        {"third of any prefix", "", "a", 2, 3},
        {"past the last", "", "a", 3, -1},
        {"negative occurrence", "", "a", -1, -1},
        {"by prefix", "q", "a", 0, 3},
        {"by prefix, second", "p", "a", 1, -1},
        {"case-sensitive tag", "", "A", 0, 5},
        {"missing tag", "", "z", 0, -1},
    };
    for (const Row& row : rows) {
        CXML_ElementNode* found = root->FindChildElement(row.prefix, row.tag, row.n);
        // Comparing node pointers matters here: three children have the tag "a", so a check of
        // names alone could not tell which one was found.
        CXML_ElementNode* expected = row.expectedIndex >= 0 ? root->GetElement(row.expectedIndex) : nullptr;
        EXPECT_EQ(found, expected) << row.name;
    }
}

// Three ways of asking must agree on every query: HasAttribute, the form that fills a variable,
// and the form that returns the text. The last one gives an empty text both for a missing
// attribute and for one set to '', so only the other two tell these cases apart.
TEST(XmlTree, AttributeMatching) {
    ElementPtr e = Parse("<e p:a='1' a='2' q:b='3' n='-17x' empty=''/>");
    ASSERT_TRUE(e);
    // "a='2'" replaced the value of p:a: an empty prefix matches any prefix.
    ASSERT_EQ(e->CountAttributes(), 4);
    struct Row {
        const char* query;
        bool found;
        const char16_t* value;
    } rows[] = {
        {"a", true, u"2"},       // any prefix
        {"p:a", true, u"2"},
        {"q:a", false, u""},     // prefix must equal when given
        {"b", true, u"3"},
        {"q:b", true, u"3"},
        {"B", false, u""},       // names are case-sensitive
        {"empty", true, u""},
        {"missing", false, u""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(e->HasAttribute(row.query), row.found) << row.query;
        // The marker text shows that a miss leaves the caller's variable alone, while finding the
        // attribute "empty" overwrites it with an empty text.
        CZV_WideText value(u"untouched");
        EXPECT_EQ(e->GetAttribute(row.query, value), row.found) << row.query;
        EXPECT_TRUE(value.Equals(row.found ? row.value : u"untouched")) << row.query;
        EXPECT_TRUE(e->GetAttribute(row.query).Equals(row.value)) << row.query;
    }
    CZV_WideText value;
    // Prefix and name are passed apart here, without a colon to split at. The b attribute has the
    // prefix q, so asking for it with p fails.
    EXPECT_TRUE(e->GetAttribute(CZV_ByteSpan("q"), CZV_ByteSpan("b"), value));
    EXPECT_TRUE(value.Equals(u"3"));
    EXPECT_FALSE(e->GetAttribute(CZV_ByteSpan("p"), CZV_ByteSpan("b"), value));

    // Reading the number stops at the first character that is not part of it, so "-17x" gives -17.
    // An empty value counts as found and gives 0; a missing attribute returns false and keeps what
    // the variable held.
    int32_t number = 99;
    EXPECT_TRUE(e->GetAttributeInteger("n", number));
    EXPECT_EQ(number, -17);
    EXPECT_TRUE(e->GetAttributeInteger("empty", number));
    EXPECT_EQ(number, 0);
    // Set back to 99 because the call before stored 0, which would hide a miss that also wrote 0.
    number = 99;
    EXPECT_FALSE(e->GetAttributeInteger("missing", number));
    EXPECT_EQ(number, 99);
}

TEST(XmlTree, ManyAttributesInOneTag) {
    // More attributes than a start tag gathers before it hands them to the
    // element; repeated names on both sides of that point replace values.
    std::string doc = "<e";
    std::string expected = "<e";
    for (int i = 0; i < 40; ++i) {
        doc += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
        // The three settings repeated at the end of the tag give their values to a3, a20 and a39,
        // which keep their places in the list. So 43 settings leave 40 attributes, in the order of
        // first appearance.
        const int value = i == 3 ? 103 : i == 20 ? 120 : i == 39 ? 139 : i;
        expected += " a" + std::to_string(i) + "=\"" + std::to_string(value) + "\"";
    }
    doc += " a3='103' a20='120' a39='139'/>";
    expected += "/>\r\n";
    // Blocks of 1 and 5 bytes cut names and values apart; with 32768 the whole document lies in
    // one block. The tree must not depend on where the cuts fall.
    for (uint32_t blockSize : {1u, 5u, 32768u}) {
        ElementPtr e(ParseThroughStream(doc, blockSize));
        ASSERT_TRUE(e) << blockSize;
        EXPECT_EQ(e->CountAttributes(), 40) << blockSize;
        EXPECT_EQ(WriteTree(e.get()), expected) << "blocks of " << blockSize;
    }
    // Attributes added after the parse go after those read.
    ElementPtr e = Parse(doc);
    e->SetAttribute("late", CZV_WideText(u"x"));
    // The name a0 came from the parse, so this replaces the value at index 0; only "late" adds an
    // entry, at index 40, for 41 in total.
    e->SetAttributeInteger("a0", 7);
    EXPECT_EQ(e->CountAttributes(), 41);
    EXPECT_TRUE(e->GetAttributeAt(0)->m_value.Equals(u"7"));
    EXPECT_TRUE(e->GetAttributeAt(40)->m_name.Equals("late"));
}

// The replacement rule written out plainly: the first attribute of the name
// (and of the prefix, when one is given) takes the new value, else a new one
// is appended.
// (Attributes are looked at in list order among those of the same local name.)
struct CModelAttribute {
    std::string prefix, name, value;
};

// The expected result for one start tag. The index by local name only shortens the search, so that
// rows with 100000 settings stay quick; the order of the attributes comes from the list alone.
struct CModelTag {
    std::vector<CModelAttribute> list;
    std::map<std::string, std::vector<size_t>> byName;   // positions in list, in order

    // The first attribute of that name with a fitting prefix takes the value and keeps its own
    // prefix. With p:x=0, x=1, p:x=2, the first call appends, the second matches because an empty
    // prefix fits any, and the third matches by prefix: one attribute p:x with the value 2 is
    // left.
    void Set(const std::string& prefix, const std::string& name, const std::string& value) {
        std::vector<size_t>& sameName = byName[name];
        for (size_t at : sameName)
            if (prefix.empty() || list[at].prefix == prefix) {
                list[at].value = value;
                return;
            }
        // The position is taken before the push, when the list's size is still the index the new
        // attribute will get. Positions, unlike pointers, stay valid when the list grows and moves
        // its entries.
        sameName.push_back(list.size());
        list.push_back({prefix, name, value});
    }
};

// Each row writes the same settings into a document and into the model, then compares the dump of
// the parsed tree with the model's list. The row sizes lie on both sides of the points where the
// parser changes its way of handling a tag, since the outcome has to be the same for all of them.
TEST(XmlTree, RepeatedNamesReplaceEarlierValuesInTagsOfAnySize) {
    struct Row {
        const char* name;
        int settings;         // attributes written in the tag
        int names;            // distinct local names they use
        const char* prefixes; // prefixes they cycle through ('-' for none)
    };
    const Row rows[] = {
        // p:x then x then p:x: the plain name replaces the prefixed one, which then keeps its prefix.
        {"three settings, one name", 3, 1, "p-p"},
        {"below the point where names are indexed", 32, 9, "-pq"},
        {"just past it", 33, 9, "p-q"},
        {"a few dozen", 40, 7, "--pq-"},
        {"many names, few repeats", 3000, 2500, "-p-q"},
        {"many repeats of few names", 3000, 11, "pq-"},
        {"one name under many prefixes", 2000, 1, "abcdefghijklmnopqrstuvwxyz-"},
        {"a hundred thousand", 100000, 60000, "-p-"},
        // Past a thousand places a tag's attributes are placed together at
        // its end: repeats reach back to either side of that point.
        {"long tag, repeats across the point", 5000, 1500, "p-q-"},
        {"long tag, one name set again and again", 3000, 1, "-"},
        {"long tag, one name with and without a prefix", 3000, 1, "p-"},
        {"long tag, every name prefixed", 3000, 1200, "pq"},
        {"long tag, two names under many prefixes", 3000, 2, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-"},
        // Distinct prefixed names bring two keys each into the index.
        {"distinct prefixed names", 200, 200, "p"},
    };
    for (const Row& row : rows) {
        std::string doc = "<e";
        CModelTag model;
        const std::string prefixes = row.prefixes;
        for (int i = 0; i < row.settings; ++i) {
            // Names are spread so that repeats are far apart as well as close.
            const std::string name = "n" + std::to_string((static_cast<unsigned>(i) * 7919u) % row.names);
            const char p = prefixes[static_cast<size_t>(i) % prefixes.size()];
            const std::string prefix = p == '-' ? "" : std::string(1, p);
            const std::string value = std::to_string(i);
            doc += " " + (prefix.empty() ? name : prefix + ":" + name) + "='" + value + "'";
            model.Set(prefix, name, value);
        }
        doc += "/>";
        // Built in DumpTree's form, where the part before the bar is the prefix; it is empty for e
        // itself.
        std::string expected = "(|e";
        for (const CModelAttribute& a : model.list)
            expected += " @" + a.prefix + "|" + a.name + "=\"" + a.value + "\"";
        expected += ")";
        ElementPtr fromBuffer = Parse(doc);
        EXPECT_EQ(DumpTree(fromBuffer.get()), expected) << row.name;
        // Seven-byte blocks split names, values and prefixes at shifting places, so matching has
        // to work on names that arrived in pieces.
        ElementPtr fromStream(ParseThroughStream(doc, 7));
        EXPECT_EQ(DumpTree(fromStream.get()), expected) << row.name << ", blocks of 7";
    }
}

// Each value is fetched twice: one copy is kept as it was, the other is edited while the tree
// lives. The tree must not notice the edits, and both copies must still be whole after it is
// destroyed.
TEST(XmlTree, ParsedValuesOutliveTheirTreeAndChangeOnlyInCopies) {
    // Plain values and values with references or UTF-8 are made on different
    // paths; long ones do not fit the blocks short ones share.
    const std::u16string longValue(20000, u'v');
    const std::string doc = "<a plain='value' mixed='&amp;more \xC3\xA9' long='" +
                            std::string(longValue.begin(), longValue.end()) + "'/>";
    struct Row {
        const char* name;
        const char* key;
        std::u16string expected;
    };
    const Row rows[] = {
        {"plain", "plain", u"value"},
        {"references and UTF-8", "mixed", u"&more \u00E9"},
        {"long", "long", longValue},
    };
    // Blocks of 3 bytes make each value arrive in pieces, the one of 20000 characters in thousands
    // of them; 32768 is enough for the whole document at once.
    for (uint32_t blockSize : {3u, 32768u}) {
        std::vector<CZV_WideText> kept, changed;
        {
            // The tree belongs to this inner scope, so it is destroyed before the checks further
            // down read the copies.
            ElementPtr e(ParseThroughStream(doc, blockSize));
            ASSERT_TRUE(e);
            for (const Row& row : rows) {
                kept.push_back(e->GetAttribute(row.key));
                changed.push_back(e->GetAttribute(row.key));
            }
            // Changing a copy leaves the tree's value as it was.
            for (CZV_WideText& text : changed) {
                // SetAt writes into existing text and += makes it longer, so both kinds of change
                // are tried. Either one would show in the tree if the copy wrote into storage it
                // still shares.
                text.SetAt(0, u'X');
                text += u'!';
            }
            for (const Row& row : rows) {
                const CZV_WideText now = e->GetAttribute(row.key);
                EXPECT_EQ(std::u16string(now.c_str(), now.GetLength()), row.expected) << row.name;
            }
        }
        // The tree is gone; what was taken from it is still there.
        for (size_t i = 0; i < kept.size(); ++i) {
            // The copies were pushed in row order, so index i stands for the same attribute in
            // kept, changed and rows.
            const Row& row = rows[i];
            EXPECT_EQ(std::u16string(kept[i].c_str(), kept[i].GetLength()), row.expected) << row.name;
            const std::u16string expectedChange = u"X" + row.expected.substr(1) + u"!";
            EXPECT_EQ(std::u16string(changed[i].c_str(), changed[i].GetLength()), expectedChange) << row.name;
            // The kept copies must also be changeable once the tree is gone. Delete returns the
            // new length, 4 for "value", and CommitBuffer(1) then cuts the text to one unit, which
            // leaves "a", the second character of the original.
            EXPECT_EQ(kept[i].Delete(0, 1), static_cast<int32_t>(row.expected.size()) - 1) << row.name;
            kept[i].CommitBuffer(1);
            EXPECT_EQ(std::u16string(kept[i].c_str(), kept[i].GetLength()), row.expected.substr(1, 1)) << row.name;
        }
    }
}

// Setting follows the same matching as reading: "a" fits the existing p:a and changes its value to
// 2 without renaming it, while "q:a" fits nothing and is appended. INT_MIN is among the integers
// because its magnitude does not fit in an int32_t, so turning it into text cannot rely on plain
// negation.
TEST(XmlTree, SetAttributeReplacesOrAppends) {
    ElementPtr e(CXML_ElementNode::NewElement("e"));
    e->SetAttribute("p:a", CZV_WideText(u"1"));
    e->SetAttribute("a", CZV_WideText(u"2"));      // matches p:a
    e->SetAttribute("q:a", CZV_WideText(u"3"));    // another prefix: new
    e->SetAttribute("b", CZV_WideText());
    struct Row {
        const char* qualified;
        int32_t value;
        const char* text;
    } integers[] = {
        {"n0", 0, "0"}, {"n1", -1, "-1"}, {"max", INT_MAX, "2147483647"}, {"min", INT_MIN, "-2147483648"},
    };
    for (const Row& row : integers)
        e->SetAttributeInteger(row.qualified, row.value);
    e->SetAttributeInteger("n0", 42);   // replaces
    EXPECT_EQ(WriteTree(e.get()),
              "<e p:a=\"2\" q:a=\"3\" b=\"\" n0=\"42\" n1=\"-1\" max=\"2147483647\" min=\"-2147483648\"/>\r\n");
    for (const Row& row : integers) {
        int32_t back = 0;
        ASSERT_TRUE(e->GetAttributeInteger(row.qualified, back)) << row.qualified;
        // The row for n0 still says 0, but the attribute was replaced by 42 after the loop that
        // set it.
        EXPECT_EQ(back, std::string(row.qualified) == "n0" ? 42 : row.value) << row.qualified;
    }
}

// Adopted nodes are held by raw pointer here because the parent destroys them; a second owner
// would free them twice. Each refused call must leave both trees unchanged, which the counts and
// the written form confirm.
TEST(XmlTree, AppendChildAdoptsOnlyFreeRoots) {
    ElementPtr root(CXML_ElementNode::NewElement("r"));
    CXML_ElementNode* child = CXML_ElementNode::NewElement("c");
    CXML_ElementNode* grandchild = CXML_ElementNode::NewElement("g");
    ASSERT_TRUE(root->AppendChild(child));
    ASSERT_TRUE(child->AppendChild(grandchild));
    EXPECT_EQ(child->GetParent(), root.get());
    EXPECT_EQ(grandchild->GetParent(), child);

    ElementPtr other(CXML_ElementNode::NewElement("o"));
    EXPECT_FALSE(root->AppendChild(nullptr)) << "null";
    EXPECT_FALSE(root->AppendChild(root.get())) << "itself";
    EXPECT_FALSE(other->AppendChild(child)) << "a child of another element";
    // The root has no parent, so a check for a parent alone would let this through; it must be
    // found among the ancestors of the grandchild. A cycle would leave walks over the tree without
    // an end.
    EXPECT_FALSE(grandchild->AppendChild(root.get())) << "the root above: a cycle";
    EXPECT_EQ(root->CountChildren(), 1);
    EXPECT_EQ(other->CountChildren(), 0);

    EXPECT_FALSE(root->AppendText(CZV_WideText())) << "an empty text adds nothing";
    EXPECT_EQ(root->CountChildren(), 1);
    EXPECT_EQ(WriteTree(root.get()), "<r><c><g/>\r\n</c>\r\n</r>\r\n");
}

// Until 40 entries the step is the minimum of 4; from there count/8 decides: 40 + 5 = 45, 45 + 5 =
// 50, 50 + 6 = 56. The recorded string reaches exactly 60 characters with "122 ", and the length
// check then stops the recording.
TEST(XmlTree, ListGrowth) {
    // Capacities after each growth: +max(count/8, 4), at most +1024.
    void* list = nullptr;
    std::string capacities;
    int32_t last = 0;
    for (int32_t i = 0; i < 20000; ++i) {
        ASSERT_TRUE(XML_ListReserveOne(list, sizeof(CXML_ChildEntry)));
        // The header is fetched anew after each reservation, since growing may move the list to
        // another block.
        CXML_ListHeader* header = XML_ListHeader(list);
        if (header->m_nCapacity != last) {
            last = header->m_nCapacity;
            if (capacities.size() < 60)
                capacities += std::to_string(last) + " ";
        }
        // Reserving only makes room and does not count an entry; without this step the list would
        // look empty and never grow past 4.
        ++header->m_nCount;
    }
    EXPECT_EQ(capacities, "4 8 12 16 20 24 28 32 36 40 45 50 56 63 70 78 87 97 109 122 ");
    // Near the end the step is at its limit of 1024.
    CXML_ListHeader* header = XML_ListHeader(list);
    // Marks the list as full so that the next reservation has to grow it. An eighth of more than
    // 20000 entries exceeds 1024, so the limit sets the step.
    header->m_nCount = header->m_nCapacity;
    const int32_t before = header->m_nCapacity;
    ASSERT_TRUE(XML_ListReserveOne(list, sizeof(CXML_ChildEntry)));
    EXPECT_EQ(XML_ListHeader(list)->m_nCapacity, before + 1024);
    ZV_Free(list);

    // A list holds at most 2^28 bytes of entries.
    void* full = ZV_Alloc(sizeof(CXML_ListHeader));
    XML_ListHeader(full)->m_nCount = XML_ListHeader(full)->m_nCapacity = (1 << 28) / 16;
    EXPECT_FALSE(XML_ListReserveOne(full, 16));
    EXPECT_EQ(XML_ListHeader(full)->m_nCapacity, (1 << 28) / 16);
    ZV_Free(full);
}

// The appends add up from row to row. After 897 bytes the capacity is 1024, so the next step is
// 256 and 1097 needed bytes round up to 1280; then the step is 320 and 2097 round up to 2240. The
// second row fills 128 bytes exactly without growing.
TEST(XmlTree, TextBuilderGrowth) {
    // The needed size rounded up to a multiple of max(capacity / 4, 128).
    struct Row {
        uint32_t append;
        uint32_t capacity;
    } rows[] = {
        {1, 128}, {127, 128}, {1, 256}, {128, 384}, {128, 512}, {512, 1024}, {200, 1280}, {1000, 2240},
    };
    CXML_TextBuilder builder;
    std::string data;
    for (const Row& row : rows) {
        const std::string piece(row.append, 'x');
        ASSERT_TRUE(builder.Append(piece.data(), row.append));
        data += piece;
        EXPECT_EQ(builder.Capacity(), row.capacity) << "after " << builder.Size() << " bytes";
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(builder.Data()), builder.Size()), data);
}

// The accessor hands out the caller's bytes as one block and does not copy them, as the pointer
// comparison shows, so they must stay alive as long as it is in use. Before the first
// ReadNextBlock the position is 0; afterwards it is the end of the data. The length 4 leaves out
// the literal's terminating zero.
TEST(XmlTree, BufferAccessor) {
    const char data[] = "<a/>";
    CXML_DataBufAcc* acc = new CXML_DataBufAcc(data, 4);
    IZV_BufferRead* read = acc;
    EXPECT_FALSE(read->IsEOF());
    EXPECT_EQ(read->GetPosition(), 0u);
    char sink[4];
    EXPECT_EQ(read->ReadNextBytes(sink, 4), 0u);
    ASSERT_TRUE(read->ReadNextBlock(false));
    EXPECT_EQ(read->GetBlockBuffer(), reinterpret_cast<const uint8_t*>(data));
    EXPECT_EQ(read->GetBlockSize(), 4u);
    EXPECT_EQ(read->GetBlockOffset(), 0u);
    EXPECT_EQ(read->GetPosition(), 4u);
    EXPECT_TRUE(read->IsEOF());
    EXPECT_FALSE(read->ReadNextBlock(false)) << "one block only";
    read->Release();
}

// Ten bytes in blocks of 4 give 4, 4 and 2. The block offset is where the current block starts,
// and the position is where it ends, so the third block has offset 8 and position 10.
TEST(XmlTree, StreamAccessor) {
    CMemoryFileRead* stream = new CMemoryFileRead("0123456789");
    CXML_DataStmAcc* acc = new CXML_DataStmAcc(stream, 4);
    IZV_BufferRead* read = acc;
    struct Step {
        uint32_t start;
        uint32_t size;
        const char* bytes;
        bool atEnd;
    } steps[] = {{0, 4, "0123", false}, {4, 4, "4567", false}, {8, 2, "89", true}};
    // Counted from after the accessor is built, so the single allocation found below is the block
    // buffer made while reading.
    const int64_t allocationsBefore = CTestHeap::AllocationCount();
    const uint8_t* firstBuffer = nullptr;
    for (const Step& step : steps) {
        ASSERT_TRUE(read->ReadNextBlock(false)) << step.start;
        EXPECT_EQ(read->GetBlockOffset(), step.start);
        EXPECT_EQ(read->GetBlockSize(), step.size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(read->GetBlockBuffer()), read->GetBlockSize()),
                  step.bytes);
        EXPECT_EQ(read->GetPosition(), step.start + step.size);
        EXPECT_EQ(read->IsEOF(), step.atEnd) << step.start;
        if (!firstBuffer)
            firstBuffer = read->GetBlockBuffer();
        // Since the buffer is reused, each block overwrites the one before it, and a pointer into
        // a block is good only until the next ReadNextBlock.
        EXPECT_EQ(read->GetBlockBuffer(), firstBuffer) << "one block buffer for the whole parse";
    }
    EXPECT_EQ(CTestHeap::AllocationCount() - allocationsBefore, 1);
    EXPECT_FALSE(read->ReadNextBlock(false)) << "the start has reached the size";
    EXPECT_EQ(read->ReadNextBytes(nullptr, 3), 0u);
    read->Release();
    // The stream starts with one reference, the test's own. The count is still 1 after the
    // accessor is released, so the test has to give the stream up itself, and only after the
    // accessor.
    EXPECT_EQ(stream->References(), 1) << "the accessor does not own the stream";
    stream->Release();
}

}  // namespace
