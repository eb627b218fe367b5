// pdf_writer.cpp - objects in order, each offset noted for the
// cross-reference table, then the trailer.
#include "pdf_writer.h"

#include <cstdio>
#include <map>

namespace {

class CPdfBuilder {
public:
    CPdfBuilder() { m_out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"; }

    int Reserve() {
        m_offsets.push_back(0);
        return static_cast<int>(m_offsets.size());
    }
    void Object(int number, const std::string& body) {
        m_offsets[static_cast<size_t>(number - 1)] = m_out.size();
        m_out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    void Stream(int number, const std::string& data) {
        Object(number, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    std::string Finish(int root, int info) {
        const size_t xref = m_out.size();
        m_out += "xref\n0 " + std::to_string(m_offsets.size() + 1) + "\n";
        m_out += "0000000000 65535 f \n";
        for (size_t offset : m_offsets) {
            char entry[32];
            std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
            m_out += entry;
        }
        m_out += "trailer\n<< /Size " + std::to_string(m_offsets.size() + 1) + " /Root " + std::to_string(root) +
                 " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return m_out;
    }

private:
    std::string m_out;
    std::vector<size_t> m_offsets;
};

// <FEFF....>: a text string in UTF-16 big-endian with its byte-order mark.
std::string TextString(const std::wstring& text) {
    std::string out = "<FEFF";
    for (wchar_t unit : text) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(unit) & 0xFFFFu);
        out += hex;
    }
    return out + ">";
}

// The WinAnsi code of a character, or 0 when it has none.
unsigned char WinAnsiCode(wchar_t c) {
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    // The codes 0x80 to 0x9F hold characters from elsewhere in Unicode.
    static const wchar_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] && kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// A literal string in WinAnsi: the three special characters escaped, codes
// above 0x7E as octal escapes.
std::string Literal(const std::wstring& text) {
    std::string out = "(";
    for (wchar_t c : text) {
        unsigned char code = WinAnsiCode(c);
        if (!code) code = '?';
        if (code == '(' || code == ')' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code >= 0x80) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(code));
            out += octal;
        } else {
            out += static_cast<char>(code);
        }
    }
    return out + ")";
}

// The text outside WinAnsi: a second font whose codes are two bytes, the
// character's UTF-16 unit for the Basic Multilingual Plane and one of the
// surrogate range (never a character's own unit) for each character beyond
// it; its ToUnicode map gives text extraction the characters back. The font
// is not embedded: viewers draw it with a font of their own.
class CUnicodeCodes {
public:
    // The codes of text (a segment without WinAnsi characters) as <hex>.
    std::string Hex(const std::wstring& text) {
        std::string out = "<";
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned unit = static_cast<unsigned>(text[i]) & 0xFFFFu;
            unsigned code = unit;
            std::u16string characters(1, static_cast<char16_t>(unit));
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
                characters += static_cast<char16_t>(static_cast<unsigned>(text[++i]) & 0xFFFFu);
                code = Astral(characters);
            } else if (unit >= 0xD800 && unit <= 0xDFFF) {
                characters = u"\uFFFD";   // an unpaired half
                code = Astral(characters);
            }
            m_map[code] = characters;
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", code);
            out += hex;
        }
        return out + ">";
    }
    bool Used() const { return !m_map.empty(); }
    std::string ToUnicodeMap() const {
        std::string map =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        // At most 100 entries to a block.
        auto entry = m_map.begin();
        while (entry != m_map.end()) {
            std::string block;
            int count = 0;
            for (; entry != m_map.end() && count < 100; ++entry, ++count) {
                char code[16];
                std::snprintf(code, sizeof code, "<%04X> <", entry->first);
                block += code;
                for (char16_t unit : entry->second) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(unit));
                    block += hex;
                }
                block += ">\n";
            }
            map += std::to_string(count) + " beginbfchar\n" + block + "endbfchar\n";
        }
        return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
    }

