/*
 * Exercises the favourites table and the cleaning by date through the store the fixture provides.
 * The first test saves, lists, renames and deletes favourites; the other two place messages on
 * both sides of midnight at the start of 2016-05-01, clean with that day as the cutoff and look at
 * what is left. Between them they hold that a favourite outlives the message it was saved from,
 * and that a room which lost no rows is not marked as loaded.
 */
#include <gtest/gtest.h>

#include "store/messages/testing/MessageStoreTest.h"

namespace {

using Favourites = MessageStoreTest;

TEST_F(Favourites, SavedTwiceListedTwiceNewestFirst) {
    auto save = [&](const char* id, const std::string& date) {
        return store->insertMessageCollectInfoAndMode("chat", "XMPP_MODE_IS_CHAT", "p1", id, "b",
                                                      "1", date, "2", "1", "0", "big", "small",
                                                      "bn", "sn", "a", "b", "c");
    };
    ASSERT_EQ(save("m1", dateAt(1)), 0);
    ASSERT_EQ(save("m1", dateAt(1)), 0);
    ASSERT_EQ(save("m2", dateAt(5)), 0);
    const auto list = store->getMessageCollectInfoList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].mMessageID, "m2");
    EXPECT_EQ(list[0].mBigImaggOrRecordName, "bn");
    // The list's select leaves Mode out, so the saved "chat" does not come back.
    EXPECT_FALSE(list[0].mMode);
    EXPECT_TRUE(store->isHaveMessageIDInTable6("m1"));

    EXPECT_EQ(store->changeBigPicName6(std::nullopt, "m1"), 1);
    EXPECT_EQ(store->changeBigPicName6("local.jpg", "m2"), 0);
    EXPECT_EQ(store->getMessageCollectInfoList()[0].mBigImaggOrRecordName, "local.jpg");
    // One call takes both copies of m1, which is why the next lookup finds none.
    EXPECT_EQ(store->deleteOnlyMessageCollectInfoTableByMessageID("m1"), 0);
    EXPECT_FALSE(store->isHaveMessageIDInTable6("m1"));
}

TEST_F(Favourites, PruningByDayKeepsThatDayAndTheFavourites) {
    EXPECT_EQ(store->countMessageInfoTable(), 0);
    ASSERT_EQ(storeChat("p1", "old", "2016-04-30 23:59:59"), 0);
    ASSERT_EQ(storeChat("901", "notice", "2016-04-01 08:00:00"), 0);
    ASSERT_EQ(storeChat("p1", "new", "2016-05-01 00:00:00"), 0);
    ASSERT_EQ(store->insertMessageCollectInfoAndMode("chat", "X", "p1", "old", "b", "1",
                                                     "2016-04-30 23:59:59", "1", "2", "0", "k", "k",
                                                     "k", "k", "", "", ""),
              0);
    // Both refusals come while all three rows are stored; the count after the real cleaning is 1
    // because old and notice go and new stays.
    EXPECT_EQ(store->delMsgByDate(std::nullopt), 1);
    EXPECT_EQ(store->delMsgByDate(""), 1);
    EXPECT_EQ(store->delMsgByDate("2016-05-01"), 0);
    EXPECT_EQ(store->countMessageInfoTable(), 1);
    EXPECT_EQ(store->GetOneMessageInfoByID("new").mStyle, "1");
    EXPECT_TRUE(store->isHaveMessageIDInTable6("old"));
}

// A room that lost old rows to the cleaning is not fetched again to restore
// them; a room the cleaning did not touch keeps asking.
TEST_F(Favourites, PruningMarksTheRoomsItTouchedAsLoaded) {
    ASSERT_EQ(storeRoom("r_old", "p1", "o1", "2016-04-30 23:59:59"), 0);
    ASSERT_EQ(storeRoom("r_new", "p1", "n1", "2016-05-01 00:00:00"), 0);
    // Marked before the cleaning, which then meets an existing mark: the count must stay 1 and the
    // cleaning must still succeed.
    ASSERT_EQ(store->TDInsertIntoLoadAllTableJID("r_done", "1"), 0);
    ASSERT_EQ(storeRoom("r_done", "p1", "d1", "2016-04-01 00:00:00"), 0);
    ASSERT_EQ(store->delMsgByDate("2016-05-01"), 0);
    EXPECT_EQ(store->TDCountOfLoadedAllRoom("r_old", "1"), 1);
    EXPECT_EQ(store->TDCountOfLoadedAllRoom("r_done", "1"), 1);
    EXPECT_EQ(store->TDCountOfLoadedAllRoom("r_new", "1"), 0);
    EXPECT_EQ(store->countMessageInfoTable(), 1);
}

}  // namespace
