#include "messaging/business/BusinessFlowMessages.h"

#include <gtest/gtest.h>

#include "messaging/questions/testing/QuestionRig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"

namespace messaging::business {
namespace {

using foundation::Json;
using messaging::questions::testing::countRows;
using messaging::questions::testing::kExtendMarker;
using messaging::questions::testing::roomStanza;
using messaging::questions::testing::selectRow;
using messaging::questions::testing::ThemeExtensions;
using messaging::testing::EngineRig;
using messaging::testing::FakeEngineServices;

const std::string kMe = "13800000001";
const std::string kMember = "13900000002";
const std::string kRoom = "dorva_0_p1";
const std::string kHeight = "61.500000";

using Strings = std::vector<std::string>;

enum class Receiver { k1002, k1003, k1006, kOpportunity };

class BusinessFlowMessagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rig.hasStore());
        themes->center.addObserver(this, kApplyForToEndItem,
                                   [this](const foundation::Notification& n) {
                                       EXPECT_TRUE(rig.engine().xmppQueue()->isCurrent());
                                       applied.push_back(n.userInfo);
                                   });
    }
    void TearDown() override { themes->center.removeObserver(this); }

    void receive(Receiver receiver, const std::string& id, const std::string& fields,
                 const std::string& room = kRoom, const std::string& member = kMember,
                 bool read = false) {
        const std::string type = receiver == Receiver::k1002   ? "1002"
                                 : receiver == Receiver::k1003 ? "1003"
                                                               : "1006";
        const std::string body = kExtendMarker + "|||type=" + type + fields;
        auto stanza = roomStanza(room, member, id, body, kMe);
        if (read)
            stanza.addChild(xmpp::Element("x", "jabber:x:vesko_read").setAttr("value", "1"));
        auto& flows = themes->business;
        rig.engine().xmppQueue()->sync([&] {
            switch (receiver) {
                case Receiver::k1002:
                    flows.receiveTDExpand1002Message(stanza, "room", room, member, id, body);
                    break;
                case Receiver::k1003:
                    flows.receiveTDExpand1003Message(stanza, "room", room, member, id, body);
                    break;
                case Receiver::k1006:
                    flows.receiveTDExpand1006Message(stanza, "room", room, member, id, body);
                    break;
                case Receiver::kOpportunity:
                    flows.receiveTDExpand1006andGroupDorva7Message(stanza, "room", room, member, id,
                                                                   body);
                    break;
            }
        });
    }
    // Message, MessageStatus, Style, FromSide, PhoneJID, BigImageOrRecordURL,
    // SmallImageURL, BigImaggOrRecordName, SmallImageNameOrRecordTime.
    Strings rowOf(const std::string& id) {
        return selectRow(rig.store(),
                         "select Message, MessageStatus, Style, FromSide, PhoneJID, "
                         "BigImageOrRecordURL, SmallImageURL, BigImaggOrRecordName, "
                         "SmallImageNameOrRecordTime from Message_Info_Table where MessageID=?;",
                         {id});
    }
    // Every column of the business item after its id.
    Strings itemOf(const std::string& room, const std::string& bizid) {
        return selectRow(rig.store(),
                         "select Mode, JID, Title, Subtitle, Date, Style, TDbizid, TDsubtype, "
                         "TDqno, TDqcname, TDstate, TDsid, TDsname, TDstype, TDoperator, "
                         "TDoptime, TDmessageBG, TDscene, TDloction, TDtest1, TDtest2 from "
                         "Message_Business_Table where JID=? and TDbizid=?;",
                         {room, bizid});
    }
    std::int64_t items() {
        return countRows(rig.store(), "select count(*) from Message_Business_Table;");
    }
    std::int64_t messages() {
        return countRows(rig.store(), "select count(*) from Message_Info_Table;");
    }
    std::string lookOf(const std::string& room) {
        return rig.store().GetOneListInfoByJID(room).mLook.value_or("-");
    }
    bool alerted() { return !rig.sounds().sounds().empty(); }

    foundation::ScopedVirtualClock clock;
    foundation::ScopedLocalTimeZone zone{"Asia/Shanghai"};
    std::shared_ptr<ThemeExtensions> themes = std::make_shared<ThemeExtensions>();
    EngineRig rig{kMe, themes};
    std::vector<Json> applied;
};

