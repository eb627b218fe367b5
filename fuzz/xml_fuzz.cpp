// Arbitrary bytes through both accessors of the XML parser, with one failed
// allocation, and the writer's fixed point (see CheckXmlInput). Any broken
// property aborts, so libFuzzer keeps the input.
#include "xml_test_support.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure = CheckXmlInput(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "property broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
