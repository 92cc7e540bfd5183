#include <gtest/gtest.h>

#include "store/messages/testing/MessageStoreTest.h"

namespace {

using Ids = IMDBAction::IdSet;

class DeletedIds : public MessageStoreTest {
  protected:
    // Two chats and two rooms, each with two plain rows; the project room
    // also holds a task row (a business row).
    void SetUp() override {
        MessageStoreTest::SetUp();
        ASSERT_EQ(storeChat("p1", "c1", dateAt(1)), 0);
        ASSERT_EQ(storeChat("p1", "c2", dateAt(2)), 0);
        ASSERT_EQ(storeChat("p2", "d1", dateAt(3)), 0);
        ASSERT_EQ(storeRoom("dorva_5_r", "p1", "r1", dateAt(4)), 0);
        ASSERT_EQ(storeRoom("dorva_5_r", "p2", "r2", dateAt(5)), 0);
        ASSERT_EQ(store->TDReceivedIMToDBandMode("room", "dorva_5_r", "p1", "task1", "task", "0",
                                                 dateAt(6), "1006", "2", "0", "0", "k", "k", "k",
                                                 "k", {{"bizid", "B"}, {"state", "1"}, {"qno", "Q1"}}),
                  0);
        ASSERT_EQ(storeRoom("other", "p1", "o1", dateAt(7)), 0);
    }
    // The same rows in a new file.
    void startAgain() {
        store.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(pathOf(std::string("IM_tester.db") + suffix));
        SetUp();
    }
    bool stored(const std::string& id) {
        return store->GetOneMessageInfoByID(id).mMessageID == id;
    }
};

// Every way the user deletes remembers the ids under the conversation they
// belonged to; rows of other conversations keep theirs unremembered.
TEST_F(DeletedIds, EveryDeleteRemembersItsIdsByConversation) {
    struct Case {
        const char* what;
        std::function<int(IMDBAction&)> remove;
        std::string conversation;
        Ids gone;
    };
    const std::vector<Case> cases = {
        {"one message", [](IMDBAction& s) { return s.deleteMessage("c1"); }, "p1", {"c1"}},
        {"several at once",
         [](IMDBAction& s) { return s.deleteMessages({"r1", "task1"}); },
         "dorva_5_r",
         {"r1", "task1"}},
        {"a chat from the list",
         [](IMDBAction& s) { return s.deleteContentByMode("chat", "p1"); },
         "p1",
         {"c1", "c2"}},
        {"a room from the list",
         [](IMDBAction& s) { return s.deleteContentByMode("room", "dorva_5_r"); },
         "dorva_5_r",
         {"r1", "r2", "task1"}},
        {"a question's rows",
         [](IMDBAction& s) { return s.TDDeleteContentByMode("room", "dorva_5_r", "B"); },
         "dorva_5_r",
         {"task1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAgain();
        ASSERT_EQ(c.remove(*store), 0);
        for (const auto& id : c.gone) {
            EXPECT_FALSE(stored(id)) << id;
            EXPECT_TRUE(store->isDeletedMessageID(id)) << id;
        }
        EXPECT_EQ(store->getDeletedMessageIDsByJid(c.conversation), c.gone);
        EXPECT_EQ(store->getAllDeletedMessageIDs(), c.gone);
        EXPECT_TRUE(stored("d1"));
        EXPECT_TRUE(stored("o1"));
        EXPECT_FALSE(store->isDeletedMessageID("o1"));
    }
}

// Deleting an id that has no row remembers nothing (there is no
// conversation to keep it for), and deleting twice keeps one entry.
TEST_F(DeletedIds, AbsentRowsAndRepeatedDeletesAddNothing) {
    ASSERT_EQ(store->deleteMessage("nope"), 0);
    EXPECT_FALSE(store->isDeletedMessageID("nope"));
    ASSERT_EQ(store->deleteMessage("d1"), 0);
    ASSERT_EQ(store->deleteMessage("d1"), 0);
    EXPECT_EQ(count("select count(*) from Message_Deleted_ID_Table"), 1);
    EXPECT_FALSE(store->isDeletedMessageID(""));
}

// A batch is one transaction: when the store cannot remember the ids, no
// row is deleted either.
TEST_F(DeletedIds, AFailedBatchDeletesNothing) {
    exec("create trigger refuse before insert on Message_Deleted_ID_Table when new.MessageID = "
         "'r2' begin select raise(abort, 'full'); end");
    EXPECT_NE(store->deleteMessages({"r1", "r2"}), 0);
    EXPECT_TRUE(stored("r1"));
    EXPECT_TRUE(stored("r2"));
    EXPECT_FALSE(store->isDeletedMessageID("r1"));
}

// The record survives the store being opened again, and a file made before
// the table gets it when it is opened, its rows kept.
TEST_F(DeletedIds, TheRecordLastsAndOlderFilesGetTheTable) {
    ASSERT_EQ(store->deleteMessage("c2"), 0);
    store.reset();
    store = open("IM_tester.db");
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->isDeletedMessageID("c2"));

    exec("drop table Message_Deleted_ID_Table");
    store.reset();
    store = open("IM_tester.db");
    ASSERT_TRUE(store);
    EXPECT_TRUE(stored("c1"));
    ASSERT_EQ(store->deleteMessage("c1"), 0);
    EXPECT_TRUE(store->isDeletedMessageID("c1"));
}

}  // namespace
