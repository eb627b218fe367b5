/*
 * Turns ribbon markup into a tree of CRibbonElement and checks such a tree against a set of custom
 * UI rules. Parsing is a recursive descent over one shared position, m_pos: each step leaves it
 * behind what it consumed, and the first fault is recorded with its offset while false passes up
 * through the callers. The rule check works on a parsed tree and, unlike the parser, goes on after
 * a problem and collects them all. A further function flattens a tree into a list of pointers in
 * the order of the start tags.
 */
#include "ribbon_xml.h"

#include <cwchar>
#include <cwctype>
#include <set>

namespace {

// The gap from 0xD800 to 0xDFFF leaves out surrogate halves, so Characters has to step over valid
// pairs before asking about a single unit.
bool IsXmlChar(unsigned long code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

const wchar_t kNamespace2006[] = L"http://schemas.microsoft.com/office/2006/01/customui";
const wchar_t kNamespace2009[] = L"http://schemas.microsoft.com/office/2009/07/customui";

class CParser {
public:
    CParser(const std::wstring& text, std::wstring* error) : m_text(text), m_error(error) {}

    // Characters goes first over the whole text, so the later steps can copy units without
    // checking them again. Empty text passes it and fails as having no root element.
    bool Document(CRibbonElement* root) {
        if (!Characters()) return false;
        if (!Misc(true)) return false;
        if (!At(L"<")) return Fail(L"no root element");
        if (!Element(root, 0)) return false;
        if (!Misc(false)) return false;
        if (m_pos != m_text.size()) return Fail(L"content after the root element");
        return true;
    }

private:
    bool Fail(const std::wstring& why) {
        // Only the first fault is kept, and a null m_error is allowed. The offset counts wchar_t
        // units from 0, not lines or bytes.
        if (m_error && m_error->empty()) *m_error = L"offset " + std::to_wstring(m_pos) + L": " + why;
        return false;
    }
    // Every unit belongs to an XML 1.0 character; a surrogate only in a
    // high-low pair.
    bool Characters() {
        for (size_t i = 0; i < m_text.size(); ++i) {
            wchar_t c = m_text[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < m_text.size() && m_text[i + 1] >= 0xDC00 &&
                m_text[i + 1] <= 0xDFFF) {
                // Together with the loop's own step this passes both halves of the pair.
                ++i;
                continue;
            }
            if (!IsXmlChar(c)) {
                wchar_t code[8];
                std::swprintf(code, 8, L"%04X", static_cast<unsigned>(c));
                // Moved only so that Fail reports the offending unit; on success m_pos is still 0
                // for the parsing that follows.
                m_pos = i;
                return Fail(c >= 0xD800 && c <= 0xDFFF ? L"U+" + std::wstring(code) + L" outside a surrogate pair"
                                                       : L"U+" + std::wstring(code) + L" is not an XML 1.0 character");
            }
        }
        return true;
    }
    // At the end of the text this compares with an empty remainder and gives false. Past the end
    // compare would throw, so m_pos must never exceed the size.
    bool At(const wchar_t* s) const { return m_text.compare(m_pos, std::wcslen(s), s) == 0; }
    void Blanks() {
        while (m_pos < m_text.size() && (m_text[m_pos] == L' ' || m_text[m_pos] == L'\t' || m_text[m_pos] == L'\r' ||
                                         m_text[m_pos] == L'\n'))
            ++m_pos;
    }
    // A colon counts as a name character, so a prefixed name such as mso:tab is read as one name;
    // prefixes are split off later by LocalName.
    static bool NameStart(wchar_t c) { return std::iswalpha(c) || c == L'_' || c == L':' || c > 0x7F; }
    static bool NameChar(wchar_t c) { return NameStart(c) || std::iswdigit(c) || c == L'-' || c == L'.'; }
    bool Name(std::wstring* name) {
        size_t start = m_pos;
        if (m_pos >= m_text.size() || !NameStart(m_text[m_pos])) return Fail(L"name expected");
        while (m_pos < m_text.size() && NameChar(m_text[m_pos])) ++m_pos;
        *name = m_text.substr(start, m_pos - start);
        return true;
    }
    // Comments, processing instructions (the declaration) and blanks.
    bool Misc(bool prolog) {
        // Loops because blanks, comments and instructions may follow each other in any number. It
        // returns true at the first thing that is none of these and leaves m_pos there for the
        // caller; prolog only chooses the wording of the error.
        for (;;) {
            Blanks();
            if (At(L"<!--")) {
                // The search starts behind the four opening characters, so the dashes of the
                // opening cannot serve as the closing ones.
                size_t end = m_text.find(L"-->", m_pos + 4);
                if (end == std::wstring::npos) return Fail(L"unterminated comment");
                m_pos = end + 3;
            } else if (At(L"<?")) {
                size_t end = m_text.find(L"?>", m_pos + 2);
                if (end == std::wstring::npos) return Fail(L"unterminated processing instruction");
                m_pos = end + 2;
            } else if (At(L"<!")) {
                return Fail(prolog ? L"document type declarations are not accepted" : L"markup after the root element");
            } else {
                return true;
            }
        }
    }
    // Resolves one reference at m_pos ('&'); appends its character(s).
    bool Reference(std::wstring* out) {
        size_t end = m_text.find(L';', m_pos);
        // The limit stops a stray ampersand from pairing with a semicolon far away. The longest
        // plain form, &#x10FFFF; has its semicolon 9 units on, well within 12.
        if (end == std::wstring::npos || end - m_pos > 12) return Fail(L"bad reference");
        std::wstring ref = m_text.substr(m_pos + 1, end - m_pos - 1);
        if (ref == L"lt") *out += L'<';
        else if (ref == L"gt") *out += L'>';
        else if (ref == L"amp") *out += L'&';
        else if (ref == L"quot") *out += L'"';
        else if (ref == L"apos") *out += L'\'';
        else if (ref.size() > 1 && ref[0] == L'#') {
            bool hex = ref[1] == L'x';
            std::wstring digits = ref.substr(hex ? 2 : 1);
            if (digits.empty()) return Fail(L"bad character reference");
            unsigned long code = 0;
            for (wchar_t c : digits) {
                if (hex ? !std::iswxdigit(c) : !std::iswdigit(c)) return Fail(L"bad character reference");
                code = code * (hex ? 16 : 10) + (std::iswdigit(c) ? c - L'0' : (std::towlower(c) - L'a' + 10));
                // Tested after every digit, which also prevents overflow: code is at most 0x10FFFF
                // before the next multiplication, and 16 times that still fits in 32 bits.
                if (code > 0x10FFFF) return Fail(L"bad character reference");
            }
            // Characters saw only the digits of the reference, so the character they stand for
            // needs its own check; &#xD800; is refused here.
            if (!IsXmlChar(code)) return Fail(L"bad character reference");
            if (code >= 0x10000) {
                // Split into a surrogate pair. For &#x1F600; the remainder is 0xF600: its upper
                // part 0x3D gives 0xD83D and its low ten bits 0x200 give 0xDE00.
                code -= 0x10000;
                *out += static_cast<wchar_t>(0xD800 + (code >> 10));
                *out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
            } else {
                *out += static_cast<wchar_t>(code);
            }
        } else {
            return Fail(L"unknown entity &" + ref + L";");
        }
        m_pos = end + 1;
        return true;
    }
    // Expects m_pos on the opening '<' and, on success, leaves it just behind the element's end.
    // On failure the element keeps whatever was read until then.
    bool Element(CRibbonElement* element, int depth) {
        // Bounds the recursion, and with it the stack: the root has depth 0, so 65 levels are
        // accepted.
        if (depth > 64) return Fail(L"elements nested too deeply");
        ++m_pos;   // '<'
        if (!Name(&element->name)) return false;
        for (;;) {
            // Remembered to see whether Blanks moved. The tag may end without a blank, but an
            // attribute needs one before it, so a="1"b="2" fails at b.
            size_t before = m_pos;
            Blanks();
            if (At(L"/>")) {
                m_pos += 2;
                return true;
            }
            if (At(L">")) {
                ++m_pos;
                break;
            }
            if (m_pos == before) return Fail(L"blank expected before an attribute");
            std::wstring key, value;
            if (!Name(&key)) return false;
            Blanks();
            if (!At(L"=")) return Fail(L"'=' expected after " + key);
            ++m_pos;
            Blanks();
            if (m_pos >= m_text.size() || (m_text[m_pos] != L'"' && m_text[m_pos] != L'\''))
                return Fail(L"quoted value expected for " + key);
            // The value ends at the same kind of quote that opened it; the other kind is ordinary
            // text inside it.
            wchar_t quote = m_text[m_pos++];
            for (;;) {
                if (m_pos >= m_text.size()) return Fail(L"unterminated value of " + key);
                wchar_t c = m_text[m_pos];
                if (c == quote) break;
                if (c == L'<') return Fail(L"'<' in the value of " + key);
                if (c == L'&') {
                    if (!Reference(&value)) return false;
                    // Reference has already moved m_pos past the semicolon. Going straight on also
                    // means that a quote written as &quot; does not end the value.
                    continue;
                }
                value += c;
                ++m_pos;
            }
            ++m_pos;
            // Compares the names as written, prefix included.
            if (element->Attribute(key)) return Fail(L"attribute " + key + L" given twice");
            element->attributes.emplace_back(key, value);
        }
        // Content: child elements, text, comments, CDATA, then the end tag.
        for (;;) {
            // The longer openings are tested before the plain '<', which would match them all.
            // Text is gathered across children, so a<b/>c leaves "ac" in the element's text.
            if (m_pos >= m_text.size()) return Fail(L"end tag of " + element->name + L" missing");
            if (At(L"</")) {
                m_pos += 2;
                std::wstring name;
                if (!Name(&name)) return false;
                if (name != element->name) return Fail(L"end tag " + name + L" does not close " + element->name);
                Blanks();
                if (!At(L">")) return Fail(L"'>' expected");
                ++m_pos;
                return true;
            }
            if (At(L"<!--")) {
                size_t end = m_text.find(L"-->", m_pos + 4);
                if (end == std::wstring::npos) return Fail(L"unterminated comment");
                m_pos = end + 3;
            } else if (At(L"<![CDATA[")) {
                size_t end = m_text.find(L"]]>", m_pos);
                if (end == std::wstring::npos) return Fail(L"unterminated CDATA section");
                // Copied as it stands, without resolving references; 9 is the length of the
                // opening. For <![CDATA[a&b]]> the end lies 12 units on, which leaves the 3 units
                // "a&b".
                element->text.append(m_text, m_pos + 9, end - m_pos - 9);
                m_pos = end + 3;
            } else if (At(L"<?")) {
                size_t end = m_text.find(L"?>", m_pos + 2);
                if (end == std::wstring::npos) return Fail(L"unterminated processing instruction");
                m_pos = end + 2;
            } else if (At(L"<")) {
                // The child is built in place. The recursive call adds only to the child's own
                // list, so the reference to it stays valid while this list is left alone.
                element->children.emplace_back();
                if (!Element(&element->children.back(), depth + 1)) return false;
            } else if (At(L"&")) {
                if (!Reference(&element->text)) return false;
            } else {
                element->text += m_text[m_pos++];
            }
        }
    }

    const std::wstring& m_text;
    std::wstring* m_error;
    size_t m_pos = 0;
};

// Cuts at the first colon: mso:tab gives tab, and a name without a prefix comes back whole.
std::wstring LocalName(const std::wstring& name) {
    size_t colon = name.find(L':');
    return colon == std::wstring::npos ? name : name.substr(colon + 1);
}

// Reports an element's own problems before those of its children. The set of ids is shared by the
// whole walk, so a repeated id is found wherever in the tree the two stand.
void CheckElement(const CRibbonElement& e, std::set<std::wstring>& ids, std::vector<std::wstring>& problems) {
    // Every custom UI element holds elements only.
    if (e.text.find_first_not_of(L" \t\r\n") != std::wstring::npos)
        problems.push_back(LocalName(e.name) + L": text in its content (only elements allowed)");
    // Keys are compared as written and case counts; an attribute that matches none of the names
    // below is passed over without a report.
    for (const auto& attribute : e.attributes) {
        const std::wstring& key = attribute.first;
        const std::wstring& value = attribute.second;
        std::wstring where = LocalName(e.name) + L" " + key;
        if (key == L"id") {
            // An empty id is reported but not added to the set, so several empty ones are not also
            // called duplicates.
            if (value.empty()) problems.push_back(where + L": empty id");
            else if (!ids.insert(value).second) problems.push_back(where + L": id " + value + L" used twice");
        } else if (key == L"label" || key == L"screentip" || key == L"supertip") {
            // The length is counted in wchar_t units, so a character stored as a surrogate pair
            // counts twice.
            if (value.empty() || value.size() > 1024)
                problems.push_back(where + L": " + std::to_wstring(value.size()) + L" characters (1 to 1024 allowed)");
        } else if (key == L"size") {
            if (value != L"normal" && value != L"large") problems.push_back(where + L": " + value + L" is not normal or large");
        } else if (key == L"visible" || key == L"enabled") {
            // xsd:boolean.
            if (value != L"true" && value != L"false" && value != L"1" && value != L"0")
                problems.push_back(where + L": " + value + L" is not a boolean");
        }
    }
    for (const CRibbonElement& child : e.children) CheckElement(child, ids, problems);
}

}  // namespace

// Gives null when the attribute is absent, which differs from a pointer to an empty value. The
// pointer leads into this element's list and is good only while that list is unchanged.
const std::wstring* CRibbonElement::Attribute(const std::wstring& key) const {
    for (const auto& a : attributes)
        if (a.first == key) return &a.second;
    return nullptr;
}

// Both the error and the tree are reset first, so nothing from an earlier parse remains. After
// false, root may hold part of a tree and should not be used.
bool ParseRibbonXml(const std::wstring& text, CRibbonElement* root, std::wstring* error) {
    if (error) error->clear();
    *root = CRibbonElement();
    CParser parser(text, error);
    return parser.Document(root);
}

// An empty result means that none of these rules was broken. A wrong root does not end the check;
// the elements below it are still examined.
std::vector<std::wstring> CheckRibbonRules(const CRibbonElement& root) {
    std::vector<std::wstring> problems;
    if (LocalName(root.name) != L"customUI") problems.push_back(L"root element is " + root.name + L", not customUI");
    size_t colon = root.name.find(L':');
    // The declaration to look for follows the root's own prefix: customUI needs xmlns, while
    // mso:customUI needs xmlns:mso.
    std::wstring xmlns = colon == std::wstring::npos ? L"xmlns" : L"xmlns:" + root.name.substr(0, colon);
    const std::wstring* ns = root.Attribute(xmlns);
    if (!ns || (*ns != kNamespace2006 && *ns != kNamespace2009))
        problems.push_back(L"root element is not in the custom UI namespace");
    std::set<std::wstring> ids;
    CheckElement(root, ids, problems);
    return problems;
}

// Walks the tree with its own stack instead of recursion. The pointers lead into root's tree,
// which must outlive the list and keep its children in place.
std::vector<const CRibbonElement*> ElementsInDocumentOrder(const CRibbonElement& root) {
    std::vector<const CRibbonElement*> elements;
    std::vector<const CRibbonElement*> pending = {&root};
    while (!pending.empty()) {
        const CRibbonElement* e = pending.back();
        pending.pop_back();
        elements.push_back(e);
        // Pushed in reverse so that the first child is taken next. For a root with children a and
        // c, where a holds b, the order comes out as root, a, b, c.
        for (auto child = e->children.rbegin(); child != e->children.rend(); ++child) pending.push_back(&*child);
    }
    return elements;
}
