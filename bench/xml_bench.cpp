// Parses the same generated documents with this runtime's parser (from a
// buffer and from a stream), with pugixml (building its DOM) and with expat
// (no tree), prints each one's throughput and the ratios, and the peak memory
// of a stream parse of the large document.
#include "xml_documents.h"
#include "zv_pages.h"
#include "zvcrt/zv_xml.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using xml_bench::Document;
using xml_bench::Documents;

// ---------------------------------------------------------------------------
// Heap accounting: this executable's malloc family forwards to the C library
// and, while tracking is on, adds up the bytes in use and their peak. Under
// a sanitizer, which brings its own malloc, nothing is counted.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZVR_BENCH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, clang through __has_feature above; a build that
// has both only repeats the same definition, which the language allows.
#define ZVR_BENCH_SANITIZED 1
#endif

// Plain variables without locks: the figures hold only while a single thread allocates. The flag
// starts off, so allocations made before StartHeapTracking are not counted.
bool g_bTrackHeap = false;
// Relative to the start of tracking, not the process's total: freeing a block that was allocated
// earlier still subtracts its size, so this can fall below zero.
int64_t g_nHeapLive = 0;
int64_t g_nHeapPeak = 0;

// Takes the change in bytes, negative for a free. Changes of +100, +50, -120 and +30 leave 60 live
// and a peak of 150.
[[maybe_unused]] void TrackHeap(int64_t delta) {
    g_nHeapLive += delta;
    if (g_nHeapLive > g_nHeapPeak)
        g_nHeapPeak = g_nHeapLive;
}

// Unused in the sanitized build, whose allocator cannot be wrapped.
[[maybe_unused]] void StartHeapTracking() {
    // Both counters are cleared before the flag goes on, so that the first counted allocation
    // starts from zero.
    g_nHeapLive = g_nHeapPeak = 0;
    g_bTrackHeap = true;
}

}  // namespace

#ifndef ZVR_BENCH_SANITIZED
extern "C" {
// The C library's own entry points. The wrappers below must call these, since a call to malloc or
// free from inside them would come back to the wrapper without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    // The usable size is counted, not the n asked for: free gets only a pointer, and both sides
    // must measure a block alike for the sum to return to where it was.
    if (p && g_bTrackHeap)
        TrackHeap(static_cast<int64_t>(malloc_usable_size(p)));
    return p;
}
void* calloc(size_t n, size_t size) {
    // Both factors are passed on unmultiplied, which leaves the check for an overflowing product
    // to the C library.
    void* p = __libc_calloc(n, size);
    if (p && g_bTrackHeap)
        TrackHeap(static_cast<int64_t>(malloc_usable_size(p)));
    return p;
}
void* realloc(void* old, size_t n) {
    // Read before the call, because the old block may be gone after it. A null old counts as 0
    // bytes, so realloc(nullptr, n) is counted like malloc(n).
    const int64_t before = old && g_bTrackHeap ? static_cast<int64_t>(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, n);
    // Only the difference is added: a block that grows from 24 to 56 usable bytes adds 32. When
    // the call fails the old block still exists, and it stays counted.
    if (p && g_bTrackHeap)
        TrackHeap(static_cast<int64_t>(malloc_usable_size(p)) - before);
    return p;
}
void free(void* p) {
    // The size has to be asked while the block is still allocated, so the accounting comes before
    // the release.
    if (p && g_bTrackHeap)
        TrackHeap(-static_cast<int64_t>(malloc_usable_size(p)));
    __libc_free(p);
}
}
#endif

