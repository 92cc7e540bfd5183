#include "store/messages/IMDBAction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "app/services/UserPrompts.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/ExitRace.h"
#include "store/messages/testing/HeldCheck.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace {

using Store = MessageStoreTest;

// A file's bytes as they are on disk.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> namesOf(IMDBAction& store, const std::string& type) {
    std::set<std::string> names;
    store.dbQueue().inDatabase([&](store::Database& db) {
        db.forEachRow("select name from sqlite_master where type = ?", {type},
                      [&](const store::Row& row) { names.insert(row.string(0)); });
    });
    return names;
}

TEST_F(Store, NewFileHasTheTenTablesTheIndexesAndTheCurrentMark) {
    const std::set<std::string> tables = namesOf(*store, "table");
    for (const char* table :
         {"Message_List_Table", "Message_Info_Table", "Room_Att_Info_Table", "JID_Att_Table",
          "Message_ID_Table", "Message_Collect_Info_Table", "Message_Business_Table",
          "Message_LoadedAll_Table", "Message_Type900Msg_Table", "Message_MentionSelf_Info_Table"})
        EXPECT_TRUE(tables.count(table)) << table;
    EXPECT_TRUE(namesOf(*store, "index").count("IMDB_Info_PhoneJID_RoomJID_Date"));
    EXPECT_EQ(store->currentSchemaVersion(), kIMDBCurrentVersion);
    EXPECT_EQ(text("pragma journal_mode"), "wal");
    // What stays of the file in memory is bounded (negative: KiB).
    EXPECT_EQ(text("pragma cache_size"), std::to_string(-kPageCacheKiB));
}

TEST_F(Store, FileNameIsOneSafeComponent) {
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {{"13800000001", true},
                          {"zhang.san", true},
                          {"", false},
                          {"../other", false},
                          {"a/b", false}};
    for (const Case& c : cases) {
        auto path = IMDBAction::databasePath("/docs", c.name);
        EXPECT_EQ(path.isOk(), c.accepted) << c.name;
        if (path) {
            EXPECT_EQ(path->filename().string(), std::string("IM_") + c.name + ".db");
        }
    }
}

TEST_F(Store, ExistingFileGetsOnlyTheMissingTables) {
    store.reset();
    {
        auto raw = store::Database::open(pathOf("IM_old.db"));
        ASSERT_TRUE(raw.isOk());
        ASSERT_TRUE((*raw)
                        ->exec("create table Room_Att_Info_Table(id integer primary key "
                               "autoincrement,RoomJID text,Attribute text,AttributeValues "
                               "text,Role text);"
                               "insert into Room_Att_Info_Table(RoomJID,Attribute,"
                               "AttributeValues,Role) values('r1','subject','Old','title');")
                        .isOk());
    }
    store = open("IM_old.db");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getroomsubject("r1"), "Old");
    EXPECT_EQ(namesOf(*store, "table").count("Message_Info_Table"), 1u);
}

// The history reads run on their indexes alone (no table lookups, no
// sorting), in new files and in files made before those indexes existed.
TEST_F(Store, HistoryReadsUseTheirIndexesInOldFilesToo) {
    store.reset();
    {
        auto raw = store::Database::open(pathOf("IM_before.db"));
        ASSERT_TRUE(raw.isOk());
        ASSERT_TRUE((*raw)
                        ->exec("create table Message_Info_Table(id integer primary key "
                               "autoincrement,Mode text,RoomJID text,PhoneJID text,MessageID "
                               "text,Message text,MessageStatus text,Date text,Style text,FromSide "
                               "text,Num text,BigImageOrRecordURL text,SmallImageURL "
                               "text,BigImaggOrRecordName text,SmallImageNameOrRecordTime text);"
                               "insert into Message_Info_Table(Mode,RoomJID,PhoneJID,MessageID,"
                               "Message,Date,Style) values('chat','XMPP_MODE_IS_CHAT','p1','m1',"
                               "'kept','2026-01-01 08:00:00','1');")
                        .isOk());
    }
    store = open("IM_before.db");
    ASSERT_TRUE(store);
    const auto indexes = namesOf(*store, "index");
    EXPECT_TRUE(indexes.count("IMDB_Info_History"));
    EXPECT_TRUE(indexes.count("IMDB_Info_RoomHistory"));
    EXPECT_TRUE(indexes.count("IMDB_Info_Unsent"));
    EXPECT_EQ(store->getMessageCountByPhoneId("p1", "chat"), 1);
    const auto page = store->getTopMessageInfo(13, 0, "p1", "chat");
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].mMessage, "kept");

    struct Case {
        const char* sql;
        const char* index;
    };
    const Case cases[] = {
        {"select COUNT(id) from Message_Info_Table where PhoneJID=? and TDbizid is null and "
         "RoomJID='XMPP_MODE_IS_CHAT' and Style != 13 ",
         "IMDB_Info_History"},
        {"select * from Message_Info_Table where PhoneJID=? and TDbizid is null and "
         "RoomJID='XMPP_MODE_IS_CHAT' and Style != 13 order by Date, id limit ?, ?",
         "IMDB_Info_History"},
        {"select * from Message_Info_Table where PhoneJID=? and TDbizid is null and "
         "RoomJID='XMPP_MODE_IS_GS' order by Date, id limit ?, ?",
         "IMDB_Info_History"},
        {"select COUNT(id) from Message_Info_Table where RoomJID=? and TDbizid is null ",
         "IMDB_Info_RoomHistory"},
        {"select * from Message_Info_Table where RoomJID=? and TDbizid is null order by Date, id "
         "limit ?, ?",
         "IMDB_Info_RoomHistory"},
        // The unsent check and the resend of failed messages.
        {"select * from Message_Info_Table where MessageStatus = 0", "IMDB_Info_Unsent"},
        {"select * from Message_Info_Table where MessageStatus = 4 Or MessageStatus = 0",
         "IMDB_Info_Unsent"},
    };
    for (const Case& c : cases) {
        std::string plan;
        store->dbQueue().inDatabase([&](store::Database& db) {
            const std::string sql = std::string("explain query plan ") + c.sql;
            const auto onRow = [&](const store::Row& row) { plan += row.string(3) + "; "; };
            if (std::string_view(c.sql).find("limit") != std::string_view::npos)
                db.forEachRow(sql, {"p1", 0, 13}, onRow);
            else if (std::string_view(c.sql).find('?') != std::string_view::npos)
                db.forEachRow(sql, {"p1"}, onRow);
            else
                db.forEachRow(sql, {}, onRow);
        });
        EXPECT_NE(plan.find(c.index), std::string::npos) << c.sql << " -> " << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << c.sql << " -> " << plan;
    }
}

