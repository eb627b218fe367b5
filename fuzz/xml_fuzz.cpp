// Arbitrary bytes through both accessors, the writer's fixed point, and the
// same bytes loaded, changed and saved as a store file. Any broken property
// aborts, so libFuzzer keeps the input.
#include "xml_test_support.h"

#include "BL_DataExchange.h"
#include "zvcrt/zv_stream.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

CZV_WideText WidePath(const std::string& path) {
    std::u16string units(path.begin(), path.end());
    return CZV_WideText(units.data(), static_cast<int32_t>(units.size()));
}

std::string g_storeFolder;

void RemoveStoreFolder() {
    std::remove((g_storeFolder + "/store.xml").c_str());
    std::remove((g_storeFolder + "/store_CS.xml").c_str());
    rmdir(g_storeFolder.c_str());
}

// A folder of this process's own for the store files, removed at exit.
const std::string& StoreFolder() {
    if (g_storeFolder.empty()) {
        // fuzz/run.sh names a folder it removes afterwards (also after a
        // crash); else memory-backed when the system has it: the store files
        // are written and read for every input.
        const char* given = std::getenv("ZVR_FUZZ_TMPDIR");
        std::string pattern = given && *given ? given : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/zvr-xml-fuzz-XXXXXX";
        const char* made = mkdtemp(&pattern[0]);
        if (!made)
            Fail("cannot make a temporary folder");
        g_storeFolder = made;
        std::atexit(RemoveStoreFolder);
    }
    return g_storeFolder;
}

void CheckStore(const uint8_t* data, size_t size) {
    const std::string path = StoreFolder() + "/store.xml";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Fail("cannot write the store file");
    if (size && std::fwrite(data, 1, size, f) != size)
        Fail("cannot write the store file");
    std::fclose(f);

    const CZV_WideText widePath = WidePath(path);
    const int32_t value = size ? static_cast<int32_t>(data[0]) - 128 : 7;
    {
        CBL_DataExchange store;
        store.Load(widePath);
        // Reads of the keys the add-in uses; every one answers something.
        store.GetInteger("General", "PDFVersion", 17);
        store.GetString("DocumentInfo", "DocTitle", CZV_WideText(u"none"));
        if (store.SetInteger("Excel", "Link", value) != 1)
            Fail("SetInteger failed without an allocation failure");
        if (store.GetInteger("Excel", "Link", -1000) != value)
            Fail("SetInteger value not read back");
        if (store.Save(BL_SAVE_STORE_FILE) != 1)
            Fail("Save failed");
        if (!ReadsBackAsWritten(store.GetRoot()))
            return;   // names the written form cannot express
    }
    CBL_DataExchange again;
    if (again.Load(widePath) != 1)
        Fail("saved store does not load");
    if (again.GetInteger("Excel", "Link", -1000) != value)
        Fail("saved value not loaded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure = CheckXmlInput(data, size);
    if (!failure.empty())
        Fail(failure);
    CheckStore(data, size);
    return 0;
}
