#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "store/messages/testing/MessageStoreTest.h"

namespace {

class Unread : public MessageStoreTest {
  protected:
    void row(const std::string& mode, const std::string& jid, const std::string& look,
             const store::Text& bizid = std::nullopt) {
        ASSERT_EQ(store->insertMessageListandMode(mode, jid, "t", "s", dateAt(1), look, "1", "0"),
                  0);
        if (bizid) {
            store->dbQueue().inDatabase([&](store::Database& db) {
                db.execute("update Message_List_Table set TDbizid = ? where JID = ?", {bizid, jid});
            });
        }
    }
    struct Sums {
        std::int64_t all, list, question, shortPro, notice, tdQuestion, ict, item, itemAll;
        bool operator==(const Sums&) const = default;
    };
    Sums sums() {
        return {store->getAllMsgTotalLookValues(),     store->getMsgListTotalLookValues(),
                store->getQueMsgTotalLookValues(),     store->getShortProMsgTotalLookValues(),
                store->getTDNoticeTotalLookValues(),   store->getTDQueMsgTotalLookValues(),
                store->getAllICTMessageLookValues(),   store->getAllBusinessItemLookValues(),
                store->getBusinessItemAllUnLookCount()};
    }
};

TEST_F(Unread, EmptyTableSumsToZero) {
    EXPECT_TRUE(sums() == (Sums{0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Unread, EachSumCountsItsKindOfConversation) {
    const std::string own = std::string("_") + kMobile + "_0";
    row("chat", "p1", "5");                           // one-to-one: in no owner sum
    row("room", "grp_a" + own, "4");                  // own plain room
    row("room", "grp_b_13999999999_0", "7");          // someone else's room
    row("room", "dorva_1" + own, "2", "Q1");          // own question room
    row("room", "dorva_1_13999999999_0", "6", "Q2");  // another user's question room
    row("room", "dorva_1" + own + "_4_9", "5", "Q3");     // own, as the server names it
    row("room", "dorva_1_13999999999_0_4_9", "1", "Q4");  // another's, as an expert sees it
    const std::string earlier = std::string("dorva_1_") + kMobile + "_9";
    row("room", earlier, "4", "Q5");                  // an earlier shape: nobody's own
    row("room", "dorva_0" + own, "3");                // own short-process room
    row("room", "dorva_t1_900", "3");                 // the notice room
    row("room", "dorva_5_p", "8");                    // project room
    row("room", "dorva_7_i", "9");                    // business-item room
    row("gs", "dorva_7_g", "1");                      // business-item JID of another mode
    row("room", "short_room", "11");                  // fewer than four parts
    row("room", "dorva_x_y" + own, "0");              // read

    const Sums s = sums();
    EXPECT_EQ(s.all, 4 + 2 + 5 + 3 + 3);
    EXPECT_EQ(s.list, 4);
    EXPECT_EQ(s.question, 2 + 5);
    EXPECT_EQ(s.shortPro, 3);
    EXPECT_EQ(s.notice, 3);
    EXPECT_EQ(s.tdQuestion, 2 + 6 + 5 + 1 + 4);
    EXPECT_EQ(s.ict, 8);
    EXPECT_EQ(s.item, 9);
    EXPECT_EQ(s.itemAll, 9 + 1);
    // Home's message area: every conversation but the notice room.
    EXPECT_EQ(store->getTotalLookValuesButNotices(),
              5 + 4 + 7 + 2 + 6 + 5 + 1 + 4 + 3 + 8 + 9 + 1 + 11);
    EXPECT_EQ(store->getTotalLookValuesButNotices(),
              store->getTotalLookValues() - store->getTDNoticeTotalLookValues());
}

// Messages stored while home counts (the engine stores on its own thread):
// the count is of one moment, never the total of one and the notices of the
// next.
TEST_F(Unread, TheCountBesideTheNoticesIsOfOneMoment) {
    row("chat", "p1", "3");
    std::atomic<bool> done{false};
    std::thread notices([&] {
        for (int i = 0; !done; ++i)
            store->setTDNoticeTotalLookValues(i % 2 ? 50 : 0);
    });
    int other = 0;
    for (int i = 0; i < 2000; ++i) {
        const int counted = store->getTotalLookValuesButNotices();
        if (counted != 3)
            ++other;
    }
    done = true;
    notices.join();
    EXPECT_EQ(other, 0);
}

TEST_F(Unread, TheNoticeRoomHoldsTheCountItIsGiven) {
    ASSERT_EQ(store->setTDNoticeTotalLookValues(0), 0);
    EXPECT_FALSE(store->isHaveJIDInListTable("dorva_t1_900"));  // nothing unread, no row

    struct Step {
        int given, counted;
    } steps[] = {{4, 4}, {5, 5}, {1, 1}, {0, 0}, {-3, 0}, {100, 100}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.given);
        ASSERT_EQ(store->setTDNoticeTotalLookValues(step.given), 0);
        EXPECT_EQ(store->getTDNoticeTotalLookValues(), step.counted);
        EXPECT_EQ(store->getAllMsgTotalLookValues(), step.counted);
        EXPECT_EQ(store->getTotalLookValues(), step.counted);  // one row, updated in place
    }
    // Not a conversation the list shows.
    EXPECT_TRUE(store->getMessageListByIsDorva(false).empty());
    EXPECT_EQ(store->getMsgListTotalLookValues(), 0);
}

TEST_F(Unread, NonNumericLookAddsNothing) {
    row("room", std::string("grp_a_") + kMobile + "_0", "many");
    row("room", std::string("grp_b_") + kMobile + "_0", "");
    EXPECT_EQ(store->getAllMsgTotalLookValues(), 0);
    EXPECT_EQ(store->getTotalLookValues(), 0);
}

TEST_F(Unread, OtherRoleTypesCountRoomsOfOthers) {
    services->roleType = "1";
    row("room", "grp_b_13999999999_0", "7");
    row("room", std::string("grp_a_") + kMobile + "_0", "4");
    row("room", "dorva_1_short", "2");
    EXPECT_EQ(store->getAllMsgTotalLookValues(), 7 + 2);
}

}  // namespace
