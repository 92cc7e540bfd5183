// The XMPP stream against the local stack's Prosody: StartTLS sign-in,
// messages with the server's receipts, rooms, IQ errors and being replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/xmpp/Stream.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/SystemTrustStore.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using namespace std::chrono_literals;
using foundation::Status;
using xmpp::Element;
using xmpp::Stream;
using xmpp::StreamState;

// The receipts are ordinary message bodies carrying the id of the message they answer. The writer
// hears this one when the server has taken its message; the reader sends kClientReceipt, and the
// writer hears kPeerReceipt in its place.
const std::string kServerReceipt = "server_feedback_msg@@@kovara-vesko@@@v1.0";
const std::string kClientReceipt = "m1_feedback_msg@@@kovara-vesko@@@v1.0";
const std::string kPeerReceipt = "server_feedback_client_msg@@@kovara-vesko@@@v1.0";
// Appended to a reader's receipt it marks the message as read; the receipt without it says
// delivered.
const std::string kReadSuffix = "|||subtype=1";
const std::string kMucNs = "http://jabber.org/protocol/muc";
const std::string kMucUserNs = "http://jabber.org/protocol/muc#user";
const std::string kMucOwnerNs = "http://jabber.org/protocol/muc#owner";
// An upper bound, not a delay: a wait ends as soon as its condition holds, so the full minute is
// spent only on a step that does not come.
constexpr auto kWait = 60s;

using Match = std::function<bool(const Element&)>;

// The name and id are captured by copy, so the match may outlive the arguments it was made from.
// It does not look at the type: an IQ's error answers it as well as its result.
Match byId(std::string name, std::string id) {
    return [name, id](const Element& e) { return e.name() == name && e.attr("id") == id; };
}

