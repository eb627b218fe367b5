// PerUserRegistration.h - the body of DllInstall: registration for the whole
// machine or for the current user alone.
#ifndef ZVR_ADDIN_PERUSERREGISTRATION_H
#define ZVR_ADDIN_PERUSERREGISTRATION_H

#include <windows.h>

#include <string>

// commandLine null, "" or "machine": what DllRegisterServer (install) or
// DllUnregisterServer (!install) does. "user": the same classes, ProgIDs,
// type library and interface keys below HKEY_CURRENT_USER\Software\Classes
// and the Excel add-in key below HKEY_CURRENT_USER\Software, written (or
// removed, by the same rules) from the module's registration scripts with
// their roots moved there; nothing below HKEY_LOCAL_MACHINE. Any other
// command line: E_INVALIDARG, nothing written. Case is not significant.
// Otherwise the first failing HRESULT, S_OK when none failed.
HRESULT ZvrInstall(BOOL install, const wchar_t* commandLine);

// script with %MODULE% replaced by modulePath and %MODULEFOLDER% by its
// folder (the path up to its last '\' or '/', without it), single quotes
// doubled; in one pass, so a path holding either name stays as it is.
std::wstring ExpandModuleVariables(const std::wstring& script, const std::wstring& modulePath);

#endif  // ZVR_ADDIN_PERUSERREGISTRATION_H
