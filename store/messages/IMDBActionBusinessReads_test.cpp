#include <gtest/gtest.h>

#include <functional>

#include "store/messages/MessagesBefore.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace {

using foundation::Json;

class BusinessReads : public MessageStoreTest {
  protected:
    int question(const std::string& room, const std::string& id, const std::string& bizid,
                 int second, const std::string& subtype = "1") {
        return store->TDReceivedIMToDBandMode("room", room, "139", id, "?", "0", dateAt(second),
                                              "1001", "2", "1", "0", "k", "k", "k", "k",
                                              {{"bizid", bizid},
                                               {"qno", "N"},
                                               {"state", "1"},
                                               {"subtype", subtype},
                                               {"operator", "op"},
                                               {"optime", "9"},
                                               {"TDmessageBG", "deadline"},
                                               {"TDscene", "processor"}});
    }
};

TEST_F(BusinessReads, QuestionPagesInDateOrder) {
    for (int i = 0; i < 45; ++i)
        ASSERT_EQ(question("dorva_1_a", "q" + std::to_string(i), i % 9 == 0 ? "Q2" : "Q1", i / 2),
                  0);
    ASSERT_EQ(storeRoom("dorva_1_a", "139", "plain", dateAt(0)), 0);
    const int total = store->TDGetMessageCountByPhoneId("dorva_1_a", "room", std::string("Q1"));
    EXPECT_EQ(total, 40);

    const auto first =
        store->getTopMessageInfo(20, 0, "dorva_1_a", "room", std::string("Q1"), true);
    const auto second =
        store->getTopMessageInfo(20, 20, "dorva_1_a", "room", std::string("Q1"), true);
    ASSERT_EQ(first.size(), 20u);
    ASSERT_EQ(second.size(), 20u);
    EXPECT_EQ(first.front().mMessageID, "q1");
    EXPECT_EQ(first.front().mQueId, "Q1");
    EXPECT_EQ(first.front().mQueSubtype, "1");
    EXPECT_EQ(second.back().mMessageID, "q44");
    EXPECT_LE(*first.back().mDate, *second.front().mDate);

    // With the flag off the plain history of the room is read.
    const auto plain = store->getTopMessageInfo(13, 0, "dorva_1_a", "room", std::nullopt, false);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].mMessageID, "plain");
}

TEST_F(BusinessReads, NewestQuestionMessages) {
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(question("dorva_1_a", "q" + std::to_string(i), "Q1", i), 0);
    const auto newest =
        store->getTopMessagePhoneId("dorva_1_a", "room", 3, std::string("Q1"), true);
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_EQ(newest.front().mMessageID, "q3");
    EXPECT_EQ(newest.back().mMessageID, "q5");
    EXPECT_EQ(store->getTopMessagePhoneId("dorva_1_a", "room", std::string("Q1"), true)->mMessageID,
              "q5");
    EXPECT_FALSE(store->getTopMessagePhoneId("dorva_1_a", "room", std::string("Q9"), true));
    EXPECT_EQ(store->TDGetOneMessageInfoByID("q2", std::string("Q1")).mQueId, "Q1");
    EXPECT_EQ(store->TDGetOneMessageInfoByID("q2", std::string("Q9")).mStyle, "0");

    ASSERT_EQ(
        store->receivedIMToDBandMode("gs", std::string(kRoomJidOfGroupSend), "gs1", "g1", "hi", "1",
                                     dateAt(1), "1", "1", "0", "2", "k", "k", "k", "k"),
        0);
    EXPECT_EQ(store->getTopMessagePhoneId("gs1", "gs", std::string("any"), true)->mMessageID, "g1");
}

TEST_F(BusinessReads, PicturesOfAQuestionOrOfTheRoom) {
    ASSERT_EQ(question("r1", "pic", "Q1", 1, "3"), 0);
    ASSERT_EQ(question("r1", "text", "Q1", 2, "1"), 0);
    ASSERT_EQ(store->receivedIMToDBandMode("room", "r1", "139", "plainpic", "", "model_1",
                                           dateAt(3), "2", "2", "0", "0", "u", "s", "b", "n"),
              0);
    const auto questionPictures =
        store->TDGetAllImageMessagesByMode("room", "r1", std::string("Q1"));
    ASSERT_EQ(questionPictures.size(), 1u);
    EXPECT_EQ(questionPictures[0].mMessageID, "pic");
    const auto roomPictures = store->TDGetAllImageMessagesByMode("room", "r1", std::nullopt);
    ASSERT_EQ(roomPictures.size(), 1u);
    EXPECT_EQ(roomPictures[0].mMessageID, "plainpic");
}

