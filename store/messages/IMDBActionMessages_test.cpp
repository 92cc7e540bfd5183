#include <gtest/gtest.h>

#include <set>

#include "store/messages/MessagesBefore.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace {

class Messages : public MessageStoreTest {
  protected:
    // Pages a conversation from the newest end the way the chat screen does:
    // count, subtract what is shown, ask for up to 13 before it.
    std::vector<std::string> pageFromNewestEnd(const std::string& jid, const std::string& mode) {
        const int total = store->getMessageCountByPhoneId(jid, mode);
        std::vector<std::string> shown;
        while (static_cast<int>(shown.size()) < total) {
            const int remaining = total - static_cast<int>(shown.size());
            const int size = std::min(13, remaining);
            const auto page = store->getTopMessageInfo(size, remaining - size, jid, mode);
            EXPECT_EQ(static_cast<int>(page.size()), size);
            if (page.empty())
                break;
            std::vector<std::string> ids;
            for (const MessageInfo& m : page)
                ids.push_back(*m.mMessageID);
            shown.insert(shown.begin(), ids.begin(), ids.end());
        }
        return shown;
    }
};

// 30 plain chat messages (several sharing one second), with shakes and
// question messages of the same peer in between.
TEST_F(Messages, PagingAThirtyMessageChatNeitherSkipsNorRepeats) {
    std::vector<std::string> expected;
    for (int i = 1; i <= 30; ++i) {
        const std::string id = "m" + std::to_string(i);
        ASSERT_EQ(storeChat("p1", id, dateAt(i / 3)), 0);
        expected.push_back(id);
        if (i % 7 == 0) {
            ASSERT_EQ(storeChat("p1", "shake" + std::to_string(i), dateAt(i / 3), "0", "13"), 0);
            ASSERT_EQ(store->TDReceivedIMToDBandMode("chat", std::string(kRoomJidOfChat), "p1",
                                                     "q" + std::to_string(i), "?", "0",
                                                     dateAt(i / 3), "1001", "2", "0", "0", "k", "k",
                                                     "k", "k", {{"bizid", "B"}, {"state", "1"}}),
                      0);
        }
    }
    EXPECT_EQ(store->getMessageCountByPhoneId("p1", "chat"), 30);
    EXPECT_EQ(pageFromNewestEnd("p1", "chat"), expected);

    const auto page = store->getTopMessageInfo(13, 17, "p1", "chat");
    ASSERT_EQ(page.size(), 13u);
    EXPECT_EQ(page.front().mMessageID, "m18");
    EXPECT_EQ(page.back().mMessageID, "m30");
}

TEST_F(Messages, RoomAndGroupSendPagesAgreeWithTheirCounts) {
    std::vector<std::string> roomIds, gsIds;
    for (int i = 1; i <= 20; ++i) {
        roomIds.push_back("r" + std::to_string(i));
        ASSERT_EQ(storeRoom("room1", "p" + std::to_string(i % 3), roomIds.back(), dateAt(i / 4)),
                  0);
        gsIds.push_back("g" + std::to_string(i));
        ASSERT_EQ(store->receivedIMToDBandMode("gs", std::string(kRoomJidOfGroupSend), "gs1",
                                               gsIds.back(), "hi", "1", dateAt(i / 4), "1", "1",
                                               "0", "2", "kovara", "kovara", "kovara", "kovara"),
                  0);
    }
    ASSERT_EQ(store->TDReceivedIMToDBandMode("room", "room1", "p1", "q1", "?", "0", dateAt(2),
                                             "1001", "2", "0", "0", "k", "k", "k", "k",
                                             {{"bizid", "B"}, {"state", "1"}, {"qno", "N"}}),
              0);
    EXPECT_EQ(store->getMessageCountByPhoneId("room1", "room"), 20);
    EXPECT_EQ(pageFromNewestEnd("room1", "room"), roomIds);
    EXPECT_EQ(pageFromNewestEnd("gs1", "gs"), gsIds);
    EXPECT_EQ(store->getMessageCountByPhoneId("room1", "other"), 0);
    EXPECT_TRUE(store->getTopMessageInfo(13, 0, "room1", "other").empty());
}

TEST_F(Messages, NewestMessagesComeOldestFirst) {
    for (int i = 1; i <= 8; ++i)
        ASSERT_EQ(storeChat("p1", "m" + std::to_string(i), dateAt(i)), 0);
    ASSERT_EQ(storeChat("p1", "shake", dateAt(20), "0", "13"), 0);

    const auto newest = store->getTopMessagePhoneId("p1", "chat", 5);
    ASSERT_EQ(newest.size(), 5u);
    EXPECT_EQ(newest.front().mMessageID, "m4");
    EXPECT_EQ(newest.back().mMessageID, "m8");
    // The single newest message may be a shake.
    EXPECT_EQ(store->getTopMessagePhoneId("p1", "chat")->mMessageID, "shake");
    EXPECT_FALSE(store->getTopMessagePhoneId("p1", "other"));
}

