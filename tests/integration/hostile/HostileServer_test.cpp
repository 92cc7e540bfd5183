// A hostile server: the messaging engine signs in to a small XMPP server of
// the test's own on loopback (plain stream, SASL PLAIN, bind: what Prosody
// would never send gets sent), which then sends what breaks readers: a
// 10 MB body, 100,000 attributes, a stream header declaring entities,
// a stream left open halfway through a stanza, invalid characters and NUL
// bytes, an oversized stream error, a flood of 20,000 stanzas, stamps that
// do not parse. Each case checks that the engine is alive and its stream
// kept (a later message arrives) or closed cleanly and in bounded time, that
// nothing of the hostile stanza was stored, and that the store is whole.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "messaging/testing/EngineRig.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/testing/TestCertificates.h"
#include "platform/xmpp/Stream.h"
#include "platform/xmpp/testing/FakeXmppServer.h"
#include "store/messages/DatabaseQueue.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::testing::TestCertificate;
using foundation::testing::TestCertificates;
using messaging::testing::EngineRig;
using xmpp::testing::FakeServer;

const std::string kUser = "13900000101";
const std::string kDomain = "kovara.test";
const std::string kPeer = "13900000102@kovara.test/pc";

std::string chat(const std::string& id, const std::string& body, const std::string& extra = "") {
    return "<message type='chat' from='" + kPeer + "' to='" + kUser + "@" + kDomain + "' id='" +
           id + "'><body>" + body + "</body>" + extra + "</message>";
}

// The server's side runs beside the test, which meanwhile runs the main
// loop (the engine's work may pass through it).
template <typename F>
auto serveAside(F work) {
    return std::async(std::launch::async, std::move(work));
}

template <typename T>
T whenServed(std::future<T>& served) {
    waitUntil([&] { return served.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return served.get();
}

std::string manyAttributes(int count) {
    std::string xml = "<message type='chat' from='" + kPeer + "' id='attrs'";
    for (int i = 0; i < count; ++i)
        xml += " a" + std::to_string(i) + "='x'";
    return xml + "><body>attrs</body></message>";
}

// The engine of one user, pointed at the test's server.
class Victim {
  public:
    explicit Victim(FakeServer& server) : server_(server), rig_(kUser) {
        auto& s = rig_.services();
        s.password = "123456";
        s.server = kDomain;
        s.resource = "ios_" + kUser;
        s.settings.host = "127.0.0.1";
        s.settings.port = server.port();
        s.settings.conferenceHost = "conference." + kDomain;
        // The test's server speaks plain XMPP, except where a case says otherwise.
        s.settings.requireTls = false;
    }

    ::testing::AssertionResult signIn() {
        auto served = serveAside(
            [this] { return server_.signIn(false, kUser + "@" + kDomain + "/ios_" + kUser); });
        rig_.engine().xmppInit();
        auto signedIn = whenServed(served);
        if (!signedIn)
            return signedIn;
        if (!waitUntil([&] { return online(); }))
            return ::testing::AssertionFailure() << "the engine did not come online";
        return ::testing::AssertionSuccess();
    }

    bool online() { return rig_.engine().xmppStream().state() == xmpp::StreamState::Connected; }
    bool stored(const std::string& id) {
        return rig_.store().GetOneMessageInfoByID(id).mStyle.value_or("0") != "0";
    }
    std::string dateOf(const std::string& id) {
        return rig_.store().GetOneMessageInfoByID(id).mDate.value_or("");
    }
    int rows() {
        int count = -1;
        rig_.store().dbQueue().inDatabase([&](store::Database& db) {
            count = std::stoi(db.queryText("SELECT COUNT(*) FROM Message_Info_Table").value_or("-1"));
        });
        return count;
    }
    std::string integrity() {
        std::string result;
        rig_.store().dbQueue().inDatabase([&](store::Database& db) {
            result = db.queryText("PRAGMA integrity_check").value_or("");
        });
        return result;
    }
    EngineRig& rig() { return rig_; }

  private:
    FakeServer& server_;
    EngineRig rig_;
};

// Sends on a thread of its own, so a reader that fell behind fails the
// test's waits instead of blocking the test.
std::future<void> sendAside(FakeServer& server, std::string bytes) {
    return std::async(std::launch::async,
                      [&server, bytes = std::move(bytes)] { server.send(bytes); });
}

TEST(HostileServerTest, StanzasBeyondTheBoundsAreDroppedAndTheStreamGoesOn) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a 10 MB body", chat("huge", std::string(10 << 20, 'a'))},
        {"100,000 attributes", manyAttributes(100000)},
        {"nested 1,000 deep", chat("deep", std::string(3000, ' ') + [] {
                                        std::string s;
                                        for (int i = 0; i < 1000; ++i)
                                            s += "<x>";
                                        for (int i = 0; i < 1000; ++i)
                                            s += "</x>";
                                        return s;
                                    }())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        Victim app(server);
        ASSERT_TRUE(app.signIn());
        server.send(chat("earlier", "before"));
        ASSERT_TRUE(waitUntil([&] { return app.stored("earlier"); }));
        auto writer = sendAside(server, c.bytes + chat("after", "still here"));
        EXPECT_TRUE(waitUntil([&] { return app.stored("after"); }));
        EXPECT_TRUE(app.online());
        EXPECT_FALSE(app.stored("huge") || app.stored("attrs") || app.stored("deep"));
        EXPECT_EQ(app.rows(), 2);
        EXPECT_EQ(app.integrity(), "ok");
        server.hangUp();
        writer.get();
        app.rig().engine().disconnectXMPP();
    }
}

TEST(HostileServerTest, AStreamThatBreaksTheRulesIsClosedCleanlyAndNothingOfItIsStored) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a NUL byte", std::string("<message type='chat' id='nul'><body>a\0b</body></message>", 56)},
        {"invalid characters", chat("ctl", "a\x01\x02\x1b")},
        {"an invalid character reference", chat("ref", "a&#0;b")},
        {"entities declared mid-stream",
         "<!DOCTYPE x [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>" +
             chat("lol", "&b;")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        Victim app(server);
        ASSERT_TRUE(app.signIn());
        server.send(chat("earlier", "before"));
        ASSERT_TRUE(waitUntil([&] { return app.stored("earlier"); }));
        server.send(c.bytes + chat("after", "never read"));
        // The app ends its side of the stream and hangs up.
        auto closed = serveAside([&] { return server.readUntilClosed(); });
        const std::string closing = whenServed(closed);
        EXPECT_NE(closing.find("</stream:stream>"), std::string::npos);
        EXPECT_TRUE(waitUntil([&] { return !app.online(); }));
        EXPECT_FALSE(app.stored("after"));
        EXPECT_EQ(app.rows(), 1);
        EXPECT_EQ(app.integrity(), "ok");
        app.rig().engine().disconnectXMPP();
    }
}

