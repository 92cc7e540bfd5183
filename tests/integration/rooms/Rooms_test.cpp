// Rooms against the local stack's Prosody: three engines create, join and
// leave a room and talk in it; member notices and room operations arrive as
// the server sends them, and only the server's or the system account's are
// believed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/system/testing/ThemeRig.h"
#include "messaging/testing/EngineRig.h"
#include "platform/foundation/RunLoop.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/RoomControl.h"
#include "tests/integration/XmppTestClient.h"

namespace integration {
namespace {

using namespace std::chrono_literals;
using foundation::Json;
using foundation::RunLoop;
using messaging::AppEngineExtensions;
using messaging::system::testing::FakeSystemServices;
using messaging::testing::EngineRig;

// Message bodies start with one of these prefixes, and the tests append their fields to it as
// "|||key=value" pairs.
const std::string kExt = "m1_extend_msg@@@kovara-vesko@@@v1.0";
const std::string kNotice = "m1_chatroom_msg@@@kovara-vesko@@@v1.0";

// The process id keeps test processes that share a server apart, and the counter keeps rooms
// within one process apart. The "x" between them stops two pairs from running together: 12 and 34
// give team_12x34, while 123 and 4 give team_123x4.
std::string newRoom() {
    static std::atomic<int> next{0};
    return "team_" + std::to_string(::getpid()) + "x" + std::to_string(next++);
}

// An engine with the app's extensions, signed in to the stack as a fresh account.
class Terminal {
  public:
    // Another terminal of an existing user when `user` is given: making the
    // account again would sign its other terminals out.
    explicit Terminal(std::string user = {})
        : user_(user.empty() ? newUser() : user),
          services_(std::make_shared<FakeSystemServices>()),
          extensions_(messaging::system::testing::makeExtensions(services_)),
          rig_(user_, extensions_) {
        // This tests the parameter and not user_, which already holds a name in both cases. A
        // caller's user must exist on the server already.
        if (user.empty()) {
            EXPECT_TRUE(AdminApi(stack()).createUser(user_, passwordOf(user_)).isOk());
        }
        // The constructor does not connect; signIn() does. In between, a test can still change
        // what the services report, such as the resource or the login date.
        signInOnStack(rig_.services(), user_);
    }
    // Disconnecting here, in the body, happens while the engine, extensions and services all still
    // exist. Members are destroyed only afterwards, rig_ first.
    ~Terminal() { rig_.engine().disconnectXMPP(); }

    // The result is the polled connection status, so false means the wait ran out. Callers must
    // assert on it before they use the terminal.
    bool signIn() {
        rig_.engine().xmppInit();
        return waitUntil([&] { return rig_.engine().isXmppStatus() == kXmppStatusConnected; });
    }
    messaging::rooms::RoomOperations& rooms() { return extensions_->roomOperations(); }

    // What the chat screen does to send in a room: store it waiting, record
    // its id (so the room's echo is a repeat), send it.
    void say(const std::string& room, const std::string& id, const std::string& text) {
        // A failed assertion here returns from say() only, so nothing is sent and the calling test
        // runs on until its own wait for the message fails.
        ASSERT_EQ(rig_.storeOwnMessage(id, room, text, "room"), 0);
        rig_.store().insertnewMode(std::string("room"), room, user_, id, std::string("kovara"),
                                   std::string("kovara"), std::string("kovara"));
        // The id has to be in the waiting list before the message goes out, because the echo can
        // arrive at once. The first test checks that the id has left the list again once the
        // message went through.
        rig_.engine().addIDInWaitSendArray(id);
        rig_.engine().sendMessageTo(room, text, id, "room");
    }
    // A lookup yields a MessageInfo even for an id that is not stored, so the style field decides:
    // missing or "0" counts as no row.
    bool hasRow(const std::string& id) {
        return rig_.store().GetOneMessageInfoByID(id).mStyle.value_or("0") != "0";
    }
    bool waitForRow(const std::string& id) {
        return waitUntil([&] { return hasRow(id); });
    }

    const std::string& user() const { return user_; }
    std::string jid() const { return stack().jidOf(user_); }
    EngineRig& rig() { return rig_; }
    IMDBAction& store() { return rig_.store(); }
    // Not the same object as rig().services(). This fake was handed to the extensions and holds
    // the login date and the log of sign-outs and deleted files; the resource is set on the rig's
    // services.
    FakeSystemServices& services() { return *services_; }

