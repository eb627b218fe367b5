// pdf_open_recorder.cpp - the program a test associates with ".pdf": it
// records what it was asked to open ("opener: open <path>") and exits.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "standin_record.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string line = "open";
    for (int i = 1; arguments && i < count; ++i) line += " " + standin::Quoted(arguments[i]);
    line += " show=" + std::to_string(show);
    standin::Record("opener", line);
    if (arguments) LocalFree(arguments);
    return 0;
}
