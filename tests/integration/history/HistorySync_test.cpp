// History sync, room sync and group send against the local stack: room
// messages really sent through Prosody come back from the devserver's
// archive into an engine's store (once, however often the sync runs);
// hostile archives served in their place leave nothing behind; the room
// list and members are reconciled with the rooms Prosody has; a group send
// reaches every recipient.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "app/testing/AppTestEnvironment.h"
#include "messaging/groupsend/AppGroupSendServices.h"
#include "messaging/groupsend/GroupSend.h"
#include "messaging/sync/AppSyncServices.h"
#include "messaging/sync/GroupChat.h"
#include "messaging/sync/SynMessage.h"
#include "messaging/sync/testing/HistoryZip.h"
#include "messaging/testing/EngineRig.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/ServerClientOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/XmppTestClient.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using foundation::Json;
using foundation::RunLoop;
using messaging::testing::EngineRig;

// Runs raw XMPP clients, the devserver's control and admin interfaces and a complete app user side
// by side, then compares the app's store with what the servers hold. Test accounts and rooms are
// made first, messages or canned answers are put in place next, and the AppUser then starts a
// sync, whose end is read from its recorded prompts. Prosody needs a room to be configured and
// joined before it carries messages, so the helpers wait for each reply before going on.
const std::string kMucOwnerNs = "http://jabber.org/protocol/muc#owner";

// Returns the client even when the connection failed: a function with a result cannot use ASSERT,
// so the failure is recorded and the test goes on.
std::unique_ptr<XmppTestClient> signedIn(const std::string& user, const std::string& password) {
    auto client = std::make_unique<XmppTestClient>(stack());
    EXPECT_TRUE(client->connect(user, password, "ios").isOk()) << user;
    return client;
}

// The devserver's control API.
class Control {
  public:
    Control() : client_(controlClient()) {}
    // True takes both a reply and status 200; with no connection the httplib result is empty, and
    // it is tested before its status is read.
    bool post(const std::string& pathAndQuery, const std::string& body,
              const std::string& type = "text/plain") {
        auto reply = client_.Post(pathAndQuery, body, type);
        return reply && reply->status == 200;
    }

  private:
    httplib::Client client_;
};

// A room made by its owner's join and configuration, persistent, with the
// given users affiliated as members.
void createRoom(XmppTestClient& owner, const std::string& ownerUser, const std::string& room,
                const std::vector<std::string>& members) {
    // The room JID names the room itself; adding a slash and the nick gives the occupant address
    // under which the owner appears in it.
    const std::string jid = stack().roomJidOf(room);
    const std::string nick = jid + "/" + ownerUser + "_ios";
    // The join creates the room. The server sends an occupant's own presence back from the nick
    // address, so seeing it shows that the owner is in before the configuration is sent.
    owner.send("<presence to='" + nick +
               "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_TRUE(owner.waitFor(
        [&](const Element& e) { return e.name == "presence" && e.attr("from") == nick; }));
    // Submits the owner form with persistence set to 1, which keeps the room alive when its last
    // occupant leaves. The reply is matched by the id cfg, and an error reply is printed in full.
    owner.send("<iq type='set' id='cfg' to='" + jid + "'><query xmlns='" + kMucOwnerNs +
               "'><x xmlns='jabber:x:data' type='submit'>"
               "<field var='FORM_TYPE'><value>http://jabber.org/protocol/muc#roomconfig</value>"
               "</field><field var='muc#roomconfig_persistentroom'><value>1</value></field>"
               "</x></query></iq>");
    auto configured =
        owner.waitFor([](const Element& e) { return e.name == "iq" && e.attr("id") == "cfg"; });
    ASSERT_TRUE(configured);
    ASSERT_EQ(configured->attr("type"), "result") << configured->xml;
    // Members are named by the operator's room service, as in the app's rooms.
    for (const auto& member : members)
        ASSERT_TRUE(AdminApi(stack()).setAffiliation(jid, stack().jidOf(member), "member").isOk());
}

// Waits for the user's own presence to come back, since a message sent to the room before the join
// is complete would be refused as coming from a non-occupant.
void joinRoom(XmppTestClient& client, const std::string& user, const std::string& room) {
    const std::string nick = stack().roomJidOf(room) + "/" + user + "_ios";
    client.send("<presence to='" + nick +
                "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_TRUE(client.waitFor(
        [&](const Element& e) { return e.name == "presence" && e.attr("from") == nick; }));
}

