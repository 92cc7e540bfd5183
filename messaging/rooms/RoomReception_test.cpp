#include "messaging/rooms/RoomReception.h"

#include <gtest/gtest.h>

#include "messaging/rooms/RoomOperations.h"
#include "messaging/system/testing/ThemeRig.h"

namespace messaging::rooms {
namespace {

using system::testing::kConference;
using system::testing::kMe;
using system::testing::ThemeRig;
using xmpp::Element;

const std::string kExt = "m1_extend_msg@@@kovara-vesko@@@v1.0";
const std::string kPeer = "13900000002";

// A room message as the room relays it: stamped by the server.
Element roomMessage(const std::string& room, const std::string& member, const std::string& id,
                    const std::string& body) {
    Element m("message");
    m.setAttr("type", "groupchat")
        .setAttr("from", room + "@" + kConference + "/" + member + "_ios_abc")
        .setAttr("to", std::string(kMe) + "@kovara.local/ios");
    if (!id.empty())
        m.setAttr("id", id);
    m.addChild(Element("body").setText(body));
    m.addChild(Element("delay", "urn:xmpp:delay")
                   .setAttr("from", room + "@" + kConference)
                   .setAttr("stamp", "2026-01-05 17:30:00"));
    return m;
}

TEST(RoomAddressTest, MemberAndRoomComeFromTheOccupantAddress) {
    struct Case {
        const char* from;
        const char* member;
        const char* room;
    } cases[] = {
        {"r_1@conference.kovara.local/13900000002_ios_x", "13900000002",
         "r_1@conference.kovara.local"},
        {"r_1@conference.kovara.local/13900000002", "13900000002", "r_1@conference.kovara.local"},
        {"r_1@conference.kovara.local/_x", "", "r_1@conference.kovara.local"},
        {"r_1@conference.kovara.local", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsingMemberJID(c.from), c.member) << c.from;
        EXPECT_EQ(parsingRoomJID(c.from), c.room) << c.from;
    }
}

class RoomReceptionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(t.rig.hasStore());
        // The rooms the tests speak in are the user's (the room list said so).
        for (const char* room : {"team_1", "dorva_1_x_y", "dorva_5_p_1"})
            t.addMember(room, kMe);
    }
    ThemeRig t;
};

TEST_F(RoomReceptionTest, ANewMessageIsStoredRecordedAndAnnounced) {
    t.rig.receive(roomMessage("team_1", kPeer, "m1", "hello room"));

    const MessageInfo row = t.store().GetOneMessageInfoByID("m1");
    EXPECT_EQ(row.mMode.value_or(""), "room");
    EXPECT_EQ(row.mRoomJID.value_or(""), "team_1");
    EXPECT_EQ(row.mPhoneJID.value_or(""), kPeer);
    EXPECT_TRUE(t.store().isHaveIDInTable5("m1"));
    const auto lists = t.rig.posted("ListNewMessage");
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists.back().object, foundation::Json::array({"room", "team_1"}));
}

// A room message whose row cannot be written is not recorded as seen, so
// the server's next delivery of it is stored rather than refused as a repeat.
TEST_F(RoomReceptionTest, AMessageTheStoreCannotWriteIsNotRecordedAsSeen) {
    t.store().dbQueue().setWriteFault([] { return true; });
    t.rig.receive(roomMessage("team_1", kPeer, "f1", "hello room"));
    t.rig.receive(roomMessage("team_1", kPeer, "f2", kExt + "|||type=3|||name=e01.gif"));
    t.store().dbQueue().setWriteFault(nullptr);
    EXPECT_FALSE(t.store().isHaveIDInTable5("f1"));
    EXPECT_FALSE(t.store().isHaveIDInTable5("f2"));
    EXPECT_TRUE(t.rig.posted("ListNewMessage").empty());

    t.rig.receive(roomMessage("team_1", kPeer, "f1", "hello room"));
    t.rig.receive(roomMessage("team_1", kPeer, "f2", kExt + "|||type=3|||name=e01.gif"));
    for (const char* id : {"f1", "f2"}) {
        EXPECT_EQ(t.store().GetOneMessageInfoByID(id).mRoomJID.value_or(""), "team_1") << id;
        EXPECT_TRUE(t.store().isHaveIDInTable5(id)) << id;
    }
    EXPECT_EQ(t.store().getAllInfoByMode("room", "team_1").size(), 2u);
}