namespace {

// ---------------------------------------------------------------------------
// A read stream over memory.

class CBenchFileRead : public IZV_FileRead {
public:
    // Keeps a reference, not a copy: the string must outlive the stream.
    explicit CBenchFileRead(const std::string& bytes) : m_bytes(bytes) {}
    virtual ~CBenchFileRead() = default;
    // Release and Retain count nothing; the object lives on its creator's stack and ends with that
    // scope.
    void Release() override {}
    // Only GetSize and ReadBlock serve the bytes. The position, the sequential read and the range
    // calls give fixed answers, so a reader relying on them would get no data.
    bool IsEOF() override { return false; }
    uint32_t GetPosition() override { return 0; }
    uint32_t ReadNextBytes(void*, uint32_t) override { return 0; }
    uint32_t GetSize() override { return static_cast<uint32_t>(m_bytes.size()); }
    bool SetRange(uint32_t, uint32_t) override { return false; }
    void ClearRange() override {}
    // Copies what is there and returns that number: with 10 bytes, offset 8 and count 4 give 2,
    // and offset 10 gives 0. Testing the offset first keeps the subtraction below from wrapping
    // round.
    uint32_t ReadBlock(void* buffer, uint32_t offset, uint32_t count) override {
        if (offset >= m_bytes.size())
            return 0;
        const size_t n = std::min<size_t>(count, m_bytes.size() - offset);
        std::memcpy(buffer, m_bytes.data() + offset, n);
        return static_cast<uint32_t>(n);
    }
    IZV_FileRead* Retain() override { return this; }

private:
    const std::string& m_bytes;
};

// ---------------------------------------------------------------------------
// The parsers

size_t CountElements(const CXML_ElementNode* root) {
    size_t count = 0;
    // An explicit stack in place of recursion, so a deeply nested document cannot exhaust the call
    // stack. The root must not be null, as it is used without a check.
    std::vector<const CXML_ElementNode*> pending{root};
    while (!pending.empty()) {
        const CXML_ElementNode* e = pending.back();
        pending.pop_back();
        ++count;
        // A child for which GetElement gives null is passed over, so the total can be compared
        // with the element counts of the other parsers.
        for (int32_t i = 0, n = e->CountChildren(); i < n; ++i)
            if (const CXML_ElementNode* child = e->GetElement(i))
                pending.push_back(child);
    }
    return count;
}

// One loop for every run of our parser: parse(doc) gives the root; with
// timeFree the tree is freed inside the timing (the whole cycle), otherwise
// only parsing is timed, as for pugixml's DOM.
template <typename Parse>
void RunOurs(benchmark::State& state, const Document* doc, bool timeFree, Parse parse) {
    for (auto _ : state) {
        CXML_ElementNode* root = parse(doc);
        // After SkipWithError the loop has to be left by hand, and there is no tree to destroy.
        if (!root) {
            state.SkipWithError("no element");
            break;
        }
        benchmark::DoNotOptimize(root);
        if (timeFree) {
            root->Destroy();
        } else {
            // The clock stands still while the tree is freed, but the tree still goes in each
            // iteration, so memory does not pile up over a run.
            state.PauseTiming();
            root->Destroy();
            state.ResumeTiming();
        }
    }
    // The total over all iterations, from which the library works out the bytes per second it
    // prints.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc->bytes.size()));
}

// The parser takes a 32-bit length, ample for the generated documents, whose largest targets are
// 16 MiB.
CXML_ElementNode* ParseBufferOf(const Document* doc) {
    return CXML_ParseBuffer(doc->bytes.data(), static_cast<uint32_t>(doc->bytes.size()));
}

void ParseOursBuffer(benchmark::State& state, const Document* doc) {
    RunOurs(state, doc, false, ParseBufferOf);
}

// The whole cycle: parse, then free the tree.
void ParseOursAndFree(benchmark::State& state, const Document* doc) {
    RunOurs(state, doc, true, ParseBufferOf);
}

// A new stream is made for each parse and ends when the lambda returns, before RunOurs destroys
// the tree; the tree must therefore not need the stream any more.
void ParseOursStream(benchmark::State& state, const Document* doc) {
    RunOurs(state, doc, false, [](const Document* d) {
        CBenchFileRead stream(d->bytes);
        return CXML_ParseStream(&stream);
    });
}

// This runtime keeps the pages of freed trees for its next parse; the other
// parsers get the heap without them, as if this parser had not run before.
void ParsePugixml(benchmark::State& state, const Document* doc) {
    ZV_ReleaseKeptPages();
    for (auto _ : state) {
        pugi::xml_document* dom = new pugi::xml_document;
        // load_buffer works on a copy of its own and leaves the document's bytes as they were, so
        // every iteration parses the same input. That copy is part of the measured time.
        const pugi::xml_parse_result result = dom->load_buffer(doc->bytes.data(), doc->bytes.size());
        benchmark::DoNotOptimize(dom->first_child());
        state.PauseTiming();
        delete dom;
        state.ResumeTiming();
        // The result is a value apart from the DOM, so it can still be read after the delete.
        if (!result) {
            state.SkipWithError(result.description());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc->bytes.size()));
}

// The user data is the size_t counter given to XML_SetUserData; both the timed run and
// CheckSameWork count elements through this handler.
void XMLCALL ExpatStart(void* data, const XML_Char*, const XML_Char**) { ++*static_cast<size_t*>(data); }
void XMLCALL ExpatEnd(void*, const XML_Char*) {}
// Makes expat deliver the text and uses the length without changing the count: an int is below
// 2^31, so shifting it right by 40 gives 0.
void XMLCALL ExpatText(void* data, const XML_Char*, int length) {
    *static_cast<size_t*>(data) += static_cast<size_t>(length) >> 40;
}

void ParseExpat(benchmark::State& state, const Document* doc) {
    ZV_ReleaseKeptPages();
    for (auto _ : state) {
        // Creating and freeing the parser are both timed, which is why the summary sets expat
        // against the parse-and-free cycle as well as against the plain buffer parse.
        XML_Parser parser = XML_ParserCreate(nullptr);
        size_t elements = 0;
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
        XML_SetCharacterDataHandler(parser, ExpatText);
        // The last argument marks the final piece of input, so a document that ends too early is
        // an error and not a wait for more.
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
    // Prints the usual console lines first, then keeps the best rate of each parser and document
    // for PrintSummary.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Failed runs have no usable time, and aggregates such as a mean over repetitions are
            // not runs; neither may enter the best rate.
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            // Names are "parser/document", as main registers them. All that follows the first
            // slash must equal a document's name, otherwise the run is passed over.
            const size_t slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            // The accumulated time covers all iterations. 16,777,216 bytes at 0.05 seconds per
            // iteration come to 335.5 MB/s.
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            const Document* doc = FindDocument(name.substr(slash + 1));
            if (!doc || seconds <= 0)
                continue;
            // With repetitions the best run counts: the machine may be shared.
            double& best = m_rates[name.substr(slash + 1)][name.substr(0, slash)];
            best = std::max(best, doc->bytes.size() / seconds / 1e6);
        }
    }

