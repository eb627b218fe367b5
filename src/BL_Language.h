// BL_Language.h - the user-interface language, texts by number, and the
// localization of dialogs from the language file.
#ifndef ZVR_SRC_BL_LANGUAGE_H
#define ZVR_SRC_BL_LANGUAGE_H

#include <windows.h>

#include "zvcrt/zv_basic.h"
#include "LanguageCore.h"      // ExpandEscapes, the language table
#include "LanguageDocument.h"  // the language file's texts, parsed as far as needed
#include "DialogEntryCore.h"   // FindControlEntry, ParseEntryText, CBL_WindowSettings

class CXML_ElementNode;

class CBL_Language {
public:
    CBL_Language();
    virtual ~CBL_Language();                                    // releases the language document
    virtual void SetModuleInstance(HINSTANCE instance);
    // The module whose string table holds the built-in texts; null before
    // SetModuleInstance.
    HINSTANCE ModuleInstance() const { return m_hModule; }
    // Fills destination (capacity in characters, terminator included) with
    // text id; 1 when found in the language document or the built-in string
    // table, 0 when destination was set to the empty text.
    virtual int GetStringById(int32_t id, wchar_t* destination, int32_t capacity);
    // Applies the language file's entries for dialog dialogId to hwnd; 0.
    virtual int LocalizeDialog(HWND hwnd, uint32_t dialogId);

    // Sets the language document when the file parses. A path ending in a
    // separator names a folder and is not opened. The file is read whole; of
    // its parse only the start that holds the start-up's texts (the caption
    // and the ribbon's) is made now, the rest when another text or a
    // dialog's entry is first asked for.
    void LoadLanguageFile(const CZV_WideText& path);
    // Chooses the language from the registry and loads its file
    // (GetLanguageFilePath, then LoadLanguageFile).
    void LoadChosenLanguage();

    // True once a language file has been parsed into the language document.
    bool HasLanguageDocument() const;
    // The combined entry text of control controlId ("" or "0": the dialog
    // window) of dialog dialogId; empty without a document or an entry.
    CZV_WideText GetEntryText(const CZV_WideText& dialogId, const CZV_WideText& controlId) const;
    // Gives window the text and geometry (scaled from 96 dpi) of its entry
    // in dialog dialogId; windows without an entry are left alone. Always true.
    bool ApplyEntryToWindow(HWND window, const CZV_WideText& dialogId);

private:
    CBL_Language(const CBL_Language&) = delete;
    CBL_Language& operator=(const CBL_Language&) = delete;

    HINSTANCE m_hModule = nullptr;
    // The language file; null until one gave a document. Parsing more of it
    // on demand changes it, so every use holds m_lock.
    CBL_LanguageDocument* m_pDocument = nullptr;
    mutable SRWLOCK m_lock = SRWLOCK_INIT;
};

// The one language object, created on the first call (language chosen from
// the registry, file loaded); nullptr only when it cannot be allocated.
// The object is kept in g_pLanguage.
CBL_Language* GetLanguageObject();
// The one language object without its language yet (LoadChosenLanguage
// loads it later, outside the module's entry point); kept in g_pLanguage;
// nullptr only when it cannot be allocated.
CBL_Language* GetUnloadedLanguageObject();
// Destroys the one language object (with its document) and clears g_pLanguage.
void ReleaseLanguageObject();
// A new object, independent of g_pLanguage, with the language chosen from the
// registry and its file loaded; the caller deletes it. nullptr when it cannot
// be allocated.
CBL_Language* CreateLanguageObject();

// The language identifier from the registry: "langid" (HKCU) when
// "nChooseLan" is not 0, else "installLangid" (HKLM); 49001 when missing.
int32_t GetLanguageId();
// Install folder + "Lang\" + the table's relative path for GetLanguageId();
// the "Lang\" folder itself when the identifier has no row.
CZV_WideText GetLanguageFilePath();

// The last language chosen from the registry (GetLanguageFilePath), for the
// support log: its identifier, where the choice came from ("user": the
// user's nChooseLan and langid; "installer": installLangid), the file named
// and whether it was loaded into the one language object (without it the
// built-in English texts are shown).
struct CLanguageChoice {
    int32_t id = 0;
    const char* source = "none";
    CZV_WideText file;
    bool loaded = false;
};
CLanguageChoice LastLanguageChoice();

extern CBL_Language* g_pLanguage;
extern wchar_t g_szCaption[260];

#endif  // ZVR_SRC_BL_LANGUAGE_H