// One user of the app: an engine with its store, the services singleton on
// a private folder tree, and the app's server client on the devserver.
class AppUser {
  public:
    // Sets up the user's number, the server host and the addresses before the client is created
    // from them, and signs in before any service uses the client. The rig gets the same domain and
    // account, so the engine and the server client act for one user. The sign-in is checked with
    // EXPECT because a constructor cannot hold an ASSERT.
    explicit AppUser(const std::string& user) : rig_(user) {
        env_.defaults().set(kUserNameKey, user);
        env_.app().setUserMobile(user);
        auto configuration = env_.app().configuration();
        configuration.imServerHost = stack().xmppDomain;
        env_.app().setConfiguration(configuration);
        JsonRpcMethods::Options options;
        options.addresses =
            net::ServiceAddresses::forSingleBase(stack().httpBase, stack().mucDomain);
        client_ = JsonRpcMethods::create(env_.app(), options);
        // Signed in as the sign-in screen does: the servers act for the
        // account signed in on the client's connection.
        EXPECT_TRUE(signInToServers(*client_, user)) << user;
        rig_.services().server = stack().xmppDomain;
        rig_.services().account = user;
        rig_.services().settings.conferenceHost = stack().mucDomain;
        syncServices_ = std::make_shared<messaging::sync::AppSyncServices>(
            env_.app(),
            [this](const std::string& room) {
                // The lock lets a room be reported from another thread while the test reads the
                // list through joined().
                std::lock_guard lock(mutex_);
                joined_.push_back(room);
            },
            [client = client_] { return client; });
        sync_ = messaging::sync::SynMessage::create(syncServices_, rig_.enginePtr());
        rooms_ = messaging::sync::GroupChat::create(syncServices_, rig_.enginePtr());
    }

    // Runs a sync to its end: the waiting view gone, or an alert.
    void runToEnd(const std::function<void()>& start) {
        // The number of waiting texts is taken before the start because no waiting view is also
        // the state before the sync begins. With one text from an earlier run, the wait needs a
        // second text and then no view; without the count, a repeated sync would look finished at
        // once.
        auto prompts = std::dynamic_pointer_cast<RecordingUserPrompts>(env_.app().userPrompts());
        ASSERT_TRUE(prompts);
        const auto alertsBefore = prompts->alerts().size();
        const auto startsBefore = prompts->waitingTexts().size();
        start();
        ASSERT_TRUE(waitUntil([&] {
            return prompts->waitingTexts().size() > startsBefore && !prompts->waiting().has_value();
        })) << "the sync did not end";
        // Work the sync left on the main loop is run before the alerts are read, so a late alert
        // still counts for this run.
        RunLoop::main().runUntilIdle();
        // Keeps just the alerts of this run: those from index alertsBefore onwards, so two earlier
        // alerts are skipped and the third is the first one copied.
        alerts_.clear();
        auto shown = prompts->alerts();
        for (auto i = alertsBefore; i < shown.size(); ++i)
            alerts_.push_back(shown[i].message);
    }
    // Starts from -1, which no count(*) can return, so a query that never ran cannot pass for an
    // empty table. The query has to finish inside inDatabase(), as the result is read right after
    // it.
    std::int64_t count(const std::string& sql) {
        std::int64_t n = -1;
        rig_.store().dbQueue().inDatabase([&](store::Database& db) { n = *db.queryInt(sql); });
        return n;
    }
    // Returns a copy made under the lock, so the caller can go through it while more rooms are
    // reported.
    std::vector<std::string> joined() {
        std::lock_guard lock(mutex_);
        return joined_;
    }

    EngineRig& rig() { return rig_; }
    AppTestEnvironment& env() { return env_; }
    messaging::sync::SynMessage& sync() { return *sync_; }
    messaging::sync::GroupChat& rooms() { return *rooms_; }
    std::shared_ptr<JsonRpcMethods> client() { return client_; }
    const std::vector<std::string>& alerts() const { return alerts_; }

  private:
    // The environment and the rig come first because the client and the sync services are built
    // from them; in reverse order of destruction they also outlast those objects.
    AppTestEnvironment env_;
    EngineRig rig_;
    std::shared_ptr<JsonRpcMethods> client_;
    std::shared_ptr<messaging::sync::AppSyncServices> syncServices_;
    std::shared_ptr<messaging::sync::SynMessage> sync_;
    std::shared_ptr<messaging::sync::GroupChat> rooms_;
    std::mutex mutex_;
    std::vector<std::string> joined_;
    std::vector<std::string> alerts_;
};

