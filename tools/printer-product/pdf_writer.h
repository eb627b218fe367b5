// pdf_writer.h - a small, complete PDF file: pages of text lines in
// Helvetica (WinAnsi encoding; other characters in a second, Unicode font
// that text extraction reads back), and a document information dictionary
// whose texts are UTF-16 text strings (so any character survives).
#ifndef ZVR_TOOLS_PDF_WRITER_H
#define ZVR_TOOLS_PDF_WRITER_H

#include <string>
#include <utility>
#include <vector>

struct PdfDocumentInfo {
    // Key (Title, Author, Subject, Keywords, Creator, Producer) and text; an
    // empty text leaves the key out.
    std::vector<std::pair<std::string, std::wstring>> entries;
};

// One run of text on a page: its start in points from the lower left corner
// of an A4 page (595 x 842), its size in points. Characters outside the
// WinAnsi set are written in the Unicode font.
struct PdfText {
    int x = 72;
    int y = 760;
    int size = 24;
    std::wstring text;
};

using PdfPage = std::vector<PdfText>;

// The bytes of a PDF 1.7 file with these pages (at least one page: an empty
// list gives one blank page; a page without texts is blank).
std::string BuildPdf(const std::vector<PdfPage>& pages, const PdfDocumentInfo& info);

#endif  // ZVR_TOOLS_PDF_WRITER_H
