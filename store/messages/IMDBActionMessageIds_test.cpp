/*
 * Checks how the store keeps message IDs per room and how it recognises, lists and clears messages
 * that mention the user. The ID tests write through the single and bulk inserts, then read back
 * through the per-room getter and raw SQL. The mention tests set the user's display name before
 * they store a room message, because storing is the step that decides whether the text is a
 * mention. Raw SQL also plants rows and a trigger behind the store's back, to show what it
 * remembers and how it reports a failed delete.
 */
#include <gtest/gtest.h>

#include <functional>

#include "store/messages/testing/MessageStoreTest.h"

namespace {

using MessageIds = MessageStoreTest;

TEST_F(MessageIds, KnownRoomIdsUntilTheRoomGoes) {
    ASSERT_EQ(store->insertnewMode("room", "r1", kMobile, "m1", "kovara", "kovara", "kovara"), 0);
    EXPECT_TRUE(store->isHaveIDInTable5("m1"));
    EXPECT_EQ(store->getAllMessageIDByJidInTable5("r1"), std::vector<std::string>{"m1"});
    EXPECT_EQ(store->deleteAllIDByRoomJid("r1"), 0);
    EXPECT_FALSE(store->isHaveIDInTable5("m1"));
}

TEST_F(MessageIds, BulkIdsCopyTheRecentRoomIds) {
    // An empty array counts as success, not as an error.
    EXPECT_EQ(store->insertAllIDByarray(foundation::Json::array()), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(storeRoom("r1", "139", "m" + std::to_string(i), dateAt(i)), 0);
    // The array returned by getAllMessageIDByRoomJid is passed on unchanged, so the keys it writes
    // must stay the ones this insert reads.
    EXPECT_EQ(store->insertAllIDByarray(store->getAllMessageIDByRoomJid("r1")), 0);
    EXPECT_EQ(store->getAllMessageIDByJidInTable5("r1").size(), 3u);
    // The entries carry just mode, room, phone and message ID, so the Spare_3 value does not come
    // from them.
    EXPECT_EQ(text("select Spare_3 from Message_ID_Table limit 1"), "kovara");
}

TEST_F(MessageIds, BulkIdsOfMessageRowsAreRecordedAsTheRowsName) {
    std::vector<IMDBAction::MessageRow> rows(2);
    rows[0].mode = rows[1].mode = "room";
    rows[0].roomJid = rows[1].roomJid = "r1";
    rows[0].phoneJid = "139";
    rows[1].phoneJid = kMobile;
    rows[0].id = "m1";
    rows[1].id = "m2";
    // Starts as a failure, so the assertion below also catches a block that did not run.
    int result = 1;
    store->dbQueue().inDatabase(
        [&](store::Database& db) { result = store->insertAllIDByarray(rows, db); });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(store->getAllMessageIDByJidInTable5("r1"), (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(text("select PhoneJID from Message_ID_Table where MegID='m1'"), "139");
    EXPECT_EQ(text("select Spare_1 from Message_ID_Table where MegID='m2'"), "kovara");
}

TEST_F(MessageIds, MentionNeedsTheAtSignAndTheUsersName) {
    struct Case {
        const char* name;  // display name of the user; null: none known
        const char* body;
        bool mention;
    };
    // The match respects case, so "@wang" does not mention "Wang". With no name known, the number
    // after the at sign counts instead, and a name in the text means nothing.
    const Case cases[] = {
        {"Wang", "hello @Wang", true},   {"Wang", "hello Wang", false},
        {"Wang", "hello @wang", false},  {nullptr, "call @13800000001 now", true},
        {nullptr, "hello @Wang", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Drops the name of the previous case; otherwise the cases with a null name would still
        // find "Wang".
        services->names.clear();
        if (c.name)
            services->names[kMobile] = c.name;
        // A room for each case keeps the counts apart: the first case stores message "mr0" in room
        // "r0".
        const std::string room = "r" + std::to_string(n++);
        ASSERT_EQ(storeRoom(room, "139", "m" + room, dateAt(n), "1", c.body), 0);
        EXPECT_EQ(store->getAllMentionSelfByRoomJID(room).size(), c.mention ? 1u : 0u) << c.body;
    }
}

TEST_F(MessageIds, OwnMessageCanMentionTheUserAndMentionsGoByRoom) {
    services->names[kMobile] = "Wang";
    ASSERT_EQ(storeRoom("r1", kMobile, "m1", dateAt(1), "0", "note to @Wang"), 0);
    const auto mentions = store->getAllMentionSelfByRoomJID("r1");
    ASSERT_EQ(mentions.size(), 1u);
    EXPECT_EQ(mentions[0]["PhoneJID"], kMobile);
    EXPECT_EQ(mentions[0]["Date"], dateAt(1));
    EXPECT_EQ(store->deleteMentionMessageByRoomJID("r1"), 0);
    // Deleting again finds no mention left and still reports success.
    EXPECT_EQ(store->deleteMentionMessageByRoomJID("r1"), 0);
    EXPECT_TRUE(store->getAllMentionSelfByRoomJID("r1").empty());
}

TEST_F(MessageIds, LeavingARoomDeletesItsMentionsOnly) {
    services->names[kMobile] = "Wang";
    ASSERT_EQ(storeRoom("r1", "139", "m1", dateAt(1), "1", "@Wang one"), 0);
    ASSERT_EQ(storeRoom("r1", "139", "m2", dateAt(2), "1", "@Wang two"), 0);
    ASSERT_EQ(storeRoom("r2", "139", "m3", dateAt(3), "1", "@Wang three"), 0);
    EXPECT_EQ(store->deleteMentionMessageByRoomJID("r1"), 0);
    EXPECT_TRUE(store->getAllMentionSelfByRoomJID("r1").empty());
    EXPECT_EQ(store->getAllMentionSelfByRoomJID("r2").size(), 1u);
    // A delete that fails is said; a room without mentions has none to fail.
    exec("create temp trigger refuse before delete on Message_MentionSelf_Info_Table begin "
         "select raise(abort, 'refused'); end;");
    EXPECT_EQ(store->deleteMentionMessageByRoomJID("r1"), 0);
    // r2 still holds the mention from m3, so the trigger aborts this delete. The row must then
    // still be readable, which the next check confirms.
    EXPECT_EQ(store->deleteMentionMessageByRoomJID("r2"), 1);
    EXPECT_EQ(store->getAllMentionSelfByRoomJID("r2").size(), 1u);
}

// Opening and leaving a room read and clear its mentions. A room seen to
// have none, by either, is not asked again (a row written past the store
// is not seen), until the store itself records a mention there.
TEST_F(MessageIds, ARoomSeenWithoutMentionsIsNotReadAgainUntilOneIsStored) {
    services->names[kMobile] = "Wang";
    struct Case {
        const char* room;
        // Sees that the room has no mention.
        std::function<void(const std::string&)> seeNone;
    };
    const Case cases[] = {
        {"r1", [&](const std::string& r) { EXPECT_TRUE(store->getAllMentionSelfByRoomJID(r).empty()); }},
        {"r2", [&](const std::string& r) { EXPECT_EQ(store->deleteMentionMessageByRoomJID(r), 0); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        const std::string room = c.room;
        ASSERT_EQ(storeRoom(room, "139", "m" + std::to_string(++n), dateAt(n), "1", "no mention"), 0);
        c.seeNone(room);
        // This row bypasses the store. The two checks after it pass only if the store answers from
        // what it remembers about the room, since a fresh query would find the row.
        exec("insert into Message_MentionSelf_Info_Table(Mode, RoomJID, MessageID) values('room', '" +
             room + "', 'x')");
        EXPECT_TRUE(store->getAllMentionSelfByRoomJID(room).empty());
        EXPECT_EQ(store->deleteMentionMessageByRoomJID(room), 0);
        // Takes the planted row out again, so that the count of 1 below is the store's own
        // mention.
        exec("delete from Message_MentionSelf_Info_Table where MessageID = 'x'");
        // The store's own mention is seen, and leaving clears it.
        ASSERT_EQ(storeRoom(room, "139", "m" + std::to_string(++n), dateAt(n), "1", "@Wang look"), 0);
        EXPECT_EQ(store->getAllMentionSelfByRoomJID(room).size(), 1u);
        EXPECT_EQ(store->deleteMentionMessageByRoomJID(room), 0);
        // Counts over the whole table, so a row left behind under another room would show as well.
        EXPECT_EQ(count("select count(*) from Message_MentionSelf_Info_Table"), 0);
    }
    // A room never seen is asked for itself.
    exec("insert into Message_MentionSelf_Info_Table(Mode, RoomJID, MessageID) values('room', 'r9', 'y')");
    EXPECT_EQ(store->getAllMentionSelfByRoomJID("r9").size(), 1u);
}

}  // namespace
