// The parser on a table of documents covering every construct, through the
// buffer accessor and through the stream accessor with tiny and real blocks.
#include "xml_test_support.h"
#include "zvcrt/zv_test_access.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Byte strings may hold NUL bytes.
#define B(literal) std::string(literal, sizeof(literal) - 1)

// The same input goes through the buffer and the stream accessor and has one expected dump, so a
// row also states that the two agree. Both table tests below use it, and each runs all rows in one
// loop, so the name is what tells failing rows apart.
struct ParseCase {
    const char* name;
    // The length belongs to the case, which is why this is not a plain C string. The UTF-16 row
    // has 10 bytes with a NUL after every character; B passes sizeof minus the terminator, 11 - 1
    // = 10, where strlen would stop after 3.
    std::string input;
    // An element is (prefix|tag, then its attributes as @prefix|name="value", then its children in
    // order, then a closing bracket. An empty prefix leaves just the bar. Names keep their raw
    // UTF-8 bytes, while values and texts show everything outside printable ASCII as UTF-16 units
    // in hex. A null root dumps as none.
    const char* expected;   // DumpTree form
};

// Rows about a tag and the one before it hold both under one root, since nothing after the root is
// read. In a new row, split the literal when a digit or a letter a to f follows a \x escape,
// because C++ would take it into the escape. References reach to their semicolon even across a
// quote: in v='&lt' w='1;' z='2' all of &lt' w='1; is one unknown reference and gives U+0000, the
// quote after it ends v, and z is the next attribute.
const ParseCase kCases[] = {
    // Element forms
    {"empty element tag", B("<a/>"), "(|a)"},
    {"start tag then end tag", B("<a></a>"), "(|a)"},
    {"white space inside tags", B("<a \t\r\n x = '1'\n/>"), "(|a @|x=\"1\")"},
    {"input ends in start tag", B("<a x='1'"), "(|a @|x=\"1\")"},
    {"input ends in value", B("<a x='unterminated"), "(|a @|x=\"unterminated\")"},
    {"input ends in child start tag", B("<a><b x='1' "), "(|a (|b @|x=\"1\"))"},
    {"byte after / not examined", B("<a/x<b/>"), "(|a)"},
    {"everything after the root ignored", B("<a/><b/>junk"), "(|a)"},
    // Before the root
    {"declaration, comment and BOM skipped",
     B("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- note -->\r\n<root/>"), "(|root)"},
    {"doctype ended by -->", B("<!DOCTYPE r --><r/>"), "(|r)"},
    {"doctype without --> consumes all", B("<!DOCTYPE r><r/>"), "none"},
    {"top-level <!--> ends at its own -->", B("<!--><r/>"), "(|r)"},
    {"several declarations", B("<?a?><?b ?? ?><r/>"), "(|r)"},
    // No element
    {"no < at all", B("just text"), "none"},
    {"empty input", B(""), "none"},
    {"end tag first", B("</a><b/>"), "none"},
    {"< without a name", B("< a/>"), "none"},
    {"< at the very end", B("text <"), "none"},
    {"UTF-16 input", B("\xFF\xFE<\0a\0/\0>\0"), "none"},
    {"root with a bad byte after attributes", B("<a x='1' ?>"), "none"},
    // Names
    {"prefixes on element and attributes", B("<ns:r ns:a='1' b='2'><ns:c/></ns:r>"),
     "(ns|r @ns|a=\"1\" @|b=\"2\" (ns|c))"},
    {"last colon wins", B("<p:q:r a:b:c='1' :d='2'/>"), "(q|r @b|c=\"1\" @|d=\"2\")"},
    {"two colons in a row", B("<a::b/>"), "(|b)"},
    {"name of a lone colon", B("<:/>"), "(|)"},
    {"name may start with a digit", B("<1a/>"), "(|1a)"},
    {"UTF-8 bytes in names kept", B("<\xC3\xA9l \xC3\xA9='1'/>"), "(|\xC3\xA9l @|\xC3\xA9=\"1\")"},
    // Attributes
    {"both quote kinds", B("<a x='1' y=\"2\"/>"), "(|a @|x=\"1\" @|y=\"2\")"},
    {"second attribute of a name replaces", B("<a x='1' y='2' x='3'/>"), "(|a @|x=\"3\" @|y=\"2\")"},
    {"unprefixed name replaces a prefixed one", B("<a p:x='1' x='2'/>"), "(|a @p|x=\"2\")"},
    {"prefixed name does not replace unprefixed", B("<a x='1' p:x='2'/>"), "(|a @|x=\"1\" @p|x=\"2\")"},
    {"tags repeating and leaving the last tag's names",
     B("<r><a x='1' y='2'/><a x='3' y='4' x='5'/><a y='6' x='7'/><a x='8'/><a p:x='9' x='10'/>"
       "<a p:x='11' q:x='12'/><a p:x='13' q:x='14' x='15'/></r>"),
     "(|r (|a @|x=\"1\" @|y=\"2\") (|a @|x=\"5\" @|y=\"4\") (|a @|y=\"6\" @|x=\"7\") (|a @|x=\"8\") "
     "(|a @p|x=\"10\") (|a @p|x=\"11\" @q|x=\"12\") (|a @p|x=\"15\" @q|x=\"14\"))"},
    // A tag read by the names the last tag had at the same place
    {"names near the last tag's", B("<r><a x1='1' x2='2'/><a x='3' x12='4' x2='5'/><a x1='6' x2='7' x='8'/></r>"),
     "(|r (|a @|x1=\"1\" @|x2=\"2\") (|a @|x=\"3\" @|x12=\"4\" @|x2=\"5\") "
     "(|a @|x1=\"6\" @|x2=\"7\" @|x=\"8\"))"},
    {"name longer than the last tag's", B("<r><a x='1'/><a xy='2'/><a x:y='3'/><a x\xC3\xA9='4'/><a x='5'/></r>"),
     "(|r (|a @|x=\"1\") (|a @|xy=\"2\") (|a @x|y=\"3\") (|a @|x\xC3\xA9=\"4\") (|a @|x=\"5\"))"},
    {"prefixed names near the last tag's",
     B("<r><a p:x='1' p:y='2'/><a p:x='3' p:yz='4' q:x='5'/><a p:x='6' p:y='7'/><a px='8' p:y='9'/></r>"),
     "(|r (|a @p|x=\"1\" @p|y=\"2\") (|a @p|x=\"3\" @p|yz=\"4\" @q|x=\"5\") (|a @p|x=\"6\" @p|y=\"7\") "
     "(|a @|px=\"8\" @p|y=\"9\"))"},
    {"name after a lone colon, then without", B("<r><a :x='1' :1='2'/><a x='3' 1='4'/></r>"),
     "(|r (|a @|x=\"1\" @|1=\"2\") \"='4'/>\")"},
    {"repeated name, then blanks around =", B("<r><a x='1' y='2'/><a x = '3' y\t=\n'4'/></r>"),
     "(|r (|a @|x=\"1\" @|y=\"2\") (|a @|x=\"3\" @|y=\"4\"))"},
    {"repeated name without =", B("<r><a x='1' y='2'/><a x/><a x y='3'>t</a><a x>u</a></r>"),
     "(|r (|a @|x=\"1\" @|y=\"2\") (|a) \"='3'>t\")"},
    {"repeated name, values of every kind",
     B("<r><a x='1' y='2'/><a x='a&amp;b' y=\"say 'hi'\"/><a x='\xC3\xA9z' y='&#x41;'/><a x='' y=''/>"
       "<a x=y/></r>"),
     "(|r (|a @|x=\"1\" @|y=\"2\") (|a @|x=\"a&b\" @|y=\"say 'hi'\") (|a @|x=\"\\u00E9z\" @|y=\"A\") "
     "(|a @|x=\"\" @|y=\"\") (|a @|x=\"\"))"},
    {"element names near the last element's",
     B("<r><ab/><a/><abc/><a:b/><a:b/><b/><a:bc/><x:b/><a::b/><b:c/><a:b:c/><a:b:c/><:b/><b/><b >t</b>"
       "<b\xC3\xA9/><b/><b"),
     "(|r (|ab) (|a) (|abc) (a|b) (a|b) (|b) (a|bc) (x|b) (|b) (b|c) (b|c) (b|c) (|b) (|b) (|b \"t\") "
     "(|b\xC3\xA9) (|b) (|b))"},
    {"a tag repeating the last one's names up to where it differs",
     B("<r><a x='1' p:y='2' z='3'/><a x='4' p:y='5' z='6'/><a x=\"7\" p:y='8' q:y='9'/>"
       "<a x='\xC3\xA9' p:y='&amp;' z=\"'\"/><a x='a'p:y='b'/><a x='c' p:y='d' x='e'/><a x='f' p:y/></r>"),
     "(|r (|a @|x=\"1\" @p|y=\"2\" @|z=\"3\") (|a @|x=\"4\" @p|y=\"5\" @|z=\"6\") "
     "(|a @|x=\"7\" @p|y=\"8\" @q|y=\"9\") (|a @|x=\"\\u00E9\" @p|y=\"&\" @|z=\"'\") "
     "(|a @|x=\"a\" @p|y=\"b\") (|a @|x=\"e\" @p|y=\"d\") (|a @|x=\"f\"))"},
    {"input ends after a repeated name", B("<r><a x='1'/><a x"), "(|r (|a @|x=\"1\") (|a))"},
    {"input ends after a repeated name and =", B("<r><a x='1'/><a x="), "(|r (|a @|x=\"1\") (|a @|x=\"\"))"},
    {"input ends at a repeated name's quote", B("<r><a x='1'/><a x='"), "(|r (|a @|x=\"1\") (|a @|x=\"\"))"},
    {"input ends in a repeated name's value", B("<r><a x='1'/><a x='2"), "(|r (|a @|x=\"1\") (|a @|x=\"2\"))"},
    {"input ends in a repeated name's value after UTF-8", B("<r><a x='1'/><a x='2\xC3\xA9"),
     "(|r (|a @|x=\"1\") (|a @|x=\"2\\u00E9\"))"},
    {"input ends in a repeated name", B("<r><a xyz='1'/><a xy"), "(|r (|a @|xyz=\"1\") (|a))"},
    {"name without = then >", B("<a x>t</a>"), "(|a \"t\")"},
    {"name without = then />", B("<a k='v' x/>"), "(|a @|k=\"v\")"},
    {"unquoted value is empty, word dropped", B("<a x=y/>"), "(|a @|x=\"\")"},
    {"unquoted value and another attribute", B("<a x=y z='2'/>"), "none"},
    {"other quote and references in value", B("<a v='say \"hi\" &amp; &#x41;&#66;'/>"),
     "(|a @|v=\"say \\u0022hi\\u0022 & AB\")"},
    {"line ends in value kept", B("<a v='l1\r\n\tl2'/>"), "(|a @|v=\"l1\\u000D\\u000A\\u0009l2\")"},
    {"empty value", B("<a v=''/>"), "(|a @|v=\"\")"},
    {"reference runs past the quote to the end", B("<a v='&lt'/>"), "(|a @|v=\"\\u0000\")"},
    // Content
    {"text, child, text trimmed", B("<a> one <b/> two </a>"), "(|a \"one\" (|b) \"two\")"},
    {"white space alone gives no text", B("<a>\n  <b/>\n  <c/>\n</a>"), "(|a (|b) (|c))"},
    {"comment loses text before it", B("<a>lost<!-- c -->kept</a>"), "(|a \"kept\")"},
    {"CDATA gives no text", B("<a>x<![CDATA[hidden]]>y</a>"), "(|a \"y\")"},
    {"CDATA ends at first ]]>", B("<a><![CDATA[x]]]>after</a>"), "(|a \"after\")"},
    {"CDATA with ]] > inside", B("<a><![CDATA[ ]] > ]]>t</a>"), "(|a \"t\")"},
    {"comment ending --->", B("<a><!-- x --->t</a>"), "(|a \"t\")"},
    {"other <! declaration skipped to >", B("<a>x<!ELEMENT y>z</a>"), "(|a \"z\")"},
    {"unterminated comment consumes the rest", B("<a>x<!-- never closed"), "(|a)"},
    {"processing instruction keeps text", B("<a>x<?pi data?>y</a>"), "(|a \"xy\")"},
    {"input ends in content", B("<a><b>partial text"), "(|a (|b \"partial text\"))"},
    {"end tag names not matched", B("<a><b>x</c>y</a>"), "(|a (|b \"x\") \"y\")"},
    {"end tag with spaces", B("<a><b></b  >t</a>"), "(|a (|b) \"t\")"},
    {"empty end tag closes", B("<a><b>t</>u</a>"), "(|a (|b \"t\") \"u\")"},
    {"child with empty name", B("<a>x< y</a>"), "(|a \"x\" \" y\")"},
    {"dropped child, parent goes on", B("<r><a x='1' ?>inner</a><b/></r>"), "(|r \">inner\")"},
    {"leading control bytes skipped", B("<a>\x01\x02x\x01</a>"), "(|a \"x\\u0001\")"},
    {"comment then text trimmed", B("<a>\n<!-- c -->\n text \n</a>"), "(|a \"text\")"},
    // References
    {"named and numeric references", B("<a>&lt;&amp;&#x20;&#65;&bogus;Z</a>"), "(|a \"<& A\\u0000Z\")"},
    {"quote references", B("<a>&quot;&apos;&gt;</a>"), "(|a \"\\u0022'>\")"},
    {"trailing references trimmed", B("<a>x&#x20;&#9;&#0;</a>"), "(|a \"x\")"},
    {"leading reference kept", B("<a>&#x20;x</a>"), "(|a \" x\")"},
    {"references above the BMP", B("<a v='&#x1F600;&#xD800;'/>"), "(|a @|v=\"\\uD83D\\uDE00\\uD800\")"},
    {"too large code points dropped", B("<a v='&#x110000;&#99999999999999999999;&#xFFFFFFFFF1;x'/>"),
     "(|a @|v=\"x\")"},
    {"numeric references without digits", B("<a v='&#;&#x;&;'/>"), "(|a @|v=\"\\u0000\\u0000\\u0000\")"},
    {"other bytes inside numeric references ignored", B("<a v='&#6z5;&#xg4h1;'/>"), "(|a @|v=\"AA\")"},
    {"upper-case X reads as decimal", B("<a v='&#X41;'/>"), "(|a @|v=\")\")"},
    {"reference ends with the input", B("<a>&amp"), "(|a \"&\")"},
    // The same rules in attribute values, which are read apart from text
    {"UTF-8 forms in a value", B("<a v='\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80' w=\"x\xC3\xA9'\"/>"),
     "(|a @|v=\"\\u00E9\\u20AC\\uD83D\\uDE00\" @|w=\"x\\u00E9'\")"},
    {"decoder rules in a value", B("<a v='\xC1\x81\x80Z\xFE\xFFy\xE2\x82x\xED\xA0\x80'/>"),
     "(|a @|v=\"AZyx\\uD800\")"},
    {"two-byte forms among cut and stray bytes in a value",
     B("<a v='x\xE2\xC3\xA9\xA9y\xF0\xC3\xA9\xC3' w='&amp;\xC3\xA9\xC3\xA9&amp;\xC3\xA9' z='\xC3\xA9\xC3'/>"),
     "(|a @|v=\"x\\u00E9y\\u00E9\" @|w=\"&\\u00E9\\u00E9&\\u00E9\" @|z=\"\\u00E9\")"},
    {"values of cut sequences only", B("<a v='\xC3' w='\xE2\x82' x='\xF8\x88\x80\x80\x80'/>"),
     "(|a @|v=\"\" @|w=\"\" @|x=\"\")"},
    {"references between UTF-8 bytes", B("<a v='\xC3\xA9&amp;\xC3&lt;\xA9x&#x1F600;'/>"),
     "(|a @|v=\"\\u00E9&<x\\uD83D\\uDE00\")"},
    {"reference after UTF-8 runs past the quote", B("<a v='\xC3\xA9&lt' w='1;' z='2'/>"),
     "(|a @|v=\"\\u00E9\\u0000\" @|z=\"2\")"},
    // UTF-8 decoder
    {"two, three and four byte forms", B("<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a>"),
     "(|a \"\\u00E9\\u20AC\\uD83D\\uDE00\")"},
    {"overlong form and stray continuation", B("<a>\xC1\x81\x80Z</a>"), "(|a \"AZ\")"},
    {"FE and FF ignored", B("<a>x\xFE\xFFy</a>"), "(|a \"xy\")"},
    {"five and six byte forms beyond U+10FFFF dropped", B("<a>\xF8\x88\x80\x80\x80\xFC\x84\x80\x80\x80\x80y</a>"),
     "(|a \"y\")"},
    {"ASCII byte cuts a sequence", B("<a>\xE2\x82x</a>"), "(|a \"x\")"},
    {"encoded surrogate kept as one unit", B("<a>\xED\xA0\x80</a>"), "(|a \"\\uD800\")"},
    // A bit of everything
    {"language file", B("<?xml version=\"1.0\"?>\r\n<Language name=\"Deutsch\">\r\n"
                        "  <Strings>\r\n    <String id=\"5109\" text=\"Zarvo &amp; Co\"/>\r\n"
                        "    <String id=\"1\" text=\"\xC3\x9C\"/>\r\n  </Strings>\r\n"
                        "  <Dialogs><Dialog id=\"101\"><Control id=\"1\" text=\"OK\"/></Dialog></Dialogs>\r\n"
                        "</Language>\r\n"),
     "(|Language @|name=\"Deutsch\" (|Strings (|String @|id=\"5109\" @|text=\"Zarvo & Co\") "
     "(|String @|id=\"1\" @|text=\"\\u00DC\")) (|Dialogs (|Dialog @|id=\"101\" (|Control @|id=\"1\" "
     "@|text=\"OK\"))))"},
};

