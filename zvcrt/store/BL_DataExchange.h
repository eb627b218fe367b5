// BL_DataExchange.h - integer and text values by section and key over one XML
// file: a root element, one child element per section, keys as attributes.
//
// The store holds the whole document in memory; reads answer with the
// caller's default and build missing sections in memory only; Save writes the
// document back (UTF-8, no declaration, CR LF after every element). Beside the
// store file "<name>.xml" a companion "<name>_CS.xml", when present at load,
// is read instead and then deleted. Never throws; one thread at a time.
#ifndef ZVCRT_STORE_BL_DATAEXCHANGE_H
#define ZVCRT_STORE_BL_DATAEXCHANGE_H

#include "zvcrt/zv_basic.h"
#include "zvcrt/zv_xml.h"

constexpr int BL_SAVE_STORE_FILE = 1;   // Save target: the store file
constexpr int BL_SAVE_COMPANION = 2;    // Save target: the companion file (any mode other than 1)

class CBL_DataExchange {
public:
    CBL_DataExchange() = default;   // no document, empty paths
    virtual ~CBL_DataExchange();    // destroys the document
    CBL_DataExchange(const CBL_DataExchange&) = delete;
    CBL_DataExchange& operator=(const CBL_DataExchange&) = delete;

    // 1 when a document is loaded afterwards, 0 when none could be read. The
    // same path again on a loaded store returns 1 without reading the file.
    // A present companion file is read instead and deleted, parsed or not.
    int Load(const CZV_WideText& path);
    // Whether the last Load that read a file read the companion file (and
    // deleted it); false before any.
    bool LoadedCompanion() const { return m_bLoadedCompanion; }
    // Mode 1 writes the store file, any other mode the companion file. The
    // document is written to a new file beside it ("<file>.<process id>.new"),
    // which then replaces the file in one step; on any failure the new file
    // is removed and the old file stays as it was. 1 when written; 0 without
    // a document, without a path, when the file cannot be created or did not
    // take every byte (the document stays in memory either way).
    int Save(int mode);

    // The key's decimal value (0 for an empty or non-numeric text), or
    // defaultValue when the section or key is missing.
    int32_t GetInteger(CZV_ByteSpan section, CZV_ByteSpan key, int32_t defaultValue);
    // Sets the key (in place when present, else appended); 1, or 0 when the
    // section cannot be made.
    int SetInteger(CZV_ByteSpan section, CZV_ByteSpan key, int32_t value);
    // The key's text, or defaultValue when the section or key is missing or
    // the text is empty.
    CZV_WideText GetString(CZV_ByteSpan section, CZV_ByteSpan key, const CZV_WideText& defaultValue);
    // The first child of the root with this tag (any prefix), else a new one
    // appended last; a new "ZVCreatorData" root first when there is none.
    // nullptr only when out of memory. The store keeps ownership.
    CXML_ElementNode* Section(CZV_ByteSpan name);

    // The companion file of the store file storePath: storePath without its
    // last four characters (".xml"), followed by "_CS.xml"; empty for an
    // empty storePath.
    static CZV_WideText CompanionPathOf(const CZV_WideText& storePath);

private:
    friend class CZV_TestAccess;
    void ComputeCompanionPath();
    void DestroyDocument();
    bool WriteDocument(const CZV_WideText& path) const;
    static CZV_WideText NewFilePath(const CZV_WideText& target);

    CXML_ElementNode* m_pRoot = nullptr;
    CZV_WideText m_path;
    CZV_WideText m_companionPath;
    bool m_bLoadedCompanion = false;
};

#endif  // ZVCRT_STORE_BL_DATAEXCHANGE_H
