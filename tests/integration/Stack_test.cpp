// The local operator stack: Prosody on loopback with StartTLS, our module's
// receipts and stamps, and its admin API.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/integration/AdminApi.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/XmppTestClient.h"

namespace integration {
namespace {

using nlohmann::json;

const std::string kServerReceipt = "server_feedback_msg@@@kovara-vesko@@@v1.0";
const std::string kClientReceipt = "m1_feedback_msg@@@kovara-vesko@@@v1.0";
const std::string kPeerReceipt = "server_feedback_client_msg@@@kovara-vesko@@@v1.0";
const std::string kReadSuffix = "|||subtype=1";
const std::string kDelayNs = "urn:xmpp:delay";
const std::string kMucUserNs = "http://jabber.org/protocol/muc#user";

// Each test signs in fresh accounts so that no test sees another's traffic.
std::string newUsername() {
    static std::atomic<int> next{0};
    return "1390000" + std::to_string(1000 + next++);
}

// The stamp clients read as the server's time: "yyyy-MM-dd HH:mm:ss" in
// China time. Answers the seconds it is away from now, or -1 when malformed.
long chinaStampSkew(const std::string& stamp) {
    static const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    if (!std::regex_match(stamp, shape))
        return -1;
    std::tm tm{};
    if (!strptime(stamp.c_str(), "%Y-%m-%d %H:%M:%S", &tm))
        return -1;
    const time_t asUtc = timegm(&tm) - 8 * 3600;
    return std::labs(static_cast<long>(asUtc - std::time(nullptr)));
}

void expectServerStamp(const Element& message) {
    const Element* delay = message.child("delay", kDelayNs);
    ASSERT_NE(delay, nullptr) << message.xml;
    const long skew = chinaStampSkew(delay->attr("stamp"));
    EXPECT_GE(skew, 0) << "not a China-time stamp: " << message.xml;
    EXPECT_LT(skew, 600) << "stamp far from the server's clock: " << message.xml;
}

XmppTestClient::Match messageWith(const std::string& id, const std::string& body) {
    return [id, body](const Element& e) {
        return e.name == "message" && e.attr("id") == id && e.childText("body") == body;
    };
}

class StackTest : public ::testing::Test {
  protected:
    // A new account, signed in.
    std::unique_ptr<XmppTestClient> signIn(const std::string& resource = "test") {
        const std::string user = newUsername();
        EXPECT_TRUE(admin_.createUser(user, "pw-" + user).isOk());
        auto client = std::make_unique<XmppTestClient>(stack());
        auto status = client->connect(user, "pw-" + user, resource);
        EXPECT_TRUE(status.isOk()) << status.message();
        return client;
    }

    std::string chat(const std::string& to, const std::string& id, const std::string& body,
                     const std::string& extra = "") {
        return "<message type='chat' to='" + xmlEscape(to) + "' id='" + xmlEscape(id) + "'><body>" +
               xmlEscape(body) + "</body>" + extra + "</message>";
    }

