// Parses one of the benchmark's documents from a buffer a given number of
// times, for a profiler: bench/profile.sh runs it under callgrind. The parse
// and the freeing of its tree are functions of their own, so that each can
// be counted alone. With "pugixml" after the count, pugixml parses instead.
#include "xml_documents.h"
#include "zvcrt/zv_xml.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Kept out of line so that a profiler can count it alone.
__attribute__((noinline)) CXML_ElementNode* ProfiledParse(const std::string& bytes) {
    return CXML_ParseBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

__attribute__((noinline)) void ProfiledFree(CXML_ElementNode* root) { root->Destroy(); }

// The reference: pugixml building its DOM from the same bytes.
__attribute__((noinline)) pugi::xml_document* ProfiledParsePugixml(const std::string& bytes) {
    pugi::xml_document* dom = new pugi::xml_document;
    dom->load_buffer(bytes.data(), bytes.size());
    return dom;
}

__attribute__((noinline)) void ProfiledFreePugixml(pugi::xml_document* dom) { delete dom; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zvcrt_xml_profile DOCUMENT [PARSES] [pugixml]\n");
        return 2;
    }
    const int parses = argc > 2 ? std::atoi(argv[2]) : 1;
    const std::string bytes = xml_bench::MakeDocument(argv[1]);
    if (bytes.empty()) {
        std::fprintf(stderr, "no document named %s\n", argv[1]);
        return 2;
    }
    const bool pugixml = argc > 3 && std::strcmp(argv[3], "pugixml") == 0;
    for (int i = 0; i < parses && pugixml; ++i)
        ProfiledFreePugixml(ProfiledParsePugixml(bytes));
    for (int i = 0; i < parses && !pugixml; ++i) {
        CXML_ElementNode* root = ProfiledParse(bytes);
        if (!root) {
            std::fprintf(stderr, "%s: no element\n", argv[1]);
            return 1;
        }
        ProfiledFree(root);
    }
    std::printf("%s %zu\n", argv[1], bytes.size());
    return 0;
}
