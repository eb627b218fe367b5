/*
 * Loads a script into wide characters, hands it to the VBScript engine and tells the caller
 * through a callback how it went. RunMacro drives the engine in a fixed order: site,
 * initialization, named item, parsing, connection, close. While the script runs, the engine calls
 * back into CMacroSite, which hands out the application object and the window and counts the
 * script's errors. That count becomes RunMacro's result, with one added for an engine failure the
 * site never heard of. The site lives on RunMacro's stack, so the engine has to be closed before
 * the function returns.
 */
#include "macro_runner.h"

#include <activscp.h>

#include <cwchar>
#include <string>

#include "excel_ids.h"
#include "host_owners.h"

namespace {

// The VBScript engine's class, as the system registers it.
constexpr CLSID kVBScriptEngine = ExcelIds::Guid("{B54F3741-5B07-11CF-A4B0-00AA004A55E8}");
// IActiveScriptParse on a 64-bit system.
constexpr IID kActiveScriptParse = ExcelIds::Guid("{C7EF7658-E1EE-480E-97EA-D52CB4D76D17}");
constexpr IID kActiveScriptSite = ExcelIds::Guid("{DB01A1E3-A42B-11CF-8F20-00805F2CD064}");
constexpr IID kActiveScriptSiteWindow = ExcelIds::Guid("{D10F6761-83E9-11CF-8F20-00805F2CD064}");
constexpr IID kActiveScript = ExcelIds::Guid("{BB1A2AE1-A4F9-11CF-8F20-00805F2CD064}");

// Used both to register the item and to recognize it in GetItemInfo; the two must agree or the
// engine cannot resolve the name.
const wchar_t kItemName[] = L"Application";

// The cast to unsigned keeps a failure code at eight digits, as in 0x80020009; with the prefix and
// the terminator that takes 11 of the 16 places.
std::wstring Hex(HRESULT hr) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::wstring SystemText(HRESULT code) {
    wchar_t text[512] = L"";
    // Inserts are ignored because no arguments are passed for them. A code the system has no text
    // for leaves n at 0 and the result empty, which OnScriptError then replaces.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code),
                             0, text, 512, nullptr);
    while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L' ')) text[--n] = 0;
    return text;
}

// An empty file is not a failure: it gives true and an empty text.
bool ReadScript(const std::wstring& path, std::wstring* text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    // UTF-16, low byte first: the two bytes of the mark are dropped and the rest is taken two
    // bytes to a character, so a file of 12 bytes gives 5 characters.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text->assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
        return true;
    }
    // A UTF-8 mark left in place would reach the engine as a character in front of the first
    // statement.
    size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The first conversion only measures, the second fills the sized text. Passing the byte count
    // keeps a terminator out of the length.
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), nullptr, 0);
    text->assign(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(bytes.size() - skip), &(*text)[0], n);
    return true;
}

