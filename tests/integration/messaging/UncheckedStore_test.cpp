// What leaves the app while its message store is still being checked, seen
// on the wire: the engine signs in to a small XMPP server of the test's own
// (stream management offered) over a store whose check is held, and the
// server sends messages that ask to be answered and asks how many stanzas
// were handled. Neither a message's receipt nor a stream-management
// acknowledgement may be written before the store is known sound: the store
// would not yet say whether it keeps what it took. Once the check passes,
// both go out and count every message.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <utility>

#include "messaging/testing/EngineRig.h"
#include "platform/foundation/RunLoop.h"
#include "platform/xmpp/testing/FakeXmppServer.h"
#include "store/messages/DatabaseQueue.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using messaging::testing::EngineRig;
using xmpp::testing::FakeServer;

const std::string kUser = "13900000111";
const std::string kDomain = "kovara.test";
const std::string kPeer = "13900000112@kovara.test/pc";

std::string chat(const std::string& id, const std::string& body) {
    return "<message type='chat' from='" + kPeer + "' to='" + kUser + "@" + kDomain + "' id='" +
           id + "'><body>" + body + "</body></message>";
}

const std::string kAskAck = "<r xmlns='urn:xmpp:sm:3'/>";
std::string ping(const std::string& id) {
    return "<iq type='get' id='" + id + "' from='" + kDomain +
           "'><ping xmlns='urn:xmpp:ping'/></iq>";
}
// The end of the app's answer to ping(id): what the app wrote before it
// comes with it.
std::string pong(const std::string& id) {
    return "id=\"" + id + "\" to=\"" + kDomain + "\"/>";
}

// The check of the store the next open makes waits until the test lets it
// go on; let go at the latest when the test ends, before the store closes.
class HeldCheck {
  public:
    HeldCheck() {
        store::DatabaseQueue::setCheckDelayForTesting(
            [check = release_.get_future().share()] { check.wait(); });
    }
    ~HeldCheck() { letGo(); }
    void letGo() {
        if (!std::exchange(released_, true))
            release_.set_value();
        store::DatabaseQueue::setCheckDelayForTesting(nullptr);
    }

  private:
    std::promise<void> release_;
    bool released_ = false;
};

bool stored(EngineRig& rig, const std::string& id) {
    return rig.store().GetOneMessageInfoByID(id).mStyle.value_or("0") != "0";
}

TEST(UncheckedStoreTest, NoReceiptAndNoAcknowledgementLeavesBeforeTheStoreIsKnownSound) {
    // The test's thread is the app's main one: its reads of the store go on
    // during the check, as the screens' do.
    foundation::RunLoop::main().bindToCurrentThread();
    FakeServer server;
    EngineRig rig(kUser);
    auto& s = rig.services();
    s.password = "123456";
    s.server = kDomain;
    s.resource = "ios_" + kUser;
    s.settings.host = "127.0.0.1";
    s.settings.port = server.port();
    s.settings.conferenceHost = "conference." + kDomain;
    s.settings.requireTls = false;  // the test's server speaks plain XMPP

    // A store of an earlier session, closed as the app closes it: the next
    // open checks it on a thread of its own, held here.
    rig.receiveXml(chat("earlier", "昨天"));
    ASSERT_TRUE(stored(rig, "earlier"));
    rig.store().dbQueue().close();
    HeldCheck held;
    ASSERT_TRUE(rig.reopenStore());
    ASSERT_TRUE(rig.store().dbQueue().checking());

    auto signedIn = std::async(std::launch::async, [&] {
        return server.signIn(/*offerSm=*/true, kUser + "@" + kDomain + "/ios_" + kUser);
    });
    rig.engine().xmppInit();
    ASSERT_TRUE(waitUntil(
        [&] { return signedIn.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_TRUE(signedIn.get());
    ASSERT_TRUE(server.expect("<enable xmlns='urn:xmpp:sm:3'/>"));
    server.send("<enabled xmlns='urn:xmpp:sm:3'/>");

    server.send(chat("m1", "你好") + chat("m2", "在吗") + kAskAck + ping("p1"));
    ASSERT_TRUE(server.expect(pong("p1")));
    // The engine has taken the first message and waits for the check (or,
    // were nothing held, has stored both and answered them).
    EXPECT_TRUE(waitUntil(
        [&] { return rig.store().dbQueue().waitingForCheck() > 0 || stored(rig, "m2"); }));
    EXPECT_GT(rig.store().dbQueue().waitingForCheck(), 0);
    // Asked again once the engine is known to hold the message; the ping
    // after it is answered at once, so whatever the app wrote by then has
    // come.
    server.send(kAskAck + ping("p2"));
    ASSERT_TRUE(server.expect(pong("p2")));
    EXPECT_EQ(server.transcript().find("urn:xmpp:sm:3' h="), std::string::npos)
        << server.transcript();
    EXPECT_EQ(server.transcript().find("_feedback_msg"), std::string::npos) << server.transcript();
    EXPECT_FALSE(stored(rig, "m1"));
    EXPECT_FALSE(stored(rig, "m2"));

    // The check passes: both messages are stored, each answered, and the
    // server hears them (and the two pings) handled.
    held.letGo();
    ASSERT_TRUE(waitUntil([&] { return stored(rig, "m2"); }));
    ASSERT_TRUE(server.expect("_feedback_msg")) << server.transcript();
    ASSERT_TRUE(server.expect("_feedback_msg")) << server.transcript();
    for (const char* id : {"m1", "m2"})
        EXPECT_TRUE(std::regex_search(server.transcript(),
                                      std::regex(std::string("<message [^>]*id=[\"']") + id +
                                                 "[\"'][^>]*><body>[^<]*_feedback_msg")))
            << id << "\n"
            << server.transcript();
    server.send(kAskAck);
    EXPECT_TRUE(server.expect("<a xmlns='urn:xmpp:sm:3' h='4'/>")) << server.transcript();
    EXPECT_TRUE(stored(rig, "m1"));
    EXPECT_TRUE(stored(rig, "m2"));
    EXPECT_EQ(rig.engine().storageFailures(), 0u);

    rig.engine().disconnectXMPP();
    server.hangUp();
}

}  // namespace
}  // namespace integration
