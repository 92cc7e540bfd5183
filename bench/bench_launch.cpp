// Cold launch of a signed-in user with 5,000 conversations, headless, up to
// a drawn conversation list: the message store opened (its tables and
// upgrade checked), the application delegate launched, the first entry with
// the gesture lock passed, the main tab bar loaded, the list's tab selected
// (the list reads the store, builds its rows and sets its badges) and the
// screen drawn to a picture. Everything is made anew each iteration except
// the font, which the process loads once.
//
// The raw baseline reads the same 5,000 conversation rows with bare SQLite
// on a fresh connection: the data's own cost, which the launch can only add to.
// `ratio` = baseline time / launch time (1.0: as fast as the bare read).
//
// The same launch over a store whose conversations hold a long history
// (100,000 and 1,000,000 messages behind the same 5,000 rows) runs beside
// the launch over the store without it, alternating: a start must not grow
// with the history. `ratio` = launch without history / launch with it, each
// timed to its drawn list.
//
// The same again over the store as the app's own sessions leave it: a
// session of the app storing a burst of messages, then a clean exit (the
// store closed as the orderly exit closes it) or a kill (the files as they
// were on disk at that moment, the log and its index included). The empty
// store is left the same way, and `ratio` = launch over it / launch over
// 1,000,000 messages.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <array>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "app/testing/AppTestEnvironment.h"
#include "app/testing/FakeContactsStore.h"
#include "app/testing/FakeMessagingEngine.h"
#include "app/testing/FakeServerClient.h"
#include "app/testing/FakeSignIn.h"
#include "bench/Smoke.h"
#include "chat/parts/IMListViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageResources.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "shell/AppDelegate.h"
#include "store/messages/AppIMDBServices.h"
#include "store/messages/IMDBAction.h"

namespace {

const int kConversations = static_cast<int>(bench::sized(5000, 50));
constexpr const char* kMobile = "13800000001";

class PatternSignIn : public FakeSignIn {
  public:
    std::optional<std::string> getMobileNumberPrivatePassWord() override { return "0,4,8"; }
};

// One user's world: a private folder, the services object, fake neighbours
// and the message database with its conversations.
struct World {
    AppTestEnvironment env;
    std::shared_ptr<AppIMDBServices> services;
    std::filesystem::path database;