TEST_F(BusinessFlowMessagesTest, EachFlowBecomesItsRowAndItsBadge) {
    struct Case {
        Receiver receiver;
        std::string fields;
        Strings row;
    };
    const Case cases[] = {
        {Receiver::k1002,
         "|||subtype=2|||message=流程已提交|||state=1|||bizid=B1|||optime=5",
         {"流程已提交", "kovara", "1002", "5001", kMember, "2", kHeight, "kovara", "kovara"}},
        {Receiver::k1003,
         "|||subtype=51|||message=专家组讨论|||state=2|||bizid=E1",
         {"专家组讨论", "kovara", "1003", "10035001", kMember, "51", kHeight, "kovara", "kovara"}},
        // A project step in a notice state is drawn centred, with a height.
        {Receiver::k1006,
         "|||subtype=1|||message=阶段完成|||state=10|||cid=C1",
         {"阶段完成", "2", "1006", "5001", kMember, "kovara", kHeight, "kovara", "kovara"}},
        // So are the server's word that the project was closed or has ended.
        {Receiver::k1006,
         "|||subtype=1|||message=已结项，请评价|||state=1|||cid=C1",
         {"已结项，请评价", "2", "1006", "5001", kMember, "kovara", kHeight, "kovara", "kovara"}},
        {Receiver::k1006,
         "|||subtype=1|||message=项目结束|||state=2|||cid=C1",
         {"项目结束", "2", "1006", "5001", kMember, "kovara", kHeight, "kovara", "kovara"}},
        // In any other state as the writer's card.
        {Receiver::k1006,
         "|||subtype=1|||message=阶段更新|||state=5|||cid=C1",
         {"阶段更新", "2", "1006", "2", kMember, "kovara", "kovara", "kovara", "kovara"}},
        {Receiver::kOpportunity,
         "|||subtype=3|||message=商机已创建|||state=1|||business_id=S1",
         {"商机已创建", "kovara", "1006", "5001", kMember, "3", kHeight, "kovara", "kovara"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "f" + std::to_string(n++);
        const auto badgesBefore = rig.services().badges().size();
        receive(c.receiver, id, c.fields);
        EXPECT_EQ(rowOf(id), c.row) << c.fields;
        const auto badges = rig.services().badges();
        ASSERT_EQ(badges.size(), badgesBefore + 1) << c.fields;
        EXPECT_EQ(badges.back(), (FakeEngineServices::Badge{"add", 1, kRoom}));
    }
    EXPECT_TRUE(alerted());
}

TEST_F(BusinessFlowMessagesTest, BusinessItemsTakeTheirFieldsByFamily) {
    receive(Receiver::k1002, "i1",
            "|||subtype=2|||message=m|||state=1|||dcname=DC|||bizid=B1|||dno=D1|||sid=S"
            "|||sname=SN|||stype=ST|||operator=OP|||optime=100|||chiefexpert=CE|||operatetype=3");
    EXPECT_EQ(itemOf(kRoom, "B1"), (Strings{"room", kRoom, "",   "m",  "2026-01-05 17:30:00",
                                            "1002", "B1",  "2",  "D1", "DC",
                                            "1",    "S",   "SN", "ST", "OP",
                                            "100",  "CE",  "3",  "",   "",
                                            ""}));

    // Expert groups keep an item for subtype 52 only.
    receive(Receiver::k1003, "i2",
            "|||subtype=51|||message=m|||state=2|||bizid=E1|||optime=1|||chiefexpert=CE");
    EXPECT_TRUE(itemOf(kRoom, "E1").empty());
    receive(Receiver::k1003, "i3",
            "|||subtype=52|||message=m|||state=2|||bizid=E1|||optime=1|||chiefexpert=CE");
    EXPECT_EQ(itemOf(kRoom, "E1"), (Strings{"room", kRoom, "",   "m", "2026-01-05 17:30:00",
                                            "1003", "E1",  "52", "",  "",
                                            "2",    "",    "",   "",  "",
                                            "1",    "CE",  "",   "",  "",
                                            ""}));

    // A project task names its circle "groupid", a stage "cid".
    receive(Receiver::k1006, "i4",
            "|||subtype=6|||message=任务|||task_status=5|||groupid=G1|||task_id=T1"
            "|||circle_name=CN|||finish_time=F|||from_phone_no=P|||appendix_names=A"
            "|||operator=OP|||optime=7|||deadline=DL|||deal_names=DN|||cid=NOT");
    EXPECT_EQ(itemOf(kRoom, "G1"), (Strings{"room", kRoom, kMember, "任务", "2026-01-05 17:30:00",
                                            "1006", "G1",  "6",     "T1",   "CN",
                                            "5",    "F",   "P",     "A",    "OP",
                                            "7",    "DL",  "DN",    "",     "",
                                            ""}));
    receive(Receiver::k1006, "i5",
            "|||subtype=1|||message=阶段|||state=5|||cid=C1|||bizid=BZ|||cname=CN2"
            "|||task_cr_time=CR|||from_phone_no=P|||task_code=TC|||operator=OP|||optime=8"
            "|||deadline=DL|||processor=PR|||groupid=NOT");
    EXPECT_EQ(itemOf(kRoom, "C1"), (Strings{"room", kRoom, kMember, "阶段", "2026-01-05 17:30:00",
                                            "1006", "C1",  "1",     "BZ",   "CN2",
                                            "5",    "CR",  "P",     "TC",   "OP",
                                            "8",    "DL",  "PR",    "",     "",
                                            ""}));
    // The project row keeps "optime" as sid and the task's time as optime.
    EXPECT_EQ(selectRow(rig.store(),
                        "select TDbizid, TDqno, TDsid, TDoptime, TDmessageBG, TDscene from "
                        "Message_Info_Table where MessageID='i4';"),
              (Strings{"G1", "T1", "7", "F", "DL", "DN"}));

    receive(Receiver::kOpportunity, "i6",
            "|||subtype=3|||message=m|||state=1|||business_title=BT|||business_id=S1"
            "|||business_no=BN|||sj_name=SJ|||cr_phone=CP|||cr_name=CRN|||groupid=G"
            "|||operator=OP|||optime=9|||current_handler=CH",
            "dorva_7_x1");
    EXPECT_EQ(itemOf("dorva_7_x1", "S1"),
              (Strings{"room", "dorva_7_x1", "BT",  "m",  "2026-01-05 17:30:00",
                       "1006", "S1",         "3",   "BN", "SJ",
                       "1",    "CP",         "CRN", "G",  "OP",
                       "9",    "",           "CH",  "",   "",
                       ""}));
}

TEST_F(BusinessFlowMessagesTest, ClosingStatesClearTheRoomsUnreadCount) {
    struct Case {
        Receiver receiver;
        std::string open, close;
    };
    const Case cases[] = {
        {Receiver::k1002, "|||subtype=1|||message=a|||state=1|||bizid=B1",
         "|||subtype=1|||message=done|||state=3|||bizid=B1"},
        {Receiver::k1002, "|||subtype=1|||message=a|||state=1|||bizid=B1",
         "|||subtype=1|||message=done|||state=4|||bizid=B1"},
        {Receiver::k1003, "|||subtype=52|||message=a|||state=2|||bizid=E1",
         "|||subtype=52|||message=done|||state=1|||bizid=E1"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string room = "dorva_0_c" + std::to_string(n);
        receive(c.receiver, "o" + std::to_string(n), c.open, room);
        receive(c.receiver, "p" + std::to_string(n), c.open, room);
        ASSERT_EQ(lookOf(room), "2");
        const auto sounds = rig.sounds().sounds().size();
        receive(c.receiver, "c" + std::to_string(n), c.close, room);
        EXPECT_EQ(lookOf(room), "0") << c.close;
        EXPECT_EQ(rig.services().badges().back(), (FakeEngineServices::Badge{"reduce", 2, room}));
        EXPECT_EQ(rig.sounds().sounds().size(), sounds);
        ++n;
    }
}

TEST_F(BusinessFlowMessagesTest, ProjectStepsAnnounceTheirEndUnlessHidden) {
    for (const std::string state : {"0", "2", "4"}) {
        if (state != "2")  // the project's end is never hidden (below)
            receive(Receiver::k1006, "h" + state,
                    "|||subtype=1|||message=m|||state=" + state + "|||cid=C1");
        receive(Receiver::k1006, "s" + state,
                "|||subtype=2|||message=m|||state=" + state + "|||cid=C1");
    }
    // A stage row without a stage.
    receive(Receiver::k1006, "t0", "|||subtype=6|||message=m|||task_status=0|||groupid=G1");
    EXPECT_EQ(messages(), 0);
    EXPECT_EQ(items(), 0);
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(rig.services().badges().empty());

    receive(Receiver::k1006, "a1", "|||subtype=1|||message=m|||state=5|||cid=C1");
    receive(Receiver::k1006, "a2", "|||subtype=6|||message=m|||task_status=12|||groupid=G1", kRoom,
            kMember, /*read=*/true);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0], (Json{{"circleId", "C1"}, {"state", "5"}, {"sybtype", "1"}}));
    EXPECT_EQ(applied[1], (Json{{"circleId", "G1"}, {"state", "12"}, {"sybtype", "6"}}));
    // The read step counted nothing.
    EXPECT_EQ(rig.services().badges().size(), 1u);
}

TEST_F(BusinessFlowMessagesTest, TheProjectsEndIsStoredAndAnnouncedToTheOpenRoom) {
    receive(Receiver::k1006, "e1", "|||subtype=1|||message=项目结束|||state=2|||cid=C1");
    EXPECT_EQ(messages(), 1);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], (Json{{"circleId", "C1"}, {"state", "2"}, {"sybtype", "1"}}));
    // A task step in state "2" stays hidden.
    receive(Receiver::k1006, "e2", "|||subtype=2|||message=m|||state=2|||cid=C1");
    EXPECT_EQ(messages(), 1);
}