    AdminApi admin_{stack()};
};

TEST_F(StackTest, StartsWithLiveProcessesAccountsAndCertificate) {
    const StackInfo& info = stack();
    EXPECT_EQ(info.xmppHost, "127.0.0.1");
    EXPECT_EQ(::kill(info.prosodyPid, 0), 0);
    if (info.hasDevserver()) {
        EXPECT_EQ(::kill(info.devserverPid, 0), 0);
    } else {
        EXPECT_EQ(info.devserverPid, 0);
    }
    EXPECT_TRUE(std::filesystem::exists(info.caCert));
    EXPECT_EQ(info.mucDomain, "conference." + info.xmppDomain);
    ASSERT_FALSE(info.accounts.empty());

    // Every seeded account signs in, over TLS checked against the stack's CA.
    for (const auto& account : info.accounts) {
        XmppTestClient client(info);
        auto status = client.connect(account.username, account.password);
        ASSERT_TRUE(status.isOk()) << account.username << ": " << status.message();
        EXPECT_TRUE(client.secured());
        EXPECT_EQ(client.bareJid(), info.jidOf(account.username));
    }
}

// The state holds the seed accounts' passwords, the admin secret, the TLS
// key and the users' uploads: no other user of the machine reads any of it.
TEST_F(StackTest, TheStateIsItsUsersAlone) {
    namespace fs = std::filesystem;
    std::error_code error;
    int walked = 0;
    for (fs::recursive_directory_iterator it(stack().stateDir, error), end; it != end && !error;
         it.increment(error)) {
        if (++walked > 10000)
            break;
        const fs::file_status st = it->symlink_status(error);
        if (!fs::is_regular_file(st) && !fs::is_directory(st))
            continue;
        const auto others = fs::perms::group_all | fs::perms::others_all;
        EXPECT_EQ(st.permissions() & others, fs::perms::none) << it->path();
    }
    EXPECT_FALSE(error) << error.message();
    EXPECT_GT(walked, 5);
}

TEST_F(StackTest, ClientPortRequiresStartTlsBeforeAnyMechanism) {
    const StackInfo& info = stack();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(info.xmppPort));
    ::inet_pton(AF_INET, info.xmppHost.c_str(), &addr.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    const std::string open =
        "<?xml version='1.0'?><stream:stream to='" + info.xmppDomain +
        "' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' "
        "version='1.0'>";
    ASSERT_EQ(::write(fd, open.data(), open.size()), static_cast<ssize_t>(open.size()));
    std::string features;
    char buf[4096];
    while (features.find("</stream:features>") == std::string::npos && features.size() < 65536) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        features.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);

