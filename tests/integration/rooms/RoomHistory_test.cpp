// A room's history on the server, fetched when its chat first opens: a
// member who joined late, or a terminal that was off, sees what was said
// before, each message once, though the room itself brings some of the same
// messages too (its history on entering, the server's delivery of what came
// while away).

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "app/MySingleton.h"
#include "app/testing/AppTestEnvironment.h"
#include "chat/screen/IMInfoViewController.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/sync/AppSyncServices.h"
#include "messaging/sync/SynMessage.h"
#include "messaging/system/testing/ThemeRig.h"
#include "messaging/testing/EngineRig.h"
#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/ClockPump.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/ServerClientOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/chat/ChatOnStack.h"
#include "tests/integration/rooms/RoomSpeaker.h"

namespace integration {
namespace {

using namespace std::chrono_literals;

constexpr int kBefore = 30;

// A room's rows, and the distinct messages among them.
using Rows = std::pair<std::int64_t, std::int64_t>;

class RoomHistoryOnStack : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
        AdminApi(stack()).createUser(me, passwordOf(me));
        signInOnStack(rig.services(), me);
        // The app's server client on the devserver, signed in as the member.
        env.defaults().set(kUserNameKey, me);
        env.app().setUserMobile(me);
        auto configuration = env.app().configuration();
        configuration.imServerHost = stack().xmppDomain;
        env.app().setConfiguration(configuration);
        JsonRpcMethods::Options options;
        options.addresses =
            net::ServiceAddresses::forSingleBase(stack().httpBase, stack().mucDomain);
        auto client = JsonRpcMethods::create(env.app(), options);
        ASSERT_TRUE(signInToServers(*client, me));
        history = messaging::sync::SynMessage::create(
            std::make_shared<messaging::sync::AppSyncServices>(
                env.app(), [](const std::string&) {}, [client] { return client; }),
            rig.enginePtr());
    }
    void TearDown() override {
        open.chat.reset();
        open.nav.reset();
        open.window.reset();
        ui.advance(1);
        rig.engine().disconnectXMPP();
    }

    bool signIn() {
        rig.engine().xmppInit();
        return pumpUntil([&] { return rig.engine().isXmppStatus() == kXmppStatusConnected; });
    }
    // The room's chat as the conversation list opens it, with the app's sync.
    void openRoom(const std::string& room) {
        IMInfoViewController::Dependencies deps;
        deps.queryRoomMembers = [](const foundation::Json&) {};
        deps.syncRoomHistory = [this](const std::string& jid) {
            ++syncs;
            history->synRoomMessageByJID(jid);
        };
        open = openChatOn(ui, env, rig, "room", room, deps);
    }
    // The texts of the open chat's page, after the screen took what the sync
    // and the room brought; each row a message of its own. (Messages of one
    // second keep the order they were stored in.)
    std::set<std::string> shownTexts() {
        const auto& rows = open.chat->core().rows();
        std::set<std::string> ids, texts;
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(ids.insert(rows.row(i).mMessageID.value_or("")).second) << i;
            texts.insert(rows.row(i).mMessage.value_or(""));
        }
        return texts;
    }
    bool pumpUntil(const std::function<bool()>& done) {
        return integration::pumpUntil(ui, done, 0.1);
    }
    Rows rowsOf(const std::string& room) {
        std::int64_t rows = -1, distinct = -1;
        rig.store().dbQueue().inDatabase([&](store::Database& db) {
            rows = *db.queryInt("select count(*) from Message_Info_Table where RoomJID=?;", {room});
            distinct = *db.queryInt(
                "select count(distinct MessageID) from Message_Info_Table where RoomJID=?;",
                {room});
        });
        return {rows, distinct};
    }
    // Said in the room before the terminal takes part, and in the archive.
    void talkBefore(Speaker& speaker, const std::string& room) {
        speaker.enter();
        speaker.say(0, kBefore);
        speaker.collect();
        ASSERT_EQ(speaker.accepted().size(), static_cast<std::size_t>(kBefore));
        ASSERT_TRUE(waitUntil([&] {
            auto archived = AdminApi(stack()).get("/kovara/archive?user=" + stack().roomJidOf(room));
            return archived.isOk() && archived->json().size() >= static_cast<std::size_t>(kBefore);
        }));
    }

    ui::testing::UiTestEnvironment ui;  // first: the virtual clock for all of it
    // The server stamps what it archives and delivers with its own time; the
    // app takes a stamp far ahead of its clock for a wrong one, so the
    // virtual clock's day is today's.
    const bool wallTimeIsNow = [this] {
        ui.clock().setWallTime(std::chrono::time_point_cast<foundation::Clock::WallTime::duration>(
            std::chrono::system_clock::now()));
        return true;
    }();
    AppTestEnvironment env;
    const std::string me = newUser("1398200");
    std::shared_ptr<messaging::system::testing::FakeSystemServices> services =
        std::make_shared<messaging::system::testing::FakeSystemServices>();
    messaging::testing::EngineRig rig{me, messaging::system::testing::makeExtensions(services)};
    std::shared_ptr<messaging::sync::SynMessage> history;
    OpenChat open;
    int syncs = 0;
};

