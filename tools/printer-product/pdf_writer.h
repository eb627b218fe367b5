// pdf_writer.h - a small, complete PDF file: one text line per page in
// Helvetica, and a document information dictionary whose texts are UTF-16
// text strings (so any character survives).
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

// The bytes of a PDF 1.7 file with one page per label (at least one page:
// an empty list gives one blank page). Labels are printable ASCII.
std::string BuildPdf(const std::vector<std::string>& pageLabels, const PdfDocumentInfo& info);

#endif  // ZVR_TOOLS_PDF_WRITER_H
