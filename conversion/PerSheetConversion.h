// PerSheetConversion.h - a run of one PDF per sheet: the sheets of the
// request's sheet list, in its order, each converted as a conversion of that
// one sheet into "<workbook> - <sheet>.pdf" of one folder.
#ifndef ZVR_CONVERSION_PERSHEETCONVERSION_H
#define ZVR_CONVERSION_PERSHEETCONVERSION_H

#include "HostObject.h"

class IConversionChoices;
struct ConversionRequest;

// The part of RunConversion after the workbook was saved, for a request
// with onePdfPerSheet: the folder (choices.ChooseFolder), the names
// (BuildSheetFilePaths), one question for the files that exist
// (choices.ReplaceExisting), then per sheet the sheet-list file of that one
// sheet, the job (the document information read once for all) and the
// conversion library; an existing PDF is replaced only by its new one
// (CSetAsideFile). Where the run keeps each PDF (the user's command) a
// progress window shows when there is more than one sheet, Cancel stops
// after the sheet under way, a failing sheet ends the run with a message
// naming it, and the PDFs made stay. Otherwise (a macro's call) a failure
// takes back every PDF the run wrote and gives back every file it replaced.
// Afterwards the folder is opened once when the profile opens PDFs, and
// "Create and email" sends all PDFs in one message. request.pdfPaths holds
// the PDFs made. 1 once a conversion was started, 0 when the run ended
// before. Host calls throw CHostError; what the run set aside is given back.
int RunOnePdfPerSheet(ConversionRequest& request, IConversionChoices& choices, const CHostObject& workbook,
                      const wchar_t* sourcePath);

#endif  // ZVR_CONVERSION_PERSHEETCONVERSION_H
