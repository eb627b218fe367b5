// Registrar.h - runs a registration script: keys and values under named
// roots, with ForceRemove and NoRemove marks, in registration or
// unregistration mode.
//
// Script form: root blocks "HKCR { ... }" / "HKLM { ... }" / "HKCU { ... }";
// inside, keys "[ForceRemove|NoRemove] name [= s 'text'] [{ ... }]" and
// values "val name = s 'text'" or "val name = d number". Texts are delimited
// by single quotes, a quote inside is written twice. %MODULE% stands for the
// module path (its quotes are doubled before the script is read).
#ifndef ZVR_ADDIN_REGISTRAR_H
#define ZVR_ADDIN_REGISTRAR_H

#include <windows.h>

#include <string>

enum class ERegistrarMode { Register, Unregister };

// The keys the script's root names stand for; a null root makes a script
// that names it fail.
struct CRegistrarRoots {
    HKEY classesRoot = HKEY_CLASSES_ROOT;
    HKEY localMachine = HKEY_LOCAL_MACHINE;
    HKEY currentUser = HKEY_CURRENT_USER;
};

// Registration: a ForceRemove key is deleted with its subtree and written
// anew; other keys are created when missing; values are written.
// Unregistration: a ForceRemove key goes with its subtree; a NoRemove key
// stays; any other key goes once it holds no subkey; listed values go.
// Well-known top-level keys (AppID, CLSID, Component Categories, FileType,
// Interface, Hardware, Mime, SAM, SECURITY, SYSTEM, Software, TypeLib) are
// never deleted. A script that does not parse changes nothing and gives
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA); otherwise the first failing
// registry call ends the run with its HRESULT, S_OK when none failed.
HRESULT RunRegistrationScript(const std::wstring& script, ERegistrarMode mode, const std::wstring& modulePath,
                              const CRegistrarRoots& roots = CRegistrarRoots());

// The script text with %MODULE% replaced by modulePath, single quotes doubled.
std::wstring ExpandModulePath(const std::wstring& script, const std::wstring& modulePath);

#endif  // ZVR_ADDIN_REGISTRAR_H
