// The messaging engine against the local stack's Prosody: two engines sign
// in, exchange messages with every receipt, fail what cannot be sent, store
// repeats once, batch their notifications, and come back after Prosody
// restarts. A bare client plays the other clients of the system.

#include <gtest/gtest.h>

#include <cstdlib>
#include <signal.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <utility>
#include <memory>
#include <string>
#include <thread>

#include "messaging/testing/EngineRig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/ProsodyRestart.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/SystemTrustStore.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/XmppTestClient.h"

namespace integration {
namespace {

using namespace std::chrono_literals;
using foundation::Json;
using foundation::RunLoop;
using messaging::testing::EngineRig;

const std::string kExt = "m1_extend_msg@@@kovara-vesko@@@v1.0";
const std::string kFile = "m1_file_msg@@@kovara-vesko@@@v1.0";

// An engine signed in to the stack as a fresh account.
class Terminal {
  public:
    explicit Terminal(std::string user = newUser("1396000")) : user_(std::move(user)), rig_(user_) {
        EXPECT_TRUE(AdminApi(stack()).createUser(user_, passwordOf(user_)).isOk());
        signInOnStack(rig_.services(), user_);
    }

    bool signIn() {
        rig_.engine().xmppInit();
        return waitUntil([&] { return rig_.engine().isXmppStatus() == kXmppStatusConnected; });
    }

    // What the chat screen does to send a text: store it waiting, put it on
    // the waiting list, send it and start its deadline.
    void sendText(const std::string& to, const std::string& id, const std::string& text) {
        ASSERT_EQ(rig_.storeOwnMessage(id, to, text), 0);
        rig_.engine().addIDInWaitSendArray(id);
        rig_.engine().sendMessageTo(to, text, id, "chat");
        rig_.engine().startWaitSendOperation(id, messaging::XMPPDelegateWait::kSendWaitSeconds);
    }

    bool waitForStatus(const std::string& id, const std::string& status) {
        return waitUntil([&] { return rig_.statusOf(id) == status; });
    }
    bool waitForRow(const std::string& id) {
        return waitUntil(
            [&] { return rig_.store().GetOneMessageInfoByID(id).mStyle.value_or("0") != "0"; });
    }

    const std::string& user() const { return user_; }
    EngineRig& rig() { return rig_; }
    messaging::XMPPDelegate& engine() { return rig_.engine(); }

  private:
    std::string user_;
    EngineRig rig_;
};

// A bare client of the same system, on libstrophe.
std::unique_ptr<XmppTestClient> rawClient(std::string& user) {
    user = newUser("1396000");
    EXPECT_TRUE(AdminApi(stack()).createUser(user, passwordOf(user)).isOk());
    auto client = std::make_unique<XmppTestClient>(stack());
    EXPECT_TRUE(client->connect(user, passwordOf(user), "raw").isOk());
    return client;
}

std::string chatXml(const std::string& to, const std::string& id, const std::string& body,
                    const std::string& extra = "") {
    return "<message type='chat' to='" + to + "' id='" + id + "'><body>" + xmlEscape(body) +
           "</body><x xmlns='jabber:x:vesko_devicetype' value='1'/>" + extra + "</message>";
}

// Sends `count` texts to `to` and waits until the server has accepted each.
void sendAccepted(XmppTestClient& raw, const std::string& to, int count,
                  const std::function<std::string(int)>& idOf) {
    for (int i = 0; i < count; ++i)
        raw.send(chatXml(to, idOf(i), "第" + std::to_string(i) + "条"));
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(raw.waitFor([&](const Element& e) {
            return e.attr("id") == idOf(i) &&
                   e.childText("body") == "server_feedback_msg@@@kovara-vesko@@@v1.0";
        })) << idOf(i);
    }
}

// The receiver's own receipt, which it sends only for a message it stored.
bool answeredByReceiver(const Element& e) {
    return e.childText("body").starts_with("server_feedback_client_msg");
}

// Waits until the receiver has answered each of the `count` messages.
void waitAnswered(XmppTestClient& raw, int count, const std::function<std::string(int)>& idOf) {
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(raw.waitFor(
            [&](const Element& e) { return e.attr("id") == idOf(i) && answeredByReceiver(e); }))
            << idOf(i);
    }
}