    EXPECT_NE(features.find("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/>"),
              std::string::npos)
        << features;
    EXPECT_EQ(features.find("mechanism"), std::string::npos)
        << "SASL offered before TLS: " << features;
}

TEST_F(StackTest, AdminApiRefusesMissingOrWrongSecret) {
    const std::string user = newUsername();
    const json newUser = {{"username", user}, {"password", "x"}};
    const json message = {{"from", stack().xmppDomain}, {"to", stack().jidOf(user)}, {"body", "x"}};
    for (const auto& secret : {std::optional<std::string>{}, std::optional<std::string>{"wrong"},
                               std::optional<std::string>{""}}) {
        AdminApi api(stack(), secret);
        for (const auto& reply :
             {api.get("/kovara/rooms"), api.get("/kovara/archive?user=" + stack().jidOf(user)),
              api.post("/kovara/send", message), api.post("/kovara/users", newUser),
              api.del("/kovara/users/" + user)}) {
            ASSERT_TRUE(reply.isOk()) << reply.status().message();
            EXPECT_EQ(reply->status, 403) << reply->body;
        }
    }
    // Nothing the refused calls asked for happened.
    auto created = admin_.post("/kovara/users", newUser);
    ASSERT_TRUE(created.isOk());
    EXPECT_EQ(created->json().value("created", false), true) << created->body;
}

TEST_F(StackTest, AdminUsersCreateChangePasswordAndDelete) {
    const std::string user = newUsername();
    auto first = admin_.post("/kovara/users", json{{"username", user}, {"password", "one"}});
    ASSERT_TRUE(first.isOk());
    EXPECT_EQ(first->json(), (json{{"status", "0"}, {"created", true}}));
    auto again = admin_.post("/kovara/users", json{{"username", user}, {"password", "two"}});
    ASSERT_TRUE(again.isOk());
    EXPECT_EQ(again->json(), (json{{"status", "0"}, {"created", false}}));
    {
        XmppTestClient old(stack());
        EXPECT_FALSE(old.connect(user, "one").isOk());
        XmppTestClient current(stack());
        EXPECT_TRUE(current.connect(user, "two").isOk());
    }

    auto removed = admin_.del("/kovara/users/" + user);
    ASSERT_TRUE(removed.isOk());
    EXPECT_EQ(removed->status, 200) << removed->body;
    XmppTestClient gone(stack());
    EXPECT_FALSE(gone.connect(user, "two").isOk());
    auto removedAgain = admin_.del("/kovara/users/" + user);
    ASSERT_TRUE(removedAgain.isOk());
    EXPECT_EQ(removedAgain->status, 404);

    for (const std::string& bad :
         std::vector<std::string>{"", "has space", "a@b", "Upper", std::string(65, '1')}) {
        auto reply = admin_.post("/kovara/users", json{{"username", bad}, {"password", "p"}});
        ASSERT_TRUE(reply.isOk());
        EXPECT_EQ(reply->status, 400) << "'" << bad << "': " << reply->body;
    }
    auto noPassword =
        admin_.post("/kovara/users", json{{"username", newUsername()}, {"password", ""}});
    ASSERT_TRUE(noPassword.isOk());
    EXPECT_EQ(noPassword->status, 400);
}

TEST_F(StackTest, AdminSendInjectsMessagesAsUserOrServer) {
    auto reader = signIn();
    const std::string writer = newUsername();
    ASSERT_TRUE(admin_.createUser(writer, "p").isOk());

    ASSERT_TRUE(admin_
                    .send({{"from", stack().jidOf(writer)},
                           {"to", reader->bareJid()},
                           {"type", "chat"},
                           {"id", "inj-1"},
                           {"body", "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=28"},
                           {"xml", "<x xmlns='jabber:x:vesko_devicetype' value='0'/>"}})
                    .isOk());
    auto fromUser =
        reader->waitFor(messageWith("inj-1", "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=28"));
    ASSERT_TRUE(fromUser) << "injected message did not arrive";
    EXPECT_EQ(fromUser->attr("from"), stack().jidOf(writer));
    EXPECT_EQ(fromUser->attr("type"), "chat");
    const Element* device = fromUser->child("x", "jabber:x:vesko_devicetype");
    ASSERT_NE(device, nullptr) << fromUser->xml;
    EXPECT_EQ(device->attr("value"), "0");
    expectServerStamp(*fromUser);

    // From the server itself; an empty id leaves the choice to the server.
    auto reply = admin_.post("/kovara/send", json{{"from", stack().xmppDomain},
                                                  {"to", reader->bareJid()},
                                                  {"type", "headline"},
                                                  {"id", ""},
                                                  {"body", "notice"}});
    ASSERT_TRUE(reply.isOk());
    ASSERT_EQ(reply->status, 200) << reply->body;
    const std::string id = reply->json().value("id", "");
    ASSERT_FALSE(id.empty());
    auto fromServer = reader->waitFor(messageWith(id, "notice"));
    ASSERT_TRUE(fromServer);
    EXPECT_EQ(fromServer->attr("from"), stack().xmppDomain);
    EXPECT_EQ(fromServer->attr("type"), "headline");
}

// The admin API writes as another terminal of its writer: the writer's
// terminals online get the message too, still addressed to the peer, so the
// writer's app shows the conversation as well as the reader's.
TEST_F(StackTest, AdminSendGivesTheWritersTerminalsTheirCopy) {
    auto reader = signIn();
    auto writer = signIn();
    // Online means the server has had the writer's presence.
    ASSERT_TRUE(writer->sync().isOk());
    auto write = [&](const std::string& to, const std::string& id, const std::string& body) {
        return admin_
            .send({{"from", writer->bareJid()}, {"to", to}, {"type", "chat"}, {"id", id}, {"body", body}})
            .isOk();
    };
    ASSERT_TRUE(write(reader->bareJid(), "inj-own", "你好"));
    ASSERT_TRUE(reader->waitFor(messageWith("inj-own", "你好")));
    auto copy = writer->waitFor(messageWith("inj-own", "你好"));
    ASSERT_TRUE(copy) << "the writer's terminal got no copy";
    EXPECT_EQ(copy->attr("from"), writer->bareJid());
    EXPECT_EQ(copy->attr("to"), reader->bareJid());
    expectServerStamp(*copy);

    // A note to oneself arrives once.
    ASSERT_TRUE(write(writer->bareJid(), "inj-self", "note"));
    ASSERT_TRUE(writer->waitFor(messageWith("inj-self", "note")));
    // The server delivered both copies, had there been two, before it
    // answered the admin call; whatever it sent is in once it answers a ping.
    ASSERT_TRUE(writer->sync().isOk());
    EXPECT_FALSE(writer->hasReceived(messageWith("inj-self", "note")));
}

TEST_F(StackTest, AdminSendRefusesBadRequests) {
    const std::string to = stack().jidOf("13800000001");
    const std::string from = stack().xmppDomain;
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"not JSON", "{"},
        {"not an object", "[]"},
        {"foreign sender", json{{"from", "example.com"}, {"to", to}, {"body", "x"}}.dump()},
        {"recipient without user",
         json{{"from", from}, {"to", stack().xmppDomain}, {"body", "x"}}.dump()},
        {"foreign recipient", json{{"from", from}, {"to", "a@example.com"}, {"body", "x"}}.dump()},
        {"unknown type", json{{"from", from}, {"to", to}, {"type", "error"}, {"body", "x"}}.dump()},
        {"body not text", json{{"from", from}, {"to", to}, {"body", 5}}.dump()},
        {"neither body nor xml", json{{"from", from}, {"to", to}}.dump()},
        {"xml that does not parse", json{{"from", from}, {"to", to}, {"xml", "<a><b></a>"}}.dump()},
        {"id not text", json{{"from", from}, {"to", to}, {"id", 7}, {"body", "x"}}.dump()},
    };
    for (const auto& c : cases) {
        auto reply = admin_.post("/kovara/send", c.body);
        ASSERT_TRUE(reply.isOk()) << c.name;
        EXPECT_EQ(reply->status, 400) << c.name << ": " << reply->body;
        EXPECT_EQ(reply->json().value("status", ""), "1") << c.name;
    }
}

