#include "store/messages/IMDBAction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "platform/foundation/testing/ExitRace.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace {

using Store = MessageStoreTest;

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
    };
    for (const Case& c : cases) {
        std::string plan;
        store->dbQueue().inDatabase([&](store::Database& db) {
            const std::string sql = std::string("explain query plan ") + c.sql;
            const auto onRow = [&](const store::Row& row) { plan += row.string(3) + "; "; };
            if (std::string_view(c.sql).find("limit") != std::string_view::npos)
                db.forEachRow(sql, {"p1", 0, 13}, onRow);
            else
                db.forEachRow(sql, {"p1"}, onRow);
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
