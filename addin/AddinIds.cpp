// AddinIds.cpp - definitions of the identifiers that the generated header
// declares for the add-in's own class, interface and library. The host
// interfaces declared in the same IDL are identified with __uuidof, so that
// no definition here can collide with another library's.
#include "AddinIds.h"

extern "C" {
const CLSID CLSID_ZvrExcelAddin = {0x7DC507E4, 0xD97B, 0x41EA, {0x84, 0x3E, 0x3E, 0x78, 0x05, 0xEE, 0x4B, 0x41}};
const IID IID_IZvrExcelAddin = {0x2410C603, 0xC2BC, 0x4816, {0x83, 0x5A, 0x12, 0x7A, 0x8F, 0x88, 0x28, 0x66}};
const IID LIBID_ZVR_EXCELADDINLib = {0x33C73CC1, 0x36D3, 0x4D51, {0x98, 0x4A, 0x3A, 0x2C, 0x08, 0x24, 0x20, 0x0F}};
}
