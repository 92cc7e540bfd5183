// History sync's import against bare SQLite.
//
// - The app: a whole-history archive of 50,000 messages (25,000 one-to-one
//   lines with 500 peers, 25,000 room lines in 100 rooms; texts with some
//   pictures and locations) unpacked from its zip, read, every line split,
//   decoded, its time turned into local time, its kind chosen, and all rows
//   and list rows inserted, each file in one transaction, into a fresh store.
//   Row heights come from a constant here; BM_HistoryImportMeasured asks the
//   services singleton, which measures each text.
// - The baseline: the same 50,000 rows, already decoded, inserted by one
//   bare prepared statement in one transaction into a fresh file with the
//   store's schema and settings.
//
// `ratio` is the app's speed over the baseline's (baseline time / app time).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/GlobalCache.h"
#include "app/testing/AppTestEnvironment.h"
#include "app/testing/FakeContactsStore.h"
#include "app/testing/FakeSignIn.h"
#include "messaging/sync/FakeSyncServices.h"
#include "messaging/sync/HistoryArchive.h"
#include "messaging/sync/HistoryImport.h"
#include "messaging/sync/testing/HistoryZip.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/HeapSetup.h"
#include "store/messages/AppIMDBServices.h"
#include "store/messages/IMDBAction.h"
#include "bench/Smoke.h"

namespace {

namespace fs = std::filesystem;
using namespace messaging::sync;

constexpr const char* kMe = "13800000001";
// Even in both sizes, so even indices (one-to-one) and odd ones (rooms) each make up exactly half
// of the messages.
const long kMessages = bench::sized(50000, 200);
const std::string kExt = "m1_extend_msg@@@kovara-vesko@@@v1.0";
const std::string kFile = "m1_file_msg@@@kovara-vesko@@@v1.0";

struct Line {
    std::string time, id, sender, receiver, body;
};

// Spreads messages 17 seconds apart, 3000 to a day. i = 3000 gives day 1 and rest 51000, hence
// "2025-01-02 14:10:00". Days stop at 28, so the date is valid in every month. The seconds wrap at
// midnight without moving the date, so times do not rise strictly with i.
std::string chinaTime(long i) {
    char text[32];
    const long day = i / 3000, rest = (i * 17) % 86400;
    std::snprintf(text, sizeof text, "2025-%02ld-%02ld %02ld:%02ld:%02ld", 1 + day / 28 % 12,
                  1 + day % 28, rest / 3600, rest / 60 % 60, rest % 60);
    return text;
}

// The kind depends on the index alone. The two tests never meet, since i % 10 == 3 leaves 3 modulo
// 5 and i % 25 == 7 leaves 2. Each 50 messages thus hold 5 pictures, 2 locations and 43 texts.
std::string bodyOf(long i) {
    if (i % 10 == 3)
        return kFile + "|||fileid=group1/M00/00/01/" + std::to_string(i) +
               ".jpg|||smallfileid=group1/M00/00/02/" + std::to_string(i) +
               ".jpg|||filesize=20480|||filename=iphone_image_file|||filetype=pic";
    if (i % 25 == 7)
        return kExt + "|||type=2|||coor=gcj02|||long=116.39|||lat=39.91|||loc=北京市东城区";
    return "第" + std::to_string(i) + "条消息: the quick brown fox jumps over the lazy dog";
}

Line lineAt(long i) {
    Line line;
    line.time = chinaTime(i);
    // The number has twelve digits for every index used, so all ids have the same length, and each
    // message gets its own.
    line.id = "8F0C3A52-1B7D-4E2A-9C55-" + std::to_string(100000000000L + i);
    line.body = bodyOf(i);
    const bool own = i % 4 == 0;
    // Even indices are one-to-one lines: i = 2 comes from 13900000001 to kMe, i = 4 goes from kMe
    // to 13900000002. Odd ones go to rooms: i = 5 is sent by 13900000005 to grp_2. The "grp_"
    // prefix is what baseline() later tells rooms by.
    if (i % 2 == 0) {
        const std::string peer = std::to_string(13900000000L + i / 2 % 500);
        line.sender = own ? kMe : peer;
        line.receiver = own ? peer : kMe;
    } else {
        line.sender = own ? kMe : std::to_string(13900000000L + i % 97);
        line.receiver = "grp_" + std::to_string(i / 2 % 100);
    }
    return line;
}

struct Fixture {
    Fixture() {
        env.app().setSignIn(std::make_shared<FakeSignIn>());
        env.app().setContactsStore(std::make_shared<FakeContactsStore>());
        env.app().setUserMobile(kMe);
        storeServices = std::make_shared<AppIMDBServices>(env.app());
        std::string chats, rooms;
        for (long i = 0; i < kMessages; ++i) {
            // One Line feeds both the archive text and the baseline's list, so the two sides store
            // the same messages. It is moved into the list only after its text has been written.
            Line l = lineAt(i);
            (i % 2 == 0 ? chats : rooms) +=
                testing::archiveLine(l.time, l.id, l.sender, l.receiver, l.body);
            lines.push_back(std::move(l));
        }
        // The zip's base name must match the ending of the entry names, because importArchive()
        // derives the files it expects from it.
        archive = fs::path(env.documents()) / "a1b2c3d4.zip";
        (void)testing::writeZip(archive,
                                {{"p2p_a1b2c3d4.txt", chats}, {"group_a1b2c3d4.txt", rooms}});
    }
    // Gives an empty store under the given name. The -wal and -shm files go too, as a leftover log
    // does not belong to the new database. An earlier store of the same name must be closed by
    // then.
    std::shared_ptr<IMDBAction> freshStore(const std::string& name) {
        const fs::path file = fs::path(env.documents()) / name;
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(file.string() + suffix);
        return IMDBAction::openFile(file, storeServices).value();
    }