TEST_F(StackTest, AdminSayRefusesBadRequestsAndUnknownRooms) {
    const std::string room = stack().roomJidOf("say_refusals");
    ASSERT_TRUE(admin_.setAffiliation(room, stack().jidOf("13800000001"), "owner").isOk());
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"not an object", "[]", 400},
        {"no room", json{{"nick", "900"}, {"body", "x"}}.dump(), 400},
        {"a user for a room", json{{"room", stack().jidOf("13800000001")}, {"nick", "900"},
                                   {"body", "x"}}.dump(), 400},
        {"no nick", json{{"room", room}, {"body", "x"}}.dump(), 400},
        {"nick too long", json{{"room", room}, {"nick", std::string(129, 'n')}, {"body", "x"}}.dump(),
         400},
        {"empty body", json{{"room", room}, {"nick", "900"}, {"body", ""}}.dump(), 400},
        {"xml that does not parse",
         json{{"room", room}, {"nick", "900"}, {"body", "x"}, {"xml", "<a>"}}.dump(), 400},
        {"no such room",
         json{{"room", stack().roomJidOf("say_nowhere")}, {"nick", "900"}, {"body", "x"}}.dump(),
         404},
    };
    for (const auto& c : cases) {
        auto reply = admin_.post("/kovara/say", c.body);
        ASSERT_TRUE(reply.isOk()) << c.name;
        EXPECT_EQ(reply->status, c.status) << c.name << ": " << reply->body;
        EXPECT_EQ(reply->json().value("status", ""), "1") << c.name;
    }
    auto said = admin_.post("/kovara/say", json{{"room", room}, {"nick", "900"}, {"body", "x"}});
    ASSERT_TRUE(said.isOk());
    EXPECT_EQ(said->json().value("status", ""), "0") << said->body;
    EXPECT_FALSE(said->json().value("id", "").empty());
}

