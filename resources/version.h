// version.h - the product's version number and its maker's name, in one
// place. Used by the version resource, by the built-in text that names the
// version and by the installer packages (ProductVersion, Manufacturer).
#ifndef ZVR_RESOURCES_VERSION_H
#define ZVR_RESOURCES_VERSION_H

#define ZVR_VERSION_MAJOR 6
#define ZVR_VERSION_MINOR 0
#define ZVR_VERSION_BUILD 0
#define ZVR_VERSION_REVISION 1001   // always four digits

// The version resource's CompanyName and the packages' Manufacturer.
#define ZVR_COMPANY_NAME "Zarvo Software"

#define ZVR_VERSION_STRINGIZE2(x) #x
#define ZVR_VERSION_STRINGIZE(x) ZVR_VERSION_STRINGIZE2(x)

// "6.0.0.1001"
#define ZVR_VERSION_TEXT                                                                      \
    ZVR_VERSION_STRINGIZE(ZVR_VERSION_MAJOR) "." ZVR_VERSION_STRINGIZE(ZVR_VERSION_MINOR) "." \
    ZVR_VERSION_STRINGIZE(ZVR_VERSION_BUILD) "." ZVR_VERSION_STRINGIZE(ZVR_VERSION_REVISION)

// Comma-separated form for FILEVERSION / PRODUCTVERSION.
#define ZVR_VERSION_NUMBERS ZVR_VERSION_MAJOR, ZVR_VERSION_MINOR, ZVR_VERSION_BUILD, ZVR_VERSION_REVISION

#if !defined(RC_INVOKED) && defined(__cplusplus)
static_assert(ZVR_VERSION_REVISION >= 1000 && ZVR_VERSION_REVISION <= 9999, "the revision has four digits");
#endif

#endif  // ZVR_RESOURCES_VERSION_H
