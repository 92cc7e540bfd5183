#include <gtest/gtest.h>

#include "store/messages/testing/MessageStoreTest.h"

namespace {

using Rooms = MessageStoreTest;
using foundation::Json;

TEST_F(Rooms, UnknownRoomReadsAsItsPlaceholders) {
    EXPECT_EQ(store->getroomsubject("r0"), "kovara");
    EXPECT_EQ(store->getRoomSubjectType("r0"), "NO_Subject");
    EXPECT_EQ(store->getRoleForMember("r0", "139"), "role_Error");
    EXPECT_EQ(store->countRoomMember("r0"), "0");
    EXPECT_EQ(store->getRoomTHDID("r0"), (Json{{"thdappid", ""}, {"thdroomid", ""}}));
}

TEST_F(Rooms, SubjectUpdateRewritesTheConversationTitle) {
    ASSERT_EQ(store->insertNewMember("r1", "subject", "Old", "temp"), 0);
    ASSERT_EQ(storeRoom("r1", "139", "m1", dateAt(1)), 0);
    EXPECT_EQ(store->updateRoomSubject("r1", "New", "title"), 0);
    EXPECT_EQ(store->getroomsubject("r1"), "New");
    EXPECT_EQ(store->getRoomSubjectType("r1"), "title");
    EXPECT_EQ(store->GetOneListInfoByJID("r1").mPhoneJID, "New");
    // A room without a subject row is not given one.
    EXPECT_EQ(store->updateRoomSubject("r2", "X", "title"), 0);
    EXPECT_EQ(store->getroomsubject("r2"), "kovara");
}

TEST_F(Rooms, SyncedMembersGetFallbackIdAndRole) {
    EXPECT_EQ(store->insertAllMemberForThisRoom("r1", Json::array()), 0);
    ASSERT_EQ(
        store->insertAllMemberForThisRoom("r1", {{{"userJID", "139@host/res"}, {"role", "owner"}},
                                                 {{"role", "member"}},
                                                 {{"userJID", "137@host"}}}),
        0);
    EXPECT_EQ(store->getRoomMember("r1"), (std::vector<std::string>{"139", "11223344", "137"}));
    EXPECT_EQ(store->getRoleForMember("r1", "137"), "Error");
    EXPECT_EQ(store->getOwnerRoleByRoomJid("r1"), std::vector<std::string>{"139"});
    EXPECT_EQ(store->countRoomMember("r1"), "3");
    EXPECT_EQ(store->insertNewMember("r1", "member", "140", std::nullopt), 1);
    EXPECT_EQ(store->countRoomMember("r1"), "3");
}

TEST_F(Rooms, MemberTextIsSortedIdsEachFollowedByDollar) {
    for (const char* id : {"139", "137", "138"})
        ASSERT_EQ(store->insertNewMember("r1", "member", id, "member"), 0);
    ASSERT_EQ(store->insertNewMember("r1", "subject", "Team", "title"), 0);
    ASSERT_EQ(store->insertNewMember("r2", "subject", "Empty", "title"), 0);
    ASSERT_EQ(store->insertAllTHDIDByRoomDic({{"r3", {{"thdappid", "A"}, {"thdroomid", "R"}}}}), 0);

    const Json rooms = store->getAllInTable3();
    EXPECT_EQ(rooms["r1"]["imdb_member_string"], "137$138$139$");
    EXPECT_EQ(rooms["r1"]["imdb_subject"], "Team");
    EXPECT_EQ(rooms["r2"]["imdb_member_string"], "");
    EXPECT_EQ(rooms["r2"]["imdb_member_array"], Json::array());
    EXPECT_EQ(rooms["r3"]["imdb_member_array"], Json::array());
    EXPECT_FALSE(rooms["r3"].contains("imdb_subject"));
}

TEST_F(Rooms, RoleUpdateTouchesOnlyMemberRows) {
    ASSERT_EQ(store->insertNewMember("r1", "subject", "139", "title"), 0);
    ASSERT_EQ(store->insertAllTHDIDByRoomDic({{"r1", {{"thdappid", "139"}, {"thdroomid", "x"}}}}),
              0);
    ASSERT_EQ(store->insertNewMember("r1", "member", "139", "member"), 0);

    EXPECT_EQ(store->updateMemberRole("owner", "r1", "139"), 0);
    EXPECT_EQ(store->getRoleForMember("r1", "139"), "owner");
    EXPECT_EQ(store->getRoomSubjectType("r1"), "title");
    EXPECT_EQ(store->getRoomTHDID("r1")["thdroomid"], "x");
}

TEST_F(Rooms, GroupSendListsAreNoRoomsOfAPerson) {
    ASSERT_EQ(store->insertNewMember("r1", "member", kMobile, "owner"), 0);
    ASSERT_EQ(store->insertNewMember("Ios_GS_77_V1", "member", kMobile, "vesko"), 0);
    ASSERT_EQ(store->insertNewMember("Ios_GS_77_V1", "subject", "list", "title"), 0);
    EXPECT_EQ(store->getAllRoomJid(kMobile), std::vector<std::string>{"r1"});
    EXPECT_EQ(store->getAllRoomSubject().size(), 0u);

    ASSERT_EQ(
        store->insertMessageListandMode("gs", "Ios_GS_77_V1", "a,b", "", dateAt(1), "0", "1", "2"),
        0);
    const Json listed = store->getRoomMemberAndRoleForIMListVC();
    ASSERT_TRUE(listed.contains("Ios_GS_77_V1"));
    EXPECT_EQ(listed["Ios_GS_77_V1"][0]["memberRole"], "vesko");
    EXPECT_FALSE(listed.contains("r1"));  // no conversation row
}

TEST_F(Rooms, SavedRoomsOfTheUserForTheAddressBook) {
    ASSERT_EQ(store->insertNewMember("r1", "member", kMobile, "owner"), 0);
    ASSERT_EQ(store->insertNewMember("r1", "member", "139", "member"), 0);
    ASSERT_EQ(store->insertNewMember("r1", "subject", "Team", "title"), 0);
    ASSERT_EQ(store->insertNewMember("r2", "member", "139", "member"), 0);
    for (const char* room : {"r1", "r2"})
        ASSERT_EQ(
            store->insertTable4NewMode("room", room, "yes", "yes", "yes", "no", "x", "k", "k"), 0);

    const Json mine = store->getRoomMemberAndRoleForMyGroupsVC();
    EXPECT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine["r1"].size(), 2u);
    const Json groups = store->getGroupMemberInfoForEnterABVC();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]["groupName"], "Team");
    EXPECT_EQ(groups[0]["memberNumber"], 2);
    EXPECT_EQ(groups[0]["type"], "groupMember");
}

