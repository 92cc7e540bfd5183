#include <gtest/gtest.h>

#include "store/messages/testing/MessageStoreTest.h"

namespace {

using Settings = MessageStoreTest;

TEST_F(Settings, ConversationWithoutRowReadsTheDefaults) {
    EXPECT_EQ(store->getAttPushByJid("p1"), "yes");
    EXPECT_EQ(store->getAttToneByJid("p1"), "yes");
    EXPECT_EQ(store->getAttSaveByJid("p1"), "no");
    EXPECT_EQ(store->getAttTopByJid("p1"), "no");
    EXPECT_EQ(store->getAllAttByJid("p1"), foundation::Json::object());
    // A setter does not create the row.
    EXPECT_EQ(store->setAttTopByJid("p1", "yes"), 0);
    EXPECT_EQ(store->getAttTopByJid("p1"), "no");
}

TEST_F(Settings, FlagsReadTheLastRowAndAnEmptyValueAsNone) {
    ASSERT_EQ(store->insertTable4NewMode("chat", "p1", "no", "no", "no", "yes", "x", "4", "k"), 0);
    EXPECT_EQ(store->getAttPushByJid("p1"), "no");
    EXPECT_EQ(store->getJidForAttTopIsYes(), std::vector<std::string>{"p1"});
    EXPECT_EQ(store->getJidForAttSpare2Is4(), std::vector<std::string>{"p1"});
    EXPECT_EQ(store->setAttSpare2ByJid("p1", "2"), 0);
    EXPECT_TRUE(store->getJidForAttSpare2Is4().empty());

    ASSERT_EQ(
        store->insertTable4NewMode("chat", "p1", "no", std::nullopt, "no", "no", "x", "k", "k"), 0);
    EXPECT_EQ(store->getAttPushByJid("p1"), std::nullopt);
}

TEST_F(Settings, SavedRoomsMustBeRoomsOfTheUser) {
    ASSERT_EQ(store->insertNewMember("r1", "member", kMobile, "owner"), 0);
    for (const char* room : {"r1", "r2"})
        ASSERT_EQ(
            store->insertTable4NewMode("room", room, "yes", "yes", "yes", "no", "x", "k", "k"), 0);
    ASSERT_EQ(store->insertTable4NewMode("chat", "p1", "no", "yes", "yes", "no", "x", "k", "k"), 0);
    EXPECT_EQ(store->getJidForAttSaveIsYes(), std::vector<std::string>{"r1"});
    EXPECT_EQ(store->getRoomNum(), 2);
    EXPECT_EQ(store->getAllJidInTable4(), (std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(store->deleteAttByRoomJid("r2"), 0);
    EXPECT_EQ(store->getRoomNum(), 1);
    EXPECT_EQ(store->clearTable4(), 0);
    EXPECT_FALSE(store->isHaveJIDInTable4("r1"));
}

TEST_F(Settings, RoomRecordsAreReadForRoomsOnly) {
    ASSERT_EQ(store->insertTable4NewMode("room", "r1", "yes", "yes", "yes", "no",
                                         "139_I_20260105103000_1.0", "k", "k"),
              0);
    ASSERT_EQ(store->insertTable4NewMode("room", "r2", "yes", "yes", "yes", "no", std::nullopt,
                                         "k", "k"),
              0);
    ASSERT_EQ(store->insertTable4NewMode("chat", "p1", "no", "yes", "yes", "no", "139_I_x", "k",
                                         "k"),
              0);
    EXPECT_EQ(store->getAllRoomRecordsInTable4(),
              (std::map<std::string, std::string>{{"r1", "139_I_20260105103000_1.0"}, {"r2", ""}}));
}

TEST_F(Settings, StoringKeepsTheNewestStatusOfAChat) {
    ASSERT_EQ(store->receivedIMToDBandMode("chat", std::string(kRoomJidOfChat), "p1", "m1", "x",
                                           "0", dateAt(1), "1", "1", "0", "0", "k", "k", "k", "k"),
              0);
    EXPECT_EQ(store->getAllAttByJid("p1")["kSpare2"], "0");
    ASSERT_EQ(store->setAttPushByJid("p1", "no"), 0);
    ASSERT_EQ(store->receivedIMToDBandMode("chat", std::string(kRoomJidOfChat), "p1", "m2", "x",
                                           "4", dateAt(2), "1", "1", "0", "0", "k", "k", "k", "k"),
              0);
    EXPECT_EQ(store->getJidForAttSpare2Is4(), std::vector<std::string>{"p1"});
    EXPECT_EQ(store->getAttPushByJid("p1"), "no");
    EXPECT_EQ(count("select count(*) from JID_Att_Table"), 1);
}

}  // namespace
