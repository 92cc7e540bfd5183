#include "messaging/questions/QuestionMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "messaging/questions/testing/QuestionRig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"

namespace messaging::questions {
namespace {

using foundation::Json;
using messaging::questions::testing::chatStanza;
using messaging::questions::testing::countRows;
using messaging::questions::testing::kExtendMarker;
using messaging::questions::testing::roomStanza;
using messaging::questions::testing::selectRow;
using messaging::questions::testing::ThemeExtensions;
using messaging::testing::EngineRig;
using messaging::testing::FakeEngineServices;

const std::string kMe = "13800000001";
const std::string kPeer = "13900000002";
const std::string kRoom = "dorva_1q7";
const std::string kQ = kExtendMarker + "|||type=1001";

// The columns a question row is judged by.
struct QuestionRow {
    std::string message, status, style, fromSide, big, small, bigName, smallName;
    bool operator==(const QuestionRow&) const = default;
};
std::ostream& operator<<(std::ostream& out, const QuestionRow& r) {
    return out << r.message << "|" << r.status << "|" << r.style << "|" << r.fromSide << "|"
               << r.big << "|" << r.small << "|" << r.bigName << "|" << r.smallName;
}

class QuestionMessagesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(rig.hasStore()); }

    std::optional<QuestionRow> rowOf(const std::string& id) {
        const auto c = selectRow(rig.store(),
                                 "select Message, MessageStatus, Style, FromSide, "
                                 "BigImageOrRecordURL, SmallImageURL, BigImaggOrRecordName, "
                                 "SmallImageNameOrRecordTime from Message_Info_Table where "
                                 "MessageID=?;",
                                 {id});
        if (c.empty())
            return std::nullopt;
        return QuestionRow{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
    }
    // TDbizid, TDqcname, TDstate, TDsid, TDmessageBG, TDscene, TDloction,
    // TDtest1, TDtest2, PhoneJID, RoomJID, Mode of a message.
    std::vector<std::string> questionFieldsOf(const std::string& id) {
        return selectRow(rig.store(),
                         "select TDbizid, TDqcname, TDstate, TDsid, TDmessageBG, TDscene, "
                         "TDloction, TDtest1, TDtest2, PhoneJID, RoomJID, Mode from "
                         "Message_Info_Table where MessageID=?;",
                         {id});
    }
    // Look, TDstate and TDmessageBG of a conversation row.
    std::vector<std::string> conversation(const std::string& jid, const std::string& bizid) {
        return selectRow(rig.store(),
                         "select Look, TDstate, TDmessageBG from Message_List_Table where JID=? "
                         "and TDbizid=?;",
                         {jid, bizid});
    }
    std::int64_t messageCount() {
        return countRows(rig.store(), "select count(*) from Message_Info_Table;");
    }
    void receiveRoom(const std::string& id, const std::string& body,
                     const std::string& member = kPeer) {
        const auto stanza = roomStanza(kRoom, member, id, body, kMe);
        rig.engine().xmppQueue()->sync([&] {
            themes->questions.receiveTDExpand1001Message(stanza, "room", kRoom, member, id, body);
        });
    }
    // The operator's word in the room: its system account's nick.
    void operatorSays(const std::string& id, const std::string& body) {
        receiveRoom(id, body, "900");
    }
    // The room's conversation of a question, as the operator's first notice
    // left it, read.
    void openQuestion(const std::string& bizid) {
        ASSERT_EQ(rig.store().TDReceivedIMToDBandMode(
                      "room", kRoom, "900", "open-" + bizid, "已派单", "kovara",
                      std::string("2026-01-05 09:00:00"), "1001", "5001", "0", "kovara", "kovara",
                      "kovara", "kovara", "kovara",
                      {{"bizid", bizid}, {"subtype", "51"}, {"state", "2"}, {"qno", "TD1"}}),
                  0);
    }
    // The operator's notice with its delay stamp replaced, or without one
    // when `stamp` is empty (a live message).
    void receiveRoomAt(const std::string& id, const std::string& body, const std::string& stamp) {
        auto stanza = roomStanza(kRoom, "900", id, body, kMe);
        auto& children = stanza.children();
        std::erase_if(children, [](const xmpp::Element& c) { return c.name() == "delay"; });
        if (!stamp.empty())
            stanza.addChild(xmpp::Element("delay", "urn:xmpp:delay")
                                .setAttr("from", kRoom + "@conference.kovara.local")
                                .setAttr("stamp", stamp));
        rig.engine().xmppQueue()->sync([&] {
            themes->questions.receiveTDExpand1001Message(stanza, "room", kRoom, "900", id, body);
        });
    }
    bool alerted() { return !rig.sounds().sounds().empty(); }
    FakeEngineServices& services() { return rig.services(); }

    foundation::ScopedVirtualClock clock;
    foundation::ScopedLocalTimeZone zone{"Asia/Shanghai"};
    std::shared_ptr<ThemeExtensions> themes = std::make_shared<ThemeExtensions>();
    EngineRig rig{kMe, themes};
};

TEST_F(QuestionMessagesTest, EverySubtypeOfAChatBecomesItsQuestionRow) {
    struct Case {
        std::string fields;
        QuestionRow row;
        const char* download;  // folder of the fetch, or nothing
    };
    const std::string h = "61.500000";
    const Case cases[] = {
        {"|||subtype=1|||bizid=Q1|||text=请看 <附件>",
         {"请看 <附件>", "kovara", "1001", "2", "model_1", h, "kovara", "kovara"},
         nullptr},
        {"|||subtype=2|||bizid=Q1|||name=e01.gif|||desc=[笑]",
         {"", "model_1", "1001", "2", "e01.gif", "YES", "[笑]", "kovara"},
         nullptr},
        {"|||subtype=3|||bizid=Q1|||fileid=group1/M00/00/01/big.jpg|||smallfileid=group1/M00/00/"
         "01/small.jpg|||filename=iphone_image_file|||filesize=9|||filetype=pic",
         {"", "model_1", "1001", "2", "/00/01/big.jpg", "/00/01/small.jpg", "kovara", "kovara"},
         "images"},
        {"|||subtype=4|||bizid=Q1|||fileid=group1/M00/00/03/a.caf|||filename=r|||filesize=2012"
         "|||filetype=call",
         {"", "model_1", "1001", "2", "/00/03/a.caf", "NO", "kovara", "kovara"},
         "av"},
        // A voice id of 10 characters or fewer is kept and fetched whole.
        {"|||subtype=4|||bizid=Q1|||fileid=abc12.caf|||filetype=call",
         {"", "model_1", "1001", "2", "abc12.caf", "NO", "kovara", "kovara"},
         "av"},
        {"|||subtype=4|||bizid=Q1|||fileid=kovara|||filetype=call",
         {"", "model_1", "1001", "2", "url_error_20130206", "NO", "kovara", "kovara"},
         nullptr},
        {"|||subtype=5|||bizid=Q1|||fileid=group1/M00/00/02/v.mp4|||smallfileid=group1/M00/00/02/"
         "t.jpg|||filename=v.mp4|||filesize=4096|||filetype=video",
         {"", "model_1", "1001", "2", "/00/02/v.mp4", "/00/02/t.jpg", "4096", ""},
         "images"},
        {"|||type=1001|||subtype=6|||bizid=Q1|||coor=bd09ll|||long=116.3|||lat=39.9|||loc=北京"
         "|||subtype=9",
         {"", "model_1", "1001", "2", "bd09ll", "116.3", "39.9", "北京"},
         nullptr},
        {"|||subtype=7|||bizid=Q1",
         {"窗口抖动", "kovara", "1001", "2", "model_1", h, "kovara", "kovara"},
         nullptr},
        {"|||subtype=8|||bizid=Q1|||url=group1/M00/00/04/d.pdf|||size=3|||name=d.pdf",
         {"", "model_1", "1001", "2", "/00/04/d.pdf", "kovara", "3", "kovara"},
         "files"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "q" + std::to_string(n++);
        const std::string body = kQ + c.fields;
        const auto downloadsBefore = services().downloads().size();
        const auto badgesBefore = services().badges().size();
        rig.receive(chatStanza(kPeer, id, body, kMe));

        auto expected = c.row;
        if (expected.message.empty())
            expected.message = body;  // media rows keep the whole body
        EXPECT_EQ(rowOf(id), expected) << c.fields;
        const auto q = questionFieldsOf(id);
        ASSERT_EQ(q.size(), 12u) << c.fields;
        EXPECT_EQ(q[0], "Q1");
        EXPECT_EQ(q[9], kPeer);
        EXPECT_EQ(q[10], "XMPP_MODE_IS_CHAT");
        EXPECT_EQ(q[11], "chat");

        const auto badges = services().badges();
        ASSERT_EQ(badges.size(), badgesBefore + 1) << c.fields;
        EXPECT_EQ(badges.back(), (FakeEngineServices::Badge{"add", 1, kPeer}));
        const auto downloads = services().downloads();
        if (c.download) {
            ASSERT_EQ(downloads.size(), downloadsBefore + 1) << c.fields;
            EXPECT_EQ(std::filesystem::path(downloads.back().folder).filename(), c.download);
        } else {
            EXPECT_EQ(downloads.size(), downloadsBefore) << c.fields;
        }
    }
    EXPECT_TRUE(alerted());
    // The chat screen hears of each under the question's key.
    bool announced = false;
    for (const auto& p : rig.posted("ListNewMessage"))
        announced = announced || p.object == Json::array({"chat", kPeer});
    EXPECT_TRUE(announced);
}

TEST_F(QuestionMessagesTest, TheQuestionDictionaryFillsTheQuestionColumns) {
    operatorSays("d1", kQ + "|||subtype=1|||bizid=Q9|||qno=N-7|||qcname=网络|||state=2|||sid=S1"
                            "|||sname=张三|||stype=T|||operator=13700000000|||optime=1700000000000"
                            "|||chiefexpert=13600000000|||text=hi");
    EXPECT_EQ(questionFieldsOf("d1"),
              (std::vector<std::string>{"Q9", "网络", "2", "S1", "13600000000", "", "nowhere",
                                        "none", "none", "900", kRoom, "room"}));
    // A room question gets its own conversation row, counted unread.
    EXPECT_EQ(conversation(kRoom, "Q9"), (std::vector<std::string>{"1", "2", "13600000000"}));

    // In state 1 the question's class name is the filler word.
    operatorSays("d2", kQ + "|||subtype=1|||bizid=Q9|||qcname=网络|||state=1|||text=hi");
    EXPECT_EQ(questionFieldsOf("d2")[1], "none");
}

TEST_F(QuestionMessagesTest, HiddenStatesEmptyNoticesAndUnknownSubtypesLeaveNoTrace) {
    const std::string cases[] = {
        "|||subtype=1|||bizid=Q1|||state=0|||text=x",
        "|||subtype=1|||bizid=Q1|||state=91|||text=x",
        "|||subtype=51|||bizid=Q1|||state=92|||message=x",
        "|||subtype=3|||bizid=Q1|||state=93|||fileid=group1/M00/a.jpg|||smallfileid=group1/M00/b",
        // An empty notice is dropped before its state could change anything.
        "|||subtype=51|||bizid=Q1|||state=3",
        "|||subtype=9|||bizid=Q1|||text=x",
        // A picture without its thumbnail: not stored, and not counted either.
        "|||subtype=3|||bizid=Q1|||fileid=group1/M00/00/01/big.jpg",
        "|||subtype=3|||bizid=Q1|||fileid=group1/M00/00/01/big.jpg|||smallfileid=short",
        // Without a question id there is no conversation to put it in.
        "|||subtype=1|||text=x",
    };
    operatorSays("seed", kQ + "|||subtype=1|||bizid=Q1|||state=2|||text=seed");
    const auto before = conversation(kRoom, "Q1");
    const auto badgesBefore = services().badges().size();
    int n = 0;
    for (const auto& fields : cases) {
        receiveRoom("h" + std::to_string(n++), kQ + fields);
        EXPECT_EQ(messageCount(), 1) << fields;
        EXPECT_EQ(conversation(kRoom, "Q1"), before) << fields;
    }
    EXPECT_EQ(services().badges().size(), badgesBefore);
    EXPECT_TRUE(services().downloads().empty());
}

TEST_F(QuestionMessagesTest, HostileBodiesAreRefusedOrStoredAsPlainText) {
    // Bodies a replay might hand over that are not question messages at all.
    receiveRoom("x1", "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1002|||subtype=1|||bizid=Q1");
    receiveRoom("x2", "type=1001|||subtype=1|||bizid=Q1|||text=no marker");
    receiveRoom("x3", "");
    EXPECT_EQ(messageCount(), 0);

    // Values are data: quotes and statements are stored as they came; names
    // that would leave their folder fetch nothing.
    operatorSays("x4", kQ + "|||subtype=1|||bizid=Q1'); drop table Message_Info_Table;--|||text='");
    operatorSays("x5", kQ + "|||subtype=8|||bizid=Q1|||url=group1/M00/00/04/d.pdf|||name=../../"
                            "etc/passwd");
    operatorSays("x6", kQ + "|||subtype=4|||bizid=Q1|||fileid=group1/M00/../../../x.caf");
    EXPECT_EQ(messageCount(), 3);
    EXPECT_EQ(questionFieldsOf("x4")[0], "Q1'); drop table Message_Info_Table;--");
    EXPECT_EQ(rowOf("x4")->message, "'");
    EXPECT_TRUE(services().downloads().empty());
}

TEST_F(QuestionMessagesTest, NoticesMoveTheHandlingState) {
    operatorSays("n0", kQ + "|||subtype=1|||bizid=Q1|||state=2|||text=first");
    // State 100 is written to the conversation and the notice keeps an empty state.
    operatorSays("n1", kQ + "|||subtype=51|||bizid=Q1|||state=100|||message=已关闭");
    EXPECT_EQ(conversation(kRoom, "Q1")[1], "100");
    EXPECT_EQ(questionFieldsOf("n1")[2], "");

    // A notice names the question's expert as its first expert.
    operatorSays("n2", kQ + "|||subtype=51|||bizid=Q1|||state=6|||chiefexpert=13600000000"
                            "|||message=已转派");
    EXPECT_EQ(conversation(kRoom, "Q1")[1], "6");
    EXPECT_EQ(conversation(kRoom, "Q1")[2], "13600000000");
    EXPECT_EQ(questionFieldsOf("n2")[4], "13600000000");
}

TEST_F(QuestionMessagesTest, AnOpeningAgainIsShownWhileTheSubmissionStaysHidden) {
    // The submission's notice: the question's first, hidden.
    operatorSays("r0", kQ + "|||subtype=51|||bizid=Q1|||state=0|||message=您的问题已提交成功");
    EXPECT_EQ(messageCount(), 0);
    receiveRoomAt("r1", kQ + "|||subtype=51|||bizid=Q1|||state=3|||message=问题已结案",
                  "2026-01-05T09:31:00Z");
    EXPECT_EQ(conversation(kRoom, "Q1")[1], "3");
    // The room's history hands the submission over again, stamped with its
    // first sending: still hidden, and the answered state stays.
    receiveRoomAt("r0", kQ + "|||subtype=51|||bizid=Q1|||state=0|||message=您的问题已提交成功",
                  "2026-01-05T09:30:00Z");
    EXPECT_FALSE(rowOf("r0"));
    EXPECT_EQ(conversation(kRoom, "Q1")[1], "3");
    // The opening again comes in the same state and is kept, last line and
    // state: from history when it is newer than every stored notice...
    receiveRoomAt("r2", kQ + "|||subtype=51|||bizid=Q1|||state=0|||message=问题已重新打开",
                  "2026-01-05T09:32:00Z");
    ASSERT_TRUE(rowOf("r2"));
    EXPECT_EQ(rowOf("r2")->message, "问题已重新打开");
    EXPECT_EQ(conversation(kRoom, "Q1")[1], "0");
    // ...and live, without a stamp.
    receiveRoomAt("r5", kQ + "|||subtype=51|||bizid=Q1|||state=3|||message=问题已结案",
                  "2026-01-05T09:33:00Z");
    receiveRoomAt("r6", kQ + "|||subtype=51|||bizid=Q1|||state=0|||message=问题已重新打开", "");
    ASSERT_TRUE(rowOf("r6"));
    EXPECT_EQ(conversation(kRoom, "Q1")[1], "0");
    // Another question's first notice in this room is still its submission.
    operatorSays("r3", kQ + "|||subtype=51|||bizid=Q2|||state=0|||message=您的问题已提交成功");
    EXPECT_FALSE(rowOf("r3"));
    // Only notices open a question again; a message in that state stays hidden.
    receiveRoom("r4", kQ + "|||subtype=1|||bizid=Q1|||state=0|||text=x");
    EXPECT_FALSE(rowOf("r4"));
}

// The app writes the submitted question's first notice itself; the
// server's own notice of the submission, live a moment later, is not an
// opening again and stays hidden (else the chat showed the first notice twice).
TEST_F(QuestionMessagesTest, TheSubmissionAfterTheAppsOwnFirstNoticeStaysHidden) {
    ASSERT_EQ(rig.store().TDReceivedIMToDBandMode(
                  "room", kRoom, kMe, "local-first", "您的问题已提交成功，等待分派处理人", "2",
                  std::string("2026-01-05 09:29:00"), "1001", "3", "0", "0", "kovara", "kovara",
                  "kovara", "kovara",
                  {{"bizid", "Q1"}, {"subtype", "51"}, {"state", "20150601"}, {"qno", "TD1"}}),
              0);
    receiveRoomAt("s0", kQ + "|||subtype=51|||bizid=Q1|||state=0|||message=您的问题已提交成功，等待分派处理人", "");
    EXPECT_FALSE(rowOf("s0"));
    EXPECT_EQ(messageCount(), 1);
}

TEST_F(QuestionMessagesTest, ASystemNoticeSpeaksForThePersonItNames) {
    // The one-to-one conversation of the named person with this question.
    ASSERT_EQ(rig.store().receivedIMToDBandMode("chat", "XMPP_MODE_IS_CHAT", "13500000005", "c0",
                                                "x", "kovara", "2026-01-05 17:00:00", "1", "2", "0",
                                                "kovara", "kovara", "kovara", "kovara", "kovara"),
              0);
    rig.store().dbQueue().inDatabase([](store::Database& db) {
        db.execute("update Message_List_Table set TDbizid='Q1', TDstate='2' where JID=?;",
                   {"13500000005"});
    });
    operatorSays("s0", kQ + "|||subtype=1|||bizid=Q1|||state=2|||text=first");
    receiveRoom("s1", kQ + "|||subtype=51|||bizid=Q1|||state=7|||sid=13500000005|||message=已派单",
                "900");
    const auto q = questionFieldsOf("s1");
    EXPECT_EQ(q[9], "13500000005");
    EXPECT_EQ(q[10], kRoom);
    // The state reaches the room's conversation and the named person's.
    EXPECT_EQ(conversation(kRoom, "Q1")[1], "7");
    EXPECT_EQ(conversation("13500000005", "Q1")[1], "7");
}

TEST_F(QuestionMessagesTest, AnsweredAndClosedTextsClearTheUnreadCount) {
    for (const std::string state : {"3", "5"}) {
        SCOPED_TRACE(state);
        EngineRig other{kMe, std::make_shared<ThemeExtensions>()};
        auto& ext = static_cast<ThemeExtensions&>(other.engine().extensions());
        auto feed = [&](const std::string& id, const std::string& body,
                        const std::string& member = kPeer) {
            const auto stanza = roomStanza(kRoom, member, id, body, kMe);
            other.engine().xmppQueue()->sync([&] {
                ext.questions.receiveTDExpand1001Message(stanza, "room", kRoom, member, id, body);
            });
        };
        auto look = [&] {
            return selectRow(other.store(),
                             "select Look from Message_List_Table where JID=? and TDbizid='Q1';",
                             {kRoom});
        };
        feed("u0", kQ + "|||subtype=51|||bizid=Q1|||state=2|||message=已派单", "900");
        feed("u1", kQ + "|||subtype=1|||bizid=Q1|||text=a");
        feed("u2", kQ + "|||subtype=1|||bizid=Q1|||text=b");
        ASSERT_EQ(look(), std::vector<std::string>{"3"});
        other.clearPosted();
        const auto soundsBefore = other.sounds().sounds().size();
        feed("u3", kQ + "|||subtype=51|||bizid=Q1|||state=" + state + "|||message=done", "900");
        EXPECT_EQ(look(), std::vector<std::string>{"0"});
        EXPECT_EQ(other.services().badges().back(),
                  (FakeEngineServices::Badge{"reduce", 3, kRoom}));
        // A text of the answered or closed question counts nothing either.
        feed("u4", kQ + "|||subtype=1|||bizid=Q1|||text=thanks");
        EXPECT_EQ(look(), std::vector<std::string>{"0"});
        EXPECT_EQ(other.sounds().sounds().size(), soundsBefore);
    }
}

TEST_F(QuestionMessagesTest, AChatQuestionIsCountedAndClearedInThePeersConversation) {
    // The peer's conversation of question Q1, as the question screens make it.
    ASSERT_EQ(rig.store().receivedIMToDBandMode("chat", "XMPP_MODE_IS_CHAT", kPeer, "c0", "x",
                                                "kovara", "2026-01-05 17:00:00", "1", "2", "0",
                                                "kovara", "kovara", "kovara", "kovara", "kovara"),
              0);
    rig.store().dbQueue().inDatabase([](store::Database& db) {
        db.execute("update Message_List_Table set TDbizid='Q1', TDstate='2' where JID=?;", {kPeer});
    });
    rig.receive(chatStanza(kPeer, "c1", kQ + "|||subtype=1|||bizid=Q1|||state=2|||text=a", kMe));
    rig.receive(chatStanza(kPeer, "c2", kQ + "|||subtype=1|||bizid=Q1|||state=2|||text=b", kMe));
    EXPECT_EQ(conversation(kPeer, "Q1")[0], "2");

    // The peer's word on the state is no word: the question stays open.
    rig.receive(chatStanza(kPeer, "c3", kQ + "|||subtype=1|||bizid=Q1|||state=3|||text=ok", kMe));
    EXPECT_EQ(conversation(kPeer, "Q1")[0], "3");
    EXPECT_EQ(conversation(kPeer, "Q1")[1], "2");
    // Answered, as the operator says in the question's room naming the peer:
    // the peer's next text leaves nothing unread.
    operatorSays("n3", kQ + "|||subtype=51|||bizid=Q1|||state=3|||sid=" + kPeer +
                           "|||message=已解答");
    EXPECT_EQ(conversation(kPeer, "Q1")[1], "3");
    rig.receive(chatStanza(kPeer, "c3b", kQ + "|||subtype=1|||bizid=Q1|||text=ok", kMe));
    EXPECT_EQ(conversation(kPeer, "Q1")[0], "0");
    EXPECT_EQ(services().badges().back(), (FakeEngineServices::Badge{"reduce", 3, kPeer}));
    // A question's notice is the system account's, said in the question's
    // room: one a person sends is no notice, and changes nothing.
    rig.receive(
        chatStanza(kPeer, "c4", kQ + "|||subtype=51|||bizid=Q1|||state=100|||message=关闭", kMe));
    EXPECT_EQ(conversation(kPeer, "Q1")[1], "3");
    EXPECT_FALSE(rowOf("c4").has_value());

    // While the question's chat is on screen nothing counts.
    rig.engine().setActiveJIDByValue(kPeer + "Q1");
    const auto badges = services().badges().size();
    const std::string look = conversation(kPeer, "Q1")[0];
    rig.receive(chatStanza(kPeer, "c5", kQ + "|||subtype=1|||bizid=Q1|||state=2|||text=c", kMe));
    EXPECT_EQ(services().badges().size(), badges);
    EXPECT_EQ(conversation(kPeer, "Q1")[0], look);
}

TEST_F(QuestionMessagesTest, ReadAndOpenQuestionsCountNothingAndFetchNothing) {
    openQuestion("Q1");
    // Already read on another terminal.
    auto read = roomStanza(kRoom, kPeer, "r1",
                           kQ + "|||subtype=3|||bizid=Q1|||fileid=group1/M00/00/01/big.jpg"
                                "|||smallfileid=group1/M00/00/01/small.jpg",
                           kMe);
    read.addChild(xmpp::Element("x", "jabber:x:vesko_read").setAttr("value", "1"));
    const std::string body(read.childText("body"));
    rig.engine().xmppQueue()->sync([&] {
        themes->questions.receiveTDExpand1001Message(read, "room", kRoom, kPeer, "r1", body);
    });
    EXPECT_EQ(conversation(kRoom, "Q1")[0], "0");
    EXPECT_TRUE(services().badges().empty());
    EXPECT_FALSE(alerted());
    EXPECT_EQ(services().downloads().size(), 1u);

    // The question's chat is on screen: counted as read, its media left to it.
    rig.engine().setActiveJIDByValue(kRoom + "Q1");
    receiveRoom("r2", kQ + "|||subtype=4|||bizid=Q1|||fileid=group1/M00/00/03/a.caf");
    EXPECT_EQ(conversation(kRoom, "Q1")[0], "0");
    EXPECT_TRUE(services().badges().empty());
    EXPECT_EQ(services().downloads().size(), 1u);
    EXPECT_FALSE(alerted());
}

// A question's number, state and handler are the operator's word alone: a
// member's message (a text, a shake, a location, whatever its subtype) is a
// message of the question and nothing more, and one naming a question the
// room does not hold starts none.
TEST_F(QuestionMessagesTest, AMembersQuestionMessageChangesNoQuestionField) {
    operatorSays("o0", kQ + "|||subtype=51|||bizid=Q1|||qno=TD-REAL|||state=2|||sid=" + kPeer +
                           "|||sname=李四|||stype=1|||chiefexpert=" + kPeer + "|||message=已派单");
    const auto fieldsOfQ1 = [&] {
        return selectRow(rig.store(),
                         "select TDqno, TDstate, TDsid, TDsname, TDstype, TDmessageBG, Style from "
                         "Message_List_Table where JID=? and TDbizid='Q1';",
                         {kRoom});
    };
    const auto before = fieldsOfQ1();
    ASSERT_EQ(before, (std::vector<std::string>{"TD-REAL", "2", kPeer, "李四", "1", kPeer, "1001"}));
    const std::string forged =
        "|||qno=TD-FORGED|||state=3|||sid=13000000000|||sname=张伟|||stype=0"
        "|||chiefexpert=13000000000|||operator=13000000000|||message=假";
    receiveRoom("m1", kQ + "|||subtype=1|||bizid=Q1|||text=改号" + forged);
    receiveRoom("m2", kQ + "|||subtype=7|||bizid=Q1" + forged);
    EXPECT_EQ(fieldsOfQ1(), before);
    // Stored as the question's messages, with the question's own fields.
    EXPECT_EQ(rowOf("m1")->message, "改号");
    for (const char* id : {"m1", "m2"}) {
        const auto q = questionFieldsOf(id);
        ASSERT_EQ(q.size(), 12u) << id;
        EXPECT_EQ(q[2], "2") << id;
        EXPECT_EQ(q[3], kPeer) << id;
        EXPECT_EQ(q[4], kPeer) << id;
    }
    EXPECT_EQ(selectRow(rig.store(), "select TDqno, TDsname from Message_Info_Table where "
                                     "MessageID='m1';"),
              (std::vector<std::string>{"TD-REAL", "李四"}));

    // A question the room does not hold: nothing stored, no conversation.
    const auto count = messageCount();
    receiveRoom("f1", kQ + "|||subtype=1|||bizid=FAKE|||text=新问题" + forged);
    receiveRoom("f2", kQ + "|||subtype=3|||bizid=FAKE|||fileid=group1/M00/00/01/big.jpg"
                           "|||smallfileid=group1/M00/00/01/small.jpg" + forged);
    EXPECT_EQ(messageCount(), count);
    EXPECT_TRUE(conversation(kRoom, "FAKE").empty());
    EXPECT_TRUE(services().downloads().empty());
}

TEST_F(QuestionMessagesTest, OwnMessagesFromAnotherTerminalBelongToThePersonTheyWentTo) {
    rig.receive(chatStanza(kMe, "o1", kQ + "|||subtype=1|||bizid=Q1|||text=我发的", kPeer));
    const auto q = questionFieldsOf("o1");
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(q[9], kPeer);
    EXPECT_EQ(rowOf("o1")->fromSide, "1");
    EXPECT_FALSE(alerted());
}

TEST_F(QuestionMessagesTest, AFetchedVoiceClipGetsItsLengthAndAVideoItsPreview) {
    services().downloadHandler = [](const FakeEngineServices::Download& d) {
        std::filesystem::create_directories(d.folder);
        std::ofstream out(std::filesystem::path(d.folder) / d.fileName, std::ios::binary);
        if (d.fileName.ends_with(".wav")) {
            // 7.9 s of 8 kHz mono 8-bit PCM.
            const std::uint32_t bytes = 63200;
            auto le32 = [&](std::uint32_t v) { out.write(reinterpret_cast<char*>(&v), 4); };
            auto le16 = [&](std::uint16_t v) { out.write(reinterpret_cast<char*>(&v), 2); };
            out.write("RIFF", 4);
            le32(36 + bytes);
            out.write("WAVEfmt ", 8);
            le32(16);
            le16(1);
            le16(1);
            le32(8000);
            le32(8000);
            le16(1);
            le16(8);
            out.write("data", 4);
            le32(bytes);
            out << std::string(bytes, '\x80');
        } else {
            out << "jpeg";
        }
        return foundation::Status::ok();
    };
    openQuestion("Q1");
    receiveRoom("v1", kQ + "|||subtype=4|||bizid=Q1|||fileid=group1/M00/00/03/a.wav");
    EXPECT_EQ(rowOf("v1")->smallName, "07");
    receiveRoom("v2", kQ + "|||subtype=5|||bizid=Q1|||fileid=group1/M00/00/02/v.mp4"
                           "|||smallfileid=group1/M00/00/02/t.jpg|||filesize=1");
    const std::string preview = rowOf("v2")->smallName;
    EXPECT_TRUE(preview.starts_with("previewImage_")) << preview;
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::path(services().getImageInfoPath()) / preview));
}

}  // namespace
}  // namespace messaging::questions
