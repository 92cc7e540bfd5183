#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "store/messages/testing/MessageStoreTest.h"

namespace {

using Conversations = MessageStoreTest;

TEST_F(Conversations, FirstChatMessageWritesListSettingsAndMessageRows) {
    ASSERT_EQ(storeChat("13900000002", "m1", dateAt(1), "1"), 0);

    const MessageInfo row = store->GetOneListInfoByJID("13900000002");
    EXPECT_EQ(row.mMode, "chat");
    EXPECT_EQ(row.mMessage, "hello");
    EXPECT_EQ(row.mLook, "1");
    EXPECT_EQ(row.mNum, "0");
    EXPECT_EQ(text("select Title from Message_List_Table"), "kovara");
    EXPECT_EQ(store->getAllAttByJid("13900000002"), (foundation::Json{{"kMode", "chat"},
                                                                      {"kSave", "no"},
                                                                      {"kPush", "yes"},
                                                                      {"kTone", "yes"},
                                                                      {"kTop", "no"},
                                                                      {"kSpare1", "insert"},
                                                                      {"kSpare2", "kovara"},
                                                                      {"kSpare3", "kovara"}}));
    EXPECT_EQ(store->GetOneMessageInfoByID("m1").mNum, "0");
    // An unregistered peer is asked about once, when its row is made.
    EXPECT_EQ(server->calls, std::vector<std::string>{"m1_contact_imregstatus"});
    contacts->registered.insert("13900000003");
    ASSERT_EQ(storeChat("13900000003", "m2", dateAt(2)), 0);
    ASSERT_EQ(storeChat("13900000002", "m3", dateAt(3)), 0);
    EXPECT_EQ(server->calls.size(), 1u);
}

TEST_F(Conversations, UnreadCountAddsUpOnlyFromANonZeroRow) {
    struct Case {
        const char* stored;
        const char* given;
        const char* expected;
    };
    const Case cases[] = {{"2", "1", "3"}, {"0", "1", "1"}, {"2", "0", "2"}, {"abc", "1", "1"}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string peer = "1390000010" + std::to_string(n);
        ASSERT_EQ(storeChat(peer, "a" + std::to_string(n), dateAt(n), "0"), 0);
        ASSERT_EQ(store->updateMEssageListForPhoneIdLook("chat", peer, std::string(c.stored)), 0);
        ASSERT_EQ(storeChat(peer, "b" + std::to_string(n), dateAt(n + 1), c.given), 0);
        EXPECT_EQ(store->GetOneListInfoByJID(peer).mLook, c.expected) << c.stored << "+" << c.given;
        ++n;
    }
    EXPECT_EQ(store->getTotalLookValues(), 3 + 1 + 2 + 1);
}

TEST_F(Conversations, SeenAgainWritesNothing) {
    ASSERT_EQ(storeChat("13900000002", "m1", dateAt(1), "2"), 0);
    ASSERT_EQ(store->updateMEssageListForPhoneIdLook("chat", "13900000002", std::string("0")), 0);
    // Any write of the row now fails: saying "seen" again must not write.
    exec(
        "create temp trigger refuse before update on Message_List_Table begin select "
        "raise(abort, 'refused'); end;");
    EXPECT_EQ(store->updateMEssageListForPhoneIdLook("chat", "13900000002", std::string("0")), 0);
    EXPECT_EQ(store->updateMEssageListForPhoneIdLook("chat", "13900000002", std::string("1")), 1);
    EXPECT_EQ(store->GetOneListInfoByJID("13900000002").mLook, "0");
}

TEST_F(Conversations, PeerIsStoredUnderItsKnownForm) {
    signIn->knownForms["13900000002"] = "008613900000002";
    ASSERT_EQ(storeChat("13900000002", "m1", dateAt(1)), 0);
    EXPECT_TRUE(store->isHaveJIDInListTable("008613900000002"));
    EXPECT_EQ(store->GetOneMessageInfoByID("m1").mPhoneJID, "008613900000002");
}

// A room named with a colleague's number never takes her chat's row, title
// or message, in a file written before rooms and chats were kept apart as
// in one written now; and each side's writes stay on its side.
TEST_F(Conversations, ARoomNamedWithAColleaguesNumberKeepsItsOwnRow) {
    const std::string colleague = "13800000003";
    // The rows a stored file of today holds: her chat, a group send, a room.
    exec(
        "insert into Message_List_Table(Mode, JID, Title, Subtitle, Date, Look, Style, Num) "
        "values('chat', '13800000003', 'kovara', '真的李娜：下午好', '" +
        dateAt(1) + "', '1', '1', '0'), ('gs', 'gs_1', 'kovara', '群发', '" + dateAt(2) +
        "', '0', '1', '2'), ('room', 'team_1', '周会', '开会', '" + dateAt(3) +
        "', '0', '1', '3');");
    store.reset();
    store = open("IM_tester.db");
    ASSERT_TRUE(store);
    const auto rowCount = [&](const std::string& where) {
        return count("select count(*) from Message_List_Table where " + where);
    };
    ASSERT_EQ(rowCount("1"), 3);

    // 王芳's room "13800000003" invites the user and names itself.
    store->insertNewRoomSubject(colleague, std::string("王总(老板)"));
    ASSERT_EQ(store->receivedIMToDBandMode("room", colleague, kMobile, "inv",
                                           "王芳邀请张伟沟通讨论.", "2", dateAt(4), "4", "3", "0",
                                           "kovara", "kovara", "kovara", "kovara", "kovara"),
              0);
    ASSERT_EQ(store->updateRoomSubject(colleague, std::string("王总(老板)"), std::string("title")),
              0);
    EXPECT_EQ(rowCount("1"), 4);
    const std::string chat = "JID='13800000003' and Mode='chat'";
    const std::string room = "JID='13800000003' and Mode='room'";
    EXPECT_EQ(text("select Title || '|' || Subtitle || '|' || Look from Message_List_Table "
                   "where " +
                   chat),
              "kovara|真的李娜：下午好|1");
    EXPECT_EQ(text("select Title || '|' || Subtitle from Message_List_Table where " + room),
              "王总(老板)|王芳邀请张伟沟通讨论.");

    // Her next message moves her row only.
    ASSERT_EQ(storeChat(colleague, "m2", dateAt(5), "1", "1", "晚上好"), 0);
    EXPECT_EQ(text("select Subtitle || '|' || Look from Message_List_Table where " + chat),
              "晚上好|2");
    EXPECT_EQ(text("select Subtitle from Message_List_Table where " + room),
              "王芳邀请张伟沟通讨论.");
    const auto listed = store->getMessageListByIsDorva(false);
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [](const auto& row) { return row.mode() == "chat"; }),
              1);
    EXPECT_EQ(listed.size(), 4u);

    // Deleting the room leaves her chat, and the other rows, where they were.
    ASSERT_EQ(store->deleteContentByMode("room", colleague), 0);
    EXPECT_EQ(rowCount(room), 0);
    EXPECT_EQ(rowCount(chat), 1);
    EXPECT_EQ(rowCount("JID='gs_1' and Mode='gs' and Subtitle='群发'"), 1);
    EXPECT_EQ(rowCount("JID='team_1' and Mode='room' and Title='周会'"), 1);
    EXPECT_EQ(store->GetOneMessageInfoByID("m2").mMessage, "晚上好");
}