// One signed-in terminal: a stream with its own engine queue, keeping
// everything it hears.
class Terminal {
  public:
    // The handlers are set here, before a connection can begin, so the first state and the first
    // stanza are already recorded.
    Terminal() : stream_(queue_) {
        stream_.setStateHandler([this](StreamState s, const Status& why) {
            record([&] { states_.emplace_back(s, why); });
        });
        auto keep = [this](const Element& e) { record([&] { received_.push_back(e); }); };
        // The wait has a block of its own so that the lock is released before keep() runs: keep()
        // goes through record(), which takes the same non-recursive mutex. While the wait lasts
        // the message is not in received_, so waitFor() does not find it.
        stream_.setMessageHandler([this, keep](const Element& e) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !holding_; });
            }
            keep(e);
        });
        stream_.setPresenceHandler(keep);
        // IQs are recorded, so a test can wait for the answer to its own request, and then
        // declined: false tells the stream that nobody handled it, which
        // AnIqNobodyHandlesIsAnsweredWithAnError relies on.
        stream_.setIqHandler([this, keep](const Element& e) {
            keep(e);
            return false;
        });
        stream_.setPingTimeoutHandler([this] { record([&] { ++pingTimeouts_; }); });
    }

    // Builds a configuration without connecting, so a test can alter one setting, such as caFile
    // or streamManagement, before it passes it to connect().
    xmpp::StreamConfig config(const std::string& user, const std::string& password,
                              const std::string& resource = "phone") const {
        xmpp::StreamConfig c;
        c.host = stack().xmppHost;
        c.port = static_cast<std::uint16_t>(stack().xmppPort);
        c.domain = stack().xmppDomain;
        c.user = user;
        c.password = password;
        c.resource = resource;
        c.caFile = stack().caCert;
        return c;
    }

    // Connects and waits for the outcome; the final state's status.
    Status connect(const xmpp::StreamConfig& c) {
        // Counted before the start: states_ keeps the earlier connections too. If three states are
        // recorded, outcome(3) looks from index 3 on, and an old Connected cannot pass for the new
        // outcome.
        const std::size_t before = stateCount();
        Status started = stream_.connect(c);
        // A connection that could not even be started is reported at once instead of waiting for
        // states.
        if (!started)
            return started;
        return outcome(before);
    }

    std::size_t stateCount() {
        std::lock_guard lock(mutex_);
        return states_.size();
    }

    // The outcome of a connection begun when `before` states were recorded.
    Status outcome(std::size_t before) {
        // Waits for a state after Connecting, whether success or failure, among those recorded
        // from `before` on. The result is then read from the newest state: a stream that connected
        // and was dropped before this thread woke is reported with the status of the drop.
        std::unique_lock lock(mutex_);
        const bool settled = changed_.wait_for(lock, kWait, [&] {
            for (std::size_t i = before; i < states_.size(); ++i) {
                if (states_[i].first != StreamState::Connecting)
                    return true;
            }
            return false;
        });
        // Running out of time becomes an error status, so callers check one result for both a
        // refusal and a silence.
        if (!settled)
            return Status::error("no outcome of the connection");
        return states_.back().first == StreamState::Connected ? Status::ok()
                                                              : states_.back().second;
    }

    // Signs in and announces itself available, as the engine does.
    void signIn(const std::string& user, const std::string& password,
                const std::string& resource = "phone") {
        // Kept for bare() and user(), which give the name of the last signIn(). A test that calls
        // connect() directly leaves it unset and has to build the address from its own user name.
        user_ = user;
        auto status = connect(config(user, password, resource));
        // ASSERT_ returns from the function it stands in, which is why signIn() is void; a failure
        // ends this helper and not the test that called it.
        ASSERT_TRUE(status.isOk()) << user << ": " << status.message();
        // The server delivers a message sent to a bare address to terminals that have announced
        // presence, and the chats here are mostly sent to bare addresses.
        ASSERT_TRUE(stream_.send(Element("presence")).isOk());
    }

    // Searches everything heard since the terminal was made, so a stanza that arrived before the
    // call counts too. Nothing is removed: waiting twice for the same match gives the same first
    // element, so steps need distinct ids or bodies. The match runs with mutex_ held and must not
    // call a Terminal method that locks it. Empty after kWait without a match.
    std::optional<Element> waitFor(const Match& match) {
        std::unique_lock lock(mutex_);
        std::optional<Element> found;
        changed_.wait_for(lock, kWait, [&] {
            for (const auto& e : received_) {
                if (match(e)) {
                    // Copied out, because received_ may grow and move its elements once the lock
                    // is released.
                    found = e;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Looks at the newest state alone: it returns at once if the stream is already there, and a
    // state that has been passed since does not count.
    bool waitForState(StreamState s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWait,
                                 [&] { return !states_.empty() && states_.back().first == s; });
    }

    // The reason that came with the newest state; ok when no state has been recorded yet.
    Status lastStatus() {
        std::lock_guard lock(mutex_);
        return states_.empty() ? Status::ok() : states_.back().second;
    }

    int pingTimeouts() {
        std::lock_guard lock(mutex_);
        return pingTimeouts_;
    }

    // While held, a message's handler does not return: the message is
    // received but not yet dealt with.
    void hold(bool on) { record([&] { holding_ = on; }); }

    Stream& stream() { return stream_; }
    std::string bare() const { return stack().jidOf(user_); }
    const std::string& user() const { return user_; }

  private:
    // The one way the recorded fields are changed: under the lock, then waking all waiters, since
    // the test's thread and a held message handler may both be waiting on changed_. The change
    // must not lock mutex_ itself.
    template <typename F>
    void record(F change) {
        std::lock_guard lock(mutex_);
        change();
        changed_.notify_all();
    }

    foundation::QueuePtr queue_ = foundation::DispatchQueue::serial("test.xmpp.terminal");
    // Guards states_, received_, pingTimeouts_ and holding_, which the stream's callbacks and the
    // test's thread share.
    std::mutex mutex_;
    std::condition_variable changed_;
    // Only ever appended to, so a count taken earlier stays a valid starting index for outcome().
    std::vector<std::pair<StreamState, Status>> states_;
    std::vector<Element> received_;
    int pingTimeouts_ = 0;
    bool holding_ = false;
    std::string user_;
    Stream stream_;  // last: its callbacks use the members above
};

class XmppStreamTest : public ::testing::Test {
  protected:
    std::string newAccount() {
        // Each test makes its own accounts through the admin interface before signing in. The
        // check is an EXPECT_ because ASSERT_ cannot be used in a function that returns a value.
        const std::string user = newUser("1391000");
        EXPECT_TRUE(admin_.createUser(user, password(user)).isOk());
        return user;
    }
    // Used both to create an account and to sign in to it, so it has to give the same password for
    // the same user each time.
    static std::string password(const std::string& user) { return passwordOf(user); }

    // A chat message as the engine builds it.
    static Element chat(const std::string& to, const std::string& id, const std::string& body) {
        // The delay stamp is a fixed placeholder that the first test expects the server to
        // replace, while the device type must reach the reader unchanged.
        return Element("message")
            .setAttr("type", "chat")
            .setAttr("to", to)
            .setAttr("id", id)
            .addChild(Element("body").setText(body))
            .addChild(Element("delay", "urn:xmpp:delay")
                          .setAttr("from", "kovara_delay_fromAttribute")
                          .setAttr("stamp", "2026-01-05 17:30:00"))
            .addChild(Element("x", "jabber:x:vesko_devicetype").setAttr("value", "99"));
    }

    // The id alone cannot tell a writer's receipts apart: for "m-1" the server's, the delivered
    // and the read receipt all carry it. The body is compared whole, so the delivered receipt does
    // not match the read one, which only adds a suffix.
    static Match bodyWith(std::string id, std::string body) {
        return [id, body](const Element& e) {
            return e.name() == "message" && e.attr("id") == id && e.childText("body") == body;
        };
    }

    AdminApi admin_{stack()};
};

TEST_F(XmppStreamTest, TwoAccountsExchangeAMessageWithServerAndPeerReceipts) {
    const std::string alice = newAccount(), bob = newAccount();
    Terminal a, b;
    a.signIn(alice, password(alice));
    b.signIn(bob, password(bob));
    EXPECT_TRUE(a.stream().isSecured());
    // The resource is the default of config(), and the server bound it as asked.
    EXPECT_EQ(a.stream().boundJid(), stack().jidOf(alice) + "/phone");

    // The body mixes non-ASCII text with characters XML must escape, so an error in escaping or
    // encoding shows when the reader compares it.
    ASSERT_TRUE(a.stream().send(chat(b.bare(), "m-1", "你好, <bob> & co")).isOk());

    // The writer hears the server's receipt, stamped with the server's time.
    auto accepted = a.waitFor(bodyWith("m-1", kServerReceipt));
    ASSERT_TRUE(accepted);
    EXPECT_NE(accepted->child("delay", "urn:xmpp:delay"), nullptr) << accepted->toString();

    auto got = b.waitFor(byId("message", "m-1"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->childText("body"), "你好, <bob> & co");
    EXPECT_EQ(got->attr("type"), "chat");
    ASSERT_NE(got->child("x", "jabber:x:vesko_devicetype"), nullptr) << got->toString();
    EXPECT_EQ(got->child("x", "jabber:x:vesko_devicetype")->attr("value"), "99");
    EXPECT_NE(got->child("delay", "urn:xmpp:delay")->attr("stamp"), "2026-01-05 17:30:00")
        << "the server stamps the message with its own time";

    // The reader's delivered and read receipts reach the writer translated.
    for (const std::string& suffix : {std::string(), kReadSuffix}) {
        // Goes back along the message's own addresses, to and from exchanged, under the same id.
        // The first pass sends kClientReceipt alone, the second adds "|||subtype=1"; each time the
        // writer must hear kPeerReceipt with the same ending.
        Element receipt("message");
        receipt.setAttr("type", "chat")
            .setAttr("to", std::string(got->attr("from")))
            .setAttr("from", std::string(got->attr("to")))
            .setAttr("id", "m-1")
            .addChild(Element("body").setText(kClientReceipt + suffix));
        ASSERT_TRUE(b.stream().send(receipt).isOk());
        EXPECT_TRUE(a.waitFor(bodyWith("m-1", kPeerReceipt + suffix))) << "suffix " << suffix;
    }
}

TEST_F(XmppStreamTest, VerifiesTheServerCertificateAgainstTheNamedCa) {
    const std::string user = newAccount();
    {
        // The stack's own certificate, for the name the stream signs in to.
        Terminal t;
        auto c = t.config(user, password(user));
        auto status = t.connect(c);
        ASSERT_TRUE(status.isOk()) << status.message();
        EXPECT_TRUE(t.stream().isSecured());
    }
    {
        // The stack's certificate is self-signed: the system's store refuses it.
        SystemTrustStoreOnly systemStore;
        // Made after the trust store setting and so destroyed before it, which keeps that setting
        // in force for the stream's whole life.
        Terminal t;
        auto c = t.config(user, password(user));
        // With no CA file named, the check falls to the system's store. The refusal has a code of
        // its own, apart from that of a wrong password.
        c.caFile.clear();
        EXPECT_EQ(t.connect(c).code(), xmpp::kStreamCertificateRefused);
        EXPECT_TRUE(t.stream().isDisconnected());
    }
}

TEST_F(XmppStreamTest, WrongPasswordIsReportedAsRefusedCredentials) {
    const std::string user = newAccount();
    Terminal t;
    // Prefixing the real password guarantees a different one, while the account itself exists, so
    // the password is the only thing wrong.
    auto status = t.connect(t.config(user, "not-" + password(user)));
    EXPECT_EQ(status.code(), xmpp::kStreamAuthFailed) << status.message();
}

TEST_F(XmppStreamTest, CreatesARoomWithTheConfigurationHandshakeAndTalksInIt) {
    const std::string alice = newAccount(), bob = newAccount();
    Terminal a, b;
    a.signIn(alice, password(alice));
    b.signIn(bob, password(bob));
    // Named after an account made for this test, so that the join creates the room instead of
    // entering an existing one.
    const std::string room = stack().roomJidOf("room" + alice);

    auto join = [&](Terminal& t) {
        // The resource part of the address is the nickname in the room, the user name with
        // "_phone"; later checks look for the same address as the sender.
        return Element("presence")
            .setAttr("from", t.bare())
            .setAttr("to", room + "/" + t.user() + "_phone")
            .addChild(Element("x", kMucNs));
    };
    ASSERT_TRUE(a.stream().send(join(a)).isOk());
    // Status 201 is how a room says that it has just been created. The presence may carry several
    // status elements, so all children of x are searched, not just the first; x is tested before
    // it is used, as other presences lack it.
    auto created = a.waitFor([&](const Element& e) {
        const Element* x = e.child("x", kMucUserNs);
        return e.name() == "presence" && x && x->child("status") &&
               std::any_of(x->children().begin(), x->children().end(),
                           [](const Element& s) { return s.attr("code") == "201"; });
    });
    ASSERT_TRUE(created) << "no room-created presence";

    // The owner asks the room itself for the form, then submits it.
    Element ask("iq");
    // The address the room answered to, taken from its presence, so the request comes from the
    // very terminal that joined as owner.
    ask.setAttr("from", std::string(created->attr("to")))
        .setAttr("id", "ios-get-Configuration-room-kovara-VTX")
        .setAttr("to", room)
        .setAttr("type", "get")
        .addChild(Element("query", kMucOwnerNs));
    ASSERT_TRUE(a.stream().send(ask).isOk());
    auto form = a.waitFor(byId("iq", "ios-get-Configuration-room-kovara-VTX"));
    ASSERT_TRUE(form);
    // An error would carry the same id and satisfy the wait, so the type is checked before the
    // form is submitted.
    ASSERT_EQ(form->attr("type"), "result") << form->toString();

    auto field = [](const std::string& var, const std::string& value) {
        return Element("field").setAttr("var", var).addChild(Element("value").setText(value));
    };
    // A newly created room stays locked to others until its owner has submitted the configuration,
    // so this must be accepted before the second member joins.
    Element submit("iq");
    submit.setAttr("from", a.bare())
        .setAttr("id", "ios-submit-Configuration-room-kovara-VTX")
        .setAttr("to", room)
        .setAttr("type", "set")
        .addChild(Element("query", kMucOwnerNs)
                      .addChild(Element("x", "jabber:x:data")
                                    .setAttr("type", "submit")
                                    .addChild(field("FORM_TYPE",
                                                    "http://jabber.org/protocol/muc#roomconfig"))
                                    .addChild(field("muc#roomconfig_roomname", "一起来聊天"))
                                    .addChild(field("muc#roomconfig_persistentroom", "1"))));
    ASSERT_TRUE(a.stream().send(submit).isOk());
    auto accepted = a.waitFor(byId("iq", "ios-submit-Configuration-room-kovara-VTX"));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->attr("type"), "result") << accepted->toString();
    EXPECT_EQ(xmpp::nodeOf(accepted->attr("from")), "room" + alice);

    // A second member joins, and a groupchat message reaches it stamped.
    ASSERT_TRUE(b.stream().send(join(b)).isOk());
    // The second member waits to see its own presence come back from the room. Without that the
    // message could be sent before it is in the room.
    ASSERT_TRUE(b.waitFor([&](const Element& e) {
        return e.name() == "presence" && e.attr("from") == room + "/" + bob + "_phone";
    }));
    Element say("message");
    say.setAttr("type", "groupchat")
        .setAttr("to", room)
        .setAttr("id", "g-1")
        .addChild(Element("body").setText("大家好"))
        .addChild(Element("x", "jabber:x:vesko_devicetype").setAttr("value", "99"));
    ASSERT_TRUE(a.stream().send(say).isOk());
    auto heard = b.waitFor(byId("message", "g-1"));
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->attr("type"), "groupchat");
    EXPECT_EQ(heard->childText("body"), "大家好");
    // In a room the sender is the member's room address, not the account's own.
    EXPECT_EQ(heard->attr("from"), room + "/" + alice + "_phone");
    EXPECT_NE(heard->child("delay", "urn:xmpp:delay"), nullptr) << heard->toString();
}

TEST_F(XmppStreamTest, AnIqNobodyHandlesIsAnsweredWithAnError) {
    const std::string alice = newAccount(), bob = newAccount();
    Terminal a, b;
    a.signIn(alice, password(alice));
    b.signIn(bob, password(bob));
    // Addressed to the full address, resource included, so it goes to the other terminal and is
    // not answered by the server for the account.
    Element ask("iq");
    ask.setAttr("type", "get")
        .setAttr("id", "version-1")
        .setAttr("to", b.stream().boundJid())
        .addChild(Element("query", "jabber:iq:version"));
    ASSERT_TRUE(a.stream().send(ask).isOk());
    auto answer = a.waitFor(byId("iq", "version-1"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->attr("type"), "error") << answer->toString();
    // The error must name its condition in the standard stanza namespace, not merely have the type
    // "error".
    const Element* error = answer->child("error");
    ASSERT_NE(error, nullptr) << answer->toString();
    EXPECT_NE(error->child("service-unavailable", "urn:ietf:params:xml:ns:xmpp-stanzas"), nullptr)
        << answer->toString();
}

TEST_F(XmppStreamTest, ReplacedByAnotherTerminalThenConnectsAgain) {
    const std::string user = newAccount();
    Terminal first, second;
    first.signIn(user, password(user), "phone");
    second.signIn(user, password(user), "phone");  // same resource: the server drops the first
    ASSERT_TRUE(first.waitForState(StreamState::Disconnected));
    EXPECT_EQ(first.lastStatus().code(), xmpp::kStreamServerError);
    EXPECT_NE(first.lastStatus().message().find("conflict"), std::string::npos)
        << first.lastStatus().message();

    // The same Terminal connects again, its earlier Connected and Disconnected still recorded;
    // connect() counts past them. The resource is now taken back, so the second terminal is
    // dropped in its turn.
    auto again = first.connect(first.config(user, password(user), "phone"));
    ASSERT_TRUE(again.isOk()) << again.message();
    ASSERT_TRUE(second.waitForState(StreamState::Disconnected));
    // Checked after the second one was dropped: the first must still hold the session.
    EXPECT_EQ(first.stream().state(), StreamState::Connected);
}

TEST_F(XmppStreamTest, StreamManagementFollowsTheConfiguration) {
    const std::string user = newAccount();
    for (const bool wanted : {true, false}) {
        Terminal t;
        // Connects with its own configuration instead of signIn(), which offers no way to change
        // the setting.
        auto c = t.config(user, password(user));
        c.streamManagement = wanted;
        ASSERT_TRUE(t.connect(c).isOk());
        // <enabled/> comes after the sign-in; a round trip later it is in.
        ASSERT_TRUE(t.stream().send(chat(stack().jidOf(user), "own", "x")).isOk());
        // The id "own" can be used in both passes because each has a new Terminal with nothing
        // recorded.
        ASSERT_TRUE(t.waitFor(bodyWith("own", kServerReceipt)));
        EXPECT_EQ(t.stream().isStreamManaged(), wanted);
    }
}

TEST_F(XmppStreamTest, AMessageNotYetHandledIsGivenToTheSessionThatReplacesIt) {
    const std::string alice = newAccount(), bob = newAccount();
    Terminal a, first, second;
    a.signIn(alice, password(alice));
    first.signIn(bob, password(bob), "phone");
    first.hold(true);
    ASSERT_TRUE(a.stream().send(chat(stack().jidOf(bob), "held", "wait for me")).isOk());
    // Shows that the server has taken the message before the second terminal signs in; otherwise
    // it might simply be delivered to the newcomer as a new message.
    ASSERT_TRUE(a.waitFor(bodyWith("held", kServerReceipt)));

    // The first terminal has the message but its handler has not returned,
    // so the server never heard it acknowledged: a terminal signing in with
    // the same resource takes the session over and gets it.
    second.signIn(bob, password(bob), "phone");
    EXPECT_TRUE(second.waitFor(byId("message", "held")));
    // Lets the waiting handler return before the terminal is destroyed.
    first.hold(false);
}

TEST_F(XmppStreamTest, DisconnectAndDestroyAtOnce) {
    // The closing handshake must not be started twice: the second stream end
    // would be written after the server hung up.
    const std::string user = newAccount();
    // Nothing waits between disconnect() and the end of the block, so the stream is destroyed
    // while its closing may still be under way. Several rounds give that timing more than one
    // chance to go wrong.
    for (int round = 0; round < 5; ++round) {
        Terminal t;
        t.signIn(user, password(user));
        t.stream().disconnect();
    }
}

TEST_F(XmppStreamTest, TerminalsSigningInAtOnceAllGetIn) {
    // Every stream has a thread of its own: sign-ins that overlap, as when
    // every terminal comes back after the server restarted, must not spoil
    // each other's credentials.
    constexpr int kTerminals = 6;
    std::vector<std::string> users;
    // Held by pointer because a Terminal cannot be moved: it owns a mutex, and its callbacks hold
    // its address. terminals[i] belongs to users[i].
    std::vector<std::unique_ptr<Terminal>> terminals;
    for (int i = 0; i < kTerminals; ++i) {
        users.push_back(newAccount());
        terminals.push_back(std::make_unique<Terminal>());
    }
    for (int round = 0; round < 3; ++round) {
        std::vector<std::size_t> before;
        // Only starts the connections; the outcomes are collected in a second loop.
        // Terminal::connect() would wait for each one and the sign-ins would no longer overlap.
        for (int i = 0; i < kTerminals; ++i) {
            auto& t = *terminals[i];
            // Taken before the start, as in connect(): from the second round on, the states of
            // earlier rounds are still in the list.
            before.push_back(t.stateCount());
            ASSERT_TRUE(t.stream().connect(t.config(users[i], password(users[i]))).isOk());
        }
        for (int i = 0; i < kTerminals; ++i) {
            const Status got = terminals[i]->outcome(before[i]);
            EXPECT_TRUE(got.isOk()) << "round " << round << ", " << users[i] << ": "
                                    << got.message();
        }
        for (auto& t : terminals) {
            t->stream().disconnect();
            // Each stream must be fully closed before the next round connects it again.
            ASSERT_TRUE(t->waitForState(StreamState::Disconnected));
        }
    }
}

TEST_F(XmppStreamTest, KeepAlivePingIsAnsweredByTheServer) {
    // Made before the terminals, so it is in place when their streams are created and outlives
    // them. The waits of Terminal use the real clock and are not shortened by advancing this one.
    foundation::ScopedVirtualClock clock;
    const std::string alice = newAccount(), bob = newAccount();
    Terminal a, b;
    a.signIn(alice, password(alice));
    b.signIn(bob, password(bob));
    clock->advance(60s);
    // The ping goes out before this message, so its answer comes before the receipt.
    ASSERT_TRUE(a.stream().send(chat(b.bare(), "sync", "y")).isOk());
    ASSERT_TRUE(a.waitFor(bodyWith("sync", kServerReceipt)));
    // By now the ping's answer has come, so this further time must not count as a missed one.
    clock->advance(10s);
    ASSERT_TRUE(a.stream().send(chat(b.bare(), "sync-2", "z")).isOk());
    // A second round trip gives a timeout set off by the advance the chance to be recorded before
    // the count is read.
    ASSERT_TRUE(a.waitFor(bodyWith("sync-2", kServerReceipt)));
    EXPECT_EQ(a.pingTimeouts(), 0);
    EXPECT_EQ(a.stream().state(), StreamState::Connected);
}

}  // namespace
}  // namespace integration
