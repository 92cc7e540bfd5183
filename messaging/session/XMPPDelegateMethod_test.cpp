#include "messaging/session/XMPPDelegateMethod.h"

#include <gtest/gtest.h>

#include "messaging/testing/EngineRig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"

namespace messaging {
namespace {

using foundation::Json;
using testing::EngineRig;
using xmpp::Element;

Element stanzaWithStamp(const std::string& stamp) {
    return Element("message").addChild(
        Element("delay", "urn:xmpp:delay").setAttr("from", "kovara.local").setAttr("stamp", stamp));
}

class MethodTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(rig.hasStore()); }

    foundation::ScopedVirtualClock clock;
    foundation::ScopedLocalTimeZone zone{"Asia/Shanghai"};
    EngineRig rig;
};

TEST_F(MethodTest, StatusOnlyMovesForwardAndFailedIsLiftedByReceipts) {
    struct Case {
        const char* stored;
        int status;
        const char* after;
    };
    const Case cases[] = {
        {"0", 1, "1"}, {"1", 2, "2"}, {"2", 3, "3"},
        {"0", 3, "3"}, {"3", 2, "3"},  // a delivered receipt after the read one
        {"2", 1, "2"},                 // a late server receipt
        {"3", 1, "3"}, {"4", 1, "1"}, {"4", 3, "3"},
        {"0", 4, "4"}, {"1", 4, "1"},  // the server took it: no late failure
        {"2", 4, "2"}, {"4", 0, "0"},  // a resend waits again
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "m" + std::to_string(n++);
        ASSERT_EQ(rig.storeOwnMessage(id, "13900000002"), 0);
        ASSERT_EQ(rig.store().changeStatus(std::stoi(c.stored), id), 0);
        rig.engine().changeImStatus(c.status, id);
        EXPECT_EQ(rig.statusOf(id), c.after) << c.stored << " -> " << c.status;
    }
}

TEST_F(MethodTest, OpenConversationHearsEveryStatusChange) {
    rig.storeOwnMessage("m1", "13900000002");
    rig.engine().setActiveJIDByValue("13900000002");
    rig.engine().changeImStatus(1, "m1");
    rig.engine().changeImStatus(1, "m1");  // a repeat changes nothing
    rig.engine().changeImStatus(3, "m1");
    const auto posted = rig.posted("IMchangeMessageStatus");
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].object, Json::array({"m1", 1}));
    EXPECT_EQ(posted[1].object, Json::array({"m1", 3}));
    EXPECT_TRUE(rig.posted("ListNewMessage").empty());
}

TEST_F(MethodTest, FailureOfAClosedConversationsNewestMessageReachesTheList) {
    rig.storeOwnMessage("old", "13900000002", "a", "chat", "2026-01-05 17:00:00");
    rig.storeOwnMessage("new", "13900000002", "b", "chat", "2026-01-05 17:01:00");
    rig.engine().changeImStatus(4, "old");
    EXPECT_TRUE(rig.posted().empty());
    EXPECT_EQ(rig.statusOf("old"), "4");

    rig.engine().changeImStatus(4, "new");
    const auto posted = rig.posted("ListNewMessage");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].object, Json::array({"chat", "13900000002"}));
    const auto failed = rig.store().getJidForAttSpare2Is4();
    EXPECT_NE(std::find(failed.begin(), failed.end(), "13900000002"), failed.end());
}

TEST_F(MethodTest, UnknownIdsChangeNothing) {
    rig.engine().changeImStatus(1, "nobody");
    rig.engine().changeImDate(stanzaWithStamp("2026-01-05 18:00:00"), "chat", "x", "nobody");
    EXPECT_TRUE(rig.posted().empty());
}

TEST_F(MethodTest, ServerTimeOfAReceiptBecomesTheMessagesDate) {
    foundation::ScopedLocalTimeZone berlin("Europe/Berlin");
    rig.storeOwnMessage("m1", "13900000002");
    rig.engine().changeImDate(stanzaWithStamp("2026-01-05 17:30:05"), "chat", "13900000002", "m1");
    EXPECT_EQ(rig.store().GetOneMessageInfoByID("m1").mDate, "2026-01-05 10:30:05");
    EXPECT_EQ(rig.store().GetOneListInfoByJID("13900000002").mDate, "2026-01-05 10:30:05");
    EXPECT_EQ(rig.posted("IMListTableViewReloadDataNotice").size(), 1u);

    // Without a stamp the receipt brings no time.
    rig.engine().changeImDate(Element("message"), "chat", "13900000002", "m1");
    EXPECT_EQ(rig.store().GetOneMessageInfoByID("m1").mDate, "2026-01-05 10:30:05");
}

