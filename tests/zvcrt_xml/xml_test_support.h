// xml_test_support.h - in-memory streams, a readable dump of element trees
// and the round-trip check shared by the XML tests and the fuzz target.
#ifndef TESTS_ZVCRT_XML_XML_TEST_SUPPORT_H
#define TESTS_ZVCRT_XML_XML_TEST_SUPPORT_H

#include "test_heap.h"
#include "zvcrt/zv_xml.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An element tree owned by the test: destroyed with the pointer.
struct CElementDestroyer {
    void operator()(CXML_ElementNode* e) const {
        if (e)
            e->Destroy();
    }
};
using ElementPtr = std::unique_ptr<CXML_ElementNode, CElementDestroyer>;

// A read stream over bytes held in memory. Records the largest single read
// and the number of reads; ShortReadsBy(n) makes every read deliver n bytes
// fewer than asked (at least 0), as a file that shrank would.
class CMemoryFileRead : public IZV_FileRead {
public:
    explicit CMemoryFileRead(std::string bytes) : m_bytes(std::move(bytes)) {}
    virtual ~CMemoryFileRead() = default;

    void Release() override;
    bool IsEOF() override { return m_nPosition >= m_bytes.size(); }
    uint32_t GetPosition() override { return static_cast<uint32_t>(m_nPosition); }
    uint32_t ReadNextBytes(void* buffer, uint32_t count) override;
    uint32_t GetSize() override { return static_cast<uint32_t>(m_bytes.size()); }
    bool SetRange(uint32_t, uint32_t) override { return false; }
    void ClearRange() override {}
    uint32_t ReadBlock(void* buffer, uint32_t offset, uint32_t count) override;
    IZV_FileRead* Retain() override { ++m_nRefs; return this; }

    void ShortReadsBy(uint32_t n) { m_nShortBy = n; }
    uint32_t LargestRead() const { return m_nLargestRead; }
    uint32_t ReadCount() const { return m_nReads; }
    int References() const { return m_nRefs; }

private:
    std::string m_bytes;
    size_t m_nPosition = 0;
    uint32_t m_nShortBy = 0;
    uint32_t m_nLargestRead = 0;
    uint32_t m_nReads = 0;
    int m_nRefs = 1;
};

// A write stream into memory. Each AppendBlock is kept as one chunk; with
// FailAfter(n) it accepts n more bytes in total and then takes nothing.
class CMemoryStreamWrite : public IZV_StreamWrite {
public:
    void Release() override {}
    uint32_t AppendBlock(const void* buffer, uint32_t count) override;
    uint32_t GetSize() override { return static_cast<uint32_t>(m_bytes.size()); }
    bool Flush() override { return true; }

    void FailAfter(size_t n) { m_nLimit = n; }
    void KeepChunks(bool keep) { m_bKeepChunks = keep; }
    const std::string& Bytes() const { return m_bytes; }
    const std::vector<std::string>& Chunks() const { return m_chunks; }

private:
    std::string m_bytes;
    std::vector<std::string> m_chunks;
    size_t m_nLimit = SIZE_MAX;
    bool m_bKeepChunks = true;
};

// One-line form of a tree: (prefix|tag @prefix|name="value" "text" (child))
// with units outside printable ASCII as \uXXXX. "none" for nullptr. With
// normalize, a high surrogate without a low one after it shows as \uFFFD (as
// the writer writes it). Works without recursion.
std::string DumpTree(const CXML_ElementNode* root, bool normalize = false);

// The writer's output for a tree, as bytes.
std::string WriteTree(const CXML_ElementNode* root);

// Parses through the stream accessor with blocks of blockSize bytes.
CXML_ElementNode* ParseThroughStream(const std::string& bytes, uint32_t blockSize);

// The properties every input must keep; an empty result when they hold,
// else what broke:
//  - the buffer and the stream accessor (blocks of a size taken from the
//    input) build the same tree;
//  - with one allocation failing (chosen by the input) the parse only leaves
//    parts out and the writer still writes every byte;
//  - writing the tree, parsing that and writing again gives the same bytes
//    and the same tree, for every tree that reads back as written (ReadsBackAsWritten);
//  - destroying every tree frees everything (checked by the sanitizers).
std::string CheckXmlInput(const uint8_t* data, size_t size);

// true when the writer's form of the tree reads back as the same tree: no
// element with both prefix and tag empty, each attribute's written name
// starts with a name-start byte, and no two text nodes side by side (their
// written texts would join into one).
bool ReadsBackAsWritten(const CXML_ElementNode* root);

#endif  // TESTS_ZVCRT_XML_XML_TEST_SUPPORT_H