TEST(MessagingEngineTest, SignsInOverStartTlsAndIsOnlineOnlyOnceAuthenticated) {
    Terminal a;
    a.engine().setIsXmppStatus(kXmppStatusLaunching);
    a.engine().xmppInit();
    // Still signing in: connecting, also for a second start.
    EXPECT_EQ(a.engine().isXmppStatus(), kXmppStatusConnecting);
    a.engine().xmppInit();
    EXPECT_EQ(a.engine().isXmppStatus(), kXmppStatusConnecting);
    ASSERT_TRUE(waitUntil([&] { return a.engine().isXmppStatus() == kXmppStatusConnected; }));
    EXPECT_TRUE(a.engine().xmppStream().isSecured());
    ASSERT_TRUE(waitUntil([&] { return !a.rig().posted("ListXMPPStatus").empty(); }));
    EXPECT_EQ(a.rig().posted("ListXMPPStatus").front().object, "1");
    a.engine().disconnectXMPP();
    EXPECT_TRUE(waitUntil([&] {
        return a.engine().isXmppDisconnect() &&
               a.engine().isXmppStatus() == kXmppStatusDisconnected;
    }));
}

TEST(MessagingEngineTest, VerifiesTheServerAgainstTheConfiguredCertificateAuthority) {
    // The stack's own certificate and CA, as stack.env gives them.
    Terminal trusted;
    ASSERT_EQ(trusted.rig().services().settings.caFile, stack().caCert);
    EXPECT_TRUE(trusted.signIn());
    EXPECT_TRUE(trusted.engine().xmppStream().isSecured());

    // A CA that did not sign the server's certificate: refused.
    Terminal doubtful;
    const std::string otherCa = doubtful.rig().folder().path() / "other-ca.pem";
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
        " -nodes -days 1 -subj /CN=other -keyout /dev/null -out " +
        otherCa + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    doubtful.rig().services().settings.caFile = otherCa;
    bool told = false;
    {
        SystemTrustStoreOnly systemStore;
        doubtful.engine().xmppInit();
        told = waitUntil([&] { return !doubtful.rig().posted("ListXMPPStatus").empty(); });
    }
    ASSERT_TRUE(told);
    EXPECT_EQ(doubtful.rig().posted("ListXMPPStatus").front().object, "0");
    EXPECT_EQ(doubtful.engine().isXmppStatus(), kXmppStatusDisconnected);
    EXPECT_TRUE(waitUntil([&] { return doubtful.rig().services().alerts().size() == 1; }));
    EXPECT_EQ(doubtful.rig().services().credentialRefusals(), 0);
    doubtful.engine().disconnectXMPP();
}

TEST(MessagingEngineTest, AWrongPasswordIsRefusedAndNotRetried) {
    foundation::ScopedVirtualClock clock;
    Terminal a;
    a.rig().services().password = "wrong";
    a.engine().xmppInit();
    ASSERT_TRUE(waitUntil([&] { return !a.rig().posted("ListXMPPStatus").empty(); }));
    EXPECT_EQ(a.engine().isXmppStatus(), kXmppStatusDisconnected);
    clock->advance(60s);
    EXPECT_EQ(a.engine().isXmppStatus(), kXmppStatusDisconnected);
    EXPECT_EQ(a.rig().posted("ListXMPPStatus").size(), 1u);
    // Not left to a silent "disconnected": the user is led to sign in again.
    EXPECT_EQ(a.rig().services().credentialRefusals(), 1);
}

TEST(MessagingEngineTest, ATextGoesFromWaitingToReadAsTheReceiptsArrive) {
    foundation::ScopedLocalTimeZone zone("Asia/Shanghai");
    Terminal a, b;
    ASSERT_TRUE(a.signIn());
    ASSERT_TRUE(b.signIn());
    a.engine().setActiveJIDByValue(b.user());  // A's chat with B is open

    a.sendText(b.user(), "text-1", "你好，B <&>");
    EXPECT_EQ(a.rig().statusOf("text-1"), "0");
    ASSERT_TRUE(b.waitForRow("text-1"));
    ASSERT_TRUE(a.waitForStatus("text-1", "2"));
    EXPECT_FALSE(a.engine().ishaveMessageIDInWaitingSendArray("text-1"));

    // B opens the conversation and its screen marks the message read.
    b.engine().setActiveJIDByValue(a.user());
    const auto row = b.rig().store().GetOneMessageInfoByID("text-1");
    xmpp::Element received("message");
    received.setAttr("from", stack().jidOf(a.user()) + "/ios_" + a.user());
    received.setAttr("to", stack().jidOf(b.user()) + "/ios_" + b.user());
    b.engine().sendFeedbackWithType1Message(received, "chat", "text-1");
    ASSERT_TRUE(a.waitForStatus("text-1", "3"));

    std::vector<Json> seen;
    for (const auto& p : a.rig().posted("IMchangeMessageStatus"))
        seen.push_back(p.object);
    EXPECT_EQ(seen, (std::vector<Json>{Json::array({"text-1", 1}), Json::array({"text-1", 2}),
                                       Json::array({"text-1", 3})}));

    EXPECT_EQ(row.mMessage, "你好，B <&>");
    EXPECT_EQ(row.mFrom, "2");
    EXPECT_EQ(row.mPhoneJID, a.user());
    EXPECT_EQ(row.mBigImageOrRecordURL, "model_0");
    // The row's date is the server's stamp, as A's row after the server receipt.
    EXPECT_EQ(row.mDate, a.rig().store().GetOneMessageInfoByID("text-1").mDate);
    EXPECT_EQ(b.rig().store().GetOneListInfoByJID(a.user()).mMessage, "你好，B <&>");
}

