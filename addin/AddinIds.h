// AddinIds.h - the add-in's own fixed identifiers: its class, its dual
// interface and its type library. The host's identifiers are in host/HostIds.h.
#ifndef ZVR_ADDIN_ADDINIDS_H
#define ZVR_ADDIN_ADDINIDS_H

#include <windows.h>

#include "ZVR_ExcelAddin_h.h"   // generated from resources/ZVR_ExcelAddin.idl

constexpr WORD kZvrTypeLibMajor = 1;
constexpr WORD kZvrTypeLibMinor = 0;
constexpr LCID kZvrTypeLibLcid = 0x0409;

// ProgIDs as the registration script writes them.
constexpr const wchar_t* kZvrProgId = L"ZVR_ExcelAddin.ZvrExcelAddin.1";
constexpr const wchar_t* kZvrVersionIndependentProgId = L"ZVR_ExcelAddin.ZvrExcelAddin";

#endif  // ZVR_ADDIN_ADDINIDS_H