TEST_F(Store, SharedStoreFollowsTheUserName) {
    IMDBAction::setSharedServices(services);
    auto first = IMDBAction::instance();
    ASSERT_TRUE(first);
    EXPECT_EQ(IMDBAction::instance(), first);
    EXPECT_EQ(first->dbQueue().file().filename(), "IM_tester.db");

    env.defaults().set(kUserNameKey, "other");
    EXPECT_EQ(IMDBAction::instance(), first);
    first->resetDb();
    auto second = IMDBAction::instance();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->dbQueue().file().filename(), "IM_other.db");
    // The old holder still has a working store.
    EXPECT_EQ(first->countMessageInfoTable(), 0);

    second->resetDb();
    env.defaults().set(kUserNameKey, "");
    EXPECT_FALSE(IMDBAction::instance());
    env.defaults().set(kUserNameKey, "../escape");
    EXPECT_FALSE(IMDBAction::instance());
    IMDBAction::setSharedServices(nullptr);
}

// The engine's and the pool's threads may still ask for the store while the
// process exits, after the app returned from main (the engine closes its
// stream on its own thread): they get the living store, never one the
// process's teardown destroyed.
TEST_F(Store, TheSharedStoreOutlivesTheProcessExit) {
    foundation::testing::expectUsableWhileExiting(
        [this] {
            IMDBAction::setSharedServices(services);
            if (!IMDBAction::instance())
                std::_Exit(3);
        },
        [] { (void)IMDBAction::instance(); });
}

TEST_F(Store, UnopenableFileGivesNoStoreUntilItCanBeOpened) {
    IMDBAction::setSharedServices(services);
    env.defaults().set(kUserNameKey, "blocked");
    std::filesystem::create_directories(pathOf("IM_blocked.db"));
    EXPECT_FALSE(IMDBAction::instance());
    std::filesystem::remove(pathOf("IM_blocked.db"));
    auto opened = IMDBAction::instance();
    ASSERT_TRUE(opened);
    opened->resetDb();
    IMDBAction::setSharedServices(nullptr);
}

