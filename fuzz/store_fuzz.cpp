// The same bytes loaded, changed and saved as a store file, with the files
// held in memory: the load reads what the bytes give, a set value reads back
// and survives a save and a reload, the save leaves nothing beside the file,
// and a save that a full disk cuts short leaves the old file as it was. Any
// broken property aborts, so libFuzzer keeps the input.
#include "memory_files.h"

#include "BL_DataExchange.h"
#include "xml_test_support.h"
#include "zvcrt/zv_test_access.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

const std::u16string kStorePath = u"/fuzz/store.xml";
const std::u16string kCompanionPath = u"/fuzz/store_CS.xml";

CZV_WideText Wide(const std::u16string& text) {
    return CZV_WideText(text.data(), static_cast<int32_t>(text.size()));
}

std::string Listing() {
    std::string listing;
    for (const auto& file : zvr_fuzz::Files())
        listing += std::string(file.first.begin(), file.first.end()) + " ";
    return listing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvr_fuzz::RemoveAllFiles();
    zvr_fuzz::SetRoom(UINT64_MAX);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // An odd first byte hands the bytes over as the companion file instead.
    const bool asCompanion = size && (data[0] & 1);
    zvr_fuzz::SetFile(asCompanion ? kCompanionPath : kStorePath, bytes);

    const int32_t value = size ? static_cast<int32_t>(data[0]) - 128 : 7;
    std::string saved;
    {
        CBL_DataExchange store;
        store.Load(Wide(kStorePath));
        if (zvr_fuzz::FindFile(kCompanionPath))
            Fail("the companion file was not deleted after the load");
        // Reads of the keys the add-in uses; every one answers something.
        store.GetInteger("General", "PDFVersion", 17);
        store.GetString("DocumentInfo", "DocTitle", CZV_WideText(u"none"));
        if (store.SetInteger("Excel", "Link", value) != 1)
            Fail("SetInteger failed without an allocation failure");
        if (store.GetInteger("Excel", "Link", -1000) != value)
            Fail("SetInteger value not read back");
        if (store.Save(BL_SAVE_STORE_FILE) != 1)
            Fail("Save failed");
        if (Listing() != "/fuzz/store.xml ")
            Fail("the save left other files: " + Listing());
        saved = *zvr_fuzz::FindFile(kStorePath);
        if (saved != WriteTree(CZV_TestAccess::Root(store)))
            Fail("the saved file is not the writer's form of the document");

        // A disk that is full part way through the next save.
        if (store.SetInteger("Excel", "Bookmark", value + 1) != 1)
            Fail("SetInteger failed without an allocation failure");
        const std::string next = WriteTree(CZV_TestAccess::Root(store));
        const uint64_t room = size >= 2 ? (data[1] * 257u + (size > 2 ? data[2] : 0)) % next.size() : 0;
        zvr_fuzz::SetRoom(room);
        const int result = store.Save(BL_SAVE_STORE_FILE);
        zvr_fuzz::SetRoom(UINT64_MAX);
        if (result != 0)
            Fail("a save the disk cut short after " + std::to_string(room) + " bytes reported success");
        if (*zvr_fuzz::FindFile(kStorePath) != saved)
            Fail("a save the disk cut short changed the old file");
        if (Listing() != "/fuzz/store.xml ")
            Fail("a failed save left other files: " + Listing());
        if (!ReadsBackAsWritten(CZV_TestAccess::Root(store)))
            return 0;   // names the written form cannot express
    }
    CBL_DataExchange again;
    if (again.Load(Wide(kStorePath)) != 1)
        Fail("saved store does not load");
    if (again.GetInteger("Excel", "Link", -1000) != value)
        Fail("saved value not loaded");
    return 0;
}
