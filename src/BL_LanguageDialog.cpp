// Localization of a dialog window and its controls from the "Dialogs"
// section of the language document.
#include "BL_Language.h"
#include "Owners.h"

namespace {

constexpr int32_t kDesignDpi = 96;

struct CLocalizeContext {
    CBL_Language* m_pLanguage;
    const CZV_WideText* m_pDialogId;
};

BOOL CALLBACK LocalizeChildWindow(HWND window, LPARAM parameter) {
    const CLocalizeContext* context = reinterpret_cast<const CLocalizeContext*>(parameter);
    return context->m_pLanguage->ApplyEntryToWindow(window, *context->m_pDialogId) ? TRUE : FALSE;
}

// Dots per inch of the window's paint device context.
int32_t ReadLogPixels(HWND window) {
    PAINTSTRUCT paint = {};
    HDC dc = BeginPaint(window, &paint);
    int32_t logPixels = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
    EndPaint(window, &paint);
    if (logPixels <= 0) {
        // Without a paint context the scale would be 0 and the window would
        // collapse; the screen's resolution is the same one.
        const CScreenDc screen(GetDC(nullptr));
        logPixels = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
    }
    return logPixels > 0 ? logPixels : kDesignDpi;
}

}  // namespace

int CBL_Language::LocalizeDialog(HWND hwnd, uint32_t dialogId) {
    if (!m_pDocument || !hwnd)
        return 0;   // the dialog keeps its resource texts and layout
    const CZV_WideText dialogIdText = FormatUnsignedDecimal(dialogId);
    ApplyEntryToWindow(hwnd, dialogIdText);
    CLocalizeContext context = {this, &dialogIdText};
    EnumChildWindows(hwnd, LocalizeChildWindow, reinterpret_cast<LPARAM>(&context));
    return 0;
}

bool CBL_Language::ApplyEntryToWindow(HWND window, const CZV_WideText& dialogId) {
    // GetDlgCtrlID gives 0 for the dialog window itself and -1 for the
    // unnamed controls, which the file names 4294967295.
    const CZV_WideText controlId = FormatUnsignedDecimal(static_cast<uint32_t>(GetDlgCtrlID(window)));
    CBL_WindowSettings settings;
    ParseEntryText(GetEntryText(dialogId, controlId), settings);
    if (!settings.m_text.IsEmpty())
        SetWindowTextW(window, ZV_AsWide(settings.m_text.c_str()));
    if (!settings.HasGeometry())
        return true;

    CBL_WindowPlacement placement;
    ComputeWindowPlacement(settings, ReadLogPixels(window), placement);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!placement.m_bMove)
        flags |= SWP_NOMOVE;
    SetWindowPos(window, nullptr, placement.m_nLeft, placement.m_nTop, placement.m_nWidth, placement.m_nHeight, flags);
    return true;
}