// A message resent after those sent meanwhile takes the server's time of
// its new sending: it is the conversation's newest, so the list row shows
// it (its text, its time, its status) and the open chat moves its row.
TEST_F(MethodTest, AResentMessageTakesTheListRowWithItsServerTime) {
    const struct {
        const char* name;
        bool open;
    } cases[] = {{"conversation closed", false}, {"conversation open", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string peer = "1390000000" + std::to_string(++n);
        ASSERT_EQ(rig.storeOwnMessage("failed" + peer, peer, "重发的", "chat", "2026-01-05 17:00:00"), 0);
        ASSERT_EQ(rig.store().changeStatus(4, "failed" + peer), 0);
        for (int i = 1; i <= 3; ++i) {
            ASSERT_EQ(rig.storeOwnMessage("later" + std::to_string(i) + peer, peer, "后来的" + std::to_string(i),
                                          "chat", "2026-01-05 17:0" + std::to_string(i) + ":00"),
                      0);
        }
        if (c.open)
            rig.engine().setActiveJIDByValue(peer);
        rig.clearPosted();
        // The resend's receipt, stamped in China time (the same here).
        rig.engine().changeImStatus(1, "failed" + peer);
        rig.engine().changeImDate(stanzaWithStamp("2026-01-05 17:10:00"), "chat", peer, "failed" + peer);
        const MessageInfo list = rig.store().GetOneListInfoByJID(peer);
        EXPECT_EQ(list.mDate, "2026-01-05 17:10:00");
        EXPECT_EQ(list.mMessage, "重发的");
        const auto failed = rig.store().getJidForAttSpare2Is4();
        EXPECT_EQ(std::find(failed.begin(), failed.end(), peer), failed.end());
        const auto moved = rig.posted("IMchangeMessageDate");
        EXPECT_EQ(moved.size(), c.open ? 1u : 0u);
        if (!moved.empty())
            EXPECT_EQ(moved[0].object, Json::array({"failed" + peer, "2026-01-05 17:10:00"}));
        EXPECT_EQ(rig.posted("IMListTableViewReloadDataNotice").size(), c.open ? 0u : 1u);
        rig.engine().removeActiveJIDByValue(peer);
    }
}

TEST(DelayStampTest, ReadsTheServersFormAndTheXmlForms) {
    using namespace std::chrono;
    // Arrival: 2027-01-01 00:00:00 UTC, 01:00:00 in Berlin.
    foundation::ScopedVirtualClock clock(sys_days{year{2027} / 1 / 1});
    foundation::ScopedLocalTimeZone berlin("Europe/Berlin");
    const char* arrival = "2027-01-01 01:00:00";
    const std::string nines(5000, '9');
    struct Case {
        const char* stamp;
        const char* local;
    };
    const Case cases[] = {
        {"2026-01-05 17:30:00", "2026-01-05 10:30:00"},       // China time
        {"2026-01-05T09:30:00Z", "2026-01-05 10:30:00"},      // XML, UTC
        {"2026-01-05T09:30:00.123Z", "2026-01-05 10:30:00"},  // with a fraction
        {"2026-01-05T17:30:00+08:00", "2026-01-05 10:30:00"},
        {"2026-01-05T04:30:00-05:00", "2026-01-05 10:30:00"},
        {"20260105T09:30:00", "2026-01-05 10:30:00"},  // legacy, UTC
        {"2024-02-29 08:00:00", "2024-02-29 01:00:00"},
        {"2026-07-01 08:00:00", "2026-07-01 02:00:00"},  // summer time
        // Up to an hour ahead of this clock is drift.
        {"2027-01-01T00:59:00Z", "2027-01-01 01:59:00"},
        // Unreadable stamps, and those further ahead, take the arrival time:
        // kept, they would sort below every later message for good.
        {"2026-02-30 10:00:00", arrival},
        {"2026-01-05 24:00:00", arrival},
        {"2030-02-30T25:61:61Z", arrival},
        {"yesterday", arrival},
        {"abc", arrival},
        {"", arrival},
        {nines.c_str(), arrival},
        {"2026-01-05T09:30:00", arrival},  // no zone
        {"2026-01-05T09:30:00+8:00", arrival},
        {"2027-01-01T01:01:00Z", arrival},
        {"2030-01-01 00:00:00", arrival},
        {"9999-12-31T23:59:59Z", arrival},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XMPPDelegateMethod::localTimeOfStamp(c.stamp), c.local) << c.stamp;
}

TEST(DelayStampTest, OwnStampIsChinaTimeWhateverTheLocalZone) {
    foundation::ScopedVirtualClock clock;  // 2026-01-05 09:30:00 UTC
    foundation::ScopedLocalTimeZone berlin("Europe/Berlin");
    EXPECT_EQ(XMPPDelegateMethod::chinaTimeNow(), "2026-01-05 17:30:00");
    EXPECT_EQ(XMPPDelegateMethod::localTimeOfStamp(XMPPDelegateMethod::chinaTimeNow()),
              "2026-01-05 10:30:00");
}

TEST_F(MethodTest, StanzaFactsWithTheirDefaults) {
    const Element plain("message");
    EXPECT_EQ(XMPPDelegateMethod::parsingXmppMachineType(plain), "kovara");
    EXPECT_EQ(XMPPDelegateMethod::parsingXmppIsActiveMessage(plain), "1");
    Element marked("message");
    marked.addChild(Element("x", "jabber:x:vesko_devicetype").setAttr("value", "1"));
    marked.addChild(Element("x", "jabber:x:vesko_active").setAttr("value", "0"));
    EXPECT_EQ(XMPPDelegateMethod::parsingXmppMachineType(marked), "model_1");
    EXPECT_EQ(XMPPDelegateMethod::parsingXmppIsActiveMessage(marked), "0");
    // Without a stamp: now, local.
    EXPECT_EQ(rig.engine().parsingXmppStampElement(plain), "2026-01-05 17:30:00");

    struct Model {
        const char* model;
        const char* code;
    };
    for (const auto& m : {Model{"iPhone", "0"}, Model{"iPod touch", "3"}, Model{"iPad", "4"},
                          Model{"Linux", "99"}}) {
        rig.services().model = m.model;
        EXPECT_EQ(rig.engine().xmppCurrentMachineType(), m.code);
    }
}

TEST_F(MethodTest, OwnNumberIsRecognisedInItsCountryCodeForms) {
    EXPECT_TRUE(rig.engine().isFromMeMobile("13800000001"));
    EXPECT_TRUE(rig.engine().isFromMeMobile("+8613800000001"));
    EXPECT_TRUE(rig.engine().isFromMeMobile("008613800000001"));
    EXPECT_FALSE(rig.engine().isFromMeMobile("13800000002"));
    EXPECT_FALSE(rig.engine().isFromMeMobile(""));
}

TEST_F(MethodTest, StatusLineUnderABubble) {
    struct Case {
        const char* status;
        const char* mode;
        const char* from;
        const char* line;
    };
    const Case cases[] = {
        {"0", "chat", "1", "Waiting"},
        {"1", "room", "1", "Sent"},
        {"2", "chat", "1", "Received"},
        {"2", "gs", "1", "Received"},
        {"2", "room", "1", "Sent"},
        {"3", "chat", "1", "已读"},
        {"4", "chat", "1", "Failed"},
        {"9", "chat", "1", ""},
        {"kovara", "chat", "2", ""},
        {"kovara", "room", "2", "need_room_cell_height"},
        {"5", "room", "2", "need_room_cell_height"},
        {"model_0", "chat", "2", "来自iPhone"},
        {"model_2", "room", "2", "来自PC客户端"},
        {"model_7", "room", "2", "来自其他设备"},
        {"model_", "room", "2", "来自其他设备"},
        {"1", "chat", "3", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rig.engine().getDescStringByIMStatus(c.status, c.mode, c.from), c.line)
            << c.status << " " << c.mode << " " << c.from;
}

TEST_F(MethodTest, UnreadCounting) {
    auto& engine = rig.engine();
    using Badge = testing::FakeEngineServices::Badge;

    // A room message is counted once it is newer than the last one read.
    rig.services().setLastRead("room1", "2026-01-05 10:00:00");
    EXPECT_EQ(engine.setBadgeNumAndGetLookValue("room1", "2026-01-05 10:00:00", "m", "2", "room"),
              "0");
    EXPECT_EQ(engine.setBadgeNumAndGetLookValue("room1", "2026-01-05 10:00:01", "m", "2", "room"),
              "1");
    // One-to-one messages are never counted here.
    EXPECT_EQ(
        engine.setBadgeNumAndGetLookValue("13900000002", "2026-01-05 10:00:01", "m", "2", "chat"),
        "0");
    EXPECT_EQ(rig.services().badges(), (std::vector<Badge>{{"add", 1, "room1"}}));

    // The open conversation counts nothing and moves its last-read date.
    engine.setActiveJIDByValue("room2");
    EXPECT_EQ(engine.setBadgeNumAndGetLookValue("room2", "2026-01-05 11:00:00", "m", "2", "room"),
              "0");
    EXPECT_EQ(rig.services().lastRead("room2"), "2026-01-05 11:00:00");

    // A message the user wrote on another terminal clears the conversation.
    ASSERT_EQ(rig.store().receivedIMToDBandMode("room", "room3", "13900000002", "r1", "hi",
                                                "kovara", "2026-01-05 09:00:00", "1", "2", "3",
                                                "kovara", "kovara", "kovara", "kovara", "kovara"),
              0);
    EXPECT_EQ(engine.setBadgeNumAndGetLookValue("room3", "2026-01-05 12:00:00", "m", "1", "room"),
              "0");
    EXPECT_EQ(rig.services().badges().back(), (Badge{"reduce", 3, "room3"}));
    EXPECT_EQ(rig.store().GetOneListInfoByJID("room3").mLook, "0");
    EXPECT_EQ(rig.services().lastRead("room3"), "2026-01-05 12:00:00");
    // A room may bear a colleague's number: the user's own message there
    // clears the room's row by the room's count, and leaves the chat's.
    const std::string shared = "13900000005";
    ASSERT_EQ(rig.store().insertMessageListandMode(std::string("room"), shared, "周会", "a",
                                                   "2026-01-05 09:00:00", "4", "1", "2"),
              0);
    ASSERT_EQ(rig.store().insertMessageListandMode(std::string("chat"), shared, shared, "b",
                                                   "2026-01-05 09:00:01", "2", "1", "0"),
              0);
    EXPECT_EQ(engine.setBadgeNumAndGetLookValue(shared, "2026-01-05 12:00:00", "m", "1", "room"),
              "0");
    EXPECT_EQ(rig.services().badges().back(), (Badge{"reduce", 4, shared}));
    EXPECT_EQ(rig.store().GetOneListInfoByModeAndJID(std::string("room"), shared).mLook, "0");
    EXPECT_EQ(rig.store().GetOneListInfoByModeAndJID(std::string("chat"), shared).mLook, "2");

    // Question conversations count by JID and question id.
    EXPECT_EQ(engine.setTDBadgeNumAndGetLookValue("q_room", "", "77", "2"), "1");
    engine.setActiveJIDByValue("q_room77");
    EXPECT_EQ(engine.setTDBadgeNumAndGetLookValue("q_room", "2026-01-05 12:00:00", "77", "2"), "0");
    EXPECT_EQ(rig.services().badges().back(), (Badge{"add", 1, "q_room"}));
}

// After its store was set aside, a room's history comes again (on joining,
// from the server): what the old store held was counted there, and the
// room's row came over with that count, so it is not counted again; what is
// newer is, and so is every room the old store did not hold.
TEST_F(MethodTest, HistoryAgainAfterASetAsideIsNotCountedUnread) {
    auto& engine = rig.engine();
    using Badge = testing::FakeEngineServices::Badge;
    // The store as a set-aside leaves it: the carried rows' newest dates.
    rig.store().dbQueue().inDatabase([](store::Database& db) {
        ASSERT_TRUE(
            db.exec("create table Message_Taken_Before_Table(JID text primary key, "
                    "Date text)"));
        ASSERT_TRUE(db.execute("insert into Message_Taken_Before_Table values(?, ?)",
                               {"room1", "2026-01-05 10:00:00"}));
    });
    rig.store().dbQueue().close();
    ASSERT_TRUE(rig.reopenStore());
    ASSERT_TRUE(rig.store().dbQueue().waitUntilChecked());

    for (const char* date : {"2026-01-04 08:00:00", "2026-01-05 10:00:00"})
        EXPECT_EQ(engine.setBadgeNumAndGetLookValue("room1", date, "m", "2", "room"), "0") << date;
    EXPECT_EQ(engine.setBadgeNumAndGetLookValue("room1", "2026-01-05 10:00:01", "m", "2", "room"),
              "1");
    EXPECT_EQ(engine.setBadgeNumAndGetLookValue("room2", "2026-01-04 08:00:00", "m", "2", "room"),
              "1");
    EXPECT_EQ(rig.services().badges(),
              (std::vector<Badge>{{"add", 1, "room1"}, {"add", 1, "room2"}}));
}

TEST_F(MethodTest, ConversationKeysAndColumns) {
    auto& engine = rig.engine();
    EXPECT_TRUE(engine.isNullByCurrentActive());
    engine.setActiveJIDByValue("");
    EXPECT_TRUE(engine.isNullByCurrentActive());
    engine.setActiveJIDByValue("a");
    EXPECT_TRUE(engine.isActiveJIDByKey("a"));
    EXPECT_FALSE(engine.isActiveJIDByKey(""));
    engine.removeActiveJIDByValue("a");
    EXPECT_TRUE(engine.isNullByCurrentActive());

    EXPECT_EQ(engine.JIDByMode("gs", "r", "p"), "p");
    EXPECT_EQ(engine.JIDByMode("room", "r", "p"), "r");
    EXPECT_EQ(engine.JIDByMode("other", "r", "p"), std::nullopt);
    EXPECT_EQ(engine.xmppMessageParamByMode("room", "r1"),
              (std::map<std::string, std::string>{{"phoneJID", "13800000001"}, {"roomJID", "r1"}}));
    EXPECT_EQ(engine.xmppMessageParamByMode("chat", "p")["roomJID"], "XMPP_MODE_IS_CHAT");
    EXPECT_TRUE(engine.xmppMessageParamByMode("x", "p").empty());

    using V = std::vector<std::string>;
    EXPECT_EQ(XMPPDelegateMethod::parsingRoomMemberJID("a&&b&&c"), (V{"a", "b", "c"}));
    EXPECT_EQ(XMPPDelegateMethod::parsingRoomMemberJID("a&&"), (V{"a", ""}));
    EXPECT_EQ(XMPPDelegateMethod::parsingRoomMemberJID("a"), (V{"a"}));
    EXPECT_EQ(XMPPDelegateMethod::parsingRoomMemberJID(""), V{});
}

TEST(ReadStateTest, KeepsTheUsersNewestRecordPerConversation) {
    const std::string m = "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=23";
    const Json data = Json::array({
        m + "|||relation_id=chat#a|||operator=me|||optime=200",
        m + "|||relation_id=chat#a|||operator=me|||optime=199",
        m + "|||relation_id=groupchat#r|||operator=me|||optime=5",
        m + "|||relation_id=groupchat#r|||operator=me|||optime=5",
        m + "|||relation_id=chat#b|||operator=other|||optime=9",
        m + "|||relation_id=notice#c|||operator=me|||optime=9",
        m + "|||relation_id=chat#d|||operator=me|||optime=",
        42,
    });
    const auto kept = XMPPDelegateMethod::newestReadStates(data, "me");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].at("relation_id"), "chat#a");
    EXPECT_EQ(kept[0].at("optime"), "200");
    EXPECT_EQ(kept[1].at("relation_id"), "groupchat#r");
    EXPECT_TRUE(XMPPDelegateMethod::newestReadStates(Json::object(), "me").empty());
}

