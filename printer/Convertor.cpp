// Convertor.cpp - conversion library and plug-in invocation. Both libraries
// are the printer product's; they are loaded by full path for one call and
// reached through the virtual slots their objects are known to have.
#include "Convertor.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "ConversionJob.h"
#include "FunctionUtility.h"
#include "Log.h"
#include "Owners.h"
#include "PdfPrinter.h"
#include "PrinterProfile.h"
#include "UserMessage.h"
#include "resource_strings.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

// The two objects are made in the product's libraries; declared outside
// the unnamed namespace, so that the compiler cannot take them for types
// without implementations and devirtualise the calls away.
// The conversion library's object: only the first three slots are used.
struct IZVPDFConvertor {
    virtual int32_t Convert(const ConversionJob* job, int32_t reserved1, int32_t reserved2) = 0;   // slot 0
    virtual int32_t Configure(int32_t value) = 0;                                                  // slot 1
    virtual int32_t SetPrinterName(const wchar_t* printerName) = 0;                                // slot 2
};

// The plug-in's manager object: slots 0, 4 and 6 are used; the others hold
// their places.
struct IZVPluginManager {
    virtual int32_t ProcessFile(const wchar_t* pdfPath, int32_t mode, uint64_t settings) = 0;   // slot 0
    virtual void Unused1() = 0;
    virtual void Unused2() = 0;
    virtual void Unused3() = 0;
    virtual int32_t Prepare() = 0;                                   // slot 4
    virtual void Unused5() = 0;
    virtual int32_t Attach(HINSTANCE module, int32_t reserved) = 0;   // slot 6
};

namespace {

using CreateConvertorFn = IZVPDFConvertor* (*)();
using DestroyConvertorFn = void (*)(IZVPDFConvertor*);
using CreatePluginManagerFn = IZVPluginManager* (*)();
using DestroyPluginManagerFn = void (*)();

constexpr int32_t kNothingPrintable = -55;
constexpr int32_t kConfigureValue = 9;
constexpr int32_t kProcessFileMode = 2;

const char16_t kConvertorPath[] = u"Plugins\\Creator\\x64\\Convertor_x64.dll";
const char16_t kPluginPath[] = u"plugins\\ZarvoPrinterPlugin_x64.dll";

template <class Fn>
Fn Export(const CLibrary& library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library.get(), name)));
}

// One library's load in the log: its full path and file version, and what
// came of it ("loaded", or the failure at level 1 with its details).
void LogLoad(const char* event, const CZV_WideText& path, const char* result, CLogFields details = {}) {
    const bool loaded = std::strcmp(result, "loaded") == 0;
    const int level = loaded ? kLogDefault : kLogErrors;
    if (!ZvrLogWants(level)) return;
    const wchar_t* file = ZV_AsWide(path.c_str());
    const std::string version = ZvrLogFileVersion(file);
    if (details.size() == 0) {
        ZvrLog(level, event, {{"path", file}, {"version", version}, {"result", result}});
    } else {
        const CLogField& detail = *details.begin();
        ZvrLog(level, event, {{"path", file}, {"version", version}, {"result", result}, detail});
    }
}

// Runs the conversion library on the job. False when the library is not
// usable (not loaded, an export missing, no object made); otherwise code
// holds what the library reported (0 done).
bool RunConversionLibrary(const ConversionJob& job, int32_t& code) {
    code = 0;
    CZV_WideText path = g_FunctionUtility.GetInstallPath();
    path += kConvertorPath;
    CLibrary library(LoadLibraryW(ZV_AsWide(path.c_str())));
    if (!library) {
        LogLoad("convertor.load", path, "not-loaded", {{"error", GetLastError()}});
        return false;
    }
    auto create = Export<CreateConvertorFn>(library, "CreateZVPDFConvertor");
    auto destroy = Export<DestroyConvertorFn>(library, "DestorZVPDFConvertor");
    if (!create || !destroy) {
        LogLoad("convertor.load", path, "export-missing", {{"export", !create ? "CreateZVPDFConvertor" : "DestorZVPDFConvertor"}});
        return false;
    }
    LogLoad("convertor.load", path, "loaded");
    IZVPDFConvertor* convertor = create();
    if (!convertor) {
        ZvrLog(kLogErrors, "convertor.create", {{"result", "no-object"}});
        return false;
    }
    convertor->Configure(kConfigureValue);
    wchar_t printer[MAX_PATH] = {};
    const char* step = "Convert";
    if (FindPdfPrinter(printer) == 1) {
        code = convertor->SetPrinterName(printer);
        if (code == 0) code = convertor->Convert(&job, 0, 0);
        else step = "SetPrinterName";
    } else {
        code = convertor->Convert(&job, 0, 0);
    }
    destroy(convertor);
    ZvrLog(code == 0 ? kLogDefault : kLogErrors, "convertor.result",
           {{"printer", printer}, {"step", step}, {"code", static_cast<long>(code)}});
    return true;
}

