// host_ribbon_check.h - a ribbon document read by the stand-in host's own
// reader, the way the host reads it before it shows a tab.
#ifndef ZVR_TESTS_WIN_ADDIN_HOST_RIBBON_CHECK_H
#define ZVR_TESTS_WIN_ADDIN_HOST_RIBBON_CHECK_H

#include <string>

// Empty when the host's reader takes the document and finds no breach of
// its rules; otherwise what it reported, one line per finding.
std::string HostRibbonProblems(const std::wstring& document);

#endif  // ZVR_TESTS_WIN_ADDIN_HOST_RIBBON_CHECK_H