private:
    unsigned Astral(const std::u16string& characters) {
        for (const auto& known : m_astral)
            if (known.second == characters) return known.first;
        const unsigned code = 0xD800 + static_cast<unsigned>(m_astral.size());
        m_astral.emplace_back(code, characters);
        return code;
    }
    std::map<unsigned, std::u16string> m_map;
    std::vector<std::pair<unsigned, std::u16string>> m_astral;
};

// One text run as content: segments of WinAnsi text in F1, the rest in F2.
std::string RunContent(const PdfText& run, CUnicodeCodes& codes) {
    std::string content = "BT " + std::to_string(run.x) + " " + std::to_string(run.y) + " Td";
    size_t i = 0;
    while (i < run.text.size()) {
        const bool ansi = WinAnsiCode(run.text[i]) != 0;
        size_t end = i;
        while (end < run.text.size() && (WinAnsiCode(run.text[end]) != 0) == ansi) ++end;
        const std::wstring segment = run.text.substr(i, end - i);
        content += std::string(ansi ? " /F1 " : " /F2 ") + std::to_string(run.size) + " Tf " +
                   (ansi ? Literal(segment) : codes.Hex(segment)) + " Tj";
        i = end;
    }
    return content + " ET";
}

}  // namespace

std::string BuildPdf(const std::vector<PdfPage>& pageList, const PdfDocumentInfo& info) {
    std::vector<PdfPage> pageTexts = pageList;
    if (pageTexts.empty()) pageTexts.emplace_back();
    CPdfBuilder pdf;
    const int catalog = pdf.Reserve();
    const int pages = pdf.Reserve();
    const int font = pdf.Reserve();
    const int infoObject = pdf.Reserve();
    // The Unicode font, its descendant, its descriptor and its ToUnicode map.
    const int unicodeFont = pdf.Reserve();
    pdf.Reserve();
    pdf.Reserve();
    pdf.Reserve();
    CUnicodeCodes codes;
    std::vector<int> pageObjects;
    std::string kids;
    for (size_t i = 0; i < pageTexts.size(); ++i) {
        int page = pdf.Reserve();
        pdf.Reserve();   // its content stream, page + 1
        pageObjects.push_back(page);
        kids += (i ? " " : "") + std::to_string(page) + " 0 R";
    }
    pdf.Object(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    pdf.Object(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageTexts.size()) + " >>");
    pdf.Object(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string infoBody = "<<";
    for (const auto& entry : info.entries)
        if (!entry.second.empty()) infoBody += " /" + entry.first + " " + TextString(entry.second);
    pdf.Object(infoObject, infoBody + " >>");
    for (size_t i = 0; i < pageTexts.size(); ++i) {
        const int page = pageObjects[i];
        pdf.Object(page, "<< /Type /Page /Parent " + std::to_string(pages) +
                             " 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 " + std::to_string(font) +
                             " 0 R /F2 " + std::to_string(unicodeFont) + " 0 R >> >> /Contents " +
                             std::to_string(page + 1) + " 0 R >>");
        std::string content;
        for (const PdfText& run : pageTexts[i]) {
            if (run.text.empty()) continue;
            content += (content.empty() ? "" : "\n") + RunContent(run, codes);
        }
        pdf.Stream(page + 1, content);
    }
    // The second font, whether a page used it or not (every page names it).
    pdf.Object(unicodeFont, "<< /Type /Font /Subtype /Type0 /BaseFont /ZvrUnicode /Encoding /Identity-H /DescendantFonts [" +
                                std::to_string(unicodeFont + 1) + " 0 R] /ToUnicode " + std::to_string(unicodeFont + 3) +
                                " 0 R >>");
    pdf.Object(unicodeFont + 1, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ZvrUnicode /CIDSystemInfo << /Registry "
                                "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                                    std::to_string(unicodeFont + 2) + " 0 R /DW 1000 /CIDToGIDMap /Identity >>");
    pdf.Object(unicodeFont + 2, "<< /Type /FontDescriptor /FontName /ZvrUnicode /Flags 4 /FontBBox [0 -200 1000 900] "
                                "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>");
    pdf.Stream(unicodeFont + 3, codes.ToUnicodeMap());
    return pdf.Finish(catalog, infoObject);
}
