// dialog_bench.cpp - what a command costs on a large workbook, under Wine:
// the add-in DLL loaded into this process with the stand-in Excel, the
// "Create PDF" ribbon callback, the real range dialog in "Sheet(s)" mode,
// "Add All >>", then "Convert to PDF" with the Save As dialog answered and
// the stand-in conversion library writing the PDF. For each workbook size
// it prints the host calls the command made up to the conversion library,
// per sheet, how many of them were GetIDsOfNames, the add-in's own time and
// "Add All >>" alone, with the ratio of each size to the one before. The
// add-in's own time is the three steps (the ribbon click with the dialog's
// initialization, "Add All >>", "Convert to PDF"), each with the messages
// it left for the host's loop, less the Save As dialog (GetSaveFileNameW)
// and the product's libraries (from loading each to freeing it). The host
// calls themselves, answered by the stand-in, belong to the add-in's time.
// Fastest of several rounds, each time figure on its own; every round runs
// every size once. A benchmark, not a test.
//
// --per-sheet checks the range dialog's "One PDF per sheet" instead (sizes
// 10,100,500 unless given): "Convert to PDF" then asks for a folder (the
// folder picker answered with a folder of the size's own) and writes one PDF
// per sheet. It prints per size the sheets, the PDFs written, the add-in's
// own time in total and per sheet (less the folder picker's Show and the
// product's libraries, loaded once per sheet) and the per-sheet time's ratio
// to the smallest size's, then whether the largest size is within 1.2x of
// the smallest per sheet. It prints figures; it asserts nothing on speed.
//
// Usage: zvr_dialog_bench --addin DLL --folder FOLDER [--label TEXT] [--runs N]
//                         [--sizes 10,100,1000,5000] [--steps] [--log-levels 0,3]
//                         [--per-sheet]
// --steps adds each step's fastest time under its size's line.
// --log-levels runs every size once at each of the support log's levels in
// every round (the user's LogLevel set before each command, which the
// add-in reads at the start of each command), the first level's figures in
// the table, and prints each other level's own time against the first. The DLL is loaded by its path, not registered; FOLDER receives the PDFs.
// The printer product must be installed (install_printer_product.exe) with
// a profile that does not open the PDF.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "addin_interfaces.h"
#include "excel_ids.h"
#include "fake_excel.h"