// With blocks of 1 every token, reference and UTF-8 sequence is cut at each of its bytes. 2, 3 and
// 7 move the cuts to other places, and 32768 holds any row of the table whole, so that the stream
// path also runs without a cut.
const uint32_t kBlockSizes[] = {1, 2, 3, 7, 32768};

// Each row is parsed six times, once from the buffer and once for each block size, and every tree
// is destroyed before the next parse starts.
TEST(XmlParse, DocumentsThroughBufferAndStreamBlocks) {
    for (const ParseCase& row : kCases) {
        CXML_ElementNode* root = CXML_ParseBuffer(row.input.data(), static_cast<uint32_t>(row.input.size()));
        // The dump comes before the null check because a missing root is a valid result here,
        // written as none. EXPECT lets the test go on to Destroy and to the other rows after a
        // mismatch.
        EXPECT_EQ(DumpTree(root), row.expected) << "buffer: " << row.name;
        if (root)
            root->Destroy();
        for (uint32_t blockSize : kBlockSizes) {
            // The stream is already released when this returns, so the dump on the next line also
            // requires a tree that no longer reads from it.
            CXML_ElementNode* streamed = ParseThroughStream(row.input, blockSize);
            EXPECT_EQ(DumpTree(streamed), row.expected) << "stream, blocks of " << blockSize << ": " << row.name;
            if (streamed)
                streamed->Destroy();
        }
    }
}

