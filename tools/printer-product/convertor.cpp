// convertor.cpp - the printer product's conversion library, as the add-in
// meets it: an object made by CreateZVPDFConvertor whose virtual slots 0, 1
// and 2 convert, configure and name the printer, destroyed by
// DestorZVPDFConvertor. It records every call, and "prints" by writing a
// real PDF at the job's output path with one page per sheet of the
// sheet-list file: the sheet's name and its cells' texts, read from the
// workbook file at the job's source path (workbook_source.h), or "Sheet N"
// when that file cannot be read or has no sheet N.
//
// Built in variants (CONVERTOR_EXPORT_CREATE / CONVERTOR_EXPORT_DESTROY) so
// that tests can offer a library that lacks one of its exports.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pdf_writer.h"
#include "runtime_release.h"
#include "standin_record.h"
#include "workbook_source.h"

namespace {

const char kComponent[] = "convertor";

// The job record as this library reads it: byte offsets and sizes of the
// 4380-byte record (texts in UTF-16 units).
constexpr size_t kJobBytes = 4380;
struct JobText {
    const char* name;
    size_t offset;
    size_t units;
};
constexpr JobText kSourcePath{"source", 0, 260};
constexpr JobText kOutputPath{"output", 520, 260};
constexpr size_t kReservedOffset = 1040, kReservedBytes = 8;
constexpr size_t kSettingAOffset = 1048, kSettingBOffset = 1052, kDocInfoOffset = 1056, kSettingCOffset = 1060;
constexpr size_t kReservedTextOffset = 1064, kReservedTextBytes = 512;
constexpr JobText kTitle{"title", 1576, 200};
constexpr JobText kSubject{"subject", 1976, 200};
constexpr JobText kAuthor{"author", 2376, 100};
constexpr JobText kKeywords{"keywords", 2576, 500};
constexpr JobText kCreator{"creator", 3576, 200};
constexpr JobText kVersion{"version", 3976, 200};
constexpr size_t kPdfA1bOffset = 4376;

int32_t ReadInt(const unsigned char* job, size_t offset) {
    int32_t value;
    std::memcpy(&value, job + offset, sizeof value);
    return value;
}

// The field's text up to its first NUL; terminated is false when the field
// has none (the text is then the whole field).
std::wstring ReadText(const unsigned char* job, const JobText& field, bool& terminated) {
    std::wstring text;
    terminated = false;
    for (size_t i = 0; i < field.units; ++i) {
        uint16_t unit;
        std::memcpy(&unit, job + field.offset + 2 * i, sizeof unit);
        if (unit == 0) {
            terminated = true;
            break;
        }
        text += static_cast<wchar_t>(unit);
    }
    return text;
}

bool AllZero(const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (bytes[i]) return false;
    return true;
}

// What a page shows: a sheet position's sheet, or a text of its own.
struct PageSource {
    int32_t position = 0;   // 0: label alone
    std::wstring label;
};

// Reads fileaddin.txt: the pages, and how the list read.
std::vector<PageSource> ReadSheetList(std::string& described) {
    std::vector<PageSource> pages;
    std::wstring path = standin::UserDataFolder() + L"fileaddin.txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        described = "missing";
        pages.push_back({0, L"no sheet list"});
        return pages;
    }
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    int32_t count = 0;
    if (bytes.size() >= 4) std::memcpy(&count, bytes.data(), 4);
    if (bytes.size() < 4 || (count == -1 && bytes.size() != 4) ||
        (count >= 0 && bytes.size() != 4 + 4 * static_cast<size_t>(count)) || count < -1) {
        described = "malformed(" + std::to_string(bytes.size()) + " bytes)";
        pages.push_back({0, L"malformed sheet list"});
        return pages;
    }
    if (count == -1) {
        described = "selection";
        pages.push_back({0, L"selection"});
        return pages;
    }
    if (count == 0) {
        described = "none";
        pages.push_back({0, L"no sheets"});
        return pages;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t position;
        std::memcpy(&position, bytes.data() + 4 + 4 * i, 4);
        described += (i ? "," : "") + std::to_string(position);
        pages.push_back({position, L"Sheet " + std::to_wstring(position)});
    }
    return pages;
}

