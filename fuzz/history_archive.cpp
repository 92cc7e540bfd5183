// History archives as the server sends them. The bytes are unpacked as a
// zip (only the expected file may appear, inside the folder, within its
// bound), then imported as the text of an archive file, once as a room file
// and once as a one-to-one file, into a message store on disk.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "messaging/sync/FakeSyncServices.h"
#include "messaging/sync/HistoryArchive.h"
#include "messaging/sync/HistoryImport.h"
#include "messaging/testing/EngineRig.h"
#include "platform/foundation/FileManager.h"

namespace {

namespace fs = std::filesystem;
using namespace messaging;

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Made once and kept to the end of the process: its queues must not be torn
// down by the exit's static destructors.
testing::EngineRig& rig() {
    static auto* made = [] {
        auto* r = new testing::EngineRig("13800000001");
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(rig().folder().path(), ignored);
        });
        return r;
    }();
    return *made;
}

void unpack(std::string_view bytes) {
    const fs::path folder = rig().folder() / "unzip";
    fs::remove_all(folder);
    fs::create_directories(folder / "inside");
    const fs::path zip = folder / "inside" / "h.zip";
    check(foundation::files::writeAtomically(zip, bytes).isOk());
    sync::ArchiveLimits limits;
    limits.maxEntryBytes = 1u << 20;
    limits.maxTotalBytes = 2u << 20;
    const bool ok = sync::handleInZipPath(zip, folder / "inside", {"h.txt"}, limits).isOk();
    // Nothing but the archive and, on success, the expected file.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        check(name == "inside" || name == "h.zip" || (ok && name == "h.txt"));
        if (name == "h.txt")
            check(fs::file_size(entry.path()) <= limits.maxEntryBytes);
    }
}

void import(std::string_view bytes) {
    auto& r = rig();
    if (!r.hasStore())
        return;
    static sync::testing::FakeSyncServices services;
    const auto text = sync::splitArchiveText(std::string(bytes));
    for (const char* type : {"syn_group", "syn_chat"}) {
        sync::HistoryImport importer(r.store(), services, "13800000001",
                                     [](const sync::BusinessLine& line) {
                                         check(line.type == "1001" || line.type == "1002" ||
                                               line.type == "1003" || line.type == "1006");
                                     });
        const auto outcome = importer.handleMessage(text.lines, "r1", type);
        check(outcome.messages + outcome.business + outcome.skipped <= text.lines.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    unpack(bytes);
    import(bytes);
    return 0;
}