// A chat's page keeps the beginning of a long text, on a whole character,
// and marks it cut; a short text and every read by id stay whole. Each page
// read of both forms and of the project room does the same.
TEST_F(Messages, PageReadsKeepTheBeginningOfALongTextAndSaySo) {
    std::string huge = "x";  // one byte first, so that the cut falls inside a character
    while (huge.size() < 300 * 1024)
        huge += "这个方案我看了，整体没问题。";
    ASSERT_EQ(storeChat("p1", "short", dateAt(1)), 0);
    ASSERT_EQ(storeChat("p1", "long", dateAt(2), "1", "1", huge), 0);
    ASSERT_EQ(storeChat("p1", "after", dateAt(4)), 0);
    ASSERT_EQ(storeRoom("room1", "p2", "room-long", dateAt(3), "1", huge), 0);
    const auto shown = IMDBAction::RecordText::Shown;

    const auto check = [&](const std::vector<MessageInfo>& page, const std::string& longId) {
        ASSERT_FALSE(page.empty());
        for (const MessageInfo& row : page) {
            SCOPED_TRACE(row.mMessageID.value_or(""));
            if (row.mMessageID != longId) {
                EXPECT_FALSE(row.mMessageCut);
                continue;
            }
            EXPECT_TRUE(row.mMessageCut);
            ASSERT_TRUE(row.mMessage);
            EXPECT_GT(row.mMessage->size(), 8000u);
            EXPECT_LE(row.mMessage->size(), 8192u);
            EXPECT_EQ(huge.compare(0, row.mMessage->size(), *row.mMessage), 0);
            // Ends on a whole character: the next byte starts one.
            EXPECT_NE(static_cast<unsigned char>(huge[row.mMessage->size()]) & 0xC0, 0x80);
        }
    };
    check(store->getTopMessagePhoneId("p1", "chat", 5, shown), "long");
    check(store->getTopMessageInfo(5, 0, "p1", "chat", std::nullopt, false, shown), "long");
    check(*getMessagesBefore(*store, "after", 5, "p1", "chat", std::nullopt, false, shown), "long");
    check(store->getTopICTMessagePhoneId("room1", "room", 5, shown), "room-long");
    check(store->getICTTopMessageInfo(5, 0, "room1", "room", shown), "room-long");

    // The whole reads keep everything.
    for (const MessageInfo& row : store->getTopMessagePhoneId("p1", "chat", 5))
        EXPECT_FALSE(row.mMessageCut);
    EXPECT_EQ(store->getTopMessagePhoneId("p1", "chat", 5)[1].mMessage, huge);
    EXPECT_EQ(store->GetOneMessageInfoByID("long").mMessage, huge);
    EXPECT_EQ(store->GetOneICTMessageInfoByID("room-long").mMessage, huge);
}

TEST_F(Messages, ChangesByIdReachEveryRowWithThatId) {
    ASSERT_EQ(storeChat("p1", "dup", dateAt(1)), 0);
    ASSERT_EQ(storeChat("p2", "dup", dateAt(2)), 0);
    EXPECT_EQ(store->changeStatus(3, "dup"), 0);
    EXPECT_EQ(count("select count(*) from Message_Info_Table where MessageStatus = '3'"), 2);

    EXPECT_EQ(store->changeBigPicURL(std::nullopt, "dup"), 1);
    EXPECT_EQ(store->changeSmallPicName("name", std::nullopt), 1);
    EXPECT_EQ(store->GetOneMessageInfoByID("dup").mBigImageOrRecordURL, "model_1");
    EXPECT_EQ(store->changeBigPicURL("file-1", "dup"), 0);
    EXPECT_EQ(store->GetOneMessageInfoByID("dup").mBigImageOrRecordURL, "file-1");
    EXPECT_EQ(store->GetOneMessageInfoByID("unknown").mStyle, "0");
}

TEST_F(Messages, TimerAndCleaningListsLeaveOutTheSystemAccount) {
    for (const char* peer : {"p1", "901"}) {
        ASSERT_EQ(store->insertMessageInfoAndMode("chat", std::string(kRoomJidOfChat), peer,
                                                  std::string("w-") + peer, "x", "0", dateAt(1),
                                                  "1", "1", "0", "k", "k", "k", "k"),
                  0);
        ASSERT_EQ(store->insertMessageInfoAndMode("chat", std::string(kRoomJidOfChat), peer,
                                                  std::string("f-") + peer, "x", "4", dateAt(1),
                                                  "1", "1", "0", "k", "k", "k", "k"),
                  0);
    }
    ASSERT_EQ(store->getAllUnsendMessages().size(), 1u);
    EXPECT_EQ(store->getAllUnsendMessages()[0].mMessageID, "w-p1");
    EXPECT_EQ(store->getAllFailAndWaitingMessages().size(), 2u);
    EXPECT_EQ(store->getAllMessagesInfoForCleanCache().size(), 2u);
    EXPECT_EQ(store->countMessageInfoTable(), 4);
}

