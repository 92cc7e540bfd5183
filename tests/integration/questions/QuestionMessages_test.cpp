// Question messages and business flows against the local stack's Prosody:
// an engine with the app's extensions signs in, and question messages of
// every kind reach it one-to-one from a bare client, through a real room from
// a member, and from the system account "900" speaking in a room (injected
// through the admin API); business flows of the system account land in their
// rooms' rows and business items and are announced.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "messaging/business/BusinessFlowMessages.h"
#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/system/testing/FakeSystemServices.h"
#include "messaging/testing/EngineRig.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/questions/AppExtensionsRig.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/XmppTestClient.h"

namespace integration {
namespace {

using namespace std::chrono_literals;
using foundation::Json;
using foundation::RunLoop;
using messaging::testing::EngineRig;

const std::string kQ = "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1001";
const std::string kExt = "m1_extend_msg@@@kovara-vesko@@@v1.0";
const std::string kDevice = "<x xmlns='jabber:x:vesko_devicetype' value='1'/>";

// Question bodies of every subtype, as the chat screens and the server write them.
struct Kind {
    std::string subtype;
    std::string fields;
    std::string shows;  // what its row shows, in its text or its first file column
};
std::vector<Kind> everyKind(const std::string& bizid) {
    const std::string q = "|||bizid=" + bizid;
    return {
        {"1", "|||subtype=1" + q + "|||text=请帮忙看看", "请帮忙看看"},
        {"2", "|||subtype=2" + q + "|||name=e01.gif|||desc=[笑]", "e01.gif"},
        {"3",
         "|||subtype=3" + q +
             "|||fileid=group1/M00/00/01/big.jpg|||smallfileid=group1/M00/00/01/small.jpg"
             "|||filename=iphone_image_file|||filesize=9|||filetype=pic",
         "/00/01/big.jpg"},
        {"4",
         "|||subtype=4" + q +
             "|||fileid=group1/M00/00/03/a.caf|||filename=iphone_recorder_file"
             "|||filesize=2012|||filetype=call",
         "/00/03/a.caf"},
        {"5",
         "|||subtype=5" + q +
             "|||fileid=group1/M00/00/02/v.mp4|||smallfileid=group1/M00/00/02/t.jpg"
             "|||filename=v.mp4|||filesize=4096|||filetype=video",
         "/00/02/v.mp4"},
        {"6", "|||type=1001|||subtype=6" + q + "|||coor=bd09ll|||long=116.3|||lat=39.9|||loc=北京",
         "bd09ll"},
        {"7", "|||subtype=7" + q, "model_1"},
        {"8", "|||subtype=8" + q + "|||url=group1/M00/00/04/d.pdf|||size=3|||name=d.pdf",
         "/00/04/d.pdf"},
        {"51", "|||subtype=51" + q + "|||state=2|||sid=13500000005|||message=专家已接单",
         "model_1"},
    };
}

// An engine with the app's extensions, signed in to the stack as a fresh account.
class Terminal {
  public:
    Terminal() : user_(newUser("1397100")), terminal_(user_), rig_(terminal_.rig()) {
        EXPECT_TRUE(AdminApi(stack()).createUser(user_, passwordOf(user_)).isOk());
        signInOnStack(rig_.services(), user_);
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, messaging::business::kApplyForToEndItem,
            [this](const foundation::Notification& n) {
                std::lock_guard lock(mutex_);
                applied_.push_back(n.userInfo);
            });
    }
    ~Terminal() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

    bool signIn() {
        rig_.engine().xmppInit();
        return waitUntil([&] { return rig_.engine().isXmppStatus() == 3; });
    }
    bool waitForRow(const std::string& id) {
        return waitUntil(
            [&] { return rig_.store().GetOneMessageInfoByID(id).mStyle.value_or("0") != "0"; });
    }
    // Whether ListNewMessage went out for the conversation, or (for a burst,
    // which the list throttle folds into one post) without an object.
    bool waitForAnnouncement(const std::string& mode, const std::string& jid) {
        return waitUntil([&] {
            for (const auto& p : rig_.posted("ListNewMessage")) {
                if (p.object == Json::array({mode, jid}) || p.object.is_null())
                    return true;
            }
            return false;
        });
    }
    // The operator's room list names the user a member of `room`.
    void listRoom(const std::string& room) {
        rig_.store().insertNewMember(room, std::string("member"), user_, std::string("member"));
    }
    std::vector<Json> applied() {
        std::lock_guard lock(mutex_);
        return applied_;
    }

    const std::string& user() const { return user_; }
    EngineRig& rig() { return rig_; }
    IMDBAction& store() { return rig_.store(); }
    messaging::AppEngineExtensions& extensions() { return terminal_.extensions(); }

