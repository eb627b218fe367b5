// A small COM add-in for testing the host program: it connects through the
// connection interface, answers a ribbon document and serves its callbacks by
// name through IDispatch, and writes what happened to a log file.
//
// Driven by the environment of the host process:
//   ZVR_TEST_ADDIN_LOG     file the add-in appends its lines to (UTF-8)
//   ZVR_TEST_ADDIN_RIBBON  file whose text is the ribbon document (UTF-8);
//                          a built-in document otherwise
//   ZVR_TEST_ADDIN_LEAK    "1": keeps one reference on the application forever
// In OnConnection it puts an automation object of its own into the COMAddIn
// it is given (Object), and Nothing back in OnDisconnection: Greet(name)
// returns "Hello, name"; Raise(number, description) fails with that error
// through the exception record; Mode is the connect mode it was given.
// Any class identifier of its family ({5A565254-xxxx-4A1D-9E2C-61C3F0A8B7D1})
// creates the same add-in, so each test registers its own.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <commdlg.h>

#include <cstring>
#include <string>
#include <vector>

#include "HostObject.h"
#include "addin_interfaces.h"
#include "excel_ids.h"
#include "runtime_release.h"

namespace {

// Counts the living CTestAutomation and CTestAddin objects; their constructors and destructors
// keep it. DllCanUnloadNow needs it at zero, so a new COM class in this module must count itself
// in the same way.
long g_objects = 0;
long g_locks = 0;

std::wstring Env(const wchar_t* name) {
    wchar_t value[1024];
    DWORD n = GetEnvironmentVariableW(name, value, 1024);
    // On success the call returns the length without the terminator, and for a buffer that is too
    // small the size it needs. A value of 1023 characters therefore still fits, while one of 1024
    // returns 1025 and reads as empty, like a variable that is not set.
    return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

// Opens, appends and closes for each line, so what was logged is in the file even if the host
// process ends abruptly. With no log path, or when the file does not open, the line is dropped
// silently and the callback goes on as usual.
void Note(const std::wstring& line) {
    std::wstring path = Env(L"ZVR_TEST_ADDIN_LOG");
    if (path.empty()) return;
    // FILE_APPEND_DATA puts each write at the end of the file, and sharing for reading lets a test
    // read the log while the host runs.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::wstring text = line + L"\n";
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // or written, and the added newline keeps the text from being empty.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::wstring ReadText(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::wstring();
    // All bytes are collected before the conversion, because a UTF-8 sequence may straddle two
    // reads of 4096 bytes and would be spoiled if each block were converted alone.
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
    return text;
}

// Every callback named here must have an entry in kNames, since the host turns the name into a
// number through GetIDsOfNames. The callbacks this document does not use, such as GetLabel or
// ShowSaveAs, need a ribbon file that names them.
const wchar_t kDefaultRibbon[] =
    L"<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\" loadImage=\"LoadImage\">"
    L"<ribbon><tabs><tab id=\"TestTab\" label=\"Test\"><group id=\"TestGroup\" label=\"Tests\">"
    L"<button id=\"TestButton\" size=\"large\" tag=\"b-tag\" onAction=\"OnButton\" image=\"Face\" label=\"Go\"/>"
    L"<checkBox id=\"TestCheck\" getPressed=\"GetCheck\" onAction=\"OnCheck\" label=\"Option\"/>"
    L"</group></tab></tabs></ribbon></customUI>";

// Numbering starts at 1 because DISPID 0 is DISPID_VALUE, the default member. A new callback needs
// a number here, a row in kNames and a case in CTestAddin::Invoke.
enum : DISPID { kOnButton = 1, kOnCheck, kGetCheck, kLoadImage, kGetLabel, kFails, kShowMessage, kShowModeless, kGetImage, kShowSaveAs };

struct NameEntry {
    const wchar_t* name;
    DISPID id;
};
const NameEntry kNames[] = {{L"OnButton", kOnButton}, {L"OnCheck", kOnCheck},   {L"GetCheck", kGetCheck},
                            {L"LoadImage", kLoadImage}, {L"GetLabel", kGetLabel}, {L"Fails", kFails},
                            {L"ShowMessage", kShowMessage}, {L"ShowModeless", kShowModeless},
                            {L"GetImage", kGetImage}, {L"ShowSaveAs", kShowSaveAs}};

// A 16 x 16 picture that owns its bitmap.
HRESULT NewPicture(VARIANT* result) {
    PICTDESC desc = {};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = CreateBitmap(16, 16, 1, 32, nullptr);
    IPictureDisp* picture = nullptr;
    // TRUE hands the bitmap to the picture, which deletes it with its last reference, so it must
    // not be deleted here as well.
    HRESULT hr = OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&picture));
    if (FAILED(hr)) return hr;
    // The VARIANT takes over the only reference, and the caller frees the picture by clearing it.
    // After a failure the result has not been touched.
    result->vt = VT_DISPATCH;
    result->pdispVal = picture;
    return S_OK;
}

