// ribbon_probe.cpp - loads the add-in DLL by path in this fresh process,
// creates the object through its class factory and writes the ribbon
// document (UTF-16 little-endian, no byte-order mark) to a file.
// Usage: win_addin_ribbon_probe <dll> <output file>. Exit code 0 on success.
#include <windows.h>
#include <oleauto.h>
#include <shellapi.h>

#include "ZVR_ExcelAddin_h.h"

namespace {
const CLSID kClsid = {0x7DC507E4, 0xD97B, 0x41EA, {0x84, 0x3E, 0x3E, 0x78, 0x05, 0xEE, 0x4B, 0x41}};
}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 2;
    if (argc != 3) return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int rc = 3;
    HMODULE dll = LoadLibraryW(argv[1]);
    if (dll) {
        auto get = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
            reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
        IClassFactory* factory = nullptr;
        IRibbonExtensibility* ribbon = nullptr;
        if (get && SUCCEEDED(get(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) &&
            SUCCEEDED(factory->CreateInstance(nullptr, __uuidof(IRibbonExtensibility), reinterpret_cast<void**>(&ribbon)))) {
            BSTR id = SysAllocString(L"Microsoft.Excel.Workbook");
            BSTR xml = nullptr;
            if (SUCCEEDED(ribbon->GetCustomUI(id, &xml))) {
                HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (out != INVALID_HANDLE_VALUE) {
                    DWORD written = 0;
                    DWORD bytes = SysStringLen(xml) * sizeof(wchar_t);
                    rc = WriteFile(out, xml, bytes, &written, nullptr) && written == bytes ? 0 : 4;
                    CloseHandle(out);
                }
            }
            SysFreeString(xml);
            SysFreeString(id);
            ribbon->Release();
        }
        if (factory) factory->Release();
    }
    CoUninitialize();
    return rc;
}