// A stage row's state is the stage reached: "合同" (2) and "实施" (4) reach
// the room and its open screen like every other stage.
TEST_F(BusinessFlowMessagesTest, EveryStageOfTheProjectReachesTheRoom) {
    for (int stage = 1; stage <= 7; ++stage) {
        const std::string state = std::to_string(stage);
        receive(Receiver::k1006, "g" + state,
                "|||subtype=6|||message=项目进入阶段|||task_status=" + state + "|||groupid=G1|||task_id=T" + state);
        EXPECT_FALSE(rowOf("g" + state).empty()) << state;
        ASSERT_EQ(applied.size(), static_cast<std::size_t>(stage));
        EXPECT_EQ(applied.back(), (Json{{"circleId", "G1"}, {"state", state}, {"sybtype", "6"}}));
    }
    EXPECT_EQ(messages(), 7);
}

TEST_F(BusinessFlowMessagesTest, AProjectStepTheUserWroteBelongsToItsAddressee) {
    receive(Receiver::k1006, "w1", "|||subtype=1|||message=m|||state=5|||cid=C1", kRoom, kMe);
    const auto row = rowOf("w1");
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row[3], "1");
    EXPECT_EQ(row[4], kMe);  // the room stanza went to the user's own address
    EXPECT_TRUE(rig.services().badges().empty());
    EXPECT_FALSE(alerted());
}