// The printed page of a sheet: its name as the heading, then its cells,
// each row a line and each column a fixed width, as far as the page holds.
PdfPage SheetPage(const SourceSheet& sheet) {
    constexpr int kLeft = 72, kTop = 770, kColumnWidth = 110, kLineHeight = 16, kBottom = 60;
    PdfPage page;
    page.push_back({kLeft, kTop, 20, sheet.name});
    for (const SourceCell& cell : sheet.cells) {
        const int y = kTop - 36 - (cell.row - 1) * kLineHeight;
        const int x = kLeft + (cell.column - 1) * kColumnWidth;
        if (y < kBottom || x > 540) continue;
        page.push_back({x, y, 11, cell.text});
    }
    return page;
}

std::vector<PdfPage> PrintedPages(const std::vector<PageSource>& sources, const std::wstring& workbookPath) {
    std::vector<SourceSheet> sheets;
    ReadWorkbookSource(workbookPath, &sheets);
    std::vector<PdfPage> pages;
    for (const PageSource& source : sources) {
        if (source.position >= 1 && static_cast<size_t>(source.position) <= sheets.size()) {
            pages.push_back(SheetPage(sheets[static_cast<size_t>(source.position) - 1]));
        } else {
            pages.push_back({PdfText{72, 760, 24, source.label}});
        }
    }
    return pages;
}

// The Convert calls calls.log holds so far.
int ConvertsRecorded() {
    const std::wstring folder = standin::ProductFolder();
    if (folder.empty()) return 0;
    HANDLE file = CreateFileW((folder + L"calls.log").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    std::string log;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) log.append(chunk, got);
    CloseHandle(file);
    int count = 0;
    for (size_t at = 0; (at = log.find("convertor: Convert(", at)) != std::string::npos; ++at) ++count;
    return count;
}

