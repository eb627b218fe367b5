// Registrar.h - runs a registration script: keys and values under named
// roots, with ForceRemove and NoRemove marks, in registration or
// unregistration mode; and loads the module's scripts from its resources.
//
// The script form is the one RegistrationScript.h reads. %MODULE% stands for
// the module path (its quotes are doubled before the script is read).
#ifndef ZVR_ADDIN_REGISTRAR_H
#define ZVR_ADDIN_REGISTRAR_H

#include <windows.h>

#include <string>
#include <string_view>

#include "RegistrationScript.h"
#include "zvcrt/zv_basic.h"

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

// The same for a script whose variables were already replaced.
HRESULT RunExpandedRegistrationScript(const std::wstring& script, ERegistrarMode mode,
                                      const CRegistrarRoots& roots = CRegistrarRoots());

// The script text with %MODULE% replaced by modulePath, single quotes doubled.
// Throws std::bad_alloc when memory runs out.
std::wstring ExpandModulePath(const std::wstring& script, const std::wstring& modulePath);

// The script text with the variables replaced as ExpandScriptVariables
// does. Throws std::bad_alloc when memory runs out.
std::wstring ExpandRegistrationVariables(const std::wstring& script, const CBL_ScriptVariable* variables,
                                         size_t count);

// A wide text as the portable script code reads it (the same units).
inline std::u16string_view ScriptView(const std::wstring& text) {
    return std::u16string_view(ZV_AsU16(text.c_str()), text.size());
}

// The REGISTRY resource id of module (ANSI text) as UTF-16 in script.
// Failures: HRESULT_FROM_WIN32 of ERROR_RESOURCE_NAME_NOT_FOUND (no such
// resource), ERROR_RESOURCE_DATA_NOT_FOUND (empty or unreadable), of the
// conversion's error, or E_OUTOFMEMORY; script may then hold anything.
HRESULT LoadRegistrationScript(HMODULE module, int id, std::wstring& script);

#endif  // ZVR_ADDIN_REGISTRAR_H
