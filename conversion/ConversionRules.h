// ConversionRules.h - what the conversion driver decides on plain values: the
// page-count macro, whether a workbook has a file location, and the texts and
// options of the conversion job. The host's major version is read by
// ParseMajorVersion (DecimalText.h), as the add-in object reads it.
#ifndef ZVR_CONVERSION_CONVERSIONRULES_H
#define ZVR_CONVERSION_CONVERSIONRULES_H

#include <cstdint>
#include <string>

#include "DecimalText.h"

struct ConversionJob;

// Hosts from this major version on count pages through PageSetup.Pages;
// older ones through the macro below.
constexpr int32_t kPagesObjectVersion = 12;

// The macro that asks an older host how many pages a sheet would print:
// Get.Document(50, "<name>"), each double quote of the name doubled so that
// the name stays one string whatever it holds.
std::wstring PageCountMacro(const std::wstring& sheetName);

// A workbook has a file location when its full name holds a colon, as a
// drive-letter path does; a bare name or a path without one counts as never
// saved.
bool HasFileLocation(const wchar_t* fullName);

// The profile's document texts for the job (section "DocumentInfo", read
// only when its "AddDocInfo" is nonzero; empty otherwise) and "PDFA1B" of
// section "General".
struct CProfileJobTexts {
    std::wstring title, subject, author, keywords, creator;
    int32_t pdfA1b = 0;
};

// The job before the profile is read: zero-filled, settingC 3, versionText,
// sourcePath and outputPath (each text cut to its field, terminated).
void PrepareConversionJob(ConversionJob& job, const wchar_t* sourcePath, const wchar_t* outputPath,
                          const std::wstring& versionText);
// The profile's texts into author, creator, keywords, subject and title, and
// pdfA1b.
void ApplyProfileTexts(ConversionJob& job, const CProfileJobTexts& texts);
// The fixed options and the document-information option (0 or 1).
void ApplyJobOptions(ConversionJob& job, int32_t documentInfoOption);

#endif  // ZVR_CONVERSION_CONVERSIONRULES_H
