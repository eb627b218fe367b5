// ConversionRules.cpp - plain decisions of the conversion driver.
#include "ConversionRules.h"

#include <cstring>

#include "ConversionJob.h"
#include "DocumentInfo.h"
#include "LanguageCore.h"
#include "zvcrt/zv_basic.h"

// Turns plain values into the page-count macro text and the fields of a conversion job, without
// calling the host. The job is filled in passes, and PrepareConversionJob must come first because
// it wipes the whole structure.
std::wstring PageCountMacro(const std::wstring& sheetName) {
    std::wstring quoted;
    quoted.reserve(sheetName.size() + 2);
    for (wchar_t c : sheetName) {
        quoted += c;
        // A sheet named A"B gives Get.Document(50, "A""B").
        if (c == L'"') quoted += L'"';
    }
    return L"Get.Document(50, \"" + quoted + L"\")";
}

// Null counts as no location; a colon anywhere in the name is enough.
bool HasFileLocation(const wchar_t* fullName) { return fullName && std::wcschr(fullName, L':') != nullptr; }

void PrepareConversionJob(ConversionJob& job, const wchar_t* sourcePath, const wchar_t* outputPath,
                          const std::wstring& versionText) {
    // Clearing raw bytes requires ConversionJob to stay a plain structure, without members such as
    // std::wstring.
    std::memset(&job, 0, sizeof job);
    job.settingC = 3;
    CopyJobText(versionText, job.versionText);
    CopyJobText(sourcePath ? sourcePath : L"", job.sourcePath);
    CopyJobText(outputPath ? outputPath : L"", job.outputPath);
}

void ApplyProfileTexts(ConversionJob& job, const CProfileJobTexts& texts) {
    CopyJobText(texts.author, job.author);
    CopyJobText(texts.creator, job.creator);
    CopyJobText(texts.keywords, job.keywords);
    CopyJobText(texts.subject, job.subject);
    CopyJobText(texts.title, job.title);
    job.pdfA1b = texts.pdfA1b;
}

void ApplyJobOptions(ConversionJob& job, int32_t documentInfoOption) {
    job.addDocumentInfo = documentInfoOption;
    job.settingA = 1;
    job.settingB = 0;
}