TEST_F(BusinessReads, UnreadMessagesOfEveryConversationByDate) {
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(storeChat("p1", "c" + std::to_string(i), dateAt(10 + 2 * i), "0"), 0);
    ASSERT_EQ(store->updateMEssageListForPhoneIdLook("chat", "p1", "3"), 0);
    ASSERT_EQ(storeRoom("r1", "139", "r-1", dateAt(15), "0"), 0);
    ASSERT_EQ(store->updateMEssageListForPhoneIdLook("room", "r1", "many"), 0);
    ASSERT_EQ(question("dorva_1_a", "q1", "Q1", 13), 0);

    EXPECT_FALSE(store->TDGetUnreadMessageInfoListSelectType("all"));
    const auto list = store->TDGetUnreadMessageInfoListSelectType("new_msg");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4u);
    EXPECT_EQ((*list)[0]["MessageID"], "q1");
    EXPECT_EQ((*list)[0].value("TDbizid", ""), "Q1");
    EXPECT_EQ((*list)[0].value("Look", ""), "1");
    EXPECT_EQ((*list)[1]["MessageID"], "c2");
    EXPECT_EQ((*list)[3]["MessageID"], "c4");
    EXPECT_EQ((*list)[3]["JID"], "p1");
}

// Messages of one second (a burst) keep the order they were stored in.
TEST_F(BusinessReads, UnreadMessagesOfOneSecondKeepTheStoresOrder) {
    for (const char* id : {"s1", "s2", "s3"})
        ASSERT_EQ(storeChat("p1", id, dateAt(10), "0"), 0);
    ASSERT_EQ(storeRoom("r1", "139", "r-1", dateAt(10), "0"), 0);
    ASSERT_EQ(storeRoom("r1", "139", "r-2", dateAt(10), "0"), 0);
    ASSERT_EQ(store->updateMEssageListForPhoneIdLook("chat", "p1", "3"), 0);
    ASSERT_EQ(store->updateMEssageListForPhoneIdLook("room", "r1", "2"), 0);
    const auto list = store->TDGetUnreadMessageInfoListSelectType("new_msg");
    ASSERT_TRUE(list);
    std::vector<std::string> ids;
    for (const auto& message : *list)
        ids.push_back(message["MessageID"]);
    std::vector<std::string> chat, room;
    for (const auto& id : ids)
        (id[0] == 's' ? chat : room).push_back(id);
    EXPECT_EQ(chat, (std::vector<std::string>{"s1", "s2", "s3"}));
    EXPECT_EQ(room, (std::vector<std::string>{"r-1", "r-2"}));
}

