/*
 * Sends member notices through a ThemeRig as if the server had delivered them, then checks member
 * rows, notice texts, alerts, local notifications and queries to the room service. The fixture
 * seeds one room holding the user and A, and notice() builds the stanza that most tests vary by
 * option, actor and member list. Counts and logs accumulate within a test, so later expectations
 * build on earlier steps and the order of the receives matters. The later tests fill the
 * per-inviter and overall limits on invited rooms, and two of them call the invitation functions
 * directly, without a rig.
 */
#include "messaging/rooms/RoomMembers.h"

#include <gtest/gtest.h>

#include "messaging/rooms/RoomInvitations.h"
#include "messaging/system/testing/ThemeRig.h"

namespace messaging::rooms {
namespace {

using foundation::Json;
using system::testing::kMe;
using system::testing::ThemeRig;
using xmpp::Element;

// The body is this header followed by key=value fields, each led by "|||". Several members share
// the one memberJID field, joined by "&&".
const std::string kNotice = "m1_chatroom_msg@@@kovara-vesko@@@v1.0";
const std::string kRoom = "team_1";
const std::string kA = "13900000002";
const std::string kB = "13900000003";
const std::string kC = "13900000004";

// A member notice as the server sends it, one-to-one to the user.
Element notice(const std::string& id, const std::string& opt, const std::string& actor,
               const std::string& members, const std::string& from = "kovara.local",
               const std::string& room = kRoom) {
    Element m("message");
    m.setAttr("type", "chat")
        .setAttr("from", from)
        .setAttr("to", std::string(kMe) + "@kovara.local/ios");
    m.setAttr("id", id);
    // The body is the stanza's only child. TheUserInvitedAsksForTheRoom rewrites it through
    // children().front(), so a child added ahead of it would break that test.
    m.addChild(Element("body").setText(
        kNotice + "|||roomJID=" + room + "@conference.kovara.local|||userJID=" + actor +
        "|||memberJID=" + members + "|||opt=" + opt + "|||timestamp=2026-01-05 17:30:00"));
    return m;
}

class RoomMembersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // missing store.
        ASSERT_TRUE(t.rig.hasStore());
        // The expected texts are built from these names; a number without an entry appears as the
        // number itself, as in the test with many inviters.
        t.services->names = {{kMe, "Me"}, {kA, "A"}, {kB, "B"}, {kC, "C"}};
        // A is a member from the start, so a notice that lists A again shows whether a second row
        // is made.
        t.addMember(kRoom, kMe, "owner");
        t.addMember(kRoom, kA);
    }
    // The alerts that told of refused invitations.
    std::vector<std::string> invitationAlerts() {
        // Filters by the words refusal alerts share, so alerts about other matters do not disturb
        // the comparison.
        std::vector<std::string> told;
        for (const auto& alert : t.rig.services().alerts())
            if (alert.find("群聊邀请") != std::string::npos)
                told.push_back(alert);
        return told;
    }
    // Returns the stored text and checks on the way that the row is marked as a notice. These
    // checks are not fatal, so the caller's own comparison is still reported when they fail.
    std::string noticeText(const std::string& id) {
        const MessageInfo row = t.store().GetOneMessageInfoByID(id);
        EXPECT_EQ(row.mStyle.value_or(""), "4");
        EXPECT_EQ(row.mFrom.value_or(""), "3");
        return row.mMessage.value_or("<none>");
    }
    ThemeRig t;
};

// Both cases run against the same store. The first adds only B, since A is seeded; the second
// lists both again under a new id and must leave one row each.
TEST_F(RoomMembersTest, InvitationsAddEachMemberOnceAndNameThem) {
    struct Case {
        const char* id;
        std::string actor;
        const char* text;
    } cases[] = {
        {"n1", kMe, "Me邀请了A,B沟通讨论."},
        {"n2", kC, "C邀请了A,B沟通讨论."},
    };
    for (const auto& c : cases) {
        t.rig.receive(notice(c.id, "invite", c.actor, kA + "&&" + kB));
        EXPECT_EQ(noticeText(c.id), c.text);
        EXPECT_EQ(t.memberRows(kRoom, kA), 1) << c.id;
        EXPECT_EQ(t.memberRows(kRoom, kB), 1) << c.id;
    }
    // Notices never count as unread.
    EXPECT_EQ(t.store().GetOneListInfoByJID(kRoom).mLook.value_or("0"), "0");
    // One recomputation per notice: the second counts too, although it adds nobody.
    EXPECT_EQ(t.services->log().subjectRecomputations.size(), 2u);
}

