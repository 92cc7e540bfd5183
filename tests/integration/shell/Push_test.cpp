// Push against the local stack: the app launched headless registers with
// the devserver's push service, keeps the device token, and a payload the
// operator delivers through the control route reaches the running app's
// handler; once the push-token report went out, the number reaches it too.

#include <gtest/gtest.h>

#include <httplib.h>

#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/integration/AppOnStack.h"
#include "tests/integration/RoomControl.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::Json;

httplib::Client devserver() {
    return controlClient();
}

std::string deviceToken(AppOnStack& app) {
    return app.services().userDefaults().string(std::string(kDeviceTokenKey));
}

bool arrived(AppOnStack& app, const std::string& mark) {
    for (const auto& n : app.delegate().remoteNotifications())
        if (n.isOnline && n.userInfo.value("mark", "") == mark)
            return true;
    return false;
}

TEST(PushOnStack, APayloadDeliveredToTheTokenReachesTheRunningApp) {
    ASSERT_TRUE(stack().hasDevserver());
    auto& app = AppOnStack::shared();
    ASSERT_TRUE(waitUntil([&] { return !deviceToken(app).empty(); }));
    const std::string token = deviceToken(app);
    EXPECT_EQ(token.size(), 64u);

    const Json payload{{"aps", {{"alert", "运营方的通知"}, {"badge", 1}}}, {"mark", "by-token"}};
    auto client = devserver();
    auto res = client.Post("/_control/push?token=" + token, payload.dump(), "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    ASSERT_TRUE(waitUntil([&] { return arrived(app, "by-token"); }));
    EXPECT_EQ(app.delegate().remoteNotifications().back().userInfo["aps"]["alert"], "运营方的通知");

    // A broken payload is refused and the poll goes on.
    res = client.Post("/_control/push?token=" + token, "[1,2]", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    res = client.Post("/_control/push?token=" + token, Json{{"mark", "after"}}.dump(),
                      "application/json");
    ASSERT_TRUE(res);
    EXPECT_TRUE(waitUntil([&] { return arrived(app, "after"); }));
}

TEST(PushOnStack, ThePushTokenReportTiesTheNumberToTheDevice) {
    auto& app = AppOnStack::shared();
    ASSERT_TRUE(waitUntil([&] { return !deviceToken(app).empty(); }));
    // The report goes out signed in as the number, on the app's connection.
    ASSERT_TRUE(signInOn(JsonRpcMethods::instance().sharedQueue(), "13800000009"));
    app.services().setUserMobile("13800000009");
    app.services().startOperationReportAPNSToken();
    auto client = devserver();
    ASSERT_TRUE(waitUntil([&] {
        auto res = client.Post("/_control/push?phone=13800000009",
                               Json{{"mark", "by-number"}}.dump(), "application/json");
        return res && res->status == 200;
    }));
    EXPECT_TRUE(waitUntil([&] { return arrived(app, "by-number"); }));
}

}  // namespace
}  // namespace integration
