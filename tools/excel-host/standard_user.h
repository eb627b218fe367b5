// standard_user.h - the host run as a user without administrator rights:
// an add-in's attempts to create keys below HKEY_LOCAL_MACHINE are refused
// with ERROR_ACCESS_DENIED, as Windows refuses them for a standard user.
// Wine runs every program with full rights and lets any key be created, so
// the refusal is put into the add-in's own import of RegCreateKeyExW.
#ifndef ZVR_TOOLS_EXCEL_HOST_STANDARD_USER_H
#define ZVR_TOOLS_EXCEL_HOST_STANDARD_USER_H

#include <windows.h>

#include <string>
#include <vector>

// Loads the server at path (before COM asks it for a class factory, so that
// even its first export runs refused) and redirects its RegCreateKeyExW:
// below HKEY_LOCAL_MACHINE an existing key is opened with the access asked
// for, as Windows does when that access is allowed; a missing one is not
// created and the call gives ERROR_ACCESS_DENIED. Other roots are untouched.
// False when the module cannot be loaded or imports no RegCreateKeyExW. The
// module stays loaded until the process ends.
bool RefuseMachineKeysFor(const std::wstring& path);

// The key paths whose creation was refused, in order.
std::vector<std::wstring> RefusedMachineKeys();

#endif  // ZVR_TOOLS_EXCEL_HOST_STANDARD_USER_H