// The table doubles as input for the check that the replay test uses: parsing with a failed
// allocation, stream against buffer, and writing and reading back. An empty string means that all
// of it held; otherwise the string describes what went wrong.
TEST(XmlParse, EveryDocumentKeepsTheRoundTripProperties) {
    for (const ParseCase& row : kCases) {
        const std::string failure =
            CheckXmlInput(reinterpret_cast<const uint8_t*>(row.input.data()), row.input.size());
        EXPECT_EQ(failure, "") << row.name;
    }
}

// Texts and elements share one index: under r the text t is 0, a is 1 and b is 2, so GetElement(2)
// returns b although b is only the second element.
TEST(XmlParse, ParentLinksAndKinds) {
    const std::string doc = "<r>t<a/><b><c/></b></r>";
    CXML_ElementNode* root = CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size()));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParent(), nullptr);
    ASSERT_EQ(root->CountChildren(), 3);
    EXPECT_EQ(root->GetChildKind(0), ZV_XML_CHILD_TEXT);
    EXPECT_EQ(root->GetChildKind(1), ZV_XML_CHILD_ELEMENT);
    CXML_ElementNode* b = root->GetElement(2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetParent(), root);
    ASSERT_NE(b->GetElement(0), nullptr);
    EXPECT_EQ(b->GetElement(0)->GetParent(), b);
    root->Destroy();
}

