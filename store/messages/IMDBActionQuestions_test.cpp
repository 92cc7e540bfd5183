#include <gtest/gtest.h>

#include "store/messages/testing/MessageStoreTest.h"

namespace {

using foundation::Json;

class Questions : public MessageStoreTest {
  protected:
    void questionRow(const std::string& jid, const std::string& bizid, const char* state,
                     const std::string& date, const std::string& look = "0") {
        const Json tdInfo = {{"bizid", bizid}, {"qno", "N"}, {"state", state}};
        store->dbQueue().inDatabase([&](store::Database& db) {
            ASSERT_EQ(store->TDInsertMessageListandMode("room", jid, "t", "s", date, look, "1001",
                                                        "2", tdInfo, db),
                      0);
        });
    }
};

TEST_F(Questions, ClosedAndOpenListsByState) {
    questionRow("dorva_1_a", "Q1", "4", dateAt(1));
    questionRow("dorva_1_b", "Q2", "1", dateAt(2));
    questionRow("dorva_1_c", "Q3", "3", dateAt(3));
    ASSERT_EQ(storeChat("p1", "m1", dateAt(4)), 0);

    const auto [open, closed] = store->TDGetQuestMessageList();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].mQueId, "Q2");
    EXPECT_EQ(open[0].mQueState, "1");
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].mQueId, "Q3");
    EXPECT_EQ(closed[1].mQueId, "Q1");
}

// Project rooms, service desks and short-process rooms keep item ids in
// their conversation rows as questions do; the question lists and the
// question badge hold only the questions, open or closed.
TEST_F(Questions, RoomsOfOtherKindsAreNeitherListedNorCountedAsQuestions) {
    questionRow("dorva_1_13800000001_4", "Q1", "1", dateAt(1), "2");
    questionRow("dorva_1_13800000001_5", "Q2", "4", dateAt(2), "1");
    const struct {
        const char* room;
        const char* item;
        const char* state;
    } others[] = {
        {"dorva_5_bc1_1a", "B1", "1"},            // a project package
        {"dorva_5_bc1_1a", "K5", "3"},            // a task of it
        {"dorva_7_13800000001_3", "NB3", "15"},   // a service desk
        {"dorva_7_13800000001_3", "NB4", "4"},    // a finished one
        {"dorva_0_13800000001_6", "P6", "1"},     // a short process
    };
    for (const auto& other : others)
        questionRow(other.room, other.item, other.state, dateAt(3), "7");
    const auto [open, closed] = store->TDGetQuestMessageList();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].mQueId, "Q1");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].mQueId, "Q2");
    EXPECT_EQ(store->TDGetNoEndCaseMessageList().size(), 1u);
    EXPECT_EQ(store->TDGetDidEndCaseMessageList().size(), 1u);
    EXPECT_EQ(store->getTDQueMsgTotalLookValues(), 3);
    EXPECT_EQ(store->getAllICTMessageLookValues(), 14);
    EXPECT_EQ(store->getAllBusinessItemLookValues(), 14);
}

TEST_F(Questions, NoQuestionRowsGiveTwoEmptyLists) {
    const auto lists = store->TDGetQuestMessageList();
    EXPECT_TRUE(lists[0].empty());
    EXPECT_TRUE(lists[1].empty());
}

TEST_F(Questions, StateAndHandlerOfAQuestion) {
    questionRow("dorva_1_a", "Q1", "1", dateAt(1));
    questionRow("dorva_1_a", "Q2", "1", dateAt(2));
    EXPECT_EQ(store->TDUpdateHandleStatusForQuestions(std::nullopt, "5", "dorva_1_a"), 1);
    EXPECT_EQ(store->TDUpdateHandleStatusForQuestions(std::string("Q1"), "5", "dorva_1_a"), 0);
    EXPECT_EQ(store->TDGetQuestionsHandleStatusByJID("dorva_1_a", std::string("Q1")), "5");
    EXPECT_EQ(store->TDGetQuestionsHandleStatusByJID("dorva_1_a", std::string("Q2")), "1");
    EXPECT_FALSE(store->TDGetQuestionsHandleStatusByJID("dorva_1_a", std::string("Q9")));

    EXPECT_EQ(store->TDSetFirstExpertByRoomJID(std::nullopt, "e1"), 1);
    EXPECT_EQ(store->TDSetFirstExpertByRoomJID(std::string("dorva_1_a"), "e1"), 0);
    EXPECT_EQ(store->TDGetFirstExpertByBizid(std::string("Q2"), "dorva_1_a"), "e1");
    EXPECT_EQ(store->TDGetQuestionDicInfoByJID("dorva_1_a", std::string("Q1")),
              (Json{{"state", "5"}, {"handler", "e1"}}));
    EXPECT_EQ(store->TDGetQuestionDicInfoByJID("dorva_1_b", std::string("Q1")), Json::object());
    EXPECT_TRUE(store->TDCheckIMListTableByBizid(std::string("Q2"), "dorva_1_a"));
    EXPECT_EQ(store->GetOneQueIdInfoByJID("dorva_1_a"), "Q2");
    EXPECT_EQ(store->TDUpdateMessageListMessage("new", "1001", "dorva_1_a", std::string("Q1")), 0);
}

