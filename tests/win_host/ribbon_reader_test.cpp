// Reading ribbon documents as the host does: well-formedness first, then the
// custom UI rules that decide whether the tab is shown.
#include <gtest/gtest.h>

#include <string>

#include "ribbon_xml.h"

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

const std::wstring kOpen = L"<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\">";

TEST(RibbonReaderTest, WellFormedDocumentsAndTheirValues) {
    struct Row {
        const char* name;
        std::wstring text;
        const wchar_t* attribute;   // of the first child of the root
        const wchar_t* value;
        std::vector<std::wstring> problems;   // what the custom UI rules find
    };
    const Row rows[] = {
        {"entities resolved", kOpen + L"<ribbon label=\"A &amp; B &lt;&gt; &quot;q&quot; &apos;\"/></customUI>", L"label",
         L"A & B <> \"q\" '", {}},
        {"character references", kOpen + L"<ribbon label=\"&#65;&#x42;&#x1F600;\"/></customUI>", L"label",
         L"AB\U0001F600", {}},
        {"single quotes and blanks around =", kOpen + L"<ribbon  label = 'x y' />\r\n</customUI>", L"label", L"x y", {}},
        {"declaration, comments and CDATA", L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- c -->" + kOpen +
                                                L"<![CDATA[<not markup>]]><ribbon id=\"r\"></ribbon><!-- x --></customUI>\n",
         L"id", L"r", {L"customUI: text in its content (only elements allowed)"}},
        {"blanks between elements are no text", kOpen + L" \r\n\t<ribbon id=\"r\"/>\n</customUI>", L"id", L"r", {}},
    };
    for (const Row& row : rows) {
        CRibbonElement root;
        std::wstring error;
        ASSERT_TRUE(ParseRibbonXml(row.text, &root, &error)) << row.name << ": " << Narrow(error);
        ASSERT_EQ(root.children.size(), 1u) << row.name;
        const std::wstring* value = root.children[0].Attribute(row.attribute);
        ASSERT_NE(value, nullptr) << row.name;
        EXPECT_EQ(*value, row.value) << row.name;
        EXPECT_EQ(CheckRibbonRules(root), row.problems) << row.name;
    }
    // A CDATA section is text, its markup not read.
    CRibbonElement root;
    std::wstring error;
    ASSERT_TRUE(ParseRibbonXml(kOpen + L"a<![CDATA[<b>]]>&amp;</customUI>", &root, &error)) << Narrow(error);
    EXPECT_TRUE(root.children.empty());
    EXPECT_EQ(root.text, L"a<b>&");
}

TEST(RibbonReaderTest, MalformedDocumentsAreRefused) {
    struct Row {
        const char* name;
        std::wstring text;
        const wchar_t* error;
    };
    const Row rows[] = {
        {"empty", L"", L"offset 0: no root element"},
        {"text only", L"hello", L"offset 0: no root element"},
        {"mismatched end tag", L"<a><b></a></b>", L"offset 9: end tag a does not close b"},
        {"unterminated", L"<a><b/>", L"offset 7: end tag of a missing"},
        {"two roots", L"<a/><b/>", L"offset 4: content after the root element"},
        {"unquoted value", L"<a x=1/>", L"offset 5: quoted value expected for x"},
        {"duplicate attribute", L"<a x='1' x='2'/>", L"offset 14: attribute x given twice"},
        {"raw < in a value", L"<a x='<'/>", L"offset 6: '<' in the value of x"},
        {"unknown entity", L"<a x='&nbsp;'/>", L"offset 6: unknown entity &nbsp;"},
        {"bare ampersand", L"<a x='fish & chips'/>", L"offset 11: bad reference"},
        {"null character reference", L"<a x='&#0;'/>", L"offset 6: bad character reference"},
        {"attributes run together", L"<a x='1'y='2'/>", L"offset 8: blank expected before an attribute"},
        {"document type", L"<!DOCTYPE a><a/>", L"offset 0: document type declarations are not accepted"},
        {"unterminated comment", L"<a><!-- x</a>", L"offset 3: unterminated comment"},
        // Characters XML 1.0 does not have, raw anywhere in the document.
        {"C0 control in a value", std::wstring(L"<a x='1\x01'/>"), L"offset 7: U+0001 is not an XML 1.0 character"},
        {"NUL in text", std::wstring(L"<a>\0</a>", 8), L"offset 3: U+0000 is not an XML 1.0 character"},
        {"U+FFFE", std::wstring(L"<a x='\xFFFE'/>"), L"offset 6: U+FFFE is not an XML 1.0 character"},
        {"U+FFFF in a name", std::wstring(L"<a\xFFFF/>"), L"offset 2: U+FFFF is not an XML 1.0 character"},
        {"lone high surrogate", std::wstring(L"<a x='\xD83D'/>"), L"offset 6: U+D83D outside a surrogate pair"},
        {"lone low surrogate", std::wstring(L"<a x='\xDE00'/>"), L"offset 6: U+DE00 outside a surrogate pair"},
        {"halves in the wrong order", std::wstring(L"<a x='\xDE00\xD83D'/>"), L"offset 6: U+DE00 outside a surrogate pair"},
        {"high surrogate last", std::wstring(L"<a/>\xD83D"), L"offset 4: U+D83D outside a surrogate pair"},
        // Character references to what XML 1.0 does not have, or malformed.
        {"reference to a C0 control", L"<a x='&#x1;'/>", L"offset 6: bad character reference"},
        {"reference to a surrogate", L"<a x='&#xD800;'/>", L"offset 6: bad character reference"},
        {"reference to U+FFFE", L"<a x='&#65534;'/>", L"offset 6: bad character reference"},
        {"reference beyond U+10FFFF", L"<a x='&#x110000;'/>", L"offset 6: bad character reference"},
        {"reference without digits", L"<a x='&#x;'/>", L"offset 6: bad character reference"},
        {"reference with a letter", L"<a x='&#12a;'/>", L"offset 6: bad character reference"},
        {"upper-case X", L"<a x='&#X41;'/>", L"offset 6: bad character reference"},
        {"reference without a ';'", L"<a x='&#65'/>", L"offset 6: bad reference"},
        {"bad reference in text", L"<a>&#1;</a>", L"offset 3: bad character reference"},
    };
    for (const Row& row : rows) {
        CRibbonElement root;
        std::wstring error;
        EXPECT_FALSE(ParseRibbonXml(row.text, &root, &error)) << row.name;
        EXPECT_EQ(error, row.error) << row.name << ": " << Narrow(error);
    }
    // Deep nesting is refused, not followed down the stack.
    std::wstring deep;
    for (int i = 0; i < 100000; ++i) deep += L"<a>";
    CRibbonElement root;
    std::wstring error;
    EXPECT_FALSE(ParseRibbonXml(deep, &root, &error));
    EXPECT_NE(error.find(L"nested too deeply"), std::wstring::npos) << Narrow(error);
}