// A message file that is damaged (not a database at all, cut short, pages
// overwritten in the middle) is never written over: it is set aside as it
// is, beside the new file, under a name no other file has, the user is told
// where, and a new store takes the messages from then on.
TEST_F(Store, ADamagedFileIsSetAsideUntouchedAndANewStoreTakesItsPlace) {
    foundation::ScopedVirtualClock clock;  // one stamp for the whole test
    const auto prompts = std::make_shared<RecordingUserPrompts>();
    env.app().setUserPrompts(prompts);
    IMDBAction::setSharedServices(services);
    // A file of many pages, all in the main file.
    const auto makeFull = [&](const std::string& name) {
        store = open(name);
        for (int i = 0; i < 600; ++i)
            ASSERT_EQ(storeChat("p1", "m" + std::to_string(i), dateAt(i), "1", "1",
                                std::string(300, 'a' + i % 26)),
                      0);
        store->dbQueue().close();
        store.reset();
    };
    struct Case {
        const char* user;
        std::function<void(const std::filesystem::path&)> damage;
    };
    const Case cases[] = {
        {"garbage",
         [](const std::filesystem::path& file) {
             std::ofstream(file, std::ios::binary) << std::string(8192, '\x5a');
         }},
        {"halved",
         [](const std::filesystem::path& file) {
             std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
         }},
        {"pages",
         [](const std::filesystem::path& file) {
             const auto size = std::filesystem::file_size(file);
             std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
             out.seekp(static_cast<std::streamoff>(size * 3 / 10));
             out << std::string(size * 2 / 5, '\xab');
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const std::string name = std::string("IM_") + c.user + ".db";
        const auto file = pathOf(name);
        if (std::string_view(c.user) != "garbage")
            makeFull(name);
        c.damage(file);
        const std::string damagedBytes = readAll(file);
        // A name an earlier set-aside might have taken stays as it was.
        const std::string stamp =
            foundation::formatDate(foundation::Date::now(), "yyyyMMdd-HHmmss");
        const auto taken = pathOf(std::string("IM_") + c.user + "-damaged-" + stamp + ".db");
        std::ofstream(taken) << "earlier";
        env.defaults().set(kUserNameKey, c.user);
        const auto alertsBefore = prompts->alerts().size();

        const auto aside = pathOf(std::string("IM_") + c.user + "-damaged-" + stamp + "-2.db");
        auto fresh = IMDBAction::instance();
        ASSERT_TRUE(fresh);
        if (!std::filesystem::exists(aside)) {
            // Opened over the damage (its first pages are sound): reading the
            // history finds it, and the next ask sets it aside.
            (void)fresh->getAllMessagesInfoForCleanCache();
            (void)fresh->getAllInfoByMode("chat", "p1");
            EXPECT_TRUE(fresh->dbQueue().damaged());
            const auto damaged = fresh;
            fresh = IMDBAction::instance();
            ASSERT_TRUE(fresh);
            EXPECT_NE(fresh, damaged);
            EXPECT_TRUE(damaged->dbQueue().isClosed());
        }
        EXPECT_EQ(fresh->dbQueue().file(), file);
        EXPECT_FALSE(fresh->dbQueue().damaged());
        // What the damaged file still reads is carried, nothing more.
        EXPECT_TRUE(fresh->dbQueue().waitUntilChecked());
        EXPECT_LE(fresh->countMessageInfoTable(), 600);
        store = fresh;
        EXPECT_EQ(storeChat("p2", "new", dateAt(1)), 0);
        EXPECT_EQ(fresh->getAllInfoByMode("chat", "p2").size(), 1u);

        EXPECT_EQ(readAll(taken), "earlier");
        ASSERT_TRUE(std::filesystem::exists(aside));
        EXPECT_EQ(readAll(aside), damagedBytes);
        foundation::RunLoop::main().runUntilIdle();
        const auto alerts = prompts->alerts();
        ASSERT_EQ(alerts.size(), alertsBefore + 1);
        EXPECT_NE(alerts.back().message.find(aside.string()), std::string::npos);
        EXPECT_NE(alerts.back().message.find("已损坏"), std::string::npos);
        fresh->resetDb();
        store.reset();
    }
    IMDBAction::setSharedServices(nullptr);
}

// Damage in pages the start does not read: the store finds it before it
// takes and answers anything, and the file goes aside as it was found, its
// log and the log's index beside it. Damage that shows only later (the disk
// failing under the open store) takes nothing from the user's view either:
// every row the damaged file still reads, whichever session wrote it, the
// conversation list and the rooms go on to the new store; the file goes
// aside as the damage found it.
TEST_F(Store, DamageALaterReadWouldMeetTakesNothingFromView) {
    foundation::ScopedVirtualClock clock;  // one stamp per case
    const auto prompts = std::make_shared<RecordingUserPrompts>();
    env.app().setUserPrompts(prompts);
    IMDBAction::setSharedServices(services);
    const auto companion = [](const std::filesystem::path& file, const char* suffix) {
        return std::filesystem::path(file.string() + suffix);
    };
    constexpr std::size_t kPage = 4096;
    // Garbage over a few pages in the middle of the main file, far from the
    // schema and the conversation list at its start.
    const auto damageMiddle = [&](const std::filesystem::path& file) {
        const auto pages = std::filesystem::file_size(file) / kPage;
        std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(pages / 2 * kPage));
        out << std::string(4 * kPage, '\xab');
    };
    for (const bool atOpen : {true, false}) {
        SCOPED_TRACE(atOpen ? "found at open" : "found later");
        const std::string user = atOpen ? "late1" : "late2";
        const auto file = pathOf("IM_" + user + ".db");
        // Many pages in the main file, a room among the conversations ...
        store = open("IM_" + user + ".db");
        for (int i = 0; i < 1500; ++i)
            ASSERT_EQ(storeChat("p1", "m" + std::to_string(i), dateAt(i), "1", "1",
                                std::string(300, 'a' + i % 26)),
                      0);
        ASSERT_EQ(storeRoom("r1", "13900000009", "r-0", dateAt(1)), 0);
        ASSERT_EQ(store->insertNewMember("r1", std::string("subject"), std::string("周会"),
                                         std::string("title")),
                  0);
        store->dbQueue().close();
        // ... and the last messages still in the log, as a killed app leaves it.
        store = open("IM_" + user + ".db");
        ASSERT_TRUE(store->dbQueue().waitUntilChecked());
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(storeChat("p3", "w" + std::to_string(i), dateAt(2000 + i)), 0);
        std::map<std::string, std::string> found;
        for (const char* suffix : {"", "-wal", "-shm"})
            found[suffix] = readAll(companion(file, suffix));
        store->dbQueue().close();
        store.reset();
        for (const auto& [suffix, bytes] : found)
            std::ofstream(companion(file, suffix.c_str()), std::ios::binary) << bytes;
        ASSERT_FALSE(found["-wal"].empty());
        if (atOpen) {
            damageMiddle(file);
            found[""] = readAll(file);
        }
        env.defaults().set(kUserNameKey, user);
        const auto alertsBefore = prompts->alerts().size();

        auto opened = IMDBAction::instance();
        ASSERT_TRUE(opened);
        store = opened;
        // The check runs beside the caller, after a kill as after a clean exit.
        EXPECT_EQ(opened->dbQueue().waitUntilChecked(), !atOpen);
        if (!atOpen) {
            // Taken and answered now.
            for (int i = 0; i < 5; ++i)
                ASSERT_EQ(storeChat("p2", "answered" + std::to_string(i), dateAt(3000 + i)), 0);
            // The disk fails under the open store; another program's write
            // makes the store read the file again.
            damageMiddle(file);
            auto other = store::Database::open(file);
            ASSERT_TRUE(other.isOk());
            ASSERT_TRUE((*other)->exec("pragma user_version = 10").isOk());
            other->reset();
            // The log's index changes with every read from here on.
            found.erase("-shm");
            for (const char* suffix : {"", "-wal"})
                found[suffix] = readAll(companion(file, suffix));
            // Scrolling up through the whole history.
            (void)opened->getAllInfoByMode("chat", "p1");
            (void)opened->getAllMessagesInfoForCleanCache();
        }
        EXPECT_TRUE(opened->dbQueue().damaged());

        const auto now = IMDBAction::instance();
        ASSERT_TRUE(now);
        store = now;
        EXPECT_FALSE(now->dbQueue().damaged());
        // The messages come over on a thread of their own.
        EXPECT_TRUE(now->dbQueue().waitUntilChecked());
        EXPECT_EQ(now->getAllInfoByMode("chat", "p2").size(), atOpen ? 0u : 5u);
        EXPECT_EQ(now->getAllInfoByMode("chat", "p3").size(), 10u);
        // The four damaged pages held a few dozen of the 1,500; the rest stay.
        const auto older = now->getAllInfoByMode("chat", "p1").size();
        EXPECT_GT(older, 1400u);
        EXPECT_LT(older, 1500u);
        std::set<std::string> listed;
        for (const auto& row : now->getMessageList())
            listed.insert((row.mMode == "room" ? row.mRoomJID : row.mPhoneJID).value_or(""));
        for (const char* jid : {"p1", "p3", "r1"})
            EXPECT_TRUE(listed.count(jid)) << jid;
        EXPECT_EQ(listed.count("p2"), atOpen ? 0u : 1u);
        EXPECT_EQ(now->getroomsubject("r1"), "周会");

        const std::string stamp =
            foundation::formatDate(foundation::Date::now(), "yyyyMMdd-HHmmss");
        const auto aside = pathOf("IM_" + user + "-damaged-" + stamp + ".db");
        ASSERT_TRUE(std::filesystem::exists(aside));
        for (const auto& [suffix, bytes] : found)
            EXPECT_TRUE(readAll(companion(aside, suffix.c_str())) == bytes)
                << "IM_" << user << ".db" << suffix << " changed";
        EXPECT_TRUE(std::filesystem::exists(companion(aside, "-shm")));
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(prompts->alerts().size(), alertsBefore + 1);
        now->resetDb();
        store.reset();
    }
    IMDBAction::setSharedServices(nullptr);
}

TEST_F(Store, TwinsRunInsideOneQueueBlock) {
    store->dbQueue().inDatabase([&](store::Database& db) {
        EXPECT_EQ(store->insertMessageListandMode("chat", "p1", "kovara", "x", dateAt(1), "0", "1",
                                                  "0", db),
                  0);
        EXPECT_TRUE(store->isHaveJIDInListTable("p1", db));
        // A plain form from inside a block runs inline instead of waiting.
        EXPECT_TRUE(store->isHaveJIDInListTable("p1"));
    });
}

}  // namespace

