/*
 * Feeds hand-built archive text through the importer into a store set up by a test rig, then reads
 * back message rows, conversation list rows and recorded ids to check what was kept. The fixture
 * splits the text, runs a new importer for each import and collects the replayed business lines,
 * so what one import leaves for the next lies in the store. Two tests outside the fixture use a
 * second rig that can also receive live stanzas, and compare live reception of a message with its
 * import from history. Times in the archive are China time, so the tests pin the local zone before
 * anything is imported.
 */
#include "messaging/sync/HistoryImport.h"

#include <gtest/gtest.h>

#include "messaging/sync/FakeSyncServices.h"
#include "messaging/sync/HistoryArchive.h"
#include "messaging/sync/testing/HistoryZip.h"
#include "messaging/system/testing/ThemeRig.h"
#include "messaging/testing/EngineRig.h"
#include "platform/foundation/Date.h"

namespace messaging::sync {
namespace {

using messaging::testing::EngineRig;
using testing::archiveLine;
using testing::FakeSyncServices;

// The phone's own number. A line sent by it is stored as own (status "2", from "1"); a line from
// another number gets status "kovara" and from "2".
const std::string kMe = "13800000001";
const std::string kRoom = "room_1";
// The opening of an extended body; the cases append their fields to it as "|||key=value", and the
// type field picks the kind.
const std::string kExt = "m1_extend_msg@@@kovara-vesko@@@v1.0";
const std::string kFile = "m1_file_msg@@@kovara-vesko@@@v1.0";

// Each test gets its own rig, fake services and replay list, so row counts start from an empty
// store.
class HistoryImportTest : public ::testing::Test {
  protected:
    // With the zone set to Shanghai, China time and local time are the same, so a stored date can
    // be compared with the archive's text as it stands.
    HistoryImportTest() : zone_("Asia/Shanghai"), rig_(kMe) {}

    // A new importer on every call means that a second import knows the first one's ids and list
    // rows from the store alone, not from leftover members.
    HistoryImport::Outcome import(const std::string& text, const std::string& jid,
                                  const std::string& type) {
        // The lines are string views, which own nothing: both the split result and `text` stay
        // alive until handleMessage returns.
        auto split = splitArchiveText(text);
        HistoryImport importer(rig_.store(), services_, kMe,
                               [this](const BusinessLine& line) { replayed_.push_back(line); });
        return importer.handleMessage(split.lines, jid, type);
    }
    std::string listText(const std::string& column, const std::string& jid) {
        std::string value = "<none>";
        rig_.store().dbQueue().inDatabase([&](store::Database& db) {
            value =
                db.queryText("select " + column + " from Message_List_Table where JID=?;", {jid})
                    .value_or("<none>");
        });
        return value;
    }
    // The result is dereferenced unchecked, so the query must yield a number, as "select count(*)"
    // does even on an empty table.
    std::int64_t count(const std::string& sql) {
        std::int64_t n = -1;
        rig_.store().dbQueue().inDatabase([&](store::Database& db) { n = *db.queryInt(sql); });
        return n;
    }