// The user is dropped from the announced names while the rest keep the order of the list: Me, B, A
// gives "B A". With only the user listed no name is left, and no row is stored.
TEST_F(RoomMembersTest, AnApprovalListingTheUserKeepsTheOthers) {
    t.rig.receive(notice("a1", "agree", kC, std::string(kMe) + "&&" + kB + "&&" + kA));
    EXPECT_EQ(noticeText("a1"), "B A 加入了讨论组.");
    EXPECT_EQ(t.memberRows(kRoom, kB), 1);
    EXPECT_EQ(t.memberRows(kRoom, kA), 1);
    EXPECT_EQ(t.memberRows(kRoom, kMe), 1);

    t.rig.receive(notice("a2", "agree", kC, std::string(kMe)));
    EXPECT_FALSE(t.stored("a2"));
}

// The wording depends on who acts: a member on himself, the user on another, or one member on
// others. The list of two is joined without a separator, giving "BC".
TEST_F(RoomMembersTest, RemovalsDeleteTheRightRowsAndNameThem) {
    t.addMember(kRoom, kB);
    t.addMember(kRoom, kC);
    // A member removing himself is a member leaving.
    t.rig.receive(notice("k1", "kick", kC, kC));
    EXPECT_EQ(noticeText("k1"), "C 退出了讨论组");
    EXPECT_EQ(t.memberRows(kRoom, kC), 0);
    EXPECT_EQ(t.memberRows(kRoom, kB), 1);

    t.rig.receive(notice("k2", "kick", kMe, kB));
    EXPECT_EQ(noticeText("k2"), "B 被你移除了圈子.");
    // The count runs from the start of the test, so k1 and k2 together post this once.
    EXPECT_EQ(t.postedCount("reCreateMemberScrollViewNotice"), 1);
    EXPECT_EQ(t.memberRows(kRoom, kB), 0);

    // The earlier steps deleted both rows; they are put back so that k3 has something to remove.
    t.addMember(kRoom, kB);
    t.addMember(kRoom, kC);
    t.rig.receive(notice("k3", "kick", kA, kB + "&&" + kC));
    EXPECT_EQ(noticeText("k3"), "BC 被A移除了圈子.");
    // Counts cannot be negative, so a sum of zero means both rows are gone.
    EXPECT_EQ(t.memberRows(kRoom, kB) + t.memberRows(kRoom, kC), 0);

    // The user's own leaving, echoed: nothing.
    t.rig.receive(notice("k4", "kick", kMe, kMe));
    EXPECT_FALSE(t.stored("k4"));
    EXPECT_EQ(t.memberRows(kRoom, kMe), 1);
}

TEST_F(RoomMembersTest, TheUserRemovedLosesTheRoomAndItsHistory) {
    t.store().insertNewRoomSubject(kRoom, std::string("周会"));
    // Gives the room one stored message, so that there is history to delete; its id is the one
    // expected in deletedFilesOf below.
    t.rig.receive(Element(notice("i0", "invite", kA, kB)));  // a notice row in the room
    ASSERT_TRUE(t.stored("i0"));
    // Makes the room the open conversation before the removal arrives, which is the situation in
    // which the clearing of the view is expected.
    t.rig.engine().setActiveJIDByValue(kRoom);

    t.rig.receive(notice("kx", "kick", kA, std::string(kMe)));

    EXPECT_TRUE(t.store().getRoomMember(kRoom).empty());
    // Empty also means that the removal notice kx left no row of its own behind.
    EXPECT_TRUE(t.store().getAllInfoByMode("room", kRoom).empty());
    EXPECT_EQ(t.postedCount("clearIMinfoView"), 1);
    const auto log = t.services->log();
    EXPECT_EQ(log.deletedFilesOf, std::vector<std::string>{"i0"});
    EXPECT_EQ(log.tabPops, (std::vector<std::pair<int, bool>>{{1, true}}));
    const auto alerts = t.rig.services().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(
        alerts[0],
        "提示: 你已被 A 移出了圈子'周会',你不能再使用该圈子,并且该圈子的全部聊天记录将会被删除.");
}