// The buffer call claims 10 bytes, so it is the null pointer and not a zero length that has to end
// the parse. The stream is tried both with and without a block size.
TEST(XmlParse, NullInputs) {
    EXPECT_EQ(CXML_ParseBuffer(nullptr, 10), nullptr);
    EXPECT_EQ(CXML_ParseStream(nullptr), nullptr);
    EXPECT_EQ(CXML_ParseStream(nullptr, 7), nullptr);
}

TEST(XmlParse, StreamBlocksNeverExceedTheLimit) {
    // A document larger than one real block: reads are capped at 32768 bytes
    // (and at the small limit asked for), and the tree is the same.
    std::string doc = "<r>";
    // A record takes 38 bytes plus its number written twice, so 40 for a one-digit number and 46
    // for a four-digit one. With the root tags the document comes to 227787 bytes.
    for (int i = 0; i < 5000; ++i)
        doc += "<String id=\"" + std::to_string(i) + "\" text=\"value number " + std::to_string(i) + "\"/>\r\n";
    doc += "</r>";
    ASSERT_GT(doc.size(), 3u * 32768u);
    CXML_ElementNode* expected = CXML_ParseBuffer(doc.data(), static_cast<uint32_t>(doc.size()));
    ASSERT_NE(expected, nullptr);
    // The line end after each record is white space alone and gives no text child, so the records
    // are the only children.
    EXPECT_EQ(expected->CountChildren(), 5000);

    struct Row {
        const char* name;
        // 0 selects the call without a block size; it is never passed on as a size.
        uint32_t asked;
        uint32_t cap;
    } rows[] = {
        {"default blocks", 0, 32768},
        {"blocks of 7", 7, 7},
        {"zero is taken as 1", 1, 1},
        {"above 32768 is taken as 32768", 1u << 20, 32768},
    };
    for (const Row& row : rows) {
        CMemoryFileRead* stream = new CMemoryFileRead(doc);
        CXML_ElementNode* root = row.asked ? CXML_ParseStream(stream, row.asked) : CXML_ParseStream(stream);
        // The stream records the size asked for, not the size delivered, so this shows the limit
        // that the parser really applies.
        EXPECT_EQ(stream->LargestRead(), row.cap) << row.name;
        // The division rounds up: 227787 bytes take 7 reads of at most 32768, and 32541 reads of 7
        // with nothing left over. The stream counts each call, even one that delivers nothing, so
        // the parser must neither split a block nor probe once more after the last byte.
        EXPECT_EQ(stream->ReadCount(), (doc.size() + row.cap - 1) / row.cap) << row.name;
        EXPECT_EQ(stream->References(), 1) << row.name << ": the parse must not keep or release the stream";
        EXPECT_EQ(DumpTree(root), DumpTree(expected)) << row.name;
        if (root)
            root->Destroy();
        stream->Release();
    }
    // This tree is dumped again for every row, so it can go only after the loop.
    expected->Destroy();
}