// Gives tests accounts of their own, and room names built from them, so that rows and archives
// from other tests do not enter the counts.
class HistoryStackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
        RunLoop::main();
    }
    std::string makeUser() {
        const std::string user = newUser();
        EXPECT_TRUE(AdminApi(stack()).createUser(user, passwordOf(user)).isOk());
        return user;
    }
    // A failed request or an answer that is not an array counts as 0, so a caller polling for a
    // number simply tries again.
    std::size_t archived(const std::string& room) {
        auto reply = AdminApi(stack()).get("/kovara/archive?user=" + stack().roomJidOf(room));
        return reply.isOk() && reply->json().is_array() ? reply->json().size() : 0;
    }
};

TEST_F(HistoryStackTest, ARoomsHistoryComesBackOnceHoweverOftenItIsSynced) {
    // Fixes the local zone for the length of the test, so conversions between stored times and
    // local time do not depend on the machine.
    foundation::ScopedLocalTimeZone zone("Asia/Shanghai");
    const std::string me = makeUser(), a = makeUser(), b = makeUser();
    const std::string room = "hist_" + me;
    auto meClient = signedIn(me, passwordOf(me));
    auto aClient = signedIn(a, passwordOf(a));
    auto bClient = signedIn(b, passwordOf(b));
    // The room has to exist with its members named before the other two join it.
    createRoom(*meClient, me, room, {a, b});
    joinRoom(*aClient, a, room);
    joinRoom(*bClient, b, room);

    // 300 messages from three writers, through Prosody.
    const std::string jid = stack().roomJidOf(room);
    XmppTestClient* writers[] = {meClient.get(), aClient.get(), bClient.get()};
    // The writers take turns by i % 3, so each sends 100 of the 300 messages; the ids h-0 to h-299
    // let a single message be found again in the store.
    for (int i = 0; i < 300; ++i) {
        writers[i % 3]->send("<message type='groupchat' to='" + jid + "' id='h-" +
                             std::to_string(i) + "'><body>第" + std::to_string(i) +
                             "条 message</body></message>");
    }
    // The sync reads the archive rather than the live room, so it must not start until all 300
    // messages are in there.
    ASSERT_TRUE(waitUntil([&] { return archived(room) >= 300; }, 60s))
        << "archived: " << archived(room);

    AppUser app(me);
    app.runToEnd([&] { app.sync().synRoomMessageByJID(room); });
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(app.alerts().empty()) << app.alerts().front();
    EXPECT_EQ(app.count("select count(*) from Message_Info_Table where RoomJID='" + room + "';"),
              300);
    // The user wrote the messages with i = 0, 3, 6 up to 297, which makes 100 rows on the user's
    // own side.
    EXPECT_EQ(app.count("select count(*) from Message_Info_Table where FromSide='1' and "
                        "MessageStatus='2';"),
              100);
    // For message 7, 7 % 3 is 1, so the second writer sent it and must be the one stored as its
    // sender.
    const auto row = app.rig().store().GetOneMessageInfoByID("h-7");
    EXPECT_EQ(row.mMessage, "第7条 message");
    EXPECT_EQ(row.mPhoneJID, a);
    EXPECT_EQ(row.mStyle, "1");
    EXPECT_EQ(app.rig().store().GetOneListInfoByJID(room).mMode, "room");

    // Again: nothing new, and the screens hear of it all the same.
    app.runToEnd([&] { app.sync().synRoomMessageByJID(room); });
    // The second run brings the same 300 ids. The totals must stay at 300 messages and one list
    // entry, so a known message is neither stored nor listed twice.
    EXPECT_TRUE(app.alerts().empty());
    EXPECT_EQ(app.count("select count(*) from Message_Info_Table;"), 300);
    EXPECT_EQ(app.count("select count(*) from Message_List_Table;"), 1);
    // The working folders are gone.
    const fs::path work = app.env().app().getSynMessageZipPath();
    EXPECT_TRUE(!fs::exists(work) || fs::is_empty(work));
}

