// automation_bench.cpp - a host process of our own (the stand-in Excel
// objects, the system's VBScript engine and the registered add-in, as the
// stand-in host program puts them together) running macros that convert
// through the add-in's automation object, batch after batch, and printing
// after each batch the process's open handles and committed private bytes:
// figures that should stay flat however many conversions ran.
//
//   automation_bench.exe --workbook FILE --out FOLDER [--batches 10] [--per-batch 20]
//                        [--statement VBSCRIPT]   (what each iteration runs instead of
//                                                  the conversion; pdf is the object)
//                        [--library DLL]...       (loaded and freed once per conversion
//                                                  alone, without the add-in, for comparison)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "addin_interfaces.h"
#include "excel_ids.h"
#include "fake_excel.h"
#include "macro_runner.h"

namespace {

const wchar_t kProgId[] = L"ZVR_ExcelAddin.ZvrExcelAddin";

struct CFigures {
    DWORD handles = 0;
    SIZE_T privateBytes = 0;
};

// Counted by the process itself, the same way under Windows and Wine (whose
// process counters read 0): every open handle value answers
// GetHandleInformation, and private bytes are the committed private pages.
DWORD CountHandles() {
    DWORD count = 0;
    for (ULONG_PTR value = 4; value < 0x40000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

SIZE_T CommittedPrivateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region = {};
    const char* address = nullptr;
    while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) break;
        address = next;
    }
    return total;
}

CFigures Measure() {
    CFigures figures;
    figures.handles = CountHandles();
    figures.privateBytes = CommittedPrivateBytes();
    return figures;
}

bool WriteText(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(file);
    return ok;
}

std::string Utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring workbook, out;
    int batches = 10, perBatch = 20;
    std::wstring statement;   // empty: the conversion below
    std::vector<std::wstring> libraries;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::wstring option = argv[i];
        if (option == L"--workbook") workbook = argv[i + 1];
        else if (option == L"--out") out = argv[i + 1];
        else if (option == L"--batches") batches = _wtoi(argv[i + 1]);
        else if (option == L"--per-batch") perBatch = _wtoi(argv[i + 1]);
        else if (option == L"--statement") statement = argv[i + 1];
        else if (option == L"--library") libraries.push_back(argv[i + 1]);
    }
    if (workbook.empty() || out.empty() || batches < 1 || perBatch < 1) {
        std::fwprintf(stderr, L"usage: automation_bench --workbook FILE --out FOLDER [--batches N] [--per-batch N]\n");
        return 2;
    }
    if (FAILED(OleInitialize(nullptr))) return 1;
    int rc = 0;
    {
        std::wstring error;
        std::unique_ptr<CFakeExcel> excel = CFakeExcel::FromFile(workbook, &error);
        if (!excel) {
            std::fwprintf(stderr, L"workbook: %ls\n", error.c_str());
            return 2;
        }
        CLSID clsid;
        IHostAddinConnection* connection = nullptr;
        if (FAILED(CLSIDFromProgID(kProgId, &clsid)) ||
            FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ExcelIds::IID__IDTExtensibility2,
                                    reinterpret_cast<void**>(&connection)))) {
            std::fwprintf(stderr, L"the add-in is not registered\n");
            return 1;
        }
        IDispatch* record = excel->CreateAddInObject(kProgId, L"BriskenPDF Creator COM Addin");
        SAFEARRAY* custom = SafeArrayCreateVector(VT_VARIANT, 0, 0);
        connection->OnConnection(excel->Application(), ExcelIds::ext_cm_Startup, record, &custom);

        // One macro per batch, as a user's macro converts: the same PDF
        // replaced each time.
        const std::wstring macro = out + L"\\batch.vbs";
        const std::string pdf = Utf8(out + L"\\bench.pdf");
        const std::string script =
            "Set pdf = Application.COMAddIns(\"ZVR_ExcelAddin.ZvrExcelAddin\").Object\n"
            "For i = 1 To " + std::to_string(perBatch) + "\n"
            "    " + (statement.empty() ? "pdf.CreatePdf \"" + pdf + "\", \"Sheets\", Array(2, 1), True, False, True"
                                    : Utf8(statement)) + "\n"
            "Next\n";
        if (!WriteText(macro, script)) {
            std::fwprintf(stderr, L"cannot write %ls\n", macro.c_str());
            return 1;
        }
        // Only what goes wrong is worth a line: the figures are the output.
        auto say = [](const std::wstring& line) {
            if (line.find(L": started") == std::wstring::npos && line.find(L": ran to its end") == std::wstring::npos)
                std::fwprintf(stdout, L"%ls\n", line.c_str());
        };
        std::fwprintf(stdout, L"%-8ls %12ls %9ls %14ls\n", L"batch", L"conversions", L"handles", L"private KiB");
        CFigures first;
        CFigures last;
        for (int batch = 0; batch <= batches; ++batch) {
            // Batch 0 warms up (libraries loaded, caches filled) and is the baseline.
            if (RunMacro(excel->Application(), nullptr, macro, say) != 0) {
                rc = 1;
                break;
            }
            // The stand-in keeps a record of every call made on it; that
            // record is the stand-in's memory, not the host's.
            excel->ClearCalls();
            last = Measure();
            if (batch == 0) first = last;
            std::fwprintf(stdout, L"%-8d %12d %9lu %14llu\n", batch, batch * perBatch,
                          static_cast<unsigned long>(last.handles),
                          static_cast<unsigned long long>(last.privateBytes / 1024));
            std::fflush(stdout);
        }
        if (rc == 0) {
            std::fwprintf(stdout, L"over %d conversions after the warm-up: handles %+ld, private bytes %+lld KiB\n",
                          batches * perBatch, static_cast<long>(last.handles) - static_cast<long>(first.handles),
                          (static_cast<long long>(last.privateBytes) - static_cast<long long>(first.privateBytes)) / 1024);
        }
        // What the product's libraries cost by themselves: each is loaded for
        // one call and freed again per conversion, as the add-in does.
        long long unexplained = (static_cast<long long>(last.privateBytes) - static_cast<long long>(first.privateBytes)) / 1024;
        for (const std::wstring& library : libraries) {
            const CFigures before = Measure();
            for (int i = 0; i < batches * perBatch; ++i) {
                HMODULE module = LoadLibraryW(library.c_str());
                if (module) FreeLibrary(module);
            }
            const CFigures after = Measure();
            std::fwprintf(stdout, L"%ls loaded and freed %d times alone: handles %+ld, private bytes %+lld KiB\n",
                          library.c_str(), batches * perBatch,
                          static_cast<long>(after.handles) - static_cast<long>(before.handles),
                          (static_cast<long long>(after.privateBytes) - static_cast<long long>(before.privateBytes)) / 1024);
            unexplained -= (static_cast<long long>(after.privateBytes) - static_cast<long long>(before.privateBytes)) / 1024;
        }
        if (rc == 0 && !libraries.empty())
            std::fwprintf(stdout, L"private bytes of the conversions beyond the libraries' own: %+lld KiB\n", unexplained);
        connection->OnDisconnection(ExcelIds::ext_dm_HostShutdown, &custom);
        connection->Release();
        excel->ReleaseAddInObject(kProgId);
        record->Release();
        SafeArrayDestroy(custom);
        if (excel->OutstandingReferences() != 0) {
            std::fwprintf(stdout, L"references still held on the host objects: %ld\n", excel->OutstandingReferences());
            rc = 1;
        }
    }
    OleUninitialize();
    return rc;
}
