// RangeDialog.cpp - the conversion-range dialog: lists, range choice, the
// sheet-list file and the start of the conversion.
#include "RangeDialog.h"

#include "ConversionHost.h"
#include "LanguageText.h"

#include <string>
#include <utility>
#include <vector>

#include "BL_Language.h"
#include "CommandState.h"
#include "ConversionDriver.h"
#include "ConversionHost.h"
#include "ConversionRequest.h"
#include "ConversionRules.h"
#include "ConversionSteps.h"
#include "HostIds.h"
#include "LanguageText.h"
#include "RangeChoice.h"
#include "SheetList.h"
#include "WorkbookWalk.h"
#include "resource.h"
#include "resource_strings.h"

using namespace ZvrHost;

namespace {

// --- list boxes

std::wstring EntryText(HWND list, int index) {
    LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR || length < 0) return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT copied = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(copied == LB_ERR || copied < 0 ? 0 : static_cast<size_t>(copied));
    return text;
}

std::vector<std::wstring> Entries(HWND list) {
    std::vector<std::wstring> entries;
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) entries.push_back(EntryText(list, static_cast<int>(i)));
    return entries;
}

// The selected positions, ascending, however many there are; false when the
// list reports an error.
bool SelectedPositions(HWND list, std::vector<int32_t>* positions) {
    positions->clear();
    LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    if (count == LB_ERR || count < 0) return false;
    if (count == 0) return true;
    std::vector<int> items(static_cast<size_t>(count));
    LRESULT got = SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(items.data()));
    if (got == LB_ERR || got < 0) return false;
    positions->assign(items.begin(), items.begin() + got);
    return true;
}

// Whether a list changed from countBefore to countAfter entries, drawn once
// after the change, shows the rows it shows when drawn entry by entry. A
// list scrolled so far down that rows below its last entry stay empty (a
// removal near its end leaves it so) keeps that place when drawn entry by
// entry, but is scrolled back to fill its rows when drawn once; a removal
// that brings the list down to one page scrolls it to its top either way.
bool DrawingOnceKeepsThePlace(HWND list, LRESULT countBefore, LRESULT countAfter) {
    LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    LRESULT itemHeight = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    RECT client = {};
    GetClientRect(list, &client);
    if (top <= 0 || itemHeight <= 0) return true;
    LRESULT page = (client.bottom - client.top) / itemHeight;
    if (page < 1) page = 1;
    if (top + page <= countAfter) return true;
    return countBefore > page && countAfter <= page;
}

// Drawing of a list held off while many entries come or go: each insert or
// delete past the visible rows would otherwise redraw the list and its
// scroll bar. The list, its scroll bar included, is drawn once when this
// ends. Room for the entries to come is reserved when their number is known.
// Where drawing once would show the list scrolled elsewhere than drawing
// entry by entry, the list is drawn entry by entry.
class CListBatch {
public:
    CListBatch(HWND list, size_t removing, const std::vector<std::wstring>& coming) : m_list(list) {
        LRESULT count = SendMessageW(m_list, LB_GETCOUNT, 0, 0);
        if (count < 0) return;
        LRESULT after = count + static_cast<LRESULT>(coming.size()) - static_cast<LRESULT>(removing);
        if (!DrawingOnceKeepsThePlace(m_list, count, after)) return;
        m_held = true;
        SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
        size_t units = 0;
        for (const std::wstring& text : coming) units += text.size() + 1;
        if (!coming.empty())
            SendMessageW(m_list, LB_INITSTORAGE, static_cast<WPARAM>(coming.size()),
                         static_cast<LPARAM>(units * sizeof(wchar_t)));
    }
    ~CListBatch() {
        if (!m_held) return;
        // Drawing turned back on, the list box brings its scroll bar up to
        // date, and a visible list draws the bar there and then; the redraw
        // below draws it once more. Kept from drawing meanwhile (the window
        // manager's own WM_SETREDRAW, which takes the window's visibility
        // away and gives it back), it is drawn once, with the list.
        const bool visible = (GetWindowLongPtrW(m_list, GWL_STYLE) & WS_VISIBLE) != 0;
        if (visible) DefWindowProcW(m_list, WM_SETREDRAW, FALSE, 0);
        SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
        if (visible) DefWindowProcW(m_list, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(m_list, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
    }
    CListBatch(const CListBatch&) = delete;
    CListBatch& operator=(const CListBatch&) = delete;

private:
    HWND m_list;
    bool m_held = false;
};

// At an explicit position, so that the lists' sorted style never reorders them.
void InsertEntry(HWND list, int position, const std::wstring& text) {
    SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text.c_str()));
}

