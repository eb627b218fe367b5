// The element writer's exact bytes.
#include "xml_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Makes a free-standing element owned by the test. Children are made with NewElement directly
// instead, because AppendChild hands them to their parent.
ElementPtr Element(const char* name) { return ElementPtr(CXML_ElementNode::NewElement(name)); }

// Fixes where line ends go: after a closed element, whether it ends in "/>" or an end tag, but not
// after a start tag or a text. So "some text" is followed directly by "<C/>".
TEST(XmlWriter, RootWithValueTextAndEmptyChild) {
    ElementPtr r = Element("R");
    ASSERT_TRUE(r);
    r->SetAttribute("a", CZV_WideText(u"x<y"));
    ASSERT_TRUE(r->AppendText(CZV_WideText(u"some text")));
    CXML_ElementNode* c = CXML_ElementNode::NewElement("C");
    ASSERT_TRUE(r->AppendChild(c));
    EXPECT_EQ(WriteTree(r.get()), "<R a=\"x&lt;y\">some text<C/>\r\n</R>\r\n");
}

// When S starts, the builder holds "<R>", which goes out as the first block. No element starts
// after S, so its tag and the end of R leave together as the second.
TEST(XmlWriter, ChildWithIntegerAttributeAndFlushPerElement) {
    ElementPtr r = Element("R");
    CXML_ElementNode* s = CXML_ElementNode::NewElement("S");
    ASSERT_TRUE(r && s);
    s->SetAttributeInteger("k", 1);
    ASSERT_TRUE(r->AppendChild(s));
    CMemoryStreamWrite stream;
    EXPECT_TRUE(r->OutputStream(&stream));
    EXPECT_EQ(stream.Bytes(), "<R><S k=\"1\"/>\r\n</R>\r\n");
    // What the builder holds is written out before each element starts.
    ASSERT_EQ(stream.Chunks().size(), 2u);
    EXPECT_EQ(stream.Chunks()[0], "<R>");
    EXPECT_EQ(stream.Chunks()[1], "<S k=\"1\"/>\r\n</R>\r\n");
}

// Only a space at the very start or end of a text becomes a reference: in "  a  " the inner space
// of each pair stays. A high surrogate with no low one after it becomes U+FFFD, and the unit after
// it is looked at afresh, so D800 D83D DE00 gives EF BF BD and then the four bytes of the pair. A
// lone low surrogate keeps its own three-byte form.
TEST(XmlWriter, EscapedTexts) {
    struct Row {
        const char* name;
        std::u16string text;
        const char* expected;   // the element's bytes
    } rows[] = {
        {"one space", u" ", "<T>&#x20;</T>\r\n"},
        {"space between characters", u"a b", "<T>a b</T>\r\n"},
        {"spaces at both ends", u"  a  ", "<T>&#x20; a &#x20;</T>\r\n"},
        {"markup characters", u"\"&'<>", "<T>&quot;&amp;&apos;&lt;&gt;</T>\r\n"},
        {"control units", std::u16string(u"\x01\t\n\r\x1F", 5) + u'\0' + u"x",
         "<T>&#x01;&#x09;&#x0A;&#x0D;&#x1F;&#x00;x</T>\r\n"},
        {"two and three byte forms", u"\u00E9\u20AC\u07FF\u0800\uFFFF", "<T>\xC3\xA9\xE2\x82\xAC\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF</T>\r\n"},
        {"pair in four bytes", u"\U0001F600", "<T>\xF0\x9F\x98\x80</T>\r\n"},
        {"highest pair", u"\U0010FFFF", "<T>\xF4\x8F\xBF\xBF</T>\r\n"},
        {"lone low surrogate in three bytes", u"\xDC00", "<T>\xED\xB0\x80</T>\r\n"},
        {"high surrogate before a non-surrogate", u"\xD800" u"A", "<T>\xEF\xBF\xBD" "A</T>\r\n"},
        {"high surrogate at the end", u"A\xD83D", "<T>A\xEF\xBF\xBD</T>\r\n"},
        {"two high surrogates then a low", u"\xD800\xD83D\xDE00", "<T>\xEF\xBF\xBD\xF0\x9F\x98\x80</T>\r\n"},
    };
    for (const Row& row : rows) {
        ElementPtr t = Element("T");
        // The length is passed explicitly because the row with control units has a zero unit
        // before its last character, where reading up to a terminator would stop.
        ASSERT_TRUE(t->AppendText(CZV_WideText(row.text.data(), static_cast<int32_t>(row.text.size()))));
        EXPECT_EQ(WriteTree(t.get()), row.expected) << row.name;
    }
}