// A chat and a room of the same node, as a stored file of today holds them:
// reading one, or setting its number or date, leaves the other's unread
// count, number and date as they were, and a message on one side adds
// nothing of the other's unread count.
TEST_F(Conversations, EachSideOfASharedJidKeepsItsOwnUnreadNumberAndDate) {
    const std::string node = "13800000003";
    const auto row = [&](const std::string& mode) {
        return text("select Look || '|' || Num || '|' || Date from Message_List_Table where JID='" +
                    node + "' and Mode='" + mode + "'");
    };
    struct Case {
        const char* mode;
        const char* other;
    };
    for (const Case& c : {Case{"chat", "room"}, Case{"room", "chat"}}) {
        exec("delete from Message_List_Table;");
        exec(
            "insert into Message_List_Table(Mode, JID, Title, Subtitle, Date, Look, Style, Num) "
            "values('chat', '13800000003', 'kovara', 'a', '" +
            dateAt(1) + "', '2', '1', '0'), ('room', '13800000003', 'team', 'b', '" + dateAt(2) +
            "', '3', '1', '4');");
        const std::string untouched = row(c.other);
        ASSERT_EQ(store->updateMEssageListForPhoneIdLook(c.mode, node, std::string("0")), 0);
        ASSERT_EQ(store->updateMEssageListForPhoneIdNum(c.mode, node, std::string("9")), 0);
        ASSERT_EQ(store->updateMEssageListForPhoneIdDate(c.mode, node, dateAt(7)), 0);
        EXPECT_EQ(row(c.mode), "0|9|" + dateAt(7)) << c.mode;
        EXPECT_EQ(row(c.other), untouched) << c.mode;
        EXPECT_EQ(count("select count(*) from Message_List_Table"), 2);
        // Each side reads back its own row, whichever the table meets first.
        for (const std::string side : {c.mode, c.other}) {
            for (const MessageInfo& read : {store->GetOneListInfoByModeAndJID(side, node),
                                            store->GetOneQueListInfoByModeAndJID(side, node)}) {
                EXPECT_EQ(read.mMode, side) << c.mode;
                EXPECT_EQ(read.mLook.value_or("") + "|" + read.mNum.value_or("") + "|" +
                              read.mDate.value_or(""),
                          row(side))
                    << c.mode << " read as " << side;
            }
        }
    }
    // The room's row was read; the chat's still holds 2 unread.
    ASSERT_EQ(storeRoom(node, "13900000002", "r1", dateAt(8), "1"), 0);
    EXPECT_EQ(text("select Look from Message_List_Table where JID='" + node + "' and Mode='room'"),
              "1");
    ASSERT_EQ(storeChat(node, "c1", dateAt(9), "1"), 0);
    EXPECT_EQ(text("select Look from Message_List_Table where JID='" + node + "' and Mode='chat'"),
              "3");
    EXPECT_EQ(text("select Look from Message_List_Table where JID='" + node + "' and Mode='room'"),
              "1");
    // A side without a row answers the empty one-to-one record, never the
    // other side's row.
    exec("delete from Message_List_Table where Mode='chat';");
    const MessageInfo none = store->GetOneListInfoByModeAndJID(std::string("chat"), node);
    EXPECT_EQ(none.mStyle, "0");
    EXPECT_EQ(none.mLook, "0");
    EXPECT_EQ(store->GetOneListInfoByModeAndJID(std::string("room"), node).mLook, "1");
}