TEST(RibbonReaderTest, CustomUiRules) {
    struct Row {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> problems;
    };
    const std::wstring close = L"</customUI>";
    const Row rows[] = {
        {"a valid tab", kOpen + L"<ribbon><tabs><tab id=\"T\" label=\"x\"/></tabs></ribbon>" + close, {}},
        {"the 2009 namespace with a prefix",
         L"<mso:customUI xmlns:mso=\"http://schemas.microsoft.com/office/2009/07/customui\"><mso:ribbon/></mso:customUI>", {}},
        {"a prefix not bound to the namespace",
         L"<mso:customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\"/>",
         {L"root element is not in the custom UI namespace"}},
        {"not customUI", L"<ribbon xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\"/>",
         {L"root element is ribbon, not customUI"}},
        {"label bounds", kOpen + L"<tab id=\"A\" label=\"\"/><tab id=\"B\" label=\"" + std::wstring(1024, L'x') +
                             L"\"/><tab id=\"C\" screentip=\"" + std::wstring(1025, L'x') + L"\"/>" + close,
         {L"tab label: 0 characters (1 to 1024 allowed)", L"tab screentip: 1025 characters (1 to 1024 allowed)"}},
        {"ids unique and not empty", kOpen + L"<button id=\"X\"/><group><button id=\"X\"/></group><button id=\"\"/>" + close,
         {L"button id: id X used twice", L"button id: empty id"}},
        {"size values", kOpen + L"<button id=\"A\" size=\"large\"/><button id=\"B\" size=\"Large\"/>" + close,
         {L"button size: Large is not normal or large"}},
        {"boolean values", kOpen + L"<button id=\"A\" visible=\"false\" enabled=\"1\"/><checkBox id=\"B\" enabled=\"no\"/>" +
                               L"<button id=\"C\" visible=\"False\"/>" + close,
         {L"checkBox enabled: no is not a boolean", L"button visible: False is not a boolean"}},
        {"text between elements", kOpen + L"<ribbon>tabs<tabs/></ribbon>&#65;" + close,
         {L"customUI: text in its content (only elements allowed)", L"ribbon: text in its content (only elements allowed)"}},
        {"CDATA is text too", kOpen + L"<ribbon><![CDATA[x]]></ribbon>" + close,
         {L"ribbon: text in its content (only elements allowed)"}},
    };
    for (const Row& row : rows) {
        CRibbonElement root;
        std::wstring error;
        ASSERT_TRUE(ParseRibbonXml(row.text, &root, &error)) << row.name << ": " << Narrow(error);
        EXPECT_EQ(CheckRibbonRules(root), row.problems) << row.name;
    }
}

}  // namespace
