// ribbon_xml.h - reads a ribbon document the way the host does: strict
// well-formed XML 1.0, then the customUI rules the host enforces before it
// shows a tab (namespace, unique ids, label and screentip lengths, size
// values, no text between the elements). The stand-in host and the add-in's
// tests read ribbon documents with this one reader.
#ifndef ZVR_TOOLS_RIBBON_XML_H
#define ZVR_TOOLS_RIBBON_XML_H

#include <string>
#include <utility>
#include <vector>

struct CRibbonElement {
    std::wstring name;   // as written, prefix included
    std::vector<std::pair<std::wstring, std::wstring>> attributes;   // values with references resolved
    std::vector<CRibbonElement> children;
    std::wstring text;   // its own character data (text, CDATA, references), blanks included
    // The attribute's value, or null when absent.
    const std::wstring* Attribute(const std::wstring& key) const;
};

// Parses text into root; false with error ("offset 12: ...") when the text
// is not well-formed XML: a unit that is not part of an XML 1.0 character
// (controls other than tab, line feed and carriage return, U+FFFE, U+FFFF,
// a surrogate outside a pair), not one root element, tags that do not
// match, an unquoted attribute value or one holding '<', an '&' that does
// not start one of the five entities or a character reference to an XML 1.0
// character, an attribute given twice, a document type declaration.
bool ParseRibbonXml(const std::wstring& text, CRibbonElement* root, std::wstring* error);

// The host's checks on a parsed ribbon document; one message per breach,
// none when the host would show it.
std::vector<std::wstring> CheckRibbonRules(const CRibbonElement& root);

// Every element below root, root first, in document order.
std::vector<const CRibbonElement*> ElementsInDocumentOrder(const CRibbonElement& root);

#endif  // ZVR_TOOLS_RIBBON_XML_H