// Inserts texts at position and after it, in order, drawing the list once.
void InsertEntries(HWND list, int position, const std::vector<std::wstring>& texts) {
    if (texts.empty()) return;
    CListBatch batch(list, 0, texts);
    for (const std::wstring& text : texts) InsertEntry(list, position++, text);
}

void AppendEntries(HWND list, std::vector<std::wstring> candidates) {
    const std::vector<std::wstring> added = EntriesToAppend(Entries(list), std::move(candidates));
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    InsertEntries(list, static_cast<int>(count < 0 ? 0 : count), added);
}

void EnableListControls(HWND dialog, bool enable) {
    for (int id : {IDC_RANGE_EXCEL_LIST, IDC_RANGE_PDF_LIST, IDC_RANGE_ADD, IDC_RANGE_REMOVE, IDC_RANGE_ADD_ALL})
        EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE);
}

// --- the host

CHostObject ApplicationOf(const ConversionRequest& request) {
    return CHostObject::Retain(request.application.get(), IID__Application);
}

// From version 12: a used range other than exactly $A$1, or a text in A1.
bool HasContent(const CHostObject& worksheet) {
    CHostObject used = worksheet.GetObj(L"UsedRange", IID_Range);
    std::wstring address = used.GetString(DISPID_Range_Address, {CHostArg(1), CHostArg(1), CHostArg(static_cast<int>(xlA1)),
                                                                 CHostArg::Missing(), CHostArg::Missing()});
    if (address != L"$A$1") return true;
    CHostObject a1 = worksheet.GetObj(L"Range", IID_Range, {CHostArg(L"A1")});
    return !a1.GetString(DISPID_Range_Text).empty();
}

// Whether a visible worksheet is offered (IsListableSheet), with its Name in
// *name when it is. The name is read once: first where the page-count macro
// needs it, else only for a sheet that is offered.
bool ListableName(const CHostObject& application, const CHostObject& worksheet, int32_t majorVersion,
                  bool activeSheetRule, std::wstring* name) {
    if (majorVersion >= kPagesObjectVersion) {
        if (!HasContent(worksheet)) return false;
        *name = worksheet.GetString(L"Name");
        return true;
    }
    *name = worksheet.GetString(L"Name");
    // A count the macro could not tell offers the sheet under neither rule.
    const long count = MacroPageCount(application, *name, -1);
    return activeSheetRule ? count >= 1 : count >= 0;
}

// The names of the listable worksheets among the first count sheets, in
// workbook order.
std::vector<std::wstring> ListableSheetNames(const CHostObject& application, const CHostObject& sheets, long count,
                                             int32_t majorVersion) {
    std::vector<std::wstring> names;
    if (count > 0) names.reserve(static_cast<size_t>(count));
    ForEachVisibleWorksheet(sheets, count, [&](long, const CHostObject& worksheet) {
        std::wstring name;
        if (ListableName(application, worksheet, majorVersion, false, &name)) names.push_back(std::move(name));
        return true;
    });
    return names;
}

// --- the dialog's end

// The dialog of request is being destroyed: its handle is given up, and it
// is no longer the open dialog.
void ForgetDialog(HWND dialog, ConversionRequest& request) {
    if (request.dialogWindow.get() == dialog) (void)request.dialogWindow.release();
    request.openDialog.reset();
}

void BringOwnerForward(HWND owner) {
    if (!owner) return;
    if (GetForegroundWindow() != owner) SetForegroundWindow(owner);
    SetFocus(owner);
}

int SetRangeMode(HWND dialog, ConversionRequest& request, RangeMode mode) {
    request.rangeMode = mode;
    EnableListControls(dialog, mode == ChosenSheets);
    // "One PDF per sheet" belongs to "Sheet(s)"; its check stays as it was.
    EnableWindow(GetDlgItem(dialog, IDC_RANGE_PER_SHEET), mode == ChosenSheets ? TRUE : FALSE);
    return 1;
}

// Kept at once, as the add-in's other options are.
int OnePdfPerSheetClicked(HWND dialog, ConversionRequest& request) {
    const bool checked = IsDlgButtonChecked(dialog, IDC_RANGE_PER_SHEET) == BST_CHECKED;
    if (request.host) request.host->SetOnePdfPerSheetOption(checked ? 1 : 0);
    return 1;
}

}  // namespace

bool IsListableSheet(const CHostObject& application, const CHostObject& worksheet, int32_t majorVersion,
                     bool activeSheetRule) {
    if (majorVersion >= kPagesObjectVersion) return HasContent(worksheet);
    std::wstring name;
    return ListableName(application, worksheet, majorVersion, activeSheetRule, &name);
}

