#include "core_test_support.h"

#include <cstdio>
#include <cstring>

CParsedDocument::CParsedDocument(const char* utf8)
    : m_pRoot(CXML_ParseBuffer(utf8, static_cast<uint32_t>(std::strlen(utf8)))) {}

CParsedDocument::~CParsedDocument() {
    if (m_pRoot)
        m_pRoot->Destroy();
}

std::u16string U16(const CZV_WideText& text) {
    return std::u16string(text.c_str(), static_cast<size_t>(text.GetLength()));
}

std::string Printable(const char16_t* text) {
    if (!text)
        return "(null)";
    std::string printable;
    for (; *text; ++text) {
        if (*text >= 0x20 && *text < 0x7F) {
            printable += static_cast<char>(*text);
            continue;
        }
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "\\x{%X}", static_cast<unsigned>(*text));
        printable += escaped;
    }
    return printable;
}
