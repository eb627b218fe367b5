// resource.h - identifiers of the module's own resources.
#ifndef ZVR_RESOURCES_RESOURCE_H
#define ZVR_RESOURCES_RESOURCE_H

// Registration script (type "REGISTRY", ANSI text).
#define IDR_ZVREXCELADDIN 105

// Ribbon pictures, 32 x 32, 32 bits per pixel.
#define IDB_BITMAP4 204   // Settings
#define IDB_BITMAP5 205   // Create and email
#define IDB_BITMAP1 5202  // Create PDF

#endif  // ZVR_RESOURCES_RESOURCE_H
