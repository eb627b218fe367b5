// host_ribbon_check.cpp - the stand-in host's ribbon reader, kept in a file
// of its own: its element type has the name of the tests' own reader's.
#include "host_ribbon_check.h"

#include <windows.h>

#include "ribbon_xml.h"

namespace {

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace

std::string HostRibbonProblems(const std::wstring& document) {
    CRibbonElement root;
    std::wstring error;
    if (!ParseRibbonXml(document, &root, &error)) return "not well-formed: " + Narrow(error);
    std::string problems;
    for (const std::wstring& breach : CheckRibbonRules(root)) problems += Narrow(breach) + "\n";
    return problems;
}
