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

// An empty store path gives no companion: "_CS.xml" alone would name a file
// in whatever folder is current, which the load would then read and delete.
CZV_WideText CBL_DataExchange::CompanionPathOf(const CZV_WideText& storePath) {
    const int32_t length = storePath.GetLength();
    if (length == 0)
        return CZV_WideText();
    CZV_WideText base = storePath.Left(length > kReplacedSuffixLength ? length - kReplacedSuffixLength : 0);
    return CZV_WideText(base, CZV_WideSpan(kCompanionSuffix));
}

// The companion path is computed once, from the first store path, and kept.
void CBL_DataExchange::ComputeCompanionPath() {
    m_companionPath = CompanionPathOf(m_path);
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
    m_bLoadedCompanion = fromCompanion;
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

// The document goes into a new file beside the target, which takes the
// target's place only once every byte was written and flushed: a full disk
// or any other failure leaves the old file as it was. A target that is not a
// plain file (a device, a link) is written in place instead.
int CBL_DataExchange::Save(int mode) {
    if (m_pRoot == nullptr)
        return 0;
    if (mode != BL_SAVE_STORE_FILE && m_companionPath.IsEmpty())
        ComputeCompanionPath();
    const CZV_WideText& target = mode == BL_SAVE_STORE_FILE ? m_path : m_companionPath;
    if (target.IsEmpty())
        return 0;
    if (ZV_IsSpecialFile(target))
        return WriteDocument(target) ? 1 : 0;
    const CZV_WideText newFile = NewFilePath(target);
    if (newFile.IsEmpty())
        return 0;
    if (!WriteDocument(newFile) || !ZV_ReplaceFile(newFile, target)) {
        ZV_DeleteFile(newFile);
        return 0;
    }
    return 1;
}

// true when the file was created and took every byte of the document.
bool CBL_DataExchange::WriteDocument(const CZV_WideText& path) const {
    IZV_FileWrite* stream = ZV_OpenFileWrite(path);
    if (stream == nullptr)
        return false;
    bool written = m_pRoot->OutputStream(stream) && stream->Flush();
    stream->Release();
    return written;
}

// "<target>.<process id>.new": beside the target, so that it lies on the same
// volume, and of this process's own, so that two processes saving at once
// never write into one file.
CZV_WideText CBL_DataExchange::NewFilePath(const CZV_WideText& target) {
    char16_t suffix[16];
    int32_t at = 16;
    const char16_t kEnd[] = u".new";
    for (int32_t i = 3; i >= 0; --i)
        suffix[--at] = kEnd[i];
    uint32_t id = ZV_ProcessId();
    do {
        suffix[--at] = static_cast<char16_t>(u'0' + id % 10);
        id /= 10;
    } while (id != 0);
    suffix[--at] = u'.';
    return CZV_WideText(target, CZV_WideSpan(suffix + at, 16 - at));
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