TEST_F(Conversations, RoomMessageTakesSubjectAndMemberCountAndRecordsMentions) {
    ASSERT_EQ(storeRoom("r1", "13900000002", "m1", dateAt(1)), 0);
    EXPECT_EQ(store->GetOneListInfoByJID("r1").mPhoneJID, "kovara");  // no subject yet

    store->insertNewRoomSubject("r1", "Team");
    store->insertNewMember("r1", "member", "13900000002", "member");
    store->insertNewMember("r1", "member", kMobile, "owner");
    services->names[kMobile] = "Wang";
    ASSERT_EQ(storeRoom("r1", "13900000002", "m2", dateAt(2), "1", "ping @Wang please"), 0);

    const MessageInfo row = store->GetOneListInfoByJID("r1");
    EXPECT_EQ(row.mPhoneJID, "Team");
    EXPECT_EQ(row.mNum, "2");
    EXPECT_EQ(row.mLook, "2");
    EXPECT_EQ(store->GetOneMessageInfoByID("m2").mNum, "2");
    const auto mentions = store->getAllMentionSelfByRoomJID("r1");
    ASSERT_EQ(mentions.size(), 1u);
    EXPECT_EQ(mentions[0]["MessageID"], "m2");
}

TEST_F(Conversations, RoomLinkTextIsStoredAsStyle101WithItsRoomId) {
    const std::string link = "http://host/e0c9a7f3d2b84615?|||roomid=R9|||x=1";
    ASSERT_EQ(store->receivedIMToDBandMode("chat", std::string(kRoomJidOfChat), "p1", "m1", link,
                                           "1", dateAt(1), "1", "1", "0", "0", "a", "b", "c", "d"),
              0);
    const MessageInfo message = store->GetOneMessageInfoByID("m1");
    EXPECT_EQ(message.mStyle, "101");
    EXPECT_EQ(message.mBigImageOrRecordURL, "R9");
    EXPECT_EQ(message.mSmallImageURL, "kovara");
    EXPECT_EQ(store->GetOneListInfoByJID("p1").mStyle, "101");

    // The same text with another style keeps its style and its file fields.
    ASSERT_EQ(store->receivedIMToDBandMode("chat", std::string(kRoomJidOfChat), "p1", "m2", link,
                                           "1", dateAt(2), "10", "1", "0", "0", "a", "b", "c", "d"),
              0);
    EXPECT_EQ(store->GetOneMessageInfoByID("m2").mBigImageOrRecordURL, "a");
}

