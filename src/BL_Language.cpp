// The language object: choosing the language from the registry, loading its
// file, and answering texts by number.
#include "BL_Language.h"

#include <new>

#include "FunctionUtility.h"
#include "Owners.h"
#include "zvcrt/zv_xml.h"

CBL_Language* g_pLanguage = nullptr;
wchar_t g_szCaption[260] = {};

namespace {

const wchar_t kUserLanguageKey[] = L"Software\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Preferences\\Languages";
const wchar_t kInstallLanguageKey[] = L"Software\\Wow6432Node\\Zarvo Software\\Zarvo BriskenPDF";

constexpr int32_t kRegistryTextUnits = 260;

// Reads a registry text into a zeroed buffer; the buffer is terminated
// whatever the stored value held.
void ReadRegistryText(HKEY root, const wchar_t* key, const wchar_t* value, const wchar_t* defaultText,
                      wchar_t (&buffer)[kRegistryTextUnits]) {
    ZeroMemory(buffer, sizeof(buffer));
    g_FunctionUtility.ReadRegistryValue(root, key, value, buffer, defaultText);
    buffer[kRegistryTextUnits - 1] = L'\0';
}

// String resources are numbered in 16 bits; the resource loader looks only at
// the low word, so a larger number would name somebody else's text.
bool IsStringResourceId(int32_t id) {
    return id >= 0 && id <= 0xFFFF;
}

}  // namespace

CBL_Language::CBL_Language() = default;

CBL_Language::~CBL_Language() {
    if (m_pDocument)
        m_pDocument->Destroy();
    m_pDocument = nullptr;
}

void CBL_Language::SetModuleInstance(HINSTANCE instance) {
    m_hModule = instance;
}

int CBL_Language::GetStringById(int32_t id, wchar_t* destination, int32_t capacity) {
    // Without room for a terminator nothing can be written at all; the
    // resource loader would even take a zero capacity as a request for a
    // pointer to the resource.
    if (!destination || capacity < 1)
        return 0;
    if (m_pDocument) {
        // A loaded document is the only source of texts: an entry that it
        // lacks shows as an empty text, not as the built-in English one.
        const CZV_WideText text = LookupStringText(m_pDocument, id);
        if (!text.IsEmpty()) {
            CopyTextCut(text, ZV_AsU16(destination), capacity);
            return 1;
        }
        destination[0] = L'\0';
        return 0;
    }
    if (m_hModule) {
        destination[0] = L'\0';
        if (IsStringResourceId(id)) {
            const int copied = LoadStringW(m_hModule, static_cast<UINT>(id), destination, capacity);
            // The loader cuts at the capacity wherever it falls; half a
            // surrogate pair at the end goes with the half that was cut.
            if (copied > 0 && copied == capacity - 1 && destination[copied - 1] >= 0xD800 &&
                destination[copied - 1] <= 0xDBFF)
                destination[copied - 1] = L'\0';
        }
        return 1;
    }
    destination[0] = L'\0';
    return 0;
}

void CBL_Language::LoadLanguageFile(const CZV_WideText& path) {
    if (path.IsEmpty())
        return;
    // Without a table row the path names the language folder itself, which
    // cannot be opened as a file: nothing to try.
    const char16_t last = path[path.GetLength() - 1];
    if (last == u'\\' || last == u'/')
        return;
    CFileHandle file(CreateFileW(ZV_AsWide(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;   // missing file, or a folder

    LARGE_INTEGER zero = {};
    LARGE_INTEGER size = {};
    if (!SetFilePointerEx(file.get(), zero, &size, FILE_END) || !SetFilePointerEx(file.get(), zero, nullptr, FILE_BEGIN))
        return;
    // The parser takes a 32-bit size and the memory manager no block above
    // 2 GB; a language file of that size is not one.
    if (size.QuadPart <= 0 || size.QuadPart >= 0x7FFFFFFF)
        return;
    const DWORD bytes = static_cast<DWORD>(size.QuadPart);
    char* data = static_cast<char*>(ZV_Alloc(static_cast<size_t>(bytes) + 1));
    if (!data)
        return;
    ZeroMemory(data, static_cast<size_t>(bytes) + 1);
    DWORD read = 0;
    if (ReadFile(file.get(), data, bytes, &read, nullptr) && read > 0) {
        if (CXML_ElementNode* document = CXML_ParseBuffer(data, read)) {
            if (m_pDocument)
                m_pDocument->Destroy();
            m_pDocument = document;
        }
    }
    ZV_Free(data);
}

CZV_WideText CBL_Language::GetEntryText(const CZV_WideText& dialogId, const CZV_WideText& controlId) const {
    return ::GetEntryText(m_pDocument, dialogId, controlId);
}

int32_t GetLanguageId() {
    wchar_t text[kRegistryTextUnits];
    ReadRegistryText(HKEY_CURRENT_USER, kUserLanguageKey, L"nChooseLan", L"0", text);
    if (IsUserLanguageChosen(ZV_AsU16(text)))
        ReadRegistryText(HKEY_CURRENT_USER, kUserLanguageKey, L"langid", L"49001", text);
    else
        ReadRegistryText(HKEY_LOCAL_MACHINE, kInstallLanguageKey, L"installLangid", L"49001", text);
    return TextToInt32(ZV_AsU16(text));
}

CZV_WideText GetLanguageFilePath() {
    // The registry is read before the install folder. The installer's
    // choice lies in the key that names the install folder: one opening
    // serves both.
    wchar_t text[kRegistryTextUnits];
    ReadRegistryText(HKEY_CURRENT_USER, kUserLanguageKey, L"nChooseLan", L"0", text);
    if (IsUserLanguageChosen(ZV_AsU16(text))) {
        ReadRegistryText(HKEY_CURRENT_USER, kUserLanguageKey, L"langid", L"49001", text);
        const int32_t languageId = TextToInt32(ZV_AsU16(text));
        return ComposeLanguageFilePath(g_FunctionUtility.GetInstallPath(), languageId);
    }
    ZeroMemory(text, sizeof(text));
    const CZV_WideText installPath = g_FunctionUtility.GetInstallPathAndValue(L"installLangid", text, L"49001");
    text[kRegistryTextUnits - 1] = L'\0';
    return ComposeLanguageFilePath(installPath, TextToInt32(ZV_AsU16(text)));
}

void CBL_Language::LoadChosenLanguage() {
    LoadLanguageFile(GetLanguageFilePath());
}

CBL_Language* CreateLanguageObject() {
    const CZV_WideText path = GetLanguageFilePath();
    CBL_Language* language = new (std::nothrow) CBL_Language();
    if (language)
        language->LoadLanguageFile(path);
    return language;
}

CBL_Language* GetLanguageObject() {
    if (g_pLanguage)
        return g_pLanguage;
    const CZV_WideText path = GetLanguageFilePath();
    CBL_Language* language = new (std::nothrow) CBL_Language();
    if (!language)
        return nullptr;
    g_pLanguage = language;
    language->LoadLanguageFile(path);
    return language;
}

CBL_Language* GetUnloadedLanguageObject() {
    if (!g_pLanguage)
        g_pLanguage = new (std::nothrow) CBL_Language();
    return g_pLanguage;
}

void ReleaseLanguageObject() {
    delete g_pLanguage;
    g_pLanguage = nullptr;
}