    // Call it after the benchmarks have run, since it only reads what ReportRuns gathered.
    // Documents without a single rate, for example when a filter left them out, get no row.
    void PrintSummary() const {
        std::printf("\nParse throughput (MB/s, 1 MB = 10^6 bytes; best of the repetitions). Freeing the tree\n"
                    "or DOM is not timed, except in buf+free (parse and free, the whole cycle).\n");
        std::printf("%-18s %10s %10s %10s %10s %10s %12s %12s %12s\n", "document", "ours-buf", "ours-stm",
                    "buf+free", "pugixml", "expat", "buf/expat", "buf/pugixml", "+free/expat");
        for (const Document& doc : Documents()) {
            auto it = m_rates.find(doc.name);
            if (it == m_rates.end())
                continue;
            // A parser that was not measured reads as 0.0, and the ratios below test for that
            // before dividing.
            auto rate = [&](const char* parser) {
                auto r = it->second.find(parser);
                return r == it->second.end() ? 0.0 : r->second;
            };
            const double ours = rate("ours-buffer"), stream = rate("ours-stream"),
                         cycle = rate("ours-buffer-and-free"), pugi = rate("pugixml"), expat = rate("expat");
            std::printf("%-18s %10.1f %10.1f %10.1f %10.1f %10.1f %12.2f %12.2f %12.2f\n", doc.name, ours, stream,
                        cycle, pugi, expat, expat > 0 ? ours / expat : 0.0, pugi > 0 ? ours / pugi : 0.0,
                        expat > 0 ? cycle / expat : 0.0);
        }
        for (const Document& doc : Documents()) {
            auto it = m_rates.find(doc.name);
            if (it == m_rates.end() || std::strncmp(doc.name, "one-tag", 7) != 0)
                continue;
            // Bytes divided by MB/s are microseconds, and 1e3 turns them into milliseconds:
            // 1,500,000 bytes at 100 MB/s take 15.00 ms.
            auto ours = it->second.find("ours-buffer");
            if (ours != it->second.end() && ours->second > 0)
                std::printf("%s: one start tag of 100,000 attributes parses in %.2f ms from a buffer\n", doc.name,
                            doc.bytes.size() / ours->second / 1e3);
        }
        // The goals: a buffer parse at least half as fast as pugixml (a
        // quarter on the one-tag document), parse and free at least as fast
        // as expat.
        std::printf("\nGoals (ratio / goal; met when at least 1.00):\n");
        std::printf("%-18s %12s %8s %8s %12s %8s %8s\n", "document", "buf/pugixml", "goal", "of goal", "+free/expat",
                    "goal", "of goal");
        // missed counts goals, up to two for each document; checked counts documents.
        int missed = 0, checked = 0;
        for (const Document& doc : Documents()) {
            auto it = m_rates.find(doc.name);
            if (it == m_rates.end())
                continue;
            auto rate = [&](const char* parser) {
                auto r = it->second.find(parser);
                return r == it->second.end() ? 0.0 : r->second;
            };
            const double pugi = rate("pugixml"), expat = rate("expat");
            // Without both reference parsers there is nothing to judge; the document stays out of
            // checked, which later withholds the verdict.
            if (pugi <= 0 || expat <= 0)
                continue;
            const double pugiGoal = std::strncmp(doc.name, "one-tag", 7) == 0 ? 0.25 : 0.5;
            // The ratio is divided by its goal, so 1.00 means just met: 300 MB/s against pugixml's
            // 500 is 0.60, and with a goal of 0.5 that is 1.20 of goal.
            const double toPugi = rate("ours-buffer") / pugi / pugiGoal;
            const double toExpat = rate("ours-buffer-and-free") / expat / 1.0;
            missed += (toPugi < 1.0) + (toExpat < 1.0);
            ++checked;
            std::printf("%-18s %12.2f %8.2f %8.2f%s %11.2f %8.2f %8.2f%s\n", doc.name, toPugi * pugiGoal, pugiGoal,
                        toPugi, toPugi < 1.0 ? "!" : " ", toExpat, 1.0, toExpat, toExpat < 1.0 ? "!" : " ");
        }
        // A missed goal is reported even if some documents were not measured; success is claimed
        // only when all of them were.
        if (missed)
            std::printf("some goals are not met (marked !)\n");
        else if (checked != static_cast<int>(Documents().size()))
            std::printf("not every document was measured by all three parsers: no verdict\n");
        else
            std::printf("every throughput goal is met\n");
    }

private:
    // The pointer leads into the static vector of Documents(), so it stays valid as long as that
    // vector is not changed.
    static const Document* FindDocument(const std::string& name) {
        for (const Document& doc : Documents())
            if (name == doc.name)
                return &doc;
        return nullptr;
    }
    // Document name, then parser name, to the best MB/s seen.
    std::map<std::string, std::map<std::string, double>> m_rates;
};