TEST_F(Questions, UnreadMapTakesTheOlderRowOfARoom) {
    questionRow("dorva_1_a", "Q1", "1", dateAt(1), "7");
    questionRow("dorva_1_a", "Q2", "1", dateAt(2), "2");
    ASSERT_EQ(
        store->insertMessageListandMode("room", "dorva_0_s", "t", "s", dateAt(3), "4", "1", "1"),
        0);
    EXPECT_EQ(store->getQueMessageList(), (IMDBAction::StringMap{{"dorva_1_a", "7"}}));
    EXPECT_EQ(store->getShortProMessageList(), (IMDBAction::StringMap{{"dorva_0_s", "4"}}));
    EXPECT_EQ(store->GetOneQueListInfoByJID("nobody").mLook, "0");
}

TEST_F(Questions, OwnRoomIsToldFromTheJidAlone) {
    struct Case {
        std::string jid;
        bool own;
    };
    const std::string mine = kMobile;
    const Case cases[] = {
        {"dorva_1_" + mine + "_0", true},
        {"x_42_" + mine + "_0_extra", true},
        {"dorva_1_" + mine + "_1", false},
        {"dorva_1_13999999999_0", false},
        {"dorva_1", false},
        {"a_b_c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store->isMyOwnerRoom(c.jid), c.own) << c.jid;
}

TEST_F(Questions, OwnerRoomsFromMemberRows) {
    ASSERT_EQ(store->insertNewMember("r1", "member", kMobile, "owner"), 0);
    ASSERT_EQ(store->insertNewMember("r2", "member", kMobile, "member"), 0);
    ASSERT_EQ(store->insertNewMember("r3", "member", kMobile, "owner"), 0);
    EXPECT_EQ(store->getMyOwnerRoomJID(kMobile), (IMDBAction::IdSet{"r1", "r3"}));
    EXPECT_EQ(store->getMyOwnerRoomJID(kMobile, std::string("r3")), (IMDBAction::IdSet{"r3"}));
    EXPECT_EQ(store->getMyOwnerRoomJID(kMobile, std::nullopt).size(), 2u);
    EXPECT_TRUE(store->getMyOwnerRoomJID("139").empty());
}

TEST_F(Questions, LastMessageByInsertionOrDate) {
    const Json q1 = {{"bizid", "Q1"}, {"qno", "N"}, {"state", "1"}, {"sid", "S"}};
    for (const char* id : {"a", "b"}) {
        ASSERT_EQ(store->TDReceivedIMToDBandMode("room", "dorva_1_a", "139", id, "?", "0",
                                                 dateAt(id[0] == 'a' ? 5 : 1), "1001", "2", "0",
                                                 "0", "k", "k", "k", "k", q1),
                  0);
    }
    ASSERT_EQ(storeRoom("dorva_1_a", "139", "plain", dateAt(3)), 0);

    auto question =
        store->getTopMessageOrderByIdPhoneId("dorva_1_a", "room", std::string("Q1"), true);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->mMessageID, "b");
    EXPECT_EQ(question->mQueSid, "S");
    EXPECT_EQ(
        store->getTopMessageOrderByIdPhoneId("dorva_1_a", "room", std::nullopt, false)->mMessageID,
        "plain");
    EXPECT_EQ(store->getTopMessageJID("dorva_1_a", "room")->mMessageID, "a");
    EXPECT_FALSE(store->getTopMessageOrderByIdPhoneId("dorva_1_a", "x", std::nullopt, true));
    EXPECT_FALSE(store->getTopMessageJID("dorva_1_a", "x"));

    ASSERT_EQ(
        store->receivedIMToDBandMode("gs", std::string(kRoomJidOfGroupSend), "gs1", "g1", "hi", "1",
                                     dateAt(1), "1", "1", "0", "2", "k", "k", "k", "k"),
        0);
    auto gs = store->getTopMessageOrderByIdPhoneId("gs1", "gs", std::string("Q1"), true);
    ASSERT_TRUE(gs);
    EXPECT_EQ(gs->mQueId, "Q1");
    EXPECT_EQ(gs->mQueState, "");
}

}  // namespace
