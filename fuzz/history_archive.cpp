// History archives as the server sends them. The bytes are unpacked as a
// zip (only the expected file may appear, inside the folder, within its
// bound), then imported as the text of an archive file, once as a room file
// and once as a one-to-one file, into a message store.
//
// Nothing of a run touches a disk: the zip is unpacked in a RAM-backed folder
// (/dev/shm where there is one, else $TMPDIR), the store is an in-memory
// database emptied after each input, and the whole import runs as one block
// on the store's queue instead of handing every statement over to it. A
// fuzzing session so makes about a thousand runs a second where it made a
// few dozen, and the store is kept small so it does not slow down.

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "messaging/sync/FakeSyncServices.h"
#include "messaging/sync/HistoryArchive.h"
#include "messaging/sync/HistoryImport.h"
#include "messaging/testing/FakeEngineServices.h"
#include "platform/foundation/FileManager.h"
#include "store/messages/IMDBAction.h"

namespace {

namespace fs = std::filesystem;
using namespace messaging;

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// The run's own folder in memory when the machine has a RAM-backed one.
const fs::path& folder() {
    static const fs::path made = [] {
        std::error_code ec;
        fs::path base = "/dev/shm";
        if (!fs::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0)
            base = fs::temp_directory_path();
        // libFuzzer ends a timed session without exit handlers: folders of
        // sessions that are gone are removed here.
        for (const auto& entry : fs::directory_iterator(base, ec)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("kovara-fuzz-history-"))
                continue;
            const long pid = std::strtol(name.c_str() + 20, nullptr, 10);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                fs::remove_all(entry.path(), ec);
        }
        fs::path path = base / ("kovara-fuzz-history-" + std::to_string(::getpid()));
        fs::create_directories(path / "unzip" / "inside");
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder(), ignored);
        });
        return path;
    }();
    return made;
}

// Made once and kept to the end of the process: its queue must not be torn
// down by the exit's static destructors.
IMDBAction& messageStore() {
    static auto* made = [] {
        auto services = std::make_shared<testing::FakeIMDBServices>(
            "user13800000001", "13800000001", folder().string());
        auto opened = IMDBAction::openFile(":memory:", services);
        check(opened.isOk());
        return new std::shared_ptr<IMDBAction>(*opened);
    }();
    return **made;
}

void unpack(std::string_view bytes) {
    const fs::path root = folder() / "unzip";
    const fs::path inside = root / "inside";
    const fs::path zip = inside / "h.zip";
    check(foundation::files::writeAtomically(zip, bytes).isOk());
    sync::ArchiveLimits limits;
    limits.maxEntryBytes = 1u << 20;
    limits.maxTotalBytes = 2u << 20;
    const bool ok = sync::handleInZipPath(zip, inside, {"h.txt"}, limits).isOk();
    // Nothing but the archive and, on success, the expected file; all of it
    // goes again for the next input.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        check(name == "inside" || name == "h.zip" || (ok && name == "h.txt"));
        if (name == "h.txt")
            check(fs::file_size(entry.path()) <= limits.maxEntryBytes);
    }
    std::error_code ignored;
    fs::remove(inside / "h.txt", ignored);
    fs::remove(zip, ignored);
}

void import(std::string_view bytes) {
    static sync::testing::FakeSyncServices services;
    const auto text = sync::splitArchiveText(std::string(bytes));
    IMDBAction& target = messageStore();
    target.dbQueue().inDatabase([&](store::Database& db) {
        for (const char* type : {"syn_group", "syn_chat"}) {
            sync::HistoryImport importer(target, services, "13800000001",
                                         [](const sync::BusinessLine& line) {
                                             check(line.type == "1001" || line.type == "1002" ||
                                                   line.type == "1003" || line.type == "1006");
                                         });
            const auto outcome = importer.handleMessage(text.lines, "r1", type);
            check(outcome.messages + outcome.business + outcome.skipped <= text.lines.size());
        }
        // Rows stay for a while, so inputs meet what earlier ones stored (the
        // duplicate and update paths); the store is emptied before it grows
        // large enough to slow the runs down.
        if (db.queryInt("select count(*) from Message_Info_Table").value_or(0) > 200) {
            check(db.exec("delete from Message_Info_Table; delete from Message_List_Table; "
                          "delete from Message_ID_Table; delete from JID_Att_Table; "
                          "delete from Room_Att_Info_Table;")
                      .isOk());
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    unpack(bytes);
    import(bytes);
    return 0;
}
