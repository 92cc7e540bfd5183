// The message store against bare SQLite on the same files and settings.
//
// - Storing received messages through the storing path (conversation row,
//   unread count, settings row, mention test, one transaction each) against a
//   bare prepared insert of the same message rows, one transaction per
//   message, with the same write-ahead log and durability level.
// - A 13-message page, the conversation list and the unread sums, read from a
//   database of 1,000,000 messages in 5,000 conversations, each against the
//   same statements run bare.
//
// `ratio` is the app's speed over the baseline's (baseline time / app time):
// 1 means no cost over bare SQLite, 0.5 half as fast.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/AppTestEnvironment.h"
#include "app/testing/FakeContactsStore.h"
#include "app/testing/FakeSignIn.h"
#include "bench/Smoke.h"
#include "store/messages/AppIMDBServices.h"
#include "store/messages/IMDBAction.h"

namespace {

constexpr const char* kUserMobile = "13800000001";

// The app's services on a private folder tree, with a contacts store and
// number forms in memory.
struct App {
    App() {
        env.app().setSignIn(std::make_shared<FakeSignIn>());
        env.app().setContactsStore(std::make_shared<FakeContactsStore>());
        env.app().setUserMobile(kUserMobile);
        services = std::make_shared<AppIMDBServices>(env.app());
    }
    std::filesystem::path file(const std::string& name) const {
        return std::filesystem::path(env.documents()) / name;
    }
    std::shared_ptr<IMDBAction> open(const std::string& name) {
        return IMDBAction::openFile(file(name), services).value();
    }

    AppTestEnvironment env;
    std::shared_ptr<AppIMDBServices> services;
};

// Made on first use and removed, with its folder, when the run ends.
std::unique_ptr<App> gApp;

App& app() {
    if (!gApp)
        gApp = std::make_unique<App>();
    return *gApp;
}

std::string dateOf(long second) {
    char text[32];
    const long day = second / 86400, rest = second % 86400;
    std::snprintf(text, sizeof text, "2024-%02ld-%02ld %02ld:%02ld:%02ld", 1 + day / 28 % 12,
                  1 + day % 28, rest / 3600, rest / 60 % 60, rest % 60);
    return text;
}

// Message i of a stream spread over `conversations`: four chats to one room.
struct Message {
    std::string mode, roomJid, phoneJid, id, body, date;
};

std::string chatPeer(long c) {
    return std::to_string(13900000000L + c);
}
// Rooms of every family the unread sums tell apart, a third of them the user's own.
std::string roomOf(long c) {
    static const char* const kFamilies[] = {"dorva_1_", "dorva_0_", "dorva_5_", "dorva_7_", "grp_"};
    return kFamilies[c / 5 % 5] + std::to_string(c) +
           (c % 3 == 0 ? std::string("_") + kUserMobile : "_139") + "_0";
}

Message messageAt(long i, long conversations) {
    const long c = i % conversations;
    Message m;
    m.id = "8F0C3A52-1B7D-4E2A-9C55-" + std::to_string(100000000000L + i);
    m.body = "message number " + std::to_string(i) + " of the stream";
    m.date = dateOf(i);
    if (c % 5 == 4) {
        m.mode = "room";
        m.roomJid = roomOf(c);
        m.phoneJid = chatPeer(c + 1);
    } else {
        m.mode = "chat";
        m.roomJid = std::string(kRoomJidOfChat);
        m.phoneJid = chatPeer(c);
    }
    return m;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, double appSeconds, double baselineSeconds, double items) {
    state.counters["app_us"] = appSeconds * 1e6 / items;
    state.counters["baseline_us"] = baselineSeconds * 1e6 / items;
    state.counters["ratio"] = appSeconds > 0 ? baselineSeconds / appSeconds : 0;
}

sqlite3* openBare(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "pragma journal_mode = wal; pragma synchronous = normal", nullptr, nullptr,
                 nullptr);
    return db;
}