namespace {

class Restart : public MessageStoreTest {
  protected:
    // A file of an earlier session's history, closed as the app closes it.
    // The bodies of `marked` of its messages carry a mark found nowhere
    // else, so a test can damage the pages that hold them and nothing the
    // later sessions touch.
    void writeOldHistory(const std::string& name, int marked) {
        store = open(name);
        for (int i = 0; i < 1200; ++i) {
            const std::string body = i >= 400 && i < 400 + marked
                                         ? "OLD-PAGE-MARK" + std::string(900, 'o')
                                         : std::string(300, 'a' + i % 26);
            ASSERT_EQ(storeChat("p1", "old" + std::to_string(i), dateAt(i), "0", "1", body), 0);
        }
        store->dbQueue().close();
        store.reset();
    }
};

// Overwrites, in place, the pages of the main file that hold the marked
// bodies: pages nothing but a read of that old history meets. How many.
int damageMarkedPages(const std::filesystem::path& file) {
    constexpr std::size_t kPage = 4096;
    const std::string bytes = readAll(file);
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    int damaged = 0;
    for (std::size_t page = kPage; page + kPage <= bytes.size(); page += kPage) {
        if (bytes.find("OLD-PAGE-MARK", page) >= page + kPage)
            continue;
        out.seekp(static_cast<std::streamoff>(page));
        out << std::string(kPage, '\xab');
        ++damaged;
    }
    return damaged;
}

// The shared store found damaged: the next ask sets it aside.
std::shared_ptr<IMDBAction> setAside(const std::shared_ptr<IMDBAction>& damaged) {
    EXPECT_FALSE(damaged->dbQueue().waitUntilChecked());
    EXPECT_TRUE(damaged->dbQueue().damaged());
    auto fresh = IMDBAction::instance();
    EXPECT_NE(fresh, damaged);
    // What the damaged file reads comes over on a thread of its own.
    EXPECT_TRUE(fresh && fresh->dbQueue().waitUntilChecked());
    return fresh;
}

}  // namespace

