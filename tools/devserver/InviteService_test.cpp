// The leaders' invitation review through its table and its control route,
// on a context with the seed's accounts and no messaging server: rooms live
// in the user state.

#include "tools/devserver/InviteService.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tools/devserver/testing/SeededAccountsTest.h"

namespace devserver {
namespace {

using foundation::Json;

constexpr const char* kLeader = "13800000001";   // the review right; creates the circles
constexpr const char* kMember = "13800000002";   // in both circles
constexpr const char* kOutsider = "13800000003"; // in neither

// Runs the registered methods through the fixture's own table with no HTTP server in between; the
// control route is entered at inviteControl. Both work on the same context, so an invitation made
// by invite() is what call() and decide() then find.
class InviteServiceTest : public testing::SeededAccountsTest {
  protected:
    InviteServiceTest() { addInviteMethods(rest, *context); }

    // The body is taken by value because the caller's phone number and a token are added to it. A
    // token is issued for that same number on each call, so passing another phone is enough to act
    // as another account. value() on the token insists that issuing worked, which needs a phone
    // the context knows.
    Json call(const std::string& method, Json body, const std::string& phone = kLeader) {
        body["phone_no"] = phone;
        body["token"] = context->tokens.issue(phone).value();
        return rest.dispatch("HdBusinessService", method, body.dump(), context->tokens,
                             context->jsonLimits())
            .reply;
    }
    // Keeps the JSON half of the answer and drops the HTTP status, so the tests judge an
    // invitation by its "status" alone.
    Json invite(const Json& body) { return inviteControl(*context, body.dump()).second; }
    // The circle goes along with the audit id because the decision is refused when the two don't
    // belong together; a test below passes P2 for an invitation into P1.
    Json decide(const std::string& id, const std::string& type, const std::string& circle) {
        return call("leadershipAudit", {{"audit_type", type}, {"audit_id", id}, {"pro_circle_id", circle}});
    }
    // Reads the circle's room id out of the business state. The read goes through update(), whose
    // callback result is handed back, so both returns must be Json for the lambda to have one
    // return type. An unknown circle gives an empty string.
    std::string roomOf(const std::string& circle) {
        return context->business
            .update([&](Json& data) {
                for (const Json& c : data["circles"])
                    if (c["CIRCLE_ID"] == circle)
                        return c["GROUP_ID"];
                return Json("");
            })
            .get<std::string>();
    }
    // Membership is held by JID and not by phone number, so the number is converted first and
    // wrapped in Json to compare with the array's elements.
    bool inRoom(const std::string& circle, const std::string& mobile) {
        const Json members = context->users.roomMembers(roomOf(circle));
        return std::find(members.begin(), members.end(), Json(context->rooms.userJid(mobile))) !=
               members.end();
    }