void InitRangeDialog(HWND dialog, ConversionRequest& request) {
    // The check box's text by number (a language file may translate it),
    // before the dialog's own entries, which may place and size it.
    const std::wstring perSheet = LanguageTextOrBuiltIn(IDS_ZVR_ONE_PDF_PER_SHEET);
    if (!perSheet.empty()) SetDlgItemTextW(dialog, IDC_RANGE_PER_SHEET, perSheet.c_str());
    CheckDlgButton(dialog, IDC_RANGE_PER_SHEET,
                   request.host && request.host->OnePdfPerSheetOption() ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(dialog, IDC_RANGE_PER_SHEET), FALSE);
    if (g_pLanguage) g_pLanguage->LocalizeDialog(dialog, IDD_RANGE_DIALOG);
    CHostObject application = ApplicationOf(request);
    CHostObject book = ActiveWorkbookOf(application);
    if (!book) return;

    int32_t major = ParseMajorVersion(application.GetString(L"Version"));
    CHostObject sheets = book.GetObj(L"Sheets", IID_Sheets);
    request.sheetCount = sheets.GetLong(L"Count");
    // Each listable one at the position equal to the number inserted before it.
    InsertEntries(GetDlgItem(dialog, IDC_RANGE_EXCEL_LIST), 0,
                  ListableSheetNames(application, sheets, request.sheetCount, major));

    // A chart sheet (or none) as the active sheet ends the initialization.
    CHostObject active = application.GetObj(L"ActiveSheet", IID_IDispatch);
    CHostObject activeWorksheet = CHostObject::QueryOptional(active.Dispatch(), IID__Worksheet);
    if (!activeWorksheet) throw CHostError(E_POINTER, IID__Worksheet, L"ActiveSheet");
    std::wstring activeName;
    if (ListableName(application, activeWorksheet, major, true, &activeName))
        InsertEntry(GetDlgItem(dialog, IDC_RANGE_PDF_LIST), 0, activeName);

    EnableListControls(dialog, false);
    const RangeMode mode = LoadRangeChoice();
    request.rangeMode = mode;
    int radio = mode == EntireWorkbook ? IDC_RANGE_ENTIRE : mode == ChosenSheets ? IDC_RANGE_SHEETS : IDC_RANGE_SELECTION;
    CheckRadioButton(dialog, IDC_RANGE_ENTIRE, IDC_RANGE_SHEETS, radio);
    if (mode == ChosenSheets) SetRangeMode(dialog, request, mode);
}

int AddSelectedSheets(HWND dialog) {
    HWND excelList = GetDlgItem(dialog, IDC_RANGE_EXCEL_LIST);
    std::vector<int32_t> selected;
    if (!SelectedPositions(excelList, &selected)) return 0;
    std::vector<std::wstring> names;
    for (int32_t position : selected) names.push_back(EntryText(excelList, position));
    AppendEntries(GetDlgItem(dialog, IDC_RANGE_PDF_LIST), std::move(names));
    return 1;
}

int RemoveSelectedSheets(HWND dialog) {
    HWND pdfList = GetDlgItem(dialog, IDC_RANGE_PDF_LIST);
    std::vector<int32_t> selected;
    if (!SelectedPositions(pdfList, &selected)) return 0;
    if (selected.empty()) return 1;
    CListBatch batch(pdfList, selected.size(), {});
    for (int32_t position : RemovalPositions(selected))
        SendMessageW(pdfList, LB_DELETESTRING, static_cast<WPARAM>(position), 0);
    return 1;
}

int AddAllSheets(HWND dialog, ConversionRequest& request) {
    CHostObject application = ApplicationOf(request);
    CHostObject sheets = ActiveWorkbookSheets(application);
    if (!sheets) return 1;
    // The count read when the dialog opened.
    int32_t major = ParseMajorVersion(application.GetString(L"Version"));
    AppendEntries(GetDlgItem(dialog, IDC_RANGE_PDF_LIST), ListableSheetNames(application, sheets, request.sheetCount, major));
    return 1;
}

int CancelClicked(HWND, ConversionRequest& request) {
    request.record.cancelled = true;
    EndCommand(request);
    return 1;
}

