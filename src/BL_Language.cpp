// The language object: choosing the language from the registry, loading its
// file, and answering texts by number.
#include "BL_Language.h"

#include <new>

#include "FunctionUtility.h"
#include "Owners.h"
#include "resource_strings.h"
#include "zvcrt/zv_xml.h"

CBL_Language* g_pLanguage = nullptr;
wchar_t g_szCaption[260] = {};

namespace {

const wchar_t kUserLanguageKey[] = L"Software\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Preferences\\Languages";
const wchar_t kInstallLanguageKey[] = L"Software\\Wow6432Node\\Zarvo Software\\Zarvo BriskenPDF";

constexpr int32_t kRegistryTextUnits = 260;

// Reads a registry text into a zeroed buffer; the buffer is terminated
// whatever the stored value held.
void ReadRegistryText(CRegistryValueReader& key, const wchar_t* value, const wchar_t* defaultText,
                      wchar_t (&buffer)[kRegistryTextUnits]) {
    ZeroMemory(buffer, sizeof(buffer));
    key.Read(value, buffer, defaultText);
    buffer[kRegistryTextUnits - 1] = L'\0';
}

// The texts every start-up asks for: the message caption, fetched at the
// first export, and the ribbon document's. The language file's start that
// holds them is parsed first; any other text parses the rest.
const int32_t kStartupTextIds[] = {IDS_ZVR_CAPTION,
                                   IDS_ZVR_TAB,
                                   IDS_ZVR_CREATE_PDF,
                                   IDS_ZVR_SETTINGS,
                                   IDS_ZVR_CREATE_AND_EMAIL,
                                   IDS_ZVR_TIP_CREATE_PDF,
                                   IDS_ZVR_TIP_CREATE_AND_EMAIL,
                                   IDS_ZVR_TIP_SETTINGS,
                                   IDS_ZVR_CONVERT_DOCINFO,
                                   IDS_ZVR_CONVERT_DOCINFO_TIP};

// Holds the language object's lock for one use of its document.
class CLanguageLock {
public:
    explicit CLanguageLock(SRWLOCK& lock) : m_lock(lock) { AcquireSRWLockExclusive(&m_lock); }
    ~CLanguageLock() { ReleaseSRWLockExclusive(&m_lock); }
    CLanguageLock(const CLanguageLock&) = delete;
    CLanguageLock& operator=(const CLanguageLock&) = delete;

private:
    SRWLOCK& m_lock;
};

// String resources are numbered in 16 bits; the resource loader looks only at
// the low word, so a larger number would name somebody else's text.
bool IsStringResourceId(int32_t id) {
    return id >= 0 && id <= 0xFFFF;
}

}  // namespace

CBL_Language::CBL_Language() = default;

CBL_Language::~CBL_Language() {
    delete m_pDocument;
    m_pDocument = nullptr;
}

bool CBL_Language::HasLanguageDocument() const {
    CLanguageLock lock(m_lock);
    return m_pDocument != nullptr;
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
    {
        CLanguageLock lock(m_lock);
        if (m_pDocument) {
            // A loaded document is the only source of texts: an entry that it
            // lacks shows as an empty text, not as the built-in English one.
            const CZV_WideText text = m_pDocument->LookupString(id);
            if (!text.IsEmpty()) {
                CopyTextCut(text, ZV_AsU16(destination), capacity);
                return 1;
            }
            destination[0] = L'\0';
            return 0;
        }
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

    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size))
        return;
    // The parser takes a 32-bit size and the memory manager no block above
    // 2 GB; a language file of that size is not one.
    if (size.QuadPart <= 0 || size.QuadPart >= 0x7FFFFFFF)
        return;
    const DWORD bytes = static_cast<DWORD>(size.QuadPart);
    // Every byte is written by the read, so the block is not cleared first:
    // fresh pages are touched once.
    char* data = static_cast<char*>(ZV_Alloc(bytes));
    if (!data)
        return;
    DWORD read = 0;
    if (!ReadFile(file.get(), data, bytes, &read, nullptr) || read == 0) {
        ZV_Free(data);
        return;
    }
    file.reset();
    CBL_LanguageDocument* document = new (std::nothrow) CBL_LanguageDocument();
    if (!document) {
        ZV_Free(data);
        return;
    }
    document->Adopt(data, read, kStartupTextIds, static_cast<int32_t>(sizeof kStartupTextIds / sizeof kStartupTextIds[0]));
    // A file that gives no document leaves the one there was. Its start
    // tells that, unless the start ends inside the root's start tag.
    if (!document->HasDocument()) {
        delete document;
        return;
    }
    CLanguageLock lock(m_lock);
    delete m_pDocument;
    m_pDocument = document;
}

CZV_WideText CBL_Language::GetEntryText(const CZV_WideText& dialogId, const CZV_WideText& controlId) const {
    CLanguageLock lock(m_lock);
    return ::GetEntryText(m_pDocument ? m_pDocument->Document() : nullptr, dialogId, controlId);
}

namespace {

// The user's choice from his language key, opened once: true, with the
// "langid" text, when "nChooseLan" says he chose; false otherwise.
bool ReadUserLanguageChoice(wchar_t (&text)[kRegistryTextUnits]) {
    CRegistryValueReader key(HKEY_CURRENT_USER, kUserLanguageKey);
    ReadRegistryText(key, L"nChooseLan", L"0", text);
    if (!IsUserLanguageChosen(ZV_AsU16(text)))
        return false;
    ReadRegistryText(key, L"langid", L"49001", text);
    return true;
}

}  // namespace

int32_t GetLanguageId() {
    wchar_t text[kRegistryTextUnits];
    if (!ReadUserLanguageChoice(text)) {
        CRegistryValueReader key(HKEY_LOCAL_MACHINE, kInstallLanguageKey);
        ReadRegistryText(key, L"installLangid", L"49001", text);
    }
    return TextToInt32(ZV_AsU16(text));
}

namespace {
CLanguageChoice g_languageChoice;
}  // namespace

CLanguageChoice LastLanguageChoice() {
    CLanguageChoice choice = g_languageChoice;
    choice.loaded = g_pLanguage && g_pLanguage->HasLanguageDocument();
    return choice;
}

CZV_WideText GetLanguageFilePath() {
    // The registry is read before the install folder. The installer's
    // choice lies in the key that names the install folder: one opening
    // serves both.
    wchar_t text[kRegistryTextUnits];
    if (ReadUserLanguageChoice(text)) {
        const int32_t languageId = TextToInt32(ZV_AsU16(text));
        g_languageChoice.id = languageId;
        g_languageChoice.source = "user";
        g_languageChoice.file = ComposeLanguageFilePath(g_FunctionUtility.GetInstallPath(), languageId);
        return g_languageChoice.file;
    }
    ZeroMemory(text, sizeof(text));
    const CZV_WideText installPath = g_FunctionUtility.GetInstallPathAndValue(L"installLangid", text, L"49001");
    text[kRegistryTextUnits - 1] = L'\0';
    g_languageChoice.id = TextToInt32(ZV_AsU16(text));
    g_languageChoice.source = "installer";
    g_languageChoice.file = ComposeLanguageFilePath(installPath, g_languageChoice.id);
    return g_languageChoice.file;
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
