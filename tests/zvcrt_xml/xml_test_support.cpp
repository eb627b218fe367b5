/*
 * Gives the XML tests in-memory streams to read from and write to, a text form of a tree, and one
 * property check that ties them together. CheckXmlInput parses the same bytes from a buffer and
 * through a stream, compares the dumps, then writes the tree and parses the result again. The tree
 * walks here keep their own stack, so deep nesting costs them heap and not call stack. Failures
 * are armed on CTestHeap, which all steps share, so each has to be cleared before a step that
 * needs all its memory.
 */
#include "xml_test_support.h"
#include "zvcrt/zv_test_access.h"

#include <cstdio>
#include <cstring>
#include <utility>

void CMemoryFileRead::Release() {
    if (--m_nRefs == 0)
        delete this;
}

uint32_t CMemoryFileRead::ReadNextBytes(void* buffer, uint32_t count) {
    const uint32_t n = ReadBlock(buffer, static_cast<uint32_t>(m_nPosition), count);
    m_nPosition += n;
    return n;
}

uint32_t CMemoryFileRead::ReadBlock(void* buffer, uint32_t offset, uint32_t count) {
    ++m_nReads;
    if (count > m_nLargestRead)
        m_nLargestRead = count;
    if (offset >= m_bytes.size())
        return 0;
    size_t n = m_bytes.size() - offset;
    if (n > count)
        n = count;
    // The shortening comes after the clamp to what is left, and the comparison keeps the unsigned
    // subtraction from wrapping when no more than m_nShortBy bytes remain.
    n = n > m_nShortBy ? n - m_nShortBy : 0;
    if (n)
        std::memcpy(buffer, m_bytes.data() + offset, n);
    return static_cast<uint32_t>(n);
}

// Takes only what still fits under m_nLimit and returns that count: with a limit of 10 and 8 bytes
// held, a block of 5 stores 2 and returns 2.
uint32_t CMemoryStreamWrite::AppendBlock(const void* buffer, uint32_t count) {
    size_t n = count;
    const size_t room = m_nLimit > m_bytes.size() ? m_nLimit - m_bytes.size() : 0;
    if (n > room)
        n = room;
    if (n == 0)
        return 0;
    m_bytes.append(static_cast<const char*>(buffer), n);
    if (m_bKeepChunks)
        m_chunks.emplace_back(static_cast<const char*>(buffer), n);
    return static_cast<uint32_t>(n);
}

namespace {

void AppendBytes(std::string& out, CZV_ByteSpan span) {
    if (span.m_nLength > 0)
        out.append(span.m_pData, static_cast<size_t>(span.m_nLength));
}

void AppendQuoted(std::string& out, const CZV_WideText& text, bool normalize) {
    out += '"';
    const char16_t* u = text.c_str();
    const int32_t n = text.GetLength();
    for (int32_t i = 0; i < n; ++i) {
        char16_t c = u[i];
        // Normalizing turns a high surrogate without a low one after it into U+FFFD, the form in
        // which a written tree is expected to come back: D800 before an x becomes FFFD, while D83D
        // DE00 stays a pair. A low surrogate on its own is printed unchanged.
        if (normalize && c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "\\u%04X\\u%04X", c, u[i + 1]);
                out += buf;
                ++i;
                continue;
            }
            c = 0xFFFD;
        }
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        }
    }
    out += '"';
}

void AppendOpen(std::string& out, const CXML_ElementNode* e, bool normalize) {
    out += '(';
    AppendBytes(out, e->GetPrefix());
    out += '|';
    AppendBytes(out, e->GetTag());
    for (int32_t i = 0; i < e->CountAttributes(); ++i) {
        const CXML_Attribute* a = e->GetAttributeAt(i);
        out += " @";
        AppendBytes(out, a->m_prefix);
        out += '|';
        AppendBytes(out, a->m_name);
        out += '=';
        AppendQuoted(out, a->m_value, normalize);
    }
}

}  // namespace