TEST(MessagingEngineTest, SendingWhileOfflineFailsAtOnce) {
    Terminal a;
    a.sendText("13960000001", "offline-1", "hello");
    EXPECT_EQ(a.rig().statusOf("offline-1"), "4");
    EXPECT_FALSE(a.engine().ishaveMessageIDInWaitingSendArray("offline-1"));
}

TEST(MessagingEngineTest, AMessageWithoutServerReceiptFailsAfterFifteenSeconds) {
    foundation::ScopedVirtualClock clock;
    Terminal a;
    ASSERT_TRUE(a.signIn());
    // Nobody has this account: the server answers with an error, no receipt.
    a.sendText("13969999999", "lost-1", "anyone?");
    ASSERT_TRUE(a.engine().xmppStream().send(xmpp::Element("presence")).isOk());
    // The server's error for it is in once a later message to someone who
    // exists has its receipt: the server answers a session in order.
    const std::string peer = newUser("1396000");
    ASSERT_TRUE(AdminApi(stack()).createUser(peer, passwordOf(peer)).isOk());
    a.sendText(peer, "later-1", "after it");
    ASSERT_TRUE(a.waitForStatus("later-1", "1"));
    a.rig().posted();
    EXPECT_EQ(a.rig().statusOf("lost-1"), "0");
    clock->advance(14s);
    EXPECT_EQ(a.rig().statusOf("lost-1"), "0");
    clock->advance(1s);
    EXPECT_EQ(a.rig().statusOf("lost-1"), "4");
    a.engine().disconnectXMPP();
}

TEST(MessagingEngineTest, ARepeatedMessageIdIsStoredOnceAndAcknowledgedEachTime) {
    Terminal b;
    ASSERT_TRUE(b.signIn());
    std::string c;
    auto raw = rawClient(c);
    const std::string to = stack().jidOf(b.user());
    raw->send(chatXml(to, "dup-1", "once"));
    raw->send(chatXml(to, "dup-1", "once"));
    // Without an id: the server's stamp makes both copies one message.
    raw->send("<message type='chat' to='" + to + "'><body>no id</body></message>");
    auto receipt = [&](const Element& e) {
        return e.name == "message" && e.attr("id") == "dup-1" &&
               e.childText("body") == "server_feedback_client_msg@@@kovara-vesko@@@v1.0";
    };
    ASSERT_TRUE(raw->waitFor(receipt));
    ASSERT_TRUE(raw->waitFor(receipt));
    ASSERT_TRUE(b.waitForRow("dup-1"));
    EXPECT_TRUE(waitUntil([&] { return b.rig().store().getAllInfoByMode("chat", c).size() == 2; }));
    EXPECT_EQ(b.rig().store().getAllInfoByMode("chat", c).size(), 2u);
}

