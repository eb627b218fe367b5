// OutputFile.cpp - the output file: name derivation, the Save As dialog and
// the write test.
#include "OutputFile.h"

#include <commdlg.h>

#include <cwchar>

#include "LanguageCore.h"
#include "LanguageText.h"
#include "Owners.h"
#include "PrinterProfile.h"
#include "SetAsideFile.h"
#include "UserMessage.h"
#include "resource_strings.h"
#include "zvcrt/zv_basic.h"

namespace {

const wchar_t kPdfExtension[] = L".pdf";
constexpr size_t kPdfExtensionLength = 4;

// Copies text into a buffer of capacity units, terminated; text is known to fit.
void CopyFitting(const std::wstring& text, wchar_t* buffer, size_t capacity) {
    size_t count = text.size() < capacity ? text.size() : capacity - 1;
    wmemcpy(buffer, text.data(), count);
    buffer[count] = L'\0';
}

}  // namespace

bool IsOutputNameSeparator(wchar_t c) {
    switch (c) {
    case L'\\': case L'/': case L':': case L'*': case L'?': case L'"': case L'<': case L'>': case L'|':
        return true;
    default:
        return false;
    }
}

COutputSuggestion DeriveOutputName(const std::wstring& fullName) {
    COutputSuggestion suggestion;
    if (fullName.empty()) return suggestion;
    size_t start = 0;
    for (size_t i = fullName.size(); i > 0; --i) {
        if (IsOutputNameSeparator(fullName[i - 1])) {
            start = i;
            break;
        }
    }
    while (start < fullName.size() && fullName[start] == L' ') ++start;
    // The last dot above position 0; a leading dot is no extension.
    size_t dot = fullName.rfind(L'.');
    bool hasDot = dot != std::wstring::npos && dot > 0;
    if (hasDot && dot > start) {
        suggestion.folder = fullName.substr(0, start);
        suggestion.name = fullName.substr(start, dot - start);
    } else {
        suggestion.name = fullName;
    }
    return suggestion;
}

bool EndsWithPdfExtension(const std::wstring& name) {
    if (name.size() < kPdfExtensionLength) return false;
    // Windows names ignore case: "x.PDF" already is a PDF file's name.
    const wchar_t* ending = name.c_str() + name.size() - kPdfExtensionLength;
    for (size_t i = 0; i < kPdfExtensionLength; ++i) {
        wchar_t c = ending[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != kPdfExtension[i]) return false;
    }
    return true;
}

bool CompletePdfName(const std::wstring& chosen, size_t capacity, std::wstring* result) {
    std::wstring name = chosen;
    if (!EndsWithPdfExtension(name)) name += kPdfExtension;
    if (capacity == 0 || name.size() > capacity - 1) return false;
    *result = name;
    return true;
}

std::wstring InitialFileName(const COutputSuggestion& suggestion, size_t capacity) {
    if (capacity <= kPdfExtensionLength) return std::wstring();
    // Room for the name: the capacity less ".pdf" and the terminator.
    const int32_t room = static_cast<int32_t>(capacity - kPdfExtensionLength);
    std::wstring cut(static_cast<size_t>(room), L'\0');
    CZV_WideText name(ZV_AsU16(suggestion.name.c_str()), static_cast<int32_t>(suggestion.name.size()));
    int32_t count = CopyTextCut(name, ZV_AsU16(&cut[0]), room);
    cut.resize(static_cast<size_t>(count));
    return cut + kPdfExtension;
}

std::wstring FormatDialogFailure(const std::wstring& text, uint32_t code) {
    size_t at = text.find(L"%d");
    if (at == std::wstring::npos) return text;
    return text.substr(0, at) + std::to_wstring(code) + text.substr(at + 2);
}

int ChooseOutputFile(const wchar_t* workbookFullName, wchar_t* outputPath) {
    if (!outputPath) return 0;
    const COutputSuggestion suggestion = DeriveOutputName(workbookFullName ? workbookFullName : L"");

    wchar_t fileName[kOutputPathCapacity] = {};
    wchar_t folder[kOutputPathCapacity] = {};
    wchar_t customFilter[128] = {};
    CopyFitting(InitialFileName(suggestion, kOutputPathCapacity), fileName, kOutputPathCapacity);
    // A folder part too long for the buffer is not cut into another folder:
    // the dialog starts in its default one instead.
    if (suggestion.folder.size() < kOutputPathCapacity) CopyFitting(suggestion.folder, folder, kOutputPathCapacity);
    const std::wstring title = LanguageText(IDS_ZVR_CAPTION);

    for (;;) {
        int32_t overwrite = 0;
        {
            CPrinterProfileReader profile;
            overwrite = profile.Integer(kProfileGeneral, "Overwrite", 0);
        }
        wmemset(customFilter, L'\0', 128);

        OPENFILENAMEW dialog = {};
        dialog.lStructSize = sizeof dialog;
        HWND owner = GetForegroundWindow();
        dialog.hwndOwner = owner ? owner : GetDesktopWindow();
        dialog.lpstrFilter = L"*.pdf\0*.pdf\0";
        dialog.nFilterIndex = 1;
        dialog.lpstrCustomFilter = customFilter;
        dialog.nMaxCustFilter = 128;
        dialog.lpstrFile = fileName;
        dialog.nMaxFile = kOutputPathCapacity;
        dialog.lpstrInitialDir = folder[0] ? folder : nullptr;
        dialog.lpstrTitle = title.c_str();
        dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | (overwrite ? 0 : OFN_OVERWRITEPROMPT);
        // The dialog wants the extension without its dot.
        dialog.lpstrDefExt = L"pdf";

        if (!GetSaveFileNameW(&dialog)) {
            DWORD code = CommDlgExtendedError();
            if (code == 0) return 0;
            ShowLanguageMessage(FormatDialogFailure(LanguageText(IDS_ZVR_SAVE_DIALOG_FAILED), code),
                                  MB_OK | MB_SETFOREGROUND);
            return 0;
        }
        fileName[kOutputPathCapacity - 1] = L'\0';

        std::wstring path;
        if (CompletePdfName(fileName, kOutputPathCapacity, &path)) {
            if (ProveWritable(path)) {
                CopyFitting(path, outputPath, kOutputPathCapacity);
                return 1;
            }
            // The dialog opens again with the name that failed.
            CopyFitting(path, fileName, kOutputPathCapacity);
        }
        // A name that cannot take ".pdf" counts as a file that cannot be written.
        if (ShowLanguageMessage(IDS_ZVR_CANNOT_WRITE_FILE, MB_YESNO | MB_SETFOREGROUND) != IDYES) return 0;
    }
}