// Same removal with the app inactive: the rows still go, but the news comes as one local
// notification instead of an alert. No conversation is open here, so no view is told to clear.
TEST_F(RoomMembersTest, TheUserRemovedInTheBackgroundHearsByLocalNotification) {
    t.store().insertNewRoomSubject(kRoom, std::string("周会"));
    t.rig.services().active = false;
    t.rig.receive(notice("kb", "kick", kA, std::string(kMe)));
    const auto presented = t.rig.notices().presented();
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0].alertBody, "信息来自:周会\n你已被 A 移出了圈子<周会>.");
    EXPECT_EQ(presented[0].userInfo,
              (Json{{"type", "LOCALMESSAGE"}, {"name", kRoom}, {"IM_type", "roomchat"}}));
    EXPECT_TRUE(t.rig.services().alerts().empty());
    EXPECT_EQ(t.postedCount("clearIMinfoView"), 0);
    EXPECT_TRUE(t.store().getRoomMember(kRoom).empty());
}

TEST_F(RoomMembersTest, TheUserInvitedAsksForTheRoom) {
    Element m = notice("v1", "invite", kA, std::string(kMe) + "&&" + kB);
    // Appends two more fields to the finished notice; the whole new text is built before setText
    // replaces the old one.
    m.children().front().setText(std::string(m.childText("body")) +
                                 "|||thdappid=app9|||thdroomid=room9");
    t.rig.receive(m);
    const auto queries = t.services->log().roomQueries;
    // One query for the room, although the list names B as well as the user.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0]["Json_Type"], "Json_Type_Invite");
    EXPECT_EQ(queries[0]["userJid"], kA);
    // The query carries the bare room node, "team_1", not the conference address that stood in the
    // notice.
    EXPECT_EQ(queries[0]["roomJID"], kRoom);
    EXPECT_EQ(t.store().getRoomTHDID(kRoom)["thdappid"], "app9");
    EXPECT_FALSE(t.stored("v1"));
}

TEST_F(RoomMembersTest, OneAccountsInvitationsBringABoundedNumberOfRooms) {
    // Counts all queries so far, so each expectation below is the previous total plus what was
    // newly taken.
    auto queries = [&] { return t.services->log().roomQueries.size(); };
    auto invite = [&](const std::string& id, const std::string& actor, const std::string& room) {
        t.rig.receive(notice(id, "invite", actor, kMe, "kovara.local", room));
    };
    // A stranger's flood: the room service is asked for the bound's worth.
    for (std::size_t i = 0; i < kMaxRoomsPerInviter + 20; ++i)
        invite("f" + std::to_string(i), kC, "flood_" + std::to_string(i));
    // The last 20 invitations are refused, yet the alert below appears a single time.
    EXPECT_EQ(queries(), kMaxRoomsPerInviter);
    // The user hears of it once, by the inviter's name.
    EXPECT_EQ(invitationAlerts(), std::vector<std::string>{
                                      "提示: C的群聊邀请未能加入：此人邀请的群聊已达上限"});
    // One of those taken, invited again, is no new room.
    invite("again", kC, "flood_0");
    EXPECT_EQ(queries(), kMaxRoomsPerInviter + 1);
    // Nobody else's invitations are held by that account's bound.
    invite("a0", kA, "a_first");
    EXPECT_EQ(queries(), kMaxRoomsPerInviter + 2);
    // Rooms stored from an earlier run count as well: they fill B's bound,
    // and with the others the whole.
    static_assert(2 * kMaxRoomsPerInviter + 1 > kMaxInvitedRooms);
    // The stored record starts with B's number and "_I_", which is how a room is attributed to its
    // inviter. Afterwards C and B each hold kMaxRoomsPerInviter rooms and A holds one.
    for (std::size_t i = 0; i < kMaxRoomsPerInviter; ++i)
        ASSERT_EQ(t.store().insertTable4NewMode("room", "old_" + std::to_string(i), "yes", "yes",
                                                "yes", "no", kB + "_I_20260105103000_1.0",
                                                "kovara", "kovara"),
                  0);
    invite("b1", kB, "b_new");
    invite("a1", kA, "a_new");
    // Both are refused for different reasons: B has reached its own bound, while A has one room
    // but the total is full.
    EXPECT_EQ(queries(), kMaxRoomsPerInviter + 2);
    // A room the user is in brings nothing new, so it is taken.
    invite("in", kC, kRoom);
    // Only "in" adds to the count. C is at its bound, but that does not matter for a room the user
    // already belongs to.
    EXPECT_EQ(queries(), kMaxRoomsPerInviter + 3);
}

