#include "messaging/session/XMPPDelegateSend.h"

#include <gtest/gtest.h>

#include "messaging/testing/EngineRig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"

namespace messaging {
namespace {

using testing::EngineRig;
using xmpp::Element;

class SendTest : public ::testing::Test {
  protected:
    foundation::ScopedVirtualClock clock;  // 2026-01-05 09:30:00 UTC
    foundation::ScopedLocalTimeZone zone{"Europe/Berlin"};
    EngineRig rig;
};

TEST_F(SendTest, ChatStanzaCarriesBodyThenChinaTimeDelayThenDeviceType) {
    auto stanza = rig.engine().chatStanza("13900000002", "你好 <&>", "id-1");
    ASSERT_TRUE(stanza.isOk());
    EXPECT_EQ(stanza->toString(),
              "<message type=\"chat\" to=\"13900000002@kovara.local\" id=\"id-1\">"
              "<body>你好 &lt;&amp;&gt;</body>"
              "<delay xmlns=\"urn:xmpp:delay\" from=\"kovara_delay_fromAttribute\" "
              "stamp=\"2026-01-05 17:30:00\"/>"
              "<x xmlns=\"jabber:x:vesko_devicetype\" value=\"0\"/></message>");
}

TEST_F(SendTest, RoomStanzaGoesToTheConferenceHostWithoutDelay) {
    rig.services().model = "iPad";
    auto stanza = rig.engine().roomStanza("dorva_5_room", "hi", "id-2");
    ASSERT_TRUE(stanza.isOk());
    EXPECT_EQ(stanza->toString(),
              "<message type=\"groupchat\" to=\"dorva_5_room@conference.kovara.local\" "
              "id=\"id-2\"><body>hi</body>"
              "<x xmlns=\"jabber:x:vesko_devicetype\" value=\"4\"/></message>");
    rig.services().settings.conferenceHost = "muc.example";
    EXPECT_EQ(rig.engine().roomStanza("r", "b", "i")->attr("to"), "r@muc.example");
}

TEST_F(SendTest, AddressesThatAreNoJidAreRefused) {
    EXPECT_FALSE(rig.engine().chatStanza("a@b", "x", "i").isOk());
    EXPECT_FALSE(rig.engine().roomStanza("", "x", "i").isOk());
}

TEST_F(SendTest, SendingWhileNotOnlineFailsAtOnce) {
    for (int status : {kXmppStatusLaunching, kXmppStatusConnecting, kXmppStatusDisconnected}) {
        const std::string id = "m" + std::to_string(status);
        rig.storeOwnMessage(id, "13900000002");
        rig.engine().addIDInWaitSendArray(id);
        rig.engine().setIsXmppStatus(status);
        rig.engine().sendMessageTo("13900000002", "hello", id, "chat");
        EXPECT_EQ(rig.statusOf(id), "4") << status;
        EXPECT_FALSE(rig.engine().ishaveMessageIDInWaitingSendArray(id));
    }
}

TEST_F(SendTest, AStanzaTheStreamRefusesFailsAtOnce) {
    rig.storeOwnMessage("m1", "13900000002");
    rig.engine().setIsXmppStatus(kXmppStatusConnected);  // but no stream
    rig.engine().sendMessageTo("13900000002", "hello", "m1", "chat");
    EXPECT_EQ(rig.statusOf("m1"), "4");
}

class GroupSendRecorder : public EngineExtensions {
  public:
    void sendGSMessageByJID(const std::string& jid, const std::string& id,
                            const std::string& body) override {
        calls.push_back(jid + "|" + id + "|" + body);
    }
    std::vector<std::string> calls;
};

TEST(SendModesTest, GroupSendGoesToItsServiceAndUnknownModesSendNothing) {
    foundation::ScopedVirtualClock clock;
    auto gs = std::make_shared<GroupSendRecorder>();
    EngineRig rig("13800000001", gs);
    rig.engine().setIsXmppStatus(kXmppStatusConnected);
    rig.storeOwnMessage("m1", "list1");
    rig.engine().sendMessageTo("list1", "b", "m1", "gs");
    rig.engine().sendMessageTo("list1", "b", "m1", "fax");
    EXPECT_EQ(gs->calls, std::vector<std::string>{"list1|m1|b"});
    EXPECT_EQ(rig.statusOf("m1"), "0");
}

TEST_F(SendTest, ReceiptsAnswerTheSenderFromTheAddressee) {
    Element received("message");
    received.setAttr("from", "13900000002@kovara.local/android")
        .setAttr("to", "13800000001@kovara.local/ios");
    auto delivered = rig.engine().feedbackStanza(received, "chat", "m9",
                                                 "m1_feedback_msg@@@kovara-vesko@@@v1.0");
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->toString(),
              "<message type=\"chat\" to=\"13900000002@kovara.local/android\" "
              "from=\"13800000001@kovara.local/ios\" id=\"m9\">"
              "<body>m1_feedback_msg@@@kovara-vesko@@@v1.0</body></message>");
}

TEST_F(SendTest, OwnMessagesToOthersAreAnsweredByThePeerNotByThisTerminal) {
    struct Case {
        const char* from;
        const char* to;
        bool answered;
    };
    const Case cases[] = {
        {"13800000001@kovara.local/pc", "13900000002@kovara.local", false},
        {"13800000001@kovara.local/pc", "13800000001@kovara.local/ios", true},
        {"13900000002@kovara.local/x", "13800000001@kovara.local", true},
        {"room@conference.kovara.local/13900000002_x", "13800000001@kovara.local", true},
    };
    for (const auto& c : cases) {
        Element received("message");
        received.setAttr("from", c.from).setAttr("to", c.to);
        EXPECT_EQ(rig.engine().feedbackStanza(received, "chat", "i", "b").has_value(), c.answered)
            << c.from << " -> " << c.to;
    }
}

TEST_F(SendTest, DeadlineFailsAMessageStillWaitingAfterFifteenSeconds) {
    rig.storeOwnMessage("m1", "13900000002");
    rig.engine().addIDInWaitSendArray("m1");
    rig.engine().startWaitSendOperation("m1", XMPPDelegateWait::kSendWaitSeconds);
    clock->advance(std::chrono::milliseconds(14900));
    EXPECT_EQ(rig.statusOf("m1"), "0");
    clock->advance(std::chrono::milliseconds(100));
    EXPECT_EQ(rig.statusOf("m1"), "4");
    EXPECT_FALSE(rig.engine().ishaveMessageIDInWaitingSendArray("m1"));
    EXPECT_EQ(rig.engine().pendingWaitCount(), 0u);
}

TEST_F(SendTest, AReceiptBeforeTheDeadlineLeavesTheMessageAlone) {
    rig.storeOwnMessage("m1", "13900000002");
    rig.engine().addIDInWaitSendArray("m1");
    rig.engine().startWaitSendOperation("m1", 15);
    clock->advance(std::chrono::seconds(3));
    rig.engine().deleteIDInWaitSendArray("m1");
    rig.engine().changeImStatus(1, "m1");
    clock->advance(std::chrono::seconds(20));
    EXPECT_EQ(rig.statusOf("m1"), "1");
}

TEST_F(SendTest, EveryMessageOfABurstFailsAtItsOwnDeadline) {
    for (int i = 0; i < 12; ++i) {
        const std::string id = "b" + std::to_string(i);
        rig.storeOwnMessage(id, "13900000002");
        rig.engine().addIDInWaitSendArray(id);
        rig.engine().startWaitSendOperation(id, 15);
    }
    clock->advance(std::chrono::seconds(15));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(rig.statusOf("b" + std::to_string(i)), "4") << i;
}

TEST_F(SendTest, RestartedDeadlineCountsFromTheRestart) {
    rig.storeOwnMessage("m1", "13900000002");
    rig.engine().addIDInWaitSendArray("m1");
    rig.engine().startWaitSendOperation("m1", 15);
    clock->advance(std::chrono::seconds(10));
    rig.engine().startWaitSendOperation("m1", 15);
    clock->advance(std::chrono::seconds(14));
    EXPECT_EQ(rig.statusOf("m1"), "0");
    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(rig.statusOf("m1"), "4");
}

TEST_F(SendTest, WaitingListHoldsEachIdOnce) {
    auto& engine = rig.engine();
    EXPECT_FALSE(engine.ishaveMessageIDInWaitingSendArray("a"));
    engine.addIDInWaitSendArray("a");
    engine.addIDInWaitSendArray("b");
    engine.addIDInWaitSendArray("a");
    EXPECT_EQ(engine.waitingSendArray(), (std::vector<std::string>{"a", "b"}));
    engine.deleteIDInWaitSendArray("a");
    engine.deleteIDInWaitSendArray("absent");
    EXPECT_EQ(engine.waitingSendArray(), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace messaging