// The window ShowModeless disables, kept so that ModelessProc can enable it again.
HWND g_mainWindow = nullptr;
// The modeless dialog while it shows: its procedure is this module's code,
// so the module must not be unloaded under it (DllCanUnloadNow).
HWND g_modeless = nullptr;

INT_PTR CALLBACK ModelessProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // WM_NCDESTROY is the last message a window gets, so the handle is forgotten only when the
    // procedure is no longer needed, however the dialog was destroyed.
    if (message == WM_NCDESTROY && dialog == g_modeless) g_modeless = nullptr;
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        Note(L"Modeless closed");
        // The owner is enabled before the dialog goes. In the other order Windows would find the
        // owner still disabled when it looks for the next window to activate, and could bring
        // another program to the front.
        if (g_mainWindow) EnableWindow(g_mainWindow, TRUE);
        DestroyWindow(dialog);
        return TRUE;
    }
    // TRUE for WM_INITDIALOG lets the system set the default focus; FALSE for the rest leaves it
    // to the default dialog handling.
    return message == WM_INITDIALOG;
}

// A modeless dialog "Modeless test" with one OK button, from a template in
// memory; the host's main window stays disabled while it shows.
void ShowModeless(HWND owner) {
    // The template is written field by field with memcpy, so that no store
    // goes through a pointer of another type than the buffer's.
    alignas(4) unsigned char buffer[512] = {};
    size_t at = 0;
    // Writes as many bytes as the argument's type has, so the casts to WORD at the calls matter: a
    // plain 0 would take four bytes and shift everything after it. The buffer's end is not
    // checked; the present template takes 82 of the 512 bytes.
    auto put = [&](const auto& value) {
        std::memcpy(buffer + at, &value, sizeof value);
        at += sizeof value;
    };
    auto putText = [&](const wchar_t* text) {
        // The test comes after the write, so the terminating zero is stored too, as the template
        // format requires.
        do put(static_cast<WORD>(*text)); while (*text++ != 0);
    };
    DLGTEMPLATE dialogHeader = {};
    // Without DS_SETFONT no font size and typeface follow the title. Adding that style means
    // writing both before the items.
    dialogHeader.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME;
    // Must equal the number of item templates written below.
    dialogHeader.cdit = 1;
    dialogHeader.cx = 120;
    dialogHeader.cy = 50;
    put(dialogHeader);
    put(static_cast<WORD>(0));   // no menu
    put(static_cast<WORD>(0));   // standard class
    putText(L"Modeless test");
    // Header, menu, class and title take 18 + 2 + 2 + 28 = 50 bytes, which rounds up to 52. A
    // second item would need the same rounding before it.
    at = (at + 3) & ~static_cast<size_t>(3);   // items start on a DWORD
    DLGITEMTEMPLATE itemHeader = {};
    itemHeader.style = WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON;
    itemHeader.x = 35;
    itemHeader.y = 20;
    itemHeader.cx = 50;
    itemHeader.cy = 14;
    itemHeader.id = IDOK;
    put(itemHeader);
    put(static_cast<WORD>(0xFFFF));
    put(static_cast<WORD>(0x0080));   // button
    putText(L"OK");
    put(static_cast<WORD>(0));   // no creation data
    const auto* dlg = reinterpret_cast<const DLGTEMPLATE*>(buffer);
    g_mainWindow = owner;
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dlg, owner, ModelessProc, 0);
    g_modeless = dialog;
    Note(dialog ? L"Modeless shown" : L"Modeless failed");
    // The owner is disabled only once the dialog exists, because nothing but the dialog's OK
    // button enables it again.
    if (dialog && owner) EnableWindow(owner, FALSE);
}

