// LanguageDocument.h - a language file's bytes, answering texts by number
// exactly as the parsed file does, without parsing all of it for the few
// texts a start-up asks for.
// Portable: no Windows calls, nothing thrown.
#ifndef ZVR_SRC_CORE_LANGUAGEDOCUMENT_H
#define ZVR_SRC_CORE_LANGUAGEDOCUMENT_H

#include "zvcrt/zv_basic.h"

class CXML_ElementNode;

class CBL_LanguageDocument {
public:
    CBL_LanguageDocument() = default;   // no file
    ~CBL_LanguageDocument();            // frees the bytes and the trees
    CBL_LanguageDocument(const CBL_LanguageDocument&) = delete;
    CBL_LanguageDocument& operator=(const CBL_LanguageDocument&) = delete;

    // Takes the file's bytes (a ZV_Alloc block of size bytes, freed by this
    // object from now on, also on failure) in place of whatever it held.
    // The texts of expectedIds (count of them, may be none) are made ready
    // from as short a start of the file as holds them; the rest of the file
    // is parsed when anything else is asked. false, and the bytes freed,
    // when data is null or size is 0. Up to kMaxExpected ids are taken.
    bool Adopt(char* data, uint32_t size, const int32_t* expectedIds, int32_t count);

    // Whether the whole file parses into a document: exactly when
    // CXML_ParseBuffer over all the bytes gives a root.
    bool HasDocument();
    // LookupStringText of the whole file's document for id: empty without a
    // document, a section or an entry. Expected texts are found without a
    // search, the others by one through the entries.
    CZV_WideText LookupString(int32_t id);
    // The whole file's document, parsed now unless it was; nullptr when the
    // file gives none. Owned by this object.
    const CXML_ElementNode* Document();

    // At most this many expected texts are looked up ahead.
    static constexpr int32_t kMaxExpected = 32;

private:
    void Clear();
    // Parses all bytes (once) and frees them and the start's tree.
    void ParseWhole();
    // Finds the first entry of each expected text in one pass over the
    // entries of the current document (the start's or the whole file's).
    void FindExpectedEntries();
    int32_t ExpectedSlot(int32_t id) const;

    struct CExpected {
        int32_t m_nId = 0;
        CZV_WideText m_idText;
        const CXML_ElementNode* m_pEntry = nullptr;   // its first entry; null: none, or not known from the start
    };
    CExpected m_expected[kMaxExpected];
    int32_t m_nExpected = 0;

    char* m_pData = nullptr;
    uint32_t m_nSize = 0;
    bool m_bParsed = false;                        // m_pDocument is the whole file's
    CXML_ElementNode* m_pDocument = nullptr;       // the whole file's document
    CXML_ElementNode* m_pStart = nullptr;          // the document of the file's start only
    const CXML_ElementNode* m_pStartLast = nullptr;   // its last element, perhaps cut short
};

// How many bytes from the start of data hold, read by the parser, the
// first entries of the texts ids (at least one element of whatever follows
// the last of them included, so that the entry itself is not the one cut
// short); size when they cannot be told without parsing (an identifier not
// written out in plain digits, or no element after the last one).
uint32_t LanguageStartLength(const char* data, uint32_t size, const int32_t* ids, int32_t count);

#endif  // ZVR_SRC_CORE_LANGUAGEDOCUMENT_H
