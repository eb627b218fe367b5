// pdf_writer.cpp - objects in order, each offset noted for the
// cross-reference table, then the trailer.
#include "pdf_writer.h"

#include <cstdio>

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

}  // namespace

std::string BuildPdf(const std::vector<PdfPage>& pageList, const PdfDocumentInfo& info) {
    std::vector<PdfPage> pageTexts = pageList;
    if (pageTexts.empty()) pageTexts.emplace_back();
    CPdfBuilder pdf;
    const int catalog = pdf.Reserve();
    const int pages = pdf.Reserve();
    const int font = pdf.Reserve();
    const int infoObject = pdf.Reserve();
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
                             " 0 R >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
        std::string content;
        for (const PdfText& run : pageTexts[i]) {
            if (run.text.empty()) continue;
            content += (content.empty() ? "" : "\n") + std::string("BT /F1 ") + std::to_string(run.size) + " Tf " +
                       std::to_string(run.x) + " " + std::to_string(run.y) + " Td " + Literal(run.text) + " Tj ET";
        }
        pdf.Stream(page + 1, content);
    }
    return pdf.Finish(catalog, infoObject);
}
