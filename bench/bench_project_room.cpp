// The project room against a bare baseline, in one run each: a room of
// 100,000 messages, a tenth of them project-flow rows (tasks, requests to
// close, progress cards, task stages and task notices).
// - Opening: the room to its first drawn frame (screen made, the room's
//   newest page read, rows laid out, the screen drawn) against what a plain
//   program does for the same frame: the newest page read from the same
//   store file with its own connection and the indexed query it would
//   write, and the page's texts drawn with bare pango.
// - Scrolling: from the open room, 100 older pages, each brought in as the
//   list's top is reached, laid out and drawn, against the plain program
//   reading the same pages (keyed on the last row it read) and drawing each.
// `ratio` = baseline time / app time.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/ChatBench.h"
#include "chat/screen/project/ICTIMViewController.h"
#include "projects/cells/TDNPTaskCell.h"
#include "store/messages/Database.h"
#include "store/messages/IMDBAction.h"
#include "bench/Smoke.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kRoom = "dorva_5_p1_bench";
constexpr const char* kCircle = "P1";
const int kMessages = static_cast<int>(bench::sized(100000, 500));

std::string dateOf(int i) {
    // One message every five minutes, the newest late in 2026.
    const std::time_t t = 1767225600 + static_cast<std::time_t>(i) * 300;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// The project-flow row kinds the room draws, in turn: subtype, state, text.
struct FlowKind {
    const char* subtype;
    const char* state;
    const char* text;
};
constexpr FlowKind kFlowKinds[] = {
    {"2", "9", "安装核心交换机"},          // a task assigned
    {"1", "7", "项目验收完成，申请结案"},  // a request to close
    {"3", "progress", "商机进度"},         // the progress card
    {"6", "3", "阶段：方案"},              // a task stage
    {"2", "10", "王芳已接收任务：完成园区门禁方案设计"},  // a task notice
};

struct World : ChatBenchWorld {
    sqlite3* bare = nullptr;

    World() {
        store->dbQueue().inDatabase([&](store::Database& db) {
            (void)db.exec("begin");
            for (int i = 0; i < kMessages - 1; ++i)
                storeMessage(i, &db);
            (void)db.exec("commit");
        });
        // The newest through the receiving path, so the room has its
        // conversation row as it does on a phone.
        storeMessage(kMessages - 1, nullptr);
        // A room opened before: its history was fetched.
        store->TDInsertIntoLoadAllTableJID(std::string(kRoom), std::string("1"));
        sqlite3_open_v2(store->dbQueue().file().c_str(), &bare, SQLITE_OPEN_READONLY, nullptr);
    }

    void storeMessage(int i, store::Database* db) {
        const std::string id = "m" + std::to_string(i);
        const std::string date = dateOf(i);
        const bool own = i % 3 == 0;
        const std::string peer = own ? "13800000001" : "13800000002";
        if (i % 10 == 0) {
            const FlowKind& kind = kFlowKinds[i / 10 % 5];
            const foundation::Json info = {{"bizid", kCircle},
                                           {"subtype", kind.subtype},
                                           {"state", kind.state},
                                           {"qno", "T" + id},
                                           {"sname", "13800000001"},
                                           {"stype", "SJ20260105001"},
                                           {"operator", "13800000001"},
                                           {"optime", std::to_string(1000 + i)},
                                           {"TDmessageBG", "2026-02-01"},
                                           {"TDscene", "13800000002"}};
            const std::string text = std::string(kind.text) + " #" + std::to_string(i);
            if (db)
                store->TDInsertMessageInfoAndMode("room", kRoom, peer, id, text, "model_0", date,
                                                  "1006", "2", "0", "kovara", "kovara", "kovara",
                                                  "kovara", info, *db);
            else
                store->TDReceivedIMToDBandMode("room", kRoom, peer, id, text, "model_0", date,
                                               "1006", "2", "0", "0", "kovara", "kovara",
                                               "kovara", "kovara", info);
            return;
        }
        const std::string text = "明天上午十点开项目例会 #" + std::to_string(i);
        const std::string status = own ? "2" : "model_0";
        const std::string from = own ? "1" : "2";
        if (db)
            store->insertMessageInfoAndMode(std::string("room"), std::string(kRoom), peer, id,
                                            text, status, date, std::string("1"), from,
                                            std::string("0"), std::string("kovara"),
                                            std::string("kovara"), std::string("kovara"),
                                            std::string("kovara"), *db);
        else
            store->receivedIMToDBandMode(std::string("room"), std::string(kRoom), peer, id, text,
                                         status, date, std::string("1"), from, std::string("0"),
                                         std::string("kovara"), std::string("kovara"),
                                         std::string("kovara"), std::string("kovara"),
                                         std::string("kovara"));
    }

    // The room as the app opens it, with the project module's stage cell.
    std::shared_ptr<ICTIMViewController> room() {
        ICTIMViewController::Opening opening;
        opening.imJID = kRoom;
        opening.otherName = "智慧园区";
        opening.imCircleId = kCircle;
        opening.imCProjectState = "1";
        opening.imBusinessId = "SJ20260105001";
        opening.imCreatPhone = "13800000001";
        ICTIMViewController::Dependencies deps;
        deps.store = [s = store] { return s; };
        deps.app = &env.app();
        deps.engine = engine;
        deps.memberRecords = [](const std::vector<std::string>&) {
            return std::vector<foundation::Json>{};
        };
        deps.taskStageCell = [](const MessageInfo& row, std::function<void()> openTask)
            -> std::shared_ptr<ui::TableViewCell> {
            return projects::TDNPTaskCell::roomRow(row, std::move(openTask));
        };
        return std::make_shared<ICTIMViewController>(std::move(opening), std::move(deps));
    }
};

World& world() {
    static World* w = new World();  // lives to the end of the process
    return *w;
}

// The newest page read as a plain program would (its own connection to the
// store file, the room's date index) and its texts drawn with bare pango.
void barePageAndDraw() {
    std::vector<std::string> texts;
    sqlite3_stmt* page = nullptr;
    sqlite3_prepare_v2(world().bare,
                       "select Message from Message_Info_Table where RoomJID=? "
                       "order by Date desc, id desc limit 13;",
                       -1, &page, nullptr);
    sqlite3_bind_text(page, 1, kRoom, -1, SQLITE_STATIC);
    while (sqlite3_step(page) == SQLITE_ROW)
        texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(page, 0)));
    sqlite3_finalize(page);
    drawPageWithPango(texts, world().bareFrame);
}