struct PrinterProfile {
    int32_t pdfA1b = 0;
    int32_t pdfVersion = 17;
    int32_t openFile = 1;
};

// Read afresh after each conversion: the printer side may have changed it.
PrinterProfile ReadPrinterProfile() {
    PrinterProfile profile;
    CPrinterProfileReader reader;
    profile.pdfA1b = reader.Integer(kProfileGeneral, kProfilePdfA1b, profile.pdfA1b);
    profile.pdfVersion = reader.Integer(kProfileGeneral, "PDFVersion", profile.pdfVersion);
    profile.openFile = reader.Integer(kProfileGeneral, "OpenFile", profile.openFile);
    return profile;
}

void RunPrinterPlugin(const wchar_t* pdfPath, const PrinterProfile& profile) {
    CZV_WideText path = GetPluginPath();
    if (path.IsEmpty()) return;
    CLibrary library(LoadLibraryW(ZV_AsWide(path.c_str())));
    if (!library) {
        LogLoad("plugin.load", path, "not-loaded", {{"error", GetLastError()}});
        return;
    }
    auto create = Export<CreatePluginManagerFn>(library, "CreatePluginMgr");
    auto destroy = Export<DestroyPluginManagerFn>(library, "DestoryPluginMgr");
    if (!create)
        LogLoad("plugin.load", path, "export-missing", {{"export", "CreatePluginMgr"}});
    else
        LogLoad("plugin.load", path, "loaded");
    if (create) {
        if (IZVPluginManager* manager = create()) {
            manager->Attach(reinterpret_cast<HINSTANCE>(&__ImageBase), 0);
            manager->Prepare();
            // PDFA1B in the low half, PDFVersion in the high half.
            const uint64_t settings = static_cast<uint64_t>(static_cast<uint32_t>(profile.pdfA1b)) |
                                      (static_cast<uint64_t>(static_cast<uint32_t>(profile.pdfVersion)) << 32);
            const int32_t processed = manager->ProcessFile(pdfPath, kProcessFileMode, settings);
            ZvrLog(kLogDefault, "plugin.result", {{"pdf", pdfPath}, {"code", static_cast<long>(processed)}});
        } else {
            ZvrLog(kLogErrors, "plugin.result", {{"pdf", pdfPath}, {"result", "no-manager"}});
        }
    }
    // The manager is the library's own: destroying takes no argument.
    if (destroy) destroy();
}

}  // namespace

bool ProfileOpensFiles() { return ReadPrinterProfile().openFile != 0; }

void OpenFolder(const wchar_t* folder) {
    const INT_PTR opened = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", folder, nullptr, nullptr, SW_SHOWNA));
    ZvrLog(opened > 32 ? kLogDefault : kLogErrors, "shell.open", {{"folder", folder}, {"result", static_cast<long long>(opened)}});
}

CZV_WideText GetPluginPath() {
    CZV_WideText path = g_FunctionUtility.GetInstallPath();
    if (!path.IsEmpty()) path += kPluginPath;
    return path;
}

int InvokeConvertor(const ConversionJob& job, EOpenAfter open) {
    // The record's own path, terminated within its field whatever the
    // record holds.
    wchar_t pdfPath[MAX_PATH] = {};
    std::wmemcpy(pdfPath, job.outputPath, wcsnlen(job.outputPath, MAX_PATH - 1));

    int32_t code = 0;
    if (!RunConversionLibrary(job, code)) {
        // No library to convert with means no PDF: the user is told, and
        // neither the plug-in nor the shell is handed a file that was never
        // written.
        ShowLanguageMessage(IDS_ZVR_PRINT_ERROR, MB_OK);
        return 0;
    }
    if (code != 0) {
        if (code == kNothingPrintable) {
            ShowLanguageMessage(IDS_ZVR_BLANK_DOCUMENT, MB_OK);
        } else {
            wchar_t debugText[32];
            std::swprintf(debugText, 32, L"err = %d", code);
            OutputDebugStringW(debugText);
            ShowLanguageMessage(IDS_ZVR_PRINT_ERROR, MB_OK);
        }
        return 0;
    }

    const PrinterProfile profile = ReadPrinterProfile();
    if (profile.pdfA1b == 0 && profile.pdfVersion > 13) {
        RunPrinterPlugin(pdfPath, profile);
    } else {
        ZvrLog(kLogDefault, "plugin.skipped", {{"PDFA1B", static_cast<long>(profile.pdfA1b)},
                                                {"PDFVersion", static_cast<long>(profile.pdfVersion)}});
    }
    if (profile.openFile != 0 && open == EOpenAfter::kAsTheProfileSays) {
        // ShellExecute's own result: above 32 the viewer was started.
        const INT_PTR opened =
            reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", pdfPath, nullptr, nullptr, SW_SHOWNA));
        ZvrLog(opened > 32 ? kLogDefault : kLogErrors, "shell.open",
               {{"pdf", pdfPath}, {"result", static_cast<long long>(opened)}});
    }
    return 1;
}