TEST_F(StackTest, WriterGetsServerReceiptWithIdAndServerStamp) {
    auto writer = signIn();
    auto reader = signIn();
    const std::string clientDelay =
        "<delay xmlns='urn:xmpp:delay' from='kovara_delay_fromAttribute' stamp='2001-01-01 "
        "00:00:00'/>"
        "<x xmlns='jabber:x:vesko_devicetype' value='0'/>";
    writer->send(chat(reader->bareJid(), "msg-1", "hello", clientDelay));

    auto receipt = writer->waitFor(messageWith("msg-1", kServerReceipt));
    ASSERT_TRUE(receipt) << "no server receipt";
    EXPECT_EQ(receipt->attr("type"), "chat");
    EXPECT_EQ(receipt->attr("from"), reader->bareJid());
    EXPECT_EQ(receipt->attr("to"), writer->boundJid());
    expectServerStamp(*receipt);

    // The reader sees the server's time, not the writer's clock.
    auto delivered = reader->waitFor(messageWith("msg-1", "hello"));
    ASSERT_TRUE(delivered);
    expectServerStamp(*delivered);
    // Said by the server, whatever the writer's delay named.
    const std::string domain = reader->bareJid().substr(reader->bareJid().find('@') + 1);
    EXPECT_EQ(delivered->child("delay", kDelayNs)->attr("from"), domain);
    EXPECT_NE(delivered->child("x", "jabber:x:vesko_devicetype"), nullptr);

    // A message to oneself is carried and acknowledged too.
    writer->send(chat(writer->bareJid(), "msg-self", "note"));
    auto selfReceipt = writer->waitFor(messageWith("msg-self", kServerReceipt));
    ASSERT_TRUE(selfReceipt);
    EXPECT_EQ(selfReceipt->attr("from"), writer->bareJid());
}

TEST_F(StackTest, ReadersReceiptsReachTheWriterTranslated) {
    auto writer = signIn();
    auto reader = signIn();
    writer->send(chat(reader->bareJid(), "msg-2", "hello"));
    ASSERT_TRUE(writer->waitFor(messageWith("msg-2", kServerReceipt)));
    auto message = reader->waitFor(messageWith("msg-2", "hello"));
    ASSERT_TRUE(message);

    const std::string answerTo = message->attr("from");
    reader->send(chat(answerTo, "msg-2", kClientReceipt));
    auto delivered = writer->waitFor(messageWith("msg-2", kPeerReceipt));
    ASSERT_TRUE(delivered) << "delivered receipt did not reach the writer";
    EXPECT_EQ(delivered->attr("from"), reader->boundJid());

    reader->send(chat(answerTo, "msg-2", kClientReceipt + kReadSuffix));
    ASSERT_TRUE(writer->waitFor(messageWith("msg-2", kPeerReceipt + kReadSuffix)))
        << "read receipt did not reach the writer";

    // A receipt is no message of its own: no server receipt, no archive entry.
    ASSERT_TRUE(reader->sync().isOk());
    EXPECT_FALSE(reader->hasReceived(messageWith("msg-2", kServerReceipt)));
    auto archive = admin_.get("/kovara/archive?user=" + reader->bareJid());
    ASSERT_TRUE(archive.isOk());
    const json records = archive->json();
    ASSERT_TRUE(records.is_array()) << archive->body;
    ASSERT_EQ(records.size(), 1u) << archive->body;
    EXPECT_EQ(records[0]["body"], "hello");
    EXPECT_EQ(records[0]["from"], writer->bareJid());
    EXPECT_EQ(records[0]["to"], reader->bareJid());
    EXPECT_EQ(records[0]["type"], "chat");
    EXPECT_EQ(records[0]["id"], "msg-2");
}

TEST_F(StackTest, ClientsCannotForgeTheServersReceipts) {
    auto forger = signIn();
    auto victim = signIn();
    for (const std::string& body : {kServerReceipt, kPeerReceipt, kPeerReceipt + kReadSuffix}) {
        forger->send(chat(victim->bareJid(), "forged", body));
    }
    ASSERT_TRUE(forger->sync().isOk());
    ASSERT_TRUE(victim->sync().isOk());
    EXPECT_FALSE(victim->hasReceived([](const Element& e) { return e.attr("id") == "forged"; }));
}