// The disk fails under the open store in pages it never reads again: the
// session goes on taking and answering messages, and the store closes as
// usual. The next start finds the damage before it takes anything; the file
// goes aside byte for byte as the last session left it, and the new store
// holds every row the damaged file still reads, whichever session wrote it:
// the older history as well as what the last session answered, with the
// list, the rooms and the settings.
TEST_F(Restart, DamageFoundAtTheNextStartKeepsEveryRowTheFileStillReads) {
    foundation::ScopedVirtualClock clock;
    env.app().setUserPrompts(std::make_shared<RecordingUserPrompts>());
    IMDBAction::setSharedServices(services);
    // Small batches, so the carry crosses the damage in the middle of one.
    IMDBAction::setCarryBatchForTesting(50);
    const auto file = pathOf("IM_next.db");
    ASSERT_NO_FATAL_FAILURE(writeOldHistory("IM_next.db", 24));
    env.defaults().set(kUserNameKey, "next");

    store = IMDBAction::instance();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->dbQueue().waitUntilChecked());
    ASSERT_EQ(storeRoom("r1", "13900000009", "r-0", dateAt(5000)), 0);
    ASSERT_EQ(store->insertNewMember("r1", std::string("subject"), std::string("周会"),
                                     std::string("title")),
              0);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(storeChat("p2", "a" + std::to_string(i), dateAt(5001 + i)), 0);
    const int damagedPages = damageMarkedPages(file);
    EXPECT_GE(damagedPages, 3);
    for (int i = 30; i < 60; ++i)
        ASSERT_EQ(storeChat("p2", "a" + std::to_string(i), dateAt(5001 + i)), 0);
    EXPECT_FALSE(store->dbQueue().damaged());
    IMDBAction::closeShared();
    store.reset();
    const std::string found = readAll(file);
    ASSERT_FALSE(std::filesystem::exists(file.string() + "-wal"));

    auto fresh = setAside(IMDBAction::instance());
    ASSERT_TRUE(fresh);
    store = fresh;
    EXPECT_FALSE(fresh->dbQueue().damaged());
    EXPECT_EQ(fresh->getAllInfoByMode("chat", "p2").size(), 60u);
    EXPECT_EQ(fresh->getAllInfoByMode("room", "r1").size(), 1u);
    // The older history: every message outside the damaged pages (the
    // marked ones, 400 to 423, and those sharing their pages).
    std::set<std::string> older;
    for (const auto& message : fresh->getAllInfoByMode("chat", "p1"))
        older.insert(message.mMessageID.value_or(""));
    for (int i = 0; i < 1200; ++i) {
        if (i >= 390 && i < 434)
            continue;
        EXPECT_TRUE(older.count("old" + std::to_string(i))) << "old" << i;
    }
    EXPECT_LT(older.size(), 1200u);
    EXPECT_EQ(fresh->getroomsubject("r1"), "周会");
    std::set<std::string> listed;
    for (const auto& row : fresh->getMessageList())
        listed.insert((row.mMode == "room" ? row.mRoomJID : row.mPhoneJID).value_or(""));
    EXPECT_EQ(listed, (std::set<std::string>{"p1", "p2", "r1"}));
    // What each conversation showed was taken before: its history, fetched
    // again, is not counted unread once more.
    EXPECT_EQ(fresh->takenBeforeSetAside("r1"), dateAt(5000));
    EXPECT_EQ(fresh->takenBeforeSetAside("p2"), dateAt(5060));
    EXPECT_EQ(fresh->takenBeforeSetAside("p9"), std::nullopt);
    IMDBAction::setCarryBatchForTesting(0);

    const std::string stamp = foundation::formatDate(foundation::Date::now(), "yyyyMMdd-HHmmss");
    const auto aside = pathOf("IM_next-damaged-" + stamp + ".db");
    ASSERT_TRUE(std::filesystem::exists(aside));
    EXPECT_TRUE(readAll(aside) == found) << "the file set aside changed";
    EXPECT_FALSE(std::filesystem::exists(aside.string() + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(aside.string() + "-shm"));

    // The user is told where the file went.
    foundation::RunLoop::main().runUntilIdle();
    fresh->resetDb();
    store.reset();
    IMDBAction::setSharedServices(nullptr);
}

// What the user deleted or cleared stays deleted across a set-aside: the
// deleted ids go on to the new store, so a history fetch brings no deleted
// message back. The rooms' loaded marks do not: what the damaged file lost
// of a room comes again from its history when it opens.
TEST_F(Restart, ASetAsideKeepsTheDeletedIdsAndFetchesTheRoomsAgain) {
    foundation::ScopedVirtualClock clock;
    env.app().setUserPrompts(std::make_shared<RecordingUserPrompts>());
    IMDBAction::setSharedServices(services);
    const auto file = pathOf("IM_deleted.db");
    ASSERT_NO_FATAL_FAILURE(writeOldHistory("IM_deleted.db", 24));
    env.defaults().set(kUserNameKey, "deleted");

    store = IMDBAction::instance();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->dbQueue().waitUntilChecked());
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(storeRoom("r1", "13900000009", "r-" + std::to_string(i), dateAt(5000 + i)), 0);
    ASSERT_EQ(storeChat("p3", "c-0", dateAt(6000)), 0);
    ASSERT_EQ(storeChat("p3", "c-1", dateAt(6001)), 0);
    ASSERT_EQ(store->TDInsertIntoLoadAllTableJID(std::string("r1"), std::string("1")), 0);
    ASSERT_EQ(store->deleteMessage("r-1"), 0);
    ASSERT_EQ(store->deleteMessages({"r-2"}), 0);
    ASSERT_EQ(store->deleteContentByMode("chat", "p3"), 0);
    IMDBAction::closeShared();
    store.reset();
    EXPECT_GE(damageMarkedPages(file), 3);

    auto fresh = setAside(IMDBAction::instance());
    ASSERT_TRUE(fresh);
    store = fresh;
    EXPECT_EQ(fresh->getDeletedMessageIDsByJid("r1"), (IMDBAction::IdSet{"r-1", "r-2"}));
    EXPECT_EQ(fresh->getDeletedMessageIDsByJid("p3"), (IMDBAction::IdSet{"c-0", "c-1"}));
    EXPECT_EQ(fresh->TDCountOfLoadedAllRoom("r1", std::string("1")), 0);
    // A history fetch takes what it does not know: the room's stored ids and
    // its deleted ones.
    IMDBAction::IdSet known = fresh->getAllRoomIDInTable2ByJid("r1");
    for (const auto& id : fresh->getDeletedMessageIDsByJid("r1"))
        known.insert(id);
    EXPECT_EQ(known, (IMDBAction::IdSet{"r-0", "r-1", "r-2", "r-3"}));
    for (const char* id : {"r-1", "r-2", "c-0", "c-1"})
        EXPECT_TRUE(fresh->isDeletedMessageID(id)) << id;
    // The user is told where the file went.
    foundation::RunLoop::main().runUntilIdle();
    fresh->resetDb();
    store.reset();
    IMDBAction::setSharedServices(nullptr);
}