// A full disk: what the store cannot write is neither acknowledged nor
// answered, so the server keeps it; the engine leaves the server until the
// store has room, then every message is stored once and answered.
TEST(MessagingEngineTest, MessagesTheStoreCannotWriteWaitOnTheServerUntilItHasRoom) {
    foundation::ScopedVirtualClock clock;
    Terminal b;
    ASSERT_TRUE(b.signIn());
    std::string c;
    auto raw = rawClient(c);
    const std::string to = stack().jidOf(b.user());
    b.rig().setStorageHasRoom(false);
    b.rig().store().dbQueue().setWriteFault([] { return true; });

    constexpr int kCount = 40;
    auto idOf = [](int i) { return "full-" + std::to_string(i); };
    // The server accepted every one of them.
    ASSERT_NO_FATAL_FAILURE(sendAccepted(*raw, to, kCount, idOf));
    ASSERT_TRUE(waitUntil([&] {
        return b.engine().isWaitingForStorage() &&
               b.engine().isXmppStatus() == kXmppStatusDisconnected;
    }));
    ASSERT_TRUE(raw->sync().isOk());
    EXPECT_FALSE(raw->hasReceived(answeredByReceiver));
    EXPECT_TRUE(b.rig().store().getAllInfoByMode("chat", c).empty());
    EXPECT_EQ(b.rig().services().alerts().size(), 1u);

    // No session while there is no room, whoever asks for one.
    b.engine().xmppInit();
    clock->advance(30s);
    EXPECT_EQ(b.engine().isXmppStatus(), kXmppStatusDisconnected);

    // Room again: the next look connects, and the server hands everything over.
    b.rig().store().dbQueue().setWriteFault(nullptr);
    b.rig().setStorageHasRoom(true);
    clock->advance(30s);
    ASSERT_TRUE(waitUntil(
        [&] { return b.rig().store().getAllInfoByMode("chat", c).size() == kCount; }));
    ASSERT_NO_FATAL_FAILURE(waitAnswered(*raw, kCount, idOf));
    ASSERT_TRUE(raw->sync().isOk());
    EXPECT_EQ(b.rig().store().getAllInfoByMode("chat", c).size(), std::size_t(kCount));
    EXPECT_EQ(b.rig().services().alerts().size(), 1u);
    b.engine().disconnectXMPP();
}

// A start without a store (it could not be opened: a full disk, a damaged
// or unwritable file): the session ends before it asks for what waits, so
// nothing is handed over, answered or acknowledged; once there is a store the
// next look connects and every message arrives once.
TEST(MessagingEngineTest, AStartWithoutAStoreLeavesEverythingWithTheServer) {
    foundation::ScopedVirtualClock clock;
    Terminal b;
    std::string c;
    auto raw = rawClient(c);
    const std::string to = stack().jidOf(b.user());
    constexpr int kCount = 20;
    auto idOf = [](int i) { return "nostore-" + std::to_string(i); };
    ASSERT_NO_FATAL_FAILURE(sendAccepted(*raw, to, kCount, idOf));

    b.rig().setStoreOpen(false);
    b.engine().xmppInit();
    ASSERT_TRUE(waitUntil([&] {
        return b.engine().isWaitingForStorage() &&
               b.engine().isXmppStatus() == kXmppStatusDisconnected;
    }));
    ASSERT_TRUE(raw->sync().isOk());
    EXPECT_FALSE(raw->hasReceived(answeredByReceiver));
    EXPECT_TRUE(b.rig().store().getAllInfoByMode("chat", c).empty());
    ASSERT_EQ(b.rig().services().alerts().size(), 1u);
    EXPECT_NE(b.rig().services().alerts()[0].find("聊天记录无法读写"), std::string::npos);

    b.rig().setStoreOpen(true);
    clock->advance(30s);
    ASSERT_TRUE(
        waitUntil([&] { return b.rig().store().getAllInfoByMode("chat", c).size() == kCount; }));
    ASSERT_NO_FATAL_FAILURE(waitAnswered(*raw, kCount, idOf));
    ASSERT_TRUE(raw->sync().isOk());
    EXPECT_EQ(b.rig().store().getAllInfoByMode("chat", c).size(), std::size_t(kCount));
    EXPECT_EQ(b.rig().services().alerts().size(), 1u);
    b.engine().disconnectXMPP();
}