TEST_F(Messages, RecentRoomIdsAreTheTwentyLastInserted) {
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(storeRoom("r1", "p1", "m" + std::to_string(i), dateAt(60 - i)), 0);
    const auto ids = store->getAllMessageIDByRoomJid("r1");
    ASSERT_EQ(ids.size(), 20u);
    EXPECT_EQ(ids[0]["kMegID"], "m24");
    EXPECT_EQ(ids[0]["kRoomJid"], "r1");
    EXPECT_EQ(ids[19]["kMegID"], "m5");
}

TEST_F(Messages, SyncIdSetsAndReadMarks) {
    ASSERT_EQ(storeChat("p1", "c1", dateAt(1)), 0);
    ASSERT_EQ(storeRoom("r1", "p1", "r-1", dateAt(2)), 0);
    EXPECT_EQ(store->getAllChatIDInTable2ByJid("p1"), IMDBAction::IdSet{"c1"});
    EXPECT_EQ(store->getAllRoomIDInTable2ByJid("r1"), IMDBAction::IdSet{"r-1"});
    EXPECT_EQ(store->getAllIDInTable2ByMode("room").size(), 1u);

    ASSERT_EQ(store->insertMessageInfoAndMode("chat", std::string(kRoomJidOfChat), "p1", "own", "x",
                                              "2", dateAt(3), "1", "1", "0", "k", "k", "k", "k"),
              0);
    EXPECT_EQ(store->queryMessageWithSendStatusByJid("p1", dateAt(3)),
              std::vector<std::string>{"own"});
    EXPECT_TRUE(store->queryMessageWithSendStatusByJid("p1", dateAt(2)).empty());
    EXPECT_EQ(store->updateMessageStatusIs3({}), 0);
    EXPECT_EQ(store->updateMessageStatusIs3({"own"}), 0);
    EXPECT_EQ(store->GetOneMessageInfoByID("own").mMessageStatus, "3");
}

TEST_F(Messages, BulkMessageWritersKeepAllRowsOrNone) {
    EXPECT_EQ(store->insertAllMessageToTable2(foundation::Json::array()), 0);
    exec(
        "create temp trigger refuse before insert on Message_Info_Table when new.MessageID = "
        "'bad' begin select raise(abort, 'refused'); end;");
    auto message = [](const char* id) {
        return foundation::Json{{"m_mode", "chat"},    {"m_roomjid", "XMPP_MODE_IS_CHAT"},
                                {"m_phonejid", "p1"},  {"m_id", id},
                                {"m_body", "b"},       {"m_status", "2"},
                                {"m_time", dateAt(1)}, {"m_style", "1"},
                                {"m_from", "2"},       {"m_num", "0"},
                                {"m_big_url", "k"},    {"m_small_url", "k"},
                                {"m_big_name", "k"},   {"m_small_name", "k"}};
    };
    EXPECT_EQ(store->insertAllMessageToTable2({message("ok"), message("bad")}), 1);
    EXPECT_EQ(store->countMessageInfoTable(), 0);
    signIn->knownForms["p1"] = "0086p1";
    EXPECT_EQ(store->insertAllMessageToTable2({message("ok"), message("ok2")}), 0);
    EXPECT_EQ(store->getMessageCountByPhoneId("0086p1", "chat"), 2);

    // The same from rows already taken apart: all or none, numbers in their
    // known written form.
    auto row = [](const char* id) {
        return IMDBAction::MessageRow{"chat", "XMPP_MODE_IS_CHAT", "p1", id, "b", "2", dateAt(1),
                                      "1", "2", "0", "k", "k", "k", "k"};
    };
    EXPECT_EQ(store->insertAllMessageToTable2(std::vector<IMDBAction::MessageRow>{}), 0);
    EXPECT_EQ(store->insertAllMessageToTable2({row("ok3"), row("bad")}), 1);
    EXPECT_EQ(store->countMessageInfoTable(), 2);
    EXPECT_EQ(store->insertAllMessageToTable2({row("ok3"), row("ok4")}), 0);
    EXPECT_EQ(store->getMessageCountByPhoneId("0086p1", "chat"), 4);
    EXPECT_EQ(store->GetOneMessageInfoByID("ok4").mMessage, "b");

    exec(
        "create temp trigger refuse3 before update on Message_Info_Table when new.MessageID = "
        "'ok2' begin select raise(abort, 'refused'); end;");
    EXPECT_EQ(store->updateMessageStatusIs3({"ok", "ok2"}), 1);
    EXPECT_EQ(store->GetOneMessageInfoByID("ok").mMessageStatus, "2");
}

TEST_F(Messages, PicturesAndStyleReadersSelectByMode) {
    ASSERT_EQ(storeChat("p1", "picture1", dateAt(1), "0", "2"), 0);
    ASSERT_EQ(storeChat("p1", "file", dateAt(2), "0", "11"), 0);
    ASSERT_EQ(storeChat("p1", "picture2", dateAt(3), "0", "2"), 0);
    EXPECT_EQ(store->getAllImageMessagesByMode("chat", "p1").size(), 2u);
    EXPECT_EQ(store->getAllStyle11InfoByMode("chat", "p1").size(), 1u);
    EXPECT_EQ(store->getAllInfoByMode("chat", "p1").size(), 3u);
    EXPECT_TRUE(store->getAllInfoByMode("other", "p1").empty());
}

}  // namespace
