// AddinModule.h - the COM server module: instance handle, lock count, the
// class factory of CZvrExcelAddin, registration and the cached type
// information of the object's interfaces.
#ifndef ZVR_ADDIN_ADDINMODULE_H
#define ZVR_ADDIN_ADDINMODULE_H

#include <windows.h>
#include <oaidl.h>

// The module's own instance: bitmaps, the registration script and the type
// library are loaded from it. Null before ZvrModuleInitialize.
extern HINSTANCE g_hModuleInstance;

// The module's full path into path (MAX_PATH characters, terminator
// included), for registration and the type libraries. A path that does not
// fit is refused rather than cut (ERROR_INSUFFICIENT_BUFFER, path empty);
// without the module, the system's error (else ERROR_INVALID_HANDLE). No
// allocation.
HRESULT ZvrModulePath(wchar_t (&path)[MAX_PATH]);

// Process attach: remembers the instance, sets the lock count to 0 and makes
// the critical section that guards the class factory's creation.
void ZvrModuleInitialize(HINSTANCE instance);
// Process detach: releases the class factory and the type information.
void ZvrModuleTerminate();

// One lock per live add-in object and per LockServer(TRUE).
void ZvrModuleLock();
void ZvrModuleUnlock();
LONG ZvrModuleLockCount();

// The bodies of the four exports.
HRESULT ZvrCanUnloadNow();                                            // S_OK when no lock is held, else S_FALSE
HRESULT ZvrGetClassObject(REFCLSID clsid, REFIID iid, void** object); // CLASS_E_CLASSNOTAVAILABLE for any other class
HRESULT ZvrRegisterServer();                                          // first failing HRESULT, else S_OK
HRESULT ZvrUnregisterServer();                                        // first failing HRESULT, else S_OK

// The interfaces whose IDispatch is served from type information: the add-in
// object's own dual interface and the automation object's, from the
// registered library, and the host interfaces the add-in object implements,
// from the embedded library that is never registered.
enum class EZvrDispatchInterface { Addin, Extensibility, Ribbon, ButtonEvents, Automation };

// The vtable-side type information of one of them, loaded from the module's
// resources on first use and kept until ZvrModuleTerminate. Borrowed: callers
// AddRef what they hand out. Null when its library cannot be loaded.
ITypeInfo* ZvrTypeInfo(EZvrDispatchInterface which);

#endif  // ZVR_ADDIN_ADDINMODULE_H