TEST_F(RoomReceptionTest, ARepeatIsToldByTheSchemaVersionsOwnRecord) {
    // Under version 10 the recorded ids decide; before it, the message rows.
    t.store().insertnewMode(std::string("room"), std::string("team_1"), kPeer, std::string("r10"),
                            std::string("kovara"), std::string("kovara"), std::string("kovara"));
    t.rig.receive(roomMessage("team_1", kPeer, "r10", "again"));
    EXPECT_FALSE(t.stored("r10"));

    t.services->version = "9";
    t.rig.receive(roomMessage("team_1", kPeer, "r9", "first"));
    ASSERT_TRUE(t.stored("r9"));
    t.store().deleteAllIDByRoomJid("team_1");
    t.rig.clearPosted();
    t.rig.receive(roomMessage("team_1", kPeer, "r9", "first"));
    EXPECT_TRUE(t.rig.posted("ListNewMessage").empty());
    EXPECT_FALSE(t.store().isHaveIDInTable5("r9"));
}

TEST_F(RoomReceptionTest, AMessageStoredButNotYetRecordedIsARepeat) {
    // Killed between storing the row and recording its id: the server
    // delivers the unacknowledged message again.
    t.rig.receive(roomMessage("team_1", kPeer, "k1", "once"));
    t.store().deleteAllIDByRoomJid("team_1");
    t.rig.receive(roomMessage("team_1", kPeer, "k1", "once"));
    EXPECT_EQ(t.store().getAllInfoByMode("room", "team_1").size(), 1u);
}

TEST_F(RoomReceptionTest, AMessageTheUserDeletedStaysDeletedWhenARejoinSendsItAgain) {
    // Leaving the room forgets its received ids; the room's history on
    // rejoining sends the deleted messages, a task row among them, again.
    t.rig.receive(roomMessage("dorva_5_p_1", kPeer, "x1", "gone"));
    t.rig.receive(
        roomMessage("dorva_5_p_1", "900", "x2",
                    kExt + "|||type=1006|||subtype=1|||message=阶段完成|||state=10|||cid=C1"));
    ASSERT_TRUE(t.stored("x1"));
    ASSERT_TRUE(t.stored("x2"));
    ASSERT_EQ(t.store().deleteMessages({"x1", "x2"}), 0);
    t.store().deleteAllIDByRoomJid("dorva_5_p_1");
    t.rig.clearPosted();
    t.rig.receive(roomMessage("dorva_5_p_1", kPeer, "x1", "gone"));
    t.rig.receive(
        roomMessage("dorva_5_p_1", "900", "x2",
                    kExt + "|||type=1006|||subtype=1|||message=阶段完成|||state=10|||cid=C1"));
    EXPECT_FALSE(t.stored("x1"));
    EXPECT_FALSE(t.stored("x2"));
    EXPECT_TRUE(t.store().getAllInfoByMode("room", "dorva_5_p_1").empty());
    EXPECT_TRUE(t.rig.posted("ListNewMessage").empty());
}

TEST_F(RoomReceptionTest, TheEchoOfAnOwnMessageMarksItDeliveredAtTheServersTime) {
    t.rig.storeOwnMessage("own1", "team_1", "mine", "room", "2026-01-05 09:00:00");
    t.store().insertnewMode(std::string("room"), std::string("team_1"), std::string(kMe),
                            std::string("own1"), std::string("kovara"), std::string("kovara"),
                            std::string("kovara"));
    t.rig.engine().addIDInWaitSendArray("own1");

    t.rig.receive(roomMessage("team_1", kMe, "own1", "mine"));

    EXPECT_EQ(t.rig.statusOf("own1"), "2");
    EXPECT_NE(t.store().GetOneMessageInfoByID("own1").mDate.value_or(""), "2026-01-05 09:00:00");
    EXPECT_FALSE(t.rig.engine().ishaveMessageIDInWaitingSendArray("own1"));
    EXPECT_EQ(t.store().getAllInfoByMode("room", "team_1").size(), 1u);
}

