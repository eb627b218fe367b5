// install_printer_product.cpp - installs or removes the stand-in printer
// product from a script (under wine):
//
//   install_printer_product.exe install FOLDER [options]
//   install_printer_product.exe remove FOLDER [--printer NAME]... [--pdf-recorder]
//
// Options of install:
//   --printer NAME           a printer on the driver (repeatable; default one
//                            "Zarvo BriskenPDF Printer"; --no-printer for none)
//   --driver NAME            the driver the printers are put on
//   --profile SECTION.KEY=VALUE   a profile key (repeatable)
//   --no-profile             no profile file at all
//   --result KEY=VALUE       a line of results.txt (repeatable)
//   --convertor VARIANT      full | no-create | no-destroy | none
//   --plugin VARIANT         full | destroy-only | none
//   --pdf-recorder           associate .pdf with the recorder program
// The stand-ins are taken from this program's own folder. An install stays
// until "remove", which deletes the printers, the driver, the association
// (HKCR\.pdf and the recorder's class), the InstallPath value, the profile
// and the folder. Exit code 0 on success; the failing step on stderr.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "printer_product_install.h"

namespace {

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += (c < 0x80) ? static_cast<char>(c) : '?';
    return out;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: install_printer_product install FOLDER [--printer NAME]... [--no-printer] [--driver NAME]\n"
                 "         [--profile SECTION.KEY=VALUE]... [--no-profile] [--result KEY=VALUE]...\n"
                 "         [--convertor full|no-create|no-destroy|none] [--plugin full|destroy-only|none] [--pdf-recorder]\n"
                 "       install_printer_product remove FOLDER [--printer NAME]... [--pdf-recorder]\n");
    return 2;
}

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return Usage();
    const std::wstring verb = argv[1];
    printer_product::ProductSetup setup;
    setup.installFolder = argv[2];
    bool printersGiven = false;
    for (int i = 3; i < argc; ++i) {
        std::wstring option = argv[i];
        auto next = [&]() -> std::wstring { return i + 1 < argc ? argv[++i] : std::wstring(); };
        if (option == L"--printer") {
            if (!printersGiven) setup.printers.clear();
            printersGiven = true;
            setup.printers.push_back(next());
        } else if (option == L"--no-printer") {
            printersGiven = true;
            setup.printers.clear();
        } else if (option == L"--driver") {
            setup.driverName = next();
        } else if (option == L"--profile") {
            std::wstring entry = next();
            size_t dot = entry.find(L'.'), equals = entry.find(L'=');
            if (dot == std::wstring::npos || equals == std::wstring::npos || equals < dot) return Usage();
            setup.profile.push_back({entry.substr(0, dot), entry.substr(dot + 1, equals - dot - 1), entry.substr(equals + 1)});
        } else if (option == L"--no-profile") {
            setup.writeProfile = false;
        } else if (option == L"--result") {
            std::wstring entry = next();
            size_t equals = entry.find(L'=');
            if (equals == std::wstring::npos) return Usage();
            setup.results.emplace_back(Narrow(entry.substr(0, equals)), Narrow(entry.substr(equals + 1)));
        } else if (option == L"--convertor") {
            setup.convertor = next();
        } else if (option == L"--plugin") {
            setup.plugin = next();
        } else if (option == L"--pdf-recorder") {
            setup.pdfRecorder = true;
        } else {
            return Usage();
        }
    }
    if (verb == L"install") {
        printer_product::CInstall install(setup, OwnFolder());
        if (!install.Ok()) {
            std::fprintf(stderr, "install_printer_product: %s\n", Narrow(install.Error()).c_str());
            return 1;
        }
        // The install outlives this program: nothing is undone here.
        install.Keep();
        std::printf("installed in %s\n", Narrow(install.InstallFolder()).c_str());
        return 0;
    }
    if (verb == L"remove") {
        int failures = 0;
        for (const std::wstring& printer : setup.printers) {
            DWORD error = printer_product::DeletePrinterByName(printer);
            if (error && error != ERROR_INVALID_PRINTER_NAME) {
                std::fprintf(stderr, "install_printer_product: deleting %s failed with %lu\n", Narrow(printer).c_str(), error);
                ++failures;
            }
        }
        printer_product::RemoveProductState(setup.installFolder, setup.driverName, setup.pdfRecorder);
        return failures ? 1 : 0;
    }
    return Usage();
}
