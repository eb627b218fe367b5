// OutputFile.h - choosing the PDF file a conversion writes: the default name
// and folder derived from the workbook's full name, the Save As dialog, the
// ".pdf" ending and the proof that the file can be written.
#ifndef ZVR_CONVERSION_OUTPUTFILE_H
#define ZVR_CONVERSION_OUTPUTFILE_H

#include <windows.h>

#include <cstdint>
#include <string>

// Capacity of every path buffer here, terminator included.
constexpr size_t kOutputPathCapacity = MAX_PATH;

// The nine characters that end a folder part of a full name: \ / : * ? " < > |
bool IsOutputNameSeparator(wchar_t c);

// What the Save As dialog starts with.
struct COutputSuggestion {
    std::wstring name;     // without extension; the whole full name when it has no usable extension
    std::wstring folder;   // up to where the name starts (separator and skipped spaces kept); empty: the dialog's default
};

// The default name and folder for a workbook's full name. The name starts
// after the last separator, spaces at that start skipped; it ends before the
// last dot at a position above 0 when that dot lies after the start. Without
// such a dot the whole full name is the name and the folder is empty.
COutputSuggestion DeriveOutputName(const std::wstring& fullName);

// True when the last four characters are ".pdf" in any case (".PDF", ".Pdf").
bool EndsWithPdfExtension(const std::wstring& name);

// The chosen name as it is written: unchanged when it ends in ".pdf", else
// with ".pdf" appended. False, with *result left alone, when the name (with
// the appended ending) would not fit capacity units with its terminator: a
// path is never cut.
bool CompletePdfName(const std::wstring& chosen, size_t capacity, std::wstring* result);

// The initial file name buffer's text for a suggestion: the name followed by
// ".pdf", the name cut (never inside a surrogate pair) so that the whole fits
// capacity units with its terminator. The user sees it in the dialog.
std::wstring InitialFileName(const COutputSuggestion& suggestion, size_t capacity);

// The message shown when the Save As dialog itself fails: text with its
// first "%d" replaced by the decimal code (unsigned). Only that placeholder
// is expanded: the text may come from a language file, and nothing in it is
// taken as a format directive.
std::wstring FormatDialogFailure(const std::wstring& text, uint32_t code);

// Lets the user choose the PDF file and proves that it can be written
// without changing an existing file of that name (ProveWritable). 1 with the full path in outputPath
// (kOutputPathCapacity units); 0 when the user cancelled, the dialog failed
// (after a message) or the user declined to try another file after message
// 5107 - outputPath is then unchanged. Reads "Overwrite" of the printer
// profile's "General" section before each dialog.
int ChooseOutputFile(const wchar_t* workbookFullName, wchar_t* outputPath);

#endif  // ZVR_CONVERSION_OUTPUTFILE_H
