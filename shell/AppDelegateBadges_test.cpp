#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "shell/testing/ShellTest.h"

namespace {

using shell::testing::ShellTest;

class Badges : public ShellTest {
  protected:
    // One conversation row with `look` unread.
    void conversation(const std::string& mode, const std::string& jid, const std::string& look) {
        ASSERT_EQ(store->insertMessageListandMode(mode, jid, "t", "s", "2024-01-01 10:00:00", look,
                                                  "1", "0"),
                  0);
    }
    std::string tabBadge(int index) {
        return app->getTabbarViewControllers()[index]->tabBarItem().badgeValue();
    }
    int icon() { return ui::Application::shared().iconBadgeNumber(); }
};

TEST_F(Badges, BadgeTextsStopAtNinetyNine) {
    EXPECT_EQ(AppDelegate::getBadgeNumStr(0), "0");
    EXPECT_EQ(AppDelegate::getBadgeNumStr(99), "99");
    EXPECT_EQ(AppDelegate::getBadgeNumStr(100), "99+");
}

TEST_F(Badges, TheInitialCountIsRecomputedFromTheStore) {
    // Rooms the user created count; one-to-one chats never do.
    conversation("room", "g_a_13800000001_0", "60");
    conversation("room", "g_b_13800000001_0", "40");
    conversation("room", "g_c_13900000000_0", "9");
    conversation("chat", "p1", "5");
    launchToTabBar();
    EXPECT_EQ(app->expertBadgeNum(), 100);
    EXPECT_EQ(app->allBadgeNum(), 100);
    EXPECT_EQ(tabBadge(1), "99+");
    EXPECT_EQ(icon(), 99);
    EXPECT_EQ(tabBadge(2), "");
}

TEST_F(Badges, AddAndReduceChooseTheCounterByPrefix) {
    launchToTabBar();
    app->changeBadgeMode("add", 2, std::string("p9"));
    app->changeBadgeMode("add", 3, std::string("dorva_0_7_1_0"));
    app->changeBadgeMode("add", 4, std::string("900_redpackets_"));
    app->changeBadgeMode("add", 5, std::string("900_redpackets_x"));
    settle();
    // Each list change recomputes from the store (nothing stored), then adds.
    EXPECT_EQ(tabBadge(1), "5");
    EXPECT_EQ(tabBadge(3), "3");
    EXPECT_EQ(tabBadge(4), "4");
    EXPECT_EQ(app->shortProcessBadgeNum(), 3);

    app->changeBadgeMode("reduce", 5, std::string("dorva_5_1"));
    settle();
    // Below zero: no badge on the tab, 0 on the icon.
    EXPECT_EQ(app->shortProcessBadgeNum(), -2);
    EXPECT_EQ(tabBadge(3), "");
}

TEST_F(Badges, AQuestionRoomReduceTakesNothingFromAChatRow) {
    conversation("chat", "dorva_1_q", "5");
    conversation("room", "dorva_1_r", "5");
    launchToTabBar();
    const auto before = app->questionBadgeNum();
    app->changeBadgeMode("reduce", 5, std::string("dorva_1_q"));
    settle();
    EXPECT_EQ(app->questionBadgeNum(), before);
    app->changeBadgeMode("reduce", 5, std::string("dorva_1_r"));
    settle();
    EXPECT_EQ(app->questionBadgeNum(), before - 5);
}

TEST_F(Badges, ANegativeTotalShowsZeroOnTheIcon) {
    conversation("room", "g_r_13800000001_0", "2");
    launchToTabBar();
    app->changeBadgeMode("reduce", 5, std::string("g_r_13800000001_0"));
    settle();
    EXPECT_EQ(app->allBadgeNum(), -3);
    EXPECT_EQ(icon(), 0);
    EXPECT_EQ(tabBadge(1), "");
}

// An expert's question room, as the engine takes a question's messages in:
// the count added first, then the row written with it. The room is the
// asker's; the tab counts it all the same, as the question tab lists it.
TEST_F(Badges, TheQuestionTabCountsWhatTheQuestionListHolds) {
    launchToTabBar();
    const std::string room = "dorva_1_13800000003_17";
    const foundation::Json question = {{"bizid", "17"}, {"qno", "Q17"}, {"state", "1"}};
    auto arrive = [&](const std::string& id, const std::string& date) {
        app->changeBadgeMode("add", 1, room);
        ASSERT_EQ(store->TDReceivedIMToDBandMode(
                      std::string("room"), room, std::string("13800000003"), id,
                      std::string("打印机坏了"), std::string("0"), date, std::string("1"),
                      std::string("0"), std::string("1"), std::string(""), std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, question),
                  0);
    };
    arrive("q1", "2024-01-01 10:00:00");
    arrive("q2", "2024-01-01 10:00:05");
    settle();
    int listed = 0;
    for (const auto& list : store->TDGetQuestMessageList())
        for (const auto& row : list)
            listed += std::stoi(row.mLook.value_or("0"));
    ASSERT_EQ(listed, 2);
    EXPECT_EQ(tabBadge(2), "2");
    EXPECT_EQ(icon(), 2);

    // Rows written without a count (a history sync's) show at the post
    // that announces them, on the tab and in the icon's total.
    ASSERT_EQ(store->TDUpdateMEssageListForPhoneId(room, std::string("17"), std::string("5")), 0);
    center.post("IMSynMessageReloadData");
    settle();
    EXPECT_EQ(tabBadge(2), "5");
    EXPECT_EQ(icon(), 5);
}

TEST_F(Badges, ChangesFromAnotherThreadReachTheTabBarOnTheMainQueue) {
    launchToTabBar();
    std::thread engineQueue([&] { app->changeBadgeMode("add", 1, std::string("p1")); });
    engineQueue.join();
    EXPECT_EQ(tabBadge(1), "");
    settle();
    EXPECT_EQ(tabBadge(1), "1");
}

}  // namespace