std::string DumpTree(const CXML_ElementNode* root, bool normalize) {
    if (!root)
        return "none";
    std::string out;
    std::vector<std::pair<const CXML_ElementNode*, int32_t>> stack;
    AppendOpen(out, root, normalize);
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
        // This reference is invalid once emplace_back grows the vector, so the child index is
        // advanced through it before a child is pushed.
        auto& top = stack.back();
        const CXML_ElementNode* e = top.first;
        if (top.second >= e->CountChildren()) {
            out += ')';
            stack.pop_back();
            continue;
        }
        const int32_t i = top.second++;
        out += ' ';
        if (e->GetChildKind(i) == ZV_XML_CHILD_TEXT) {
            AppendQuoted(out, e->GetText(i)->m_text, normalize);
        } else {
            const CXML_ElementNode* child = e->GetElement(i);
            AppendOpen(out, child, normalize);
            stack.emplace_back(child, 0);
        }
    }
    return out;
}

std::string WriteTree(const CXML_ElementNode* root) {
    CMemoryStreamWrite stream;
    if (root)
        root->OutputStream(&stream);
    return stream.Bytes();
}

CXML_ElementNode* ParseThroughStream(const std::string& bytes, uint32_t blockSize) {
    CMemoryFileRead* stream = new CMemoryFileRead(bytes);
    CXML_ElementNode* root = CXML_ParseStream(stream, blockSize);
    stream->Release();
    return root;
}

// Tells whether the written form of a tree can be expected to parse to the same tree;
// CheckXmlInput skips the round trip where it returns false.
bool ReadsBackAsWritten(const CXML_ElementNode* root) {
    if (!root)
        return true;
    std::vector<const CXML_ElementNode*> pending{root};
    while (!pending.empty()) {
        const CXML_ElementNode* e = pending.back();
        pending.pop_back();
        if (e->GetPrefix().IsEmpty() && e->GetTag().IsEmpty())
            return false;
        for (int32_t i = 0; i < e->CountAttributes(); ++i) {
            const CXML_Attribute* a = e->GetAttributeAt(i);
            // The first byte written decides. The parser takes :1='2' and stores the name 1
            // without a prefix, but 1='2' does not start an attribute when read, so such a tree is
            // left out. An empty name gives 0 and fails as well.
            const CZV_ByteText& first = a->m_prefix.IsEmpty() ? a->m_name : a->m_prefix;
            const unsigned char c = static_cast<unsigned char>(first.IsEmpty() ? 0 : first[0]);
            const bool nameStart = c == ':' || c == '_' || (c >= 'A' && c <= 'Z') ||
                                   (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0xFD);
            if (!nameStart)
                return false;
        }
        for (int32_t i = 0; i < e->CountChildren(); ++i) {
            // No element at i means a text child. Two texts in a row have no markup between them
            // when written and would be read back as one.
            if (const CXML_ElementNode* child = e->GetElement(i))
                pending.push_back(child);
            else if (i > 0 && e->GetChildKind(i - 1) == ZV_XML_CHILD_TEXT)
                return false;
        }
    }
    return true;
}

namespace {

struct CTreeCounts {
    size_t elements = 0, attributes = 0, texts = 0;
};

CTreeCounts CountTree(const CXML_ElementNode* root) {
    CTreeCounts counts;
    std::vector<const CXML_ElementNode*> pending;
    if (root)
        pending.push_back(root);
    while (!pending.empty()) {
        const CXML_ElementNode* e = pending.back();
        pending.pop_back();
        ++counts.elements;
        counts.attributes += static_cast<size_t>(e->CountAttributes());
        for (int32_t i = 0; i < e->CountChildren(); ++i) {
            if (const CXML_ElementNode* child = e->GetElement(i))
                pending.push_back(child);
            else
                ++counts.texts;
        }
    }
    return counts;
}

}  // namespace