// A server that offers no StartTLS (or a stream whose offer was stripped on
// its way) never hears the account and password: the app stays offline,
// tells the user why once, and its reconnections send nothing either.
TEST(HostileServerTest, AServerWithoutTlsGetsNoCredentialAndTheUserIsTold) {
    FakeServer server;
    Victim app(server);
    app.rig().services().settings.requireTls = true;  // the app's own setting
    app.rig().engine().xmppInit();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        auto opened = serveAside([&] { return server.accept() && server.expectStreamHeader(); });
        ASSERT_TRUE(whenServed(opened));
        server.send(FakeServer::header() +
                    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                    "<mechanism>PLAIN</mechanism></mechanisms></stream:features>");
        auto closed = serveAside([&] { return server.readUntilClosed(); });
        const std::string sent = whenServed(closed);
        EXPECT_EQ(sent.find("<auth"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("123456"), std::string::npos) << sent;
        EXPECT_TRUE(waitUntil([&] { return app.rig().services().alerts().size() == 1; }));
        EXPECT_FALSE(app.online());
    }
    const auto alerts = app.rig().services().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("加密连接"), std::string::npos) << alerts[0];
    EXPECT_EQ(app.rig().services().sessionAlertsUp(), alerts);
    app.rig().engine().disconnectXMPP();
}

// The certificates of the test's own CA, which the app is configured with.
class Certificates {
  public:
    Certificates()
        : made_(folder_.path() / "tls"),
          good_(made_.issue("good", kDomain, "DNS:" + kDomain)),
          // Names the server, but the configured CA never signed it.
          foreign_(made_.selfSigned("foreign", "evil.example", "DNS:" + kDomain)),
          // Signed by the configured CA, for another host.
          otherHost_(made_.issue("other", "evil.example", "DNS:evil.example")) {}
    bool ok() const { return made_.ok() && good_ && foreign_ && otherHost_; }
    std::string caFile() const { return made_.caFile(); }
    const TestCertificate& good() const { return *good_; }
    const TestCertificate& foreign() const { return *foreign_; }
    const TestCertificate& otherHost() const { return *otherHost_; }

  private:
    foundation::testing::TemporaryDirectory folder_;
    TestCertificates made_;
    std::optional<TestCertificate> good_, foreign_, otherHost_;
};

// The app's own settings: TLS required, the server checked against the CA.
void verifyAgainst(Victim& app, const Certificates& certificates) {
    auto& settings = app.rig().services().settings;
    settings.requireTls = true;
    settings.caFile = certificates.caFile();
}