    // Declared first, so it is constructed before the rig and destroyed after it: the rig lives
    // entirely within the pinned zone.
    foundation::ScopedLocalTimeZone zone_;
    EngineRig rig_;
    FakeSyncServices services_;
    std::vector<BusinessLine> replayed_;
};

// China time is UTC+8 all year, so the conversion takes off eight hours and then applies the
// phone's own offset for that date.
TEST(LocalTimeTest, ChinaTimeBecomesThePhonesTime) {
    struct Case {
        const char* zone;
        const char* china;
        const char* local;
    };
    // In New York, 08:00:05 on 1 March 2024 is 00:00:05 UTC, and five hours less falls on 29
    // February, the leap day. Berlin in July is at UTC+2: 12:00 becomes 04:00 UTC, then 06:00. A
    // day that does not exist, hour 24, free text and a "T" between date and time come back
    // unchanged. At the edges the year may leave four digits: Kiritimati is at UTC+14, so 23:00 on
    // the last day of 9999 lands in year 10000.
    const std::vector<Case> cases = {
        {"Asia/Shanghai", "2026-01-05 17:30:00", "2026-01-05 17:30:00"},
        {"UTC", "2026-01-05 17:30:00", "2026-01-05 09:30:00"},
        {"UTC", "2026-01-01 03:00:00", "2025-12-31 19:00:00"},
        {"America/New_York", "2024-03-01 08:00:05", "2024-02-29 19:00:05"},
        {"Europe/Berlin", "2026-07-01 12:00:00", "2026-07-01 06:00:00"},
        {"UTC", "2026-02-30 10:00:00", "2026-02-30 10:00:00"},
        {"UTC", "2026-01-05 24:00:00", "2026-01-05 24:00:00"},
        {"UTC", "yesterday", "yesterday"},
        {"UTC", "2026-01-05T17:30:00", "2026-01-05T17:30:00"},
        // Either end of the four-digit years.
        {"UTC", "0000-01-01 07:59:59", "-001-12-31 23:59:59"},
        {"UTC", "0000-01-01 08:00:00", "0000-01-01 00:00:00"},
        {"Pacific/Kiritimati", "9999-12-31 23:00:00", "10000-01-01 05:00:00"},
    };
    for (const auto& c : cases) {
        // Set anew inside the loop, so each case is converted under its own zone.
        foundation::ScopedLocalTimeZone zone(c.zone);
        EXPECT_EQ(localTimeFromChinaTime(c.china), c.local) << c.zone << " " << c.china;
    }
}

// The third line is put together by hand because the test needs one with no line feed at its end;
// a reader that takes only terminated lines would lose the newest message and leave "mine" in the
// list row.
TEST_F(HistoryImportTest, RoomLinesBecomeRowsAndTheLastLineCountsWithoutItsLineFeed) {
    std::string text = archiveLine("2026-01-05 10:00:00", "r1", "13900000002", kRoom, "你好") +
                       archiveLine("2026-01-05 10:01:00", "r2", kMe, kRoom, "mine") +
                       "2026-01-05 10:02:00###r3###13900000003###room_1###" +
                       foundation::base64Encode("last, no line feed");
    const auto outcome = import(text, kRoom, "syn_group");
    EXPECT_TRUE(outcome.stored);
    EXPECT_EQ(outcome.messages, 3u);

    const auto r1 = rig_.store().GetOneMessageInfoByID("r1");
    EXPECT_EQ(r1.mMode, "room");
    EXPECT_EQ(r1.mRoomJID, kRoom);
    EXPECT_EQ(r1.mPhoneJID, "13900000002");
    EXPECT_EQ(r1.mMessage, "你好");
    EXPECT_EQ(r1.mMessageStatus, "kovara");
    EXPECT_EQ(r1.mFrom, "2");
    EXPECT_EQ(r1.mStyle, "1");
    EXPECT_EQ(r1.mDate, "2026-01-05 10:00:00");
    // Plain text has no picture, yet this column is filled with a fixed text rather than left
    // empty.
    EXPECT_EQ(r1.mSmallImageURL, "44.000000");
    const auto r2 = rig_.store().GetOneMessageInfoByID("r2");
    EXPECT_EQ(r2.mMessageStatus, "2");
    EXPECT_EQ(r2.mFrom, "1");
    EXPECT_EQ(rig_.store().GetOneMessageInfoByID("r3").mMessage, "last, no line feed");

    // A new conversation row with the newest line; synced messages arrive read.
    EXPECT_EQ(listText("Subtitle", kRoom), "last, no line feed");
    EXPECT_EQ(listText("Date", kRoom), "2026-01-05 10:02:00");
    EXPECT_EQ(listText("Look", kRoom), "0");
}

// A one-to-one line names sender and receiver, and the peer is whichever of them is not the user:
// the receiver for c1, the sender for c2. Both rows therefore carry the same peer, and only status
// and direction tell them apart.
TEST_F(HistoryImportTest, OneToOneLinesNameThePeerAndSkipTheSystemAccount) {
    std::string text = archiveLine("2026-01-05 10:00:00", "c1", kMe, "13900000002", "to peer") +
                       archiveLine("2026-01-05 10:01:00", "c2", "13900000002", kMe, "from peer") +
                       archiveLine("2026-01-05 10:02:00", "c3", "900", kMe, "system") +
                       archiveLine("2026-01-05 10:03:00", "c4", kMe, "900", "to system");
    const auto outcome = import(text, "13900000002", "syn_chat");
    EXPECT_EQ(outcome.messages, 2u);
    const auto c1 = rig_.store().GetOneMessageInfoByID("c1");
    // One-to-one rows hold this fixed text where a room row holds its room.
    EXPECT_EQ(c1.mRoomJID, "XMPP_MODE_IS_CHAT");
    EXPECT_EQ(c1.mPhoneJID, "13900000002");
    EXPECT_EQ(c1.mMessageStatus, "2");
    EXPECT_EQ(c1.mFrom, "1");
    const auto c2 = rig_.store().GetOneMessageInfoByID("c2");
    EXPECT_EQ(c2.mPhoneJID, "13900000002");
    EXPECT_EQ(c2.mMessageStatus, "kovara");
    EXPECT_EQ(c2.mFrom, "2");
    // Looking up an id that has no row gives style "0", so this is how the test sees that 900's
    // lines were dropped, in either direction.
    EXPECT_EQ(rig_.store().GetOneMessageInfoByID("c3").mStyle, "0");
    EXPECT_EQ(rig_.store().GetOneMessageInfoByID("c4").mStyle, "0");
    EXPECT_EQ(listText("JID", "900"), "<none>");
}

// A line needs exactly five fields and a body that decodes. The body of x2 is valid Base64, so its
// sixth field alone rules it out. Within a file the first line with an id wins, and a carriage
// return before the line feed does not become part of the body.
TEST_F(HistoryImportTest, BadLinesAndKnownIdsAreSkippedTheRestImports) {
    std::string text =
        "2026-01-05 10:00:00###x1###a###room_1\n"             // four fields
        "2026-01-05 10:00:00###x2###a###room_1###aGk=###x\n"  // six fields
        "2026-01-05 10:00:00###x3###a###room_1###@@@@\n"      // not Base64
        "\n" +
        archiveLine("2026-01-05 10:00:00", "ok1", "a", kRoom, "fine") +
        archiveLine("2026-01-05 10:00:01", "ok1", "a", kRoom, "same id again") +
        "2026-01-05 10:00:02###ok2###a###room_1###" + foundation::base64Encode("carriage return") +
        "\r\n";
    auto first = import(text, kRoom, "syn_group");
    EXPECT_EQ(first.messages, 2u);
    EXPECT_EQ(rig_.store().GetOneMessageInfoByID("ok1").mMessage, "fine");
    EXPECT_EQ(rig_.store().GetOneMessageInfoByID("ok2").mMessage, "carriage return");

    // The same archive again adds nothing and still succeeds.
    auto second = import(text, kRoom, "syn_group");
    // Here both ids are already known, so there is nothing to write, and that still counts as
    // success: a repeated sync must not look like a failed one.
    EXPECT_TRUE(second.stored);
    EXPECT_EQ(second.messages, 0u);
    EXPECT_EQ(count("select count(*) from Message_Info_Table;"), 2);
    EXPECT_EQ(count("select count(*) from Message_List_Table;"), 1);
}

// The two tie rules differ. While a new conversation's row is being built, a line must be strictly
// newer to replace the one held, so "second" does not displace "first". Against a row already in
// the store an equal time is enough, so "third" and then "fourth" take it over, while n5, an hour
// older, does not.
TEST_F(HistoryImportTest, EqualTimesShowTheFirstLineOfANewConversationAndTheLastOfAnOldOne) {
    const std::string same = "2026-01-05 10:00:00";
    import(archiveLine(same, "n1", "a", "room_A", "first") +
               archiveLine(same, "n2", "a", "room_A", "second"),
           "room_A", "syn_group");
    EXPECT_EQ(listText("Subtitle", "room_A"), "first");

    import(archiveLine(same, "n3", "a", "room_A", "third") +
               archiveLine(same, "n4", "a", "room_A", "fourth") +
               archiveLine("2026-01-05 09:00:00", "n5", "a", "room_A", "older"),
           "room_A", "syn_group");
    EXPECT_EQ(listText("Subtitle", "room_A"), "fourth");
}

// One line per kind, checked against the five columns that the kind decides. The same columns hold
// different things from kind to kind, such as a position's parts for type 2 or a file size for a
// video.
TEST_F(HistoryImportTest, KindsGiveTheirStyleAndColumns) {
    struct Case {
        std::string body;
        std::vector<std::string> row;  // style, big URL, small URL, big name, small name
    };
    // The filler for a column that the kind has no value for.
    const std::string P = "kovara";
    // A path such as "group1/M00/b" is stored as "/b", without its first two parts. In type 4 a
    // value without that form ("short") gives the filler, and each value is joined to a second
    // part by a semicolon. Fields that are empty or absent get a fixed error text, as for the
    // song, the empty html and the empty fileid. The html fields are Base64 inside a body that the
    // archive line encodes once more.
    const std::vector<Case> cases = {
        {kExt + "|||type=2|||coor=c|||long=1.5|||lat=2.5|||loc=here",
         {"7", "c", "1.5", "2.5", "here"}},
        {kExt + "|||type=3|||name=smile|||desc=d", {"6", "smile", "YES", "d", P}},
        {kExt + "|||type=4|||b_url=group1/M00/b|||m_url=short|||v_url=group1/M00/v",
         {"9", "/b;kovara", "kovara;kovara", "/v;kovara", P}},
        {kExt + "|||type=5|||i_url=group1/M00/flash|||time=5", {"8", "/flash", P, P, "5"}},
        {kExt + "|||type=11|||songName=s|||singer=",
         {"16", "songUrl_error_20130620", "iMusicSmallCover_error_20130620", "s",
          "iMusicSingerName_error_20130620"}},
        {kExt + "|||type=14|||html=" + foundation::base64Encode("<b>x</b>"),
         {"14", "<b>x</b>", "44.000000", P, P}},
        {kExt + "|||type=14|||html=",
         {"14", "消息格式错误,无法正常显示该消息!", "44.000000", P, P}},
        {kExt + "|||type=16|||mobilehtml=" + foundation::base64Encode("m") +
             "|||entercode=e|||webhtml=",
         {"15", "m", "44.000000", "e", "webhtml_Base64_error"}},
        {kExt + "|||type=19|||pubaccount_id=gz1|||pubaccount_name=n", {"19", "gz1", "n", P, P}},
        {kExt + "|||type=20|||title=t", {"20", "44.000000", P, P, P}},
        {kExt + "|||type=27|||title=t", {"27", "44.000000", P, P, P}},
        {kExt + "|||type=8|||url=group1/M00/doc", {"11", "/doc", P, P, P}},
        {kFile + "|||fileid=group1/M00/big|||smallfileid=group1/M00/small|||filetype=pic",
         {"2", "/big", "/small", P, P}},
        {kFile + "|||fileid=|||filetype=pic",
         {"2", "error_big_url_null", "error_small_url_null", P, P}},
        {kFile + "|||fileid=group1/M00/voice|||filetype=call", {"3", "/voice", "NO", P, P}},
        {kFile + "|||fileid=group1/M00/v|||smallfileid=group1/M00/s|||filesize=99|||filetype=video",
         {"0005", "/v", "/s", "99", ""}},
        {"http://x/e0c9a7f3d2b84615?|||roomid=r9|||name=n", {"101", "r9", P, P, P}},
        {"plain text", {"1", P, "44.000000", P, P}},
    };
    std::string text;
    // The index becomes the message id, which ties each stored row back to its case.
    for (std::size_t i = 0; i < cases.size(); ++i)
        text +=
            archiveLine("2026-01-05 10:00:00", "k" + std::to_string(i), "a", kRoom, cases[i].body);
    EXPECT_EQ(import(text, kRoom, "syn_group").messages, cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Null columns are read as empty text, so an expected "" matches either.
        const auto row = rig_.store().GetOneMessageInfoByID("k" + std::to_string(i));
        EXPECT_EQ((std::vector<std::string>{
                      row.mStyle.value_or(""), row.mBigImageOrRecordURL.value_or(""),
                      row.mSmallImageURL.value_or(""), row.mBigImaggOrRecordName.value_or(""),
                      row.mSmallImageNameOrRecordTime.value_or("")}),
                  cases[i].row)
            << cases[i].body;
    }
}

// A skipped line must not touch the conversation list either; otherwise the list would show a
// conversation whose message cannot be opened.
TEST_F(HistoryImportTest, SkippedKindsLeaveNoRow) {
    const std::vector<std::string> bodies = {"m1_chatroom_msg@@@kovara-vesko@@@v1.0|||x=1",
                                             kExt + "|||type=0",
                                             kExt + "|||type=6",
                                             kExt + "|||type=9",
                                             kExt + "|||type=10",
                                             kExt + "|||type=12",
                                             kExt + "|||type=15",
                                             kExt + "|||type=17",
                                             kExt + "|||type=99",
                                             kFile + "|||filetype=doc"};
    std::string text;
    for (std::size_t i = 0; i < bodies.size(); ++i)
        text += archiveLine("2026-01-05 10:00:00", "s" + std::to_string(i), "a", kRoom, bodies[i]);
    const auto outcome = import(text, kRoom, "syn_group");
    // A file in which every line was skipped still counts as stored.
    EXPECT_TRUE(outcome.stored);
    EXPECT_EQ(outcome.messages, 0u);
    EXPECT_EQ(count("select count(*) from Message_Info_Table;"), 0);
    EXPECT_EQ(count("select count(*) from Message_List_Table;"), 0);
}

TEST_F(HistoryImportTest, NewsNamesThePeerOrTheSender) {
    import(archiveLine("2026-01-05 10:00:00", "news1", "gz01", kRoom, kExt + "|||type=1|||name=N"),
           kRoom, "syn_group");
    // An assertion that ends the test, since the next line indexes into the list.
    ASSERT_EQ(services_.newsNames.size(), 1u);
    // In a room the name goes with the line's sender, gz01, not with the room.
    EXPECT_EQ(services_.newsNames[0], std::make_pair(std::string("N"), std::string("gz01")));
    EXPECT_EQ(rig_.store().GetOneMessageInfoByID("news1").mStyle, "5");
}

// Being of a business type is not enough to be replayed: type, fields and sender decide together.
TEST_F(HistoryImportTest, BusinessLinesGoToTheirReceiversNotTheBatch) {
    const std::string text =
        archiveLine("2026-01-05 10:00:00", "b1", "13900000002", kRoom,
                    kExt + "|||type=1002|||operatetype=7") +
        archiveLine("2026-01-05 10:00:01", "b2", "13900000002", kRoom,
                    kExt + "|||type=1003|||operatetype=4") +
        archiveLine("2026-01-05 10:00:02", "b3", kMe, kRoom, kExt + "|||type=1001|||subtype=1") +
        archiveLine("2026-01-05 10:00:03", "b4", "900", kRoom, kExt + "|||type=1006|||bizid=7") +
        // A work item's step said by a member is no step.
        archiveLine("2026-01-05 10:00:04", "b5", "13900000002", kRoom,
                    kExt + "|||type=1006|||bizid=7") +
        archiveLine("2026-01-05 10:00:05", "b6", "13900000002", kRoom,
                    kExt + "|||type=1001|||subtype=51|||bizid=7|||state=3|||message=已结案");
    const auto outcome = import(text, kRoom, "syn_group");
    // Only b3 (type 1001, subtype 1) and b4 (type 1006 from 900) get through. The other four,
    // among them b5, which has the same body as b4 but comes from a member, are neither replayed
    // nor stored as messages.
    EXPECT_EQ(outcome.business, 2u);
    EXPECT_EQ(outcome.messages, 0u);
    ASSERT_EQ(replayed_.size(), 2u);
    EXPECT_EQ(replayed_[0].type, "1001");
    EXPECT_EQ(replayed_[0].room, kRoom);
    EXPECT_EQ(replayed_[0].messageId, "b3");
    EXPECT_EQ(replayed_[0].sender, kMe);
    EXPECT_TRUE(replayed_[0].own);
    EXPECT_EQ(replayed_[0].serverTime, "2026-01-05 10:00:02");
    EXPECT_EQ(replayed_[1].type, "1006");
    EXPECT_FALSE(replayed_[1].own);
    // The replay here merely records, so any row would have come from the import itself.
    EXPECT_EQ(count("select count(*) from Message_Info_Table;"), 0);
}

// A row the store refuses in the middle: nothing of the file is kept, no
// list row either, and the import says so.
TEST_F(HistoryImportTest, AFailedRowKeepsNothingOfTheFile) {
    // The trigger refuses the second of three rows, so g1 has already been inserted when the
    // failure comes and has to be rolled back, and g3 must not be written after it.
    rig_.store().dbQueue().inDatabase([](store::Database& db) {
        // A failed ASSERT inside the lambda leaves the lambda, not the test.
        ASSERT_TRUE(db.exec("create trigger poison before insert on Message_Info_Table "
                            "when new.MessageID = 'bad' begin select raise(abort, 'no'); end;")
                        .isOk());
    });
    const std::string text = archiveLine("2026-01-05 10:00:00", "g1", "a", kRoom, "one") +
                             archiveLine("2026-01-05 10:00:01", "bad", "a", kRoom, "two") +
                             archiveLine("2026-01-05 10:00:02", "g3", "a", kRoom, "three");
    const auto outcome = import(text, kRoom, "syn_group");
    EXPECT_FALSE(outcome.stored);
    EXPECT_EQ(count("select count(*) from Message_Info_Table;"), 0);
    EXPECT_EQ(count("select count(*) from Message_List_Table;"), 0);
    // An id left behind without its row would do lasting harm: the room's own copy would later be
    // taken for a repeat, and the message would be shown nowhere.
    EXPECT_EQ(count("select count(*) from Message_ID_Table;"), 0);
}

// A business line is replayed through live reception, which reads and
// writes the store: the replay runs while no transaction of the import
// holds the store, and sees the store as it was before the file.
TEST_F(HistoryImportTest, AReplayedLineMayUseTheStoreWhileTheFileIsImported) {
    // The business line comes after 3000 ordinary ones, so an importer that wrote rows as it read
    // them would let the replay see some of them.
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += archiveLine("2026-01-05 10:00:00", "g" + std::to_string(i), "13900000002", kRoom,
                            "line " + std::to_string(i));
    text += archiveLine("2026-01-05 10:00:01", "w1", "13900000002", kRoom,
                        kExt + "|||type=1001|||subtype=1");
    std::vector<std::int64_t> seen;
    // `count` enters the store's queue from inside handleMessage, which is what live reception
    // would do as well.
    HistoryImport importer(rig_.store(), services_, kMe, [&](const BusinessLine&) {
        seen.push_back(count("select count(*) from Message_Info_Table;"));
    });
    const auto split = splitArchiveText(text);
    const auto outcome = importer.handleMessage(split.lines, kRoom, "syn_group");
    EXPECT_TRUE(outcome.stored);
    EXPECT_EQ(outcome.messages, 3000u);
    // One entry means one replay, and its value 0 means that none of the 3000 rows was visible
    // yet.
    EXPECT_EQ(seen, std::vector<std::int64_t>{0});
}

// The room says a message live; its history brings the same message to
// another phone. Both show it, or neither: a room's rule is one.
TEST(HistoryAndRoomTest, TheLiveRoomAndItsHistoryTakeTheSameMessages) {
    foundation::ScopedLocalTimeZone zone("Asia/Shanghai");
    const std::string writer = "13900000002";
    // A business step said by a member, or said in the lobby, is expected to be taken by neither
    // side.
    const std::string step = kExt + "|||type=1002|||subtype=1|||operatetype=1|||bizid=P1|||state=1";
    // `taken` is the expected answer for both ways in. The lobby takes nothing, whatever the role.
    // In "dorva_0_42" the member does not get the writer's words but the owner does. Where the
    // room's name holds a number, the words are taken if it is the user's own and refused if it is
    // the writer's, though the role is "member" both times.
    struct Case {
        std::string room;
        std::string role;  // the user's in the room
        std::string sender;
        std::string body;
        bool taken;
    } cases[] = {
        {"lobby", "member", writer, "早", false},
        {"lobby", "owner", writer, "早", false},
        {"team_1", "member", writer, "早", true},
        {"dorva_0_42", "member", writer, "早", false},
        {"dorva_0_42", "owner", writer, "早", true},
        {"dorva_0_" + writer + "_0_9", "member", writer, "早", false},
        {"dorva_0_" + kMe + "_0_9", "member", writer, "早", true},
        {"team_1", "member", writer, step, false},
        {"lobby", "member", "900", step, false},
    };
    // Each case uses two separate rigs, so the id m1 can be used on both sides without one copy
    // making the other a repeat.
    for (const auto& c : cases) {
        const std::string where = c.room + " " + c.sender + " " + c.body;
        // Live, on one phone.
        system::testing::ThemeRig live;
        live.addMember(c.room, kMe, c.role);
        xmpp::Element said("message");
        // The room is the address and the sender is in the resource, followed by "_ios"; the
        // archive line names the same sender without that ending.
        said.setAttr("type", "groupchat")
            .setAttr("from", c.room + "@conference.kovara.local/" + c.sender + "_ios")
            .setAttr("id", "m1");
        said.addChild(xmpp::Element("body").setText(c.body));
        // The delay stamp carries the same time as the archive line, so the two copies do not
        // differ in their date.
        said.addChild(xmpp::Element("delay", "urn:xmpp:delay")
                          .setAttr("from", c.room + "@conference.kovara.local")
                          .setAttr("stamp", "2026-01-05 10:00:00"));
        live.rig.receive(said);
        const bool shownLive = live.stored("m1");

        // From the room's history, on another.
        system::testing::ThemeRig other;
        other.addMember(c.room, kMe, c.role);
        FakeSyncServices services;
        std::size_t replayed = 0;
        HistoryImport importer(other.store(), services, kMe,
                               [&](const BusinessLine&) { ++replayed; });
        const auto lines =
            splitArchiveText(archiveLine("2026-01-05 10:00:00", "m1", c.sender, c.room, c.body));
        ASSERT_TRUE(importer.handleMessage(lines.lines, c.room, std::string(kSynGroup)).stored)
            << where;
        // A business line leaves no row of its own from the import, so being handed to the
        // receiver counts as shown.
        const bool shownInHistory = other.stored("m1") || replayed > 0;

        // The first check says that the two ways agree, the second that they agree on the right
        // answer; either alone would let a shared mistake or a one-sided one be harder to place.
        EXPECT_EQ(shownLive, shownInHistory) << where;
        EXPECT_EQ(shownLive, c.taken) << where;
    }
}

}  // namespace
}  // namespace messaging::sync