TEST_F(RoomReceptionTest, KindsARoomDoesNotShowAreRecordedOrDroppedByType) {
    struct Case {
        const char* id;
        std::string body;
        bool recorded;
    } cases[] = {
        {"k4", kExt + "|||type=4|||x=1", true},
        {"k1", kExt + "|||type=1", false},
        {"k1002", kExt + "|||type=1002|||operatetype=7", false},
        {"k1003", kExt + "|||type=1003|||operatetype=4", false},
    };
    for (const auto& c : cases) {
        t.rig.clearPosted();
        t.rig.receive(roomMessage("team_1", kPeer, c.id, c.body));
        EXPECT_FALSE(t.stored(c.id)) << c.id;
        EXPECT_EQ(t.store().isHaveIDInTable5(c.id), c.recorded) << c.id;
        EXPECT_TRUE(t.rig.posted("ListNewMessage").empty()) << c.id;
    }
}

TEST_F(RoomReceptionTest, AnOpenQuestionHearsOfItsMessagesUnderItsOwnKey) {
    t.rig.receive(
        roomMessage("dorva_1_x_y", "900", "q0",
                    kExt + "|||type=1001|||subtype=51|||bizid=77|||state=1|||message=已派单"));
    t.rig.clearPosted();
    // The question's screen is the room and its question id, not the room alone.
    t.rig.engine().setActiveJIDByValue("dorva_1_x_y");
    t.rig.receive(roomMessage("dorva_1_x_y", kPeer, "q1",
                              kExt + "|||type=1001|||subtype=1|||bizid=77|||text=a"));
    EXPECT_TRUE(t.rig.posted("IMInfoNewMessage").empty());
    EXPECT_TRUE(t.store().isHaveIDInTable5("q1"));

    t.rig.engine().setActiveJIDByValue("dorva_1_x_y77");
    t.rig.receive(roomMessage("dorva_1_x_y", kPeer, "q2",
                              kExt + "|||type=1001|||subtype=1|||bizid=77|||text=b"));
    EXPECT_EQ(t.rig.posted("IMInfoNewMessage").size(), 1u);
}

// A member's words can reach a user the operator is adding to a question's
// room before the question's notice does. They are set aside unseen and
// taken once the notice has come; a copy the room's history brings is a
// repeat then, and if the words are still unplaced, the copy is taken.
TEST_F(RoomReceptionTest, QuestionWordsBeforeTheQuestionsNoticeAreTakenOnceTheNoticeCame) {
    const auto notice = [](const char* bizid) {
        return kExt + "|||type=1001|||subtype=51|||bizid=" + bizid +
               "|||state=1|||message=问题已分派给刘洋处理";
    };
    struct Case {
        const char* id;
        std::string body;
    } cases[] = {
        {"e1", kExt + "|||type=1001|||subtype=1|||bizid=88|||text=型号是HP M1005"},
        {"e2", kExt + "|||type=1001|||subtype=7|||bizid=88"},
        {"e3", kExt + "|||type=1001|||subtype=6|||bizid=88|||coor=bd09ll|||long=1|||lat=2|||loc=x"},
    };
    for (const auto& c : cases) {
        t.rig.receive(roomMessage("dorva_1_x_y", kPeer, c.id, c.body));
        EXPECT_FALSE(t.stored(c.id)) << c.id;
        EXPECT_FALSE(t.store().isHaveIDInTable5(c.id)) << c.id;
    }
    EXPECT_TRUE(t.rig.posted("ListNewMessage").empty());
    // Words of another question, heard before its notice too.
    const std::string other = kExt + "|||type=1001|||subtype=1|||bizid=99|||text=还在吗";
    t.rig.receive(roomMessage("dorva_1_x_y", kPeer, "o1", other));

    t.rig.receive(roomMessage("dorva_1_x_y", "900", "e0", notice("88")));
    ASSERT_TRUE(t.stored("e0"));
    for (const auto& c : cases) {
        EXPECT_TRUE(t.stored(c.id)) << c.id;
        EXPECT_TRUE(t.store().isHaveIDInTable5(c.id)) << c.id;
    }
    EXPECT_FALSE(t.stored("o1"));
    // The room's history brings everything again, twice.
    for (int copy = 0; copy < 2; ++copy) {
        for (const auto& c : cases)
            t.rig.receive(roomMessage("dorva_1_x_y", kPeer, c.id, c.body));
    }
    EXPECT_EQ(t.store().getAllInfoByMode("room", "dorva_1_x_y").size(), 4u);

    // The other question's words: set aside still, and taken from the
    // history's copy once that question's notice has come.
    t.rig.receive(roomMessage("dorva_1_x_y", "900", "f0", notice("99")));
    EXPECT_TRUE(t.stored("o1"));
    t.rig.receive(roomMessage("dorva_1_x_y", kPeer, "o1", other));
    EXPECT_EQ(t.store().getAllInfoByMode("room", "dorva_1_x_y").size(), 6u);
}