  private:
    // The declaration order matters, since members are initialised in it: the extensions are built
    // from services_, and the rig from user_ and extensions_.
    std::string user_;
    std::shared_ptr<FakeSystemServices> services_;
    std::shared_ptr<AppEngineExtensions> extensions_;
    EngineRig rig_;
};

// The occupants' bare addresses Prosody has in the room.
std::vector<std::string> occupantsOf(const std::string& room) {
    // A failed request reads as an empty room, so an empty list alone does not prove that nobody
    // is in. The callers wait for two occupants or more.
    return AdminApi(stack()).occupants(stack().roomJidOf(room)).value_or(std::vector<std::string>{});
}
// The count must match exactly, so the same wait serves for someone leaving as well as for someone
// joining. Bare clients in the room count too.
bool waitForOccupants(const std::string& room, std::size_t count) {
    return waitUntil([&] { return occupantsOf(room).size() == count; });
}

// Makes a room with the owner in it, configured, and the others joined.
void openRoom(const std::string& room, Terminal& owner, std::initializer_list<Terminal*> others) {
    // The owner goes in alone, and the others follow only once its creation notice has been
    // posted, so that it is the owner who makes the room and nobody else.
    owner.rooms().joinRoom(room);
    ASSERT_TRUE(waitUntil([&] { return !owner.rig().posted("createRoomComplete").empty(); }));
    EXPECT_EQ(owner.rig().posted("createRoomComplete").front().object,
              Json::array({room, owner.user()}));
    for (Terminal* t : others)
        t->rooms().joinRoom(room);
    ASSERT_TRUE(waitForOccupants(room, others.size() + 1));
}

// The admin interface takes the sender as given, so a test can speak as the server, the 900
// account or any user without a client signed in under that address.
foundation::Status sendAs(const std::string& from, const std::string& to, const std::string& id,
                          const std::string& body) {
    return AdminApi(stack()).send(
        {{"from", from}, {"to", to}, {"type", "chat"}, {"id", id}, {"body", body}});
}

TEST(RoomsTest, ThreeEnginesCreateJoinTalkAndLeave) {
    Terminal a, b, c;
    ASSERT_TRUE(a.signIn() && b.signIn() && c.signIn());
    const std::string room = newRoom();
    openRoom(room, a, {&b, &c});

    a.say(room, "r-a1", "大家好");
    ASSERT_TRUE(b.waitForRow("r-a1"));
    ASSERT_TRUE(c.waitForRow("r-a1"));
    // The room's echo tells the writer it went through.
    EXPECT_TRUE(waitUntil([&] {
        return a.rig().statusOf("r-a1") == "2" &&
               !a.rig().engine().ishaveMessageIDInWaitingSendArray("r-a1");
    }));

    b.say(room, "r-b1", "hi from b");
    ASSERT_TRUE(a.waitForRow("r-b1"));
    ASSERT_TRUE(c.waitForRow("r-b1"));
    // At the receiver, the room and the writer are stored by their short names, without the
    // server's domain.
    const MessageInfo atC = c.store().GetOneMessageInfoByID("r-b1");
    EXPECT_EQ(atC.mMode, "room");
    EXPECT_EQ(atC.mRoomJID, room);
    EXPECT_EQ(atC.mPhoneJID, b.user());
    EXPECT_EQ(atC.mMessage, "hi from b");
    // The repeat record is written just after the row.
    EXPECT_TRUE(waitUntil([&] { return c.store().isHaveIDInTable5("r-b1"); }));
    // Each message is stored once, the writer's own included.
    EXPECT_EQ(a.store().getAllInfoByMode("room", room).size(), 2u);

    c.rooms().leaveRoom(room);
    // C must be out on the server before A speaks, or the room could still deliver r-a2 to it. B's
    // row then shows that the room has passed the message on, which is when C's store is checked.
    ASSERT_TRUE(waitForOccupants(room, 2));
    a.say(room, "r-a2", "c has gone");
    ASSERT_TRUE(b.waitForRow("r-a2"));
    EXPECT_FALSE(c.hasRow("r-a2"));

    // Leaving and joining again at once: back in, in that order. A bare
    // client in the room sees B go and come back, however fast that was.
    std::string watcherName = newUser();
    ASSERT_TRUE(AdminApi(stack()).createUser(watcherName, passwordOf(watcherName)).isOk());
    XmppTestClient watcher(stack());
    ASSERT_TRUE(watcher.connect(watcherName, passwordOf(watcherName)).isOk());
    // The nickname is the user name, an underscore and a part not needed here. Ending the prefix
    // with the underscore keeps a longer user name with the same beginning from matching.
    const std::string bInRoom = stack().roomJidOf(room) + "/" + b.user() + "_";
    // Any presence whose type is not "unavailable" counts as being in the room. The flag is
    // captured by value because the returned matcher outlives this call's parameter.
    auto presenceOfB = [&](bool available) {
        return [&bInRoom, available](const Element& e) {
            return e.name == "presence" && e.attr("from").starts_with(bInRoom) &&
                   (e.attr("type") != "unavailable") == available;
        };
    };
    watcher.send("<presence to='" + stack().roomJidOf(room) + "/" + watcherName +
                 "_watch'><x xmlns='" +
                 "http://jabber.org/protocol/muc'/></presence>");
    // The room's list of who is in: B among them.
    ASSERT_TRUE(watcher.waitFor(presenceOfB(true)));
    ASSERT_TRUE(waitForOccupants(room, 3));
    // A, B and the watcher make three both before and after, so polling the count could miss the
    // gap. The two waits on the watcher, first for unavailable and then for available, prove the
    // order.
    b.rooms().leaveRoom(room);
    b.rooms().joinRoom(room);
    ASSERT_TRUE(watcher.waitFor(presenceOfB(false))) << "B never left";
    ASSERT_TRUE(watcher.waitFor(presenceOfB(true))) << "B did not come back";
    ASSERT_TRUE(waitForOccupants(room, 3));
    a.say(room, "r-a3", "b is back");
    ASSERT_TRUE(b.waitForRow("r-a3"));
}

TEST(RoomsTest, MembersComeAndGoAsTheServersNoticesArrive) {
    Terminal a;
    ASSERT_TRUE(a.signIn());
    const std::string room = newRoom();
    const std::string other = "13970009998", third = "13970009997";
    // No room is made on the server in this test. The store is told of one with A as owner, and
    // the notices alone change its members.
    a.store().insertNewMember(room, std::string("member"), a.user(), std::string("owner"));
    auto notice = [&](const std::string& opt, const std::string& actor,
                      const std::string& members) {
        return kNotice + "|||roomJID=" + stack().roomJidOf(room) + "|||userJID=" + actor +
               "|||memberJID=" + members + "|||opt=" + opt + "|||timestamp=2026-01-05 17:30:00";
    };
    auto members = [&] { return a.store().getRoomMember(room); };
    const std::string server = stack().xmppDomain;

    ASSERT_TRUE(sendAs(server, a.jid(), "mn-1", notice("invite", other, third)).isOk());
    // The notice's own row is the sign that it was handled, so the member list is read only after
    // it.
    ASSERT_TRUE(a.waitForRow("mn-1"));
    EXPECT_EQ(members(), (std::vector<std::string>{a.user(), third}));
    // The same members approved: nobody twice.
    ASSERT_TRUE(sendAs(server, a.jid(), "mn-2", notice("agree", other, third)).isOk());
    ASSERT_TRUE(a.waitForRow("mn-2"));
    EXPECT_EQ(members(), (std::vector<std::string>{a.user(), third}));

    // A user cannot speak for the server.
    ASSERT_TRUE(sendAs(stack().jidOf(other), a.jid(), "mn-x", notice("kick", other, third)).isOk());
    ASSERT_TRUE(sendAs("900@" + server, a.jid(), "mn-3", notice("kick", other, third)).isOk());
    ASSERT_TRUE(a.waitForRow("mn-3"));
    // Both kicks name the same member, so the member list cannot tell which of them removed it.
    // The absent row for mn-x is what shows that the user's notice was ignored.
    EXPECT_FALSE(a.hasRow("mn-x"));
    EXPECT_EQ(members(), std::vector<std::string>{a.user()});
    EXPECT_EQ(a.store().GetOneMessageInfoByID("mn-3").mMessage,
              third + " 被" + other + "移除了圈子.");
}

TEST(RoomsTest, TheServerTellsTheMembersWhoWasAddedAndWhoLeft) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    Terminal a;
    ASSERT_TRUE(a.signIn());
    const std::string room = newRoom();
    const std::string roomJid = stack().roomJidOf(room);
    const std::string x = "13970009981", y = "13970009982";
    a.store().insertNewMember(room, std::string("member"), a.user(), std::string("owner"));
    auto member = [&](const std::string& user) {
        return Json{{"memberJID", stack().jidOf(user)}, {"role", "member"}};
    };
    // Counts all the rows stored for the room, so the notice of a member leaving raises it as
    // well.
    auto added = [&] { return a.store().getAllInfoByMode("room", room).size(); };

