// macro_runner.h - runs a VBScript file inside the stand-in Excel the way a
// VBA macro runs inside Excel: the system's VBScript engine, hosted through
// IActiveScript and IActiveScriptParse, sees the application as the global
// named item "Application", whose members (Workbooks, ActiveWorkbook,
// COMAddIns, ...) can also be named without it.
#ifndef ZVR_TOOLS_MACRO_RUNNER_H
#define ZVR_TOOLS_MACRO_RUNNER_H

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <string>

// Runs the file's top-level code to its end on the calling thread (an
// apartment with COM initialized). The file is UTF-8 (with or without a
// byte-order mark) or UTF-16 with a byte-order mark. Every script error is
// reported through say as "macro FILE: line N: SOURCE: DESCRIPTION
// (0xSCODE)"; the engine stops at the first one it does not handle. Returns
// the number of errors (0: the script ran to its end); a file that cannot be
// read or an engine that cannot be made counts as one. hwnd is the window a
// script's MsgBox or InputBox belongs to. Every reference the engine took on
// application is released before it returns.
int RunMacro(IDispatch* application, HWND hwnd, const std::wstring& path,
             const std::function<void(const std::wstring&)>& say);

#endif  // ZVR_TOOLS_MACRO_RUNNER_H