// Describes a callback's control for the log, for example "TestButton tag=b-tag", or just the id
// when the tag is empty. Problems become text instead of errors, so a bad control shows in the log
// while the callback still succeeds.
std::wstring ControlId(const VARIANT& control) {
    if (control.vt != VT_DISPATCH || !control.pdispVal) return L"(no control)";
    try {
        CHostObject c = CHostObject::Retain(control.pdispVal, ExcelIds::IID_IRibbonControl);
        std::wstring id = c.GetString(ExcelIds::Dispid::RibbonControl_Id);
        std::wstring tag = c.GetString(ExcelIds::Dispid::RibbonControl_Tag);
        return tag.empty() ? id : id + L" tag=" + tag;
    } catch (const CHostError&) {
        return L"(unreadable control)";
    }
}

// The object a script reaches as COMAddIns(ProgID).Object.
class CTestAutomation : public IDispatch {
public:
    explicit CTestAutomation(long mode) : m_mode(mode) { InterlockedIncrement(&g_objects); }
    virtual ~CTestAutomation() { InterlockedDecrement(&g_objects); }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        long n = InterlockedDecrement(&m_refs);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override { return *info = nullptr, E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        static const NameEntry members[] = {{L"Greet", 1}, {L"Raise", 2}, {L"Mode", 3}};
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        for (const NameEntry& e : members)
            if (lstrcmpiW(e.name, names[0]) == 0) {
                ids[0] = e.id;
                // Names after the first are those of named arguments, which are not supported.
                // They keep DISPID_UNKNOWN and the call reports an unknown name, although the
                // member itself was found.
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO* exception,
                        UINT*) override {
        // Arguments arrive last to first: with two of them, arg(0) is rgvarg[1]. Scripts may pass
        // a variable as a reference to a VARIANT, which is followed here. The caller must check
        // cArgs first, as the index is not checked.
        auto arg = [p](UINT i) -> const VARIANT& {
            const VARIANT& v = p->rgvarg[p->cArgs - 1 - i];
            return v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
        };
        VARIANT text;
        VariantInit(&text);
        switch (id) {
        case 1:
            if (p->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            // The conversion accepts whatever can become text, so Greet(5) answers "Hello, 5". The
            // copy in text belongs to this method and is cleared below.
            if (FAILED(VariantChangeType(&text, const_cast<VARIANT*>(&arg(0)), 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
            Note(std::wstring(L"Greet ") + text.bstrVal);
            // A caller that ignores the return value may pass no result.
            if (result) {
                result->vt = VT_BSTR;
                result->bstrVal = SysAllocString((std::wstring(L"Hello, ") + text.bstrVal).c_str());
            }
            VariantClear(&text);
            return S_OK;
        case 2: {
            VARIANT number;
            VariantInit(&number);
            if (p->cArgs != 2) return DISP_E_BADPARAMCOUNT;
            if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&arg(0)), 0, VT_I4)) ||
                FAILED(VariantChangeType(&text, const_cast<VARIANT*>(&arg(1)), 0, VT_BSTR)))
                return DISP_E_TYPEMISMATCH;
            Note(L"Raise");
            if (!exception) return number.lVal;
            *exception = EXCEPINFO();
            // The caller's number becomes the error code. wCode stays 0 from the line above,
            // because a record fills either wCode or scode, not both.
            exception->scode = number.lVal;
            exception->bstrSource = SysAllocString(L"ZvrHostTest.Automation");
            // The string now belongs to the exception record and is freed by the caller, so text
            // must not be cleared here.
            exception->bstrDescription = text.bstrVal;
            return DISP_E_EXCEPTION;
        }
        case 3:
            // Tests one bit instead of comparing the whole value, since script engines may combine
            // the property and method flags when they read. Assigning to Mode ends here.
            if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
            if (result) {
                result->vt = VT_I4;
                result->lVal = m_mode;
            }
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    long m_refs = 0;
    long m_mode;
};

// Both interfaces share one object and one reference count. The host connects through the first,
// asks the second for the ribbon document, and then sends the document's callbacks to Invoke.
class CTestAddin : public IHostAddinConnection, public IHostRibbonExtensibility {
public:
    CTestAddin() { InterlockedIncrement(&g_objects); }
    virtual ~CTestAddin() {
        if (m_app) m_app->Release();
        // Still set only if OnDisconnection never came, as that method releases the pointer and
        // sets it to null.
        if (m_addInInst) m_addInInst->Release();
        // Shows a test that the host gave up its last reference to the add-in.
        Note(L"destroyed");
        InterlockedDecrement(&g_objects);
    }

    // IUnknown: the connection part serves IUnknown and IDispatch.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown must give the same pointer whichever interface is asked, as COM compares
        // objects by it. With two bases the casts are needed, because each base has its own
        // address within the object.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, ExcelIds::IID__IDTExtensibility2))
            *out = static_cast<IHostAddinConnection*>(this);
        else if (IsEqualIID(iid, ExcelIds::IID_IRibbonExtensibility))
            *out = static_cast<IHostRibbonExtensibility*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        long n = InterlockedDecrement(&m_refs);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // IDispatch: the ribbon callbacks by name.
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override { return *info = nullptr, E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        for (const NameEntry& e : kNames)
            if (lstrcmpiW(e.name, names[0]) == 0) {
                ids[0] = e.id;
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*, UINT*) override {
        // Callbacks are methods even when they return a value, as GetCheck does; a pure property
        // read is refused.
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        // Arguments come last to first.
        auto arg = [p](UINT i) -> const VARIANT& { return p->rgvarg[p->cArgs - 1 - i]; };
        switch (id) {
        case kOnButton:
            if (p->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            Note(L"OnButton " + ControlId(arg(0)));
            return S_OK;
        case kOnCheck: {
            if (p->cArgs != 2) return DISP_E_BADPARAMCOUNT;
            if (arg(1).vt != VT_BOOL) return DISP_E_TYPEMISMATCH;
            // The state follows the number of clicks, not the argument, which is only logged. It
            // starts as false, so after one click GetCheck logs "-> true".
            m_checked = !m_checked;
            Note(L"OnCheck " + ControlId(arg(0)) + (arg(1).boolVal ? L" pressed=true" : L" pressed=false"));
            return S_OK;
        }
        case kGetCheck:
            if (p->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            Note(L"GetCheck " + ControlId(arg(0)) + (m_checked ? L" -> true" : L" -> false"));
            if (result) {
                result->vt = VT_BOOL;
                result->boolVal = m_checked ? VARIANT_TRUE : VARIANT_FALSE;
            }
            return S_OK;
        // The argument is the image attribute's text, "Face" in the built-in document. It is only
        // logged; every name gets the same picture.
        case kLoadImage: {
            if (p->cArgs != 1 || arg(0).vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
            Note(std::wstring(L"LoadImage ") + arg(0).bstrVal);
            return result ? NewPicture(result) : S_OK;
        }
        case kGetImage:
            if (p->cArgs != 1 || arg(0).vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
            Note(L"GetImage " + ControlId(arg(0)));
            return result ? NewPicture(result) : S_OK;
        case kGetLabel:
            if (result) {
                result->vt = VT_BSTR;
                result->bstrVal = SysAllocString(L"Label");
            }
            return S_OK;
        case kFails:
            Note(L"Fails");
            // Fails without filling an exception record, so the host has only the HRESULT to go
            // by.
            return E_FAIL;
        case kShowMessage: {
            // Blocks the callback until the box is answered. OK logs 1 and Cancel logs 2.
            int answer = MessageBoxW(MainWindow(), L"Hello from the add-in", L"Test add-in", MB_OKCANCEL);
            Note(L"MessageBox -> " + std::to_wstring(answer));
            return S_OK;
        }
        case kShowModeless:
            // Returns while the dialog is still open; its closing is logged later by ModelessProc.
            ShowModeless(MainWindow());
            return S_OK;
        case kShowSaveAs: {
            // An empty string at the start means that no file name is proposed. The dialog only
            // chooses a path, which is logged; no file is written.
            wchar_t path[MAX_PATH] = L"";
            OPENFILENAMEW ofn = {};
            ofn.lStructSize = sizeof ofn;
            ofn.hwndOwner = MainWindow();
            // The list ends with two zeros: the one written here and the literal's own terminator.
            ofn.lpstrFilter = L"PDF files\0*.pdf\0";
            ofn.lpstrFile = path;
            ofn.nMaxFile = MAX_PATH;
            ofn.lpstrTitle = L"Test save";
            ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST;
            BOOL chosen = GetSaveFileNameW(&ofn);
            Note(chosen ? L"SaveAs -> " + std::wstring(path) : L"SaveAs cancelled");
            return S_OK;
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // The connection interface.
    STDMETHODIMP OnConnection(IDispatch* application, long mode, IDispatch* addInInst, SAFEARRAY** custom) override {
        std::wstring line = L"OnConnection mode=" + std::to_wstring(mode);
        try {
            CHostObject app(application, ExcelIds::IID__Application);
            line += L" version=" + app.GetString(L"Version");
            CHostObject bars = app.GetObj(L"CommandBars", ExcelIds::IID__CommandBars);
            line += L" bars=" + std::to_wstring(bars.GetLong(L"Count"));
            if (addInInst) line += L" progid=" + CHostObject::Retain(addInInst, IID_IDispatch).GetString(L"ProgId");
            line += custom && *custom ? L" custom" : L" nocustom";
            // Reached only when the reads above succeeded. After an earlier error m_app stays
            // null, and MainWindow then gives no owner window.
            m_app = app.release();
            if (addInInst) {
                // Scripts reach the add-in through the COMAddIn's Object.
                CHostObject record(addInInst, ExcelIds::IID_COMAddIn);
                IDispatch* automation = new CTestAutomation(mode);
                // Holds the object through Put. The Release below leaves it alive only if the host
                // took a reference of its own.
                automation->AddRef();
                // A refused Put is caught here and not by the outer handler, so that the
                // automation object is still released and the COMAddIn still kept.
                try {
                    record.Put(L"Object", CHostArg(automation));
                } catch (const CHostError& e) {
                    wchar_t text[16];
                    wsprintfW(text, L"%08lX", static_cast<unsigned long>(e.Result()));
                    line += L" object not put " + std::wstring(text);
                }
                automation->Release();
                m_addInInst = record.release();
            }
            // The destructor gives back only one reference, so this second one is never returned.
            if (Env(L"ZVR_TEST_ADDIN_LEAK") == L"1") m_app->AddRef();
        } catch (const CHostError& e) {
            wchar_t text[16];
            wsprintfW(text, L"%08lX", static_cast<unsigned long>(e.Result()));
            line += L" host error " + std::wstring(text);
        }
        Note(line);
        return S_OK;
    }
    // Only the COMAddIn is given back here; the application stays referenced until the add-in is
    // destroyed.
    STDMETHODIMP OnDisconnection(long mode, SAFEARRAY**) override {
        std::wstring line = L"OnDisconnection mode=" + std::to_wstring(mode);
        if (m_addInInst) {
            try {
                CHostObject::Retain(m_addInInst, IID_IDispatch).Put(L"Object", CHostArg(static_cast<IDispatch*>(nullptr)));
            } catch (const CHostError& e) {
                wchar_t text[16];
                wsprintfW(text, L"%08lX", static_cast<unsigned long>(e.Result()));
                line += L" object not taken back " + std::wstring(text);
            }
            m_addInInst->Release();
            // Keeps the destructor, or a second disconnection, from releasing it again.
            m_addInInst = nullptr;
        }
        Note(line);
        return S_OK;
    }
    STDMETHODIMP OnAddInsUpdate(SAFEARRAY**) override { return E_NOTIMPL; }
    STDMETHODIMP OnStartupComplete(SAFEARRAY**) override {
        Note(L"OnStartupComplete");
        // The call is logged before it reports E_NOTIMPL, so the log shows it arrived although the
        // host receives a failure code.
        return E_NOTIMPL;
    }
    STDMETHODIMP OnBeginShutdown(SAFEARRAY**) override {
        Note(L"OnBeginShutdown");
        return E_NOTIMPL;
    }

    // The ribbon interface.
    STDMETHODIMP GetCustomUI(BSTR ribbonId, BSTR* xml) override {
        if (!xml) return E_POINTER;
        // A null BSTR is a valid empty string, but std::wstring cannot be given a null pointer.
        Note(std::wstring(L"GetCustomUI ") + (ribbonId ? ribbonId : L""));
        std::wstring path = Env(L"ZVR_TEST_ADDIN_RIBBON");
        // The built-in document stands in only when no path is set. A file that cannot be read
        // gives an empty document, still with S_OK.
        std::wstring text = path.empty() ? std::wstring(kDefaultRibbon) : ReadText(path);
        *xml = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *xml ? S_OK : E_OUTOFMEMORY;
    }

private:
    HWND MainWindow() {
        if (!m_app) return nullptr;
        try {
            // The host reports the handle as a 32-bit number. Going through INT_PTR extends its
            // sign to pointer width, which is how 64-bit Windows widens window handles.
            return reinterpret_cast<HWND>(static_cast<INT_PTR>(CHostObject::Retain(m_app, ExcelIds::IID__Application).GetLong(L"Hwnd")));
        } catch (const CHostError&) {
            return nullptr;
        }
    }
    long m_refs = 0;
    bool m_checked = false;
    IDispatch* m_app = nullptr;
    IDispatch* m_addInInst = nullptr;   // the host's COMAddIn, held until disconnection
};

// The family of class identifiers this module creates.
bool InFamily(REFCLSID clsid) {
    static const GUID family = {0x5A565254, 0x0000, 0x4A1D, {0x9E, 0x2C, 0x61, 0xC3, 0xF0, 0xA8, 0xB7, 0xD1}};
    // Data2 is left out on purpose of the comparison: it is the xxxx part that differs from test
    // to test, so 0001 and FFFF both match.
    return clsid.Data3 == family.Data3 && clsid.Data1 == family.Data1 &&
           memcmp(clsid.Data4, family.Data4, 8) == 0;
}

// The one factory is a static object that is never deleted, so AddRef and Release return fixed
// numbers and QueryInterface need not count.
class CFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        CTestAddin* addin = new CTestAddin();
        // Holds the new object while it is asked for the interface. On success the count goes 0,
        // 1, 2, 1 and the caller owns the last reference; on failure it goes 0, 1, 0 and Release
        // deletes the add-in.
        addin->AddRef();
        HRESULT hr = addin->QueryInterface(iid, out);
        addin->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) InterlockedIncrement(&g_locks);
        else InterlockedDecrement(&g_locks);
        return S_OK;
    }
};

CFactory g_factory;

}  // namespace

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!InFamily(clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT __stdcall DllCanUnloadNow() {
    // The dialog is checked apart from the counts because it can outlive the add-in that opened
    // it.
    const bool windowOpen = g_modeless && IsWindow(g_modeless);
    return g_objects == 0 && g_locks == 0 && !windowOpen ? S_OK : S_FALSE;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // For a detach, reserved is null when the DLL is unloaded by FreeLibrary and not null when the
    // process is ending.
    if (reason == DLL_PROCESS_DETACH) standin::NoteModuleDetach(reserved);
    return TRUE;
}