// A full disk: no flow writes its item, tells the user of it or closes an
// item's screens for a message whose row could not be written; each is left
// to the server, and comes in whole once the store writes again.
TEST_F(BusinessFlowMessagesTest, AFlowTheStoreCannotWriteIsLeftToTheServer) {
    const std::vector<std::pair<Receiver, std::string>> flows = {
        {Receiver::k1002, "|||subtype=2|||message=流程已提交|||state=1|||bizid=B1"},
        {Receiver::k1003, "|||subtype=52|||message=专家组讨论|||state=2|||bizid=E1"},
        {Receiver::k1006, "|||subtype=1|||message=阶段完成|||state=10|||cid=C1"},
        {Receiver::kOpportunity, "|||subtype=3|||message=商机已创建|||state=1|||business_id=S1"},
    };
    rig.store().dbQueue().setWriteFault([] { return true; });
    int n = 0;
    for (const auto& [receiver, fields] : flows)
        receive(receiver, "full" + std::to_string(n++), fields);
    rig.store().dbQueue().setWriteFault(nullptr);
    EXPECT_EQ(messages(), 0);
    EXPECT_EQ(items(), 0);
    EXPECT_FALSE(alerted());
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(rig.engine().storageFailures(), flows.size());
    EXPECT_TRUE(rig.engine().isWaitingForStorage());

    n = 0;
    for (const auto& [receiver, fields] : flows)
        receive(receiver, "full" + std::to_string(n++), fields);
    EXPECT_EQ(messages(), static_cast<std::int64_t>(flows.size()));
    EXPECT_EQ(items(), static_cast<std::int64_t>(flows.size()));
}

TEST_F(BusinessFlowMessagesTest, BodiesOfAnotherKindAreRefused) {
    // A replay hands the receivers what it found; only their own type is theirs.
    const std::string wrong[] = {
        "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1001|||subtype=1|||bizid=B1|||message=x",
        "type=1002|||subtype=1|||message=x|||bizid=B1",
        "",
    };
    int n = 0;
    for (const auto& body : wrong) {
        const std::string id = "x" + std::to_string(n++);
        const auto stanza = roomStanza(kRoom, kMember, id, body, kMe);
        auto& flows = themes->business;
        rig.engine().xmppQueue()->sync([&] {
            flows.receiveTDExpand1002Message(stanza, "room", kRoom, kMember, id, body);
            flows.receiveTDExpand1003Message(stanza, "room", kRoom, kMember, id, body);
            flows.receiveTDExpand1006Message(stanza, "room", kRoom, kMember, id, body);
            flows.receiveTDExpand1006andGroupDorva7Message(stanza, "room", kRoom, kMember, id,
                                                           body);
        });
    }
    EXPECT_EQ(messages(), 0);
    EXPECT_EQ(items(), 0);
    EXPECT_TRUE(applied.empty());

    // Values are data, whatever they hold.
    receive(Receiver::k1002, "q1", "|||subtype=1|||message=');drop table x;--|||bizid=B'1");
    EXPECT_EQ(rowOf("q1")[0], "');drop table x;--");
    EXPECT_EQ(itemOf(kRoom, "B'1").size(), 21u);
}

}  // namespace
}  // namespace messaging::business