namespace {

const CLSID kProductClsid = {0x7DC507E4, 0xD97B, 0x41EA, {0x84, 0x3E, 0x3E, 0x78, 0x05, 0xEE, 0x4B, 0x41}};
const wchar_t kProgId[] = L"ZVR_ExcelAddin.ZvrExcelAddin";
const wchar_t kChoiceKey[] = L"SOFTWARE\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Addin";
constexpr int kAddAllButton = 206;
constexpr int kConvertButton = 212;
constexpr int kPdfList = 203;
constexpr int kSaveAsFileName = 1148;
constexpr int kPerSheetBox = 213;       // "One PDF per sheet"
constexpr int kPickerNameBox = 1152;    // the folder picker's name box
bool g_perSheet = false;

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

// ---------------------------------------------------------------------------
// What is not the add-in's own time, seen through the add-in's imports.

CFakeExcel* g_excel = nullptr;        // the run's host, for the call count at the library
double g_excludedMs = 0;
size_t g_callsAtLibrary = 0;          // host calls made when the conversion library was loaded
size_t g_namesAtLibrary = 0;
bool g_libraryLoaded = false;
HMODULE g_productLibrary = nullptr;   // the product library loaded now, if any
LARGE_INTEGER g_productLoadStart = {};

using LoadLibraryWFn = HMODULE(WINAPI*)(LPCWSTR);
using FreeLibraryFn = BOOL(WINAPI*)(HMODULE);
using GetSaveFileNameWFn = BOOL(WINAPI*)(OPENFILENAMEW*);
LoadLibraryWFn g_realLoadLibraryW = nullptr;
FreeLibraryFn g_realFreeLibrary = nullptr;
GetSaveFileNameWFn g_realGetSaveFileNameW = nullptr;

bool EndsWithNoCase(const wchar_t* text, const wchar_t* end) {
    size_t n = text ? std::wcslen(text) : 0, m = std::wcslen(end);
    return n >= m && _wcsicmp(text + n - m, end) == 0;
}

HMODULE WINAPI TimedLoadLibraryW(LPCWSTR path) {
    bool product = EndsWithNoCase(path, L"\\Convertor_x64.dll") || EndsWithNoCase(path, L"\\ZarvoPrinterPlugin_x64.dll");
    if (!product) return g_realLoadLibraryW(path);
    // From here on the time is not the add-in's: counting the host calls
    // (a walk over the whole log) is the benchmark's own work.
    g_productLoadStart = Now();
    if (EndsWithNoCase(path, L"\\Convertor_x64.dll") && g_excel && !g_libraryLoaded) {
        g_libraryLoaded = true;
        g_callsAtLibrary = g_excel->CallCount();
        g_namesAtLibrary = g_excel->CallCount(L"names");
    }
    HMODULE module = g_realLoadLibraryW(path);
    if (module) {
        g_productLibrary = module;
    } else {
        g_excludedMs += Milliseconds(g_productLoadStart, Now());
    }
    return module;
}

BOOL WINAPI TimedFreeLibrary(HMODULE module) {
    BOOL freed = g_realFreeLibrary(module);
    if (module && module == g_productLibrary) {
        g_excludedMs += Milliseconds(g_productLoadStart, Now());
        g_productLibrary = nullptr;
    }
    return freed;
}

// Set when the add-in asks for the Save As dialog: the thread that answers
// it looks for windows only from then on, so that its search (calls into
// the window server) does not run beside the add-in's own work.
HANDLE g_saveAsAsked = nullptr;

BOOL WINAPI TimedGetSaveFileNameW(OPENFILENAMEW* dialog) {
    LARGE_INTEGER start = Now();
    if (g_saveAsAsked) SetEvent(g_saveAsAsked);
    BOOL chosen = g_realGetSaveFileNameW(dialog);
    g_excludedMs += Milliseconds(start, Now());
    return chosen;
}

// The folder picker: the add-in makes an IFileOpenDialog with
// CoCreateInstance; its Show (the first method after IUnknown's, shared by
// every object of the class through the vtable) is timed and set apart as
// the Save As dialog is, and signals the thread that answers it.
using CoCreateInstanceFn = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
using ShowFn = HRESULT(STDMETHODCALLTYPE*)(IModalWindow*, HWND);
CoCreateInstanceFn g_realCoCreateInstance = nullptr;
ShowFn g_realShow = nullptr;

HRESULT STDMETHODCALLTYPE TimedShow(IModalWindow* self, HWND owner) {
    LARGE_INTEGER start = Now();
    if (g_saveAsAsked) SetEvent(g_saveAsAsked);
    HRESULT hr = g_realShow(self, owner);
    g_excludedMs += Milliseconds(start, Now());
    return hr;
}

HRESULT WINAPI TimedCoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
    HRESULT hr = g_realCoCreateInstance(clsid, outer, context, iid, object);
    if (SUCCEEDED(hr) && *object && IsEqualCLSID(clsid, CLSID_FileOpenDialog) &&
        (IsEqualIID(iid, IID_IFileOpenDialog) || IsEqualIID(iid, IID_IFileDialog) || IsEqualIID(iid, IID_IModalWindow))) {
        void** vtable = *static_cast<void***>(*object);
        if (vtable[3] != reinterpret_cast<void*>(TimedShow)) {
            DWORD old = 0;
            VirtualProtect(&vtable[3], sizeof vtable[3], PAGE_READWRITE, &old);
            g_realShow = reinterpret_cast<ShowFn>(vtable[3]);
            vtable[3] = reinterpret_cast<void*>(TimedShow);
            VirtualProtect(&vtable[3], sizeof vtable[3], old, &old);
        }
    }
    return hr;
}

// Points the module's import of name (from any DLL) at replacement; the
// import's first address goes to *original. False when module has none.
bool PatchImport(HMODULE module, const char* name, void* replacement, void** original) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return false;
    bool patched = false;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
            DWORD old = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            if (!*original) *original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            patched = true;
        }
    }
    return patched;
}

// ---------------------------------------------------------------------------
// The host's side.

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

HWND MakeMainWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"XLMAIN";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Bench workbook", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800,
                                  600, nullptr, nullptr, wc.hInstance, nullptr);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    Pump();
    return window;
}