// Values need fewer replacements than texts: an apostrophe, a ">", spaces and control characters
// stay as they are. The double quote must be replaced because it delimits the value.
TEST(XmlWriter, EscapedValues) {
    struct Row {
        const char* name;
        std::u16string value;
        const char* expected;
    } rows[] = {
        {"only quote, < and & replaced", u"\"<&>'", "<V v=\"&quot;&lt;&amp;>'\"/>\r\n"},
        {"controls and spaces written as themselves", u" \t\r\n ", "<V v=\" \t\r\n \"/>\r\n"},
        {"empty value", u"", "<V v=\"\"/>\r\n"},
        {"supplementary character", u"a\U0001F600b", "<V v=\"a\xF0\x9F\x98\x80" "b\"/>\r\n"},
        {"unpaired high surrogate", u"\xDBFFz", "<V v=\"\xEF\xBF\xBDz\"/>\r\n"},
    };
    for (const Row& row : rows) {
        ElementPtr v = Element("V");
        v->SetAttribute("v", CZV_WideText(row.value.data(), static_cast<int32_t>(row.value.size())));
        EXPECT_EQ(WriteTree(v.get()), row.expected) << row.name;
    }
}

// The four bytes F0 9F 98 80 must come back as two units, since lengths count UTF-16 units and not
// characters.
TEST(XmlWriter, SupplementaryCharacterReadsBackAsThePair) {
    ElementPtr v = Element("V");
    v->SetAttribute("v", CZV_WideText(u"\U0001F600"));
    const std::string bytes = WriteTree(v.get());
    ElementPtr back(CXML_ParseBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(back);
    const CZV_WideText value = back->GetAttribute("v");
    ASSERT_EQ(value.GetLength(), 2);
    EXPECT_EQ(value[0], 0xD83D);
    EXPECT_EQ(value[1], 0xDE00);
}

// Attributes and children keep document order, and prefixes are written on start and end tags
// alike. Values read in single quotes come out in double quotes.
TEST(XmlWriter, PrefixesNestingAndOrder) {
    const std::string doc = "<p:r x='1' q:y='2'>a<p:c><d/>b</p:c>c</p:r>";
    ElementPtr root(CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size())));
    ASSERT_TRUE(root);
    EXPECT_EQ(WriteTree(root.get()), "<p:r x=\"1\" q:y=\"2\">a<p:c><d/>\r\nb</p:c>\r\nc</p:r>\r\n");
}

// The first block, "<R>", uses 3 of the 5 bytes the stream accepts, so 2 bytes of the next one,
// "<S", still fit. The failed attempt must not harm the tree, which is then written in full to a
// fresh stream.
TEST(XmlWriter, StreamResults) {
    ElementPtr r = Element("R");
    ASSERT_TRUE(r->AppendChild(CXML_ElementNode::NewElement("S")));
    EXPECT_FALSE(r->OutputStream(nullptr));

    CMemoryStreamWrite full;
    full.FailAfter(5);   // takes "<R>", then only part of the rest
    EXPECT_FALSE(r->OutputStream(&full)) << "a stream that refuses bytes must be reported";
    EXPECT_EQ(full.Bytes(), "<R><S") << "nothing is written after the refused block";

    CMemoryStreamWrite ok;
    EXPECT_TRUE(r->OutputStream(&ok));
    EXPECT_EQ(ok.Bytes(), "<R><S/>\r\n</R>\r\n");
}

// Each repetition mixes a replaced character with forms of two and four bytes. The value has 12000
// units and grows to 30000 bytes; the text has 6000 units and grows to 18000. A piece lost or
// doubled where a buffer fills up would change the exact comparison.
TEST(XmlWriter, LongValueAndTextLeaveNothingOut) {
    // Larger than the escaping buffer and the builder's first steps.
    std::u16string value, text;
    std::string valueBytes, textBytes;
    for (int i = 0; i < 3000; ++i) {
        value += u"<\u00E9\U0001F600";
        valueBytes += "&lt;\xC3\xA9\xF0\x9F\x98\x80";
        text += u"&x";
        textBytes += "&amp;x";
    }
    ElementPtr r = Element("R");
    r->SetAttribute("v", CZV_WideText(value.data(), static_cast<int32_t>(value.size())));
    ASSERT_TRUE(r->AppendText(CZV_WideText(text.data(), static_cast<int32_t>(text.size()))));
    EXPECT_EQ(WriteTree(r.get()), "<R v=\"" + valueBytes + "\">" + textBytes + "</R>\r\n");
}

}  // namespace
