// A question list page merging a page of 15 rows with the unread counts of
// 5,000 question rooms (among 10,000 conversations) through the page's merge
// (the store's read of every question room's count, then each row's count)
// against the bare read of the same conversation rows with SQLite.
// ratio = baseline time / app time.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/AppTestEnvironment.h"
#include "app/testing/FakeContactsStore.h"
#include "app/testing/FakeSignIn.h"
#include "questions/lists/ListMerge.h"
#include "store/messages/AppIMDBServices.h"
#include "store/messages/IMDBAction.h"
#include "bench/Smoke.h"

namespace {

// Goes into both the app's user mobile and the room names from roomOf, so the two agree.
constexpr const char* kUserMobile = "13800000003";
// The fill loop in Data gives even indexes to rooms and odd ones to chats, whatever these two
// constants are. They have to stay equal for each to be the true count of its kind.
const int kQuestionRooms = static_cast<int>(bench::sized(5000, 50));
const int kOtherConversations = static_cast<int>(bench::sized(5000, 50));
constexpr int kPageRows = 15;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string roomOf(int n) {
    return "dorva_1_" + std::string(kUserMobile) + "_0_" + std::to_string(n) + "_1";
}

struct Data {
    Data() {
        env.app().setSignIn(std::make_shared<FakeSignIn>());
        env.app().setContactsStore(std::make_shared<FakeContactsStore>());
        env.app().setUserMobile(kUserMobile);
        services = std::make_shared<AppIMDBServices>(env.app());
        // The store opens the file first: the bare connection below passes no create flag, and
        // nothing here creates the table it inserts into.
        const auto file = std::filesystem::path(env.documents()) / "IM_bench.db";
        store = IMDBAction::openFile(file, services).value();
        sqlite3_open_v2(file.c_str(), &bare, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(bare, "pragma journal_mode = wal; pragma synchronous = normal", nullptr, nullptr,
                     nullptr);
        // One transaction around all inserts avoids a commit per row; the store's connection sees
        // the rows only after the commit.
        sqlite3_exec(bare, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert;
        sqlite3_prepare_v2(bare,
                           "insert into Message_List_Table(Mode, JID, Title, Subtitle, Date, Look, "
                           "Style, Num) values(?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        for (int c = 0; c < kQuestionRooms + kOtherConversations; ++c) {
            const bool question = c % 2 == 0;
            const std::string jid = question ? roomOf(c / 2) : std::to_string(13900000000L + c);
            char date[32];
            // The day stays within 1 to 28, and the dates do not rise with c, so reading by Date
            // is not reading in insertion order. For c = 1501 this gives day 18, 01:01.
            std::snprintf(date, sizeof date, "2026-01-%02d %02d:%02d:00", 1 + c % 28, c / 60 % 24, c % 60);
            // The Look value runs from 1 to 7 and is never zero. For c = 600, room 300, it is 300
            // % 7 + 1 = 7.
            const std::string fields[] = {question ? "room" : "chat", jid, "kovara", "最近的消息",
                                          date, std::to_string(c / 2 % 7 + 1), "1001", "0"};
            for (int i = 0; i < 8; ++i)
                sqlite3_bind_text(insert, i + 1, fields[i].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // A reset keeps the old bindings, but all eight are bound again on the next pass.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(bare, "commit", nullptr, nullptr, nullptr);
        // Page rows lie 300 rooms apart: rows 0 to 14 name rooms 0 to 4200, which exist among
        // 5,000. With only 50 rooms, just row 0 names a stored one.
        for (int i = 0; i < kPageRows; ++i)
            page.push_back({{"question_id", "Q" + std::to_string(i)},
                            {"question_status", "1"},
                            {"group_id", roomOf(i * 300)},
                            {"serial_no", "TD" + std::to_string(i)}});
    }
    // SQLite refuses to close a connection with unfinalized statements, so a user of `bare` must
    // finalize its own before Data goes.
    ~Data() { sqlite3_close(bare); }

    // Declared first and so destroyed last: the services are built on this environment's app.
    AppTestEnvironment env;
    std::shared_ptr<AppIMDBServices> services;
    std::shared_ptr<IMDBAction> store;
    sqlite3* bare = nullptr;
    std::vector<foundation::Json> page;
};

void BM_MergeAPageWithUnreadCounts(benchmark::State& state) {
    Data data;
    sqlite3_stmt* read;
    // The statement the store runs for the conversation rows.
    sqlite3_prepare_v2(data.bare,
                       "select id, Mode, JID, Title, Subtitle, Date, Look, Style, Num from "
                       "Message_List_Table order by Date desc",
                       -1, &read, nullptr);
    double appSeconds = 0, baseSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto sum = questions::mergeUnreadCounts(1, data.page, *data.store);
        benchmark::DoNotOptimize(sum);
        // Only the merge goes into the iteration time; the bare read below is added up separately.
        const double app = secondsSince(start);
        appSeconds += app;
        state.SetIterationTime(app);
        if (sum == 0) {
            state.SkipWithError("no unread counts merged");
            break;
        }

        start = std::chrono::steady_clock::now();
        std::size_t bytes = 0;
        while (sqlite3_step(read) == SQLITE_ROW) {
            // Columns count from 0, so these are JID and Look. Asking for their size makes SQLite
            // fetch the values instead of just stepping over the rows.
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(read, 2));
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(read, 6));
        }
        // Rewinds the statement for the next iteration; preparing it once keeps that cost out of
        // the baseline.
        sqlite3_reset(read);
        benchmark::DoNotOptimize(bytes);
        baseSeconds += secondsSince(start);
    }
    sqlite3_finalize(read);
    const double n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = appSeconds * 1e3 / n;
    state.counters["baseline_ms"] = baseSeconds * 1e3 / n;
    state.counters["ratio"] = appSeconds > 0 ? baseSeconds / appSeconds : 0;
}

}  // namespace

BENCHMARK(BM_MergeAPageWithUnreadCounts)->Iterations(bench::iterations(50))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
