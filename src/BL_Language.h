// BL_Language.h - the user-interface language, texts by number, and the
// localization of dialogs from the language file.
#ifndef ZVR_SRC_BL_LANGUAGE_H
#define ZVR_SRC_BL_LANGUAGE_H

#include <windows.h>

#include "zvcrt/zv_basic.h"

class CXML_ElementNode;

class CBL_Language {
public:
    CBL_Language();
    virtual ~CBL_Language();                                    // releases the language document
    virtual void SetModuleInstance(HINSTANCE instance);
    // Fills destination (capacity in characters, terminator included) with
    // text id; 1 when found in the language document or the built-in string
    // table, 0 when destination was set to the empty text.
    virtual int GetStringById(int32_t id, wchar_t* destination, int32_t capacity);
    // Applies the language file's entries for dialog dialogId to hwnd; 0.
    virtual int LocalizeDialog(HWND hwnd, uint32_t dialogId);

    // Sets the language document when the file parses.
    void LoadLanguageFile(const CZV_WideText& path);

private:
    HINSTANCE m_hModule = nullptr;
    CXML_ElementNode* m_pDocument = nullptr;
};

// The one language object, created on the first call (language chosen from
// the registry, file loaded); nullptr only when it cannot be allocated.
CBL_Language* GetLanguageObject();

extern CBL_Language* g_pLanguage;
extern wchar_t g_szCaption[260];

#endif  // ZVR_SRC_BL_LANGUAGE_H
