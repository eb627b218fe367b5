// ribbon_xml.h - reads a ribbon document the way the host does: strict
// well-formed XML, then the customUI rules the host enforces before it shows
// a tab (namespace, unique ids, label and screentip lengths, size values).
#ifndef ZVR_TOOLS_RIBBON_XML_H
#define ZVR_TOOLS_RIBBON_XML_H

#include <string>
#include <utility>
#include <vector>

struct CRibbonElement {
    std::wstring name;   // as written, prefix included
    std::vector<std::pair<std::wstring, std::wstring>> attributes;   // values with references resolved
    std::vector<CRibbonElement> children;
    // The attribute's value, or null when absent.
    const std::wstring* Attribute(const std::wstring& key) const;
};

// Parses text into root; false with error ("offset 12: ...") when the text
// is not well-formed XML (one root element, matching tags, quoted
// attributes, known entity and character references, no duplicate
// attribute).
bool ParseRibbonXml(const std::wstring& text, CRibbonElement* root, std::wstring* error);

// The host's checks on a parsed ribbon document; one message per breach,
// none when the host would show it.
std::vector<std::wstring> CheckRibbonRules(const CRibbonElement& root);

#endif  // ZVR_TOOLS_RIBBON_XML_H
