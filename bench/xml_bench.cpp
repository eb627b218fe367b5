// Parses the same generated documents with this runtime's parser (from a
// buffer and from a stream), with pugixml (building its DOM) and with expat
// (no tree), prints each one's throughput and the ratios, and the peak memory
// of a stream parse of the large document.
#include "zvcrt/zv_xml.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Documents

const char* const kWords[] = {"Datei", "speichern", "unter", "Einstellungen", "\xC3\x9C" "bersicht", "Dokument",
                              "Arbeitsmappe", "Auswahl", "gr\xC3\xB6\xC3\x9F" "er", "&amp;", "Tabelle", "PDF"};

std::string Words(unsigned seed, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i)
            s += ' ';
        s += kWords[(seed + static_cast<unsigned>(i) * 7u) % (sizeof(kWords) / sizeof(kWords[0]))];
    }
    return s;
}

// <Language><Strings><String id=".." text=".."/>...</Strings><Dialogs>...</Dialogs></Language>
std::string LanguageDocument(size_t target) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Language name=\"Deutsch\" id=\"1031\">\r\n";
    doc += "  <Strings>\r\n";
    unsigned id = 5000;
    while (doc.size() < target / 2) {
        doc += "    <String id=\"" + std::to_string(id) + "\" text=\"" + Words(id, 3 + id % 9) + "\"/>\r\n";
        ++id;
    }
    doc += "  </Strings>\r\n  <Dialogs>\r\n";
    unsigned dialog = 100;
    while (doc.size() < target) {
        doc += "    <Dialog id=\"" + std::to_string(dialog) + "\" text=\"" + Words(dialog, 2) +
               "|0|0|320|200\">\r\n";
        for (unsigned c = 1; c <= 12; ++c)
            doc += "      <Control id=\"" + std::to_string(1000 + c) + "\" text=\"" + Words(dialog + c, 1 + c % 4) +
                   "|" + std::to_string(c * 10) + "|" + std::to_string(c * 14) + "|80|14\"/>\r\n";
        doc += "    </Dialog>\r\n";
        ++dialog;
    }
    doc += "  </Dialogs>\r\n</Language>\r\n";
    return doc;
}

// Many short attributes per element.
std::string AttributeDocument(size_t target) {
    std::string doc = "<Records>\n";
    unsigned n = 0;
    while (doc.size() < target) {
        doc += "<Record";
        for (unsigned a = 0; a < 12; ++a)
            doc += " a" + std::to_string(a) + "=\"" + std::to_string((n * 31u + a * 7u) % 100000u) + "\"";
        doc += " name=\"r" + std::to_string(n) + "\" flag='yes'/>\n";
        ++n;
    }
    doc += "</Records>\n";
    return doc;
}

struct Document {
    const char* name;
    std::string bytes;
};

std::vector<Document>& Documents() {
    static std::vector<Document> docs = [] {
        std::vector<Document> d;
        d.push_back({"language-1MiB", LanguageDocument(1u << 20)});
        d.push_back({"language-16MiB", LanguageDocument(16u << 20)});
        d.push_back({"attributes-1MiB", AttributeDocument(1u << 20)});
        d.push_back({"attributes-16MiB", AttributeDocument(16u << 20)});
        return d;
    }();
    return docs;
}

// ---------------------------------------------------------------------------
// A read stream over memory, sampling the heap at every block it hands out.

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

class CBenchFileRead : public IZV_FileRead {
public:
    explicit CBenchFileRead(const std::string& bytes, bool sample) : m_bytes(bytes), m_bSample(sample) {}
    virtual ~CBenchFileRead() = default;
    void Release() override {}
    bool IsEOF() override { return false; }
    uint32_t GetPosition() override { return 0; }
    uint32_t ReadNextBytes(void*, uint32_t) override { return 0; }
    uint32_t GetSize() override { return static_cast<uint32_t>(m_bytes.size()); }
    bool SetRange(uint32_t, uint32_t) override { return false; }
    void ClearRange() override {}
    uint32_t ReadBlock(void* buffer, uint32_t offset, uint32_t count) override {
        if (m_bSample) {
            const size_t used = HeapInUse();
            if (used > m_nPeak)
                m_nPeak = used;
        }
        if (offset >= m_bytes.size())
            return 0;
        const size_t n = std::min<size_t>(count, m_bytes.size() - offset);
        std::memcpy(buffer, m_bytes.data() + offset, n);
        return static_cast<uint32_t>(n);
    }
    IZV_FileRead* Retain() override { return this; }
    size_t Peak() const { return m_nPeak; }

private:
    const std::string& m_bytes;
    bool m_bSample;
    size_t m_nPeak = 0;
};

// ---------------------------------------------------------------------------
// The parsers

size_t CountElements(const CXML_ElementNode* root) {
    size_t count = 0;
    std::vector<const CXML_ElementNode*> pending{root};
    while (!pending.empty()) {
        const CXML_ElementNode* e = pending.back();
        pending.pop_back();
        ++count;
        for (int32_t i = 0, n = e->CountChildren(); i < n; ++i)
            if (const CXML_ElementNode* child = e->GetElement(i))
                pending.push_back(child);
    }
    return count;
}

