#include <gtest/gtest.h>

#include "store/messages/testing/MessageStoreTest.h"

namespace {

using foundation::Json;

class Business : public MessageStoreTest {
  protected:
    int storeQuestion(const std::string& mode, const std::string& jid, const std::string& id,
                      const Json& tdInfo, const std::string& look = "1",
                      const std::string& date = dateAt(1)) {
        const bool room = mode == "room";
        return store->TDReceivedIMToDBandMode(mode, room ? jid : std::string(kRoomJidOfChat),
                                              room ? "139" : jid, id, "question?", "0", date,
                                              "1001", "2", look, "0", "k", "k", "k", "k", tdInfo);
    }
    static Json question(const std::string& bizid) {
        return {{"bizid", bizid}, {"qno", "N-" + bizid}, {"state", "1"}, {"subtype", "3"}};
    }
};

TEST_F(Business, SecondQuestionInARoomGetsItsOwnRowAndUnreadCount) {
    ASSERT_EQ(storeQuestion("room", "dorva_1_x", "a1", question("Q1"), "1"), 0);
    ASSERT_EQ(storeQuestion("room", "dorva_1_x", "b1", question("Q2"), "2"), 0);
    ASSERT_EQ(storeQuestion("room", "dorva_1_x", "a2", question("Q1"), "1"), 0);

    EXPECT_EQ(store->GetOneListInfoByJID("dorva_1_x", std::string("Q1")).mLook, "2");
    EXPECT_EQ(store->GetOneListInfoByJID("dorva_1_x", std::string("Q2")).mLook, "2");
    EXPECT_EQ(store->getTDQueMsgTotalLookValues(), 4);
    EXPECT_EQ(store->TDGetMessageCountByPhoneId("dorva_1_x", "room", std::string("Q2")), 1);
}

// The expert invited into a question's room hears the invitation first: its
// notice leaves the room's plain row, which the question's first notice
// takes over. One room, one row, the question's; a second question of the
// room still gets its own.
TEST_F(Business, TheQuestionTakesOverTheRowItsRoomsInvitationLeft) {
    const std::string room = "dorva_1_13800000002_0_ab_1";
    ASSERT_EQ(store->receivedIMToDBandMode("room", room, "13800000004", "inv",
                                           "王芳邀请刘洋沟通讨论.", "2", dateAt(1), "4", "3", "0",
                                           "kovara", "kovara", "kovara", "kovara", "kovara"),
              0);
    ASSERT_EQ(storeQuestion("room", room, "q1", question("Q1"), "1", dateAt(2)), 0);
    ASSERT_EQ(storeQuestion("room", room, "q2", question("Q1"), "1", dateAt(3)), 0);

    const auto rows = [&](const std::string& where) {
        return count("select count(*) from Message_List_Table where JID='" + room + "'" + where);
    };
    EXPECT_EQ(rows(""), 1);
    EXPECT_EQ(rows(" and TDbizid='Q1' and Style='1001' and TDqno='N-Q1' and TDstate='1'"), 1);
    EXPECT_EQ(store->GetOneListInfoByJID(room, std::string("Q1")).mLook, "2");
    EXPECT_EQ(store->GetOneListInfoByJID(room, std::string("Q1")).mMessage, "question?");
    const auto [open, closed] = store->TDGetQuestMessageList();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].mQueId, "Q1");
    // Both messages of the room stay.
    EXPECT_EQ(count("select count(*) from Message_Info_Table where RoomJID='" + room + "'"), 3);

    ASSERT_EQ(storeQuestion("room", room, "r1", question("Q2"), "1", dateAt(4)), 0);
    EXPECT_EQ(rows(""), 2);
    // A question dictionary that could make no row takes none over either.
    const std::string other = "dorva_1_13800000003_0_cd_1";
    ASSERT_EQ(store->receivedIMToDBandMode("room", other, "13800000004", "inv2", "邀请", "2",
                                           dateAt(5), "4", "3", "0", "kovara", "kovara", "kovara",
                                           "kovara", "kovara"),
              0);
    EXPECT_EQ(storeQuestion("room", other, "bad", {{"bizid", "Q3"}}), 1);
    EXPECT_EQ(count("select count(*) from Message_List_Table where JID='" + other +
                    "' and TDbizid is null"),
              1);
}

TEST_F(Business, QuestionRowUnreadCountAddsUp) {
    ASSERT_EQ(storeQuestion("room", "r1", "a1", question("Q1"), "3"), 0);
    ASSERT_EQ(storeQuestion("room", "r1", "a2", question("Q1"), "1"), 0);
    EXPECT_EQ(store->GetOneListInfoByJID("r1", std::string("Q1")).mLook, "4");
    ASSERT_EQ(store->TDUpdateMEssageListForPhoneId("r1", std::string("Q1"), "0"), 0);
    ASSERT_EQ(storeQuestion("room", "r1", "a3", question("Q1"), "1"), 0);
    EXPECT_EQ(store->GetOneListInfoByJID("r1", std::string("Q1")).mLook, "1");
}

