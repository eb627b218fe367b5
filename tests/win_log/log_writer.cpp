// log_writer.cpp - a process of its own that appends events to the support
// log, for the test of several processes writing at once:
//   log_writer.exe COUNT TAG   writes COUNT events "test.line writer=TAG n=<0..COUNT-1>".
#include <windows.h>

#include <cstdlib>
#include <string>

#include "Log.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    const long count = std::wcstol(argv[1], nullptr, 10);
    const std::wstring tag = argv[2];
    for (long n = 0; n < count; ++n)
        ZvrLog(kLogDefault, "test.line", {{"writer", tag}, {"n", n}, {"pad", "abcdefghijklmnopqrstuvwxyz0123"}});
    return 0;
}