TEST(MessagingEngineTest, EveryKindReachesItsReceiverThroughTheServer) {
    Terminal b;
    b.rig().services().settings.fileServerBase = "http://files.test/";
    ASSERT_TRUE(b.signIn());
    std::string c;
    auto raw = rawClient(c);
    struct Case {
        std::string body;
        std::string style, big, small;
    };
    const Case cases[] = {
        {"plain text", "1", "model_1", "61.500000"},
        {kExt + "|||type=28", "22", "model_1", ""},
        {kFile + "|||fileid=group1/M00/00/01/b.jpg|||smallfileid=group1/M00/00/01/s.jpg"
                 "|||filename=iphone_image_file|||filesize=9|||filetype=pic",
         "2", "/00/01/b.jpg", "/00/01/s.jpg"},
        {kFile + "|||fileid=group1/M00/00/02/v.mp4|||smallfileid=group1/M00/00/02/t.jpg"
                 "|||filename=v.mp4|||filesize=5|||filetype=video",
         "0005", "/00/02/v.mp4", "/00/02/t.jpg"},
        {kFile + "|||fileid=group1/M00/00/03/a.caf|||filename=iphone_recorder_file"
                 "|||filesize=2012|||filetype=call",
         "3", "/00/03/a.caf", "NO"},
        {kExt + "|||type=2|||coor=bd09ll|||long=116.3|||lat=39.9|||loc=天安门", "7", "bd09ll",
         "116.3"},
        {kExt + "|||type=3|||name=e.gif|||desc=[笑]", "6", "e.gif", "YES"},
        {kExt + "|||type=5|||i_url=x|||time=3", "10", "kovara", "kovara"},
    };
    const std::string to = stack().jidOf(b.user());
    int n = 0;
    for (const auto& k : cases)
        raw->send(chatXml(to, "kind-" + std::to_string(n++), k.body));
    n = 0;
    for (const auto& k : cases) {
        const std::string id = "kind-" + std::to_string(n++);
        ASSERT_TRUE(b.waitForRow(id)) << k.body;
        const auto row = b.rig().store().GetOneMessageInfoByID(id);
        EXPECT_EQ(row.mStyle, k.style) << k.body;
        EXPECT_EQ(row.mBigImageOrRecordURL, k.big) << k.body;
        EXPECT_EQ(row.mSmallImageURL, k.small) << k.body;
        EXPECT_EQ(row.mMessage, k.body);
    }
    // The thumbnail, the preview and the recording were asked for.
    std::vector<std::string> urls;
    for (const auto& d : b.rig().services().downloads())
        urls.push_back(d.url);
    EXPECT_EQ(urls, (std::vector<std::string>{"http://files.test/dfs/download/M00/00/01/s.jpg",
                                              "http://files.test/dfs/download/M00/00/02/t.jpg",
                                              "http://files.test/dfs/download/M00/00/03/a.caf"}));
}

TEST(MessagingEngineTest, ABurstIsAnnouncedInBatchesOnTheVirtualClock) {
    foundation::ScopedVirtualClock clock;
    Terminal b;
    ASSERT_TRUE(b.signIn());
    std::string c;
    auto raw = rawClient(c);
    b.engine().setActiveJIDByValue(c);
    const std::string to = stack().jidOf(b.user());
    for (int i = 0; i < 13; ++i)
        raw->send(chatXml(to, "burst-" + std::to_string(i), "message " + std::to_string(i)));
    ASSERT_TRUE(
        waitUntil([&] { return b.rig().store().getAllInfoByMode("chat", c).size() == 13; }));
    // Time stands still: the first is announced at once, then every fifth.
    auto counts = [&] {
        std::vector<std::string> result;
        for (const auto& p : b.rig().posted("IMInfoNewMessage"))
            result.push_back(p.object["RefreshMsgCount"]);
        return result;
    };
    ASSERT_TRUE(waitUntil([&] { return counts().size() == 3; }));
    EXPECT_EQ(counts(), (std::vector<std::string>{"1", "5", "5"}));
    clock->advance(500ms);
    EXPECT_EQ(counts(), (std::vector<std::string>{"1", "5", "5", "2"}));
    // The list heard once at once and once more for the rest.
    const auto list = b.rig().posted("ListNewMessage");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].object, Json::array({"chat", c}));
    EXPECT_TRUE(list[1].object.is_null());
    b.engine().disconnectXMPP();
}

TEST(MessagingEngineTest, AnUnknownContactsSubscriptionRequestIsShownAndNotAnswered) {
    Terminal b;
    b.rig().services().active = false;
    ASSERT_TRUE(b.signIn());
    std::string c;
    auto raw = rawClient(c);
    raw->send("<presence type='subscribe' to='" + stack().jidOf(b.user()) + "'/>");
    ASSERT_TRUE(waitUntil([&] { return !b.rig().notices().presented().empty(); }));
    const auto shown = b.rig().notices().presented().front();
    // The app's words (the rig's table gives the keys back), and a button that closes.
    EXPECT_EQ(shown.alertAction, "OK");
    EXPECT_EQ(shown.alertBody, "Buddy request from " + stack().jidOf(c));
    EXPECT_TRUE(std::filesystem::exists(b.rig().folder().path() / "XMPPRoster.json"));

    // A colleague the directory knows is shown by that name, beside the address.
    std::string d;
    auto named = rawClient(d);
    b.rig().services().names[d] = "李娜";
    named->send("<presence type='subscribe' to='" + stack().jidOf(b.user()) + "'/>");
    ASSERT_TRUE(waitUntil([&] { return b.rig().notices().presented().size() == 2; }));
    EXPECT_EQ(b.rig().notices().presented().back().alertBody,
              "Buddy request from 李娜 <" + stack().jidOf(d) + ">");
}

