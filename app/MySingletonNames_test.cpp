#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "app/testing/CoreServicesTest.h"

namespace {

class NamesTest : public CoreServicesTest {};

TEST_F(NamesTest, FixedNamesComeFirst) {
    contacts->names["900"] = "Somebody";
    EXPECT_EQ(app.getNameByMobile("900"), "系统消息");
    EXPECT_EQ(app.getNameByMobile("800"), "系统通知");
    EXPECT_EQ(app.getNameByMobile("901"), "验证消息");
}

TEST_F(NamesTest, TheSupportAccountIsNamedByTheCustomInformation) {
    GlobalCache::cacheObject(std::string("10086"), kCustomInfoSupportUserNameKey,
                             GlobalCache::kCustomInfo);
    GlobalCache::cacheObject(std::string("客服"), kCustomInfoSupportNickNameKey,
                             GlobalCache::kCustomInfo);
    EXPECT_EQ(app.getNameByMobile("10086"), "客服");
}

TEST_F(NamesTest, SavedNameThenCacheThenStoreThenTheTextItself) {
    contacts->names["13800000001"] = "From the store";
    EXPECT_EQ(app.getCacheNameByMobile("13800000001"), std::nullopt);
    EXPECT_EQ(app.getNameByMobile("13800000001"), "From the store");
    // Now cached: a changed store shows only once the cache lost the entry.
    contacts->names["13800000001"] = "Changed";
    EXPECT_EQ(app.getCacheNameByMobile("13800000001"), "From the store");
    EXPECT_EQ(app.nameFromDBMobile("13800000001"), "From the store");

    app.setChatNewsName("Saved", "13800000001");
    EXPECT_EQ(app.getNameByMobile("13800000001"), "Saved");

    EXPECT_EQ(app.getNameByMobile("13999999999"), "13999999999");
    EXPECT_EQ(app.getCacheNameByMobile("13999999999"), std::nullopt);
    EXPECT_FALSE(GlobalCache::getCached<std::string>("13999999999", GlobalCache::kUserName));
}

TEST_F(NamesTest, MessageIdsAreNewUpperCaseUuids) {
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = app.createUUIDForMessage();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        EXPECT_TRUE(seen.insert(id).second);
    }
}

}  // namespace