void BM_OpenProjectRoomOf100000(benchmark::State& state) {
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
    state.counters["app_ms"] = app * 1e3 / static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OpenProjectRoomOf100000)->Unit(benchmark::kMillisecond)->UseRealTime();

const int kScrolledPages = static_cast<int>(bench::sized(100, 2));

void drawAppFrame(World& w) {
    cairo_t* cr = cairo_create(w.appFrame.surface());
    benchmark::DoNotOptimize(render::drawScreen(cr, 2, true));
    cairo_destroy(cr);
    cairo_surface_flush(w.appFrame.surface());
}

// The plain program's scrolling: each older page read after the last row
// it holds, on the room's date index, and drawn.
void bareScroll() {
    sqlite3_stmt* page = nullptr;
    sqlite3_prepare_v2(world().bare,
                       "select Message, Date, id from Message_Info_Table where RoomJID=?1 and "
                       "(Date < ?2 or (Date = ?2 and id < ?3)) order by Date desc, id desc limit 13;",
                       -1, &page, nullptr);
    std::string date = "9999";
    sqlite3_int64 id = 0;
    for (int p = 0; p <= kScrolledPages; ++p) {
        std::vector<std::string> texts;
        sqlite3_bind_text(page, 1, kRoom, -1, SQLITE_STATIC);
        sqlite3_bind_text(page, 2, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(page, 3, p == 0 ? INT64_MAX : id);
        while (sqlite3_step(page) == SQLITE_ROW) {
            texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(page, 0)));
            date = reinterpret_cast<const char*>(sqlite3_column_text(page, 1));
            id = sqlite3_column_int64(page, 2);
        }
        sqlite3_reset(page);
        drawPageWithPango(texts, world().bareFrame);
    }
    sqlite3_finalize(page);
}

void BM_ScrollProjectRoomOf100000(benchmark::State& state) {
    auto& w = world();
    double app = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto room = w.room();
        auto nav = std::make_shared<ui::NavigationController>(room);
        navstyle::setNavigationBGImage(*nav->navigationBar());
        auto window = w.ui.showWindow(nav);
        state.ResumeTiming();
        const auto start = Clock::now();
        window->layoutIfNeeded();
        drawAppFrame(w);
        for (int p = 0; p < kScrolledPages && room->core().rows().hasOlder(); ++p) {
            room->core().loadOlderPage();
            window->layoutIfNeeded();
            drawAppFrame(w);
        }
        app += std::chrono::duration<double>(Clock::now() - start).count();
        state.PauseTiming();
        rows = room->core().rows().size();
        window.reset();
        nav.reset();
        room.reset();
        w.ui.advance(1);
        state.ResumeTiming();
    }
    const auto bareStart = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        bareScroll();
    const double bare = std::chrono::duration<double>(Clock::now() - bareStart).count();
    state.counters["ratio"] = bare / app;
    state.counters["rows"] = rows;
    state.counters["app_ms"] = app * 1e3 / static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScrollProjectRoomOf100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