TEST_F(Conversations, OwnShakeToGzPeerLeavesTheListAlone) {
    ASSERT_EQ(store->receivedIMToDBandMode("chat", std::string(kRoomJidOfChat), "gz_42", "m1",
                                           "shake", "0", dateAt(1), "13", "1", "0", "0", "kovara",
                                           "kovara", "kovara", "kovara"),
              0);
    EXPECT_FALSE(store->isHaveJIDInListTable("gz_42"));
    EXPECT_FALSE(store->isHaveJIDInTable4("gz_42"));
    EXPECT_EQ(store->GetOneMessageInfoByID("m1").mStyle, "13");
}

TEST_F(Conversations, FailedMessageInsertRollsBackTheWholeStore) {
    ASSERT_EQ(storeRoom("r1", "13900000002", "m1", dateAt(1)), 0);
    services->names[kMobile] = "Wang";
    exec(
        "create temp trigger refuse before insert on Message_Info_Table when new.MessageID = "
        "'bad' begin select raise(abort, 'refused'); end;");

    EXPECT_EQ(storeRoom("r1", "13900000002", "bad", dateAt(2), "5", "@Wang look"), 1);
    EXPECT_EQ(storeChat("13900000009", "bad", dateAt(3)), 1);

    EXPECT_EQ(store->GetOneListInfoByJID("r1").mLook, "1");
    EXPECT_EQ(store->GetOneListInfoByJID("r1").mMessage, "hi all");
    EXPECT_FALSE(store->isHaveJIDInListTable("13900000009"));
    EXPECT_FALSE(store->isHaveJIDInTable4("13900000009"));
    EXPECT_EQ(store->getAllMentionSelfByRoomJID("r1").size(), 0u);
    EXPECT_EQ(store->countMessageInfoTable(), 1);
}

TEST_F(Conversations, StoresFromManyThreadsLoseNoMessageAndNoUnreadCount) {
    constexpr int kThreads = 4;
    constexpr int kEach = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_EQ(storeChat("p1", id, dateAt(i)), 0);
                EXPECT_EQ(storeRoom("r1", "139", "room-" + id, dateAt(i)), 0);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(store->getMessageCountByPhoneId("p1", "chat"), kThreads * kEach);
    EXPECT_EQ(store->GetOneListInfoByJID("p1").mLook, std::to_string(kThreads * kEach));
    EXPECT_EQ(store->GetOneListInfoByJID("r1").mLook, std::to_string(kThreads * kEach));
    EXPECT_EQ(count("select count(*) from Message_List_Table"), 2);
}

TEST_F(Conversations, MissingRowReadsAsAnEmptyChat) {
    const MessageInfo row = store->GetOneListInfoByJID("nobody");
    EXPECT_EQ(row.mMode, "chat");
    EXPECT_EQ(row.mPhoneJID, "nobody");
    EXPECT_EQ(row.mLook, "0");
    EXPECT_EQ(row.mStyle, "0");
    EXPECT_EQ(row.mNum, "0");
    EXPECT_EQ(row.mMessage, "");
}