// A store over a file it did not make answers reads and the main thread's
// writes at once while its check reads the whole file on a thread of its
// own; a write from another thread (the engine's) waits until the file is
// known sound, and one the check finds damaged takes nothing.
TEST_F(Restart, WritesWaitForTheChecksVerdictWhileReadsGoOn) {
    ASSERT_EQ(storeChat("p1", "m0", dateAt(1)), 0);
    store->dbQueue().close();
    store.reset();
    for (const bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "sound" : "damaged");
        const std::string name = sound ? "IM_tester.db" : "IM_bad.db";
        if (!sound)
            ASSERT_NO_FATAL_FAILURE(writeOldHistory(name, 24));
        if (!sound)
            damageMarkedPages(pathOf(name));
        // Held until the end of the case whatever happens in between.
        store::HeldCheck hold;
        foundation::RunLoop::main().bindToCurrentThread();
        store = open(name);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->dbQueue().checking());
        EXPECT_EQ(store->getMessageList().size(), 1u);
        // The user's own writes on the main thread do not wait for it.
        EXPECT_EQ(storeChat("p4", "mine", dateAt(3)), 0);
        EXPECT_TRUE(store->dbQueue().checking());
        std::atomic<int> written{-1};
        std::thread writer([&] { written = storeChat("p2", "w", dateAt(2)); });
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return store->dbQueue().waitingForCheck() > 0; }));
        EXPECT_EQ(written.load(), -1);
        EXPECT_EQ(store->getAllInfoByMode("chat", "p2").size(), 0u);
        hold.release();
        writer.join();
        EXPECT_EQ(store->dbQueue().waitUntilChecked(), sound);
        EXPECT_EQ(written.load(), sound ? 0 : 1);
        EXPECT_EQ(store->getAllInfoByMode("chat", "p2").size(), sound ? 1u : 0u);
        store->dbQueue().close();
        store.reset();
    }
}

namespace {

// The files beside a store as the app left them at this moment: what a kill
// would leave, written back once the store has closed.
std::map<std::string, std::string> filesAsNow(const std::filesystem::path& file) {
    std::map<std::string, std::string> files;
    for (const char* suffix : {"", "-wal", "-shm"})
        files[suffix] = readAll(file.string() + suffix);
    return files;
}

void putBack(const std::filesystem::path& file, const std::map<std::string, std::string>& files) {
    for (const auto& [suffix, bytes] : files)
        std::ofstream(file.string() + suffix, std::ios::binary) << bytes;
}

}  // namespace

// A kill amid a burst leaves the burst in the log; a frame in the log's
// middle is then damaged, with frames of the same log that check after it.
// SQLite would take the bad frame for the log's end and lose every message
// after it without a word. The pair goes aside as it was found, the user is
// told, and the new store holds every message the burst stored.
TEST_F(Restart, ALogDamagedInItsMiddleIsSetAsideAndLosesNoMessage) {
    foundation::ScopedVirtualClock clock;
    foundation::RunLoop::main().bindToCurrentThread();
    const auto prompts = std::make_shared<RecordingUserPrompts>();
    env.app().setUserPrompts(prompts);
    IMDBAction::setSharedServices(services);
    const auto file = pathOf("IM_burst.db");
    ASSERT_NO_FATAL_FAILURE(writeOldHistory("IM_burst.db", 0));
    env.defaults().set(kUserNameKey, "burst");

    store = IMDBAction::instance();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->dbQueue().waitUntilChecked());
    constexpr int kBurst = 60;
    for (int i = 0; i < kBurst; ++i)
        ASSERT_EQ(storeChat("p" + std::to_string(i % 7), "burst" + std::to_string(i),
                            dateAt(3000 + i)),
                  0);
    auto found = filesAsNow(file);
    IMDBAction::closeShared();
    store.reset();
    // No log is left by a close.
    ASSERT_FALSE(std::filesystem::exists(file.string() + "-wal"));
    putBack(file, found);

    // 2,048 bytes inside a frame in the log's middle.
    constexpr std::size_t kFrame = 24 + 4096;
    const std::size_t frames = (found["-wal"].size() - 32) / kFrame;
    ASSERT_GT(frames, 20u);
    {
        std::fstream out(file.string() + "-wal", std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(32 + frames / 2 * kFrame + 24 + 1000));
        out << std::string(2048, '\x5c');
    }
    found = filesAsNow(file);
    const auto alertsBefore = prompts->alerts().size();

    auto fresh = IMDBAction::instance();
    ASSERT_TRUE(fresh);
    store = fresh;
    ASSERT_TRUE(fresh->dbQueue().waitUntilChecked());
    EXPECT_FALSE(fresh->dbQueue().damaged());
    std::set<std::string> kept;
    for (int p = 0; p < 7; ++p)
        for (const auto& message : fresh->getAllInfoByMode("chat", "p" + std::to_string(p)))
            kept.insert(message.mMessageID.value_or(""));
    for (int i = 0; i < kBurst; ++i)
        EXPECT_TRUE(kept.count("burst" + std::to_string(i))) << "burst" << i;
    // The older history, and the nine messages of the burst to p1.
    EXPECT_EQ(fresh->getAllInfoByMode("chat", "p1").size(), 1209u);

    const std::string stamp = foundation::formatDate(foundation::Date::now(), "yyyyMMdd-HHmmss");
    const auto aside = pathOf("IM_burst-damaged-" + stamp + ".db");
    ASSERT_TRUE(std::filesystem::exists(aside));
    for (const auto& [suffix, bytes] : found)
        EXPECT_TRUE(readAll(aside.string() + suffix) == bytes) << "IM_burst.db" << suffix << " changed";
    // The copy the carry read is gone.
    EXPECT_FALSE(std::filesystem::exists(aside.string() + ".carry"));
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(prompts->alerts().size(), alertsBefore + 1);
    fresh->resetDb();
    store.reset();
    IMDBAction::setSharedServices(nullptr);
}