// The heap of a stream parse of the large language document, measured
// before any other parse of this process: freed pages are kept for the next
// parse, and a parse that took them would seem to allocate less than it uses.
struct CStreamMemory {
    // Stays false in a sanitizer build, where ReportStreamMemory then prints no figures.
    bool measured = false;
    size_t elements = 0;
    // Bytes in use when the parse returned; peak is the highest figure reached on the way there.
    int64_t tree = 0;
    int64_t peak = 0;
};

CStreamMemory MeasureStreamMemory() {
    CStreamMemory m;
#ifndef ZVR_BENCH_SANITIZED
    // Depends on the order of kDocumentNames. This first call of Documents() also generates all
    // the documents, before tracking starts, so their own memory is not counted.
    const Document& doc = Documents()[1];   // the large language document
    CBenchFileRead stream(doc.bytes);
    StartHeapTracking();
    CXML_ElementNode* root = CXML_ParseStream(&stream);
    // Both figures are taken and tracking is switched off before CountElements runs, whose vector
    // would otherwise add to them.
    m.tree = g_nHeapLive;
    m.peak = g_nHeapPeak;
    g_bTrackHeap = false;
    m.elements = root ? CountElements(root) : 0;
    if (root)
        root->Destroy();
    m.measured = true;
#endif
    return m;
}