TEST_F(Business, OneToOneQuestionStoresMessageAndSettingsButNoListRow) {
    ASSERT_EQ(storeQuestion("chat", "p1", "a1", question("Q1")), 0);
    EXPECT_FALSE(store->isHaveJIDInListTable("p1"));
    EXPECT_EQ(store->TDGetOneMessageInfoByID("a1", std::string("Q1")).mQueQno, "N-Q1");
    EXPECT_EQ(store->getAllAttByJid("p1")["kSpare1"], "insert");
    EXPECT_EQ(server->calls, std::vector<std::string>{"m1_contact_imregstatus"});

    // An empty state turns the bookkeeping off.
    ASSERT_EQ(storeQuestion("chat", "p2", "a2", {{"bizid", "Q2"}, {"state", ""}}), 0);
    EXPECT_FALSE(store->isHaveJIDInTable4("p2"));
    EXPECT_EQ(server->calls.size(), 1u);
}

TEST_F(Business, NewRoomRowNeedsNumberStateAndIdOrNothingIsStored) {
    EXPECT_EQ(storeQuestion("room", "r1", "a1", {{"bizid", "Q1"}, {"qno", "N"}}), 1);
    EXPECT_EQ(store->countMessageInfoTable(), 0);
    EXPECT_FALSE(store->isHaveJIDInListTable("r1"));
}

TEST_F(Business, EmptyQuestionNumberKeepsTheStoredOne) {
    ASSERT_EQ(storeQuestion("room", "r1", "a1", question("Q1")), 0);
    ASSERT_EQ(storeQuestion("room", "r1", "a2", {{"bizid", "Q1"}, {"qno", ""}, {"state", "4"}}), 0);
    EXPECT_EQ(text("select TDqno from Message_List_Table"), "N-Q1");
    EXPECT_EQ(text("select TDstate from Message_List_Table"), "1");  // kept by its own writer
}

TEST_F(Business, BusinessItemIsRewrittenOnlyByANewerTime) {
    auto save = [&](const char* bizid, const char* optime, const char* title) {
        store->saveTDExpand100xMessageAndMode("room", "dorva_7_a", title, "sub", dateAt(1), "1003",
                                              bizid, "s", "q", "c", "2", "sid", "sn", "st", "op",
                                              optime, "bg", "sc", "lo", "t1", "t2");
    };
    save("B1", "100", "first");
    save("B1", "90", "older");
    EXPECT_EQ(text("select Title from Message_Business_Table where TDbizid = 'B1'"), "first");
    save("B1", "101.5", "newer");
    EXPECT_EQ(text("select Title from Message_Business_Table where TDbizid = 'B1'"), "newer");
    // Another item of the same JID is a row of its own.
    save("B2", "1", "second item");
    EXPECT_EQ(count("select count(*) from Message_Business_Table"), 2);
    EXPECT_EQ(text("select Title from Message_Business_Table where TDbizid = 'B1'"), "newer");
    save("", "500", "ignored");
    EXPECT_EQ(count("select count(*) from Message_Business_Table"), 2);
    EXPECT_EQ(store->TDGetShortProDicInfoByJID("dorva_7_a", std::string("1003"))["handler"], "bg");
    EXPECT_EQ(store->TDGetShortProDicInfoByJID("dorva_7_a", std::string("1003"))["subtype"], "s");
}

TEST_F(Business, DeletingAQuestionKeepsThePlainChat) {
    ASSERT_EQ(storeChat("p1", "plain", dateAt(1)), 0);
    ASSERT_EQ(storeQuestion("chat", "p1", "q1", question("Q1")), 0);
    ASSERT_EQ(storeQuestion("chat", "p1", "q2", question("Q2")), 0);
    EXPECT_EQ(store->TDDeleteContentByMode("chat", "p1", std::string("Q1")), 0);
    EXPECT_EQ(store->GetOneMessageInfoByID("plain").mStyle, "1");
    EXPECT_EQ(store->GetOneMessageInfoByID("q1").mStyle, "0");
    EXPECT_EQ(store->GetOneMessageInfoByID("q2").mStyle, "1001");
    EXPECT_EQ(store->TDDeleteContentByMode("other", "p1", std::string("Q2")), 1);
}

TEST_F(Business, ListReadsSplitQuestionRowsFromTheRest) {
    ASSERT_EQ(storeQuestion("room", "dorva_1_x", "a1", question("Q1")), 0);
    ASSERT_EQ(storeChat("p1", "m1", dateAt(2)), 0);
    ASSERT_EQ(
        store->insertMessageListandMode("room", "dorva_0_y", "t", "s", dateAt(3), "0", "1", "2"),
        0);
    const auto questions = store->getMessageListByIsDorva(true);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].queId(), "Q1");
    EXPECT_EQ(questions[0].queNo(), "N-Q1");
    const auto others = store->getMessageListByIsDorva(false);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].phoneJID(), "p1");

    const MessageInfo missing = store->GetOneListInfoByJID("dorva_1_x", std::string("Q9"));
    EXPECT_EQ(missing.mMode, "chat");
    EXPECT_EQ(missing.mStyle, "0");
    EXPECT_EQ(store->TDChangeSmallPicName(std::nullopt, "a1", std::string("Q1")), 1);
    EXPECT_EQ(store->TDChangeSmallPicName("3s", "a1", std::string("Q1")), 0);
    EXPECT_EQ(store->GetOneMessageInfoByID("a1").mSmallImageNameOrRecordTime, "3s");
}

}  // namespace