// A question's chat shows its question's messages only; so does its row. A
// text said in the room without the question (another client, a member's
// own program) is kept, but neither becomes the row's last line nor counts
// as unread, nor rings.
TEST_F(RoomReceptionTest, WordsWithoutTheQuestionInItsRoomAreKeptButNeitherShownNorCounted) {
    t.rig.receive(
        roomMessage("dorva_1_x_y", "900", "n0",
                    kExt + "|||type=1001|||subtype=51|||bizid=77|||state=1|||message=已派单"));
    const MessageInfo before = t.store().GetOneQueListInfoByJID("dorva_1_x_y");
    ASSERT_EQ(before.mMessage.value_or(""), "已派单");
    const auto badges = t.rig.services().badges();
    const auto alerts = t.rig.services().alerts();

    t.rig.receive(roomMessage("dorva_1_x_y", kPeer, "p1", "打印机好了吗"));
    t.rig.receive(roomMessage("dorva_1_x_y", kPeer, "p2", kExt + "|||type=28"));
    for (const char* id : {"p1", "p2"}) {
        EXPECT_TRUE(t.stored(id)) << id;
        EXPECT_TRUE(t.store().isHaveIDInTable5(id)) << id;
    }
    const MessageInfo after = t.store().GetOneQueListInfoByJID("dorva_1_x_y");
    EXPECT_EQ(after.mMessage, before.mMessage);
    EXPECT_EQ(after.mStyle, before.mStyle);
    EXPECT_EQ(after.mLook, before.mLook);
    EXPECT_EQ(t.store().GetOneQueIdInfoByJID("dorva_1_x_y").value_or(""), "77");
    EXPECT_EQ(t.rig.services().badges(), badges);
    EXPECT_EQ(t.rig.services().alerts().size(), alerts.size());

    // A room of no question takes the same text as its last line.
    t.rig.receive(roomMessage("team_1", kPeer, "p3", "打印机好了吗"));
    EXPECT_EQ(t.store().GetOneListInfoByJID("team_1").mMessage.value_or(""), "打印机好了吗");
}

// A project room's row keeps its item's id as a question's row keeps the
// question's; its members' words are still its last line and unread.
TEST_F(RoomReceptionTest, AProjectRoomsRowHoldingItsItemStillTakesItsMembersWords) {
    t.rig.receive(
        roomMessage("dorva_5_p_1", "900", "n1",
                    kExt + "|||type=1006|||subtype=1|||message=阶段完成|||state=10|||cid=C1"));
    ASSERT_FALSE(t.store().GetOneQueIdInfoByJID("dorva_5_p_1").value_or("").empty())
        << "the fixture needs a row that holds its item";
    const auto look = [&] {
        return std::stoi(t.store().GetOneListInfoByJID("dorva_5_p_1").mLook.value_or("0"));
    };
    const int before = look();
    t.rig.receive(roomMessage("dorva_5_p_1", kPeer, "p4", "交换机到货了吗？"));
    EXPECT_TRUE(t.stored("p4"));
    EXPECT_EQ(t.store().GetOneListInfoByJID("dorva_5_p_1").mMessage.value_or(""),
              "交换机到货了吗？");
    EXPECT_EQ(look(), before + 1);
}