    World() {
        env.app().setSignIn(std::make_shared<PatternSignIn>());
        env.app().setContactsStore(std::make_shared<FakeContactsStore>());
        env.app().setServerClient(std::make_shared<FakeServerClient>());
        env.app().setMessagingEngine(std::make_shared<FakeMessagingEngine>());
        env.defaults().set(kUserNameKey, "bench");
        // The user's record, as sign-in leaves it.
        env.defaults().set(kUserDBArrayKey, foundation::Json::array({{{"name", "bench"}}}));
        env.app().setUserMobile(kMobile);
        env.app().setUserSigninStatus(std::string(kSigninStatusSignedIn));
        services = std::make_shared<AppIMDBServices>(env.app());
        database = std::filesystem::path(env.documents()) / "IM_bench.db";
        auto store = IMDBAction::openFile(database, services).value();
        store->dbQueue().inTransaction([&](store::Database& db) {
            for (int i = 0; i < kConversations; ++i) {
                char date[32];
                std::snprintf(date, sizeof date, "2025-%02d-%02d %02d:%02d:%02d", 1 + i % 12,
                              1 + i % 28, i % 24, i % 60, (i / 60) % 60);
                const bool room = i % 5 == 0;
                const std::string jid =
                    room ? "room" + std::to_string(i) + "@conference.kovara.local"
                         : std::to_string(13900000000LL + i);
                store->insertMessageListandMode(room ? "room" : "chat", jid,
                                                room ? "周会 " + std::to_string(i) : "",
                                                "最近一条消息 " + std::to_string(i), date,
                                                std::to_string(i % 7), "1", room ? "8" : "0", db);
            }
            return store::TransactionEnd::kCommit;
        });
    }
};

World& world() {
    static World instance;
    return instance;
}

// The conversation `i`'s key, as World writes its row.
std::string conversationKey(int i) {
    return i % 5 == 0 ? "room" + std::to_string(i) + "@conference.kovara.local"
                      : std::to_string(13900000000LL + i);
}

// A copy of the world's store with `messages` messages behind its
// conversations, made once per run: bare inserts in one transaction.
const std::filesystem::path& storeWithHistory(World& w, long messages) {
    static std::map<long, std::filesystem::path> made;
    if (auto it = made.find(messages); it != made.end())
        return it->second;
    const auto file = w.database.parent_path() / ("IM_history" + std::to_string(messages) + ".db");
    std::filesystem::copy_file(w.database, file, std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "pragma synchronous = off; pragma cache_size = -262144; begin", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into Message_Info_Table(Mode, RoomJID, PhoneJID, MessageID, "
                       "Message, MessageStatus, Date, Style, FromSide, Num, "
                       "BigImageOrRecordURL, SmallImageURL, BigImaggOrRecordName, "
                       "SmallImageNameOrRecordTime) values(?, ?, ?, ?, ?, '2', ?, '1', '2', '0', "
                       "'model_1', 'kovara', 'kovara', 'kovara')",
                       -1, &insert, nullptr);
    const auto bind = [&](int column, const std::string& text) {
        sqlite3_bind_text(insert, column, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    };
    for (long m = 0; m < messages; ++m) {
        const int c = static_cast<int>(m % kConversations);
        const bool room = c % 5 == 0;
        char date[32];
        std::snprintf(date, sizeof date, "2024-%02ld-%02ld %02ld:%02ld:%02ld", 1 + m / 2600000 % 12,
                      1 + m / 100000 % 26, m / 3600 % 24, m / 60 % 60, m % 60);
        bind(1, room ? "room" : "chat");
        bind(2, room ? conversationKey(c) : "XMPP_MODE_IS_CHAT");
        bind(3, room ? std::to_string(13700000000LL + m % 17) : conversationKey(c));
        bind(4, "history-" + std::to_string(m));
        bind(5, "history message " + std::to_string(m) + " of a long conversation");
        bind(6, date);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return made[messages] = file;
}

void prepareProcess() {
    static bool done = false;
    if (done)
        return;
    done = true;
    foundation::RunLoop::main().bindToCurrentThread();
    ui::Screen::main().setSize({320, 568});
    ui::Screen::main().setScale(2);
    media::ImageResources::shared().reset(
        std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
}

// One cold launch; the number of rows the drawn list holds, so the work
// cannot be dropped and a list that did not load shows. `drawnAfter`, when
// given, takes the seconds from the start to the drawn list, before the
// app is taken down and its store closed as the app's orderly exit closes
// it (IMDBAction::closeForExit: the connection closed on its queue whoever
// still holds the store). Merely dropping the store would not close it:
// what the launch built still holds it, so its connection stayed open and
// its check went on reading the whole file beside the next launch, and the
// next launch did not start from what a clean exit leaves.
std::size_t launchToList(World& w, const std::filesystem::path& database,
                         double* drawnAfter = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    auto measurer = render::PangoTextMeasurer::create().value();
    ui::ScopedTextMeasurer text(measurer);
    media::ImageResources::shared().clearCache();
    auto store = IMDBAction::openFile(database, w.services).value();

    AppDelegate::Dependencies deps;
    deps.app = &w.env.app();
    deps.store = [store] { return store; };
    auto lists = IMListViewController::Dependencies{};
    lists.store = deps.store;
    lists.app = deps.app;
    deps.screens = AppScreens::standard(lists);
    auto app = AppDelegate::create(deps);
    app->didFinishLaunchingWithOptions();
    app->firstEnterApp();
    app->GestureLockComplete();
    app->setSelectedBar(1);
    foundation::RunLoop::main().runUntilIdle();
    auto picture = render::renderScreen().value();
    benchmark::DoNotOptimize(picture.pixelWidth());
    std::size_t rows = 0;
    auto tabs = app->getTabbarViewControllers();
    if (auto* nav =
            tabs.size() > 1 ? dynamic_cast<ui::NavigationController*>(tabs[1].get()) : nullptr)
        if (auto* list = dynamic_cast<IMListViewController*>(nav->topViewController()))
            rows = list->listArray().size();
    if (drawnAfter)
        *drawnAfter =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    app.reset();
    ui::Application::shared().reset();
    ui::Animator::reset();
    store->dbQueue().close();
    return rows;
}

std::size_t launchToList(World& w) {
    return launchToList(w, w.database);
}

// One untimed launch over each store before the timed ones. The process's
// first launch pays what a process pays once (the font's glyphs, the first
// drawing's caches: about 130 ms here against 15-20 ms for any launch
// after it), and the first open of a store made by bare inserts brings its
// layout up to date once; neither belongs to the launch that happens to
// come first, which is the one over the long history.
void warmUp(World& w, std::initializer_list<std::filesystem::path> stores,
            const std::function<void(const std::filesystem::path&)>& before = nullptr) {
    for (const auto& store : stores) {
        if (before)
            before(store);
        launchToList(w, store);
    }
}

void BM_ColdLaunchToConversationList(benchmark::State& state) {
    prepareProcess();
    World& w = world();
    foundation::ScopedVirtualClock clock;
    std::size_t rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = launchToList(w));
    if (rows != static_cast<std::size_t>(kConversations))
        state.SkipWithError(("the list held " + std::to_string(rows) + " conversations").c_str());
    state.counters["conversations"] = static_cast<double>(rows);
}
BENCHMARK(BM_ColdLaunchToConversationList)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bare SQLite: a fresh connection reading every conversation row's texts.
std::size_t rawListRead(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT Mode, JID, Title, Subtitle, Date, Look, Style, Num FROM "
                       "Message_List_Table ORDER BY Date DESC",
                       -1, &statement, nullptr);
    std::size_t bytes = 0;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < 8; ++column) {
            const auto* value = sqlite3_column_text(statement, column);
            if (value)
                bytes += std::string(reinterpret_cast<const char*>(value)).size();
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return bytes;
}

void BM_ColdLaunchAgainstRawListRead(benchmark::State& state) {
    prepareProcess();
    World& w = world();
    foundation::ScopedVirtualClock clock;
    double launch = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(launchToList(w));
        launch += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        benchmark::DoNotOptimize(rawListRead(w.database));
    const double raw =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["ratio"] = launch > 0 ? raw / launch : 0;
    state.counters["raw_ms"] = 1000 * raw / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ColdLaunchAgainstRawListRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU time of the calling thread (the drawing thread here), in seconds.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_LaunchWithHistory(benchmark::State& state) {
    prepareProcess();
    World& w = world();
    const auto& history = storeWithHistory(w, state.range(0));
    foundation::ScopedVirtualClock clock;
    warmUp(w, {history, w.database});
    double withHistory = 0, without = 0, cpuWithHistory = 0, cpuWithout = 0;
    double downWithHistory = 0, downWithout = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        // To the drawn list; taking the app down again is timed apart.
        double drawn = 0;
        auto start = std::chrono::steady_clock::now();
        auto cpu = threadCpuSeconds();
        benchmark::DoNotOptimize(rows = launchToList(w, history, &drawn));
        withHistory += drawn;
        cpuWithHistory += threadCpuSeconds() - cpu;
        downWithHistory +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - drawn;
        start = std::chrono::steady_clock::now();
        cpu = threadCpuSeconds();
        benchmark::DoNotOptimize(launchToList(w, w.database, &drawn));
        without += drawn;
        cpuWithout += threadCpuSeconds() - cpu;
        downWithout +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - drawn;
    }
    if (rows != static_cast<std::size_t>(kConversations))
        state.SkipWithError(("the list held " + std::to_string(rows) + " conversations").c_str());
    const double n = static_cast<double>(state.iterations());
    state.counters["history_ms"] = 1000 * withHistory / n;
    state.counters["empty_ms"] = 1000 * without / n;
    state.counters["ratio"] = withHistory > 0 ? without / withHistory : 0;
    // What the drawing thread itself spent, start to end of a launch: the
    // history's own cost on it, apart from what other threads took from it.
    state.counters["history_cpu_ms"] = 1000 * cpuWithHistory / n;
    state.counters["empty_cpu_ms"] = 1000 * cpuWithout / n;
    // Taking the app and its store down (the check stopped, if running).
    state.counters["history_down_ms"] = 1000 * downWithHistory / n;
    state.counters["empty_down_ms"] = 1000 * downWithout / n;
    state.counters["file_MiB"] =
        static_cast<double>(std::filesystem::file_size(history)) / (1 << 20);
}
// A fixed count: each launch ends with its store closed, which stops the
// check and takes a while over a long history, so left to itself the
// library would time very few launches.
BENCHMARK(BM_LaunchWithHistory)
    ->Arg(bench::sized(100000, 500))
    ->Arg(bench::sized(1000000, 1000))
    ->Iterations(bench::iterations(8))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// How a session of the app left the store.
enum class LastExit { kClean, kKilled };

constexpr std::array<const char*, 3> kLeftFiles = {"", "-wal", "-shm"};

// A store as a session of the app over `source` left it: opened as the app
// opens it, a burst of received messages stored one by one, then closed
// (a clean exit) or its files taken as they were on disk while it was still
// open (a kill) and put back after the close. Made once per run; a killed
// session's files are kept beside it, to be put back before each launch.
const std::filesystem::path& storeLeftBy(World& w, const std::filesystem::path& source,
                                         LastExit exit) {
    static std::map<std::pair<std::string, int>, std::filesystem::path> made;
    const auto key = std::pair(source.string(), static_cast<int>(exit));
    if (auto it = made.find(key); it != made.end())
        return it->second;
    const auto file =
        source.parent_path() / (source.stem().string() +
                                (exit == LastExit::kClean ? "-clean" : "-killed") + ".db");
    std::filesystem::copy_file(source, file, std::filesystem::copy_options::overwrite_existing);
    for (const char* suffix : {"-wal", "-shm"})
        std::filesystem::remove(file.string() + suffix);
    auto store = IMDBAction::openFile(file, w.services).value();
    store->dbQueue().waitUntilChecked();
    const int burst = static_cast<int>(bench::sized(300, 20));
    for (int i = 0; i < burst; ++i) {
        char date[32];
        std::snprintf(date, sizeof date, "2026-01-01 10:%02d:%02d", i / 60 % 60, i % 60);
        // Chats of the list (every fifth conversation is a room, whose key a
        // chat would add as a row of its own).
        const int c = i % kConversations;
        store->receivedIMToDBandMode("chat", std::string(kRoomJidOfChat),
                                     conversationKey(c % 5 == 0 ? c + 1 : c),
                                     "burst-" + std::to_string(i), "a message of the last session",
                                     "kovara", date, "1", "2", "1", "0", "model_1", "kovara",
                                     "kovara", "kovara");
    }
    if (exit == LastExit::kKilled) {
        for (const char* suffix : kLeftFiles)
            std::filesystem::copy_file(file.string() + suffix, file.string() + suffix + ".left",
                                       std::filesystem::copy_options::overwrite_existing);
    }
    store->dbQueue().close();
    store.reset();
    return made[key] = file;
}

// Puts a killed session's files back, as the kill left them: on the disk.
// The copy leaves the whole file's pages to be written back, which the
// system would do beside the launch; a killed app's files are long written.
void putBackAsLeft(const std::filesystem::path& file) {
    for (const char* suffix : kLeftFiles) {
        const auto target = file.string() + suffix;
        std::filesystem::copy_file(target + ".left", target,
                                   std::filesystem::copy_options::overwrite_existing);
        if (const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

// Launches over the store with history and the one without, both left by
// `exit`, alternating; each timed to its drawn list.
void launchAfter(benchmark::State& state, LastExit exit) {
    prepareProcess();
    World& w = world();
    const auto& history = storeLeftBy(w, storeWithHistory(w, state.range(0)), exit);
    const auto& empty = storeLeftBy(w, w.database, exit);
    foundation::ScopedVirtualClock clock;
    warmUp(w, {history, empty}, [exit](const std::filesystem::path& file) {
        if (exit == LastExit::kKilled)
            putBackAsLeft(file);
    });
    double withHistory = 0, without = 0, cpuWithHistory = 0, cpuWithout = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        for (const bool long_ : {true, false}) {
            const auto& file = long_ ? history : empty;
            if (exit == LastExit::kKilled) {
                // The launch before closed the store and so took the log in.
                state.PauseTiming();
                putBackAsLeft(file);
                state.ResumeTiming();
            }
            double drawn = 0;
            const double cpu = threadCpuSeconds();
            benchmark::DoNotOptimize(rows = launchToList(w, file, &drawn));
            (long_ ? withHistory : without) += drawn;
            (long_ ? cpuWithHistory : cpuWithout) += threadCpuSeconds() - cpu;
            if (rows != static_cast<std::size_t>(kConversations)) {
                state.SkipWithError(
                    ("the list held " + std::to_string(rows) + " conversations").c_str());
                return;
            }
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["history_ms"] = 1000 * withHistory / n;
    state.counters["empty_ms"] = 1000 * without / n;
    state.counters["ratio"] = withHistory > 0 ? without / withHistory : 0;
    state.counters["history_cpu_ms"] = 1000 * cpuWithHistory / n;
    state.counters["empty_cpu_ms"] = 1000 * cpuWithout / n;
    std::error_code error;
    state.counters["log_KiB"] =
        exit == LastExit::kKilled
            ? static_cast<double>(std::filesystem::file_size(history.string() + "-wal.left")) / 1024
            : static_cast<double>(std::filesystem::exists(history.string() + "-wal", error));
}

void BM_LaunchAfterCleanExit(benchmark::State& state) {
    launchAfter(state, LastExit::kClean);
}
BENCHMARK(BM_LaunchAfterCleanExit)
    ->Arg(bench::sized(1000000, 1000))
    ->Iterations(bench::iterations(8))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LaunchAfterUncleanExit(benchmark::State& state) {
    launchAfter(state, LastExit::kKilled);
}
BENCHMARK(BM_LaunchAfterUncleanExit)
    ->Arg(bench::sized(1000000, 1000))
    ->Iterations(bench::iterations(8))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
