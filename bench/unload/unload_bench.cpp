// unload_bench.cpp - what loading and freeing a DLL leaves behind in the
// process, under Wine: each DLL named is loaded and freed many times in one
// process, and the growth of the process's private memory and of the bytes
// its heaps hold is printed per load. The add-in also goes through a whole
// start-up before it is freed (class factory, object, OnConnection with a
// host answering Version "16.0", GetCustomUI, OnDisconnection, release), as
// when the host lets it go and takes it up again. A benchmark, not a test.
//
// Usage: zvr_unload_bench [--loads N] [--startup LABEL=DLL]... [--plain LABEL=DLL]...
// --startup DLLs are taken through a start-up of the add-in's class before
// each unload; --plain ones are only loaded and freed.
#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_host.h"

namespace {

const CLSID kProductClsid = {0x7DC507E4, 0xD97B, 0x41EA, {0x84, 0x3E, 0x3E, 0x78, 0x05, 0xEE, 0x4B, 0x41}};

struct CMemory {
    long long privateBytes = 0;
    long long heapBytes = 0;
};

// Committed private pages, counted by the process itself (Wine's process
// counters read 0), and the bytes of every busy block of every heap.
CMemory Measure() {
    CMemory memory;
    MEMORY_BASIC_INFORMATION region = {};
    const char* address = nullptr;
    while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            memory.privateBytes += static_cast<long long>(region.RegionSize);
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) break;
        address = next;
    }
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) memory.heapBytes += static_cast<long long>(entry.cbData);
        }
        HeapUnlock(heaps[i]);
    }
    return memory;
}

// One load and unload; with startup, the add-in's start-up and shutdown in
// between. false when a step failed or the DLL stayed loaded.
bool Cycle(const std::wstring& dll, bool startup, CBenchApplication& host) {
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module) return false;
    bool ok = true;
    if (startup) {
        auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        IClassFactory* factory = nullptr;
        IUnknown* addin = nullptr;
        IBenchAddinConnection* connection = nullptr;
        IBenchRibbonExtensibility* ribbon = nullptr;
        SAFEARRAY* custom = nullptr;
        BSTR ribbonId = SysAllocString(L"Microsoft.Excel.Workbook");
        BSTR xml = nullptr;
        ok = getClassObject &&
             SUCCEEDED(getClassObject(kProductClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) &&
             SUCCEEDED(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&addin))) &&
             SUCCEEDED(addin->QueryInterface(kBenchIidConnection, reinterpret_cast<void**>(&connection))) &&
             SUCCEEDED(connection->OnConnection(&host, kBenchConnectStartup, nullptr, &custom)) &&
             SUCCEEDED(addin->QueryInterface(kBenchIidRibbon, reinterpret_cast<void**>(&ribbon))) &&
             SUCCEEDED(ribbon->GetCustomUI(ribbonId, &xml)) && xml != nullptr;
        SysFreeString(xml);
        SysFreeString(ribbonId);
        if (connection) connection->OnDisconnection(1, &custom);
        if (ribbon) ribbon->Release();
        if (connection) connection->Release();
        if (addin) addin->Release();
        if (factory) factory->Release();
        auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
        ok = ok && canUnload && canUnload() == S_OK;
    }
    FreeLibrary(module);
    HMODULE still = nullptr;
    return ok && !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, dll.c_str(), &still);
}

struct CSubject {
    std::wstring label, dll;
    bool startup;
};

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int loads = 1000;
    std::vector<CSubject> subjects;
    for (int i = 1; argv && i + 1 < argc; i += 2) {
        const std::wstring option = argv[i];
        const std::wstring value = argv[i + 1];
        const size_t equals = value.find(L'=');
        if (option == L"--loads") {
            loads = _wtoi(value.c_str());
        } else if ((option == L"--startup" || option == L"--plain") && equals != std::wstring::npos) {
            subjects.push_back({value.substr(0, equals), value.substr(equals + 1), option == L"--startup"});
        } else {
            subjects.clear();
            break;
        }
    }
    if (subjects.empty() || loads < 1) {
        std::fprintf(stderr, "usage: zvr_unload_bench [--loads N] [--startup LABEL=DLL]... [--plain LABEL=DLL]...\n");
        return 2;
    }
    // What the host process has loaded before any add-in.
    for (const wchar_t* system : {L"user32.dll", L"gdi32.dll", L"advapi32.dll", L"shell32.dll", L"comctl32.dll",
                                  L"shlwapi.dll", L"comdlg32.dll", L"ole32.dll", L"oleaut32.dll"}) {
        if (!LoadLibraryW(system)) {
            std::fprintf(stderr, "cannot load %ls\n", system);
            return 3;
        }
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CBenchApplication host;
    std::printf("memory left in the process per load and unload under Wine, %d loads each after 20 to warm up\n",
                loads);
    std::printf("%-46s %18s %18s\n", "", "private bytes", "heap bytes");
    int problems = 0;
    for (const CSubject& subject : subjects) {
        int failures = 0;
        for (int i = 0; i < 20; ++i)
            if (!Cycle(subject.dll, subject.startup, host)) ++failures;
        const CMemory before = Measure();
        for (int i = 0; i < loads; ++i)
            if (!Cycle(subject.dll, subject.startup, host)) ++failures;
        const CMemory after = Measure();
        const std::string label(subject.label.begin(), subject.label.end());
        std::printf("%-46s %+11.1f B/load %+11.1f B/load\n",
                    (label + (subject.startup ? " (start-up each time)" : " (load and free)")).c_str(),
                    static_cast<double>(after.privateBytes - before.privateBytes) / loads,
                    static_cast<double>(after.heapBytes - before.heapBytes) / loads);
        if (failures) {
            std::printf("%-46s %d cycles failed or left the DLL loaded\n", "", failures);
            ++problems;
        }
        std::fflush(stdout);
    }
    if (host.References() != 0) {
        std::printf("references still held on the host: %ld\n", host.References());
        ++problems;
    }
    CoUninitialize();
    return problems ? 1 : 0;
}
