/*
 * Checks which entries of a poll answer survive pushPayloadsOf(), and how the recording service
 * combines registration with the notification setting. Both run on plain values, without a server
 * or a delegate.
 */
#include "app/services/PushService.h"

#include <gtest/gtest.h>

namespace {

using foundation::Json;

TEST(PushPayloads, OnlyObjectsWithinTheirBoundsAreHandedOn) {
    // The value alone fills the limit; the 10 characters of {"big":""} around it make 4106, over
    // 4096, so just the small payload beside it is kept.
    const std::string big(DevserverPushService::kMaxPayloadBytes, 'x');
    struct Case {
        std::string body;
        std::size_t count;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"status":"0","payloads":[{"aps":{"alert":"你好"}},{"n":1}]})", 2},
             {R"({"status":"0","payloads":[]})", 0},
             {R"({"status":"0","payloads":[1,"x",null,[],{"ok":true}]})", 1},
             {R"({"status":"0","payloads":{"aps":1}})", 0},
             {R"({"status":"0"})", 0},
             {"not json", 0},
             {"[1]", 0},
             {R"({"payloads":[{"big":")" + big + R"("},{"small":1}]})", 1}}) {
        EXPECT_EQ(pushPayloadsOf(c.body).size(), c.count) << c.body.substr(0, 80);
    }
    Json many = Json::array();
    // Ten more than the limit: of 110 entries the first 100 stay, so the front one is still n = 0.
    for (std::size_t i = 0; i < DevserverPushService::kMaxPayloadsPerPoll + 10; ++i)
        many.push_back({{"n", i}});
    const auto kept = pushPayloadsOf(Json{{"payloads", many}}.dump());
    ASSERT_EQ(kept.size(), DevserverPushService::kMaxPayloadsPerPoll);
    EXPECT_EQ(kept.front()["n"], 0);
}

TEST(PushPayloads, TheRecordingServiceCountsAsRegisteredOnlyWithNotificationsOn) {
    RecordingPushService push;
    EXPECT_FALSE(push.isRegisteredForRemoteNotifications());
    push.registerForRemoteNotificationTypes(7);
    EXPECT_TRUE(push.isRegisteredForRemoteNotifications());
    EXPECT_EQ(push.enabledRemoteNotificationTypes(), 7);
    // Changed without registering again, which shows that the setting is applied at each query.
    push.notificationsEnabled = false;
    EXPECT_FALSE(push.isRegisteredForRemoteNotifications());
    EXPECT_EQ(push.enabledRemoteNotificationTypes(), 0);
}

}  // namespace