TEST_F(RoomMembersTest, InvitationsFromManyNamesBringABoundedNumberOfRoomsInAll) {
    auto queries = [&] { return t.services->log().roomQueries.size(); };
    // Every invitation names another inviter: each name is within its own
    // bound, and still the phone takes no more than the bound of all.
    t.rig.services().active = false;
    // Indexes 0 to kMaxInvitedRooms - 1 are taken and the last 20 are refused. The first refused
    // index is therefore kMaxInvitedRooms, which is why that number ends the name in the
    // notification below.
    for (std::size_t i = 0; i < kMaxInvitedRooms + 20; ++i) {
        const std::string n = std::to_string(i);
        t.rig.receive(notice("m" + n, "invite", "1390000" + n, kMe, "kovara.local", "many_" + n));
    }
    EXPECT_EQ(queries(), kMaxInvitedRooms);
    // In the background the user hears of it by a local notification, once.
    const auto presented = t.rig.notices().presented();
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0].alertBody, "1390000" + std::to_string(kMaxInvitedRooms) +
                                          "的群聊邀请未能加入：已加入的群聊已达上限");
    EXPECT_TRUE(invitationAlerts().empty());
    // A room taken already is taken again; a room the user is in brings nothing new.
    t.rig.receive(notice("again", "invite", "1391111111", kMe, "kovara.local", "many_0"));
    t.rig.receive(notice("in", "invite", "1391111112", kMe, "kovara.local", kRoom));
    EXPECT_EQ(queries(), kMaxInvitedRooms + 2);
    t.rig.receive(notice("more", "invite", "1391111113", kMe, "kovara.local", "many_new"));
    // "more" asks for a room not yet taken, so the full total refuses it even though its inviter
    // has brought none.
    EXPECT_EQ(queries(), kMaxInvitedRooms + 2);
}

// Two colleagues fill the places invitations may take. The user then leaves
// one of those rooms (its owner removes him, or the room is dissolved): its
// place is free again, so a third colleague's invitation is taken. The next
// one is refused, and the user is told once, by the inviter's name.
TEST(RoomInvitationPlacesTest, ARoomLeftFreesItsPlaceAndARefusalIsToldOnce) {
    const std::string kD = "13900000005", kE = "13900000006";
    for (const bool dissolved : {false, true}) {
        // A fresh rig for each pass keeps the rows, counts and already told refusal of the first
        // way of leaving out of the second.
        ThemeRig t;
        ASSERT_TRUE(t.rig.hasStore());
        t.services->names = {{kA, "A"}, {kB, "B"}, {kC, "C"}, {kD, "D"}, {kE, "E"}};
        auto queries = [&] { return t.services->log().roomQueries.size(); };
        auto invite = [&](const std::string& id, const std::string& actor,
                          const std::string& room) {
            t.rig.receive(notice(id, "invite", actor, kMe, "kovara.local", room));
        };
        auto told = [&] {
            std::vector<std::string> alerts;
            for (const auto& alert : t.rig.services().alerts())
                if (alert.find("群聊邀请") != std::string::npos)
                    alerts.push_back(alert);
            return alerts;
        };
        for (std::size_t i = 0; i < kMaxRoomsPerInviter; ++i) {
            for (const std::string& inviter : {kA, kB}) {
                const std::string room = inviter + "_room_" + std::to_string(i);
                invite("i" + room, inviter, room);
                // The room service answers, as the room sync stores it.
                t.addMember(room, kMe);
                // Stores the record under the inviter's number, so the place stays attributed to A
                // or B. The member row added just before is what the check after leaving expects
                // to find gone.
                ASSERT_EQ(t.store().insertTable4NewMode("room", room, "yes", "yes", "yes", "no",
                                                        inviter + "_I_20260105103000_1.0",
                                                        "kovara", "kovara"),
                          0);
            }
        }
        // Holds only while kMaxInvitedRooms is exactly twice kMaxRoomsPerInviter; changing one
        // constant means reworking this setup.
        ASSERT_EQ(queries(), kMaxInvitedRooms);

        const std::string left = kA + "_room_0";
        if (dissolved) {
            // The dissolving message comes from the system account and names the room by its bare
            // node in groupId, unlike the member notice with its full roomJID.
            Element m("message");
            m.setAttr("type", "chat")
                .setAttr("from", "900@kovara.local")
                .setAttr("to", std::string(kMe) + "@kovara.local/ios")
                .setAttr("id", "d1");
            m.addChild(Element("body").setText("m1_extend_msg@@@kovara-vesko@@@v1.0|||type=15|||"
                                               "biztype=2|||subtype=2|||groupId=" +
                                               left + "|||jid=" + kA + "@kovara.local"));
            t.rig.receive(m);
        } else {
            t.rig.receive(notice("k1", "kick", kA, kMe, "kovara.local", left));
        }
        // Fatal, because the invitations below prove nothing unless the user has really left the
        // room.
        ASSERT_FALSE(t.store().isHaveRoomJidInTable3(left, kMe)) << dissolved;

        invite("c1", kC, "c_room");
        // Leaving brought the total to kMaxInvitedRooms - 1, so c_room takes the last place and
        // the phone is full again.
        EXPECT_EQ(queries(), kMaxInvitedRooms + 1) << dissolved;
        EXPECT_TRUE(told().empty()) << dissolved;

        invite("d1x", kD, "d_room");
        invite("e1", kE, "e_room");
        invite("d2", kD, "d_room_2");
        EXPECT_EQ(queries(), kMaxInvitedRooms + 1) << dissolved;
        // Three refusals from two inviters give one alert, and it names D, whose invitation was
        // refused first.
        EXPECT_EQ(told(), std::vector<std::string>{
                              "提示: D的群聊邀请未能加入：已加入的群聊已达上限"})
            << dissolved;
    }
}

