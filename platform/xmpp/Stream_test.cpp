/*
 * Runs a real Stream over loopback against FakeServer and checks both what the stream's owner
 * hears and what the server receives. The fixture's handlers run on a serial engine queue and
 * write into a Recorder under its mutex, while the test thread scripts the server's side and
 * blocks until the record shows the outcome. Stanzas reach the handlers in arrival order, so
 * several tests send a plain message last as a marker: once it is recorded, what came before it
 * has been dealt with. The keep-alive tests put a virtual clock in place of real time and move it
 * by hand.
 */
#include "platform/xmpp/Stream.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/xmpp/testing/FakeXmppServer.h"

namespace xmpp {
namespace {

using namespace std::chrono_literals;
using foundation::Status;

// A condition that holds ends the wait at once; the bound is for a machine
// many times slower than a quiet one (a 10,000-item roster parsed under the
// sanitizers at load 38 took longer than 10 s).
constexpr auto kWait = 60s;
using testing::FakeServer;

// What the stream told its owner, recorded on the engine queue.
struct Recorder {
    // Guards the fields below, which the engine queue writes and the test thread reads. It is not
    // recursive, so code that holds it must not call waitFor, waitForState or lastStatus.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<StreamState, Status>> states;
    std::vector<Element> messages;
    std::vector<Element> presences;
    std::vector<Element> iqs;
    int pingTimeouts = 0;
    // Sticky: one handler call made off the engine queue sets it for the rest of the test, so a
    // single check at the end covers the calls before it.
    bool offQueue = false;

    // Runs pred with the mutex held, first before any waiting and then after each wake-up, so pred
    // may read the fields directly but must not lock. A change made before the call is therefore
    // not missed. After kWait it returns pred's last value, false when the condition never came
    // true.
    template <typename Pred>
    bool waitFor(Pred pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kWait, [&] { return pred(); });
    }
    // Looks at the newest state alone, not the history. That lets one test connect several times
    // without clearing states: a Disconnected left from the previous connection no longer matches
    // once Connected has been added after it. A state that is quickly followed by another can be
    // passed over unseen.
    bool waitForState(StreamState s) {
        return waitFor([&] { return !states.empty() && states.back().first == s; });
    }
    // Ok stands for both "no state yet" and "the last state carried no error", so wait for a state
    // first when the difference matters.
    Status lastStatus() {
        std::lock_guard lock(mutex);
        return states.empty() ? Status::ok() : states.back().second;
    }
};

class StreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        stream = std::make_unique<Stream>(engine);
        auto note = [this](auto&& change) {
            // Held across the queue check, the change and the notification, so a waiter sees the
            // event whole.
            std::lock_guard lock(rec.mutex);
            if (!engine->isCurrent())
                rec.offQueue = true;
            change();
            rec.changed.notify_all();
        };
        stream->setStateHandler([this, note](StreamState s, const Status& why) {
            note([&] { rec.states.emplace_back(s, why); });
        });
        stream->setMessageHandler(
            [this, note](const Element& e) { note([&] { rec.messages.push_back(e); }); });
        stream->setPresenceHandler(
            [this, note](const Element& e) { note([&] { rec.presences.push_back(e); }); });
        stream->setIqHandler([this, note](const Element& e) {
            note([&] { rec.iqs.push_back(e); });
            // True claims the IQ. For any other id the handler returns false, and the stream goes
            // on to answerUnhandledIq; the tests choose between the two paths by the id they send.
            return e.attr("id") == "claimed";
        });
        stream->setPingTimeoutHandler([this, note] { note([&] { ++rec.pingTimeouts; }); });
    }

    // A complete, valid configuration; tests change single fields of the copy they get. The
    // address connected to (host) and the XMPP domain differ on purpose of the loopback server:
    // the domain is what appears in JIDs and as the target of pings.
    StreamConfig config(std::uint16_t port) const {
        StreamConfig c;
        c.host = "127.0.0.1";
        c.port = port;
        c.domain = "kovara.test";
        c.user = "13800000001";
        c.password = "123456";
        c.resource = "phone";
        // The test's server speaks plain XMPP on loopback.
        c.requireTls = false;
        return c;
    }

    // The order matters: connect returns before there is a connection, signIn then plays the
    // server's half of the handshake on the test thread, and only after that can Connected arrive.
    // It can be called again on the same stream once that is Disconnected.
    void bringOnline() {
        ASSERT_TRUE(stream->connect(config(server.port())).isOk());
        ASSERT_TRUE(server.signIn());
        ASSERT_TRUE(rec.waitForState(StreamState::Connected)) << rec.lastStatus().message();
    }

    foundation::QueuePtr engine = foundation::DispatchQueue::serial("test.xmpp.engine");
    FakeServer server;
    Recorder rec;
    // Declared last, so it is destroyed first: its handlers capture the fixture and write to rec,
    // which must outlive them, as must the server and the queue.
    std::unique_ptr<Stream> stream;
};

// The port number is read before probe is destroyed at the return, so the caller gets a loopback
// port that was free a moment ago and on which nothing listens any more. A connection to it is
// refused at once instead of timing out.
std::uint16_t closedPort() {
    FakeServer probe;  // bound and listening only for the life of this call
    return probe.port();
}

