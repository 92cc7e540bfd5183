/*
 * Checks how favourite changes made on the phone are merged into a server list, when that list
 * needs building again, how often a pull refresh is accepted and which icon a level gets. The
 * merge tests record changes under a mobile, merge as user "me", then ask which changes are still
 * pending. State lives in one process-wide object, so the fixture resets it around each of its
 * tests and drives time with a virtual clock.
 */
#include "experts/SingletonSharedData.h"

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"

namespace experts {
namespace {

using foundation::Json;

class Favourites : public ::testing::Test {
  protected:
    SingletonSharedData& shared = SingletonSharedData::instance();
    std::shared_ptr<foundation::VirtualClock> clock = std::make_shared<foundation::VirtualClock>();
    void SetUp() override {
        foundation::Clock::setCurrent(clock);
        shared.reset();
    }
    void TearDown() override {
        shared.reset();
        foundation::Clock::setCurrent(nullptr);
    }
    // Wraps the rows as a server answer, merges them as user "me" and keeps just the mobiles, in
    // merged order.
    std::vector<std::string> merge(const Json& constacts) {
        std::vector<std::string> mobiles;
        for (const Json& row : shared.mergeFavourites({{"constacts", constacts}}, "me",
                                                      [](const std::string& m) { return "n" + m; }))
            mobiles.push_back(row["mobile"]);
        return mobiles;
    }
    using M = std::vector<std::string>;
};

TEST_F(Favourites, ServerListLessPendingRemovalsThenPendingAdditions) {
    shared.addFavoriteExpert("e3", "me", Json{{"mobile", "e3"}, {"ICR", "2"}});
    shared.addFavoriteExpert("e9", "other", "e9");  // another user's change
    shared.removeFavoriteExpert("e2", "me");
    // Four entry shapes: an object with a staff id, a bare mobile, the user's own mobile and an
    // object with no usable id. The last two yield no row.
    const Json server = Json::array({Json{{"CONTACT_STAFF_ID", "e1"}}, "e2", "me", Json{{"x", 1}}});
    EXPECT_EQ(merge(server), (M{"e1", "e3"}));
    // The removal is still pending (the server lists e2); the addition too.
    EXPECT_TRUE(shared.isExists("e2", "me", false));
    EXPECT_TRUE(shared.isExists("e3", "me", true));
    EXPECT_TRUE(shared.isExists("e9", "other", true));
}

TEST_F(Favourites, ChangesTheServerHasCaughtUpWithAreDropped) {
    shared.addFavoriteExpert("e1", "me", "e1");
    shared.removeFavoriteExpert("e2", "me");
    EXPECT_EQ(merge(Json::array({"e1"})), (M{"e1"}));  // listed once
    EXPECT_FALSE(shared.isExists("e1", "me", true));
    EXPECT_FALSE(shared.isExists("e2", "me", false));
}

TEST_F(Favourites, AddThenRemoveLeavesOnlyTheRemoval) {
    shared.addFavoriteExpert("e1", "me", "e1");
    shared.removeFavoriteExpert("e1", "me");
    EXPECT_EQ(merge(Json::array({"e1"})), M{});
    EXPECT_TRUE(shared.isExists("e1", "me", false));
}

TEST_F(Favourites, NoServerListMeansNoFavouritesAndPendingKept) {
    shared.addFavoriteExpert("e1", "me", "e1");
    // An empty name function would throw if called, so this also shows that no name is looked up
    // without a server list.
    EXPECT_TRUE(shared.mergeFavourites(Json::object(), "me", {}).empty());
    EXPECT_TRUE(shared.isExists("e1", "me", true));
}

TEST_F(Favourites, RebuildOnlyAfterAChange) {
    clock->advance(std::chrono::seconds(10));
    merge(Json::array());
    EXPECT_FALSE(shared.favouritesChanged());
    // The change must be stamped later than the merge, because equal times count as unchanged.
    clock->advance(std::chrono::seconds(1));
    shared.addFavoriteExpert("e1", "me", "e1");
    EXPECT_TRUE(shared.favouritesChanged());
}

TEST_F(Favourites, PullRefreshesNeedMoreThanFiveMinutesBetweenThem) {
    EXPECT_TRUE(shared.acceptPullRefresh());  // the first is always taken
    clock->advance(std::chrono::seconds(299));
    EXPECT_FALSE(shared.acceptPullRefresh());
    // Now 301 s after the accepted pull. The refused one at 299 s was not recorded, or this one
    // would be only 2 s late and refused too.
    clock->advance(std::chrono::seconds(2));
    EXPECT_TRUE(shared.acceptPullRefresh());
}

TEST(LevelIcons, OnlyLevelsZeroToFive) {
    EXPECT_EQ(SingletonSharedData::levelImageName(0), "expertLevel0");
    // The icon's number is not the level itself: level 5 maps to 10.
    EXPECT_EQ(SingletonSharedData::levelImageName(5), "expertLevel10");
    EXPECT_EQ(SingletonSharedData::levelImageName(6), std::nullopt);
    EXPECT_EQ(SingletonSharedData::levelImageName(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace experts