TEST_F(Rooms, OutsideIdsAreReplacedPerRoom) {
    ASSERT_EQ(store->insertAllTHDIDByRoomDic({{"r1", {{"thdappid", "A1"}, {"thdroomid", "R1"}}}}),
              0);
    ASSERT_EQ(store->insertAllTHDIDByRoomDic({{"r1", {{"thdappid", "A2"}}}}), 0);
    EXPECT_EQ(store->getRoomTHDID("r1"), (Json{{"thdappid", "A2"}, {"thdroomid", ""}}));
    EXPECT_EQ(count("select count(*) from Room_Att_Info_Table where Attribute = 'thdid'"), 1);
    EXPECT_EQ(store->deleteAllTHDIDByRoomArray({"", "r1"}), 0);
    EXPECT_EQ(store->getRoomTHDID("r1")["thdappid"], "");
}

TEST_F(Rooms, BulkRoomWritersKeepAllRowsOrNone) {
    exec(
        "create temp trigger refuse before insert on Room_Att_Info_Table when "
        "new.AttributeValues = 'bad' begin select raise(abort, 'refused'); end;");
    EXPECT_EQ(store->insertAllMemberForThisRoom(
                  "r1", {{{"userJID", "139@h"}, {"role", "member"}}, {{"userJID", "bad@h"}}}),
              1);
    EXPECT_EQ(store->countRoomMember("r1"), "0");

    ASSERT_EQ(store->insertAllTHDIDByRoomDic({{"r1", {{"thdappid", "A1"}, {"thdroomid", "R1"}}}}),
              0);
    EXPECT_EQ(store->insertAllTHDIDByRoomDic(
                  {{"r1", {{"thdappid", "A2"}}}, {"r2", {{"thdappid", "bad"}}}}),
              1);
    EXPECT_EQ(store->getRoomTHDID("r1")["thdappid"], "A1");  // the earlier pair stays

    exec(
        "create temp trigger refuse_id before insert on Message_ID_Table when new.MegID = "
        "'bad' begin select raise(abort, 'refused'); end;");
    EXPECT_EQ(
        store->insertAllIDByarray({{{"kMode", "room"}, {"kRoomJid", "r1"}, {"kMegID", "ok"}},
                                   {{"kMode", "room"}, {"kRoomJid", "r1"}, {"kMegID", "bad"}}}),
        1);
    EXPECT_FALSE(store->isHaveIDInTable5("ok"));
}

TEST_F(Rooms, MembershipTestsAndDeletes) {
    ASSERT_EQ(store->insertNewMember("r1", "member", "139", "member"), 0);
    ASSERT_EQ(store->insertNewMember("r1", "member", "140", "member"), 0);
    EXPECT_TRUE(store->isHaveRoomJidInTable3("r1", "139"));
    EXPECT_EQ(store->deleteOneMemberFormRoom("r1", "139"), 0);
    EXPECT_FALSE(store->isHaveRoomJidInTable3("r1", "139"));
    EXPECT_EQ(store->getRoomMemberAndRole("r1"),
              (Json::array({{{"memberJid", "140"}, {"memberRole", "member"}}})));
    EXPECT_EQ(store->deleteRoomJid("r1"), 0);
    EXPECT_EQ(store->getGSAllMember("r1"), Json::array());
}

}  // namespace