// The inviter is the text before the first underscore, provided it is not empty and the next part
// is "I". Nothing need follow the marker, but "a_b_I_x" yields none because its second part is
// "b".
TEST(RoomInvitationsTest, TheInviterIsReadFromTheRoomsRecord) {
    const struct {
        const char* record;
        std::optional<std::string> inviter;
    } cases[] = {
        {"13900000002_I_20260105103000_1.0", "13900000002"},
        {"13900000002_I_", "13900000002"},
        {"13800000001_C_20260105103000_1.0", std::nullopt},  // made by the user
        {"_I_20260105103000_1.0", std::nullopt},             // made by the server
        {"Json_GC_1.5", std::nullopt},
        {"a_b_I_x", std::nullopt},
        {"kovara", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inviterOfRecord(c.record), c.inviter) << c.record;
}

// Rooms without an inviter, including one with no record at all, pass without using a place.
// Inviter 139 fills kMaxRoomsPerInviter places and loses 5 rooms; the names after it share the
// remaining kMaxInvitedRooms - kMaxRoomsPerInviter places, one each.
TEST(RoomInvitationsTest, AtSignInEachInvitersRoomsAreEnteredUpToTheBounds) {
    std::map<std::string, std::string> records = {{"mine", "138_C_2026_1.0"},
                                                  {"server", "_I_2026_1.0"}};
    std::vector<std::string> rooms = {"mine", "server", "unrecorded"};
    // One inviter far past its bound first, then many names.
    for (std::size_t i = 0; i < kMaxRoomsPerInviter + 5; ++i) {
        const std::string room = "139_room_" + std::to_string(i);
        records[room] = "139_I_2026_1.0";
        rooms.push_back(room);
    }
    for (std::size_t i = 0; i < 3 * kMaxInvitedRooms; ++i) {
        const std::string room = "n" + std::to_string(i) + "_room";
        records[room] = "n" + std::to_string(i) + "_I_2026_1.0";
        rooms.push_back(room);
    }
    const auto kept = roomsWithinInvitationBound(rooms, records);
    // Fatal, because the checks below index into the result and would read past the end of a
    // shorter one.
    ASSERT_EQ(kept.size(), 3 + kMaxInvitedRooms);
    // The order given is kept: the first of the rooms stay.
    EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.begin() + 4),
              (std::vector<std::string>{"mine", "server", "unrecorded", "139_room_0"}));
    // Three uncounted rooms and then 139's full share come first, so this index is the first room
    // of the next inviter.
    EXPECT_EQ(kept[3 + kMaxRoomsPerInviter], "n0_room");
    EXPECT_EQ(kept.back(),
              "n" + std::to_string(kMaxInvitedRooms - kMaxRoomsPerInviter - 1) + "_room");
}

// The whole address decides: another user, the right node on a wrong domain, a domain that merely
// begins like ours and a bare "900" must all leave the user's row in place.
TEST_F(RoomMembersTest, OnlyTheServerOrTheSystemAccountSpeaksForARoom) {
    for (const char* from : {"13900000002@kovara.local/android", "900@evil.example",
                             "900@kovara.local.evil", "kovara.local.evil", "900"}) {
        t.rig.receive(notice(std::string("f") + from, "kick", kA, std::string(kMe), from));
        EXPECT_EQ(t.memberRows(kRoom, kMe), 1) << from;
    }
    // The system account on the server's own domain is heard, so the refusals above are due to the
    // sender and not to the notice.
    t.rig.receive(notice("s1", "invite", kA, kB, "900@kovara.local"));
    EXPECT_EQ(t.memberRows(kRoom, kB), 1);
}

}  // namespace
}  // namespace messaging::rooms
