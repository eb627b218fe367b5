// printer_plugin.cpp - the printer product's plug-in, as the add-in meets
// it: a manager object made by CreatePluginMgr whose virtual slots 6, 4 and
// 0 attach, prepare and process the new PDF, and DestoryPluginMgr, which
// takes no argument. Every call is recorded.
//
// Built in variants (PLUGIN_EXPORT_CREATE / PLUGIN_EXPORT_DESTROY) so that
// tests can offer a plug-in with only some of its exports.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime_release.h"
#include "standin_record.h"

namespace {

const char kComponent[] = "plugin";

std::string ModuleName(HINSTANCE module) {
    wchar_t path[MAX_PATH] = {};
    if (!module || !GetModuleFileNameW(module, path, MAX_PATH)) return "unknown";
    return standin::Quoted(path);
}

class CPluginManager final {
public:
    // Slot 0.
    virtual int ProcessFile(const wchar_t* path, int mode, uint64_t settings) {
        char pair[64];
        std::snprintf(pair, sizeof pair, "low=%d high=%d", static_cast<int32_t>(settings & 0xFFFFFFFFu),
                      static_cast<int32_t>(settings >> 32));
        standin::Record(kComponent, "ProcessFile(" + standin::Quoted(path) + ", " + std::to_string(mode) + ", " + pair + ")");
        return 0;
    }
    virtual int Slot1() { return Unexpected(1); }
    virtual int Slot2() { return Unexpected(2); }
    virtual int Slot3() { return Unexpected(3); }
    // Slot 4.
    virtual int Prepare() {
        standin::Record(kComponent, "Prepare()");
        return 0;
    }
    virtual int Slot5() { return Unexpected(5); }
    // Slot 6.
    virtual int Attach(HINSTANCE module, intptr_t second) {
        standin::Record(kComponent, "Attach(" + ModuleName(module) + ", " + std::to_string(second) + ")");
        return 0;
    }
    virtual int Slot7() { return Unexpected(7); }

private:
    int Unexpected(int slot) {
        standin::Record(kComponent, "unexpected slot " + std::to_string(slot));
        return -1;
    }
};

// DestoryPluginMgr is given nothing: the manager is the library's own.
CPluginManager* g_manager = nullptr;

}  // namespace

#ifdef PLUGIN_EXPORT_CREATE
extern "C" __declspec(dllexport) void* CreatePluginMgr() {
    if (standin::Result("CreatePluginMgr", "object") == "null") {
        standin::Record(kComponent, "CreatePluginMgr() -> null");
        return nullptr;
    }
    standin::Record(kComponent, "CreatePluginMgr() -> object");
    delete g_manager;
    g_manager = new CPluginManager;
    return g_manager;
}
#endif

#ifdef PLUGIN_EXPORT_DESTROY
extern "C" __declspec(dllexport) void DestoryPluginMgr() {
    standin::Record(kComponent, std::string("DestoryPluginMgr()") + (g_manager ? " manager" : " no manager"));
    delete g_manager;
    g_manager = nullptr;
}
#endif

// Loading and freeing are recorded too; at process exit nothing is written.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) standin::Record(kComponent, "loaded");
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) standin::Record(kComponent, "unloaded");
    if (reason == DLL_PROCESS_DETACH) standin::NoteModuleDetach(reserved);
    return TRUE;
}