    // Declared first and so destroyed last: the store services are built on env.app().
    AppTestEnvironment env;
    std::shared_ptr<AppIMDBServices> storeServices;
    std::vector<Line> lines;
    fs::path archive;
};

// Built on first use and kept at namespace scope, so that main() can destroy it at a chosen point.
std::unique_ptr<Fixture> gFixture;
Fixture& fixture() {
    if (!gFixture)
        gFixture = std::make_unique<Fixture>();
    return *gFixture;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Row heights from the services singleton's measurer.
class MeasuringServices : public testing::FakeSyncServices {
  public:
    explicit MeasuringServices(MySingleton& app) : app_(app) {}
    double rowHeight(const std::string& text, const std::string& id,
                     const std::string& style) override {
        return app_.getAndCacheIMCellHeightForMessage(text, id, style, std::string());
    }

  private:
    MySingleton& app_;
};

// The whole path from the downloaded zip; answers the rows stored.
std::size_t importArchive(Fixture& f, IMDBAction& store, SyncServices& services) {
    const fs::path folder = f.archive.parent_path();
    const auto files = archiveFilesFor(kSynAll, archiveBaseName(f.archive.filename().string()));
    std::vector<std::string> expected;
    for (const auto& file : files)
        expected.push_back(file.name);
    // Any failure answers 0, even when one file has already been stored. runImport() then sees a
    // count that differs from kMessages and reports an error instead of a flattering time.
    if (!handleInZipPath(f.archive, folder, expected).isOk())
        return 0;
    std::size_t stored = 0;
    HistoryImport importer(store, services, kMe, nullptr);
    for (const auto& file : files) {
        auto text = getMessageArrayByPath(folder / file.name);
        if (!text)
            return 0;
        stored += importer.handleMessage(text->lines, "", file.fileType).messages;
    }
    return stored;
}

double baseline(Fixture& f) {
    // The app's own store creates the schema, then is closed so that the bare connection has the
    // file to itself. All of this happens before the clock starts.
    auto store = f.freshStore("IM_baseline.db");
    const fs::path file = store->dbQueue().file();
    store.reset();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The synchronous setting belongs to a connection, not to the file, so the bare connection has
    // to set it itself.
    sqlite3_exec(db, "pragma journal_mode = wal; pragma synchronous = normal", nullptr, nullptr,
                 nullptr);
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db,
        "insert into Message_Info_Table(Mode,RoomJID,PhoneJID,MessageID,Message,MessageStatus,"
        "Date,Style,FromSide,Num,BigImageOrRecordURL,SmallImageURL,BigImaggOrRecordName,"
        "SmallImageNameOrRecordTime) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?);",
        -1, &insert, nullptr);
    // One transaction around all rows; without it every insert would be a commit of its own.
    sqlite3_exec(db, "begin exclusive transaction", nullptr, nullptr, nullptr);
    for (const Line& l : f.lines) {
        // rfind with position 0 can match only at the start, so this is a prefix test: "grp_2" is
        // a room, "13900000001" a chat.
        const bool chat = l.receiver.rfind("grp_", 0) != 0;
        const bool own = l.sender == kMe;
        // The order follows the column list of the insert, and the count must match its 14
        // placeholders. For a chat the third value is the peer, whichever side sent the message.
        const std::string values[] = {chat ? "chat" : "room",
                                      chat ? "XMPP_MODE_IS_CHAT" : l.receiver,
                                      chat ? (own ? l.receiver : l.sender) : l.sender,
                                      l.id,
                                      l.body,
                                      own ? "2" : "kovara",
                                      l.time,
                                      "1",
                                      own ? "1" : "2",
                                      "0",
                                      "kovara",
                                      "44.000000",
                                      "kovara",
                                      "kovara"};
        // Parameters count from 1, the array from 0. SQLITE_TRANSIENT makes SQLite copy each text,
        // since bindings outlive sqlite3_reset() while the array ends with each pass.
        for (int c = 0; c < 14; ++c)
            sqlite3_bind_text(insert, c + 1, values[c].data(), static_cast<int>(values[c].size()),
                              SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "commit transaction", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    // Taken before the close, so a checkpoint of the write-ahead log at closing is not charged to
    // the baseline.
    const double seconds = secondsSince(start);
    sqlite3_close(db);
    return seconds;
}

void runImport(benchmark::State& state, SyncServices& services) {
    // Pins the local zone, so converting the archive's times gives the same result on any machine.
    foundation::ScopedLocalTimeZone zone("Asia/Shanghai");
    Fixture& f = fixture();
    double appSeconds = 0, baselineSeconds = 0;
    std::size_t stored = 0;
    for (auto _ : state) {
        auto store = f.freshStore("IM_app.db");
        const auto start = std::chrono::steady_clock::now();
        stored = importArchive(f, *store, services);
        const double seconds = secondsSince(start);
        appSeconds += seconds;
        state.SetIterationTime(seconds);
        // Runs inside the loop, alternating with the app, yet stays out of the reported time
        // because only SetIterationTime() counts.
        baselineSeconds += baseline(f);
    }
    if (stored != static_cast<std::size_t>(kMessages))
        state.SkipWithError("not every message was imported");
    const double n = static_cast<double>(state.iterations());
    state.counters["app_s"] = appSeconds / n;
    state.counters["baseline_s"] = baselineSeconds / n;
    state.counters["ratio"] = appSeconds > 0 ? baselineSeconds / appSeconds : 0;
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_HistoryImport(benchmark::State& state) {
    testing::FakeSyncServices services;
    runImport(state, services);
}
BENCHMARK(BM_HistoryImport)->Iterations(bench::iterations(3))->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HistoryImportMeasured(benchmark::State& state) {
    // The row-height caches are as large as the app makes them at launch.
    for (const auto* category :
         {GlobalCache::kCellHeight, GlobalCache::kCellLabelHeight, GlobalCache::kCellLabelWidth})
        GlobalCache::setCacheCapacity(1000, category);
    MeasuringServices services(fixture().env.app());
    runImport(state, services);
}
BENCHMARK(BM_HistoryImportMeasured)->Iterations(bench::iterations(3))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The heap set up as the app sets it up at its start.
int main(int argc, char** argv) {
    // Comes before Initialize(), so that the benchmark library's own allocations already meet the
    // adjusted heap.
    foundation::fixHeapBounds();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Destroys the fixture before main() returns, not during static destruction, when other
    // globals it relies on might already be gone.
    gFixture.reset();
    return 0;
}