// A workbook of n visible worksheets, each with a used range beyond A1.
std::wstring Description(int n, const std::wstring& folder) {
    std::wstring text = L"[application]\nVersion = 16.0\n[workbook]\nFullName = " + folder + L"\\Book" +
                        std::to_wstring(n) + L".xlsx\nSaved = yes\nActiveSheet = 1\n";
    for (int i = 1; i <= n; ++i)
        text += L"[sheet]\nName = Sheet " + std::to_wstring(i) + L"\nUsedRange = $A$1:$F$" + std::to_wstring(20 + i % 7) + L"\n";
    return text;
}

struct CWindowSearch {
    DWORD pid;
    HWND exclude;
    HWND found = nullptr;
};

BOOL CALLBACK FindFileNameControl(HWND child, LPARAM parameter) {
    auto* search = reinterpret_cast<CWindowSearch*>(parameter);
    if (GetDlgCtrlID(child) != (g_perSheet ? kPickerNameBox : kSaveAsFileName)) return TRUE;
    search->found = child;
    return FALSE;
}

BOOL CALLBACK FindSaveAs(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<CWindowSearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid || window == search->exclude || !IsWindowVisible(window)) return TRUE;
    wchar_t name[16] = L"";
    GetClassNameW(window, name, 16);
    if (std::wcscmp(name, L"#32770") != 0) return TRUE;
    CWindowSearch inner{pid, nullptr};
    EnumChildWindows(window, FindFileNameControl, reinterpret_cast<LPARAM>(&inner));
    if (!inner.found) return TRUE;
    search->found = window;
    return FALSE;
}

BOOL CALLBACK FindRangeDialog(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<CWindowSearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
    wchar_t caption[64] = L"";
    GetWindowTextW(window, caption, 64);
    if (std::wcscmp(caption, L"BriskenPDF Creator") != 0) return TRUE;
    search->found = window;
    return FALSE;
}

// Answers the Save As dialog as a person would: the PDF's path typed into
// the file name, then OK (with --per-sheet the folder picker: the folder
// typed into its name box, then OK). Runs on its own thread until stopped.
struct CSaveAsAnswer {
    std::wstring path;
    HWND rangeDialog = nullptr;
    volatile LONG stop = 0;
    bool answered = false;
};

DWORD WINAPI AnswerSaveAs(void* parameter) {
    auto* answer = static_cast<CSaveAsAnswer*>(parameter);
    while (!answer->stop) {
        if (WaitForSingleObject(g_saveAsAsked, 20) != WAIT_OBJECT_0) continue;
        CWindowSearch search{GetCurrentProcessId(), answer->rangeDialog};
        EnumWindows(FindSaveAs, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            CWindowSearch inner{search.pid, nullptr};
            EnumChildWindows(search.found, FindFileNameControl, reinterpret_cast<LPARAM>(&inner));
            if (inner.found) {
                SendMessageW(inner.found, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer->path.c_str()));
                if (g_perSheet) {
                    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(search.found, IDOK)));
                } else {
                    PostMessageW(search.found, WM_COMMAND, IDOK, 0);
                }
                answer->answered = true;
                return 0;
            }
        }
        Sleep(2);
    }
    return 0;
}

// The user's LogLevel: set to level, or removed (level < 0).
void StoreLogLevel(int level) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kChoiceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    if (level < 0) {
        RegDeleteValueW(key, L"LogLevel");
    } else {
        DWORD value = static_cast<DWORD>(level);
        RegSetValueExW(key, L"LogLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    RegCloseKey(key);
}

void StoreChosenSheetsMode() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kChoiceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    DWORD mode = 1;
    RegSetValueExW(key, L"Excel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), sizeof mode);
    RegCloseKey(key);
}

// ---------------------------------------------------------------------------
// One command on one workbook.

struct CRun {
    bool ok = false;
    std::string failure;
    size_t calls = 0;       // host calls up to the conversion library
    size_t names = 0;       // of them GetIDsOfNames
    double ownMs = 0;
    double addAllMs = 0;
    double openMs = 0;      // the ribbon click: the dialog made, filled and shown
    double convertMs = 0;   // "Convert to PDF", less what is not the add-in's
    int pdfs = 0;           // --per-sheet: the PDFs in the size's folder afterwards
};

// The PDFs in folder; with remove, deleted instead of counted.
int PdfsIn(const std::wstring& folder, bool remove) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*.pdf").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (remove) DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        ++count;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return count;
}

