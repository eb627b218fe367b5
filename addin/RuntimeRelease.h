// RuntimeRelease.h - what the statically linked C++ runtime keeps for the
// module's whole life, given back when the module is freed.
#ifndef ZVR_ADDIN_RUNTIMERELEASE_H
#define ZVR_ADDIN_RUNTIMERELEASE_H

#include <windows.h>

// Called by the entry point at process detach with its reserved argument:
// null means FreeLibrary unloads the module while the process goes on, and
// then the runtime's emergency exception pool is freed, after every static
// destructor of the module has run. At process exit (reserved not null)
// nothing is freed: the process's memory goes as a whole.
void ZvrNoteModuleDetach(LPVOID reserved);

#endif  // ZVR_ADDIN_RUNTIMERELEASE_H
