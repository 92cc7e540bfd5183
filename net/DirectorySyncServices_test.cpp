#include "net/DirectorySyncServices.h"

#include <gtest/gtest.h>

#include "app/testing/CoreServicesTest.h"
#include "platform/foundation/PropertyList.h"

namespace net {
namespace {

using foundation::Json;

class SyncLogTest : public CoreServicesTest {
  protected:
    SyncLogTest() {
        GlobalCache::clearCachedObjects(kSynEnterLogCategory);
        app.setUserMobile("13800000001");
    }

    std::string file() const { return GlobalCache::localPathForCategory(kSynEnterLogCategory); }
    Json saved() const {
        GlobalCache::syncQueue()->sync([] {});
        auto read = foundation::PropertyList::readFile(file());
        EXPECT_TRUE(read.isOk());
        return read.isOk() ? *read : Json();
    }
    static Json entry(const std::string& last) {
        return {{"LastTime", last}, {"LocalTime", "20160101000000"}, {"IsComplete", "YES"}};
    }

    AppDirectorySyncServices services{app, nullptr};
};

TEST_F(SyncLogTest, AChangeKeepsWhatEarlierProcessesLogged) {
    // Written by an earlier run of the app, for two users.
    ASSERT_TRUE(foundation::PropertyList::writeFile(
                    file(), Json{{"13800000001", Json::array({entry("20160101")})},
                                 {"13900000002", Json::array({entry("0"), entry("20150101")})}})
                    .isOk());
    services.addALogByLastTime("20160502");
    services.updateSynEnterInfoByLast("20160502", "SynType", "part");

    const Json log = saved();
    ASSERT_EQ(log["13800000001"].size(), 2u);
    EXPECT_EQ(log["13800000001"][0]["LastTime"], "20160502");
    EXPECT_EQ(log["13800000001"][0]["SynType"], "part");
    EXPECT_EQ(log["13800000001"][1], entry("20160101"));
    EXPECT_EQ(log["13900000002"], Json::array({entry("0"), entry("20150101")}));

    // Another user of the same process finds the entries the file held.
    app.setUserMobile("13900000002");
    services.addALogByLastTime("20160503");
    EXPECT_EQ(saved()["13900000002"].size(), 3u);
}

TEST_F(SyncLogTest, WithoutAFileTheLogStartsWithAFullSync) {
    services.addALogByLastTime("20160502");
    const Json log = saved()["13800000001"];
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["LastTime"], "20160502");
    EXPECT_EQ(log[1]["LastTime"], "0");
    EXPECT_EQ(log[1]["IsComplete"], "NO");
}

TEST_F(SyncLogTest, AtMostThirtyEntriesAndARepeatReplacesTheNewest) {
    for (int i = 0; i < 40; ++i)
        services.addALogByLastTime(std::to_string(20160100 + i));
    services.addALogByLastTime("20160139");
    const Json log = saved()["13800000001"];
    ASSERT_EQ(log.size(), 30u);
    EXPECT_EQ(log[0]["LastTime"], "20160139");
    EXPECT_EQ(log[1]["LastTime"], "20160138");
    // A field for another attempt than the newest is dropped.
    services.updateSynEnterInfoByLast("20160100", "ErrorInfo", "x");
    EXPECT_FALSE(saved()["13800000001"][0].contains("ErrorInfo"));
}

}  // namespace
}  // namespace net