// The server offers StartTLS with `certificate` to the next connection; the
// outcome is whether the app completed the handshake.
std::future<bool> offerTlsAside(FakeServer& server, const TestCertificate& certificate) {
    return serveAside([&server, &certificate] {
        return server.accept() && server.expectStreamHeader() &&
               server.startTls(certificate.cert, certificate.key);
    });
}

// The app signs in to the server with the certificate the CA signs for its
// name: the fixture itself is sound, and an alert whose cause has ended goes.
::testing::AssertionResult signsInOverTls(FakeServer& server, Victim& app,
                                          const Certificates& certificates) {
    auto served = serveAside([&] {
        return server.accept() && server.expectStreamHeader() &&
               server.startTls(certificates.good().cert, certificates.good().key) &&
               server.signInOverTls(kUser + "@" + kDomain + "/ios_" + kUser);
    });
    // As the application core's reconnect check would, without the 20 s wait.
    waitUntil([&] { return app.rig().engine().isXmppDisconnect(); });
    app.rig().engine().xmppInit();
    if (!whenServed(served))
        return ::testing::AssertionFailure() << "no sign-in over TLS";
    if (!waitUntil([&] { return app.online(); }))
        return ::testing::AssertionFailure() << "the engine did not come online";
    if (!waitUntil([&] { return app.rig().services().sessionAlertsUp().empty(); }))
        return ::testing::AssertionFailure() << "the alert stayed up after the sign-in";
    return ::testing::AssertionSuccess();
}

// The alert that no TLS was offered goes by itself once a session signs in.
TEST(HostileServerTest, TheNoEncryptionAlertGoesOnceASessionSignsIn) {
    Certificates certificates;
    ASSERT_TRUE(certificates.ok()) << TestCertificates::kMissingTool;
    FakeServer server;
    Victim app(server);
    verifyAgainst(app, certificates);
    app.rig().engine().xmppInit();
    auto opened = serveAside([&] { return server.accept() && server.expectStreamHeader(); });
    ASSERT_TRUE(whenServed(opened));
    server.send(FakeServer::header() +
                "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                "<mechanism>PLAIN</mechanism></mechanisms></stream:features>");
    ASSERT_TRUE(waitUntil([&] { return app.rig().services().sessionAlertsUp().size() == 1; }));
    EXPECT_TRUE(signsInOverTls(server, app, certificates));
    EXPECT_EQ(app.rig().services().alerts().size(), 1u);
    app.rig().engine().disconnectXMPP();
}

// A server that offers StartTLS with a certificate the app cannot verify
// (one the configured CA did not sign, or one for another host name) never
// hears the account: the app refuses the handshake before anything of it is
// written, on the first sign-in and on the reconnection, and tells the user
// why, once. The certificate the CA signs for the server's name then signs
// in, and the alert goes.
TEST(HostileServerTest, AServerWhoseCertificateDoesNotVerifyGetsNoCredentialAndTheUserIsTold) {
    Certificates certificates;
    ASSERT_TRUE(certificates.ok()) << TestCertificates::kMissingTool;
    const struct {
        const char* what;
        const TestCertificate& certificate;
    } cases[] = {
        {"a certificate the configured CA did not sign", certificates.foreign()},
        {"a certificate for another host name", certificates.otherHost()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        Victim app(server);
        verifyAgainst(app, certificates);
        app.rig().engine().xmppInit();
        // The first attempt, then the engine's reconnection.
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            auto handshake = offerTlsAside(server, c.certificate);
            EXPECT_FALSE(whenServed(handshake)) << "the app took the certificate";
            auto closed = serveAside([&] { return server.readUntilClosed(); });
            whenServed(closed);
            EXPECT_TRUE(waitUntil([&] { return app.rig().services().alerts().size() == 1; }));
            EXPECT_FALSE(app.online());
        }
        EXPECT_EQ(server.transcript().find("<auth"), std::string::npos) << server.transcript();
        EXPECT_EQ(server.transcript().find("123456"), std::string::npos) << server.transcript();
        const auto alerts = app.rig().services().alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find("证书无法验证"), std::string::npos) << alerts[0];
        EXPECT_EQ(app.rig().services().sessionAlertsUp(), alerts);
        EXPECT_EQ(app.rig().services().credentialRefusals(), 0);

        EXPECT_TRUE(signsInOverTls(server, app, certificates));
        EXPECT_NE(server.transcript().find("<auth"), std::string::npos)
            << "the verified server heard the account";
        app.rig().engine().disconnectXMPP();
    }
}

