// ClipboardCopy.cpp - copying clipboard data of every kind the add-in keeps.
#include "ClipboardCopy.h"

#include <cstring>

namespace {

enum class ECopyKind { None, Memory, Bitmap, Palette, EnhMetafile, MetafilePicture };

ECopyKind KindOf(UINT format) {
    switch (format) {
        case CF_BITMAP:
        case CF_DSPBITMAP: return ECopyKind::Bitmap;
        case CF_PALETTE: return ECopyKind::Palette;
        case CF_ENHMETAFILE:
        case CF_DSPENHMETAFILE: return ECopyKind::EnhMetafile;
        case CF_METAFILEPICT:
        case CF_DSPMETAFILEPICT: return ECopyKind::MetafilePicture;
        case CF_OWNERDISPLAY: return ECopyKind::None;   // the owner paints it; there is no data
        default: break;
    }
    // Private handles mean whatever their owner says; GDI objects of this
    // range are of no known kind.
    if (format >= CF_PRIVATEFIRST && format <= CF_GDIOBJLAST) return ECopyKind::None;
    return ECopyKind::Memory;
}

// A new movable, zeroed, shared block holding size bytes of source.
HGLOBAL CopyBlock(const void* source, SIZE_T size) {
    CGlobalBlock copy(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, size));
    if (!copy) return nullptr;
    void* target = GlobalLock(copy.get());
    if (!target) return nullptr;
    std::memcpy(target, source, size);
    GlobalUnlock(copy.get());
    return copy.release();
}

HANDLE CopyMemoryBlock(HANDLE data) {
    SIZE_T size = GlobalSize(data);
    if (size == 0) return nullptr;   // not a block, or a discarded one
    const void* source = GlobalLock(data);
    if (!source) return nullptr;
    HGLOBAL copy = CopyBlock(source, size);
    GlobalUnlock(data);
    return copy;
}

HANDLE CopyBitmap(HANDLE data) {
    HBITMAP bitmap = static_cast<HBITMAP>(data);
    DIBSECTION section = {};
    // A section stays a section, so its colour depth and table survive.
    bool isSection = GetObjectW(bitmap, sizeof section, &section) == static_cast<int>(sizeof section);
    return CopyImage(bitmap, IMAGE_BITMAP, 0, 0, isSection ? LR_CREATEDIBSECTION : 0);
}

HANDLE CopyPalette(HANDLE data) {
    HPALETTE palette = static_cast<HPALETTE>(data);
    WORD count = 0;
    if (GetObjectW(palette, sizeof count, &count) != static_cast<int>(sizeof count) || count == 0) return nullptr;
    std::vector<BYTE> bytes(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    LOGPALETTE* logical = reinterpret_cast<LOGPALETTE*>(bytes.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = count;
    if (GetPaletteEntries(palette, 0, count, logical->palPalEntry) != count) return nullptr;
    return CreatePalette(logical);
}

HANDLE CopyMetafilePicture(HANDLE data) {
    if (GlobalSize(data) < sizeof(METAFILEPICT)) return nullptr;
    const METAFILEPICT* source = static_cast<const METAFILEPICT*>(GlobalLock(data));
    if (!source) return nullptr;
    METAFILEPICT picture = *source;
    GlobalUnlock(data);
    picture.hMF = CopyMetaFileW(picture.hMF, nullptr);
    if (!picture.hMF) return nullptr;
    HGLOBAL copy = CopyBlock(&picture, sizeof picture);
    if (!copy) DeleteMetaFile(picture.hMF);
    return copy;
}

// Enumerates the open clipboard's formats into saved.
void CopyOpenClipboard(CZvrSavedClipboard& saved) {
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        HANDLE data = GetClipboardData(format);
        if (!data) continue;   // cannot be obtained: skipped
        HANDLE copy = CopyClipboardData(format, data);
        if (copy) saved.Append(format, copy);
    }
}

}  // namespace

HANDLE CopyClipboardData(UINT format, HANDLE data) {
    if (!data) return nullptr;
    switch (KindOf(format)) {
        case ECopyKind::Memory: return CopyMemoryBlock(data);
        case ECopyKind::Bitmap: return CopyBitmap(data);
        case ECopyKind::Palette: return CopyPalette(data);
        case ECopyKind::EnhMetafile: return CopyEnhMetaFileW(static_cast<HENHMETAFILE>(data), nullptr);
        case ECopyKind::MetafilePicture: return CopyMetafilePicture(data);
        case ECopyKind::None: break;
    }
    return nullptr;
}

void FreeClipboardCopy(UINT format, HANDLE copy) {
    if (!copy) return;
    switch (KindOf(format)) {
        case ECopyKind::Bitmap:
        case ECopyKind::Palette: OwnerClose::GdiObject(copy); break;
        case ECopyKind::EnhMetafile: DeleteEnhMetaFile(static_cast<HENHMETAFILE>(copy)); break;
        case ECopyKind::MetafilePicture: {
            if (const METAFILEPICT* picture = static_cast<const METAFILEPICT*>(GlobalLock(copy))) {
                HMETAFILE metafile = picture->hMF;
                GlobalUnlock(copy);
                if (metafile) DeleteMetaFile(metafile);
            }
            OwnerClose::GlobalBlock(copy);
            break;
        }
        case ECopyKind::Memory: OwnerClose::GlobalBlock(copy); break;
        case ECopyKind::None: break;
    }
}

bool OpenClipboardBriefly() {
    for (int attempt = 0; attempt < 25; ++attempt) {
        if (OpenClipboard(nullptr)) return true;
        Sleep(10);
    }
    return false;
}

bool SaveClipboardContents(CZvrSavedClipboard& saved) {
    saved.clear();
    const CClipboardOpen clipboard(OpenClipboardBriefly());
    if (!clipboard) return false;
    CopyOpenClipboard(saved);
    return true;
}

bool RestoreClipboardContents(CZvrSavedClipboard& saved) {
    std::vector<CClipboardCopy> copies = saved.release();
    const CClipboardOpen clipboard(OpenClipboardBriefly());
    if (!clipboard) return false;   // the copies are freed as they go
    // What the add-in put there meanwhile goes, so that the clipboard holds
    // the user's formats and nothing else.
    EmptyClipboard();
    for (CClipboardCopy& copy : copies) {
        // Once SetClipboardData succeeds the clipboard owns the data; a copy
        // it refused is freed with its owner.
        if (SetClipboardData(copy.get().format, copy.get().handle)) (void)copy.release();
    }
    return true;
}