// A check that cannot read the file now (an I/O error, no memory) is not
// damage: nothing is set aside, the engine's blocks wait while it is tried
// again, and the user is told once when it goes on failing.
TEST_F(Restart, ACheckThatFailsForAnotherReasonSetsNothingAside) {
    foundation::RunLoop::main().bindToCurrentThread();
    env.app().setUserPrompts(std::make_shared<RecordingUserPrompts>());
    const auto prompts = std::dynamic_pointer_cast<RecordingUserPrompts>(env.app().userPrompts());
    IMDBAction::setSharedServices(services);
    struct Case {
        const char* user;
        int code;
        int failures;
        bool told;
    };
    const Case cases[] = {
        {"ioerr", 10 /* SQLITE_IOERR */, 2, false},
        {"nomem", 7 /* SQLITE_NOMEM */, 2, false},
        {"lasting", 10 | (1 << 8) /* SQLITE_IOERR_READ */, 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const std::string name = std::string("IM_") + c.user + ".db";
        ASSERT_NO_FATAL_FAILURE(writeOldHistory(name, 0));
        env.defaults().set(kUserNameKey, c.user);
        auto failures = std::make_shared<std::atomic<int>>(0);
        store::DatabaseQueue::setCheckFaultForTesting([failures, c] {
            return failures->fetch_add(1) < c.failures ? c.code : 0;
        });
        const auto alertsBefore = prompts->alerts().size();
        store = IMDBAction::instance();
        ASSERT_TRUE(store);
        // The engine's store waits for the check.
        std::atomic<int> written{-1};
        std::thread engine([&] { written = storeChat("p2", "held", dateAt(9000)); });
        EXPECT_TRUE(store->dbQueue().waitUntilChecked());
        engine.join();
        store::DatabaseQueue::setCheckFaultForTesting(nullptr);
        EXPECT_GT(failures->load(), c.failures);
        EXPECT_EQ(written.load(), 0);
        EXPECT_FALSE(store->dbQueue().damaged());
        EXPECT_EQ(IMDBAction::instance(), store);
        EXPECT_EQ(store->getAllInfoByMode("chat", "p1").size(), 1200u);
        for (const auto& entry : std::filesystem::directory_iterator(env.documents()))
            EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos)
                << entry.path();
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(prompts->alerts().size(), alertsBefore + (c.told ? 1 : 0));
        IMDBAction::closeShared();
        store.reset();
    }
    IMDBAction::setSharedServices(nullptr);
}