// The refusal is not a failure of connect itself, which still returns ok; it comes later as a
// state with a status.
TEST_F(StreamTest, RefusedConnectionEndsDisconnectedWithAnError) {
    ASSERT_TRUE(stream->connect(config(closedPort())).isOk());
    ASSERT_TRUE(rec.waitForState(StreamState::Disconnected));
    std::lock_guard lock(rec.mutex);
    // Exactly two: Connecting, then Disconnected with the cause. A repeated or extra report would
    // fail here.
    ASSERT_EQ(rec.states.size(), 2u);
    EXPECT_EQ(rec.states[0].first, StreamState::Connecting);
    EXPECT_EQ(rec.states[1].second.code(), kStreamConnectFailed);
    EXPECT_NE(rec.states[1].second.message().find("refused"), std::string::npos)
        << rec.states[1].second.message();
    EXPECT_TRUE(stream->isDisconnected());
    EXPECT_FALSE(rec.offQueue);
}

// A handler already running when its stream is destroyed on another thread
// finishes before the destructor returns: its owner may go right after.
TEST_F(StreamTest, DestroyingWaitsForAHandlerThatIsRunning) {
    auto local = std::make_unique<Stream>(engine);
    std::promise<void> entered;
    std::promise<void> release;
    // The handler blocks on this until the test lets it go, which keeps it running for as long as
    // the destructor is being observed.
    auto released = release.get_future().share();
    std::atomic<bool> once{false};
    std::atomic<bool> finished{false};
    local->setStateHandler([&](StreamState, const Status&) {
        // The failing connection reports more than one state, but only the first call may block. A
        // second set_value on the promise would throw, so later calls return at once.
        if (once.exchange(true))
            return;
        entered.set_value();
        released.wait();
        finished = true;
    });
    ASSERT_TRUE(local->connect(config(closedPort())).isOk());
    // From here on the handler is known to be running, so the destructor started next really has
    // something to wait for.
    entered.get_future().wait();

    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        local.reset();
        destroyed = true;
    });
    // Give a destructor that did not wait the time to return.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(destroyed.load());
    // Let the handler go only after the check above. It then sets finished, the destructor can
    // return, and join makes both flags final before they are read.
    release.set_value();
    destroyer.join();
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(destroyed.load());
}

TEST_F(StreamTest, SendingWhileDisconnectedIsAnErrorAndQueuesNothing) {
    Element message("message");
    message.setAttr("to", "a@kovara.test").addChild(Element("body").setText("x"));
    EXPECT_EQ(stream->send(message).code(), kStreamNotConnected);
    // Element("body") is not a stanza, and that is reported even though the stream is also
    // disconnected: the kind of element is checked before the connection.
    EXPECT_EQ(stream->send(Element("body")).code(), kStreamInvalidStanza);

    // Nothing sent before sign-in comes out afterwards.
    bringOnline();
    stream->send(Element("presence"));
    // The text returned runs up to the first presence, so a message kept from before sign-in would
    // have to show up in it.
    auto sent = server.expect("<presence/>");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->find("<message"), std::string::npos);
}

// Each case spoils one field of an otherwise valid configuration, so the refusal can have no other
// cause. The last one leaves the ping interval at its default and sets the time-out to zero.
TEST_F(StreamTest, InvalidConfigurationStartsNothing) {
    struct Case {
        const char* what;
        void (*spoil)(StreamConfig&);
    };
    const Case cases[] = {
        {"no host", [](StreamConfig& c) { c.host.clear(); }},
        {"no port", [](StreamConfig& c) { c.port = 0; }},
        {"no user", [](StreamConfig& c) { c.user.clear(); }},
        {"no password", [](StreamConfig& c) { c.password.clear(); }},
        {"bad user", [](StreamConfig& c) { c.user = "a@b"; }},
        {"bad domain", [](StreamConfig& c) { c.domain = "kovara test"; }},
        {"ping without time-out", [](StreamConfig& c) { c.pingTimeout = {}; }},
    };
    for (const auto& c : cases) {
        StreamConfig cfg = config(server.port());
        c.spoil(cfg);
        EXPECT_EQ(stream->connect(cfg).code(), kStreamInvalidConfig) << c.what;
        EXPECT_TRUE(stream->isDisconnected()) << c.what;
    }
    // An empty task run through the serial queue: when sync returns, whatever was queued earlier
    // has run, so a state report would already be in the record. Without it the empty check below
    // could pass just by being early.
    engine->sync([] {});
    std::lock_guard lock(rec.mutex);
    EXPECT_TRUE(rec.states.empty());
}

TEST_F(StreamTest, SignsInThenDeliversStanzasInArrivalOrderOnTheEngineQueue) {
    bringOnline();
    EXPECT_EQ(stream->state(), StreamState::Connected);
    EXPECT_EQ(stream->boundJid(), "13800000001@kovara.test/phone");
    EXPECT_FALSE(stream->isSecured());
    // A second connect on a live stream is turned down with its own code, and the burst below
    // shows that the existing connection carries on.
    EXPECT_EQ(stream->connect(config(server.port())).code(), kStreamBusy);

    std::string burst;
    // One write carries m0 to m199 with a presence after m100. The bodies mix multi-byte text with
    // an escaped ampersand, so that both decoding and order are checked.
    for (int i = 0; i < 200; ++i) {
        burst += "<message type='chat' id='m" + std::to_string(i) +
                 "' from='13800000002@kovara.test/pc'><body>第" + std::to_string(i) +
                 "条 &amp; more</body></message>";
        if (i == 100)
            burst += "<presence from='13800000002@kovara.test/pc'/>";
    }
    server.send(burst);
    // Waiting for the messages is enough for the presence too: it was sent before m101 and goes
    // through the same serial queue, so it is recorded before m199.
    ASSERT_TRUE(rec.waitFor([&] { return rec.messages.size() == 200; }));
    std::lock_guard lock(rec.mutex);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(rec.messages[i].attr("id"), "m" + std::to_string(i));
        ASSERT_EQ(rec.messages[i].childText("body"), "第" + std::to_string(i) + "条 & more");
    }
    ASSERT_EQ(rec.presences.size(), 1u);
    EXPECT_FALSE(rec.offQueue);
}

