// ConversionJob.h - the record handed to the printer product's conversion
// library. The library reads it by address: the layout is fixed, 4380 bytes.
// Texts are UTF-16, NUL-terminated and zero-padded.
#ifndef ZVR_PRINTER_CONVERSIONJOB_H
#define ZVR_PRINTER_CONVERSIONJOB_H

#include <cstddef>
#include <cstdint>

struct ConversionJob {
    wchar_t sourcePath[260];      //    0: the workbook's full name
    wchar_t outputPath[260];      //  520: the PDF file
    uint8_t reserved[8];          // 1040: 0 (bytes, so the record stays 4-byte aligned)
    int32_t settingA;             // 1048: 1
    int32_t settingB;             // 1052: 0
    int32_t addDocumentInfo;      // 1056: the document-information option
    int32_t settingC;             // 1060: 3
    uint8_t reservedText[512];    // 1064: all zero
    wchar_t title[200];           // 1576
    wchar_t subject[200];         // 1976
    wchar_t author[100];          // 2376
    wchar_t keywords[500];        // 2576
    wchar_t creator[200];         // 3576
    wchar_t versionText[200];     // 3976
    int32_t pdfA1b;               // 4376: profile General/PDFA1B
};

static_assert(sizeof(wchar_t) == 2, "the record holds UTF-16 units");
static_assert(offsetof(ConversionJob, outputPath) == 520, "layout");
static_assert(offsetof(ConversionJob, reserved) == 1040, "layout");
static_assert(offsetof(ConversionJob, settingA) == 1048, "layout");
static_assert(offsetof(ConversionJob, settingB) == 1052, "layout");
static_assert(offsetof(ConversionJob, addDocumentInfo) == 1056, "layout");
static_assert(offsetof(ConversionJob, settingC) == 1060, "layout");
static_assert(offsetof(ConversionJob, reservedText) == 1064, "layout");
static_assert(offsetof(ConversionJob, title) == 1576, "layout");
static_assert(offsetof(ConversionJob, subject) == 1976, "layout");
static_assert(offsetof(ConversionJob, author) == 2376, "layout");
static_assert(offsetof(ConversionJob, keywords) == 2576, "layout");
static_assert(offsetof(ConversionJob, creator) == 3576, "layout");
static_assert(offsetof(ConversionJob, versionText) == 3976, "layout");
static_assert(offsetof(ConversionJob, pdfA1b) == 4376, "layout");
static_assert(sizeof(ConversionJob) == 4380, "layout");

#endif  // ZVR_PRINTER_CONVERSIONJOB_H
