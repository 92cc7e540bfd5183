// The push service as the devserver plays it: tokens per device, payloads
// delivered to a token or to the number that reported it, long polls.

#include "tools/devserver/PushRelay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tools/devserver/Methods.h"

namespace devserver {
namespace {

using foundation::Json;

// The token must depend on the device id alone: a repeated call and a fresh relay give the same
// one, another id a different one.
TEST(PushRelay, ADeviceKeepsItsTokenAndBadIdsGetNone) {
    PushRelay relay;
    auto first = relay.registerDevice("device-0001");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(relay.registerDevice("device-0001"), first);
    EXPECT_NE(relay.registerDevice("device-0002"), first);
    // A restarted relay gives the device the same token again.
    EXPECT_EQ(PushRelay().registerDevice("device-0001"), first);
    // The first two are too short. The others have enough bytes but contain dots and slashes,
    // bytes outside ASCII, or spaces.
    for (const char* bad : {"", "abc", "../../etc", "设备设备设备", "a b c d e f"})
        EXPECT_FALSE(relay.registerDevice(bad)) << bad;
}

TEST(PushRelay, PayloadsWaitForTheirTokensPollAndUnknownTokensGetNothing) {
    PushRelay relay;
    const std::string token = *relay.registerDevice("device-0001");
    const std::string other = *relay.registerDevice("device-0002");
    EXPECT_TRUE(relay.deliver(token, Json{{"n", 1}}));
    EXPECT_TRUE(relay.deliver(token, Json{{"n", 2}}));
    // A refused payload must not show up later; the poll below finds exactly two.
    EXPECT_FALSE(relay.deliver("0000", Json{{"n", 3}}));
    auto got = relay.poll(token, 0);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0]["n"], 1);
    // poll() empties the queue it returns, so a second one finds nothing. The other device's queue
    // was never touched.
    EXPECT_TRUE(relay.poll(token, 0)->empty());
    EXPECT_TRUE(relay.poll(other, 0)->empty());
    // An unknown token gives no value at all, unlike the empty list of a known token.
    EXPECT_FALSE(relay.poll("0000", 0));
    // The newest are kept when nobody polls.
    for (std::size_t i = 0; i < PushRelay::kMaxQueued + 5; ++i)
        relay.deliver(token, Json{{"n", i}});
    got = relay.poll(token, 0);
    // 105 payloads numbered 0 to 104 were queued for 100 places, so 0 to 4 fell out and the front
    // is 5.
    ASSERT_EQ(got->size(), PushRelay::kMaxQueued);
    EXPECT_EQ(got->front()["n"], 5);
}

TEST(PushRelay, AWaitingPollAnswersWhenAPayloadArrivesOrTheServerStops) {
    PushRelay relay;
    const std::string token = *relay.registerDevice("device-0001");
    // launch::async forces a thread of its own; a deferred call would start polling only at get(),
    // after the delivery.
    auto waiting = std::async(std::launch::async, [&] { return relay.poll(token, 20); });
    // Gives the poll time to fall asleep. Should it start later, it finds the payload queued and
    // the result is the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    relay.deliver(token, Json{{"aps", {{"alert", "到了"}}}});
    auto got = waiting.get();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0]["aps"]["alert"], "到了");

    auto stopped = std::async(std::launch::async, [&] { return relay.poll(token, 20); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    relay.shutdown();
    // The poll asked for 20 seconds, so being ready within 5 shows that shutdown() ended it and
    // not its timeout.
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(stopped.get()->empty());
}

// Follows one number through a move between two devices.
TEST(PushRelay, TheTokenReportTiesANumberToItsDevice) {
    PushRelay relay;
    const std::string a = *relay.registerDevice("device-0001");
    const std::string b = *relay.registerDevice("device-0002");
    relay.reportToken("13800000001", a);
    EXPECT_EQ(relay.tokenOfPhone("13800000001"), a);
    // The number moved to another device; an unknown token ties nothing.
    relay.reportToken("13800000001", b);
    EXPECT_EQ(relay.tokenOfPhone("13800000001"), b);
    // "ffff" was never registered, so this report must leave no trace.
    relay.reportToken("13800000002", "ffff");
    EXPECT_FALSE(relay.tokenOfPhone("13800000002"));
    // Device a has an empty number again after the move, and an empty query must not find it.
    EXPECT_FALSE(relay.tokenOfPhone(""));
}

// Only a message of type m2d_report_device that carries a token counts as a report.
TEST(PushRelay, TheReportIsReadFromTheDeviceMessage) {
    auto report = pushTokenReport(
        "<message version='1.0.1'><id>1</id><type>m2d_report_device</type><action>report</action>"
        "<extension>13800000001</extension><device><devicetoken>abcd</devicetoken></device>"
        "</message>");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->phone, "13800000001");
    EXPECT_EQ(report->token, "abcd");
    // A different type gives nothing, even though number and token are present.
    EXPECT_FALSE(pushTokenReport("<message><type>m2d_report_login_device</type>"
                                 "<extension>1</extension><devicetoken>x</devicetoken></message>"));
    // The right type with an empty token gives nothing either.
    EXPECT_FALSE(pushTokenReport("<message><type>m2d_report_device</type>"
                                 "<extension>1</extension><devicetoken></devicetoken></message>"));
}

}  // namespace
}  // namespace devserver