TEST_F(StackTest, OfflineReaderGetsMessageWithServerStampFirst) {
    auto writer = signIn();
    const std::string readerName = newUsername();
    ASSERT_TRUE(admin_.createUser(readerName, "p").isOk());
    writer->send(chat(stack().jidOf(readerName), "msg-3", "while you were away"));
    ASSERT_TRUE(writer->waitFor(messageWith("msg-3", kServerReceipt)));

    XmppTestClient reader(stack());
    ASSERT_TRUE(reader.connect(readerName, "p").isOk());
    auto stored = reader.waitFor(messageWith("msg-3", "while you were away"));
    ASSERT_TRUE(stored) << "offline message not delivered";
    // Offline storage adds its own delay; the app reads the first one.
    expectServerStamp(*stored);
}

TEST_F(StackTest, MessageToUnknownUserIsRefusedWithoutReceipt) {
    auto writer = signIn();
    writer->send(chat(stack().jidOf("nobody-here"), "msg-4", "lost"));
    auto error = writer->waitFor([](const Element& e) {
        return e.name == "message" && e.attr("id") == "msg-4" && e.attr("type") == "error";
    });
    EXPECT_TRUE(error) << "no error for an unknown recipient";
    ASSERT_TRUE(writer->sync().isOk());
    EXPECT_FALSE(writer->hasReceived(messageWith("msg-4", kServerReceipt)));
}

TEST_F(StackTest, AnotherTerminalSigningInIsAnnouncedToTheOnesOnline) {
    const std::string user = newUsername();
    ASSERT_TRUE(admin_.createUser(user, "p").isOk());
    XmppTestClient first(stack());
    ASSERT_TRUE(first.connect(user, "p", "ios_first").isOk());
    XmppTestClient second(stack());
    ASSERT_TRUE(second.connect(user, "p", "ios_second").isOk());

    const std::string system = stack().jidOf("900");
    const std::string prefix =
        "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1004|||subtype=1|||bizid=ios_second"
        "|||userid=" +
        user + "|||optime=";
    auto notice = first.waitFor(
        [&](const Element& e) { return e.name == "message" && e.attr("from") == system; });
    ASSERT_TRUE(notice) << "the first terminal was not told";
    const std::string body = notice->childText("body");
    ASSERT_EQ(body.rfind(prefix, 0), 0u) << body;
    const long skew = chinaStampSkew(body.substr(prefix.size()));
    EXPECT_TRUE(skew >= 0 && skew < 600) << body;

    // The newcomer is not told about itself, and receipts to the system
    // account are taken in without an error.
    first.send(chat(system, notice->attr("id"), kClientReceipt));
    ASSERT_TRUE(second.sync().isOk());
    ASSERT_TRUE(first.sync().isOk());
    EXPECT_FALSE(second.hasReceived([&](const Element& e) { return e.attr("from") == system; }));
    EXPECT_FALSE(first.hasReceived([](const Element& e) { return e.attr("type") == "error"; }));
}