namespace messaging::sync {
namespace {

// A whole-history sync has no JID of its own: business lines belong to the
// room that the line names, or to the peer of a one-to-one line.
TEST_F(HistoryImportTest, WholeHistoryBusinessLinesKeepTheirOwnConversation) {
    import(archiveLine("2026-01-05 10:00:00", "w1", "13900000002", "room_Z",
                       kExt + "|||type=1001|||subtype=1"),
           "", "syn_all_group");
    import(archiveLine("2026-01-05 10:00:00", "w2", "13900000002", kMe,
                       kExt + "|||type=1001|||subtype=1"),
           "", "syn_all_chat");
    // Both imports pass an empty JID. For w1 the room comes from the line's fourth field; for w2
    // that field is the user's own number, so the conversation is the sender's.
    ASSERT_EQ(replayed_.size(), 2u);
    EXPECT_EQ(replayed_[0].room, "room_Z");
    EXPECT_EQ(replayed_[1].room, "13900000002");
}

// The history of a room and the room itself bring the same messages: what
// the import stored first, the room's delivery (what came while away, its
// history on entering) must not store again, whichever kind it is.
// A file's lines reach the row of their side (a room may bear a colleague's
// number), and a question's room keeps its question as its last line for
// words said without it, as live reception does; a project room holding its
// item still takes its members' words.
TEST_F(HistoryImportTest, LinesTakeTheRowOfTheirSideAndAQuestionRoomKeepsItsQuestion) {
    // Three list rows exist beforehand: a question's room, a project's room, and a room whose JID
    // is the same as the peer's number. No one-to-one row exists for that number.
    rig_.store().dbQueue().inDatabase([&](store::Database& db) {
        ASSERT_TRUE(db.exec("insert into Message_List_Table(Mode, JID, Title, Subtitle, Date, "
                            "Look, Style, Num, TDbizid) values "
                            "('room', 'dorva_1_13800000003_7', 't', '问题', '2026-01-05 09:00:00', "
                            "'0', '1001', '2', '7'), "
                            "('room', 'dorva_5_p_1', 't', '阶段完成', '2026-01-05 09:00:00', "
                            "'0', '1006', '3', 'C1'), "
                            "('room', '13900000002', 't', '开会', '2026-01-05 09:00:00', "
                            "'0', '1', '3', null);")
                        .isOk());
    });
    // An hour later than the seeded rows, so a subtitle that stays as it was cannot be explained
    // by its date.
    const std::string at = "2026-01-05 10:00:00";
    import(archiveLine(at, "q1", "13900000004", "dorva_1_13800000003_7", "without the question"),
           "dorva_1_13800000003_7", "syn_group");
    import(archiveLine(at, "p1", "13900000004", "dorva_5_p_1", "交换机到货了"), "dorva_5_p_1",
           "syn_group");
    import(archiveLine(at, "c1", "13900000002", kMe, "她的消息"), "13900000002", "syn_chat");

    // All three messages are stored, q1 too: the question's room holds back only the list row, not
    // the message.
    for (const char* id : {"q1", "p1", "c1"})
        EXPECT_NE(rig_.store().GetOneMessageInfoByID(id).mStyle, "0") << id;
    struct Row {
        std::string where, subtitle;
    };
    // Matching on JID alone would have written c1 into the room's row and replaced its subtitle.
    // Instead the room keeps its line and the peer gets a chat row.
    const std::vector<Row> rows = {
        {"JID='dorva_1_13800000003_7'", "问题"},
        {"JID='dorva_5_p_1'", "交换机到货了"},
        {"JID='13900000002' and Mode='chat'", "她的消息"},
        {"JID='13900000002' and Mode='room'", "开会"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(count("select count(*) from Message_List_Table where " + row.where +
                        " and Subtitle='" + row.subtitle + "';"),
                  1)
            << row.where;
    }
    // The three seeded rows and the one new chat row; a fourth insert elsewhere would show here.
    EXPECT_EQ(count("select count(*) from Message_List_Table;"), 4);
}

// The import records the ids of room rows as received, and live reception is expected to find them
// there. One line is text and the other a voice file, because the rule must hold for both.
TEST(HistoryAndRoomTest, AMessageImportedFirstIsARepeatWhenTheRoomDeliversIt) {
    foundation::ScopedLocalTimeZone zone("Asia/Shanghai");
    system::testing::ThemeRig themes;
    FakeSyncServices services;
    const std::string room = "team_1", writer = "13900000002";
    const std::string text = archiveLine("2026-01-05 10:00:00", "h1", writer, room, "早") +
                             archiveLine("2026-01-05 10:00:01", "h2", writer, room,
                                         kFile + "|||filetype=call|||fileid=group1/M00/00/v.amr");
    const auto lines = splitArchiveText(text);
    // The replay may be empty here because neither line is a business line; calling an empty
    // std::function would throw.
    HistoryImport importer(themes.store(), services, kMe, {});
    ASSERT_TRUE(importer.handleMessage(lines.lines, room, std::string(kSynGroup)).stored);

    for (const char* id : {"h1", "h2"}) {
        xmpp::Element copy("message");
        copy.setAttr("type", "groupchat")
            .setAttr("from", room + "@conference.kovara.local/" + writer + "_ios")
            .setAttr("id", id);
        // The body is read back from the stored row, so the live copy says what the import kept.
        copy.addChild(xmpp::Element("body").setText(
            themes.store().GetOneMessageInfoByID(id).mMessage.value_or("")));
        // Both copies bear the same stamp, though h2 was archived one second later, so recognising
        // it cannot depend on equal times.
        copy.addChild(xmpp::Element("delay", "urn:xmpp:delay")
                          .setAttr("from", room + "@conference.kovara.local")
                          .setAttr("stamp", "2026-01-05 10:00:00"));
        themes.rig.receive(copy);
    }
    std::int64_t rows = -1;
    themes.store().dbQueue().inDatabase([&](store::Database& db) {
        rows = *db.queryInt("select count(*) from Message_Info_Table where RoomJID='team_1';");
    });
    // Two rows are the imported ones; a third or fourth would be a delivery stored again.
    EXPECT_EQ(rows, 2);
}

}  // namespace
}  // namespace messaging::sync