void ParseOursBuffer(benchmark::State& state, const Document* doc) {
    for (auto _ : state) {
        CXML_ElementNode* root = CXML_ParseBuffer(doc->bytes.data(), static_cast<uint32_t>(doc->bytes.size()));
        if (!root) {
            state.SkipWithError("no element");
            break;
        }
        benchmark::DoNotOptimize(root);
        root->Destroy();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc->bytes.size()));
}

void ParseOursStream(benchmark::State& state, const Document* doc) {
    for (auto _ : state) {
        CBenchFileRead stream(doc->bytes, false);
        CXML_ElementNode* root = CXML_ParseStream(&stream);
        if (!root) {
            state.SkipWithError("no element");
            break;
        }
        benchmark::DoNotOptimize(root);
        root->Destroy();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc->bytes.size()));
}

void ParsePugixml(benchmark::State& state, const Document* doc) {
    for (auto _ : state) {
        pugi::xml_document dom;
        const pugi::xml_parse_result result = dom.load_buffer(doc->bytes.data(), doc->bytes.size());
        if (!result) {
            state.SkipWithError(result.description());
            break;
        }
        benchmark::DoNotOptimize(dom.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc->bytes.size()));
}

void XMLCALL ExpatStart(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<size_t*>(data); }
void XMLCALL ExpatEnd(void*, const XML_Char*) {}
void XMLCALL ExpatText(void* data, const XML_Char*, int length) {
    *static_cast<size_t*>(data) += static_cast<size_t>(length) >> 40;
}

void ParseExpat(benchmark::State& state, const Document* doc) {
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        size_t elements = 0;
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
        XML_SetCharacterDataHandler(parser, ExpatText);
        const int ok = XML_Parse(parser, doc->bytes.data(), static_cast<int>(doc->bytes.size()), 1);
        XML_ParserFree(parser);
        if (ok != XML_STATUS_OK) {
            state.SkipWithError("expat refused the document");
            break;
        }
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc->bytes.size()));
}

// ---------------------------------------------------------------------------
// Results: MB/s of each parser per document, then the ratios.

class CThroughputReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            const size_t slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            const Document* doc = FindDocument(name.substr(slash + 1));
            if (doc && seconds > 0)
                m_rates[name.substr(slash + 1)][name.substr(0, slash)] = doc->bytes.size() / seconds / 1e6;
        }
    }

    void PrintSummary() const {
        std::printf("\nThroughput (MB/s, 1 MB = 10^6 bytes)\n");
        std::printf("%-18s %10s %10s %10s %10s %12s %12s\n", "document", "ours-buf", "ours-stm", "pugixml",
                    "expat", "buf/expat", "buf/pugixml");
        for (const Document& doc : Documents()) {
            auto it = m_rates.find(doc.name);
            if (it == m_rates.end())
                continue;
            auto rate = [&](const char* parser) {
                auto r = it->second.find(parser);
                return r == it->second.end() ? 0.0 : r->second;
            };
            const double ours = rate("ours-buffer"), stream = rate("ours-stream"), pugi = rate("pugixml"),
                         expat = rate("expat");
            std::printf("%-18s %10.1f %10.1f %10.1f %10.1f %12.2f %12.2f\n", doc.name, ours, stream, pugi, expat,
                        expat > 0 ? ours / expat : 0.0, pugi > 0 ? ours / pugi : 0.0);
        }
    }

private:
    static const Document* FindDocument(const std::string& name) {
        for (const Document& doc : Documents())
            if (name == doc.name)
                return &doc;
        return nullptr;
    }
    std::map<std::string, std::map<std::string, double>> m_rates;
};

void ReportStreamMemory() {
    const Document& doc = Documents()[1];   // the large language document
    malloc_trim(0);
    const size_t baseline = HeapInUse();
    CBenchFileRead stream(doc.bytes, true);
    CXML_ElementNode* root = CXML_ParseStream(&stream);
    const size_t afterParse = HeapInUse();
    const size_t peak = std::max(stream.Peak(), afterParse);
    const size_t elements = root ? CountElements(root) : 0;
    if (root)
        root->Destroy();
    const double mib = 1024.0 * 1024.0;
    std::printf("\nStream parse of %s (%.1f MiB, %zu elements), heap above the baseline:\n", doc.name,
                doc.bytes.size() / mib, elements);
    std::printf("  tree when the parse returned: %8.2f MiB\n", (afterParse - baseline) / mib);
    std::printf("  peak while parsing:           %8.2f MiB (%.1f KiB above the finished tree)\n",
                (peak - baseline) / mib, (static_cast<double>(peak) - static_cast<double>(afterParse)) / 1024.0);
    std::printf("  the document itself:          %8.2f MiB (never held by the stream path)\n", doc.bytes.size() / mib);
}

}  // namespace

int main(int argc, char** argv) {
    for (const Document& doc : Documents()) {
        benchmark::RegisterBenchmark((std::string("ours-buffer/") + doc.name).c_str(), ParseOursBuffer, &doc)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("ours-stream/") + doc.name).c_str(), ParseOursStream, &doc)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("pugixml/") + doc.name).c_str(), ParsePugixml, &doc)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("expat/") + doc.name).c_str(), ParseExpat, &doc)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    CThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    ReportStreamMemory();
    benchmark::Shutdown();
    return 0;
}
