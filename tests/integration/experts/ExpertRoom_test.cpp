// The expert discussion room against the local stack: an asker ticks two
// experts, the room is made through the devserver (room request, member add,
// saved expert group), the experts' engines join it and hear what is said
// there, and the room is in the asker's conversation list.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/MySingleton.h"
#include "experts/ExpertRoomCreation.h"
#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/sync/AppSyncServices.h"
#include "messaging/sync/GroupChat.h"
#include "messaging/system/testing/ThemeRig.h"
#include "messaging/testing/EngineRig.h"
#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/ServerClientOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::Json;
using messaging::system::testing::FakeSystemServices;
using messaging::testing::EngineRig;

// The seed's accounts: an asker and two experts (messaging password "123456").
constexpr const char* kAsker = "13800000001";
constexpr const char* kExpertB = "13800000002";
constexpr const char* kExpertD = "13800000004";

// The room theme's services as the app wires them: the room sync over the
// server client takes the member queries and subject messages (the fake
// still logs them).
class RoomSyncedServices : public FakeSystemServices {
  public:
    std::shared_ptr<messaging::sync::GroupChat> groupChat;

    void changeRoomNewSubject(const std::string& subject, const std::string& room) override {
        FakeSystemServices::changeRoomNewSubject(subject, room);
        if (groupChat)
            groupChat->changeRoomNewSubject(subject, room);
    }
    void updateRoomSubjectWhenRoomMemberChange(const std::string& room) override {
        FakeSystemServices::updateRoomSubjectWhenRoomMemberChange(room);
        if (groupChat)
            groupChat->updateRoomSubjectWhenRoomMemberChange(room);
    }
    void goToJsonQueryOneRoomAndMemberList(const Json& request) override {
        FakeSystemServices::goToJsonQueryOneRoomAndMemberList(request);
        if (groupChat)
            groupChat->goToJsonQueryOneRoomAndMemberList(request);
    }
};

class Terminal {
  public:
    Terminal(const std::string& user, MySingleton& app, std::shared_ptr<JsonRpcMethods> server)
        : user_(user),
          services_(std::make_shared<RoomSyncedServices>()),
          extensions_(messaging::system::testing::makeExtensions(services_)),
          rig_(user_, extensions_) {
        signInOnStack(rig_.services(), user_);
        rig_.services().password = "123456";
        services_->groupChat = messaging::sync::GroupChat::create(
            std::make_shared<messaging::sync::AppSyncServices>(
                app, [this](const std::string& room) { rooms().joinRoom(room); },
                [server] { return server; }),
            rig_.enginePtr());
    }
    ~Terminal() {
        rig_.engine().disconnectXMPP();
        services_->groupChat->reconcileQueue()->sync([] {});
        services_->groupChat.reset();
    }

    bool signIn() {
        rig_.engine().xmppInit();
        return waitUntil([&] { return rig_.engine().isXmppStatus() == kXmppStatusConnected; });
    }
    void say(const std::string& room, const std::string& id, const std::string& text) {
        ASSERT_EQ(rig_.storeOwnMessage(id, room, text, "room"), 0);
        rig_.engine().addIDInWaitSendArray(id);
        rig_.engine().sendMessageTo(room, text, id, "room");
    }
    bool waitForRow(const std::string& id) {
        return waitUntil(
            [&] { return rig_.store().GetOneMessageInfoByID(id).mStyle.value_or("0") != "0"; });
    }
    messaging::rooms::RoomOperations& rooms() { return extensions_->roomOperations(); }
    IMDBAction& store() { return rig_.store(); }
    FakeSystemServices& services() { return *services_; }
    EngineRig& rig() { return rig_; }

  private:
    std::string user_;
    std::shared_ptr<RoomSyncedServices> services_;
    std::shared_ptr<messaging::AppEngineExtensions> extensions_;
    EngineRig rig_;
};

// The find-expert screen's side of the creation, on the real server client
// and the asker's engine and store.
class AskerHost : public experts::ExpertRoomHost {
  public:
    AskerHost(Terminal& terminal, JsonRpcMethods& server) : terminal_(terminal), server_(server) {}
    std::string userMobile() override { return kAsker; }
    std::string nameOf(const std::string& mobile) override { return mobile; }
    std::string imServer() override { return stack().xmppDomain; }
    std::string conferenceHost() override { return stack().mucDomain; }
    std::string creationRecord() override { return std::string(kAsker) + "_C_20260105093000_1.0"; }
    std::string nowText() override { return "2026-01-05 09:30:00"; }
    IMDBAction& store() override { return terminal_.store(); }
    void createGroup(const Json& input) override { server_.JsonCreateGroup(input); }
    void addMembers(const Json& input, const std::vector<std::string>& members) override {
        server_.JsonChatRoomMemberAdd(input, members);
    }
    void saveExpertGroup(const std::string& groupId, const std::string& user, const Json& dic,
                         SaveReply reply) override {
        server_.TDJsonSaveExpertRoomId(groupId, user, dic, std::move(reply));
    }
    void leaveRoom(const std::string& room) override { terminal_.rooms().leaveRoom(room); }
    void joinRoom(const std::string& room) override { terminal_.rooms().joinRoom(room); }
    void showWaiting(const std::string&) override { waiting = true; }
    void endWaiting() override { waiting = false; }
    void alert(const std::string&, const std::string& message, const std::string&) override {
        alerts.push_back(message);
    }
    void openRoom(const std::string& room) override { opened = room; }

    bool waiting = false;
    std::vector<std::string> alerts;
    std::string opened;

  private:
    Terminal& terminal_;
    JsonRpcMethods& server_;
};

