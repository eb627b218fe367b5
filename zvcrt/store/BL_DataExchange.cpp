// The section/key store over one XML file and its one-time companion file.
#include "BL_DataExchange.h"

#include "zvcrt/zv_stream.h"

namespace {

const char kNewRootName[] = "ZVCreatorData";
const char16_t kCompanionSuffix[] = u"_CS.xml";
constexpr int32_t kReplacedSuffixLength = 4;   // ".xml"

}  // namespace

CBL_DataExchange::~CBL_DataExchange() {
    DestroyDocument();
}

void CBL_DataExchange::DestroyDocument() {
    if (m_pRoot != nullptr)
        m_pRoot->Destroy();
    m_pRoot = nullptr;
}

// The companion path is the store path without its last four characters,
// followed by "_CS.xml". It is computed once and kept. An empty store path
// gives no companion: "_CS.xml" alone would name a file in whatever folder
// is current, which the load would then read and delete.
void CBL_DataExchange::ComputeCompanionPath() {
    int32_t length = m_path.GetLength();
    if (length == 0)
        return;
    CZV_WideText base = m_path.Left(length > kReplacedSuffixLength ? length - kReplacedSuffixLength : 0);
    m_companionPath = CZV_WideText(base, CZV_WideSpan(kCompanionSuffix));
}

int CBL_DataExchange::Load(const CZV_WideText& path) {
    // A store loaded from this path keeps its document; the file is not read again.
    if (m_pRoot != nullptr && path.Equals(m_path))
        return 1;
    m_path = path;
    DestroyDocument();
    if (m_companionPath.IsEmpty())
        ComputeCompanionPath();

    // The companion file, when present, is read once instead of the store
    // file and removed afterwards, whether or not it could be read.
    bool fromCompanion = ZV_ProbeFile(m_companionPath);
    const CZV_WideText& chosen = fromCompanion ? m_companionPath : m_path;
    if (!chosen.IsEmpty()) {
        IZV_FileRead* stream = ZV_OpenFileRead(chosen);
        if (stream != nullptr) {
            m_pRoot = CXML_ParseStream(stream);
            stream->Release();
        }
        if (fromCompanion)
            ZV_DeleteFile(m_companionPath);
    }
    return m_pRoot != nullptr ? 1 : 0;
}

int CBL_DataExchange::Save(int mode) {
    if (m_pRoot == nullptr)
        return 0;
    if (mode != BL_SAVE_STORE_FILE && m_companionPath.IsEmpty())
        ComputeCompanionPath();
    const CZV_WideText& target = mode == BL_SAVE_STORE_FILE ? m_path : m_companionPath;
    if (target.IsEmpty())
        return 0;
    IZV_FileWrite* stream = ZV_OpenFileWrite(target);
    if (stream == nullptr)
        return 0;
    // A file that did not take every byte (a full disk) is not a saved document.
    bool written = m_pRoot->OutputStream(stream);
    stream->Release();
    return written ? 1 : 0;
}

CXML_ElementNode* CBL_DataExchange::Section(CZV_ByteSpan name) {
    if (m_pRoot == nullptr) {
        m_pRoot = CXML_ElementNode::NewElement(CZV_ByteSpan(kNewRootName));
        if (m_pRoot == nullptr)
            return nullptr;
    }
    CXML_ElementNode* section = m_pRoot->FindChildElement(CZV_ByteSpan(), name);
    if (section != nullptr)
        return section;
    section = CXML_ElementNode::NewElement(name);
    if (section == nullptr)
        return nullptr;
    if (!m_pRoot->AppendChild(section)) {
        section->Destroy();
        return nullptr;
    }
    return section;
}

int32_t CBL_DataExchange::GetInteger(CZV_ByteSpan section, CZV_ByteSpan key, int32_t defaultValue) {
    CXML_ElementNode* element = Section(section);
    int32_t value = 0;
    if (element == nullptr || !element->GetAttributeInteger(key, value))
        return defaultValue;
    return value;
}

int CBL_DataExchange::SetInteger(CZV_ByteSpan section, CZV_ByteSpan key, int32_t value) {
    CXML_ElementNode* element = Section(section);
    if (element == nullptr)
        return 0;
    element->SetAttributeInteger(key, value);
    // The tree leaves out what it cannot allocate; a value it does not hold
    // was not set.
    int32_t held = 0;
    return element->GetAttributeInteger(key, held) && held == value ? 1 : 0;
}

CZV_WideText CBL_DataExchange::GetString(CZV_ByteSpan section, CZV_ByteSpan key, const CZV_WideText& defaultValue) {
    CXML_ElementNode* element = Section(section);
    CZV_WideText value;
    if (element == nullptr || !element->GetAttribute(key, value) || value.IsEmpty())
        return defaultValue;
    return value;
}
