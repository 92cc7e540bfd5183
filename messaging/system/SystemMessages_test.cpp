/*
 * Drives the handling of system messages from end to end. A test builds a stanza with its fields
 * in the body, gives it to a ThemeRig and then reads what changed in the store, the badge log, the
 * presented alerts, the postings and the log of the fake services. The fixture runs on a virtual
 * clock, so delayed alerts come out when alertTags() advances it. The logs grow within a test, so
 * checks compare with an earlier count or look at the last entry. The read-state record test calls
 * its handler directly instead of sending a stanza.
 */
#include "messaging/system/SystemMessages.h"

#include <gtest/gtest.h>

#include <set>

#include "messaging/system/testing/ThemeRig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

namespace messaging::system {
namespace {

using namespace std::chrono_literals;
using foundation::Json;
using testing::kMe;
using testing::ThemeRig;
using xmpp::Element;

// Opens each body that chat() builds; the fields follow as |||name=value, so a fields argument
// brings its own leading separator.
const std::string kExt = "m1_extend_msg@@@kovara-vesko@@@v1.0";
const std::string kSystem900 = "900@kovara.local";
const std::string kPeer = "13900000002";

// Builds a one-to-one stanza to the user. The sender is a full address because tests vary it to
// check who is obeyed.
Element chat(const std::string& from, const std::string& id, const std::string& fields) {
    Element m("message");
    m.setAttr("type", "chat")
        .setAttr("from", from)
        .setAttr("to", std::string(kMe) + "@kovara.local/ios");
    m.setAttr("id", id);
    m.addChild(Element("body").setText(kExt + fields));
    m.addChild(Element("delay", "urn:xmpp:delay")
                   .setAttr("from", "kovara.local")
                   .setAttr("stamp", "2026-01-05 17:30:00"));
    return m;
}

class SystemMessagesTest : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on a rig without a
    // store.
    void SetUp() override { ASSERT_TRUE(t.rig.hasStore()); }
    // Alerts leave 0.2 s later on the engine's queue.
    std::vector<std::string> alertTags() {
        // One virtual second is well past the 0.2 s delay, so alerts scheduled before this call
        // have come due.
        clock->advance(1s);
        // The empty block waits its turn on the engine's queue, so alerts queued ahead of it are
        // presented before the list is read.
        t.rig.engine().xmppQueue()->sync([] {});
        std::vector<std::string> tags;
        // Collects the alerts presented since the rig was made, not just the new ones; a caller
        // that wants its own share cuts off the earlier count.
        for (const auto& n : t.rig.notices().presented())
            tags.push_back(n.userInfo.value("alertViewTag", ""));
        return tags;
    }
    // Sets up a room with the user as member, a subject and one stored message, h1. The assertion
    // at the end returns only from this helper, so the calling test goes on even if it fails.
    void roomWithHistory(const std::string& room) {
        t.addMember(room, kMe);
        t.store().insertNewRoomSubject(room, std::string("周会"));
        t.rig.receiveXml("<message type='groupchat' id='h1' from='" + room +
                         "@conference.kovara.local/13900000002_ios_x'><body>old</body><delay "
                         "xmlns='urn:xmpp:delay' from='" + room +
                         "@conference.kovara.local' stamp='2026-01-05 17:30:00'/></message>");
        ASSERT_TRUE(t.stored("h1"));
    }
    // Declared before the rig, so virtual time is in place when the rig is built and lasts until
    // it is destroyed.
    foundation::ScopedVirtualClock clock;
    ThemeRig t;
};

// The expected tags are the header's kTag values as text, such as 110023 for kTagQuestion. The two
// 1006 cases of subtype 3 differ only in sjd_cr_user: 13800000001 raises 110029, the peer's number
// raises nothing.
TEST_F(SystemMessagesTest, NoticesAndEventsRaiseTheirAlertsAndPostings) {
    struct Case {
        std::string type;
        std::string fields;
        std::vector<std::string> tags;
    } cases[] = {
        {"1005", "|||subtype=2|||questionid=q1", {"110023"}},
        {"1005", "|||subtype=4|||msg=hi", {"110024"}},
        {"1005", "|||subtype=5|||notice_type=5|||trash_id=t", {"110027"}},
        {"1005", "|||subtype=5|||notice_type=9|||trash_id=t", {"110028"}},
        {"1005", "|||subtype=5|||notice_type=1", {}},
        {"1005", "|||subtype=7", {}},
        {"1006", "|||subtype=3|||circle_id=c|||sjd_cr_user=13800000001", {"110029"}},
        {"1006", "|||subtype=3|||circle_id=c|||sjd_cr_user=13900000002", {}},
        {"1006", "|||subtype=5|||text=circle", {"110031"}},
        {"1001", "|||subtype=10|||moneytype=2|||groupid=g|||text=t", {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // alertTags() has already brought out the alerts of earlier cases, so this count marks
        // where the present case's own begin.
        const std::size_t before = t.rig.notices().presented().size();
        t.rig.receive(chat(kSystem900, "e" + std::to_string(++n), "|||type=" + c.type + c.fields));
        const auto tags = alertTags();
        EXPECT_EQ(std::vector<std::string>(tags.begin() + before, tags.end()), c.tags)
            << c.type << c.fields;
    }
    // These totals cover all the cases together, so a case added above may change them.
    EXPECT_EQ(t.postedCount("NewNoticeMessage"), 1);
    EXPECT_EQ(t.postedCount("NewChatNoticeMessage"), 3);
    EXPECT_TRUE(t.rig.services().badges().empty());
}

// Each message arrives twice under the same id. The badge counts the first arrival only, while the
// alert and the TDInviteSomeOne posting come both times.
TEST_F(SystemMessagesTest, RepeatedInvitationsAndRedPacketsCountOnceAndAlertEachTime) {
    int invitations = 0;
    // The lambda refers to the local counter, so the observer must not outlive this test.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, "TDInviteSomeOne", [&](const foundation::Notification&) { ++invitations; });
    for (int i = 0; i < 2; ++i) {
        t.rig.receive(chat(kSystem900, "inv1", "|||type=1006|||subtype=4|||text=join us"));
        t.rig.receive(
            chat(kSystem900, "rp1",
                 "|||type=1001|||subtype=10|||moneytype=1|||bizid=b|||groupid=g|||text=t"));
    }
    // Removed before the first ASSERT, which could return early and leave the observer behind.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    const auto badges = t.rig.services().badges();
    ASSERT_EQ(badges.size(), 2u);
    EXPECT_EQ(badges[0].jid, "900_invite_");
    EXPECT_EQ(badges[1].jid, "900_redpackets_");
    EXPECT_EQ(invitations, 2);
    EXPECT_EQ(alertTags(), (std::vector<std::string>{"110030", "110021", "110030", "110021"}));
}

TEST_F(SystemMessagesTest, AReadStateLowersTheBadgesOfTheConversation) {
    t.rig.receiveXml(
        "<message type='chat' id='u1' from='13900000002@kovara.local/a' "
        "to='13800000001@kovara.local'><body>hi</body></message>");
    // Sets the unread count to 3 by hand, so that lowering by the whole count can be told from
    // lowering by one.
    t.store().updateMEssageListForPhoneIdLook("chat", kPeer, std::string("3"));
    ASSERT_EQ(t.store().GetOneQueListInfoByJID(kPeer).mLook.value_or(""), "3");
    t.rig.receive(chat(kSystem900, "rs1", "|||type=23|||relation_id=chat#" + kPeer));
    EXPECT_EQ(t.store().GetOneQueListInfoByJID(kPeer).mLook.value_or(""), "0");
    const auto badges = t.rig.services().badges();
    ASSERT_FALSE(badges.empty());
    // Only the last entry is compared, because receiving u1 may have logged a badge of its own.
    EXPECT_EQ(badges.back(), (messaging::testing::FakeEngineServices::Badge{"reduce", 3, kPeer}));

    // Nothing left to lower: nothing happens.
    t.rig.receive(chat(kSystem900, "rs2", "|||type=23|||relation_id=chat#" + kPeer));
    EXPECT_EQ(t.rig.services().badges().size(), badges.size());
}

// A room may bear a colleague's number as its name: the read state of the
// chat lowers the chat's row alone, and the room's the room's.
TEST_F(SystemMessagesTest, AReadStateLowersOnlyItsOwnSideOfASharedJid) {
    // The chat row starts with 3 unread and the room row with 5; the different numbers show which
    // row a reduction was taken from.
    struct Case {
        const char* relation;
        const char* read;  // the side that is lowered
        const char* kept;
        int unread;
    };
    for (const Case& c :
         {Case{"chat#", "chat", "room", 3}, Case{"groupchat#", "room", "chat", 5}}) {
        // Both passes insert the same two rows, so those of the first pass must go before the
        // second.
        t.store().clearTable1();
        ASSERT_EQ(t.store().insertMessageListandMode(std::string("chat"), kPeer, kPeer, "hi",
                                                     "2026-01-05 10:00:00", "3", "1", "0"),
                  0);
        ASSERT_EQ(t.store().insertMessageListandMode(std::string("room"), kPeer, "周会", "hello",
                                                     "2026-01-05 10:01:00", "5", "1", "2"),
                  0);
        const std::size_t before = t.rig.services().badges().size();
        t.rig.receive(chat(kSystem900, std::string("rs-") + c.read,
                           std::string("|||type=23|||relation_id=") + c.relation + kPeer));
        EXPECT_EQ(t.store().GetOneListInfoByModeAndJID(std::string(c.read), kPeer).mLook, "0")
            << c.relation;
        // unread also tells the passes apart: when the chat's 3 are read the room must still hold
        // 5, and the other way round.
        EXPECT_EQ(t.store().GetOneListInfoByModeAndJID(std::string(c.kept), kPeer).mLook,
                  c.unread == 3 ? "5" : "3")
            << c.relation;
        const auto badges = t.rig.services().badges();
        ASSERT_EQ(badges.size(), before + 1) << c.relation;
        EXPECT_EQ(badges.back(),
                  (messaging::testing::FakeEngineServices::Badge{"reduce", c.unread, kPeer}));
    }
}

// The order of the records matters: two that must be ignored, one that sets the date, one that
// moves it forward and one that must not move it back.
TEST_F(SystemMessagesTest, AReadStateRecordMovesOnlyTheUsersOwnLaterReads) {
    // The fake converts only the milliseconds listed here; 1000 is the earlier read and 2000 the
    // later.
    t.services->times = {{"1000", "2026-01-05 10:00:00"}, {"2000", "2026-01-05 11:00:00"}};
    auto record = [](std::string op, std::string relation, std::string time) {
        return std::map<std::string, std::string>{
            {"operator", op}, {"relation_id", relation}, {"optime", time}};
    };
    auto& ext = *t.extensions;
    auto lastRead = [&] { return t.rig.services().getLastReadMsgDateByAccount(kPeer); };
    // The operator is the peer, so this is not the user's own read and leaves no date.
    ext.receiveReduceBadgeMessage(record(kPeer, "chat#" + kPeer, "1000"));
    EXPECT_FALSE(lastRead());
    // This is the user's own read, but the relation is of kind "other", so there is still no date.
    ext.receiveReduceBadgeMessage(record(kMe, "other#" + kPeer, "1000"));
    EXPECT_FALSE(lastRead());
    ext.receiveReduceBadgeMessage(record(kMe, "chat#" + kPeer, "1000"));
    EXPECT_EQ(lastRead(), "2026-01-05 10:00:00");
    ext.receiveReduceBadgeMessage(record(kMe, "chat#" + kPeer, "2000"));
    EXPECT_EQ(lastRead(), "2026-01-05 11:00:00");
    // An older record arriving late: 10:00 must not replace 11:00.
    ext.receiveReduceBadgeMessage(record(kMe, "chat#" + kPeer, "1000"));
    EXPECT_EQ(lastRead(), "2026-01-05 11:00:00");
}

// 139 has stamp 5 and a file ending in _5, so its picture is current. 137 is pushed with 7 while
// its file is still _6, and 136 has no entry, so both are asked for in the order of the push. 135
// comes without a stamp and is passed over.
TEST_F(SystemMessagesTest, AnAvatarPushAsksOnlyForChangedPictures) {
    t.services->avatarStamps = {{"139", "5"}, {"137", "7"}};
    t.services->avatarFiles = {{"139", "image139_5.jpeg"}, {"137", "image137_6.jpeg"}};
    t.rig.receive(chat("kovara.local", "av1", "|||type=0|||mobile=139#5&&137#7&&136#1&&135"));
    std::vector<std::string> asked;
    // log() returns a copy; binding the loop to a member of it keeps the whole copy alive until
    // the loop ends.
    for (const auto& r : t.services->log().avatarRequests)
        asked.push_back(r["1415_username"]);
    EXPECT_EQ(asked, (std::vector<std::string>{"137", "136"}));
}

TEST_F(SystemMessagesTest, AnAvatarFloodIsBoundedAskedOnceAndAFewAtATime) {
    // Held requests count as running until the test ends them, which makes the limit on
    // simultaneous queries visible.
    t.services->holdAvatarRequests = true;
    // A peer's push is nobody's word.
    t.rig.receive(chat(kPeer + "@kovara.local/x", "av0", "|||type=0|||mobile=131#1"));
    EXPECT_TRUE(t.services->log().avatarRequests.empty());

    // The server's push naming ten thousand numbers, each twice.
    std::string list;
    // The numbers run from 1000000 to 1004999 and then repeat, so the first 200 entries, all that
    // one push may use, are 200 different numbers.
    for (int i = 0; i < 10000; ++i)
        list += (i ? "&&" : "") + std::to_string(1000000 + i % 5000) + "#1";
    t.rig.receive(chat(kSystem900, "av1", "|||type=0|||mobile=" + list));
    EXPECT_EQ(t.services->log().avatarRequests.size(), SystemMessages::kAvatarQueriesAtOnce);
    // The same push again asks nothing new while they run.
    t.rig.receive(chat(kSystem900, "av2", "|||type=0|||mobile=" + list));
    EXPECT_EQ(t.services->heldAvatarRequests(), SystemMessages::kAvatarQueriesAtOnce);

    std::size_t ended = 0;
    // Each ended request lets a waiting one start, which is held in turn. At no more than 4 a
    // round, the 200 requests need at least 50 rounds before nothing is held.
    while (const std::size_t n = t.services->endHeldAvatarRequests()) {
        EXPECT_LE(n, SystemMessages::kAvatarQueriesAtOnce);
        ended += n;
    }
    // Only the push's first entries counted, each number once.
    EXPECT_EQ(ended, SystemMessages::kMaxAvatarsPerPush);
    std::set<std::string> asked;
    // The set drops repeats, so 200 numbers here beside 200 ended requests mean that none was
    // asked twice.
    for (const auto& r : t.services->log().avatarRequests)
        asked.insert(r["1415_username"].get<std::string>());
    EXPECT_EQ(asked.size(), SystemMessages::kMaxAvatarsPerPush);
    // Asked once: the same pictures named again are not asked for again.
    t.rig.receive(chat(kSystem900, "av3", "|||type=0|||mobile=" + list));
    EXPECT_EQ(t.services->log().avatarRequests.size(), SystemMessages::kMaxAvatarsPerPush);
}

// Signing out takes the user's own number, another phone's terminal and a time after loginDate.
// One second later is enough, as in the first case; the very same second is not, and a time that
// cannot be read as a date has no effect.
TEST_F(SystemMessagesTest, AnotherPhoneSigningInSignsTheUserOut) {
    t.services->loginDate = "2026-01-05 10:00:00";
    struct Case {
        std::string terminal;
        std::string user;
        std::string time;
        bool signsOut;
    } cases[] = {
        {"3_android_x", kMe, "2026-01-05 10:00:01", true},
        {"ios_other", kMe, "2026-01-05 11:00:00", true},
        {"ios_test01_abcdef", kMe, "2026-01-05 11:00:00", false},  // this phone
        {"ios_e_x", kMe, "2026-01-05 11:00:00", false},
        {"3_android_e1", kMe, "2026-01-05 11:00:00", false},
        {"2_pc", kMe, "2026-01-05 11:00:00", false},
        {"ios_other", kPeer, "2026-01-05 11:00:00", false},
        {"ios_other", kMe, "2026-01-05 10:00:00", false},
        {"ios_other", kMe, "yesterday", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // signOuts gathers over the cases, so each case is judged by the difference.
        const std::size_t before = t.services->log().signOuts.size();
        t.rig.receive(chat(kSystem900, "ac" + std::to_string(++n),
                           "|||type=1004|||subtype=1|||bizid=" + c.terminal +
                               "|||userid=" + c.user + "|||optime=" + c.time));
        EXPECT_EQ(t.services->log().signOuts.size() - before, c.signsOut ? 1u : 0u) << c.terminal;
    }
    t.rig.receive(chat(kSystem900, "up1", "|||type=1004|||subtype=3|||optype=upgrade"));
    EXPECT_EQ(t.services->log().updateChecks, 1);
}

TEST_F(SystemMessagesTest, ARoomCreatedIsFetchedUnlessTheUserIsListed) {
    t.rig.receive(chat(kSystem900, "c1",
                       "|||type=15|||biztype=2|||subtype=1|||groupId=new_1|||thdappid=a|||"
                       "thdroomid=r"));
    const auto queries = t.services->log().roomQueries;
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0]["Json_Type"], "Json_Type_create");
    EXPECT_EQ(queries[0]["roomJID"], "new_1");
    EXPECT_EQ(queries[0]["toJid"], kMe);
    // The fake only logs the room query and brings no room back, so this value can come only from
    // the message itself.
    EXPECT_EQ(t.store().getRoomTHDID("new_1")["thdroomid"], "r");

    // With the user now listed in the room, the second message must leave the query count at one.
    t.addMember("new_1", kMe);
    t.rig.receive(chat(kSystem900, "c2", "|||type=15|||biztype=|||subtype=1|||groupId=new_1"));
    EXPECT_EQ(t.services->log().roomQueries.size(), 1u);
}

TEST_F(SystemMessagesTest, ADissolveFromTheSystemAccountDeletesTheRoomAndItsHistory) {
    roomWithHistory("team_1");
    // All three senders use this same text, so only the from address decides the outcome.
    const std::string dissolve =
        "|||type=15|||biztype=2|||subtype=2|||groupId=team_1|||jid=" + kPeer + "@kovara.local";
    // Anyone else saying so changes nothing.
    t.rig.receive(chat(kPeer + "@kovara.local/android", "d0", dissolve));
    // This sender begins with the system account's address without being equal to it; a comparison
    // by prefix would accept it.
    t.rig.receive(chat("900@kovara.local.evil", "d1", dissolve));
    EXPECT_TRUE(t.stored("h1"));
    EXPECT_TRUE(t.store().isHaveRoomJidInTable3("team_1", kMe));

    t.rig.receive(chat(kSystem900, "d2", dissolve));
    EXPECT_FALSE(t.stored("h1"));
    EXPECT_TRUE(t.store().getRoomMember("team_1").empty());
    EXPECT_FALSE(t.store().isHaveIDInTable5("h1"));
    EXPECT_EQ(t.services->log().deletedFilesOf, std::vector<std::string>{"h1"});
}

TEST_F(SystemMessagesTest, ADissolvedRoomOnScreenIsClosedFirst) {
    // Tabs 0 and 1 are popped to their root with select false. On tab 3 nothing is popped, yet
    // clearIMinfoView is still posted.
    struct Case {
        int tab;
        std::vector<std::pair<int, bool>> pops;
    } cases[] = {{0, {{0, false}}}, {1, {{1, false}}}, {3, {}}};
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own rig, because a dissolve removes the room and the counts below
        // start from zero.
        ThemeRig r;
        r.addMember("team_1", kMe);
        r.services->selectedTab = c.tab;
        r.rig.engine().setActiveJIDByValue("team_1");
        r.rig.receive(chat(kSystem900, "open" + std::to_string(++n),
                           "|||type=15|||biztype=2|||subtype=2|||groupId=team_1|||jid=x@y"));
        EXPECT_EQ(r.postedCount("clearIMinfoView"), 1) << c.tab;
        EXPECT_EQ(r.services->log().tabPops, c.pops) << c.tab;
        EXPECT_TRUE(r.store().getRoomMember("team_1").empty());
    }
}

TEST_F(SystemMessagesTest, ARoleChangeStoresItsNoticeAndCountsOnlyWhenClosed) {
    t.addMember("team_1", kMe);
    // optjid below is who makes the change and userjid whose role changes; the name given here
    // replaces the number in the notice text.
    t.services->names = {{kPeer, "Boss"}};
    t.rig.engine().setActiveJIDByValue("team_1");
    t.rig.receive(chat(kSystem900, "o1",
                       "|||type=15|||biztype=2|||subtype=3|||groupId=team_1|||optjid=" + kPeer +
                           "|||userjid=" + std::string(kMe) + "|||role=owner"));
    EXPECT_EQ(t.store().getRoleForMember("team_1", kMe), "owner");
    const auto rows = t.store().getAllInfoByMode("room", "team_1");
    // Fatal, because rows[0] below needs a row to exist.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mMessage.value_or(""), "Boss 设置你为管理员.");
    EXPECT_EQ(rows[0].mStyle.value_or(""), "4");
    EXPECT_TRUE(t.rig.services().badges().empty());
    EXPECT_FALSE(t.rig.posted("IMInfoNewMessage").empty());

    // While the room was active the notice was stored and posted but not counted; once it is
    // closed, the next role change adds one badge.
    t.rig.engine().removeActiveJIDByValue("team_1");
    t.rig.receive(chat(kSystem900, "o2",
                       "|||type=15|||biztype=2|||subtype=3|||groupId=team_1|||optjid=" + kPeer +
                           "|||userjid=" + std::string(kMe) + "|||role=member"));
    EXPECT_EQ(t.rig.services().badges().size(), 1u);
}

}  // namespace
}  // namespace messaging::system