// The affiliations Prosody records for the room.
Json affiliationsOf(const std::string& room) {
    auto reply = AdminApi(stack()).get("/kovara/rooms");
    if (!reply.isOk())
        return Json();
    for (const auto& r : reply->json())
        if (r.value("jid", "") == stack().roomJidOf(room))
            return r["members"];
    return Json();
}

TEST(ExpertRoomTest, TwoTickedExpertsGetARoomTheyJoinAndHear) {
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
    contacts::testing::ContactsTestEnvironment contacts(kAsker);
    MySingleton& app = contacts.env().app();
    auto configuration = app.configuration();
    configuration.imServerHost = stack().xmppDomain;
    app.setConfiguration(configuration);
    foundation::NotificationCenter center;
    auto options = serverOptionsOnStack(center);
    options.contactsStore = [] { return DBAction::instance(); };
    auto server = JsonRpcMethods::create(app, options);
    const auto signedInToServers = signInWithClient(*server, kAsker);
    ASSERT_TRUE(waitUntil([&] { return *signedInToServers; }));
    const auto signedIn = requestToken(*server, kAsker);
    ASSERT_TRUE(waitUntil([&] { return *signedIn; }));

    Terminal asker(kAsker, app, server), b(kExpertB, app, server), d(kExpertD, app, server);
    ASSERT_TRUE(asker.signIn() && b.signIn() && d.signIn());

    AskerHost host(asker, *server);
    auto creation = experts::ExpertRoomCreation::create(host, center);
    ASSERT_TRUE(creation->start({kExpertB, kExpertD}));
    ASSERT_TRUE(waitUntil([&] { return !host.opened.empty() || !host.alerts.empty(); }));
    ASSERT_TRUE(host.alerts.empty()) << host.alerts.front();
    EXPECT_FALSE(host.waiting);
    const std::string room = host.opened;
    EXPECT_TRUE(room.starts_with(std::string("dv_2_") + kAsker + "_0_")) << room;
    EXPECT_EQ(asker.store().getRoomMember(room),
              (std::vector<std::string>{kAsker, kExpertB, kExpertD}));

    // Prosody knows the owner and both members.
    const Json members = affiliationsOf(room);
    EXPECT_EQ(members.value(stack().jidOf(kAsker), ""), "owner");
    EXPECT_EQ(members.value(stack().jidOf(kExpertB), ""), "member");
    EXPECT_EQ(members.value(stack().jidOf(kExpertD), ""), "member");

    // Each expert hears of the invitation from the server; the room sync
    // asks for the members, writes them and joins the room.
    for (Terminal* expert : {&b, &d}) {
        ASSERT_TRUE(waitUntil([&] {
            for (const Json& q : expert->services().log().roomQueries)
                if (q.value("roomJID", "") == room)
                    return true;
            return false;
        }));
    }
    ASSERT_TRUE(waitUntil(
        [&] { return AdminApi(stack()).occupantCount(stack().roomJidOf(room)) == 3u; }));

    asker.say(room, "ex-1", "请两位专家看看这个问题");
    ASSERT_TRUE(b.waitForRow("ex-1"));
    ASSERT_TRUE(d.waitForRow("ex-1"));
    b.say(room, "ex-2", "收到，我来看看");
    ASSERT_TRUE(asker.waitForRow("ex-2"));
    ASSERT_TRUE(d.waitForRow("ex-2"));

    // The room is named by the subject it was made with, "<asker>＠<first
    // expert>", on every side: the asker wrote it at creation, the experts
    // hear it from the room as they join. The conversation list's row and
    // the chat's title (read from the store as the chat opens) show it.
    const std::string name = std::string(kAsker) + "＠" + kExpertB;
    auto listTitle = [&](Terminal& t) -> std::optional<std::string> {
        for (const auto& row : t.store().getMessageList())
            if (row.mMode == "room" && row.mRoomJID == room)
                return row.mPhoneJID.value_or("");
        return std::nullopt;
    };
    for (Terminal* t : {&asker, &b, &d}) {
        EXPECT_TRUE(waitUntil([&] { return listTitle(*t) == name; }))
            << listTitle(*t).value_or("(no row)");
        EXPECT_EQ(t->store().getroomsubject(room), name);
    }

    // The asker rates the group as the chat does: the rating, then its end.
    // The server says the end in the room, and every member's store marks
    // the group ended, which takes the rating off their chats.
    std::optional<Json> rated;
    server->TDJsonRateExpert({{"type", "2"}, {"estimate_level", "3"}, {"expert", kExpertD},
                              {"group_id", room}, {"score", "5"}},
                             [&](const Json& reply, const foundation::Status&) { rated = reply; });
    ASSERT_TRUE(waitUntil([&] { return rated.has_value(); }));
    EXPECT_EQ(rated->value("status", ""), "0");
    server->TDJsonQueryExpertRateEnd({{"group_id", room}});
    for (Terminal* t : {&asker, &b, &d}) {
        EXPECT_TRUE(waitUntil([&] {
            return t->store().TDGetShortProDicInfoByJID(room, std::string("1003")).value("state", "") == "1";
        }));
    }
    std::optional<Json> trail;
    server->TDJsonExpertFlowList(room, [&](const Json& reply, const foundation::Status&) { trail = reply; });
    ASSERT_TRUE(waitUntil([&] { return trail.has_value(); }));
    const Json steps = trail->value("FLOWLOCUS", Json::array());
    ASSERT_EQ(steps.size(), 4u) << trail->dump();
    EXPECT_EQ(steps[0].value("TYPE", ""), "2");
    EXPECT_EQ(steps[3].value("TYPE", ""), "0");
}

}  // namespace
}  // namespace integration