TEST_F(Conversations, ListIsNewestFirstAndLeavesOutIncompleteRows) {
    ASSERT_EQ(storeChat("p1", "m1", dateAt(1)), 0);
    ASSERT_EQ(storeChat("p2", "m2", dateAt(2)), 0);
    ASSERT_EQ(store->insertAllMessageToTable1({{"k1",
                                                {{"l_mode", "gs"},
                                                 {"l_jid", "g1"},
                                                 {"l_subtitle", "s"},
                                                 {"l_date", dateAt(3)},
                                                 {"l_look", "0"},
                                                 {"l_style", "1"},
                                                 {"l_num", "2"}}}}),
              0);
    const auto list = store->getMessageList();
    ASSERT_EQ(list.size(), 2u);  // the "gs" row has no title
    EXPECT_EQ(list[0].mPhoneJID, "p2");
    EXPECT_EQ(list[1].mPhoneJID, "p1");
}

// The message tab's read: newest first, work rooms and rows without a mode
// or a JID left out; a chat's peer in its known number form, a room's JID
// as stored (it is not a number).
TEST_F(Conversations, TheTabsListNamesChatsByTheirKnownFormAndLeavesWorkRoomsOut) {
    signIn->knownForms["p1"] = "0086p1";
    signIn->knownForms["r1@conference"] = "not-a-room";
    struct Row {
        MessageInfo::Text mode, jid;
        int day;
    };
    const Row rows[] = {{"chat", "p1", 1}, {"room", "r1@conference", 2}, {"room", "dorva_1_x", 3},
                        {"gs", "g1", 4},   {std::nullopt, "p2", 5},      {"chat", std::nullopt, 6}};
    for (const Row& row : rows)
        ASSERT_EQ(store->insertMessageListandMode(row.mode, row.jid, "T", "s", dateAt(row.day), "2",
                                                  "1", "3"),
                  0);
    const auto list = store->getMessageListByIsDorva(false);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].mode(), "gs");
    EXPECT_EQ(list[0].phoneJID(), "g1");
    EXPECT_EQ(list[0].roomJID(), "T");
    EXPECT_EQ(list[1].roomJID(), "r1@conference");
    EXPECT_EQ(list[1].phoneJID(), "T");
    EXPECT_EQ(list[2].phoneJID(), "0086p1");
    EXPECT_EQ(list[2].message(), "s");
    EXPECT_EQ(list[2].date(), dateAt(1));
    EXPECT_EQ(list[2].look(), "2");
    EXPECT_EQ(list[2].num(), "3");
}

TEST_F(Conversations, DeletingAChatKeepsItsQuestionMessagesDeletingARoomDoesNot) {
    ASSERT_EQ(storeChat("p1", "m1", dateAt(1)), 0);
    ASSERT_EQ(store->TDReceivedIMToDBandMode("chat", std::string(kRoomJidOfChat), "p1", "q1", "?",
                                             "0", dateAt(2), "1001", "1", "0", "0", "k", "k", "k",
                                             "k", {{"bizid", "B1"}, {"state", "1"}}),
              0);
    ASSERT_EQ(storeRoom("r1", "p1", "m2", dateAt(3)), 0);
    exec("update Message_Info_Table set TDbizid = 'B2' where MessageID = 'm2'");
    ASSERT_EQ(storeRoom("r1", "p1", "m3", dateAt(4)), 0);

    EXPECT_EQ(store->deleteContentByMode("chat", "p1"), 0);
    EXPECT_EQ(store->GetOneMessageInfoByID("m1").mStyle, "0");
    EXPECT_EQ(store->GetOneMessageInfoByID("q1").mStyle, "1001");
    EXPECT_EQ(store->deleteContentByMode("room", "r1"), 0);
    EXPECT_EQ(store->countMessageInfoTable(), 1);
    EXPECT_FALSE(store->isHaveJIDInListTable("r1"));
    EXPECT_EQ(store->deleteContentByMode("other", "p1"), 1);
}