// The stream parse's peak before pages were kept for reuse (the same
// document, this benchmark's first measurement of it).
constexpr double kStreamPeakBeforeMiB = 65.13;

void ReportStreamMemory(const CStreamMemory& m) {
    if (!m.measured) {
        std::printf("\nHeap of a stream parse: not measured in a sanitizer build\n");
        return;
    }
    const Document& doc = Documents()[1];
    const double mib = 1024.0 * 1024.0;
    std::printf("\nStream parse of %s (%.1f MiB, %zu elements), heap allocated by the parse (the process's first):\n",
                doc.name, doc.bytes.size() / mib, m.elements);
    std::printf("  tree when the parse returned: %8.2f MiB\n", m.tree / mib);
    std::printf("  peak while parsing:           %8.2f MiB (%.1f KiB above the tree: the block and the builders)\n",
                m.peak / mib, (m.peak - m.tree) / 1024.0);
    std::printf("  the document itself:          %8.2f MiB (never held whole by the stream path)\n",
                doc.bytes.size() / mib);
    // The 0.005 is half of the last printed digit, so a peak that prints as 65.13 is not called a
    // miss over a difference nobody can see.
    std::printf("  goal: peak at most %.2f MiB (before pages were kept): %s\n", kStreamPeakBeforeMiB,
                m.peak / mib <= kStreamPeakBeforeMiB + 0.005 ? "met" : "NOT met");
}

}  // namespace

// The three parsers must see the same documents: equal element counts.
bool CheckSameWork() {
    // Goes through every document even after a mismatch, so that the printed table shows all the
    // counts; one mismatch is enough for false.
    bool same = true;
    for (const Document& doc : Documents()) {
        CXML_ElementNode* root = CXML_ParseBuffer(doc.bytes.data(), static_cast<uint32_t>(doc.bytes.size()));
        const size_t ours = root ? CountElements(root) : 0;
        if (root)
            root->Destroy();
        pugi::xml_document dom;
        dom.load_buffer(doc.bytes.data(), doc.bytes.size());
        const size_t pugi = dom.select_nodes("//*").size();
        XML_Parser parser = XML_ParserCreate(nullptr);
        size_t expat = 0;
        XML_SetUserData(parser, &expat);
        XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
        XML_Parse(parser, doc.bytes.data(), static_cast<int>(doc.bytes.size()), 1);
        XML_ParserFree(parser);
        std::printf("%-18s %8.2f MiB, elements: ours %zu, pugixml %zu, expat %zu\n", doc.name,
                    doc.bytes.size() / (1024.0 * 1024.0), ours, pugi, expat);
        same = same && ours == pugi && ours == expat;
    }
    return same;
}

int main(int argc, char** argv) {
    // Has to stay the first parse of the process; CheckSameWork already parses and frees trees,
    // whose kept pages would lower the figure.
    const CStreamMemory streamMemory = MeasureStreamMemory();
    if (!CheckSameWork()) {
        std::fprintf(stderr, "the parsers disagree on the documents\n");
        return 1;
    }
    // The benchmarks keep the address of each document until they run, which the static vector
    // allows. The part before the slash must match the names PrintSummary looks up, or that column
    // shows 0.0.
    for (const Document& doc : Documents()) {
        benchmark::RegisterBenchmark((std::string("ours-buffer/") + doc.name).c_str(), ParseOursBuffer, &doc)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("ours-stream/") + doc.name).c_str(), ParseOursStream, &doc)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("ours-buffer-and-free/") + doc.name).c_str(), ParseOursAndFree, &doc)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("pugixml/") + doc.name).c_str(), ParsePugixml, &doc)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("expat/") + doc.name).c_str(), ParseExpat, &doc)
            ->Unit(benchmark::kMillisecond);
    }
    // Takes the library's own options, such as a filter or repetitions, from the command line, so
    // it must come before the run.
    benchmark::Initialize(&argc, argv);
    CThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    ReportStreamMemory(streamMemory);
    benchmark::Shutdown();
    return 0;
}
