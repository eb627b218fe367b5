// Convertor.h - hands a job to the printer product's conversion library,
// runs its printer plug-in and opens the PDF.
#ifndef ZVR_PRINTER_CONVERTOR_H
#define ZVR_PRINTER_CONVERTOR_H

#include "zvcrt/zv_basic.h"

struct ConversionJob;

// Loads the conversion library from the install folder, names the PDF
// printer to it and converts the job. After a conversion reported as done,
// runs the printer plug-in when the printer profile asks for it and opens
// job.outputPath when the profile says so. 1 when the conversion was not
// reported as failed; 0 after a failure message (IDS_ZVR_BLANK_DOCUMENT for
// a blank workbook, IDS_ZVR_PRINT_ERROR for any other failure, including a
// conversion library that cannot be loaded, lacks an export or makes no
// object). Nothing is opened
// and no plug-in runs after a failure.
// open: kNever for one of several conversions whose folder is opened once
// afterwards (OpenFolder) instead of each PDF.
enum class EOpenAfter { kAsTheProfileSays, kNever };
int InvokeConvertor(const ConversionJob& job, EOpenAfter open = EOpenAfter::kAsTheProfileSays);

// Whether the printer profile asks for the PDF to be opened ("OpenFile" of
// "General", 1 when missing), read now.
bool ProfileOpensFiles();
// Opens folder in the shell (the user's file manager).
void OpenFolder(const wchar_t* folder);

// The printer plug-in's full path: install folder +
// "plugins\ZarvoPrinterPlugin_x64.dll".
CZV_WideText GetPluginPath();

#endif  // ZVR_PRINTER_CONVERTOR_H