// What is set aside is bounded: the oldest goes, to come with the room's
// history at the next entry.
TEST_F(RoomReceptionTest, SetAsideWordsAreBounded) {
    const std::size_t n = RoomReception::kSetAsideLimit + 3;
    for (std::size_t i = 0; i < n; ++i)
        t.rig.receive(
            roomMessage("dorva_1_x_y", kPeer, "b" + std::to_string(i),
                        kExt + "|||type=1001|||subtype=1|||bizid=88|||text=" + std::to_string(i)));
    t.rig.receive(
        roomMessage("dorva_1_x_y", "900", "b-notice",
                    kExt + "|||type=1001|||subtype=51|||bizid=88|||state=1|||message=已派单"));
    EXPECT_FALSE(t.stored("b0"));
    EXPECT_FALSE(t.store().isHaveIDInTable5("b0"));
    EXPECT_TRUE(t.stored("b3"));
    EXPECT_TRUE(t.stored("b" + std::to_string(n - 1)));
    t.rig.receive(roomMessage("dorva_1_x_y", kPeer, "b0",
                              kExt + "|||type=1001|||subtype=1|||bizid=88|||text=0"));
    EXPECT_TRUE(t.stored("b0"));
}

TEST_F(RoomReceptionTest, RoomsOfOthersAreDroppedWithoutARecord) {
    // Listed rooms, each of whose ids names someone else's.
    for (const char* room : {"lobby", "dorva_0_42", "dorva_1_13900000002_0_9"})
        t.addMember(room, kMe);
    t.rig.receive(roomMessage("lobby", kPeer, "x1", "no parts"));
    t.rig.receive(roomMessage("dorva_0_42", kPeer, "x2", "not my room"));
    t.rig.receive(roomMessage("dorva_1_13900000002_0_9", kPeer, "x3", "someone else's"));
    for (const char* id : {"x1", "x2", "x3"}) {
        EXPECT_FALSE(t.stored(id)) << id;
        EXPECT_FALSE(t.store().isHaveIDInTable5(id)) << id;
    }
    t.store().updateMemberRole(std::string("owner"), std::string("dorva_0_42"), std::string(kMe));
    t.rig.receive(roomMessage("dorva_0_42", kPeer, "x2", "now it is mine"));
    EXPECT_TRUE(t.stored("x2"));
}

TEST_F(RoomReceptionTest, ARoomTheUserNeverEnteredNorIsListedInStoresNothing) {
    // Anyone may make a room and name the user a member; the server then
    // hands the user what is said there.
    t.rig.receive(roomMessage("peer_room", kPeer, "p1", "hello stranger"));
    EXPECT_FALSE(t.stored("p1"));
    EXPECT_FALSE(t.store().isHaveIDInTable5("p1"));
    EXPECT_TRUE(t.rig.posted("ListNewMessage").empty());
    EXPECT_TRUE(t.store().getAllJidForTable1().empty());

    // Entered by this app: the user's.
    t.extensions->roomOperations().joinRoom("peer_room");
    t.rig.receive(roomMessage("peer_room", kPeer, "p2", "hello member"));
    EXPECT_TRUE(t.stored("p2"));
    // Left: no longer.
    t.extensions->roomOperations().leaveRoom("peer_room");
    t.rig.receive(roomMessage("peer_room", kPeer, "p3", "after leaving"));
    EXPECT_FALSE(t.stored("p3"));
}

TEST_F(RoomReceptionTest, ARoomOfAnotherHostIsNotARoomOfOurs) {
    Element m = roomMessage("team_1", kPeer, "h1", "from elsewhere");
    m.setAttr("from", "team_1@conference.evil.example/" + kPeer + "_x");
    t.rig.receive(m);
    m.setAttr("id", "h2").setAttr("from", kPeer + "@kovara.local/team_1");
    t.rig.receive(m);
    EXPECT_FALSE(t.stored("h1"));
    EXPECT_FALSE(t.stored("h2"));
}