TEST_F(StreamTest, AcknowledgesOnlyWhatTheHandlersHaveDealtWith) {
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool open = false;
    std::atomic<int> handled{0};
    // Replaces the fixture's recording handler, so rec.messages stays empty in this test and
    // handled is the only trace. m1 blocks the engine queue until the gate opens, with m2 and the
    // acknowledgement request waiting behind it.
    stream->setMessageHandler([&](const Element& e) {
        if (e.attr("id") == "m1") {
            std::unique_lock lock(gateMutex);
            gateChanged.wait(lock, [&] { return open; });
        }
        ++handled;
    });
    ASSERT_TRUE(stream->connect(config(server.port())).isOk());
    ASSERT_TRUE(server.signIn(/*offerSm=*/true));
    ASSERT_TRUE(server.expect("<enable xmlns='urn:xmpp:sm:3'/>"));
    server.send("<enabled xmlns='urn:xmpp:sm:3'/>");

    std::string burst;
    for (int i = 0; i < 3; ++i)
        burst += "<message type='chat' id='m" + std::to_string(i) + "'><body>x</body></message>";
    // The ping comes after the request but is answered first. Its answer is written by the
    // stream's own thread in receive, while the request is first passed through the engine queue,
    // which m1 is blocking.
    server.send(burst + "<r xmlns='urn:xmpp:sm:3'/>" +
                "<iq type='get' id='sp1' from='kovara.test'><ping xmlns='urn:xmpp:ping'/></iq>");
    // The ping is answered at once; the request is not, while m1's handler runs.
    auto upToPong = server.expect("id=\"sp1\" to=\"kovara.test\"/>");
    ASSERT_TRUE(upToPong);
    // An acknowledgement before the pong would mean that the count was sent while m1 was still
    // being handled.
    EXPECT_EQ(upToPong->find("<a "), std::string::npos) << *upToPong;
    EXPECT_TRUE(stream->isStreamManaged());

    {
        std::lock_guard lock(gateMutex);
        open = true;
    }
    gateChanged.notify_all();
    // With the gate open, m1 and m2 finish, then the queued request posts sendAck, which reads the
    // counter at the time it runs. The ping's own count is queued right after the request, so the
    // number can be 3 or already 4.
    auto ack = server.expect("/>");
    ASSERT_TRUE(ack);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*ack, m, std::regex("<a xmlns='urn:xmpp:sm:3' h='(\\d+)'/>")))
        << *ack;
    // The three messages, and perhaps the ping that came after the request.
    EXPECT_GE(std::stoi(m[1].str()), 3);
    EXPECT_EQ(handled.load(), 3);

    // A clean close tells the server everything was handled.
    stream->disconnect();
    const std::string closing = server.readUntilClosed();
    // Four is m0, m1, m2 and the ping. The request itself is not a stanza and is not counted.
    EXPECT_NE(closing.find("<a xmlns='urn:xmpp:sm:3' h='4'/>"), std::string::npos) << closing;
}

// A handler that could not keep its message holds the count there: the
// server hears neither that message nor any later one acknowledged, on the
// request and on the closing acknowledgement alike.
TEST_F(StreamTest, AHeldMessageStopsTheAcknowledgementsOfItsConnection) {
    std::atomic<int> handled{0};
    // The hold is called from inside m1's handler, so it takes effect before m1 would be counted:
    // m0 makes the count 1, and m1, m2 and m3 leave it there although their handlers run.
    stream->setMessageHandler([&](const Element& e) {
        if (e.attr("id") == "m1")
            stream->holdAcknowledgements();
        ++handled;
    });
    ASSERT_TRUE(stream->connect(config(server.port())).isOk());
    ASSERT_TRUE(server.signIn(/*offerSm=*/true));
    ASSERT_TRUE(server.expect("<enable xmlns='urn:xmpp:sm:3'/>"));
    server.send("<enabled xmlns='urn:xmpp:sm:3'/>");

    std::string burst;
    for (int i = 0; i < 4; ++i)
        burst += "<message type='chat' id='m" + std::to_string(i) + "'><body>x</body></message>";
    server.send(burst + "<r xmlns='urn:xmpp:sm:3'/>");
    auto ack = server.expect("/>");
    ASSERT_TRUE(ack);
    EXPECT_NE(ack->find("<a xmlns='urn:xmpp:sm:3' h='1'/>"), std::string::npos) << *ack;
    // Safe to read without a wait: the acknowledgement was sent only after the request had passed
    // through the queue behind the four messages.
    EXPECT_EQ(handled.load(), 4);

    stream->disconnect();
    const std::string closing = server.readUntilClosed();
    EXPECT_NE(closing.find("<a xmlns='urn:xmpp:sm:3' h='1'/>"), std::string::npos) << closing;
}

TEST_F(StreamTest, WritesStanzasAsBuiltAndAcceptsSendsFromManyThreads) {
    bringOnline();
    Element message("message");
    message.setAttr("type", "chat")
        .setAttr("to", "13800000002@kovara.test")
        .setAttr("id", "first")
        .addChild(Element("body").setText("a<b"))
        .addChild(Element("x", "jabber:x:vesko_devicetype").setAttr("value", "99"));
    ASSERT_TRUE(stream->send(message).isOk());
    auto first = server.expect("</message>");
    ASSERT_TRUE(first);
    // The server must receive exactly what toString gives, with the escaped "a<b" and the
    // attributes in the order they were set.
    EXPECT_NE(first->find(message.toString()), std::string::npos) << *first;

    // 4 threads with 250 messages each make 1,000. The loop at the end looks for an intact
    // "<message " that many times, so a lost stanza makes it run out of input. The order between
    // threads is left open.
    constexpr int kThreads = 4, kEach = 250;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                Element m("message");
                m.setAttr("id", std::to_string(t) + "-" + std::to_string(i));
                EXPECT_TRUE(stream->send(std::move(m)).isOk());
            }
        });
    }
    for (auto& w : writers)
        w.join();
    for (int n = 0; n < kThreads * kEach; ++n)
        ASSERT_TRUE(server.expect("<message ")) << n;
}