TEST_F(RoomHistoryOnStack, ALateJoinerSeesWhatWasSaidBeforeOnceOnOpeningTheRoom) {
    const std::string owner = makeUser();
    const std::string room = makeRoom(owner, {});
    Speaker speaker(owner, room);
    talkBefore(speaker, room);

    // Invited now: the member query stored the room, and signing in enters it,
    // the room's own history bringing the newest of what was said.
    ASSERT_TRUE(AdminApi(stack())
                    .setAffiliation(stack().roomJidOf(room), stack().jidOf(me), "member")
                    .isOk());
    ASSERT_EQ(rig.store().insertNewMember(room, std::string("member"), me, std::string("member")),
              0);
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(pumpUntil([&] { return rowsOf(room).first >= 20; }));

    openRoom(room);
    EXPECT_EQ(syncs, 1);
    ASSERT_TRUE(pumpUntil([&] { return rig.store().TDCountOfLoadedAllRoom(room, "1") > 0; }));
    EXPECT_EQ(rowsOf(room), Rows(kBefore, kBefore));
    EXPECT_TRUE(shownTexts().count("第29条 room message"));

    // Loaded once: the next opening asks the server for nothing.
    openRoom(room);
    EXPECT_EQ(syncs, 1);
}

TEST_F(RoomHistoryOnStack, ATerminalThatWasOffSeesEachMessageOnceWhicheverComesFirst) {
    const std::string owner = makeUser();
    const std::string room = makeRoom(owner, {me});
    ASSERT_EQ(rig.store().insertNewMember(room, std::string("member"), me, std::string("member")),
              0);
    Speaker speaker(owner, room);
    talkBefore(speaker, room);

    // The chat opens before the terminal is signed in: the archive first,
    // then the server's delivery of the same messages.
    openRoom(room);
    ASSERT_TRUE(pumpUntil([&] { return rig.store().TDCountOfLoadedAllRoom(room, "1") > 0; }));
    EXPECT_EQ(rowsOf(room), Rows(kBefore, kBefore));
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(pumpUntil([&] { return inRoom(room, me); }));
    speaker.say(kBefore, kBefore + 1);
    ASSERT_TRUE(pumpUntil([&] { return rowsOf(room).second == kBefore + 1; }));
    EXPECT_EQ(rowsOf(room), Rows(kBefore + 1, kBefore + 1));
    EXPECT_TRUE(shownTexts().count("第30条 room message"));
}

// Delete all in the opened room, then what could bring the messages back:
// the room opened again, and its history fetched again (as a room never
// marked would be) from the archive that still holds all of them.
TEST_F(RoomHistoryOnStack, WhatDeleteAllTookNoFetchBringsBack) {
    const std::string owner = makeUser();
    const std::string room = makeRoom(owner, {me});
    ASSERT_EQ(rig.store().insertNewMember(room, std::string("member"), me, std::string("member")),
              0);
    Speaker speaker(owner, room);
    talkBefore(speaker, room);
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(pumpUntil([&] { return inRoom(room, me); }));
    openRoom(room);
    ASSERT_TRUE(pumpUntil([&] { return rig.store().TDCountOfLoadedAllRoom(room, "1") > 0; }));
    ASSERT_EQ(rowsOf(room), Rows(kBefore, kBefore));

    auto& core = open.chat->core();
    ASSERT_GT(core.rows().size(), 0);
    core.menu().press(core.rows().row(0));
    ASSERT_TRUE(core.performMenuAction(chatcore::ChatMessageMenu::kDeleteAllAction));
    EXPECT_EQ(core.rows().size(), 0);
    EXPECT_EQ(rowsOf(room), Rows(0, 0));

    // Opened again: marked as loaded, nothing is asked.
    openRoom(room);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(open.chat->core().rows().size(), 0);

    // Fetched again all the same: the archive holds all 30, none comes in.
    ASSERT_EQ(rig.store().TDDeleteLoadAllTableJID(room, std::string("1")), 0);
    openRoom(room);
    EXPECT_EQ(syncs, 2);
    ASSERT_TRUE(pumpUntil([&] { return rig.store().TDCountOfLoadedAllRoom(room, "1") > 0; }));
    EXPECT_EQ(rowsOf(room), Rows(0, 0));
}

}  // namespace
}  // namespace integration