std::string CheckXmlInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu)
        return "";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Between 1 and 13, taken from the last byte so that an input cuts its blocks the same way on
    // each run: > is 62, which gives 1 + 62 % 13 = 11.
    const uint32_t blockSize = size ? 1 + data[size - 1] % 13 : 1;
    std::string failure;

    const int64_t allocationsBefore = CTestHeap::AllocationCount();
    CXML_ElementNode* fromBuffer = CXML_ParseBuffer(data, static_cast<uint32_t>(size));
    const int64_t allocations = CTestHeap::AllocationCount() - allocationsBefore;

    // One allocation of the parse, chosen by the input, fails: parts are left
    // out, nothing is added, nothing crashes or leaks.
    if (allocations > 0 && size >= 2) {
        // The first two bytes pick k from 1 to allocations: <a is 60 and 97, which makes 15457,
        // and with 40 allocations k is 1 + 17 = 18.
        const int64_t k = 1 + (data[0] * 256 + data[1]) % allocations;
        CTestHeap::FailAllocationAfter(static_cast<int32_t>(k));
        CXML_ElementNode* partial = ParseThroughStream(bytes, blockSize);
        CTestHeap::FailAllocationAfter(0);
        // Only counts are compared, because a tree with parts left out cannot match the full dump.
        const CTreeCounts full = CountTree(fromBuffer), part = CountTree(partial);
        if (part.elements > full.elements || part.attributes > full.attributes || part.texts > full.texts)
            failure = "a failed allocation " + std::to_string(k) + " added to the tree:\n" + DumpTree(partial) +
                      "\n" + DumpTree(fromBuffer);
        else if (partial && !fromBuffer)
            failure = "a failed allocation gave a tree where there is none";
        if (partial)
            partial->Destroy();
    }
    CXML_ElementNode* fromStream = ParseThroughStream(bytes, blockSize);
    const std::string dump = DumpTree(fromBuffer);
    if (DumpTree(fromStream) != dump)
        failure = "stream parse with blocks of " + std::to_string(blockSize) +
                  " differs from buffer parse:\n" + DumpTree(fromStream) + "\n" + dump;

    if (failure.empty() && fromBuffer) {
        const std::string first = WriteTree(fromBuffer);
        // The writer loses nothing when its own allocations fail.
        const int64_t writeBefore = CTestHeap::AllocationCount();
        // Written again only to count the allocations; a count of zero skips the failing run and
        // the remainder by it.
        WriteTree(fromBuffer);
        const int64_t writeAllocations = CTestHeap::AllocationCount() - writeBefore;
        if (writeAllocations > 0 && size >= 3) {
            CTestHeap::FailAllocationAfter(static_cast<int32_t>(1 + data[2] % writeAllocations));
            const std::string starved = WriteTree(fromBuffer);
            CTestHeap::FailAllocationAfter(0);
            if (starved != first)
                failure = "the writer lost output to a failed allocation";
        }
        CXML_ElementNode* again = CXML_ParseBuffer(first.data(), static_cast<uint32_t>(first.size()));
        // The first output is the reference, not the input, whose comments and reference spellings
        // the tree no longer holds. Writing what was read back must give it again byte for byte.
        if (failure.empty() && ReadsBackAsWritten(fromBuffer)) {
            const std::string second = WriteTree(again);
            if (second != first)
                failure = "writing is not a fixed point:\n" + first + "\n" + second;
            else if (DumpTree(again) != DumpTree(fromBuffer, true))
                failure = "written tree reads back differently:\n" + DumpTree(again) + "\n" +
                          DumpTree(fromBuffer, true);
        }
        if (again)
            again->Destroy();
    }
    // Failures are collected in the string and not returned on the spot, so the trees are freed
    // whichever property failed.
    if (fromBuffer)
        fromBuffer->Destroy();
    if (fromStream)
        fromStream->Destroy();
    return failure;
}
