/*
 * Drives the room sync against scripted server answers and reads back what it left in the rig's
 * store. A test puts an answer into the fake services and starts a one-room or all-rooms query
 * through a fixture helper, which returns only after the reply has been reconciled. Requests,
 * joined rooms, notifications and stored rows stay in the fixture, so several queries within one
 * test build on each other.
 */
#include "messaging/sync/GroupChat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "messaging/sync/FakeSyncServices.h"
#include "messaging/testing/EngineRig.h"
#include "platform/foundation/RunLoop.h"

namespace messaging::sync {
namespace {

using foundation::Json;
using foundation::RunLoop;
using foundation::Status;
using messaging::testing::EngineRig;
using testing::FakeSyncServices;

// The signed-in user. A room's members are rewritten only when this name is among them, so a test
// includes it or leaves it out on purpose.
const std::string kMe = "13800000001";

// One member entry as the server sends it, with the domain behind the user name. The tests expect
// the store to give back the bare name.
Json member(const std::string& user, const std::string& role = "member") {
    return {{"userJID", user + "@kovara.local"}, {"role", role}};
}

class GroupChatTest : public ::testing::Test {
  protected:
    GroupChatTest() : services_(std::make_shared<FakeSyncServices>()) {
        // The one-room request must address a room as its name, "@" and this host.
        rig_.services().settings.conferenceHost = "conference.kovara.local";
        rooms_ = GroupChat::create(services_, rig_.enginePtr());
        rig_.center().addObserver(
            this, kThisRoomMemberChanged,
            [this](const foundation::Notification& n) { changed_.push_back(n.object); });
    }
    // The observer's lambda captures this, so it has to go before the fixture's members are
    // destroyed.
    ~GroupChatTest() override { rig_.center().removeObserver(this); }