TEST_F(StackTest, RoomCreatedByJoinIsConfiguredAndCarriesStampedMessages) {
    auto owner = signIn("ios");
    auto member = signIn("ios");
    const std::string room = stack().roomJidOf("r_" + newUsername());
    const std::string ownerMobile = owner->bareJid().substr(0, owner->bareJid().find('@'));
    const std::string memberMobile = member->bareJid().substr(0, member->bareJid().find('@'));
    const std::string ownerNick = room + "/" + ownerMobile + "_ios";
    const std::string memberNick = room + "/" + memberMobile + "_ios";

    // A join creates the room and asks its owner for a configuration first.
    owner->send("<presence to='" + ownerNick +
                "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    auto created = owner->waitFor([&](const Element& e) {
        return e.name == "presence" && e.attr("from") == ownerNick && e.child("x", kMucUserNs);
    });
    ASSERT_TRUE(created);
    const Element* status = created->child("x", kMucUserNs)->child("status");
    ASSERT_NE(status, nullptr) << created->xml;
    EXPECT_EQ(status->attr("code"), "201")
        << "the first status must announce the new room: " << created->xml;

    // The owner's configuration goes to the room's own address.
    owner->send("<iq type='get' id='ios-get-Configuration-room-kovara-VTX' to='" + room +
                "'><query xmlns='http://jabber.org/protocol/muc#owner'/></iq>");
    auto form = owner->waitFor([](const Element& e) {
        return e.name == "iq" && e.attr("id") == "ios-get-Configuration-room-kovara-VTX";
    });
    ASSERT_TRUE(form);
    EXPECT_EQ(form->attr("type"), "result") << form->xml;
    owner->send(
        "<iq type='set' id='ios-submit-Configuration-room-kovara-VTX' to='" + room +
        "'><query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
        "type='submit'>"
        "<field var='FORM_TYPE'><value>http://jabber.org/protocol/muc#roomconfig</value></field>"
        "<field var='muc#roomconfig_roomname'><value>一起来聊天</value></field>"
        "<field var='muc#roomconfig_persistentroom'><value>1</value></field></x></query></iq>");
    auto submitted = owner->waitFor([](const Element& e) {
        return e.name == "iq" && e.attr("id") == "ios-submit-Configuration-room-kovara-VTX";
    });
    ASSERT_TRUE(submitted);
    EXPECT_EQ(submitted->attr("type"), "result") << submitted->xml;

    member->send("<presence to='" + memberNick +
                 "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_TRUE(member->waitFor(
        [&](const Element& e) { return e.name == "presence" && e.attr("from") == memberNick; }));

    auto rooms = admin_.get("/kovara/rooms");
    ASSERT_TRUE(rooms.isOk());
    json listed;
    for (const auto& r : rooms->json()) {
        if (r.value("jid", "") == room)
            listed = r;
    }
    ASSERT_TRUE(listed.is_object()) << rooms->body;
    EXPECT_EQ(listed["name"], "一起来聊天");
    EXPECT_EQ(listed["persistent"], true);
    EXPECT_EQ(listed["members"][owner->bareJid()], "owner");
    EXPECT_EQ(listed["occupants"].size(), 2u);

    // Live room messages carry the server's stamp, which the app requires,
    // whatever stamp the writer put on them.
    owner->send("<message type='groupchat' to='" + room +
                "' id='room-1'><body>hi room</body><delay xmlns='urn:xmpp:delay' from='x' "
                "stamp='2001-01-01 00:00:00'/></message>");
    auto received = member->waitFor(messageWith("room-1", "hi room"));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->attr("from"), ownerNick);
    expectServerStamp(*received);
    // Said by the room, not by the writer's "x".
    EXPECT_EQ(received->child("delay", kDelayNs)->attr("from"), room);
    auto echo = owner->waitFor(messageWith("room-1", "hi room"));
    ASSERT_TRUE(echo);
    expectServerStamp(*echo);

    // A reader's room receipt goes to the writer alone, never to the room.
    member->send("<message type='groupchat' to='" + ownerNick + "' id='room-1'><body>" +
                 kClientReceipt + "</body></message>");
    auto receipt = owner->waitFor(messageWith("room-1", kPeerReceipt));
    ASSERT_TRUE(receipt) << "room receipt did not reach the writer";
    EXPECT_EQ(receipt->attr("type"), "chat");
    ASSERT_TRUE(member->sync().isOk());
    ASSERT_TRUE(owner->sync().isOk());
    EXPECT_FALSE(member->hasReceived([](const Element& e) { return e.attr("type") == "error"; }));
    EXPECT_FALSE(owner->hasReceived(messageWith("room-1", kClientReceipt)));

    // The room's history, replayed to a late joiner, keeps the server's stamp first.
    auto late = signIn("ios");
    const std::string lateNick =
        room + "/" + late->bareJid().substr(0, late->bareJid().find('@')) + "_ios";
    late->send("<presence to='" + lateNick +
               "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    auto replayed = late->waitFor(messageWith("room-1", "hi room"));
    ASSERT_TRUE(replayed) << "no room history for a late joiner";
    expectServerStamp(*replayed);

    auto archive = admin_.get("/kovara/archive?user=" + room);
    ASSERT_TRUE(archive.isOk());
    ASSERT_EQ(archive->json().size(), 1u) << archive->body;
    EXPECT_EQ(archive->json()[0]["from"], owner->bareJid());
    EXPECT_EQ(archive->json()[0]["type"], "groupchat");

    // Leaving names the bare mobile, not the join nick; the room lets go all the same.
    member->send("<presence type='unavailable' to='" + room + "/" + memberMobile + "'/>");
    ASSERT_TRUE(member->waitFor([&](const Element& e) {
        return e.name == "presence" && e.attr("from") == memberNick &&
               e.attr("type") == "unavailable";
    }));
    auto after = admin_.get("/kovara/rooms");
    ASSERT_TRUE(after.isOk());
    for (const auto& r : after->json()) {
        if (r.value("jid", "") == room) {
            EXPECT_EQ(r["occupants"].size(), 2u) << "owner and late joiner stay: " << after->body;
        }
    }
}

