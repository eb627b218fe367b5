// The GNU C++ runtime allocates an emergency pool for exceptions when it
// starts and never frees it, so each load and unload of a DLL that links it
// in would leave one pool (some 73 KiB) in the process's heap. Its support
// library frees the pool on request; that comes last, after the module's
// static destructors (a throw after it would find the pool gone): exit
// functions run in reverse order of registration after the entry point's
// detach, and this one is registered by a constructor of the first
// initialisation priority, before any static object's.
#include "runtime_release.h"

#include <cstdlib>

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
void __freeres() noexcept;
}
#endif

namespace {

bool g_freedByFreeLibrary = false;

void ReleaseRuntimeAtUnload() {
#if defined(__GLIBCXX__)
    if (g_freedByFreeLibrary)
        __gnu_cxx::__freeres();
#endif
}

struct CRuntimeReleaseRegistration {
    CRuntimeReleaseRegistration() { std::atexit(ReleaseRuntimeAtUnload); }
};

#if defined(__GNUC__)
__attribute__((init_priority(101)))
#endif
CRuntimeReleaseRegistration g_runtimeReleaseRegistration;

}  // namespace

namespace standin {

void NoteModuleDetach(LPVOID reserved) {
    g_freedByFreeLibrary = reserved == nullptr;
}

}  // namespace standin