template <class T>
struct CReleaser {
    void operator()(T* p) const {
        if (p) p->Release();
    }
};
template <class T>
using CRef = std::unique_ptr<T, CReleaser<T>>;

CRun RunOnce(IClassFactory* factory, int sheets, const std::wstring& folder, HWND mainWindow) {
    CRun run;
    std::wstring error;
    std::unique_ptr<CFakeExcel> excel = CFakeExcel::FromText(Description(sheets, folder), &error);
    if (!excel) {
        run.failure = "workbook description refused";
        return run;
    }
    {
        IUnknown* raw = nullptr;
        if (FAILED(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&raw)))) {
            run.failure = "CreateInstance failed";
            return run;
        }
        CRef<IUnknown> addin(raw);
        IHostAddinConnection* connection = nullptr;
        addin->QueryInterface(ExcelIds::IID__IDTExtensibility2, reinterpret_cast<void**>(&connection));
        CRef<IHostAddinConnection> connectionRef(connection);
        IDispatch* dispatch = nullptr;
        addin->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        CRef<IDispatch> dispatchRef(dispatch);
        if (!connection || !dispatch) {
            run.failure = "the add-in lacks its interfaces";
            return run;
        }
        CRef<IDispatch> record(excel->CreateAddInObject(kProgId, L"Zarvo BriskenPDF add-in"));
        SAFEARRAY* custom = SafeArrayCreateVector(VT_VARIANT, 0, 0);
        SetActiveWindow(mainWindow);
        HRESULT hr = connection->OnConnection(excel->Application(), 1, record.get(), &custom);
        if (SUCCEEDED(hr)) connection->OnStartupComplete(&custom);
        Pump();
        LPOLESTR name = const_cast<LPOLESTR>(L"OnClickMenuButton");
        DISPID onClick = DISPID_UNKNOWN;
        if (SUCCEEDED(hr)) hr = dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &onClick);
        if (FAILED(hr)) {
            run.failure = "OnConnection or OnClickMenuButton failed";
        } else {
            CRef<IDispatch> control(excel->CreateRibbonControl(L"ZarvoButton"));
            StoreChosenSheetsMode();
            std::wstring pdf = folder + L"\\Book" + std::to_wstring(sheets) + L".pdf";
            DeleteFileW(pdf.c_str());
            // --per-sheet: a folder of the size's own, emptied, so that no
            // existing file is asked about and the PDFs can be counted.
            const std::wstring pdfFolder = folder + L"\\per-sheet-" + std::to_wstring(sheets);
            if (g_perSheet) {
                CreateDirectoryW(pdfFolder.c_str(), nullptr);
                PdfsIn(pdfFolder, true);
            }
            excel->ClearCalls();
            g_excel = excel.get();
            g_excludedMs = 0;
            g_libraryLoaded = false;
            g_callsAtLibrary = g_namesAtLibrary = 0;

            VARIANT argument;
            VariantInit(&argument);
            argument.vt = VT_DISPATCH;
            argument.pdispVal = control.get();
            DISPPARAMS params = {&argument, nullptr, 1, 0};
            LARGE_INTEGER t0 = Now();
            hr = dispatch->Invoke(onClick, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
            Pump();
            LARGE_INTEGER t1 = Now();
            CWindowSearch search{GetCurrentProcessId(), nullptr};
            EnumWindows(FindRangeDialog, reinterpret_cast<LPARAM>(&search));
            HWND dialog = search.found;
            if (FAILED(hr) || !dialog) {
                run.failure = "no range dialog";
            } else {
                // "One PDF per sheet" as the mode asks (the option is kept
                // across commands); the click is not timed.
                HWND box = GetDlgItem(dialog, kPerSheetBox);
                if (box && (IsDlgButtonChecked(dialog, kPerSheetBox) == BST_CHECKED) != g_perSheet) {
                    SendMessageW(box, BM_CLICK, 0, 0);
                    Pump();
                }
                const bool perSheetAsAsked = (IsDlgButtonChecked(dialog, kPerSheetBox) == BST_CHECKED) == g_perSheet;
                LARGE_INTEGER t2 = Now();
                SendMessageW(GetDlgItem(dialog, kAddAllButton), BM_CLICK, 0, 0);
                Pump();
                LARGE_INTEGER t3 = Now();
                LRESULT entries = SendMessageW(GetDlgItem(dialog, kPdfList), LB_GETCOUNT, 0, 0);

                CSaveAsAnswer answer;
                answer.path = g_perSheet ? pdfFolder : pdf;
                answer.rangeDialog = dialog;
                ResetEvent(g_saveAsAsked);
                HANDLE answering = CreateThread(nullptr, 0, AnswerSaveAs, &answer, 0, nullptr);
                LARGE_INTEGER t4 = Now();
                SendMessageW(GetDlgItem(dialog, kConvertButton), BM_CLICK, 0, 0);
                Pump();
                LARGE_INTEGER t5 = Now();
                InterlockedExchange(&answer.stop, 1);
                WaitForSingleObject(answering, INFINITE);
                CloseHandle(answering);

                run.addAllMs = Milliseconds(t2, t3);
                run.openMs = Milliseconds(t0, t1);
                run.convertMs = Milliseconds(t4, t5) - g_excludedMs;
                run.ownMs = run.openMs + run.addAllMs + run.convertMs;
                run.calls = g_callsAtLibrary;
                run.names = g_namesAtLibrary;
                if (g_perSheet) run.pdfs = PdfsIn(pdfFolder, false);
                if (!perSheetAsAsked) {
                    run.failure = "\"One PDF per sheet\" could not be set";
                } else if (entries != sheets) {
                    run.failure = "\"Sheets in PDF\" holds " + std::to_string(entries) + " entries after \"Add All >>\"";
                } else if (!answer.answered || !g_libraryLoaded) {
                    run.failure = "the conversion did not reach the library";
                } else if (g_perSheet && run.pdfs != sheets) {
                    run.failure = std::to_string(run.pdfs) + " PDFs written for " + std::to_string(sheets) + " sheets";
                } else if (!g_perSheet && GetFileAttributesW(pdf.c_str()) == INVALID_FILE_ATTRIBUTES) {
                    run.failure = "no PDF written";
                } else {
                    run.ok = true;
                }
            }
            g_excel = nullptr;
        }
        connection->OnBeginShutdown(&custom);
        connection->OnDisconnection(0, &custom);
        SafeArrayDestroy(custom);
        Pump();
    }
    if (run.ok && excel->OutstandingReferences() != 0) {
        run.ok = false;
        run.failure = "the add-in kept references on the host";
    }
    return run;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

