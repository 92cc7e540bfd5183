// Rooms across the end of the app: a terminal runs as a process of its own
// in a room while another member talks from a bare client. The terminal is
// killed, closed, or Prosody restarts under it, and the talk goes on. Once
// the terminal has signed in again it is back in the room, every message the
// room accepted meanwhile is in its store exactly once, and it hears what is
// said after. A member removed while away is not let back in.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/TemporaryDirectory.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/EngineProcess.h"
#include "tests/integration/ProsodyRestart.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/RoomControl.h"
#include "tests/integration/rooms/RoomSpeaker.h"

namespace integration {
namespace {

using namespace std::chrono_literals;

// Said before and while the terminal is away, then after it is back.
constexpr int kAway = 300;
constexpr int kLive = 5;

// What the app had stored when it was invited: the room with the user as member.
void knowRoom(const EngineProcess& engine, const std::string& room) {
    const auto store = openStoreOf(engine);
    ASSERT_TRUE(store);
    ASSERT_EQ(store->insertNewMember(room, std::string("member"), engine.user(),
                                     std::string("member")),
              0);
}

// The test's room messages in the terminal's store, each with its row count.
std::map<std::string, int> storedRows(const EngineProcess& engine) {
    std::map<std::string, int> rows;
    const auto store = openStoreOf(engine);
    if (!store)
        return rows;
    store->dbQueue().inDatabase([&](store::Database& db) {
        db.query("select MessageID, count(*) from Message_Info_Table where MessageID like 'rm-%' "
                 "group by MessageID",
                 {}, [&](const store::Row& row) {
                     rows[row.string(0)] = static_cast<int>(row.int64(1));
                     return true;
                 });
    });
    return rows;
}

// Waits until every accepted message is stored; then each is there once,
// nothing else is, and the file is intact.
void expectStoredOnce(const EngineProcess& engine, const std::set<std::string>& accepted) {
    const bool complete = waitUntil(
        [&] {
            const auto rows = storedRows(engine);
            return std::all_of(accepted.begin(), accepted.end(),
                               [&](const std::string& id) { return rows.count(id) > 0; });
        },
        120s);
    EXPECT_TRUE(complete);
    const auto rows = storedRows(engine);
    std::vector<std::string> missing;
    for (const auto& id : accepted) {
        if (!rows.count(id))
            missing.push_back(id);
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " accepted messages missing, first "
                                 << (missing.empty() ? "" : missing.front());
    for (const auto& [id, count] : rows) {
        EXPECT_EQ(count, 1) << id;
        EXPECT_TRUE(accepted.count(id)) << id << " was never accepted";
    }
    std::string integrity;
    if (const auto store = openStoreOf(engine)) {
        store->dbQueue().inDatabase([&](store::Database& db) {
            integrity = db.queryText("PRAGMA integrity_check").value_or("");
        });
    }
    EXPECT_EQ(integrity, "ok");
}

enum class Away {
    kKilled,                 // SIGKILL mid-conversation
    kClosed,                 // the app closed: signs off and exits
    kServerRestarted,        // Prosody restarts under the running terminal
    kKilledServerRestarted,  // killed, then Prosody restarts while it is away
};

std::string nameOf(const ::testing::TestParamInfo<Away>& info) {
    switch (info.param) {
        case Away::kKilled:
            return "Killed";
        case Away::kClosed:
            return "Closed";
        case Away::kServerRestarted:
            return "ServerRestarted";
        case Away::kKilledServerRestarted:
            return "KilledThenServerRestarted";
    }
    return "";
}

class RoomRecoveryTest : public ::testing::TestWithParam<Away> {};

TEST_P(RoomRecoveryTest, EveryMessageTheRoomAcceptedArrivesOnceAndTheTerminalIsBackInTheRoom) {
    foundation::testing::TemporaryDirectory folder;
    const std::string owner = makeUser(), me = makeUser();
    const std::string room = makeRoom(owner, {me});
    EngineProcess engine(ENGINE_PROCESS, folder.path(), me, stack().xmppPort);
    knowRoom(engine, room);
    engine.start();
    ASSERT_TRUE(engine.waitOnline());
    // Signing in enters the rooms the store knows.
    ASSERT_TRUE(waitUntil([&] { return inRoom(room, me); }));

    Speaker speaker(owner, room);
    speaker.enter();
    // Mid-conversation: part of the first hundred is stored, the rest on its way.
    speaker.say(0, 100);
    ASSERT_TRUE(waitUntil([&] { return storedRows(engine).size() >= 20; }, 60s));

    const Away away = GetParam();
    const bool serverRestarts =
        away == Away::kServerRestarted || away == Away::kKilledServerRestarted;
    if (away == Away::kKilled || away == Away::kKilledServerRestarted)
        engine.kill();
    else if (away == Away::kClosed)
        engine.stop();
    if (away != Away::kServerRestarted) {
        // The server has noticed: the terminal is out of the room.
        ASSERT_TRUE(waitUntil([&] { return !inRoom(room, me); }));
    }
    if (serverRestarts) {
        speaker.collect(2s);
        ASSERT_TRUE(restartProsody());
        // What the server never echoed is said again, as the writer's app
        // resends a failed message; a copy that got through is a repeat.
        speaker.enter();
        speaker.say(speaker.unaccepted(100));
    }
    speaker.say(100, kAway);
    speaker.collect();
    EXPECT_EQ(speaker.accepted().size(), static_cast<std::size_t>(kAway));

    if (away == Away::kServerRestarted) {
        ASSERT_TRUE(engine.waitOnline(2, 90s));
    } else {
        engine.start();
        ASSERT_TRUE(engine.waitOnline());
    }
    expectStoredOnce(engine, speaker.accepted());

    // Back in the room: what is said now arrives too.
    ASSERT_TRUE(waitUntil([&] { return inRoom(room, me); }));
    speaker.say(kAway, kAway + kLive);
    speaker.collect();
    EXPECT_EQ(speaker.accepted().size(), static_cast<std::size_t>(kAway + kLive));
    expectStoredOnce(engine, speaker.accepted());
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomRecoveryTest,
                         ::testing::Values(Away::kKilled, Away::kClosed, Away::kServerRestarted,
                                           Away::kKilledServerRestarted),
                         nameOf);

TEST(RoomRecovery, AMemberRemovedWhileAwayIsNotLetBackIn) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    foundation::testing::TemporaryDirectory folder;
    const std::string owner = makeUser(), me = makeUser();
    const std::string room = makeRoom(owner, {});
    const std::string roomJid = stack().roomJidOf(room);
    // Added through the room service, as its removal will be.
    ASSERT_EQ(roomControl("m1_chatroom_member_add",
                          {{"roomJID", roomJid},
                           {"userJID", stack().jidOf(owner)},
                           {"memberlist", foundation::Json::array({{{"memberJID", stack().jidOf(me)},
                                                                    {"role", "member"}}})}})
                  .value("status", ""),
              "0");
    EngineProcess engine(ENGINE_PROCESS, folder.path(), me, stack().xmppPort);
    knowRoom(engine, room);
    engine.start();
    ASSERT_TRUE(engine.waitOnline());
    ASSERT_TRUE(waitUntil([&] { return inRoom(room, me); }));
    Speaker speaker(owner, room);
    speaker.enter();
    speaker.say(0, 3);
    speaker.collect();
    ASSERT_TRUE(waitUntil([&] { return storedRows(engine).size() == 3; }));

    engine.kill();
    ASSERT_TRUE(waitUntil([&] { return !inRoom(room, me); }));
    ASSERT_EQ(roomControl("m1_chatroom_leave", {{"roomJID", roomJid},
                                                {"userJID", stack().jidOf(owner)},
                                                {"memberJID", stack().jidOf(me)}})
                  .value("status", ""),
              "0");
    speaker.say(3, 6);
    speaker.collect();

    engine.start();
    ASSERT_TRUE(engine.waitOnline());
    // The server's notice takes the room and its history off the phone.
    ASSERT_TRUE(waitUntil([&] {
        const auto store = openStoreOf(engine);
        return store && store->getRoomMember(room).empty() && storedRows(engine).empty();
    }));
    // Said after the return, then a one-to-one message behind it: once that
    // is stored, the room's would have been too.
    speaker.say(6, 7);
    speaker.collect();
    ASSERT_TRUE(AdminApi(stack())
                    .send({{"from", stack().jidOf(owner)},
                           {"to", stack().jidOf(me)},
                           {"type", "chat"},
                           {"id", "after-removal"},
                           {"body", "still there?"}})
                    .isOk());
    ASSERT_TRUE(waitUntil([&] {
        const auto store = openStoreOf(engine);
        return store && store->GetOneMessageInfoByID("after-removal").mStyle.value_or("0") != "0";
    }));
    EXPECT_FALSE(inRoom(room, me));
    EXPECT_TRUE(storedRows(engine).empty());
}

TEST(RoomRecovery, ARoomGoneFromTheServerIsNotMadeAgainBySigningIn) {
    foundation::testing::TemporaryDirectory folder;
    const std::string owner = makeUser(), me = makeUser();
    const std::string kept = makeRoom(owner, {me});
    const std::string gone = "gone_" + std::to_string(::getpid()) + "_" + me;
    EngineProcess engine(ENGINE_PROCESS, folder.path(), me, stack().xmppPort);
    knowRoom(engine, kept);
    knowRoom(engine, gone);
    engine.start();
    ASSERT_TRUE(engine.waitOnline());
    ASSERT_TRUE(waitUntil([&] { return inRoom(kept, me); }));
    // The entry finds the room new and waiting for its configuration: it is
    // never configured, so it never stays.
    const auto madeAgain = [&] {
        auto list = AdminApi(stack()).get("/kovara/rooms");
        if (!list.isOk())
            return false;
        for (const auto& r : list->json()) {
            if (r.value("jid", "") == stack().roomJidOf(gone) && r.value("persistent", false))
                return true;
        }
        return false;
    };
    EXPECT_FALSE(waitUntil(madeAgain, 5s));
    EXPECT_FALSE(inRoom(gone, me));
}

TEST(RoomRecovery, ManyRoomsAreEnteredAtOnceAtSignIn) {
    constexpr int kRooms = 200;
    foundation::testing::TemporaryDirectory folder;
    const std::string owner = makeUser(), me = makeUser();
    EngineProcess engine(ENGINE_PROCESS, folder.path(), me, stack().xmppPort);
    std::vector<std::string> rooms;
    for (int i = 0; i < kRooms; ++i) {
        rooms.push_back(makeRoom(owner, {me}));
        knowRoom(engine, rooms.back());
    }
    auto entered = [&] {
        auto list = AdminApi(stack()).get("/kovara/rooms");
        std::set<std::string> in;
        if (!list.isOk())
            return in;
        for (const auto& r : list->json()) {
            for (const auto& o : r["occupants"]) {
                if (o.value("jid", "") == stack().jidOf(me))
                    in.insert(r.value("jid", ""));
            }
        }
        return in;
    };
    engine.start();
    ASSERT_TRUE(engine.waitOnline());
    const auto online = std::chrono::steady_clock::now();
    // Asked five times a second: the server's room list is no small answer.
    ASSERT_TRUE(waitUntil(
        [&] {
            std::this_thread::sleep_for(200ms);
            return entered().size() == kRooms;
        },
        60s))
        << entered().size() << " of " << kRooms << " rooms entered";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - online)
                        .count();
    RecordProperty("rooms_entered_ms", static_cast<int>(ms));
    std::printf("%d rooms entered %lld ms after sign-in\n", kRooms, static_cast<long long>(ms));
    const auto in = entered();
    for (const auto& room : rooms)
        EXPECT_TRUE(in.count(stack().roomJidOf(room))) << room;
}

}  // namespace
}  // namespace integration