TEST_F(BusinessReads, ProjectRoomReadsCarryTheProjectFields) {
    EXPECT_FALSE(store->getTopICTMessageOrderByIdPhoneId("dorva_5_p", "chat"));
    EXPECT_EQ(store->getTopICTMessageOrderByIdPhoneId("dorva_5_p", "room")->mStyle, "0");
    ASSERT_EQ(question("dorva_5_p", "p1", "B1", 2), 0);
    ASSERT_EQ(storeRoom("dorva_5_p", "139", "p2", dateAt(1)), 0);

    const MessageInfo one = store->GetOneICTMessageInfoByID("p1");
    EXPECT_EQ(one.mICTOperator, "op");
    EXPECT_EQ(one.mICTOptime, "9");
    EXPECT_EQ(one.mICTDeadline, "deadline");
    EXPECT_EQ(one.mICTProcessor, "processor");
    EXPECT_EQ(one.mQueId, "B1");
    EXPECT_EQ(one.mQueSubtype, "1");
    EXPECT_EQ(one.mQueState, "1");
    EXPECT_EQ(one.mQueQno, "N");
    EXPECT_EQ(one.mMessage, "?");
    EXPECT_EQ(one.mStyle, "1001");
    // A plain row's project columns are empty, read as "" rather than left unset.
    const MessageInfo plain = store->GetOneICTMessageInfoByID("p2");
    for (const auto* field : {&plain.mQueSubtype, &plain.mQueState, &plain.mQueQno, &plain.mQueSid,
                              &plain.mQueQcname, &plain.mQueSname, &plain.mQueStype, &plain.mQueId,
                              &plain.mICTOperator, &plain.mICTOptime, &plain.mICTDeadline,
                              &plain.mICTProcessor})
        EXPECT_EQ(*field, std::optional<std::string>(""));
    EXPECT_EQ(store->getTopICTMessageOrderByIdPhoneId("dorva_5_p", "room")->mMessageID, "p2");

    const auto page = store->getICTTopMessageInfo(10, 0, "dorva_5_p", "room");
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].mMessageID, "p2");
    const auto newest = store->getTopICTMessagePhoneId("dorva_5_p", "room", 1);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].mMessageID, "p1");
    // The room's count takes the project-flow rows the chat's count leaves out.
    EXPECT_EQ(store->getICTMessageCountByRoomJID("dorva_5_p"), 2);
    EXPECT_EQ(store->getICTMessageCountByRoomJID("dorva_5_none"), 0);
}

// Reading upwards by key gives the rows the offset pages give, in the same
// order, rows of one second included; a message the conversation does not
// hold gives nothing.
TEST_F(BusinessReads, ReadingBeforeAMessageMatchesThePages) {
    for (int i = 0; i < 45; ++i)
        ASSERT_EQ(question("dorva_1_a", "q" + std::to_string(i), i % 9 == 0 ? "Q2" : "Q1", i / 3),
                  0);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(storeRoom("dorva_1_a", "139", "p" + std::to_string(i), dateAt(i / 4)), 0);
    using Page = std::function<IMDBAction::Records(int count, int from)>;
    using Before = std::function<std::optional<IMDBAction::Records>(const std::string&, int)>;
    const std::string room = "dorva_1_a";
    const std::optional<std::string> q1("Q1");
    struct Case {
        const char* name;
        Page page;
        Before before;
    };
    const Case cases[] = {
        {"question", [&](int n, int from) { return store->getTopMessageInfo(n, from, room, "room", q1, true); },
         [&](const std::string& id, int n) { return getMessagesBefore(*store, id, n, room, "room", q1, true); }},
        {"plain", [&](int n, int from) { return store->getTopMessageInfo(n, from, room, "room", std::nullopt, false); },
         [&](const std::string& id, int n) { return getMessagesBefore(*store, id, n, room, "room", std::nullopt, false); }},
        {"project room", [&](int n, int from) { return store->getICTTopMessageInfo(n, from, room, "room"); },
         [&](const std::string& id, int n) { return getICTMessagesBefore(*store, id, n, room); }},
    };
    auto ids = [](const IMDBAction::Records& records) {
        std::vector<std::string> out;
        for (const auto& r : records)
            out.push_back(r.mMessageID.value_or("?"));
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto all = c.page(1000, 0);
        ASSERT_GT(all.size(), 20u);
        std::vector<std::string> upwards;
        auto read = c.before(*all.back().mMessageID, 7);
        upwards.insert(upwards.begin(), *all.back().mMessageID);
        while (read && !read->empty()) {
            const auto page = ids(*read);
            upwards.insert(upwards.begin(), page.begin(), page.end());
            read = c.before(page.front(), 7);
        }
        EXPECT_EQ(upwards, ids(all));
        const auto some = c.before(*all[10].mMessageID, 4);
        ASSERT_TRUE(some);
        EXPECT_EQ(ids(*some), ids(c.page(4, 6)));
        // The records are made as the pages make them.
        for (auto field : {&MessageInfo::mQueId, &MessageInfo::mQueSubtype, &MessageInfo::mDate,
                           &MessageInfo::mICTOperator, &MessageInfo::mICTProcessor})
            EXPECT_EQ(some->front().*field, all[6].*field);
        EXPECT_FALSE(c.before("missing", 4));
    }
}

}  // namespace