namespace {

// How many rows of each message id the store holds.
std::map<std::string, int> messageRows(IMDBAction& store) {
    std::map<std::string, int> rows;
    store.dbQueue().inDatabase([&](store::Database& db) {
        db.forEachRow("select MessageID, count(*) from Message_Info_Table group by MessageID", {},
                      [&](const store::Row& row) {
                          rows[row.string(0)] = static_cast<int>(row.int64(1));
                      });
    });
    return rows;
}

// Holds the background carry after its `batches`th batch until the app's
// exit asks it to end; ready once it got there.
std::future<void> holdCarryAt(int batches) {
    auto reached = std::make_shared<std::promise<void>>();
    IMDBAction::setCarryHookForTesting(
        [reached, batches, seen = 0](const std::function<bool()>& stopped) mutable {
            if (++seen != batches)
                return;
            reached->set_value();
            for (int i = 0; i < 120000 && !stopped(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    return reached->get_future();
}

std::int64_t owedCarries(IMDBAction& store) {
    std::int64_t owed = -1;
    store.dbQueue().inDatabase([&](store::Database& db) {
        owed = db.queryInt(std::string("select count(*) from ") + IMDBAction::kCarryTable)
                   .value_or(0);
    });
    return owed;
}

}  // namespace

// The app ends (its own orderly exit) while the messages of a damaged file
// are being carried: what was carried stays, and the next start goes on from
// where the carry stopped. Every row the damaged file reads is then in the
// new store once, exactly as after a carry nothing cut short, and a later
// start carries nothing again.
TEST_F(Restart, ACarryCutShortByTheAppsExitGoesOnAtTheNextStart) {
    foundation::ScopedVirtualClock clock;
    foundation::RunLoop::main().bindToCurrentThread();
    env.app().setUserPrompts(std::make_shared<RecordingUserPrompts>());
    IMDBAction::setSharedServices(services);
    IMDBAction::setCarryBatchForTesting(50);
    // The app's next start, in this process.
    const auto restart = [] {
        IMDBAction::closeForExit();
        IMDBAction::openAgainAfterExitForTesting();
        auto started = IMDBAction::instance();
        EXPECT_TRUE(started && started->dbQueue().waitUntilChecked());
        return started;
    };
    // The pages of the file damaged, or a frame in the middle of the log a
    // kill left (read from a copy of the pair).
    const auto damageFile = [&](const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(writeOldHistory(name, 24));
        ASSERT_GE(damageMarkedPages(pathOf(name)), 3);
    };
    const auto damageLog = [&](const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(writeOldHistory(name, 0));
        const auto file = pathOf(name);
        store = open(name);
        ASSERT_TRUE(store->dbQueue().waitUntilChecked());
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ(storeChat("p2", "burst" + std::to_string(i), dateAt(3000 + i)), 0);
        const auto found = filesAsNow(file);
        store->dbQueue().close();
        store.reset();
        putBack(file, found);
        constexpr std::size_t kFrame = 24 + 4096;
        const std::size_t frames = (found.at("-wal").size() - 32) / kFrame;
        ASSERT_GT(frames, 20u);
        std::fstream out(file.string() + "-wal", std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(32 + frames / 2 * kFrame + 24 + 1000));
        out << std::string(2048, '\x5c');
    };
    std::map<std::string, std::map<std::string, int>> kept;
    for (const bool logDamaged : {false, true})
    for (const bool cut : {false, true}) {
        const std::string user = std::string(logDamaged ? "log" : "file") + (cut ? "cut" : "whole");
        SCOPED_TRACE(user);
        const auto file = pathOf("IM_" + user + ".db");
        if (logDamaged)
            ASSERT_NO_FATAL_FAILURE(damageLog("IM_" + user + ".db"));
        else
            ASSERT_NO_FATAL_FAILURE(damageFile("IM_" + user + ".db"));
        env.defaults().set(kUserNameKey, user);
        std::future<void> reached;
        if (cut)
            reached = holdCarryAt(3);
        // A damaged log is found before the open; damaged pages by the check.
        auto fresh = IMDBAction::instance();
        ASSERT_TRUE(fresh);
        if (!logDamaged) {
            const auto damaged = fresh;
            EXPECT_FALSE(damaged->dbQueue().waitUntilChecked());
            fresh = IMDBAction::instance();
            ASSERT_TRUE(fresh);
            ASSERT_NE(fresh, damaged);
        }
        store = fresh;
        if (!cut)
            EXPECT_TRUE(fresh->dbQueue().waitUntilChecked());
        if (cut) {
            ASSERT_EQ(reached.wait_for(std::chrono::seconds(120)),
                      std::future_status::ready);
            IMDBAction::closeForExit();
            IMDBAction::setCarryHookForTesting(nullptr);
            // The exit left the carry owing most of the messages.
            {
                auto left = store::Database::open(file);
                ASSERT_TRUE(left.isOk());
                const auto rows =
                    (*left)->queryInt("select count(*) from Message_Info_Table").value_or(-1);
                EXPECT_GE(rows, 150);
                EXPECT_LT(rows, 1000);
                EXPECT_EQ((*left)->queryInt(std::string("select count(*) from ") +
                                            IMDBAction::kCarryTable),
                          1);
            }
            store = fresh = restart();
            ASSERT_TRUE(fresh);
        }
        EXPECT_EQ(owedCarries(*fresh), 0);
        kept[user] = messageRows(*fresh);
        for (const auto& [id, rows] : kept[user])
            EXPECT_EQ(rows, 1) << id;
        for (int i = 0; i < 1200; ++i) {
            if (logDamaged || i < 390 || i >= 434)
                EXPECT_TRUE(kept[user].count("old" + std::to_string(i))) << "old" << i;
        }
        if (logDamaged)
            EXPECT_EQ(kept[user].size(), 1260u);
        else
            EXPECT_LT(kept[user].size(), 1200u);
        // Nothing is carried twice.
        store = restart();
        ASSERT_TRUE(store);
        EXPECT_EQ(messageRows(*store), kept[user]);
        EXPECT_EQ(owedCarries(*store), 0);
        foundation::RunLoop::main().runUntilIdle();
        IMDBAction::closeForExit();
        IMDBAction::openAgainAfterExitForTesting();
        store.reset();
    }
    EXPECT_EQ(kept["filecut"], kept["filewhole"]);
    EXPECT_EQ(kept["logcut"], kept["logwhole"]);
    IMDBAction::setCarryBatchForTesting(0);
    IMDBAction::setSharedServices(nullptr);
}

// A store still taking an older damaged file's messages (the app ended
// amid the carry, and again amid its going on) is itself found damaged at
// the next start. What it still owed of the older file is not dropped: the
// newest store takes what the second file reads and then the rest of the
// first, each message once.
TEST_F(Restart, AStoreFoundDamagedAmidACarryHandsTheCarryOn) {
    foundation::ScopedVirtualClock clock;
    foundation::RunLoop::main().bindToCurrentThread();
    env.app().setUserPrompts(std::make_shared<RecordingUserPrompts>());
    IMDBAction::setSharedServices(services);
    IMDBAction::setCarryBatchForTesting(50);
    const auto file = pathOf("IM_twice.db");
    ASSERT_NO_FATAL_FAILURE(writeOldHistory("IM_twice.db", 24));
    ASSERT_GE(damageMarkedPages(file), 3);
    env.defaults().set(kUserNameKey, "twice");

    // The first file found damaged; the app ends amid its carry.
    auto reached = holdCarryAt(3);
    auto damaged = IMDBAction::instance();
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(damaged->dbQueue().waitUntilChecked());
    store = IMDBAction::instance();
    ASSERT_TRUE(store);
    ASSERT_NE(store, damaged);
    damaged.reset();
    ASSERT_EQ(reached.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    IMDBAction::closeForExit();
    store.reset();

    // The next start goes on with it and takes new messages meanwhile; the
    // app ends amid the carry again.
    IMDBAction::openAgainAfterExitForTesting();
    reached = holdCarryAt(1);
    store = IMDBAction::instance();
    ASSERT_TRUE(store);
    ASSERT_EQ(reached.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    // (The first new ones fill the page the carried messages end on, so the
    // damage below meets only this session's own.)
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(storeChat("p5", "new" + std::to_string(i), dateAt(5000 + i), "0", "1",
                            i < 24 ? std::string(300, 'n')
                                   : "OLD-PAGE-MARK" + std::string(900, 'n')),
                  0);
    EXPECT_EQ(owedCarries(*store), 1);
    IMDBAction::closeForExit();
    IMDBAction::setCarryHookForTesting(nullptr);
    store.reset();
    // The disk fails under the second file where the new messages lie.
    ASSERT_GE(damageMarkedPages(file), 3);

    IMDBAction::openAgainAfterExitForTesting();
    damaged = IMDBAction::instance();
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(damaged->dbQueue().waitUntilChecked());
    store = IMDBAction::instance();
    ASSERT_TRUE(store);
    ASSERT_NE(store, damaged);
    damaged.reset();
    ASSERT_TRUE(store->dbQueue().waitUntilChecked());
    EXPECT_EQ(owedCarries(*store), 0);
    const auto rows = messageRows(*store);
    for (const auto& [id, count] : rows)
        EXPECT_EQ(count, 1) << id;
    // Every message of the first file outside its damaged pages.
    for (int i = 0; i < 1200; ++i) {
        if (i < 390 || i >= 434)
            EXPECT_TRUE(rows.count("old" + std::to_string(i))) << "old" << i;
    }
    IMDBAction::closeForExit();
    IMDBAction::openAgainAfterExitForTesting();
    store.reset();
    IMDBAction::setCarryBatchForTesting(0);
    IMDBAction::setSharedServices(nullptr);
}
