#include <gtest/gtest.h>

#include "store/messages/testing/MessageStoreTest.h"

namespace {

using Notices = MessageStoreTest;

TEST_F(Notices, LoadedMarkIsOnePerConversation) {
    EXPECT_EQ(store->TDCountOfLoadedAllRoom("r1", "1"), 0);
    EXPECT_EQ(store->TDInsertIntoLoadAllTableJID("r1", "1"), 0);
    EXPECT_EQ(store->TDCountOfLoadedAllRoom("r1", "1"), 1);
    EXPECT_EQ(store->TDCountOfLoadedAllRoom("r1", "2"), 0);
    EXPECT_EQ(store->TDInsertIntoLoadAllTableJID("r1", "2"), 1);
    EXPECT_EQ(store->TDDeleteLoadAllTableJID("r1", "1"), 0);
    EXPECT_EQ(store->TDCountOfLoadedAllRoom("r1", "1"), 0);
}

TEST_F(Notices, UnreadNoticesCountByTypeUntilMarkedRead) {
    EXPECT_EQ(store->get900ChatTotalLookValues("900_redpackets_", "1"), 0);
    ASSERT_EQ(store->saveRedPacketsInfo("n1", "1", "g1", "b1", "", "t", "0"), 0);
    ASSERT_EQ(store->saveRedPacketsInfo("n2", "1", "g2", "b2", "", "t", "0"), 0);
    ASSERT_EQ(store->saveRedPacketsInfo("n3", "3", "900_invite_", "", "join", "", "0"), 0);
    EXPECT_EQ(store->get900ChatTotalLookValues("900_redpackets_", "1"), 2);
    EXPECT_EQ(store->get900ChatTotalLookValues("anything", "1"), 2);
    EXPECT_EQ(store->updateRedPacketsInfo("1", "1"), 0);
    EXPECT_EQ(store->get900ChatTotalLookValues("900_redpackets_", "1"), 0);
    EXPECT_EQ(store->get900ChatTotalLookValues("900_invite_", "3"), 1);

    EXPECT_FALSE(store->chooseSaveRedPacketsInfo("n3"));
    EXPECT_TRUE(store->chooseSaveRedPacketsInfo("n4"));
}

TEST_F(Notices, DeleteTakesTheMessageIdFirstAndTheTypeSecond) {
    ASSERT_EQ(store->saveRedPacketsInfo("n1", "1", "g1", "b1", "", "t", "0"), 0);
    ASSERT_EQ(store->saveRedPacketsInfo("n2", "1", "g2", "b2", "", "t", "0"), 0);
    EXPECT_EQ(store->deleteRedPacketsInfo("n1", "3"), 0);  // wrong type: nothing goes
    EXPECT_FALSE(store->chooseSaveRedPacketsInfo("n1"));
    EXPECT_EQ(store->deleteRedPacketsInfo("n1", "1"), 0);
    EXPECT_TRUE(store->chooseSaveRedPacketsInfo("n1"));
    EXPECT_FALSE(store->chooseSaveRedPacketsInfo("n2"));
}

}  // namespace