// The host side of the engine: names the application for "Application",
// reports errors, and gives dialogs of the script the host's window.
class CMacroSite : public IActiveScriptSite, public IActiveScriptSiteWindow {
public:
    // Neither the application nor the callback is copied or counted here; both must outlive the
    // site.
    CMacroSite(IDispatch* application, HWND hwnd, std::wstring name,
               const std::function<void(const std::wstring&)>& say)
        : m_application(application), m_hwnd(hwnd), m_name(std::move(name)), m_say(say) {}
    int Errors() const { return m_errors; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kActiveScriptSite))
            *out = static_cast<IActiveScriptSite*>(this);
        else if (IsEqualIID(iid, kActiveScriptSiteWindow))
            *out = static_cast<IActiveScriptSiteWindow*>(this);
        else
            return E_NOINTERFACE;
        // The caller gets a counted pointer. IUnknown is answered through the IActiveScriptSite
        // base each time, so that the object keeps one identity although both bases derive from
        // IUnknown.
        AddRef();
        return S_OK;
    }
    // Lives on the runner's stack; the engine lets go of it at Close.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    // Reaching zero deletes nothing, since the object was not made with new.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_refs); }

    STDMETHODIMP GetLCID(LCID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) override {
        // Cleared before any check, so that a refused request leaves null pointers behind.
        if (item) *item = nullptr;
        if (info) *info = nullptr;
        // The comparison ignores case, as VBScript does with names.
        if (!name || lstrcmpiW(name, kItemName) != 0) return TYPE_E_ELEMENTNOTFOUND;
        // The stand-in's objects carry no type information.
        if ((mask & SCRIPTINFO_ITYPEINFO) && !(mask & SCRIPTINFO_IUNKNOWN)) return TYPE_E_ELEMENTNOTFOUND;
        // When both the object and its type information are asked for, the object is given and
        // info stays null.
        if (mask & SCRIPTINFO_IUNKNOWN) {
            if (!item) return E_POINTER;
            *item = m_application;
            // This reference belongs to the engine, which releases it.
            m_application->AddRef();
        }
        return S_OK;
    }
    STDMETHODIMP GetDocVersionString(BSTR* version) override {
        if (version) *version = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
    STDMETHODIMP OnScriptError(IActiveScriptError* error) override {
        ++m_errors;
        EXCEPINFO info = {};
        if (error) error->GetExceptionInfo(&info);
        // A source may postpone filling in its texts; this call completes the record and has to
        // come before the strings are read.
        if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
        DWORD context = 0;
        ULONG line = 0;
        LONG column = 0;
        if (error) error->GetSourcePosition(&context, &line, &column);
        // An error carries either scode or the older wCode. A wCode of 11 becomes 0x800A000B; with
        // neither, the code stays S_OK and the report says "no code".
        HRESULT code = info.scode ? info.scode : info.wCode ? MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, info.wCode) : S_OK;
        std::wstring source = info.bstrSource ? info.bstrSource : L"";
        std::wstring description = info.bstrDescription ? info.bstrDescription : L"";
        // The engine leaves some descriptions empty (a division by zero
        // comes as the system's code): the system's text then.
        if (description.empty() && code != S_OK) description = SystemText(code);
        if (description.empty()) description = L"no description";
        m_say(L"macro " + m_name + L": line " + std::to_wstring(line + 1) + L": " + source +
              (source.empty() ? L"" : L": ") + description + L" (" + (code != S_OK ? Hex(code) : L"no code") + L")");
        // The strings of a fetched exception record belong to whoever fetched it. SysFreeString
        // accepts null, so unfilled ones need no test.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        return S_OK;
    }
    STDMETHODIMP OnEnterScript() override { return S_OK; }
    STDMETHODIMP OnLeaveScript() override { return S_OK; }

    STDMETHODIMP GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = m_hwnd;
        return S_OK;
    }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

private:
    IDispatch* m_application;
    HWND m_hwnd;
    std::wstring m_name;
    const std::function<void(const std::wstring&)>& m_say;
    long m_refs = 0;
    int m_errors = 0;
};

}  // namespace

int RunMacro(IDispatch* application, HWND hwnd, const std::wstring& path,
             const std::function<void(const std::wstring&)>& say) {
    std::wstring code;
    if (!ReadScript(path, &code)) {
        say(L"macro " + path + L": cannot read the file");
        return 1;
    }
    // Declared ahead of engine and parser: locals die in reverse order, so the site outlasts both
    // references.
    CMacroSite site(application, hwnd, path, say);
    CHeldRef<IActiveScript> engine;
    HRESULT hr = CoCreateInstance(kVBScriptEngine, nullptr, CLSCTX_INPROC_SERVER, kActiveScript, engine.put_void());
    if (FAILED(hr)) {
        say(L"macro " + path + L": no VBScript engine (" + Hex(hr) + L")");
        return 1;
    }
    CHeldRef<IActiveScriptParse> parser;
    hr = parser.QueryFrom(engine.get(), kActiveScriptParse);
    const wchar_t* step = L"IActiveScriptParse";
    // From here step names the call about to be made and each call is skipped once hr has failed,
    // so step still names the failing one when it is reported below.
    if (SUCCEEDED(hr)) step = L"SetScriptSite", hr = engine->SetScriptSite(&site);
    if (SUCCEEDED(hr)) step = L"InitNew", hr = parser->InitNew();
    if (SUCCEEDED(hr))
        step = L"AddNamedItem", hr = engine->AddNamedItem(kItemName, SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
    if (SUCCEEDED(hr)) {
        say(L"macro " + path + L": started");
        // Parsed while the engine is initialized, the code runs when it is connected.
        EXCEPINFO info = {};
        step = L"ParseScriptText";
        hr = parser->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr, &info);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        // The top-level code runs inside this call, so the site's error count is complete only
        // after it returns.
        if (SUCCEEDED(hr)) step = L"SetScriptState", hr = engine->SetScriptState(SCRIPTSTATE_CONNECTED);
    }
    int errors = site.Errors();
    // An engine failure the site was not told about is an error of its own.
    if (FAILED(hr) && errors == 0) {
        say(L"macro " + path + L": " + step + L" -> " + Hex(hr));
        errors = 1;
    }
    // Close makes the engine drop the site and the named item. It is called after a failed step
    // too, and before the last references to the engine go.
    engine->Close();
    parser.reset();
    engine.reset();
    say(L"macro " + path + (errors ? L": stopped by an error" : L": ran to its end"));
    return errors;
}