void bindText(sqlite3_stmt* s, int i, const std::string& text) {
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

constexpr const char* kBareInsert =
    "insert into Message_Info_Table(Mode, RoomJID, PhoneJID, MessageID, Message, "
    "MessageStatus,Date, Style, FromSide, Num, BigImageOrRecordURL, SmallImageURL, "
    "BigImaggOrRecordName, SmallImageNameOrRecordTime) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?);";

void insertBare(sqlite3_stmt* insert, const Message& m, const char* num) {
    const std::string fields[] = {m.mode,    m.roomJid, m.phoneJid, m.id,    m.body,
                                  "kovara",  m.date,    "1",        "2",     num,
                                  "model_1", "kovara",  "kovara",   "kovara"};
    for (int i = 0; i < 14; ++i)
        bindText(insert, i + 1, fields[i]);
    sqlite3_step(insert);
    sqlite3_reset(insert);
}

// ---- Storing ----

void BM_StoreReceivedMessages(benchmark::State& state) {
    const long count = state.range(0);
    const long conversations = 1000;
    std::vector<Message> messages;
    messages.reserve(count);
    for (long i = 0; i < count; ++i)
        messages.push_back(messageAt(i, conversations));
    int run = 0;
    for (auto _ : state) {
        const std::string tag = std::to_string(run++);
        // The app stores every message through the storing path.
        auto store = app().open("IM_store" + tag + ".db");
        for (long c = 4; c < conversations; c += 5) {
            store->insertNewRoomSubject(roomOf(c), "Room " + std::to_string(c));
            for (int k = 0; k < 5; ++k)
                store->insertNewMember(roomOf(c), "member", chatPeer(c + k), "member");
        }
        // The baseline inserts the same rows bare, each in its own transaction,
        // into a file of the same schema.
        const auto bareFile = app().file("IM_bare" + tag + ".db");
        app().open(bareFile.filename().string()).reset();
        sqlite3* db = openBare(bareFile);
        sqlite3_stmt *begin, *commit, *insert;
        sqlite3_prepare_v2(db, "begin exclusive transaction", -1, &begin, nullptr);
        sqlite3_prepare_v2(db, "commit transaction", -1, &commit, nullptr);
        sqlite3_prepare_v2(db, kBareInsert, -1, &insert, nullptr);

        // Both run in alternating blocks, so load from elsewhere on the
        // machine falls on both alike.
        constexpr long kBlock = 5000;
        double appSeconds = 0, baselineSeconds = 0;
        for (long first = 0; first < count; first += kBlock) {
            const long last = std::min(count, first + kBlock);
            auto start = std::chrono::steady_clock::now();
            for (long i = first; i < last; ++i) {
                const Message& m = messages[i];
                const int result = store->receivedIMToDBandMode(
                    m.mode, m.roomJid, m.phoneJid, m.id, m.body, "kovara", m.date, "1", "2", "1",
                    "0", "model_1", "kovara", "kovara", "kovara");
                benchmark::DoNotOptimize(result);
            }
            appSeconds += secondsSince(start);

            start = std::chrono::steady_clock::now();
            for (long i = first; i < last; ++i) {
                const Message& m = messages[i];
                sqlite3_step(begin);
                sqlite3_reset(begin);
                insertBare(insert, m, m.mode == "room" ? "5" : "0");
                sqlite3_step(commit);
                sqlite3_reset(commit);
            }
            baselineSeconds += secondsSince(start);
        }
        for (sqlite3_stmt* s : {begin, commit, insert})
            sqlite3_finalize(s);
        sqlite3_close(db);
        store.reset();
        state.SetIterationTime(appSeconds);
        report(state, appSeconds, baselineSeconds, static_cast<double>(count));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StoreReceivedMessages)
    ->Arg(bench::sized(100000, 500))
    ->Iterations(bench::iterations(1))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- Opening: the store is known sound before it takes anything ----

// `count` messages spread over `conversations`, by one bare statement.
void insertMessagesBare(sqlite3* db, long count, long conversations) {
    sqlite3_stmt* insert;
    sqlite3_prepare_v2(db, kBareInsert, -1, &insert, nullptr);
    for (long i = 0; i < count; ++i)
        insertBare(insert, messageAt(i, conversations), "0");
    sqlite3_finalize(insert);
}

// A store of 100,000 messages in 1,000 conversations, with their conversation
// rows, opened as the app opens it (the tables made sure of, the upgrade mark
// read; the check that reads every page follows on the store's own thread,
// `checked_ms` until it ended) against a bare open that reads the schema and
// sets the same pragmas. `app_ms` is the caller's part, what a launch waits
// for. The files' pages are in the system's cache for both, as for an app
// started again.
void BM_OpenStore(benchmark::State& state) {
    const long count = state.range(0);
    const long conversations = 1000;
    const auto file = app().file("IM_open.db");
    app().open(file.filename().string()).reset();
    {
        sqlite3* db = openBare(file);
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        insertMessagesBare(db, count, conversations);
        sqlite3_exec(db,
                     "insert into Message_List_Table(Mode, JID, Title, Subtitle, Date, Look, "
                     "Style, Num) select Mode, coalesce(nullif(RoomJID, 'XMPP_MODE_IS_CHAT'), "
                     "PhoneJID), 'kovara', Message, max(Date), '0', '1', '0' from "
                     "Message_Info_Table group by 2",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    double appSeconds = 0, baselineSeconds = 0, checkSeconds = 0;
    for (auto _ : state) {
        // The caller's part: until the store is handed out. The check that
        // follows on the store's own thread is timed apart.
        auto start = std::chrono::steady_clock::now();
        double appTime = 0;
        {
            auto store = IMDBAction::openFile(file, app().services);
            appTime = secondsSince(start);
            benchmark::DoNotOptimize(store.isOk());
            if (store.isOk())
                (*store)->dbQueue().waitUntilChecked();
            checkSeconds += secondsSince(start);
        }
        appSeconds += appTime;

        start = std::chrono::steady_clock::now();
        sqlite3* db = openBare(file);
        sqlite3_stmt* schema;
        sqlite3_prepare_v2(db, "select count(*) from sqlite_master", -1, &schema, nullptr);
        while (sqlite3_step(schema) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int(schema, 0));
        sqlite3_finalize(schema);
        sqlite3_close(db);
        baselineSeconds += secondsSince(start);
        state.SetIterationTime(appTime);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["app_ms"] = appSeconds * 1e3 / iterations;
    state.counters["baseline_ms"] = baselineSeconds * 1e3 / iterations;
    state.counters["checked_ms"] = checkSeconds * 1e3 / iterations;
    state.counters["ratio"] = appSeconds > 0 ? baselineSeconds / appSeconds : 0;
    state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
}
BENCHMARK(BM_OpenStore)
    ->Arg(bench::sized(100000, 500))
    ->Iterations(bench::iterations(10))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- Reads from a large database ----

const long kBigMessages = bench::sized(1000000, 5000);
const long kBigConversations = bench::sized(5000, 50);

// 1,000,000 messages in 5,000 conversations (4,000 chats, 1,000 rooms of
// several families) with their conversation rows, written once per process.
struct BigDatabase {
    BigDatabase() {
        app().open(file.filename().string()).reset();
        sqlite3* db = openBare(file);
        sqlite3_exec(db, "pragma synchronous = off; begin", nullptr, nullptr, nullptr);
        insertMessagesBare(db, kBigMessages, kBigConversations);
        sqlite3_stmt* list;
        sqlite3_prepare_v2(db,
                           "insert into Message_List_Table(Mode, JID, Title, Subtitle, Date, "
                           "Look, Style, Num) values(?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &list, nullptr);
        for (long c = 0; c < kBigConversations; ++c) {
            const Message newest =
                messageAt(kBigMessages - kBigConversations + c, kBigConversations);
            const bool room = newest.mode == "room";
            const std::string jid = room ? newest.roomJid : newest.phoneJid;
            (room ? roomJids : chatJids).push_back(jid);
            const std::string fields[] = {
                newest.mode,           jid, room ? "Room" : "kovara", newest.body, newest.date,
                std::to_string(c % 4), "1", room ? "5" : "0"};
            for (int i = 0; i < 8; ++i)
                bindText(list, i + 1, fields[i]);
            sqlite3_step(list);
            sqlite3_reset(list);
        }
        sqlite3_finalize(list);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        store = IMDBAction::openFile(file, app().services).value();
        bare = openBare(file);
    }
    ~BigDatabase() { sqlite3_close(bare); }

    std::filesystem::path file = app().file("IM_big.db");
    std::vector<std::string> chatJids;
    std::vector<std::string> roomJids;
    std::shared_ptr<IMDBAction> store;
    sqlite3* bare = nullptr;
};

std::unique_ptr<BigDatabase> gBig;

BigDatabase& big() {
    if (!gBig)
        gBig = std::make_unique<BigDatabase>();
    return *gBig;
}

// Reads every column of every row as text, as a record reader would.
long readAll(sqlite3_stmt* s) {
    long rows = 0;
    std::string column;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            if (const auto* text = sqlite3_column_text(s, i))
                column.assign(reinterpret_cast<const char*>(text));
        }
        ++rows;
    }
    sqlite3_reset(s);
    return rows;
}

// The newest page of a conversation the way the chat screen asks for it:
// the count, then 13 messages before the end.
void BM_LoadNewestPage(benchmark::State& state) {
    BigDatabase& data = big();
    const auto& jids = data.chatJids;
    std::size_t next = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::string& jid = jids[next++ % jids.size()];
        const int total = data.store->getMessageCountByPhoneId(jid, "chat");
        auto page = data.store->getTopMessageInfo(13, total - 13, jid, "chat");
        benchmark::DoNotOptimize(page);
    }
    const double appSeconds = secondsSince(start);

    sqlite3_stmt *count, *page;
    sqlite3_prepare_v2(data.bare,
                       "select COUNT(id) from Message_Info_Table where PhoneJID=? and TDbizid is "
                       "null and RoomJID='XMPP_MODE_IS_CHAT' and Style != 13",
                       -1, &count, nullptr);
    sqlite3_prepare_v2(data.bare,
                       "select ID, Mode, RoomJID, PhoneJID, MessageID, Message, MessageStatus, "
                       "Date, Style, FromSide, Num, BigImageOrRecordURL, SmallImageURL, "
                       "BigImaggOrRecordName, SmallImageNameOrRecordTime from Message_Info_Table "
                       "where PhoneJID=? and TDbizid is null and RoomJID='XMPP_MODE_IS_CHAT' and "
                       "Style != 13 order by Date, id limit ?, ?",
                       -1, &page, nullptr);
    next = 0;
    const auto baselineStart = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        const std::string& jid = jids[next++ % jids.size()];
        bindText(count, 1, jid);
        sqlite3_step(count);
        const int total = sqlite3_column_int(count, 0);
        sqlite3_reset(count);
        bindText(page, 1, jid);
        sqlite3_bind_int(page, 2, total - 13);
        sqlite3_bind_int(page, 3, 13);
        benchmark::DoNotOptimize(readAll(page));
    }
    const double baselineSeconds = secondsSince(baselineStart);
    sqlite3_finalize(count);
    sqlite3_finalize(page);
    report(state, appSeconds, baselineSeconds, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LoadNewestPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The message tab's read of its rows (the work rooms among them are left to
// their own screens; the rows are freed too, as the screen's are at its next
// read) against the same statement run bare. The two alternate, so load from
// elsewhere on the machine falls on both alike.
void BM_ConversationList(benchmark::State& state) {
    BigDatabase& data = big();
    sqlite3_stmt* list;
    sqlite3_prepare_v2(data.bare,
                       "select id, Mode, JID, Title, Subtitle, Date, Look, Style, Num from "
                       "Message_List_Table order by Date desc",
                       -1, &list, nullptr);
    double appSeconds = 0, baselineSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(data.store->getMessageListByIsDorva(false).size());
        const double app = secondsSince(start);
        appSeconds += app;

        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readAll(list));
        baselineSeconds += secondsSince(start);
        state.SetIterationTime(app);
    }
    sqlite3_finalize(list);
    report(state, appSeconds, baselineSeconds, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ConversationList)->Unit(benchmark::kMillisecond)->UseManualTime();

// Every sum behind the badges, as the application recomputes them.
void BM_UnreadSums(benchmark::State& state) {
    BigDatabase& data = big();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        IMDBAction& s = *data.store;
        const std::int64_t total =
            s.getAllMsgTotalLookValues() + s.getMsgListTotalLookValues() +
            s.getQueMsgTotalLookValues() + s.getShortProMsgTotalLookValues() +
            s.getTDNoticeTotalLookValues() + s.getTDQueMsgTotalLookValues() +
            s.getAllICTMessageLookValues() + s.getAllBusinessItemLookValues();
        benchmark::DoNotOptimize(total);
    }
    const double appSeconds = secondsSince(start);

    // The same queries bare, summing every row they return.
    const char* const queries[] = {
        "select id, Look,Mode,JID from Message_List_Table where Look <> '0'",
        "select id, Look,Mode,JID from Message_List_Table where look <> '0' and JID not like "
        "'dorva_%'",
        "select id, Look,Mode,JID from Message_List_Table where Look <> '0' and jid like "
        "'dorva_1%'",
        "select id, Look,Mode,JID from Message_List_Table where Look <> '0' and JID like "
        "'dorva_0%'",
        "select id, Look,Mode,JID from Message_List_Table where Mode='room' and  "
        "JID='dorva_t1_900'",
        "select id, Look from Message_List_Table where TDbizid is not null",
        "select id, Look,Mode,JID from Message_List_Table where look <> '0' and Mode='room' and "
        "JID like 'dorva_5_%'",
        "select id, Look,Mode,JID from Message_List_Table where look <> '0' and Mode='room' and "
        "JID like 'dorva_7_%'"};
    std::vector<sqlite3_stmt*> statements;
    for (const char* sql : queries) {
        sqlite3_stmt* s;
        sqlite3_prepare_v2(data.bare, sql, -1, &s, nullptr);
        statements.push_back(s);
    }
    const auto baselineStart = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        std::int64_t total = 0;
        for (sqlite3_stmt* s : statements) {
            while (sqlite3_step(s) == SQLITE_ROW)
                total += sqlite3_column_int64(s, 1);
            sqlite3_reset(s);
        }
        benchmark::DoNotOptimize(total);
    }
    const double baselineSeconds = secondsSince(baselineStart);
    for (sqlite3_stmt* s : statements)
        sqlite3_finalize(s);
    report(state, appSeconds, baselineSeconds, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_UnreadSums)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The databases take a gigabyte; leave nothing behind.
    gBig.reset();
    gApp.reset();
    return 0;
}