    // The owner's own entry: told, nothing to do.
    ASSERT_EQ(
        roomControl("m1_chatroom_member_add", {{"roomJID", roomJid},
                                               {"userJID", a.jid()},
                                               {"memberlist", Json::array({member(a.user())})}})
            .value("status", ""),
        "0");
    ASSERT_EQ(roomControl("m1_chatroom_member_add",
                          {{"roomJID", roomJid},
                           {"userJID", a.jid()},
                           {"memberlist", Json::array({member(x), member(y), member(x)})}})
                  .value("status", ""),
              "0");
    ASSERT_TRUE(waitUntil([&] { return added() == 1; }));
    // x was sent twice in the list but is a member once. The notice's text, compared below, still
    // names it both times.
    EXPECT_EQ(a.store().getRoomMember(room), (std::vector<std::string>{a.user(), x, y}));

    ASSERT_EQ(
        roomControl("m1_chatroom_leave", {{"roomJID", roomJid}, {"memberJID", stack().jidOf(x)}})
            .value("status", ""),
        "0");
    ASSERT_TRUE(waitUntil([&] { return added() == 2; }));
    EXPECT_EQ(a.store().getRoomMember(room), (std::vector<std::string>{a.user(), y}));
    const auto rows = a.store().getAllInfoByMode("room", room);
    std::vector<std::string> texts;
    for (const auto& r : rows)
        texts.push_back(r.mMessage.value_or(""));
    // Sorting frees the comparison from the order of the rows. The expected texts must then be in
    // sorted order too, which holds while A's name sorts before x, 13970009981.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts,
              (std::vector<std::string>{a.user() + "邀请了" + x + "," + y + "," + x + "沟通讨论.",
                                        x + " 退出了讨论组"}));
}