// The devserver answers the history request with the address of an archive
// the test serves instead: each one is refused and nothing is written.
TEST_F(HistoryStackTest, HostileArchivesAreRefusedWithNothingWritten) {
    const std::string me = makeUser();
    AppUser app(me);
    Control control;
    const fs::path scratch = app.rig().folder() / "hostile";
    fs::create_directories(scratch);

    // A well-formed line that is put into every archive, so a row would show up in the counts
    // below if any of the content were taken over.
    const std::string good = messaging::sync::testing::archiveLine(
        "2026-01-05 10:00:00", "x1", "13900000002", "r1", "should not be stored");
    // One archive to serve: its entries as name and content pairs, and whether the finished zip is
    // cut short afterwards.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        bool truncate;
    };
    // The first case mixes an ordinary entry with names that climb one and two folders up. The
    // second holds an entry just over 65 MiB (65 << 20 is 68157440 bytes of one letter), which
    // compresses to a small download. The third is cut after it is written.
    const std::vector<Case> cases = {
        {"traversal", {{"evil1.txt", good}, {"../evil1.txt", good}, {"../../x.txt", "x"}}, false},
        {"huge entry", {{"evil2.txt", good + std::string(65u << 20, 'A')}}, false},
        {"truncated", {{"evil3.txt", good}}, true},
    };
    int n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "evil" + std::to_string(n++) + ".zip";
        ASSERT_TRUE(messaging::sync::testing::writeZip(scratch / name, c.entries).isOk());
        std::string bytes = *foundation::files::readFile(scratch / name, 1u << 30);
        // A zip keeps its central directory at the end, so keeping two thirds, such as 200 of 300
        // bytes, takes away the index a reader needs.
        if (c.truncate)
            bytes.resize(bytes.size() * 2 / 3);
        const std::string path = "/dfs/download/M00/ev/il/" + name;
        // Plants the archive as the devserver's answer for this path. The control path says fail,
        // but with status 200 it serves the given body as a normal reply.
        ASSERT_TRUE(
            control.post("/_control/fail?status=200&content_type=application/zip&path=" + path,
                         bytes, "application/zip"));
        // The leading slash is dropped before the path is joined to the base address, giving
        // dfs/download/M00/ev/il/evil1.zip in the first round. The answer looks like a successful
        // history reply that points at the planted archive.
        const Json reply = {{"status", "0"}, {"file_url", stack().httpBase + path.substr(1)}};
        ASSERT_TRUE(
            control.post("/_control/fail?status=200&content_type=application/json&path="
                         "/httpserver/contact/apis/download_group_msg/v1.0",
                         reply.dump(), "application/json"));

        // The same user runs all three cases, and the counts are taken over whole tables, so a row
        // left by an earlier case would fail a later one too.
        app.runToEnd([&] { app.sync().synRoomMessageByJID("r1"); });
        EXPECT_EQ(app.alerts(), std::vector<std::string>{"同步消息失败,解压错误."});
        EXPECT_EQ(app.count("select count(*) from Message_Info_Table;"), 0);
        EXPECT_EQ(app.count("select count(*) from Message_List_Table;"), 0);
        // Only the downloaded archive itself stays (cleared by the next sync).
        const fs::path work = app.env().app().getSynMessageZipPath();
        std::vector<std::string> left;
        // The walk covers all folders below the work folder and must find a single file. In the
        // second round that is evil2.zip, which also shows that the archive of the first round has
        // been cleared.
        for (const auto& e : fs::recursive_directory_iterator(work))
            if (e.is_regular_file())
                left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{name});
        // The parent folder lies outside the walk above, so the places the climbing names could
        // reach are checked by path.
        EXPECT_FALSE(fs::exists(work / "evil1.txt"));
        EXPECT_FALSE(fs::exists(work.parent_path() / "evil1.txt"));
        EXPECT_FALSE(fs::exists(work.parent_path() / "x.txt"));
    }
}