// Entities declared in the stream header are never expanded: the stream is
// refused before sign-in, and each attempt again costs next to nothing.
TEST(HostileServerTest, AStreamHeaderDeclaringEntitiesIsRefused) {
    FakeServer server;
    Victim app(server);
    app.rig().engine().xmppInit();
    // The first attempt, then the reconnection the engine makes after it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto opened = serveAside([&] { return server.accept() && server.expectStreamHeader(); });
        ASSERT_TRUE(whenServed(opened));
        std::string dtd = "<?xml version='1.0'?><!DOCTYPE stream:stream [<!ENTITY l0 'lol'>";
        for (int i = 1; i < 10; ++i) {
            dtd += "<!ENTITY l" + std::to_string(i) + " '";
            for (int j = 0; j < 10; ++j)
                dtd += "&l" + std::to_string(i - 1) + ";";
            dtd += "'>";
        }
        server.send(dtd + "]>" + FakeServer::header().substr(21) +
                    "<stream:features>&l9;</stream:features>" + chat("lol", "&l9;&l9;"));
        auto closed = serveAside([&] { return server.readUntilClosed(); });
        whenServed(closed);
        EXPECT_FALSE(app.online());
    }
    EXPECT_EQ(app.rows(), 0);
    app.rig().engine().disconnectXMPP();
}

TEST(HostileServerTest, AStreamLeftOpenOrEndedWithAnOversizedErrorEndsCleanly) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a stanza never finished", "<message type='chat' id='open'><body>never ends"},
        {"an oversized stream error",
         "<stream:error><undefined-condition xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
         "<text xmlns='urn:ietf:params:xml:ns:xmpp-streams'>" +
             std::string(2 << 20, 'x') + "</text></stream:error></stream:stream>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        Victim app(server);
        ASSERT_TRUE(app.signIn());
        auto writer = sendAside(server, c.bytes);
        waitUntil([&] { return writer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        server.closeClient();
        EXPECT_TRUE(waitUntil([&] { return !app.online(); }));
        EXPECT_EQ(app.rows(), 0);
        EXPECT_EQ(app.integrity(), "ok");
        app.rig().engine().disconnectXMPP();
    }
}

// 20,000 stanzas back to back: every message is stored once (the flood
// repeats each id forty times), and the stream is still up for the next.
TEST(HostileServerTest, AFloodOf20000StanzasIsReadAndStoredOnce) {
    FakeServer server;
    Victim app(server);
    ASSERT_TRUE(app.signIn());
    std::string flood;
    for (int i = 0; i < 20000; ++i)
        flood += chat("flood-" + std::to_string(i % 500), "flood " + std::to_string(i % 500));
    auto writer = sendAside(server, flood + chat("after", "still here"));
    // The app reads the whole flood (the writer's last byte is taken), then
    // stores the message after it. Each wait is for that step, with room for
    // a loaded machine in the sanitizer build.
    ASSERT_TRUE(waitUntil(
        [&] { return writer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::seconds(600)))
        << "the app stopped reading the flood";
    EXPECT_TRUE(waitUntil([&] { return app.stored("after"); }, std::chrono::seconds(300)))
        << "the message after the flood was never stored";
    writer.get();
    EXPECT_TRUE(app.online());
    EXPECT_EQ(app.rows(), 501);
    EXPECT_EQ(app.integrity(), "ok");
    app.rig().engine().disconnectXMPP();
}

// A server stamp that does not parse, or lies far ahead, takes the arrival
// time: kept as it came, the row would sort below every later message.
TEST(HostileServerTest, StampsThatDoNotParseOrLieAheadTakeTheArrivalTime) {
    FakeServer server;
    Victim app(server);
    ASSERT_TRUE(app.signIn());
    server.send(chat("first", "first"));
    ASSERT_TRUE(waitUntil([&] { return app.stored("first"); }));
    const std::string stamps[] = {"abc", "2030-02-30T25:61:61Z", std::string(5000, '9'),
                                  "2099-01-01T00:00:00Z", "2099-01-01 08:00:00"};
    int n = 0;
    for (const auto& stamp : stamps) {
        SCOPED_TRACE(stamp.substr(0, 40));
        const std::string id = "stamp-" + std::to_string(n++);
        server.send(chat(id, "stamped",
                         "<delay xmlns='urn:xmpp:delay' from='" + kDomain + "' stamp='" + stamp +
                             "'/>"));
        ASSERT_TRUE(waitUntil([&] { return app.stored(id); }));
        const std::string date = app.dateOf(id);
        EXPECT_EQ(date.size(), 19u) << date;
        EXPECT_GE(date, app.dateOf("first"));
        EXPECT_LT(date, "2099");
    }
    app.rig().engine().disconnectXMPP();
}

}  // namespace
}  // namespace integration