    // Runs the query until its reconciliation has ended.
    void settle(std::size_t requests) {
        // Waits for a number of requests rather than for a first one, because earlier queries of
        // the same test are still in the list.
        RunLoop::main().runUntil([&] { return services_->requests.size() >= requests; },
                                 std::chrono::seconds(10));
        // The reply arrives on the main queue and passes its work on from there. Syncing the
        // reconcile queue before this could return with nothing queued yet.
        RunLoop::main().runUntilIdle();
        // On a serial queue an empty block returns only after the work queued before it has run.
        rooms_->reconcileQueue()->sync([] {});
        // Notifications leave through the engine, so its queue is drained after the reconciliation
        // that sends them.
        rig_.engine().xmppQueue()->sync([] {});
        rig_.posted();
    }
    // Scripts a good answer and runs one query. The request count is taken before the call and one
    // more is awaited, so a test can call this repeatedly.
    void oneRoom(const Json& members, const Json& query) {
        services_->roomControlAnswers["m1_chatroom_members_query"] = {
            Json{{"status", "0"}, {"memberlist", members}}, Status::ok()};
        const auto before = services_->requests.size();
        rooms_->goToJsonQueryOneRoomAndMemberList(query);
        settle(before + 1);
    }
    // Reply and status are given apart, so a test can play a failed request (null reply, error
    // status) as well as a reply that carries a refusal in its own "status" field.
    void allRooms(const Json& reply, Status error = Status::ok()) {
        services_->roomControlAnswers["m1_chatroom_all_members"] = {reply, error};
        const auto before = services_->requests.size();
        rooms_->goToJsonQueryAllRoomAndMemberList();
        settle(before + 1);
    }
    // Sorted, so the tests do not depend on the store's order; 13800000001 comes before the 139
    // numbers, which puts the user first in the expected lists.
    std::vector<std::string> membersOf(const std::string& room) {
        auto names = rig_.store().getRoomMember(room);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order, so the rig outlives rooms_, which was created with
    // its engine.
    EngineRig rig_{kMe};
    std::shared_ptr<FakeSyncServices> services_;
    std::shared_ptr<GroupChat> rooms_;
    std::vector<Json> changed_;
};

// Follows one room through three steps: a subject made from the members' names, an empty subject
// message that changes nothing, and a real subject that outlasts a change of members.
TEST_F(GroupChatTest, OpeningARoomRewritesItsMembersAndNameSubject) {
    services_->names = {{"13900000002", "王芳"}, {kMe, "张伟"}};
    oneRoom(Json::array({member(kMe, "owner"), member("13900000002")}),
            {{"roomJID", "r1"}, {"toJid", kMe}});

    ASSERT_EQ(services_->requests.size(), 1u);
    const Json sent = Json::parse(services_->requests[0].argument);
    EXPECT_EQ(sent["type"], "m1_chatroom_members_query");
    EXPECT_EQ(sent["roomJID"], "r1@conference.kovara.local");
    EXPECT_EQ(sent["version"], "1.0");
    EXPECT_EQ(sent["action"], "request");
    // The id's value is left open, only its form is fixed: regex_match must cover the whole
    // string, so exactly six digits.
    EXPECT_TRUE(std::regex_match(sent["id"].get<std::string>(), std::regex("[0-9]{6}")));

    EXPECT_EQ(membersOf("r1"), (std::vector<std::string>{kMe, "13900000002"}));
    // Each name is followed by its own comma, in the order of the member list, which is why the
    // subject ends with one.
    EXPECT_EQ(rig_.store().getroomsubject("r1"), "张伟,王芳,");
    EXPECT_EQ(rig_.store().getRoomSubjectType("r1"), "temp");
    EXPECT_TRUE(rig_.store().isHaveJIDInTable4("r1"));
    // The whole list is compared, so a second notification for the same query would fail here.
    EXPECT_EQ(changed_, std::vector<Json>{Json({{"roomJID", "r1"}, {"operType", "refreshView"}})});
    // This query carries no Json_Type, so the room is refreshed but not joined.
    EXPECT_TRUE(services_->joined.empty());

    // The empty subject every join brings from a room without one keeps
    // the stored name.
    rig_.clearPosted();
    rooms_->changeRoomNewSubject("", "r1");
    EXPECT_EQ(rig_.store().getroomsubject("r1"), "张伟,王芳,");
    EXPECT_EQ(rig_.store().getRoomSubjectType("r1"), "temp");
    EXPECT_TRUE(rig_.posted("changeRoomSubjectComplete").empty());

    // A subject message names the room from now on; members no longer do.
    rooms_->changeRoomNewSubject("项目组", "r1");
    oneRoom(Json::array({member(kMe), member("13900000003")}), {{"roomJID", "r1"}, {"toJid", kMe}});
    EXPECT_EQ(membersOf("r1"), (std::vector<std::string>{kMe, "13900000003"}));
    EXPECT_EQ(rig_.store().getroomsubject("r1"), "项目组");
}

// One answer lists only somebody else, the other lists nobody. Neither may leave members, a
// settings row or a notification behind.
TEST_F(GroupChatTest, ARoomWithoutTheUserOrWithoutMembersChangesNothing) {
    oneRoom(Json::array({member("13900000002")}), {{"roomJID", "r1"}, {"toJid", kMe}});
    oneRoom(Json::array(), {{"roomJID", "r1"}, {"toJid", kMe}});
    EXPECT_TRUE(membersOf("r1").empty());
    EXPECT_FALSE(rig_.store().isHaveJIDInTable4("r1"));
    EXPECT_TRUE(changed_.empty());
}

TEST_F(GroupChatTest, NoticesAreStoredAndTheRoomJoined) {
    struct Case {
        // An empty notice means that no notice row is expected for the case.
        std::string type, room, notice;
    };
    services_->names = {{"13900000002", "王芳"}, {kMe, "张伟"}};
    // Two cases expect no row: a creation in a room whose name begins with "dorva_0_", and a
    // Json_Type that is neither invitation, check nor creation.
    const std::vector<Case> cases = {
        {"Json_Type_Invite", "r1", "王芳邀请张伟沟通讨论."},
        {"Json_Type_check", "r2", "您加入了新讨论组."},
        {"Json_Type_create", "r3", "您创建了一个讨论组"},
        {"Json_Type_create", "dorva_0_r4", ""},
        {"Json_Type_other", "r5", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.room);
        oneRoom(Json::array({member(kMe), member("13900000002")}),
                {{"roomJID", c.room},
                 {"toJid", kMe},
                 {"userJid", "13900000002"},
                 {"id", "n-" + c.room},
                 {"timestamp", "2026-01-05 10:00:00"},
                 {"Json_Type", c.type}});
        const auto row = rig_.store().GetOneMessageInfoByID("n-" + c.room);
        if (c.notice.empty()) {
            // For an id it does not hold, the store answers with a row of style "0"; this is how
            // the tests read that nothing was stored.
            EXPECT_EQ(row.mStyle, "0");
        } else {
            EXPECT_EQ(row.mMessage, c.notice);
            EXPECT_EQ(row.mStyle, "4");
            EXPECT_EQ(row.mFrom, "3");
            EXPECT_EQ(row.mDate, "2026-01-05 10:00:00");
        }
        // Checked in every round, so the rooms without a notice must be joined too.
        EXPECT_EQ(services_->joined.back(), c.room);
    }
    // The invitation's settings row records who invited.
    const Json settings = rig_.store().getAllAttByJid("r1");
    // The inviter's number comes from the query's userJid. Searching the dump keeps the check
    // independent of the key it is stored under.
    EXPECT_NE(settings.dump().find("13900000002_I_"), std::string::npos) << settings.dump();
    // Unlike the plain query in the first test, these queries post no refresh.
    EXPECT_TRUE(changed_.empty());
}

// The server's invitation notice for the members the creator chose can be
// stored before the creation's member query is answered, with a stamp of
// the same second or earlier: the creation still reads first.
TEST_F(GroupChatTest, TheCreationNoticeComesBeforeWhatTheRoomAlreadyHolds) {
    services_->names = {{"13900000002", "王芳"}, {kMe, "张伟"}};
    struct Case {
        const char* room;
        const char* invitedAt;
        const char* createdAt;
    };
    const Case cases[] = {
        {"c1", "2026-01-05 10:00:00", "2026-01-05 10:00:00"},  // the same second
        {"c2", "2026-01-05 09:59:58", "2026-01-05 10:00:03"},  // the creation's stamp later
        {"c3", "2026-01-05 10:00:05", "2026-01-05 10:00:00"},  // already in order: kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        // The invitation is in the store before the creation query runs, which sets up the order
        // the creation has to overcome.
        ASSERT_EQ(rig_.store().receivedIMToDBandMode(
                      "room", c.room, kMe, std::string("inv-") + c.room, "张伟邀请了王芳沟通讨论.",
                      "2", c.invitedAt, "4", "3", "0", "kovara", "kovara", "kovara", "kovara",
                      "kovara"),
                  0);
        oneRoom(Json::array({member(kMe, "owner"), member("13900000002")}),
                {{"roomJID", c.room},
                 {"toJid", kMe},
                 {"userJid", ""},
                 {"id", std::string("new-") + c.room},
                 {"timestamp", c.createdAt},
                 {"Json_Type", "Json_Type_create"}});
        const auto rows = rig_.store().getTopMessageInfo(10, 0, c.room, "room");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].mMessage, "您创建了一个讨论组");
        EXPECT_EQ(rows[1].mMessage, "张伟邀请了王芳沟通讨论.");
        // Dates in this form order as text. For c1 both stamps are 10:00:00, and for c2 the
        // creation's 10:00:03 is later than 09:59:58, so in both the creation must have been
        // stored with an earlier stamp than it was given.
        EXPECT_LT(rows[0].mDate.value_or(""), rows[1].mDate.value_or(""));
    }
    // In c3 10:00:00 already lies before 10:00:05, so the stamp is kept as given.
    EXPECT_EQ(rig_.store().GetOneMessageInfoByID("new-c3").mDate, "2026-01-05 10:00:00");
}

TEST_F(GroupChatTest, TheAllRoomsReplyReconcilesEveryRoom) {
    auto& store = rig_.store();
    services_->names = {{"13900000002", "B"},
                        {"13900000003", "C"},
                        {"13900000004", "D"},
                        {"13900000005", "E"},
                        {kMe, "A"}};
    // Known: "same" (unchanged), "titled" (named by a subject message),
    // "gone" (no longer on the server) and a group-send list.
    store.insertAllMemberForThisRoom("same", Json::array({member(kMe), member("13900000002")}));
    // A "temp" subject that matches no member names: renaming the unchanged room from its members
    // would lose this text.
    store.insertNewMember(std::string("same"), std::string("subject"), std::string("keep me"),
                          std::string("temp"));
    store.insertAllMemberForThisRoom("titled", Json::array({member(kMe)}));
    // Type "title" marks a subject that came from a subject message, so the five members in the
    // reply must not replace it.
    store.insertNewMember(std::string("titled"), std::string("subject"), std::string("项目"),
                          std::string("title"));
    store.insertAllMemberForThisRoom("gone", Json::array({member(kMe)}));
    // One message with the id g1 lets the test see history and files go with the room.
    store.receivedIMToDBandMode("room", "gone", kMe, "g1", "old", "2", "2026-01-01 10:00:00", "1",
                                "1", "0", "kovara", "kovara", "kovara", "kovara", "kovara");
    // The reply does not list this one either, just like "gone"; its name is what keeps it from
    // being removed.
    store.insertNewMember(std::string("Ios_GS_111111_V321"), std::string("member"), kMe,
                          std::string("vesko"));

    // One member more than the four a name subject takes, so "E" must be missing from the subject
    // of "big".
    const Json five = Json::array({member(kMe), member("13900000002"), member("13900000003"),
                                   member("13900000004"), member("13900000005")});
    // "same" lists its two members in the reverse of the stored order, which must not count as a
    // change. "solo" and "big" are new to the store.
    const Json reply = {
        {"status", "0"},
        {"roomlist", Json::array({
                         {{"roomJID", "same@conference.kovara.local"},
                          {"memberlist", Json::array({member("13900000002"), member(kMe)})}},
                         {{"roomJID", "titled@conference.kovara.local"},
                          {"thdappid", "app1"},
                          {"thdroomid", "room1"},
                          {"dep_id", "d1"},
                          {"memberlist", five}},
                         {{"roomJID", "solo@conference.kovara.local"},
                          {"memberlist", Json::array({member(kMe)})}},
                         {{"roomJID", "big@conference.kovara.local"}, {"memberlist", five}},
                     })}};
    allRooms(reply);

    const Json sent = Json::parse(services_->requests.back().argument);
    EXPECT_EQ(sent["userJID"], kMe + "@kovara.local");
    EXPECT_EQ(store.getroomsubject("same"), "keep me");
    EXPECT_EQ(store.getroomsubject("titled"), "项目");
    EXPECT_EQ(membersOf("titled").size(), 5u);
    // A room with nobody but the user gets this fixed subject instead of "A,".
    EXPECT_EQ(store.getroomsubject("solo"), "聊一聊");
    EXPECT_EQ(store.getroomsubject("big"), "A,B,C,D,");
    EXPECT_EQ(store.getRoomTHDID("titled"), Json({{"thdappid", "app1"}, {"thdroomid", "room1"}}));
    EXPECT_TRUE(store.isHaveJIDInTable4("big"));
    EXPECT_EQ(services_->cache[kRoomJidAttributeCategory]["titled"]["key_dep_id"], "d1");
    // A single entry: the category is saved once for the whole reply.
    EXPECT_EQ(services_->savedCategories, std::vector<std::string>{kRoomJidAttributeCategory});

    // The room the server no longer lists is gone with its history; the
    // group-send list stays.
    EXPECT_TRUE(membersOf("gone").empty());
    EXPECT_EQ(store.GetOneMessageInfoByID("g1").mStyle, "0");
    EXPECT_EQ(services_->filesDeletedFor, std::vector<std::string>{"g1"});
    EXPECT_EQ(membersOf("Ios_GS_111111_V321"), std::vector<std::string>{kMe});
    const auto badges = rig_.services().badges();
    ASSERT_FALSE(badges.empty());
    EXPECT_FALSE(rig_.posted("ListNewMessage").empty());
}

// Four answers that must not be read as "the user has no rooms": an error, a non-zero status, a
// missing status and an empty room list. Acting on one of them would delete "kept" with its
// history.
TEST_F(GroupChatTest, AFailedOrEmptyAllRoomsReplyRemovesNothing) {
    rig_.store().insertAllMemberForThisRoom("kept", Json::array({member(kMe)}));
    allRooms(nullptr, Status::error("refused"));
    allRooms(Json{{"status", "1"}, {"roomlist", Json::array({{{"roomJID", "x@c"}}})}});
    allRooms(Json{{"roomlist", Json::array({{{"roomJID", "x@c"}}})}});
    allRooms(Json{{"status", "0"}, {"roomlist", Json::array()}});
    EXPECT_EQ(membersOf("kept"), std::vector<std::string>{kMe});
    // The successful reply in the test above updates the badge; these four must not.
    EXPECT_TRUE(rig_.services().badges().empty());
}

}  // namespace
}  // namespace messaging::sync
