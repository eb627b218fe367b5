// runtime_release.h - for the entry point of a stand-in DLL: what the
// statically linked C++ runtime keeps for the module's whole life is given
// back when FreeLibrary unloads it.
#ifndef ZVR_TOOLS_RUNTIME_RELEASE_H
#define ZVR_TOOLS_RUNTIME_RELEASE_H

#include <windows.h>

namespace standin {

// Called at DLL_PROCESS_DETACH with the entry point's reserved argument:
// when it is null (FreeLibrary, the process goes on) the runtime's emergency
// exception pool is freed once the module's static destructors have run;
// at process exit nothing is freed.
void NoteModuleDetach(LPVOID reserved);

}  // namespace standin

#endif  // ZVR_TOOLS_RUNTIME_RELEASE_H