TEST_F(RoomReceptionTest, AWorkItemStepCountsOnlyFromTheSystemAccountsNick) {
    t.addMember("dorva_1_13800000001_666", kMe);
    const std::string closing =
        kExt + "|||type=1001|||subtype=51|||bizid=666|||state=3|||message=已结案";
    struct Case {
        std::string member, id, body;
        bool stored;
    } cases[] = {
        // The operator opens the question in its room.
        {"900", "w0", kExt + "|||type=1001|||subtype=51|||bizid=666|||state=2|||message=已派单",
         true},
        {kPeer, "w1", closing, false},
        {kPeer, "w2", kExt + "|||type=1002|||subtype=2|||message=m|||state=3|||bizid=S", false},
        {kPeer, "w3", kExt + "|||type=1003|||subtype=52|||message=m|||state=2|||bizid=E", false},
        {kPeer, "w4", kExt + "|||type=1006|||subtype=1|||message=m|||state=10|||cid=P", false},
        // A member's own question text is the member's to say.
        {kPeer, "w5", kExt + "|||type=1001|||subtype=1|||bizid=666|||text=你好", true},
        {"900", "w6", closing, true},
    };
    for (const auto& c : cases) {
        // The nick "900_sys" names the system account; only the server may use it.
        Element m("message");
        m.setAttr("type", "groupchat")
            .setAttr("from", "dorva_1_13800000001_666@" + std::string(kConference) + "/" +
                                 c.member + "_sys")
            .setAttr("id", c.id);
        m.addChild(Element("body").setText(c.body));
        m.addChild(Element("delay", "urn:xmpp:delay")
                       .setAttr("from", "dorva_1_13800000001_666@" + std::string(kConference))
                       .setAttr("stamp", "2026-01-05 17:30:00"));
        t.rig.receive(m);
        EXPECT_EQ(t.stored(c.id), c.stored) << c.id;
        if (c.id == "w5") {
            // The member's forged step left the question as it was.
            EXPECT_NE(
                t.store().GetOneQueListInfoByJID("dorva_1_13800000001_666").mQueState.value_or(""),
                "3");
        }
    }
}

TEST_F(RoomReceptionTest, AnEndedExpertGroupShowsNothingSaidAfterItsEnd) {
    const std::string group = "dv_2_13800000001_0_7";
    t.addMember(group, kMe);
    t.rig.receive(roomMessage(group, kPeer, "e1", "before the end"));
    ASSERT_TRUE(t.stored("e1"));
    t.rig.receive(
        roomMessage(group, "900", "e-end",
                    kExt + "|||type=1003|||subtype=52|||bizid=" + group +
                        "|||state=1|||optime=1|||operatetype=2|||message=专家讨论组已结束"));
    ASSERT_TRUE(t.stored("e-end"));
    t.rig.receive(roomMessage(group, kPeer, "e2", "after the end"));
    t.rig.receive(roomMessage(group, kMe, "e3", "mine after the end, from my other phone"));
    EXPECT_FALSE(t.stored("e2"));
    EXPECT_FALSE(t.stored("e3"));
    EXPECT_TRUE(t.stored("e1"));
}

TEST_F(RoomReceptionTest, ASubjectOfARoomNotTheUsersRenamesNothing) {
    Element m("message");
    m.setAttr("type", "groupchat").setAttr("from", "peer_room@conference.kovara.local/x_y");
    m.addChild(Element("subject").setText("假的"));
    t.rig.receive(m);
    EXPECT_TRUE(t.services->log().subjects.empty());
}

TEST_F(RoomReceptionTest, ASubjectRenamesTheRoomBeforeTheAt) {
    Element m("message");
    m.setAttr("type", "groupchat").setAttr("from", "team_1@conference.kovara.local/anyone_x");
    m.addChild(Element("subject").setText("周会"));
    t.rig.receive(m);
    const auto subjects = t.services->log().subjects;
    ASSERT_EQ(subjects.size(), 1u);
    EXPECT_EQ(subjects[0], std::make_pair(std::string("周会"), std::string("team_1")));
}

}  // namespace
}  // namespace messaging::rooms
