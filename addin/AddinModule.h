// AddinModule.h - the COM server module: instance handle, lock count, the
// class factory of CZvrExcelAddin, registration and the cached type
// information of IZvrExcelAddin.
#ifndef ZVR_ADDIN_ADDINMODULE_H
#define ZVR_ADDIN_ADDINMODULE_H

#include <windows.h>
#include <oaidl.h>

// The module's own instance: bitmaps, the registration script and the type
// library are loaded from it. Null before ZvrModuleInitialize.
extern HINSTANCE g_hModuleInstance;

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

// The type information of IZvrExcelAddin from the module's embedded type
// library, loaded on first use and kept until ZvrModuleTerminate. Borrowed:
// callers AddRef what they hand out. Null when the library cannot be loaded.
ITypeInfo* ZvrAddinTypeInfo();

#endif  // ZVR_ADDIN_ADDINMODULE_H
