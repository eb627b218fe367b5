// ConversionChoices.h - what a conversion run asks of whoever started it:
// the answers that the ribbon's command gets from the user through windows
// (the save question, the Save As dialog, message boxes) and that a macro's
// call gives as arguments. The driver is the same for both; only these
// answers differ.
#ifndef ZVR_CONVERSION_CONVERSIONCHOICES_H
#define ZVR_CONVERSION_CONVERSIONCHOICES_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HostObject.h"

class IUserMessageSink;

class IConversionChoices {
public:
    // Where the run's messages go: null for message boxes, else a sink that
    // takes them instead (installed for the whole run).
    virtual IUserMessageSink* Messages() = 0;
    // Whether the run's range choice is kept as the one the range dialog
    // starts with next time.
    virtual bool KeepsRangeChoice() = 0;
    // The document-information option for this run's job, given the add-in's
    // own (0 or 1).
    virtual int32_t DocumentInfoOption(int32_t addinOption) = 0;
    // Has the workbook saved where the conversion needs it: true to go on,
    // false to end the run. Host calls throw CHostError as any host call.
    virtual bool SaveWorkbook(const CHostObject& application, const CHostObject& workbook, bool hasFileLocation) = 0;
    // The PDF file (MAX_PATH units into outputPath): 1 when one was chosen
    // and can be written, 0 to end the run.
    virtual int ChooseOutput(const wchar_t* workbookFullName, wchar_t* outputPath) = 0;
    // E-mail was asked for but no Simple MAPI library could be used.
    virtual void MailUnavailable() = 0;

    // A run of one PDF per sheet. The folder its PDFs go into: true with the
    // folder's full path, false to end the run.
    virtual bool ChooseFolder(const wchar_t* workbookFullName, std::wstring* folder) = 0;
    // Some of the run's PDFs exist (their paths, in the run's order): true
    // to replace them all, false to end the run before anything is converted.
    virtual bool ReplaceExisting(const std::vector<std::wstring>& existing) = 0;
    // True: a sheet that fails ends the run and the PDFs made before it stay
    // (the user's command, which shows its progress and can be cancelled);
    // false: all or nothing - a failure takes back every PDF of the run and
    // gives back every file it replaced (a macro's call, without windows).
    virtual bool KeepsEachPdf() = 0;

protected:
    ~IConversionChoices() = default;
};

// The answers of the ribbon's and toolbar's commands: the save question and
// the host's Save As dialog, the Save As dialog for the PDF, message boxes,
// the range choice kept, the add-in's document-information option.
IConversionChoices& InteractiveChoices();

#endif  // ZVR_CONVERSION_CONVERSIONCHOICES_H