    RestTable rest;
};

// Follows one invitation from pending to accepted, looking at the list, the detail and the room
// along the way. The order matters: the member counts and the refusals at the end depend on the
// accept in the middle.
TEST_F(InviteServiceTest, AnAcceptedInvitationPutsTheInviteeInTheCircleRoomOnce) {
    const Json made = invite({{"circle_id", "P1"}, {"invitee", kOutsider}});
    // Stops here on a refusal, because the next line converts audit_id to a string and would throw
    // if it were missing.
    ASSERT_EQ(made["status"], "0") << made.dump();
    const std::string id = made["audit_id"];

    const Json list = call("leadershipAuditList", {{"page_no", "1"}, {"row_no", "9"}});
    ASSERT_EQ(list["STATUS"], "0") << list.dump();
    ASSERT_EQ(list["AUDITLIST"].size(), 1u);
    const Json& row = list["AUDITLIST"][0];
    EXPECT_EQ(row["AUDIT_ID"], id);
    EXPECT_EQ(row["PRO_ID"], "P1");
    EXPECT_EQ(row["PRO_NAME"], "智慧园区");
    // No manager was given, so this is the default, the circle's creator.
    EXPECT_EQ(row["MANAGER_PHONE"], kLeader);
    EXPECT_EQ(row["AUDIT_STATUS"], "0");
    for (const char* key : {"INVITEE_NAME", "PRO_MANAGER_NAME", "CIRCLE_LOGO"})
        EXPECT_TRUE(row[key].is_string()) << key;

    const Json detail = call("leadershipAuditDetails", {{"audit_id", id}});
    ASSERT_EQ(detail["STATUS"], "0") << detail.dump();
    // Three is the count before the decision; the same query gives 4 after the accept, the invitee
    // being the one added.
    EXPECT_EQ(detail["PRO_MEMBERS"].size(), 3u);
    EXPECT_EQ(detail["PRO_MEMBERS"][0]["PHONE_NO"], kLeader);  // the manager first
    EXPECT_FALSE(detail["BUSINESS_DETAILS"].get<std::string>().empty());
    EXPECT_EQ(detail["AUDIT_STATUS"], "0");

    // Checked before deciding, so that the later check proves the accept, and not the invitation
    // itself, put the invitee in the room.
    EXPECT_FALSE(inRoom("P1", kOutsider));
    EXPECT_EQ(decide(id, "1", "P1")["STATUS"], "0");
    EXPECT_TRUE(inRoom("P1", kOutsider));
    // Once: neither a second accept nor a refuse changes it.
    EXPECT_EQ(decide(id, "1", "P1")["STATUS"], "1");
    EXPECT_EQ(decide(id, "2", "P1")["STATUS"], "1");
    EXPECT_EQ(call("leadershipAuditDetails", {{"audit_id", id}})["AUDIT_STATUS"], "1");
    EXPECT_EQ(call("leadershipAuditDetails", {{"audit_id", id}})["PRO_MEMBERS"].size(), 4u);
    // Now a member, so not invited again.
    EXPECT_EQ(invite({{"circle_id", "P1"}, {"invitee", kOutsider}})["status"], "1");
}

// Uses P2, where the outsider is no member either. The list is asked without row_no this time, so
// that field may be left out, and a refused invitation must still be listed, with status "2".
TEST_F(InviteServiceTest, ARefusedInvitationLeavesTheRoomAsItWas) {
    const std::string id = invite({{"circle_id", "P2"}, {"invitee", kOutsider}})["audit_id"];
    EXPECT_EQ(decide(id, "2", "P2")["STATUS"], "0");
    EXPECT_FALSE(inRoom("P2", kOutsider));
    EXPECT_EQ(call("leadershipAuditList", {{"page_no", "1"}})["AUDITLIST"][0]["AUDIT_STATUS"], "2");
}

TEST_F(InviteServiceTest, RefusesWhatIsNotTheLeadersToDecide) {
    const std::string id = invite({{"circle_id", "P1"}, {"invitee", kOutsider}})["audit_id"];
    struct Case {
        const char* what;
        Json reply;
    };
    // The calls run while this array is filled, in order and against the same pending invitation.
    // Each spoils one thing about a request that would otherwise be allowed.
    const Case cases[] = {
        {"a caller without the review right lists",
         call("leadershipAuditList", {{"page_no", "1"}}, kMember)},
        {"a caller without the review right decides",
         call("leadershipAudit", {{"audit_type", "1"}, {"audit_id", id}, {"pro_circle_id", "P1"}}, kMember)},
        {"another circle's id", decide(id, "1", "P2")},
        {"an unknown audit type", decide(id, "3", "P1")},
        {"an unknown invitation", decide("A999", "1", "P1")},
        {"an unknown invitation's detail", call("leadershipAuditDetails", {{"audit_id", "A999"}})},
    };
    // Anything but "0" counts as a refusal, so the test doesn't depend on which code a particular
    // check answers with.
    for (const Case& c : cases)
        EXPECT_NE(c.reply["STATUS"], "0") << c.what << ": " << c.reply.dump();
    // None of the refused calls may have had a side effect: the invitee is still outside and the
    // invitation still waits with "0".
    EXPECT_FALSE(inRoom("P1", kOutsider));
    EXPECT_EQ(call("leadershipAuditDetails", {{"audit_id", id}})["AUDIT_STATUS"], "0");

    // The last body is the one that succeeded at the top of this test. It is refused only because
    // that invitation is still pending, so nothing before this loop may decide it.
    for (const Json& body : {Json{{"circle_id", "P9"}, {"invitee", kOutsider}},
                             Json{{"circle_id", "P1"}, {"invitee", kMember}},
                             Json{{"circle_id", "P1"}, {"invitee", "13899999999"}},
                             Json{{"circle_id", "P1"}, {"invitee", kOutsider}, {"leader", kMember}},
                             // the same invitee again while the first invitation waits
                             Json{{"circle_id", "P1"}, {"invitee", kOutsider}}})
        EXPECT_EQ(invite(body)["status"], "1") << body.dump();
}

}  // namespace
}  // namespace devserver