class CConvertor final {
public:
    // Slot 0.
    virtual int Convert(const void* job, intptr_t second, intptr_t third) {
        std::string line = "Convert(job, " + std::to_string(second) + ", " + std::to_string(third) + ")";
        if (!job) {
            standin::Record(kComponent, line + " job=null -> -1");
            return -1;
        }
        const auto* bytes = static_cast<const unsigned char*>(job);
        standin::WriteProductFile(L"job.bin", bytes, kJobBytes);
        bool terminated = true;
        std::string fields;
        std::wstring texts[8];
        const JobText* textFields[] = {&kSourcePath, &kOutputPath, &kTitle,   &kSubject,
                                       &kAuthor,     &kKeywords,   &kCreator, &kVersion};
        for (size_t i = 0; i < 8; ++i) {
            bool fieldTerminated = true;
            texts[i] = ReadText(bytes, *textFields[i], fieldTerminated);
            fields += std::string(" ") + textFields[i]->name + "=" + standin::Quoted(texts[i]);
            if (!fieldTerminated) fields += "(unterminated)";
            terminated = terminated && fieldTerminated;
        }
        fields += " settingA=" + std::to_string(ReadInt(bytes, kSettingAOffset)) +
                  " settingB=" + std::to_string(ReadInt(bytes, kSettingBOffset)) +
                  " docinfo=" + std::to_string(ReadInt(bytes, kDocInfoOffset)) +
                  " settingC=" + std::to_string(ReadInt(bytes, kSettingCOffset)) +
                  " pdfA1b=" + std::to_string(ReadInt(bytes, kPdfA1bOffset)) +
                  " reserved=" + (AllZero(bytes + kReservedOffset, kReservedBytes) ? "zero" : "nonzero") +
                  " reservedText=" + (AllZero(bytes + kReservedTextOffset, kReservedTextBytes) ? "zero" : "nonzero");
        fields += " printer=" + (m_printerSet ? standin::Quoted(m_printer) : std::string("none"));
        // Printing blocks the caller's window: its cursor shows whether it
        // says so.
        fields += std::string(" cursor=") + (GetCursor() == LoadCursorW(nullptr, IDC_WAIT) ? "wait" : "other");
        std::string sheets;
        const std::vector<PageSource> pageSources = ReadSheetList(sheets);
        fields += " sheets=" + sheets;

        int result = standin::ResultNumber("Convert", 0);
        // One conversion of several failing: the n-th since the log began.
        const int failsAt = standin::ResultNumber("ConvertFailsAt", 0);
        if (failsAt > 0 && ConvertsRecorded() + 1 == failsAt) result = standin::ResultNumber("ConvertFailure", 7);
        // A slow printer, so that a test can act while a conversion runs.
        if (const int delay = standin::ResultNumber("ConvertDelayMs", 0)) Sleep(static_cast<DWORD>(delay));
        if (result == 0) {
            PdfDocumentInfo info;
            info.entries = {{"Title", texts[2]},   {"Subject", texts[3]}, {"Author", texts[4]},
                            {"Keywords", texts[5]}, {"Creator", texts[6]}, {"Producer", texts[7]}};
            std::string pdf = BuildPdf(PrintedPages(pageSources, texts[0]), info);
            HANDLE file = CreateFileW(texts[1].c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            if (file == INVALID_HANDLE_VALUE || !WriteFile(file, pdf.data(), static_cast<DWORD>(pdf.size()), &written, nullptr) ||
                written != pdf.size()) {
                result = standin::ResultNumber("ConvertWriteFailure", -2);
                fields += " pdf=unwritten";
            } else {
                fields += " pdf=written";
            }
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        } else if (standin::Result("ConvertPartial", "no") == "yes") {
            // A library that fails midway leaves what it wrote so far.
            HANDLE file = CreateFileW(texts[1].c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            const char partial[] = "%PDF-1.7\n% unfinished\n";
            DWORD written = 0;
            if (file != INVALID_HANDLE_VALUE) {
                WriteFile(file, partial, sizeof partial - 1, &written, nullptr);
                CloseHandle(file);
                fields += " pdf=partial";
            }
        }
        standin::Record(kComponent, line + fields + " -> " + std::to_string(result));
        return result;
    }
    // Slot 1.
    virtual int Configure(int value) {
        standin::Record(kComponent, "Configure(" + std::to_string(value) + ")");
        return 0;
    }
    // Slot 2.
    virtual int SetPrinterName(const wchar_t* name) {
        int result = standin::ResultNumber("SetPrinterName", 0);
        standin::Record(kComponent, "SetPrinterName(" + standin::Quoted(name) + ") -> " + std::to_string(result));
        if (name && result == 0) {
            m_printer = name;
            m_printerSet = true;
        }
        return result;
    }
    // Slots the add-in has no business calling: a call to one is recorded.
    virtual int Slot3() { return Unexpected(3); }
    virtual int Slot4() { return Unexpected(4); }
    virtual int Slot5() { return Unexpected(5); }
    virtual int Slot6() { return Unexpected(6); }
    virtual int Slot7() { return Unexpected(7); }

private:
    int Unexpected(int slot) {
        standin::Record(kComponent, "unexpected slot " + std::to_string(slot));
        return -1;
    }
    std::wstring m_printer;
    bool m_printerSet = false;
};

// The object handed out last, so that destroying checks what it is given.
CConvertor* g_made = nullptr;

}  // namespace

#ifdef CONVERTOR_EXPORT_CREATE
extern "C" __declspec(dllexport) void* CreateZVPDFConvertor() {
    if (standin::Result("CreateZVPDFConvertor", "object") == "null") {
        standin::Record(kComponent, "CreateZVPDFConvertor() -> null");
        return nullptr;
    }
    standin::Record(kComponent, "CreateZVPDFConvertor() -> object");
    g_made = new CConvertor;
    return g_made;
}
#endif

#ifdef CONVERTOR_EXPORT_DESTROY
extern "C" __declspec(dllexport) void DestorZVPDFConvertor(void* object) {
    // Only objects of this library are ever handed out; anything else is
    // recorded and left alone.
    const bool ours = object && object == g_made;
    standin::Record(kComponent, std::string("DestorZVPDFConvertor(") + (ours ? "object" : object ? "other" : "null") + ")");
    if (ours) {
        delete g_made;
        g_made = nullptr;
    }
}
#endif

// Loading and freeing are recorded too; at process exit nothing is written.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) standin::Record(kComponent, "loaded");
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) standin::Record(kComponent, "unloaded");
    if (reason == DLL_PROCESS_DETACH) standin::NoteModuleDetach(reserved);
    return TRUE;
}