TEST_F(StreamTest, RepliesFromTheHandlersOfABurstAllLeaveInOrder) {
    // Every message's handler answers it but the last one's, whose return
    // must still let the earlier answers go; another thread sends meanwhile.
    stream->setMessageHandler([&](const Element& e) {
        // These sends come from inside a handler, on the engine queue. 99 of the 100 messages get
        // a reply.
        if (e.attr("id") != "m99")
            (void)stream->send(Element("message").setAttr("id", "re-" + std::string(e.attr("id"))));
    });
    bringOnline();
    std::string burst;
    for (int i = 0; i < 100; ++i)
        burst += "<message type='chat' id='m" + std::to_string(i) + "'><body>x</body></message>";
    server.send(burst);
    std::thread other([&] {
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(
                stream->send(Element("message").setAttr("id", "own-" + std::to_string(i))).isOk());
    });
    other.join();

    // Replies and the other thread's messages may interleave in any way, so they are sorted by the
    // "re-" prefix and each list is checked for order on its own. The loop ends after 99 + 50 =
    // 149 stanzas.
    std::vector<std::string> replies, own;
    while (replies.size() < 99 || own.size() < 50) {
        auto sent = server.expect("/>");
        ASSERT_TRUE(sent) << replies.size() << " replies, " << own.size() << " own";
        std::smatch m;
        // The pattern is tied to the end of the text by $, so the id comes from the stanza that
        // has just been completed, not from an earlier one in the same text.
        ASSERT_TRUE(std::regex_search(*sent, m, std::regex("<message id=\"([^\"]+)\"/>$")))
            << *sent;
        (m[1].str().starts_with("re-") ? replies : own).push_back(m[1].str());
    }
    for (int i = 0; i < 99; ++i)
        ASSERT_EQ(replies[i], "re-m" + std::to_string(i));
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(own[i], "own-" + std::to_string(i));
}

TEST_F(StreamTest, AnswersServerPingsAndIqsNoHandlerClaimed) {
    bringOnline();
    server.send(
        "<iq type='get' id='sp1' from='kovara.test'><ping xmlns='urn:xmpp:ping'/></iq>"
        "<iq type='get' id='v1' from='13800000002@kovara.test/pc'>"
        "<query xmlns='jabber:iq:version'/></iq>"
        "<iq type='get' id='claimed' from='13800000002@kovara.test/pc'>"
        "<query xmlns='jabber:iq:last'/></iq>"
        "<iq type='result' id='r1' from='room@conference.kovara.test'/>"
        "<iq type='set' id='v2'><query xmlns='jabber:iq:private'/></iq>");

    auto pong = server.expect("/>");
    ASSERT_TRUE(pong);
    EXPECT_NE(pong->find("<iq type=\"result\" id=\"sp1\" to=\"kovara.test\"/>"), std::string::npos)
        << *pong;
    // v1 is a get that the handler did not claim, so the stream answers it with
    // service-unavailable, swapping the sender into the to attribute.
    auto refused = server.expect("</iq>");
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("<iq type=\"error\" id=\"v1\" to=\"13800000002@kovara.test/pc\">"
                            "<error type=\"cancel\"><service-unavailable "
                            "xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error></iq>"),
              std::string::npos)
        << *refused;
    // The next closing tag should belong to v2. Answers leave in arrival order, so one wrongly
    // sent for "claimed" or "r1" would lie in this text, between those of v1 and v2.
    auto second = server.expect("</iq>");
    ASSERT_TRUE(second);
    EXPECT_NE(second->find("id=\"v2\""), std::string::npos) << *second;
    EXPECT_EQ(second->find("claimed"), std::string::npos) << "a claimed IQ got an error";
    EXPECT_EQ(second->find("r1"), std::string::npos) << "a result IQ got an answer";

    // Four of the five IQs: v1, claimed, r1 and v2. The ping sp1 is answered in receive and goes
    // no further, which is why index 0 is v1 and index 2 is r1.
    ASSERT_TRUE(rec.waitFor([&] { return rec.iqs.size() == 4; }));
    std::lock_guard lock(rec.mutex);
    EXPECT_EQ(rec.iqs[0].attr("id"), "v1");  // the server's ping never reached the owner
    EXPECT_EQ(rec.iqs[2].attr("id"), "r1");
}

TEST_F(StreamTest, RefusedCredentialsAreReportedAsSuch) {
    ASSERT_TRUE(stream->connect(config(server.port())).isOk());
    // The handshake is played by hand instead of with signIn, because it has to end in a SASL
    // failure after the client has sent its credentials.
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.expectStreamHeader());
    server.send(FakeServer::header() +
                "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                "<mechanism>PLAIN</mechanism></mechanisms></stream:features>");
    ASSERT_TRUE(server.expect("</auth>"));
    server.send("<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><not-authorized/></failure>");
    server.readUntilClosed();
    ASSERT_TRUE(rec.waitForState(StreamState::Disconnected));
    EXPECT_EQ(rec.lastStatus().code(), kStreamAuthFailed) << rec.lastStatus().message();
}

