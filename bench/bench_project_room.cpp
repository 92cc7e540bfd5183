// The project room's open against a bare baseline, in one run: a room of
// 5,000 messages (a tenth of them project-flow rows) opened to its first
// drawn frame (screen made, the room's newest page read over its whole
// count, rows laid out, the screen drawn) against reading the same page
// from SQLite and drawing its texts with bare pango. `ratio` = baseline
// time / app time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/GlobalCache.h"
#include "bench/ChatBench.h"
#include "app/testing/AppTestEnvironment.h"
#include "chat/screen/project/ICTIMViewController.h"
#include "chat/screen/testing/FakeChatEngine.h"
#include "platform/media/ImageResources.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/messages/AppIMDBServices.h"
#include "store/messages/Database.h"
#include "store/messages/IMDBAction.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kRoom = "dorva_5_p1_bench";
constexpr int kMessages = 5000;

struct World : ChatBenchWorld {
    World() {
        store->dbQueue().inDatabase([&](store::Database& db) { (void)db.exec("begin"); });
        for (int i = 0; i < kMessages; ++i) {
            char date[32];
            std::snprintf(date, sizeof date, "2026-01-%02d %02d:%02d:%02d", 1 + i / 1440 % 28,
                          i / 60 % 24, i % 60, i % 60);
            const std::string id = "m" + std::to_string(i);
            const std::string from = i % 3 ? "2" : "1";
            if (i % 10 == 0) {
                // A task assigned in the room, as the engine stores it.
                store->TDReceivedIMToDBandMode("room", kRoom, "13800000002", id,
                                               "安装核心交换机 #" + std::to_string(i), "model_0",
                                               date, "1006", "2", "0", "0", "kovara", "kovara",
                                               "kovara", "kovara",
                                               {{"bizid", "P1"}, {"subtype", "2"}, {"state", "9"},
                                                {"operator", "13800000001"},
                                                {"TDmessageBG", "2026-02-01"},
                                                {"TDscene", "13800000002"}});
            } else {
                store->receivedIMToDBandMode(
                    std::string("room"), std::string(kRoom),
                    std::string(from == "1" ? "13800000001" : "13800000002"), id,
                    "明天上午十点开项目例会 #" + std::to_string(i), std::string("model_0"),
                    std::string(date), std::string("1"), from, std::string("0"),
                    std::string("kovara"), std::string("kovara"), std::string("kovara"),
                    std::string("kovara"), std::string("kovara"));
            }
        }
        store->dbQueue().inDatabase([&](store::Database& db) { (void)db.exec("commit"); });
    }

    std::shared_ptr<ICTIMViewController> room() {
        ICTIMViewController::Opening opening;
        opening.imJID = kRoom;
        opening.otherName = "智慧园区";
        opening.imCircleId = "P1";
        opening.imCProjectState = "1";
        ICTIMViewController::Dependencies deps;
        deps.store = [s = store] { return s; };
        deps.app = &env.app();
        deps.engine = engine;
        deps.memberRecords = [](const std::vector<std::string>&) { return std::vector<foundation::Json>{}; };
        return std::make_shared<ICTIMViewController>(std::move(opening), std::move(deps));
    }
};

World& world() {
    static World* w = new World();  // lives to the end of the process
    return *w;
}

// The same page read with bare SQL and its texts drawn with bare pango.
void barePageAndDraw() {
    std::vector<std::string> texts;
    world().store->dbQueue().inDatabase([&](store::Database& db) {
        (void)db.forEachRow(
            "select Message from Message_Info_Table where RoomJID=? order by Date desc, id desc "
            "limit 13;",
            {std::string(kRoom)}, [&](const store::Row& row) { texts.push_back(row.string(0)); });
    });
    drawPageWithPango(texts);
}

void BM_OpenProjectRoomOf5000(benchmark::State& state) {
    auto& w = world();
    const auto start = Clock::now();
    for (auto _ : state) {
        openToFirstFrame(w, w.room());
    }
    const double app = std::chrono::duration<double>(Clock::now() - start).count();
    const auto bareStart = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        barePageAndDraw();
    const double bare = std::chrono::duration<double>(Clock::now() - bareStart).count();
    state.counters["ratio"] = bare / app;
}
BENCHMARK(BM_OpenProjectRoomOf5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
