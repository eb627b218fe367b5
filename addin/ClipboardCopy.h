// ClipboardCopy.h - copies of the clipboard's contents, kept while the add-in
// borrows the clipboard to hand a button face to the host, and put back
// afterwards.
//
// Formats whose data is a memory block are copied byte for byte. The graphics
// formats are copied as new objects of their own kind, since the clipboard
// destroys the originals when it is emptied: bitmaps (CF_BITMAP,
// CF_DSPBITMAP), palettes (CF_PALETTE), enhanced metafiles (CF_ENHMETAFILE,
// CF_DSPENHMETAFILE) and metafile pictures (CF_METAFILEPICT,
// CF_DSPMETAFILEPICT: the block and the metafile it names). Formats whose
// data the add-in cannot interpret are not kept: owner display, the private
// range (0x200-0x2FF) and the GDI object range (0x300-0x3FF).
#ifndef ZVR_ADDIN_CLIPBOARDCOPY_H
#define ZVR_ADDIN_CLIPBOARDCOPY_H

#include <windows.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "Owners.h"

// A new copy of clipboard data of format (as GetClipboardData returned it);
// null for a format that is not kept or data that cannot be read or copied.
HANDLE CopyClipboardData(UINT format, HANDLE data);
// Frees a copy made by CopyClipboardData (one the clipboard did not take).
// The copy's kind, and so how it is freed, follows from its format: this is
// the close function of CClipboardCopy below.
void FreeClipboardCopy(UINT format, HANDLE copy);

// One copy made by CopyClipboardData, with the format that says its kind.
struct CClipboardCopyEntry {
    UINT format = 0;
    HANDLE handle = nullptr;
};

struct CClipboardCopyTraits {
    using Value = CClipboardCopyEntry;
    static Value Empty() { return {}; }
    static bool IsHeld(const Value& copy) { return copy.handle != nullptr; }
    static void Close(const Value& copy) { FreeClipboardCopy(copy.format, copy.handle); }
};
// A clipboard copy, freed when the owner goes unless the clipboard took it.
using CClipboardCopy = COwner<CClipboardCopyTraits>;

// The saved copies in the order the clipboard enumerated them. Owns every
// copy it holds: clear() and the destructor free them.
class CZvrSavedClipboard {
public:
    CZvrSavedClipboard() = default;
    CZvrSavedClipboard(const CZvrSavedClipboard&) = delete;
    CZvrSavedClipboard& operator=(const CZvrSavedClipboard&) = delete;

    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    const CClipboardCopyEntry& operator[](size_t i) const { return m_entries[i].get(); }
    // Adopts copy (a handle of the kind format's data is).
    void Append(UINT format, HANDLE copy) { m_entries.emplace_back(CClipboardCopyEntry{format, copy}); }
    // Frees every copy still held.
    void clear() { m_entries.clear(); }
    // Gives the copies up to the caller; this list is empty.
    [[nodiscard]] std::vector<CClipboardCopy> release() {
        std::vector<CClipboardCopy> copies;
        copies.swap(m_entries);
        return copies;
    }

private:
    std::vector<CClipboardCopy> m_entries;
};

// Opens the clipboard with no owner window. Another program (a clipboard
// manager or viewer) may hold it open for a moment right after a change, so
// a refusal is retried for up to a quarter of a second. False when it stays
// refused.
bool OpenClipboardBriefly();

// Opens the clipboard with no owner window and copies every kept format into
// saved (emptied first), in enumeration order; closes it. False, with saved
// empty and the clipboard untouched, when it cannot be opened.
bool SaveClipboardContents(CZvrSavedClipboard& saved);

// Opens the clipboard with no owner window, empties it, and puts each saved
// copy back under its format in order (the clipboard takes ownership); closes
// it. saved is empty afterwards in every case: copies the clipboard did not
// take are freed. False when the clipboard could not be opened.
bool RestoreClipboardContents(CZvrSavedClipboard& saved);

#endif  // ZVR_ADDIN_CLIPBOARDCOPY_H