  private:
    std::string user_;
    AppExtensionsRig terminal_;
    EngineRig& rig_;
    std::mutex mutex_;
    std::vector<Json> applied_;
};

// The question columns and the columns that tell the kind apart.
struct Stored {
    std::string style, fromSide, phone, room, bizid, state, big, message;
};
Stored storedOf(IMDBAction& store, const std::string& id) {
    Stored s;
    store.dbQueue().inDatabase([&](store::Database& db) {
        db.query(
            "select Style, FromSide, PhoneJID, RoomJID, TDbizid, TDstate, BigImageOrRecordURL, "
            "Message from Message_Info_Table where MessageID=?;",
            {id}, [&](const store::Row& row) {
                s = {row.string(0), row.string(1), row.string(2), row.string(3),
                     row.string(4), row.string(5), row.string(6), row.string(7)};
                return false;
            });
    });
    return s;
}

std::string conversationState(IMDBAction& store, const std::string& jid, const std::string& bizid) {
    std::string state = "<none>";
    store.dbQueue().inDatabase([&](store::Database& db) {
        db.query("select TDstate from Message_List_Table where JID=? and TDbizid=?;", {jid, bizid},
                 [&](const store::Row& row) {
                     state = row.string(0);
                     return false;
                 });
    });
    return state;
}

// The system account speaks in a room: a groupchat stanza from its occupant
// address to the terminal (a room delivers to full addresses), stamped by the
// server as every live room message.
foundation::Status sendAs900InRoom(const std::string& room, const std::string& to,
                                   const std::string& id, const std::string& body) {
    return AdminApi(stack()).send({{"from", stack().roomJidOf(room) + "/900_system"},
                                   {"to", stack().jidOf(to) + "/ios_" + to},
                                   {"type", "groupchat"},
                                   {"id", id},
                                   {"body", body},
                                   {"xml", kDevice}});
}

TEST(QuestionMessagesIntegration, EveryKindArrivesOneToOneAsAQuestionRow) {
    Terminal me;
    ASSERT_TRUE(me.signIn());
    const std::string peer = newUser("1397100");
    ASSERT_TRUE(AdminApi(stack()).createUser(peer, passwordOf(peer)).isOk());
    XmppTestClient client(stack());
    ASSERT_TRUE(client.connect(peer, passwordOf(peer), "android").isOk());

    int n = 0;
    for (const auto& kind : everyKind("Q-chat")) {
        const std::string id = "qc-" + std::to_string(n++);
        client.send("<message type='chat' to='" + stack().jidOf(me.user()) + "' id='" + id +
                    "'><body>" + xmlEscape(kQ + kind.fields) + "</body>" + kDevice + "</message>");
        if (kind.subtype == "51") {
            // A question's notice is the system account's, said in its room:
            // a person's is acknowledged and is no notice.
            ASSERT_TRUE(client
                            .waitFor([&](const Element& e) {
                                return e.attr("id") == id &&
                                       e.childText("body").starts_with(
                                           "server_feedback_client_msg");
                            })
                            .has_value());
            EXPECT_EQ(storedOf(me.store(), id).style, "");
            continue;
        }
        ASSERT_TRUE(me.waitForRow(id)) << kind.subtype;
        const Stored s = storedOf(me.store(), id);
        EXPECT_EQ(s.style, "1001");
        EXPECT_EQ(s.bizid, "Q-chat");
        EXPECT_EQ(s.room, "XMPP_MODE_IS_CHAT");
        EXPECT_EQ(s.fromSide, kind.subtype == "51" ? "5001" : "2");
        EXPECT_EQ(s.phone, peer);
        EXPECT_TRUE(s.big == kind.shows || s.message == kind.shows) << kind.subtype;
        // Each is acknowledged to its writer.
        EXPECT_TRUE(client
                        .waitFor([&](const Element& e) {
                            return e.attr("id") == id &&
                                   e.childText("body").starts_with("server_feedback_client_msg");
                        })
                        .has_value())
            << kind.subtype;
    }
    EXPECT_TRUE(me.waitForAnnouncement("chat", peer));
}

TEST(QuestionMessagesIntegration, EveryKindArrivesThroughARealRoom) {
    Terminal me;
    ASSERT_TRUE(me.signIn());
    const std::string member = newUser("1397100");
    ASSERT_TRUE(AdminApi(stack()).createUser(member, passwordOf(member)).isOk());
    XmppTestClient client(stack());
    ASSERT_TRUE(client.connect(member, passwordOf(member), "android").isOk());

    // The member opens the room (an instant room), then the engine joins it.
    const std::string room = "qroom_" + member;
    const std::string roomJid = stack().roomJidOf(room);
    client.send("<presence to='" + roomJid + "/" + member +
                "_android'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_TRUE(client
                    .waitFor([&](const Element& e) {
                        return e.name == "presence" && e.attr("from").starts_with(roomJid);
                    })
                    .has_value());
    client.send("<iq type='set' id='instant' to='" + roomJid +
                "'><query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
                "type='submit'/></query></iq>");
    ASSERT_TRUE(
        client.waitFor([](const Element& e) { return e.attr("id") == "instant"; }).has_value());
    me.extensions().roomOperations().joinRoom(room);
    ASSERT_TRUE(client
                    .waitFor([&](const Element& e) {
                        return e.name == "presence" &&
                               e.attr("from").starts_with(roomJid + "/" + me.user());
                    })
                    .has_value());

    // The operator opens the question in its room; a member's messages are
    // messages of a question the room holds.
    ASSERT_TRUE(sendAs900InRoom(room, me.user(), "qr-open",
                                kQ + "|||subtype=51|||bizid=Q-room|||state=1|||message=已提交")
                    .isOk());
    ASSERT_TRUE(me.waitForRow("qr-open"));

    int n = 0;
    std::string memberNotice;
    for (const auto& kind : everyKind("Q-room")) {
        const std::string id = "qr-" + std::to_string(n++);
        client.send("<message type='groupchat' to='" + roomJid + "' id='" + id + "'><body>" +
                    xmlEscape(kQ + kind.fields) + "</body>" + kDevice + "</message>");
        if (kind.subtype == "51") {
            memberNotice = id;  // a member's notice: judged after the next row
            continue;
        }
        ASSERT_TRUE(me.waitForRow(id)) << kind.subtype;
        const Stored s = storedOf(me.store(), id);
        EXPECT_EQ(s.style, "1001");
        EXPECT_EQ(s.room, room);
        EXPECT_EQ(s.phone, member);
        EXPECT_EQ(s.bizid, "Q-room");
        EXPECT_TRUE(s.big == kind.shows || s.message == kind.shows) << kind.subtype;
    }
    // A question's notice counts only from the system account's nick: the
    // member's moved nothing.
    ASSERT_FALSE(memberNotice.empty());
    EXPECT_EQ(storedOf(me.store(), memberNotice).style, "");
    EXPECT_EQ(conversationState(me.store(), room, "Q-room"), "1");
    // Nor does a member's message name a question the room does not hold.
    const std::string invented = "qr-invented";
    client.send("<message type='groupchat' to='" + roomJid + "' id='" + invented + "'><body>" +
                xmlEscape(kQ + "|||subtype=1|||bizid=Q-none|||qno=TD-X|||state=3|||text=x") +
                "</body>" + kDevice + "</message>");
    const std::string after = "qr-after";
    client.send("<message type='groupchat' to='" + roomJid + "' id='" + after + "'><body>" +
                xmlEscape(kQ + "|||subtype=1|||bizid=Q-room|||text=后") + "</body>" + kDevice +
                "</message>");
    ASSERT_TRUE(me.waitForRow(after));
    EXPECT_EQ(storedOf(me.store(), invented).style, "");
    EXPECT_EQ(conversationState(me.store(), room, "Q-none"), "<none>");
    EXPECT_TRUE(me.waitForAnnouncement("room", room));
}

TEST(QuestionMessagesIntegration, TheSystemAccountsQuestionNoticesSpeakForTheNamedPerson) {
    Terminal me;
    ASSERT_TRUE(me.signIn());
    const std::string room = "qsys_" + me.user();
    me.listRoom(room);
    int n = 0;
    for (const auto& kind : everyKind("Q-900")) {
        const std::string id = "qs-" + std::to_string(n++);
        ASSERT_TRUE(sendAs900InRoom(room, me.user(), id, kQ + kind.fields).isOk());
        ASSERT_TRUE(me.waitForRow(id)) << kind.subtype;
        const Stored s = storedOf(me.store(), id);
        EXPECT_EQ(s.style, "1001");
        EXPECT_EQ(s.room, room);
        EXPECT_EQ(s.bizid, "Q-900");
        // A notice of the system account is kept under the person its sid names.
        EXPECT_EQ(s.phone, kind.subtype == "51" ? "13500000005" : "900") << kind.subtype;
    }
    // A closing notice changes the question's state and stores an empty one.
    ASSERT_TRUE(
        sendAs900InRoom(room, me.user(), "qs-close",
                        kQ + "|||subtype=51|||bizid=Q-900|||state=100|||sid=1|||message=已关闭")
            .isOk());
    ASSERT_TRUE(me.waitForRow("qs-close"));
    EXPECT_EQ(storedOf(me.store(), "qs-close").state, "");
    EXPECT_EQ(conversationState(me.store(), room, "Q-900"), "100");

    // One-to-one, the system account's type 1001 is a red packet, never a question.
    ASSERT_TRUE(AdminApi(stack())
                    .send({{"from", stack().jidOf("900")},
                           {"to", stack().jidOf(me.user())},
                           {"type", "chat"},
                           {"id", "qs-chat"},
                           {"body", kQ + "|||subtype=1|||bizid=Q-900|||text=x"}})
                    .isOk());
    // A hidden state stores nothing; what follows it still arrives.
    ASSERT_TRUE(sendAs900InRoom(room, me.user(), "qs-hidden",
                                kQ + "|||subtype=1|||bizid=Q-900|||state=91|||text=x")
                    .isOk());
    ASSERT_TRUE(sendAs900InRoom(room, me.user(), "qs-after",
                                kQ + "|||subtype=1|||bizid=Q-900|||state=2|||text=y")
                    .isOk());
    ASSERT_TRUE(me.waitForRow("qs-after"));
    EXPECT_EQ(storedOf(me.store(), "qs-hidden").style, "");
    EXPECT_EQ(storedOf(me.store(), "qs-chat").style, "");
}

TEST(QuestionMessagesIntegration, BusinessFlowsOfTheSystemAccountAreStoredAndAnnounced) {
    Terminal me;
    ASSERT_TRUE(me.signIn());
    const std::string shortProcess = "dorva_0_sp_" + me.user();
    const std::string expertGroup = "dorva_3_eg_" + me.user();
    const std::string project = "dorva_5_pj_" + me.user();
    const std::string opportunity = "dorva_7_bo_" + me.user();
    struct Flow {
        std::string room, id, body, style, fromSide, itemKey;
    };
    const Flow flows[] = {
        {shortProcess, "bf-1002",
         kExt + "|||type=1002|||subtype=2|||message=流程已提交|||state=1|||dcname=采购"
                "|||bizid=SP1|||dno=D1|||optime=10|||operatetype=3",
         "1002", "5001", "SP1"},
        {expertGroup, "bf-1003",
         kExt + "|||type=1003|||subtype=52|||message=专家组成立|||state=2|||bizid=EG1|||optime=10",
         "1003", "10035001", "EG1"},
        {project, "bf-1006",
         kExt + "|||type=1006|||subtype=1|||message=阶段完成|||state=10|||cid=PJ1|||bizid=B"
                "|||optime=10",
         "1006", "5001", "PJ1"},
        {opportunity, "bf-1006b",
         kExt + "|||type=1006|||subtype=3|||message=商机已创建|||state=1|||business_id=BO1"
                "|||business_title=新商机|||optime=10",
         "1006", "5001", "BO1"},
    };
    for (const auto& flow : flows) {
        me.listRoom(flow.room);
        me.rig().clearPosted();
        ASSERT_TRUE(sendAs900InRoom(flow.room, me.user(), flow.id, flow.body).isOk());
        ASSERT_TRUE(me.waitForRow(flow.id)) << flow.style;
        const Stored s = storedOf(me.store(), flow.id);
        EXPECT_EQ(s.style, flow.style);
        EXPECT_EQ(s.fromSide, flow.fromSide);
        EXPECT_EQ(s.room, flow.room);
        EXPECT_EQ(s.phone, "900");
        // The item follows the row in a transaction of its own.
        EXPECT_TRUE(waitUntil([&] {
            std::int64_t items = 0;
            me.store().dbQueue().inDatabase([&](store::Database& db) {
                items = db.queryInt(
                              "select count(*) from Message_Business_Table where JID=? "
                              "and TDbizid=?;",
                              {flow.room, flow.itemKey})
                            .value_or(0);
            });
            return items == 1;
        })) << flow.style;
        EXPECT_TRUE(me.waitForAnnouncement("room", flow.room)) << flow.style;
    }
    // The project step told the item's screens.
    ASSERT_EQ(me.applied().size(), 1u);
    EXPECT_EQ(me.applied()[0], (Json{{"circleId", "PJ1"}, {"state", "10"}, {"sybtype", "1"}}));
    // Each counted once for its room.
    for (const auto& flow : flows)
        EXPECT_EQ(me.store().GetOneListInfoByJID(flow.room).mLook.value_or("0"), "1") << flow.room;
}

}  // namespace
}  // namespace integration