class RecordingExtensions : public EngineExtensions {
  public:
    void receiveReduceBadgeMessage(const std::map<std::string, std::string>& record) override {
        std::lock_guard lock(mutex);
        records.push_back(record.at("relation_id"));
    }
    std::mutex mutex;
    std::vector<std::string> records;
};

TEST(ReadStateTest, SyncAfterSignInAppliesTheRecordsAndRecountsTheBadges) {
    foundation::ScopedVirtualClock clock;
    auto extensions = std::make_shared<RecordingExtensions>();
    EngineRig rig("13800000001", extensions);
    const std::string m = "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=23";
    rig.services().messageStatusReply = Json{
        {"status", "0"},
        {"queryTime", 1767605400},
        {"data", Json::array({m + "|||relation_id=chat#p|||operator=13800000001|||optime=3"})}};
    rig.engine().gotoQueryAllMessageStatus();
    EXPECT_EQ(rig.posted("IMListTableViewReloadDataNotice").size(), 1u);
    EXPECT_EQ(extensions->records, std::vector<std::string>{"chat#p"});
    EXPECT_EQ(rig.services().badges().back(),
              (testing::FakeEngineServices::Badge{"initial", 0, ""}));
    EXPECT_EQ(rig.services().getMessageStatusTime(), "1767605400");

    // A failed reply changes nothing.
    rig.clearPosted();
    rig.services().messageStatusReply = Json{{"status", "1"}, {"queryTime", "9"}};
    rig.engine().gotoQueryAllMessageStatus();
    EXPECT_TRUE(rig.posted().empty());
    EXPECT_EQ(rig.services().getMessageStatusTime(), "1767605400");
}

}  // namespace
}  // namespace messaging