TEST(RoomsTest, OnlyTheSystemAccountDissolvesARoom) {
    Terminal a, b;
    ASSERT_TRUE(a.signIn() && b.signIn());
    const std::string room = newRoom();
    openRoom(room, a, {&b});
    // Puts a member in the store, so that the empty list checked at the end shows a removal and
    // not a room the store never knew.
    a.store().insertNewMember(room, std::string("member"), a.user(), std::string("owner"));
    b.say(room, "d-b1", "history");
    ASSERT_TRUE(a.waitForRow("d-b1"));

    const std::string dissolve =
        kExt + "|||type=15|||biztype=2|||subtype=2|||groupId=" + room + "|||jid=" + b.jid();
    ASSERT_TRUE(sendAs("900@" + stack().xmppDomain, a.jid(), "dis-900", dissolve).isOk());
    ASSERT_TRUE(waitUntil([&] { return !a.hasRow("d-b1"); }));
    EXPECT_TRUE(a.store().getRoomMember(room).empty());
    // Dissolving takes more than the message row: its repeat record goes too, and file deletion is
    // asked for exactly once, for that message's id.
    EXPECT_FALSE(a.store().isHaveIDInTable5("d-b1"));
    EXPECT_EQ(a.services().log().deletedFilesOf, std::vector<std::string>{"d-b1"});
}

TEST(RoomsTest, ARoomOperationFromAUserLeavesTheRoomAlone) {
    Terminal a, b;
    ASSERT_TRUE(a.signIn() && b.signIn());
    const std::string room = newRoom();
    openRoom(room, a, {&b});
    a.store().insertNewMember(room, std::string("member"), a.user(), std::string("owner"));
    b.say(room, "u-b1", "history");
    ASSERT_TRUE(a.waitForRow("u-b1"));

    // The same operation that dissolves the room in the test above; only the sender differs.
    const std::string dissolve =
        kExt + "|||type=15|||biztype=2|||subtype=2|||groupId=" + room + "|||jid=" + b.jid();
    ASSERT_TRUE(sendAs(b.jid(), a.jid(), "udis-b", dissolve).isOk());
    // A later message from the same sender shows the forged one was handled first.
    ASSERT_TRUE(sendAs(b.jid(), a.jid(), "u-after", "after").isOk());
    ASSERT_TRUE(a.waitForRow("u-after"));
    EXPECT_TRUE(a.hasRow("u-b1"));
    EXPECT_TRUE(a.store().isHaveRoomJidInTable3(room, a.user()));
}

TEST(RoomsTest, AnotherPhoneOfTheUserSigningInSignsThisOneOut) {
    Terminal phone;
    phone.services().loginDate = "2000-01-01 00:00:00";
    ASSERT_TRUE(phone.signIn());

    // An enterprise terminal of the same user is no reason to leave.
    Terminal enterprise(phone.user());
    // The resource has to be set before signIn(), which connects with it.
    enterprise.rig().services().resource = "ios_e_" + phone.user();
    ASSERT_TRUE(enterprise.signIn());
    Terminal android(phone.user());
    android.rig().services().resource = "3_android_" + phone.user();
    ASSERT_TRUE(android.signIn());

    ASSERT_TRUE(waitUntil([&] { return !phone.services().log().signOuts.empty(); }));
    // Two other terminals have signed in by now, yet exactly one sign-out may be in the log, with
    // the value 0.
    EXPECT_EQ(phone.services().log().signOuts, std::vector<int>{0});
}

}  // namespace
}  // namespace integration
