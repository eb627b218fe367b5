// zv_test_access.h - for the core runtime's tests and fuzz targets only:
// what they look at inside the runtime's objects and the parse they drive in
// small blocks, none of which the product needs. Reached through the
// zvcrt_test_access target; the product's include paths do not hold it.
#ifndef ZVCRT_TESTING_ZV_TEST_ACCESS_H
#define ZVCRT_TESTING_ZV_TEST_ACCESS_H

#include "BL_DataExchange.h"
#include "zvcrt/zv_basic.h"
#include "zvcrt/zv_xml.h"

class CZV_TestAccess {
public:
    // A string's buffer, for tests that prove sharing; nullptr for an empty
    // string.
    static const void* BufferIdentity(const CZV_WideText& text) { return text.m_pBuffer; }
    static const void* BufferIdentity(const CZV_ByteText& text) { return text.m_pBuffer; }

    // A store's document (nullptr when none), its store path and its
    // companion path (empty until first needed, then kept).
    static const CXML_ElementNode* Root(const CBL_DataExchange& store) { return store.m_pRoot; }
    static const CZV_WideText& Path(const CBL_DataExchange& store) { return store.m_path; }
    static const CZV_WideText& CompanionPath(const CBL_DataExchange& store) { return store.m_companionPath; }
};

// The stream parse with blocks of at most blockSize bytes (1..32768), so
// that a test reaches every place a block boundary can fall.
CXML_ElementNode* CXML_ParseStream(IZV_FileRead* stream, uint32_t blockSize);

#endif  // ZVCRT_TESTING_ZV_TEST_ACCESS_H