// A server that offers no StartTLS (or a stream stripped of the offer on
// its way) gets no credential: the attempt ends before authentication.
TEST_F(StreamTest, AServerWithoutTlsGetsNoCredential) {
    StreamConfig cfg = config(server.port());
    cfg.requireTls = true;
    ASSERT_TRUE(stream->connect(cfg).isOk());
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.expectStreamHeader());
    server.send(FakeServer::header() +
                "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                "<mechanism>PLAIN</mechanism></mechanisms></stream:features>");
    // Collects what the client sent until it closed the connection, so the check for "<auth"
    // covers the whole attempt and not just its start.
    const std::string sent = server.readUntilClosed();
    ASSERT_TRUE(rec.waitForState(StreamState::Disconnected));
    EXPECT_EQ(sent.find("<auth"), std::string::npos) << sent;
    EXPECT_EQ(rec.lastStatus().code(), kStreamTlsNotOffered) << rec.lastStatus().message();
}

TEST_F(StreamTest, LosingTheConnectionOrAStreamErrorIsReportedWithItsCause) {
    bringOnline();
    server.closeClient();
    ASSERT_TRUE(rec.waitForState(StreamState::Disconnected));
    EXPECT_EQ(rec.lastStatus().code(), kStreamConnectionLost) << rec.lastStatus().message();
    // The bound JID belongs to one connection and is empty again once that is lost.
    EXPECT_EQ(stream->boundJid(), "");

    // The same stream connects again, and reports the server's stream error.
    bringOnline();
    // The server sends the reason and the end of the stream together. The status must keep the
    // stream error, both its condition and its text, rather than report a plain lost connection.
    server.send(
        "<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
        "<text xmlns='urn:ietf:params:xml:ns:xmpp-streams'>Replaced by new connection</text>"
        "</stream:error></stream:stream>");
    server.readUntilClosed();
    ASSERT_TRUE(rec.waitForState(StreamState::Disconnected));
    const Status why = rec.lastStatus();
    EXPECT_EQ(why.code(), kStreamServerError);
    EXPECT_NE(why.message().find("conflict"), std::string::npos) << why.message();
    EXPECT_NE(why.message().find("Replaced"), std::string::npos) << why.message();
}

TEST_F(StreamTest, DisconnectSendsWhatWasQueuedThenClosesTheStream) {
    bringOnline();
    ASSERT_TRUE(stream->send(Element("presence").setAttr("type", "unavailable")).isOk());
    stream->disconnect();
    // Checked right after disconnect returns, with no wait: new sends are refused from that
    // moment, though the closing handshake with the server is still going on.
    EXPECT_NE(stream->state(), StreamState::Connected);
    EXPECT_EQ(stream->send(Element("presence")).code(), kStreamNotConnected);
    auto tail = server.expect("</stream:stream>");
    ASSERT_TRUE(tail);
    EXPECT_NE(tail->find("<presence type=\"unavailable\"/>"), std::string::npos) << *tail;
    server.send("</stream:stream>");
    server.closeClient();
    ASSERT_TRUE(rec.waitForState(StreamState::Disconnected));
    // The owner asked for this end, so the state carries no error, unlike a connection that the
    // server drops.
    EXPECT_TRUE(rec.lastStatus().isOk()) << rec.lastStatus().message();
    stream->disconnect();  // harmless once disconnected
    EXPECT_TRUE(stream->isDisconnected());
}

TEST_F(StreamTest, DropsStanzasNestedTooDeeplyAndGoesOn) {
    bringOnline();
    // The message is depth 1 and its 40 nested elements reach depth 41, beyond the 32 that
    // fromStrophe accepts. The copy fails as a whole, so the handler gets no shortened version of
    // the message.
    std::string deep = "<message id='deep'>";
    for (int i = 0; i < 40; ++i)
        deep += "<x>";
    for (int i = 0; i < 40; ++i)
        deep += "</x>";
    deep += "</message><message id='after'/>";
    server.send(deep);
    ASSERT_TRUE(rec.waitFor([&] { return !rec.messages.empty(); }));
    std::lock_guard lock(rec.mutex);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].attr("id"), "after");
}

// Builds one empty message with count distinct attributes, a0 to a(count-1), besides its id; the
// names differ because XML forbids repeated attributes.
std::string manyAttributes(int count) {
    std::string xml = "<message id='attrs'";
    for (int i = 0; i < count; ++i)
        xml += " a" + std::to_string(i) + "='x'";
    return xml + "/>";
}

// What a hostile server sends beyond the bounds is dropped as it comes, in
// time linear in its size, and what follows it still arrives. The server
// writes on a thread of its own, so a reader that fell behind makes the
// wait for the next stanza fail rather than the test hang.
TEST_F(StreamTest, SkipsStanzasBeyondTheBoundsAndGoesOn) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a 10 MB body",
         "<message id='huge'><body>" + std::string(10 << 20, 'a') + "</body></message>"},
        {"100,000 attributes", manyAttributes(100000)},
        {"a stanza that ends only after 300 KB of attributes' values",
         "<message id='long' a='" + std::string(300 << 10, 'v') + "'/>"},
        {"an oversized stream-level element",
         "<stream:features>" + std::string(400 << 10, ' ') + "</stream:features>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a connection of its own, so what one leaves in the parser cannot affect
        // the next.
        bringOnline();
        {
            std::lock_guard lock(rec.mutex);
            // The wait below asks for a non-empty list, so a marker left from the previous case
            // would end it at once.
            rec.messages.clear();
        }
        auto writer = std::async(std::launch::async, [&] {
            server.send(c.bytes);
            server.send("<message id='after'/>");
        });
        EXPECT_TRUE(rec.waitFor([&] { return !rec.messages.empty(); }));
        {
            std::lock_guard lock(rec.mutex);
            // Only the marker may arrive. A second message would be the oversized stanza, or a
            // part of it, getting through.
            EXPECT_EQ(rec.messages.size(), 1u);
            if (!rec.messages.empty())
                EXPECT_EQ(rec.messages[0].attr("id"), "after");
        }
        EXPECT_EQ(stream->state(), StreamState::Connected);
        // Hanging up comes before writer.get(), so that a writer still stuck in send because the
        // client stopped reading can end, and get() returns.
        server.hangUp();
        writer.get();
        ASSERT_TRUE(rec.waitForState(StreamState::Disconnected));
    }
}