TEST_F(Conversations, BulkListWritersKeepAllRowsOrNone) {
    EXPECT_EQ(store->insertAllMessageToTable1(foundation::Json::object()), 0);
    EXPECT_EQ(store->updateAllMessageToTable1(foundation::Json::object()), 0);
    exec(
        "create temp trigger refuse before insert on Message_List_Table when new.JID = 'bad' "
        "begin select raise(abort, 'refused'); end;");
    const foundation::Json rows = {
        {"a", {{"l_mode", "chat"}, {"l_jid", "good"}, {"l_look", "0"}, {"l_num", "0"}}},
        {"b", {{"l_mode", "chat"}, {"l_jid", "bad"}, {"l_look", "0"}, {"l_num", "0"}}}};
    EXPECT_EQ(store->insertAllMessageToTable1(rows), 1);
    EXPECT_EQ(count("select count(*) from Message_List_Table"), 0);

    ASSERT_EQ(storeChat("p1", "m1", dateAt(1)), 0);
    EXPECT_EQ(store->updateAllMessageToTable1(
                  {{"p1", {{"k_subtitle", "new"}, {"k_date", dateAt(9)}, {"k_style", "2"}}}}),
              0);
    const MessageInfo row = store->GetOneListInfoByJID("p1");
    EXPECT_EQ(row.mMessage, "new");
    EXPECT_EQ(row.mStyle, "2");
}

// The bulk row update writes the row of its side only, and in a question's
// room leaves a row holding its question alone for a line said without it,
// as live reception does; a project room holding its item still takes its
// members' words, and a cleaning clears every row of the side.
TEST_F(Conversations, BulkRowUpdateTakesItsSideAndKeepsAQuestionRoomsQuestion) {
    exec(
        "insert into Message_List_Table(Mode, JID, Title, Subtitle, Date, Look, Style, Num, "
        "TDbizid) values ('chat', '13800000003', 'kovara', 'chat', '', '0', '1', '0', null), "
        "('room', '13800000003', 't', 'room', '', '0', '1', '2', null), "
        "('room', 'dorva_1_13800000003_7', 't', 'question', '', '0', '1001', '2', '7'), "
        "('room', 'dorva_5_p_1', 't', 'item', '', '0', '1006', '3', 'C1'), "
        "('room', 'dorva_1_13800000003_8', 't', 'open', '', '0', '4', '2', null);");
    struct Case {
        std::string name;
        foundation::Json value;
        std::string row;  // the row that should take the line, or "" for none
    };
    const auto line = [](const std::string& mode) {
        return foundation::Json{{"k_mode", mode}, {"k_date", dateAt(5)}, {"k_style", "1"}};
    };
    const auto with = [](foundation::Json value, const std::string& key, foundation::Json v) {
        value[key] = std::move(v);
        return value;
    };
    const std::vector<Case> cases = {
        {"13800000003", line("chat"), "JID='13800000003' and Mode='chat'"},
        {"13800000003", line("room"), "JID='13800000003' and Mode='room'"},
        {"dorva_1_13800000003_7", line("room"), ""},
        {"dorva_1_13800000003_7", with(line("room"), "k_queid", "6"), ""},
        {"dorva_1_13800000003_7", with(line("room"), "k_queid", "7"), "TDbizid='7'"},
        {"dorva_1_13800000003_7", with(line("room"), "k_cleared", true), "TDbizid='7'"},
        {"dorva_5_p_1", line("room"), "TDbizid='C1'"},
        {"dorva_1_13800000003_8", line("room"), "JID='dorva_1_13800000003_8'"},
        {"key", with(line("room"), "k_jid", "dorva_5_p_1"), "TDbizid='C1'"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string said = "line " + std::to_string(++n);
        foundation::Json value = c.value;
        value["k_subtitle"] = said;
        ASSERT_EQ(store->updateAllMessageToTable1({{c.name, value}}), 0) << said;
        const std::string taken =
            "select count(*) from Message_List_Table where Subtitle='" + said + "'";
        EXPECT_EQ(count(taken), c.row.empty() ? 0 : 1) << said;
        if (!c.row.empty())
            EXPECT_EQ(count(taken + " and " + c.row), 1) << said;
    }
}

}  // namespace