// Waits for a process to end; the watchdog polls once a second.
bool endsWithin(int pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        auto close = text.rfind(") ");
        if (!stat || close == std::string::npos || text[close + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(StackLifetimeTest, StackStopsWhenItsOwnerEnds) {
    pid_t owner = ::fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        ::pause();
        ::_exit(0);
    }
    StackOptions options;
    options.ownerPid = owner;
    auto second = Stack::start(options);
    ASSERT_TRUE(second.isOk()) << second.status().message();
    const int prosody = (*second)->info().prosodyPid;
    const int devserver = (*second)->info().devserverPid;

    ::kill(owner, SIGKILL);
    ::waitpid(owner, nullptr, 0);
    EXPECT_TRUE(endsWithin(prosody, std::chrono::seconds(60)))
        << "Prosody outlived the stack's owner";
    if (devserver != 0) {
        EXPECT_TRUE(endsWithin(devserver, std::chrono::seconds(60)))
            << "devserver outlived the stack's owner";
    }
    EXPECT_TRUE((*second)->stop().isOk());
}

TEST_F(StackTest, ArchiveFiltersByUserAndTime) {
    const std::string a = newUsername();
    const std::string b = newUsername();
    ASSERT_TRUE(admin_.createUser(a, "p").isOk());
    ASSERT_TRUE(admin_.createUser(b, "p").isOk());
    ASSERT_TRUE(admin_
                    .send({{"from", stack().jidOf(a)},
                           {"to", stack().jidOf(b)},
                           {"id", "arc-1"},
                           {"body", "one"}})
                    .isOk());

    auto forA = admin_.get("/kovara/archive?user=" + stack().jidOf(a) + "&since=0");
    ASSERT_TRUE(forA.isOk());
    ASSERT_EQ(forA->json().size(), 1u) << forA->body;
    EXPECT_EQ(forA->json()[0]["id"], "arc-1");
    EXPECT_TRUE(forA->json()[0]["stamp"].is_number());
    auto forB = admin_.get("/kovara/archive?user=" + stack().jidOf(b));
    ASSERT_TRUE(forB.isOk());
    EXPECT_EQ(forB->json().size(), 1u);

    const std::string future = std::to_string(std::time(nullptr) + 3600);
    auto later = admin_.get("/kovara/archive?user=" + stack().jidOf(a) + "&since=" + future);
    ASSERT_TRUE(later.isOk());
    EXPECT_EQ(later->body, "[]");

    for (const std::string& query :
         std::vector<std::string>{"", "?user=", "?user=" + stack().jidOf(a) + "/res",
                                  "?user=" + stack().jidOf(a) + "&since=soon"}) {
        auto reply = admin_.get("/kovara/archive" + query);
        ASSERT_TRUE(reply.isOk());
        EXPECT_EQ(reply->status, 400) << query << ": " << reply->body;
    }
}

}  // namespace
}  // namespace integration