int ConvertClicked(HWND dialog, ConversionRequest& request) {
    CHostObject sheets = ActiveWorkbookSheets(ApplicationOf(request));
    if (!sheets) return 1;
    request.sheetCount = sheets.GetLong(L"Count");

    std::vector<std::wstring> entries;
    std::vector<CSheetPosition> visible;
    if (request.rangeMode == ChosenSheets) {
        entries = Entries(GetDlgItem(dialog, IDC_RANGE_PDF_LIST));
        // One walk: the names as they are now (renamed or hidden sheets no
        // longer match their entries).
        if (request.sheetCount > 0) visible.reserve(static_cast<size_t>(request.sheetCount));
        ForEachVisibleWorksheet(sheets, request.sheetCount, [&](long i, const CHostObject& worksheet) {
            visible.push_back({static_cast<int32_t>(i), worksheet.GetString(L"Name")});
            return true;
        });
    }
    int32_t count = BuildSheetList(request.rangeMode, request.sheetCount, entries, visible, &request.sheetIndices);
    request.onePdfPerSheet =
        request.rangeMode == ChosenSheets && IsDlgButtonChecked(dialog, IDC_RANGE_PER_SHEET) == BST_CHECKED;

    std::wstring path = SheetListFilePath();
    if (!WriteSheetListFile(path, count, request.sheetIndices)) return 1;   // the dialog stays open

    int result = 0;
    {
        // The dialog goes before the driver runs; the owner stays disabled
        // until the driver returns (the dialog's going does not end the
        // command while its request is being converted).
        const CConversionUnderWay converting(request);
        request.dialogWindow.reset();
        try {
            result = RunConversion(request);
        } catch (const CHostError& error) {
            // A failing host call in the driver ends the run like a refusal.
            request.record.hostError = error.Result();
            result = 0;
        } catch (...) {
            result = 0;
        }
    }
    if (result == 0) DeleteFileW(path.c_str());
    EndCommand(request);
    return 1;
}

int OnRangeDialogCommand(HWND dialog, ConversionRequest& request, int id) {
    switch (id) {
        case IDC_RANGE_ADD: return AddSelectedSheets(dialog);
        case IDC_RANGE_REMOVE: return RemoveSelectedSheets(dialog);
        case IDC_RANGE_ADD_ALL: return AddAllSheets(dialog, request);
        case IDC_RANGE_ENTIRE: return SetRangeMode(dialog, request, EntireWorkbook);
        case IDC_RANGE_SELECTION: return SetRangeMode(dialog, request, Selection);
        case IDC_RANGE_SHEETS: return SetRangeMode(dialog, request, ChosenSheets);
        case IDC_RANGE_PER_SHEET: return OnePdfPerSheetClicked(dialog, request);
        case IDC_RANGE_CANCEL: return CancelClicked(dialog, request);
        // Esc, through IsDialogMessageW: the dialog's Cancel.
        case IDCANCEL: return CancelClicked(dialog, request);
        case IDC_RANGE_CONVERT: return ConvertClicked(dialog, request);
        case IDC_RANGE_EXCEL_LIST:
        case IDC_RANGE_PDF_LIST: return 1;
        default: return 0;
    }
}

INT_PTR CALLBACK RangeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The request comes with the creation; no message before this one needs it.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        ConversionRequest* request = reinterpret_cast<ConversionRequest*>(lParam);
        if (request) request->openDialog.emplace(*request, dialog);
        return 0;
    }
    ConversionRequest* request = reinterpret_cast<ConversionRequest*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == COpenRangeDialog::KeyMessage() && message != 0) {
        COpenRangeDialog::HandOverKey(dialog, wParam);
        return TRUE;
    }
    switch (message) {
        case WM_COMMAND: {
            WORD code = HIWORD(wParam);
            int id = LOWORD(wParam);
            if (code != BN_CLICKED && code != BN_DOUBLECLICKED) return 0;
            OutputDebugStringW(L"BN_CLICKED");
            if (!request) return 0;
            try {
                // The click belongs to the command: the names its initialization
                // and earlier clicks resolved are not asked again.
                CHostNameScope names(request->hostNames);
                return OnRangeDialogCommand(dialog, *request, id);
            } catch (...) {
                // No error leaves a window procedure: the command ends quietly.
                EndCommand(*request);
                return 1;
            }
        }
        case WM_KILLFOCUS:
            SetFocus(GetParent(dialog));
            return 0;
        case WM_CLOSE: {
            SendMessageW(dialog, WM_KILLFOCUS, 0, 0);
            HWND owner = request ? request->ownerWindow : nullptr;
            if (owner) EnableWindow(owner, TRUE);
            BringOwnerForward(owner);
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, DefWindowProcW(dialog, message, wParam, lParam));
            return TRUE;
        }
        case WM_DESTROY: {
            SendMessageW(dialog, WM_KILLFOCUS, 0, 0);
            if (request) {
                ForgetDialog(dialog, *request);
                BringOwnerForward(request->ownerWindow);
                // However the dialog goes (Cancel, its close box, its request
                // let go by the add-in), the command ends with it; only a
                // dialog closed for its conversion leaves the end to the
                // driver's return.
                if (!CCommandState::Get().IsConverting(*request)) EndCommand(*request);
            }
            DefWindowProcW(dialog, message, wParam, lParam);
            return TRUE;
        }
        default: return 0;
    }
}
