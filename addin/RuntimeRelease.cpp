// The GNU C++ runtime allocates an emergency pool for exceptions (some
// 73 KiB) when it starts and never frees it: with the runtime linked into
// the DLL, every LoadLibrary / FreeLibrary of the DLL would leave one pool
// behind in the host's heap. The support library frees it on request
// (__gnu_cxx::__freeres); that must be the last thing the module's runtime
// does, since a throw after it would find the pool gone. The module's exit
// functions run after its entry point's detach, last registered first, so
// the release is registered before any other: by a constructor of the first
// initialisation priority, ahead of every static object's.
#include "RuntimeRelease.h"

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

void ZvrNoteModuleDetach(LPVOID reserved) {
    g_freedByFreeLibrary = reserved == nullptr;
}
