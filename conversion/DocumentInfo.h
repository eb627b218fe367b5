// DocumentInfo.h - the workbook's built-in document properties copied into a
// conversion job.
#ifndef ZVR_CONVERSION_DOCUMENTINFO_H
#define ZVR_CONVERSION_DOCUMENTINFO_H

#include <windows.h>
#include <oaidl.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct ConversionJob;

// The job field a built-in property fills: "Title", "Author", "Subject" and
// "Keywords", exactly in that case; nullptr for any other name. *capacity
// receives the field's size in units, terminator included.
wchar_t* DocumentPropertyField(ConversionJob& job, const std::wstring& name, int32_t* capacity);

// Copies text into a job field of capacity units, cut to capacity - 1,
// terminated and zero-padded to the end of the field (a surrogate pair is
// never split).
void CopyJobText(const std::wstring& text, wchar_t* field, int32_t capacity);
template <size_t N>
void CopyJobText(const std::wstring& text, wchar_t (&field)[N]) {
    CopyJobText(text, field, static_cast<int32_t>(N));
}

// Reads items 1 to 4 of the active workbook's BuiltinDocumentProperties and
// puts each Title, Author, Subject and Keywords text into its job field (an
// empty value empties the field, a long one is cut to the field); then sets
// creator to text 222 and versionText to text 5111. Returns 1.
// application is the host's _Application (borrowed). A failing host call
// throws CHostError; no active workbook, a null application or properties
// that are not a DocumentProperties collection throw E_POINTER.
int CollectDocumentProperties(IDispatch* application, ConversionJob& job);

#endif  // ZVR_CONVERSION_DOCUMENTINFO_H