// A roster of thousands of contacts comes in one result far beyond a
// stanza's bound (some 100 bytes a contact): it arrives whole and is kept,
// and its contacts count as known.
TEST(MessagingEngineTest, ARosterOfThousandsOfContactsArrivesWhole) {
    Terminal b;
    constexpr std::size_t kContacts = 5000;
    constexpr std::size_t kPerCall = 1000;
    const auto contact = [](std::size_t i) {
        return "1397" + std::to_string(10000000 + i) + "@" + stack().xmppDomain;
    };
    for (std::size_t from = 0; from < kContacts; from += kPerCall) {
        nlohmann::json contacts = nlohmann::json::array();
        for (std::size_t i = from; i < from + kPerCall; ++i)
            contacts.push_back(contact(i));
        auto added = AdminApi(stack()).post(
            "/kovara/roster",
            nlohmann::json{{"username", b.user()}, {"contacts", contacts}, {"group", "同事"}});
        ASSERT_TRUE(added.isOk());
        ASSERT_EQ(added->json().value("status", ""), "0") << added->body;
    }
    ASSERT_TRUE(b.signIn());
    EXPECT_TRUE(waitUntil([&] { return b.engine().xmppRoster().items().size() == kContacts; }))
        << b.engine().xmppRoster().items().size();
    EXPECT_TRUE(b.engine().xmppRoster().isKnown(contact(kContacts - 1)));
    messaging::XMPPRoster saved;
    saved.load(b.rig().folder().path() / "XMPPRoster.json");
    EXPECT_EQ(saved.items().size(), kContacts);
    b.engine().disconnectXMPP();
}

// Two accounts in turn on one engine, as after a log-off: each one's roster
// is kept in its own folder.
TEST(MessagingEngineTest, TheRosterIsKeptInTheFolderOfTheAccountSigningIn) {
    Terminal b;
    const auto first = std::filesystem::path(b.rig().services().dataFolder);
    ASSERT_TRUE(b.signIn());
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(first / "XMPPRoster.json"); }));

    // The engine's queue is held, as on a busy phone, so that the first
    // stream's end is handled only after the next sign-in has begun.
    std::promise<void> release;
    b.engine().xmppQueue()->async([held = release.get_future().share()] { held.wait(); });
    struct Release {
        std::promise<void>& promise;
        bool done = false;
        void operator()() {
            if (!std::exchange(done, true))
                promise.set_value();
        }
        ~Release() { (*this)(); }
    } letGo{release};
    b.engine().disconnectXMPP();
    ASSERT_TRUE(waitUntil([&] { return b.engine().isXmppDisconnect(); }));

    const std::string c = newUser("1396000");
    ASSERT_TRUE(AdminApi(stack()).createUser(c, passwordOf(c)).isOk());
    const auto second = first / ("next-" + c);
    std::filesystem::create_directories(second);
    {
        auto lock = b.rig().services().lock();
        b.rig().services().mobile = c;
        b.rig().services().dataFolder = second.string();
    }
    signInOnStack(b.rig().services(), c);
    b.engine().xmppInit();
    letGo();
    ASSERT_TRUE(b.signIn());
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(second / "XMPPRoster.json"); }));
    b.engine().disconnectXMPP();
}

// ---- Prosody restart ----

TEST(MessagingEngineTest, ComesBackAfterProsodyRestarts) {
    Terminal a, b;
    ASSERT_TRUE(a.signIn());
    ASSERT_TRUE(b.signIn());
    a.rig().clearPosted();
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(restartProsody());
    // Lost, then back by itself: 2 s after the loss, then every 20 s.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto posted = a.rig().posted("ListXMPPStatus");
            return posted.size() >= 2 && posted.back().object == "1";
        },
        60s));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_EQ(a.rig().posted("ListXMPPStatus").front().object, "0");
    ASSERT_TRUE(waitUntil([&] { return b.engine().isXmppStatus() == kXmppStatusConnected; }, 60s));

    a.sendText(b.user(), "after-restart", "still here");
    ASSERT_TRUE(b.waitForRow("after-restart"));
    EXPECT_TRUE(a.waitForStatus("after-restart", "2"));
}

}  // namespace
}  // namespace integration