// A result its asker awaits with a bound of its own (a whole roster) is read
// up to that bound, far beyond a stanza's; another stanza of that size is
// still skipped, and a result beyond even its own bound reaches the asker
// as an error with its id, never as silence.
TEST_F(StreamTest, AnAwaitedResultIsReadUpToItsOwnBound) {
    // Each item takes about 100 bytes, so 10,000 of them come to about 1 MB. The cases depend on
    // that size: it fits the 4 MB bound and exceeds the 512 KB one. The assertion below keeps it
    // above 256 KB if the item text is ever changed.
    std::string items;
    for (int i = 0; i < 10000; ++i)
        items += "<item jid='1390000" + std::to_string(10000 + i) + "@kovara.test' name='同事" +
                 std::to_string(i) + "' subscription='both'><group>部门</group></item>";
    ASSERT_GT(items.size(), 256u << 10);
    const auto result = [&](const std::string& id) {
        return "<iq type='result' id='" + id + "'><query xmlns='jabber:iq:roster'>" + items +
               "</query></iq>";
    };
    // In each case the client asks with id "big" and the given bound. The bound helps only an
    // answer that is a result and carries that id; the second and fourth cases break one of these
    // conditions each and must be skipped without a word to the handler.
    const struct {
        const char* what;
        std::size_t bound;
        std::string answer;
        const char* heard;  // the type of the IQ the handler hears; nullptr: none
    } cases[] = {
        {"10,000 items within the bound asked for", 4 << 20, result("big"), "result"},
        {"the same size with another id", 4 << 20, result("other"), nullptr},
        {"beyond the bound asked for", 512 << 10, result("big"), "error"},
        {"a get with the awaited id", 4 << 20,
         "<iq type='get' id='big'><query xmlns='jabber:iq:roster'>" + items + "</query></iq>",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bringOnline();
        {
            std::lock_guard lock(rec.mutex);
            rec.iqs.clear();
            rec.messages.clear();
        }
        Element ask("iq");
        ask.setAttr("type", "get")
            .setAttr("id", "big")
            .addChild(Element("query", "jabber:iq:roster"));
        // The bound is set together with the request, so it is in place before the server can
        // answer.
        ASSERT_TRUE(stream->sendAwaitingLargeResult(ask, c.bound).isOk());
        ASSERT_TRUE(server.expect("</iq>"));
        auto writer = std::async(std::launch::async, [&] {
            server.send(c.answer);
            server.send("<message id='after'/>");
        });
        EXPECT_TRUE(rec.waitFor([&] { return !rec.messages.empty(); }));
        {
            std::lock_guard lock(rec.mutex);
            // IQs and messages share one serial queue, so once the marker is recorded the IQ
            // before it is either in the record or will never come.
            EXPECT_EQ(rec.iqs.size(), c.heard ? 1u : 0u);
            if (c.heard && rec.iqs.size() == 1) {
                const Element& iq = rec.iqs[0];
                EXPECT_EQ(iq.attr("type"), c.heard);
                EXPECT_EQ(iq.attr("id"), "big");
                if (std::string_view(c.heard) == "result") {
                    ASSERT_NE(iq.child("query", "jabber:iq:roster"), nullptr);
                    EXPECT_EQ(iq.child("query", "jabber:iq:roster")->childrenNamed("item").size(),
                              10000u);
                } else {
                    ASSERT_NE(iq.child("error"), nullptr);
                    EXPECT_NE(iq.child("error")->child("resource-constraint",
                                                       "urn:ietf:params:xml:ns:xmpp-stanzas"),
                              nullptr);
                    // This error was not sent by the server. resultDropped builds it locally with
                    // just a type, an id and the error element, so it names no sender.
                    EXPECT_FALSE(iq.hasAttr("from"));
                }
            }
        }
        EXPECT_EQ(stream->state(), StreamState::Connected);
        server.hangUp();
        writer.get();
        ASSERT_TRUE(rec.waitForState(StreamState::Disconnected));
    }
}

// The app's exit stops taking stanzas at once: what waits on the engine
// queue behind the stanza being handled is neither handled nor
// acknowledged (the server keeps it), and the one being handled when the
// exit came is not acknowledged either.
TEST_F(StreamTest, StoppingTakingStanzasLeavesTheBacklogToTheServer) {
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool open = false;
    std::atomic<int> handled{0};
    stream->setMessageHandler([&](const Element& e) {
        // m2 holds the engine queue, so the rest of the 3,000 messages can pile up behind it.
        if (e.attr("id") == "m2") {
            std::unique_lock lock(gateMutex);
            gateChanged.wait(lock, [&] { return open; });
        }
        ++handled;
    });
    ASSERT_TRUE(stream->connect(config(server.port())).isOk());
    ASSERT_TRUE(server.signIn(/*offerSm=*/true));
    ASSERT_TRUE(server.expect("<enable xmlns='urn:xmpp:sm:3'/>"));
    server.send("<enabled xmlns='urn:xmpp:sm:3'/>");

    constexpr int kBurst = 3000;
    std::string burst;
    for (int i = 0; i < kBurst; ++i)
        burst += "<message type='chat' id='m" + std::to_string(i) + "'><body>x</body></message>";
    // Sent from another thread, so that a client which reads slowly cannot block the test before
    // it reaches the stop below.
    auto writer = std::async(std::launch::async, [&] { server.send(burst); });
    // m0 and m1 handled, m2's handler runs, the rest of the burst waits.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (handled.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(handled.load(), 2);
    // Called while the gate is still closed, so the stop is in force before m2's handler can
    // return and before the backlog could start to move.
    stream->stopTakingStanzas();
    {
        std::lock_guard lock(gateMutex);
        open = true;
    }
    gateChanged.notify_all();
    writer.get();
    stream->disconnect();
    const std::string closing = server.readUntilClosed();
    // m0 and m1 were counted before the stop. m2's handler still runs to its end, which makes
    // handled 3 below, but it returns after the stop and is not counted.
    EXPECT_NE(closing.find("<a xmlns='urn:xmpp:sm:3' h='2'/>"), std::string::npos) << closing;
    ASSERT_TRUE(rec.waitForState(StreamState::Disconnected));
    // Drains the engine queue, so a handler that wrongly ran for a message of the backlog would
    // show in the count checked next.
    engine->sync([] {});
    EXPECT_EQ(handled.load(), 3);
}

// A text of many lines and references is read in one piece: a piece at a
// time it would cost the whole text again for each one.
TEST_F(StreamTest, ReadsALongTextOfManyPiecesWhole) {
    bringOnline();
    std::string text, escaped;
    // Each round adds 3 characters of text, sent as 7 bytes: 90,000 characters arrive as 210,000
    // bytes. That is large, yet smaller than the stanzas the tests above expect to be skipped, and
    // each newline and reference can split the parser's text into another piece.
    for (int i = 0; i < 30000; ++i) {
        text += "a\n&";
        escaped += "a\n&amp;";
    }
    server.send("<message id='lines'><body>" + escaped + "</body></message>");
    ASSERT_TRUE(rec.waitFor([&] { return !rec.messages.empty(); }));
    std::lock_guard lock(rec.mutex);
    EXPECT_EQ(rec.messages[0].childText("body"), text);
}

// DTDs (where entities are declared), comments, processing instructions and
// what is not well-formed XML end the stream: cleanly, at once, and without
// libstrophe's habit of keeping a connection whose parser has failed.
TEST_F(StreamTest, RefusesAStreamThatBreaksXmppRules) {
    const struct {
        const char* what;
        // A std::string, since the NUL case contains a zero byte that would end a plain C string.
        // Its length is therefore given by hand: 18 for the opening message tag, 6 for the body
        // tag, 3 for the text, then 7 and 10 for the closing tags, 44 in all. Change it along with
        // that text.
        std::string bytes;
    } cases[] = {
        {"an entity declaration",
         "<!DOCTYPE lolz [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
         "<message id='lol'><body>&b;</body></message>"},
        {"a comment", "<!-- hello --><message id='c'/>"},
        {"a processing instruction", "<?evil x?><message id='pi'/>"},
        {"a NUL byte", std::string("<message id='nul'><body>a\0b</body></message>", 44)},
        {"an invalid character", "<message id='ctl'><body>a\x01</body></message>"},
        {"an invalid character reference", "<message id='ref'><body>a&#1;b</body></message>"},
        {"an undeclared entity", "<message id='ent'><body>&lol;</body></message>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bringOnline();
        // The marker goes out in the same write as the offending bytes, so it may already have
        // been read when the stream is refused. It still must not reach the handler.
        server.send(c.bytes + "<message id='after'/>");
        ASSERT_TRUE(rec.waitForState(StreamState::Disconnected));
        EXPECT_EQ(rec.lastStatus().code(), kStreamRefused) << rec.lastStatus().message();
        // The client closed its side of the stream.
        EXPECT_NE(server.readUntilClosed().find("</stream:stream>"), std::string::npos);
        std::lock_guard lock(rec.mutex);
        for (const auto& m : rec.messages)
            EXPECT_NE(m.attr("id"), "after");
        // The stream is used again for the next case, so the list starts empty there.
        rec.messages.clear();
    }
}

// Entities declared in the stream header itself never get expanded: the
// stream is refused before sign-in.
TEST_F(StreamTest, RefusesAStreamHeaderThatDeclaresEntities) {
    ASSERT_TRUE(stream->connect(config(server.port())).isOk());
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.expectStreamHeader());
    std::string dtd = "<?xml version='1.0'?><!DOCTYPE stream:stream [<!ENTITY l0 'lol'>";
    // Each level refers ten times to the one below. l0 has 3 characters, l1 30, and l9 would have
    // 3,000,000,000 if it were ever expanded.
    for (int i = 1; i < 10; ++i) {
        dtd += "<!ENTITY l" + std::to_string(i) + " '";
        for (int j = 0; j < 10; ++j)
            dtd += "&l" + std::to_string(i - 1) + ";";
        dtd += "'>";
    }
    dtd += "]>";
    // The 21 characters skipped are the length of the XML declaration that dtd already starts
    // with; a second declaration would be an error of its own and hide what is tested here.
    server.send(dtd + FakeServer::header().substr(21) + "<stream:features>&l9;</stream:features>");
    ASSERT_TRUE(rec.waitForState(StreamState::Disconnected));
    EXPECT_EQ(rec.lastStatus().code(), kStreamRefused) << rec.lastStatus().message();
}

// A dropped stanza counts as handled: the server, told so, never sends it again.
TEST_F(StreamTest, ADroppedStanzaIsAcknowledged) {
    ASSERT_TRUE(stream->connect(config(server.port())).isOk());
    ASSERT_TRUE(server.signIn(/*offerSm=*/true));
    ASSERT_TRUE(server.expect("<enable xmlns='urn:xmpp:sm:3'/>"));
    server.send("<enabled xmlns='urn:xmpp:sm:3'/>");
    ASSERT_TRUE(rec.waitForState(StreamState::Connected));
    // The 300 KB message is dropped but passes through stanzaDropped, which counts it; the marker
    // makes two. Without that count the server would hear h='1' and keep a message back.
    server.send("<message id='huge'><body>" + std::string(300 << 10, 'a') +
                "</body></message><message id='after'/><r xmlns='urn:xmpp:sm:3'/>");
    auto ack = server.expect("h='2'/>");
    ASSERT_TRUE(ack);
    std::lock_guard lock(rec.mutex);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].attr("id"), "after");
}