TEST_F(HistoryStackTest, TheRoomListAndMembersFollowTheServersRooms) {
    const std::string me = makeUser(), owner = makeUser(), other = makeUser();
    // The user is a member of both rooms on the server, but the phone will know one of them with
    // an outdated list and the other not at all.
    const std::string kept = "keep_" + me, fresh = "new_" + me;
    auto ownerClient = signedIn(owner, passwordOf(owner));
    createRoom(*ownerClient, owner, kept, {me});
    createRoom(*ownerClient, owner, fresh, {me, other});

    AppUser app(me);
    auto& store = app.rig().store();
    // What the phone believes: a room that is gone from the server, the
    // kept room with a stale member list, and a group-send list.
    store.insertAllMemberForThisRoom("gone_" + me,
                                     Json::array({{{"userJID", me}, {"role", "member"}}}));
    // Gives the vanished room a stored message, to see what becomes of its row when the room goes
    // away.
    store.receivedIMToDBandMode("room", "gone_" + me, me, "g-1", "old", "2", "2026-01-01 10:00:00",
                                "1", "1", "0", "kovara", "kovara", "kovara", "kovara", "kovara");
    // The list is stale because it lacks the owner, whom the server counts as a member as well.
    store.insertAllMemberForThisRoom(kept, Json::array({{{"userJID", me}, {"role", "member"}}}));
    // A group-send list sits in the same member storage but has no room on the server, so the
    // reconciliation must not take it for a room that is gone.
    store.insertNewMember(std::string("Ios_GS_123456_V321"), std::string("member"), me,
                          std::string("vesko"));

    app.rooms().goToJsonQueryAllRoomAndMemberList();
    ASSERT_TRUE(waitUntil([&] { return store.getRoomMember("gone_" + me).empty(); }));
    // The vanished room may be emptied before the other rooms are written. An empty block sent
    // through the reconcile queue waits behind the work already there, so the checks below see the
    // finished result.
    app.rooms().reconcileQueue()->sync([] {});

    // Works on a copy and sorts both sides, because the order in which members are stored does not
    // matter here.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(store.getRoomMember(kept)), sorted({owner, me}));
    EXPECT_EQ(sorted(store.getRoomMember(fresh)), sorted({owner, me, other}));
    EXPECT_EQ(store.getRoomSubjectType(fresh), "temp");
    EXPECT_TRUE(store.isHaveJIDInTable4(fresh));
    // The old message is kept although its room is gone; its style has become 0.
    EXPECT_EQ(store.GetOneMessageInfoByID("g-1").mStyle, "0");
    EXPECT_EQ(store.getRoomMember("Ios_GS_123456_V321"), std::vector<std::string>{me});

    // An invitation to the fresh room: the notice row, and the room is joined.
    app.rooms().goToJsonQueryOneRoomAndMemberList({{"roomJID", fresh},
                                                   {"toJid", me},
                                                   {"userJid", owner},
                                                   {"id", "inv-1"},
                                                   {"timestamp", "2026-01-05 10:00:00"},
                                                   {"Json_Type", "Json_Type_Invite"}});
    ASSERT_TRUE(waitUntil([&] { return !app.joined().empty(); }));
    // The list has been collecting since the user was created, so a single entry also shows that
    // the reconciliation above reported no join of its own.
    EXPECT_EQ(app.joined(), std::vector<std::string>{fresh});
    const auto notice = store.GetOneMessageInfoByID("inv-1");
    EXPECT_EQ(notice.mStyle, "4");
    EXPECT_EQ(notice.mFrom, "3");
}

TEST_F(HistoryStackTest, AGroupSendReachesEachRecipient) {
    // Uses accounts the stack already has, with their passwords taken from it, rather than new
    // ones. The recipients sign in before the send so that the messages can reach them live.
    const std::string me = "13800000001";
    const std::vector<std::string> to = {"13800000002", "13800000003", "13800000004"};
    std::vector<std::unique_ptr<XmppTestClient>> recipients;
    for (const auto& user : to)
        recipients.push_back(signedIn(user, stack().account(user).password));

    AppUser app(me);
    class Everyone : public messaging::groupsend::AppGroupSendServices {
      public:
        using AppGroupSendServices::AppGroupSendServices;
        // Answers yes for any number, so whether a recipient is included does not depend on the
        // user data of this fresh app.
        bool isVeskoUserForMobile(const std::string&) override { return true; }
    };
    auto gs = messaging::groupsend::GroupSend::create(
        std::make_shared<Everyone>(app.env().app(), [c = app.client()] { return c; }),
        app.rig().enginePtr());
    const std::string jid = gs->startGS(to);
    // rfind with position 0 can match at the very start only, which makes this a prefix test.
    ASSERT_EQ(jid.rfind("Ios_GS_", 0), 0u);

    const std::string body = "群发 to three";
    // The message is stored and its id put among the waiting ones before it is sent, because the
    // result is later read from the stored row's status under that id.
    ASSERT_EQ(app.rig().storeOwnMessage("gs-1", jid, body, "gs"), 0);
    app.rig().engine().addIDInWaitSendArray("gs-1");
    gs->sendGSMessageByJID(jid, "gs-1", body);
    ASSERT_TRUE(waitUntil([&] { return app.rig().statusOf("gs-1") == "2"; }));
    for (auto& client : recipients) {
        // Matched by body, because the client may receive other stanzas first; the type then shows
        // that the message came as a direct chat and not through a room.
        auto got = client->waitFor(
            [&](const Element& e) { return e.name == "message" && e.childText("body") == body; });
        ASSERT_TRUE(got);
        EXPECT_EQ(got->attr("type"), "chat");
        // Compares the number together with the @ that follows it: 11 digits and one sign, 12
        // characters. With the sign included, a longer number that begins with the same digits
        // would not match.
        EXPECT_EQ(got->attr("from").substr(0, me.size() + 1), me + "@");
    }
}

}  // namespace
}  // namespace integration