std::string Ratio(double value, double previous) {
    if (previous <= 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", value / previous);
    return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring dll, folder, label = L"add-in";
    int runs = 5;
    bool steps = false;
    std::vector<int> sizes = {10, 100, 1000, 5000};
    std::vector<int> levels;   // empty: the log level is left as it is
    bool sizesGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        bool more = i + 1 < argc;
        if (arg == L"--addin" && more) {
            dll = argv[++i];
        } else if (arg == L"--folder" && more) {
            folder = argv[++i];
        } else if (arg == L"--label" && more) {
            label = argv[++i];
        } else if (arg == L"--per-sheet") {
            g_perSheet = true;
        } else if (arg == L"--steps") {
            steps = true;
        } else if (arg == L"--runs" && more) {
            runs = std::max(1, _wtoi(argv[++i]));
        } else if (arg == L"--log-levels" && more) {
            std::wstring list = argv[++i];
            for (size_t at = 0; at < list.size();) {
                size_t comma = list.find(L',', at);
                if (comma == std::wstring::npos) comma = list.size();
                levels.push_back(_wtoi(list.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
        } else if (arg == L"--sizes" && more) {
            sizes.clear();
            sizesGiven = true;
            std::wstring list = argv[++i];
            for (size_t at = 0; at < list.size();) {
                size_t comma = list.find(L',', at);
                if (comma == std::wstring::npos) comma = list.size();
                int n = _wtoi(list.substr(at, comma - at).c_str());
                if (n > 0) sizes.push_back(n);
                at = comma + 1;
            }
        } else {
            std::fprintf(stderr, "usage: zvr_dialog_bench --addin DLL --folder FOLDER [--label TEXT] [--runs N] [--sizes A,B,...] [--steps] [--log-levels A,B,...] [--per-sheet]\n");
            return 2;
        }
    }
    if (g_perSheet && !sizesGiven) sizes = {10, 100, 500};
    if (dll.empty() || folder.empty() || sizes.empty()) {
        std::fprintf(stderr, "zvr_dialog_bench: --addin and --folder are required\n");
        return 2;
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    g_saveAsAsked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OleInitialize(nullptr);
    HWND mainWindow = MakeMainWindow();

    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module) {
        std::fprintf(stderr, "zvr_dialog_bench: cannot load %s (%lu)\n", Narrow(dll).c_str(), GetLastError());
        return 1;
    }
    bool patched = PatchImport(module, "LoadLibraryW", reinterpret_cast<void*>(TimedLoadLibraryW),
                               reinterpret_cast<void**>(&g_realLoadLibraryW)) &&
                   PatchImport(module, "FreeLibrary", reinterpret_cast<void*>(TimedFreeLibrary),
                               reinterpret_cast<void**>(&g_realFreeLibrary)) &&
                   PatchImport(module, "GetSaveFileNameW", reinterpret_cast<void*>(TimedGetSaveFileNameW),
                               reinterpret_cast<void**>(&g_realGetSaveFileNameW));
    if (!patched) {
        std::fprintf(stderr, "zvr_dialog_bench: the DLL does not import LoadLibraryW, FreeLibrary and GetSaveFileNameW\n");
        return 1;
    }
    if (g_perSheet && !PatchImport(module, "CoCreateInstance", reinterpret_cast<void*>(TimedCoCreateInstance),
                                   reinterpret_cast<void**>(&g_realCoCreateInstance))) {
        std::fprintf(stderr, "zvr_dialog_bench: the DLL does not import CoCreateInstance\n");
        return 1;
    }
    auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    if (!getClassObject || FAILED(getClassObject(kProductClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
        std::fprintf(stderr, "zvr_dialog_bench: no class factory in %s\n", Narrow(dll).c_str());
        return 1;
    }

    std::printf("%s: %s\n", Narrow(label).c_str(), Narrow(dll).c_str());
    if (g_perSheet) {
        std::printf("fastest of %d runs; \"Sheet(s)\", \"One PDF per sheet\", \"Add All >>\", \"Convert to PDF\"; own time without the folder picker and the product's libraries\n", runs);
        std::printf("%7s %6s %12s %16s %12s\n", "sheets", "PDFs", "own (ms)", "per sheet (ms)", "x smallest");
    } else {
    std::printf("fastest of %d runs; \"Sheet(s)\", \"Add All >>\", \"Convert to PDF\"; own time without the Save As dialog and the product's libraries\n", runs);
    std::printf("%7s %12s %10s %14s %12s %8s %14s %8s\n", "sheets", "host calls", "per sheet", "GetIDsOfNames",
                "own (ms)", "x prev", "Add All (ms)", "x prev");
    }
    std::fflush(stdout);
    // Each round runs every size once, so that a change in the machine's
    // load over the rounds falls on every size alike, not on some sizes'
    // runs only: the ratios compare sizes measured at the same times.
    struct CBest {
        CRun run;
        bool any = false;
        std::string failure;
    };
    const size_t levelCount = levels.empty() ? 1 : levels.size();
    std::vector<CBest> bests(sizes.size() * levelCount);
    for (int r = 0; r < runs; ++r) {
        for (size_t k = 0; k < sizes.size() * levelCount; ++k) {
            if (!levels.empty()) StoreLogLevel(levels[k % levelCount]);
            CRun run = RunOnce(factory, sizes[k / levelCount], folder, mainWindow);
            CBest& best = bests[k];
            if (!run.ok) {
                best.failure = run.failure;
                continue;
            }
            if (!best.any) {
                best.run = run;
                best.any = true;
                continue;
            }
            best.run.ownMs = std::min(best.run.ownMs, run.ownMs);
            best.run.addAllMs = std::min(best.run.addAllMs, run.addAllMs);
            best.run.openMs = std::min(best.run.openMs, run.openMs);
            best.run.convertMs = std::min(best.run.convertMs, run.convertMs);
        }
    }
    int failures = 0;
    double previousOwn = 0, previousAddAll = 0;
    std::vector<std::pair<int, double>> owns;
    if (!levels.empty()) std::printf("support log level %d:\n", levels.front());
    // --per-sheet: own time per sheet, each size against the smallest.
    int smallest = 0, largest = 0;
    double smallestPer = 0, largestPer = 0;
    for (size_t k = 0; g_perSheet && k < sizes.size(); ++k) {
        const CBest& best = bests[k * levelCount];
        if (!best.any) continue;
        const double per = best.run.ownMs / sizes[k];
        if (!smallest || sizes[k] < smallest) smallest = sizes[k], smallestPer = per;
        if (!largest || sizes[k] > largest) largest = sizes[k], largestPer = per;
    }
    for (size_t k = 0; g_perSheet && k < sizes.size(); ++k) {
        const int sheets = sizes[k];
        const CBest& best = bests[k * levelCount];
        if (!best.any) {
            std::printf("%7d  failed: %s\n", sheets, best.failure.c_str());
            ++failures;
            continue;
        }
        const double per = best.run.ownMs / sheets;
        std::printf("%7d %6d %12.1f %16.3f %12s\n", sheets, best.run.pdfs, best.run.ownMs, per,
                    Ratio(per, smallestPer).c_str());
        if (steps) std::printf("%7s   steps: opening %.1f ms, \"Add All >>\" %.1f ms, \"Convert to PDF\" %.1f ms\n", "",
                               best.run.openMs, best.run.addAllMs, best.run.convertMs);
        std::fflush(stdout);
    }
    if (g_perSheet && largest > smallest && smallestPer > 0) {
        const double ratio = largestPer / smallestPer;
        std::printf("per sheet, %d sheets against %d: %.3f ms / %.3f ms = %.2fx, %s 1.2x\n", largest, smallest,
                    largestPer, smallestPer, ratio, ratio <= 1.2 ? "within" : "NOT within");
    }
    for (size_t k = 0; !g_perSheet && k < sizes.size(); ++k) {
        const int sheets = sizes[k];
        if (!bests[k * levelCount].any) {
            std::printf("%7d  failed: %s\n", sheets, bests[k * levelCount].failure.c_str());
            ++failures;
            continue;
        }
        const CRun& best = bests[k * levelCount].run;
        std::printf("%7d %12zu %10.1f %14zu %12.1f %8s %14.2f %8s\n", sheets, best.calls,
                    static_cast<double>(best.calls) / sheets, best.names, best.ownMs,
                    Ratio(best.ownMs, previousOwn).c_str(), best.addAllMs, Ratio(best.addAllMs, previousAddAll).c_str());
        if (steps) std::printf("%7s   steps: opening %.1f ms, \"Add All >>\" %.1f ms, \"Convert to PDF\" %.1f ms\n", "",
                               best.openMs, best.addAllMs, best.convertMs);
        std::fflush(stdout);
        previousOwn = best.ownMs;
        previousAddAll = best.addAllMs;
        owns.push_back({sheets, best.ownMs});
    }
    if (owns.size() >= 2) {
        std::printf("own time against %d sheets:", owns.front().first);
        for (size_t i = 1; i < owns.size(); ++i)
            std::printf("%s %d: %s", i > 1 ? "," : "", owns[i].first, Ratio(owns[i].second, owns.front().second).c_str());
        std::printf("\n");
    }
    // Each other level against the first, size by size, measured in the
    // same rounds.
    for (size_t l = 1; l < levels.size(); ++l) {
        std::printf("support log level %d against level %d, own time:", levels[l], levels.front());
        for (size_t k = 0; k < sizes.size(); ++k) {
            const CBest& base = bests[k * levelCount];
            const CBest& other = bests[k * levelCount + l];
            if (!base.any || !other.any) {
                std::printf("%s %d sheets: failed", k ? "," : "", sizes[k]);
                ++failures;
                continue;
            }
            std::printf("%s %d sheets %.1f ms / %.1f ms = %.2fx", k ? "," : "", sizes[k], other.run.ownMs, base.run.ownMs,
                        other.run.ownMs / base.run.ownMs);
        }
        std::printf("\n");
    }
    if (!levels.empty()) StoreLogLevel(-1);
    factory->Release();
    DestroyWindow(mainWindow);
    Pump();
    OleUninitialize();
    return failures ? 1 : 0;
}
