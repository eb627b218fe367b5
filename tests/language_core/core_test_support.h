// core_test_support.h - helpers for the language core tests: parsed
// documents that free themselves, and UTF-16 texts as std::u16string and as
// printable text.
#ifndef ZVR_TESTS_LANGUAGE_CORE_SUPPORT_H
#define ZVR_TESTS_LANGUAGE_CORE_SUPPORT_H

#include <string>

#include "zvcrt/zv_basic.h"
#include "zvcrt/zv_xml.h"

// A document parsed from UTF-8 text, destroyed with the object.
class CParsedDocument {
public:
    explicit CParsedDocument(const char* utf8);
    explicit CParsedDocument(CXML_ElementNode* root) : m_pRoot(root) {}
    CParsedDocument(const CParsedDocument&) = delete;
    CParsedDocument& operator=(const CParsedDocument&) = delete;
    ~CParsedDocument();
    const CXML_ElementNode* Root() const { return m_pRoot; }

private:
    CXML_ElementNode* m_pRoot = nullptr;
};

std::u16string U16(const CZV_WideText& text);
// text for a failure message: ASCII as it is, other units as \x{hex}; "(null)" for null.
std::string Printable(const char16_t* text);

#endif  // ZVR_TESTS_LANGUAGE_CORE_SUPPORT_H