TEST_F(StreamTest, KeepAlivePingsRunOnTheClockAndReportAMissingAnswer) {
    // Set up before signing in, so that the first ping is scheduled on it. From then on a timer
    // fires only through advance. Counting from sign-in, pings are due at 60 s and 120 s, each
    // with a time-out of 10 s.
    foundation::ScopedVirtualClock clock;
    bringOnline();
    clock->advance(59s);
    // The message takes a full trip through the stream one second before the first ping is due,
    // which shows the connection is working while time stands still.
    server.send("<message id='sync1'/>");
    ASSERT_TRUE(rec.waitFor([&] { return rec.messages.size() == 1; }));

    // First ping, answered: no time-out.
    clock->advance(1s);
    auto ping = server.expect("</iq>");
    ASSERT_TRUE(ping);
    EXPECT_NE(ping->find("<ping xmlns=\"urn:xmpp:ping\"/>"), std::string::npos) << *ping;
    EXPECT_NE(ping->find("to=\"kovara.test\""), std::string::npos) << *ping;
    std::smatch m;
    const std::string pingText = *ping;
    ASSERT_TRUE(std::regex_search(pingText, m, std::regex("id=\"([^\"]+)\"")));
    // sync2 follows the answer, so once it is recorded pingAnswered has run and cancelled the
    // time-out. Only then may the clock move to 70 s, the moment that time-out would have fired.
    server.send("<iq type='result' id='" + m[1].str() +
                "' from='kovara.test'/>"
                "<message id='sync2'/>");
    ASSERT_TRUE(rec.waitFor([&] { return rec.messages.size() == 2; }));
    clock->advance(10s);
    server.send("<message id='sync3'/>");
    ASSERT_TRUE(rec.waitFor([&] { return rec.messages.size() == 3; }));
    {
        std::lock_guard lock(rec.mutex);
        EXPECT_EQ(rec.pingTimeouts, 0);
        EXPECT_TRUE(rec.iqs.empty()) << "the pong reached the owner";
    }

    // Second ping, unanswered: a stream still delivering is alive (the
    // answer waits behind a backlog); one silent for a whole time-out is
    // reported once.
    clock->advance(50s);
    ASSERT_TRUE(server.expect("urn:xmpp:ping"));
    // At 129 s a message arrives, which sets heardSincePing one second before the time-out.
    clock->advance(9s);
    server.send("<message id='sync4'/>");
    ASSERT_TRUE(rec.waitFor([&] { return rec.messages.size() == 4; }));
    EXPECT_EQ(rec.pingTimeouts, 0);
    // The stream's thread takes each time-out in its own time; the next
    // ping and a renewed time-out are pending once it has.
    const auto renewed = [&] {
        const auto until = std::chrono::steady_clock::now() + kWait;
        // Two timers mean that the next ping and a new time-out are both waiting. Right after a
        // time-out fires only the ping is left, until the stream's thread has run pingExpired.
        // Moving the clock before that would skip the step under test.
        while (clock->pendingCount() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        return clock->pendingCount() == 2;
    };
    clock->advance(1s);  // sync4 came: one more time-out
    ASSERT_TRUE(renewed());
    clock->advance(9s);
    server.send("<message id='sync5'/>");
    ASSERT_TRUE(rec.waitFor([&] { return rec.messages.size() == 5; }));
    EXPECT_EQ(rec.pingTimeouts, 0) << "a stream delivering stanzas was taken for gone";
    clock->advance(1s);  // sync5 came: one more
    ASSERT_TRUE(renewed());
    EXPECT_EQ(rec.pingTimeouts, 0);
    // From 140 to 150 s nothing arrives. awaitPingAnswer cleared heardSincePing when it renewed
    // the wait, so sync5 no longer counts and pingExpired reports the time-out.
    clock->advance(10s);  // silent throughout
    ASSERT_TRUE(rec.waitFor([&] { return rec.pingTimeouts == 1; }));
    EXPECT_EQ(stream->state(), StreamState::Connected);  // what to do is the owner's call
}

TEST_F(StreamTest, NoPingsAfterDisconnecting) {
    foundation::ScopedVirtualClock clock;
    bringOnline();
    stream->disconnect();
    ASSERT_TRUE(server.expect("</stream:stream>"));
    server.closeClient();
    ASSERT_TRUE(rec.waitForState(StreamState::Disconnected));
    // Signing in scheduled a ping for 60 s, so zero means that it was cancelled, not just that it
    // would do nothing when it fired.
    EXPECT_EQ(clock->pendingCount(), 0u);
}

}  // namespace
}  // namespace xmpp