// The first part loses some bytes of every read and the second loses all of them. Advancing by the
// 8 bytes asked for would make the second block start at offset 8 and lose the value of x.
TEST(XmlParse, ShortReadsNeverExposeStaleBytes) {
    // A stream that delivers fewer bytes than asked (a file that shrank): the
    // parser sees only what was delivered, and ends where the stream stops.
    const std::string doc = "<a x='1'><b/><c/></a>";
    CMemoryFileRead* stream = new CMemoryFileRead(doc);
    // Each read gives 4 bytes less than the smaller of the size asked for and the bytes left. The
    // document has 21 bytes: offsets 0, 4, 8 and 12 deliver 4 each, offset 16 has 5 left and
    // delivers 1, and offset 17 has 4 left and delivers none. The end tag of a therefore never
    // arrives, and the end of the input closes the element.
    stream->ShortReadsBy(4);
    CXML_ElementNode* root = CXML_ParseStream(stream, 8);
    // Blocks of 4 real bytes each: "<a x", "'1'>", "<b/>", "<c/>", "</a>"
    // at offsets 0, 4, 8, ... since each block starts past the previous one.
    EXPECT_EQ(DumpTree(root), "(|a @|x=\"1\" (|b) (|c))");
    if (root)
        root->Destroy();
    stream->Release();

    CMemoryFileRead* empty = new CMemoryFileRead(doc);
    // Taking off more than a block can hold leaves every read with 0 bytes, so the parser sees an
    // empty input and returns no tree, although the document itself is well formed.
    empty->ShortReadsBy(100);
    EXPECT_EQ(CXML_ParseStream(empty, 8), nullptr);
    empty->Release();
}

}  // namespace
