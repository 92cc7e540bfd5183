/*
 * Runs group send against an engine rig with its own store and the scripted services, from
 * choosing numbers to the final message status. The fixture tests call GroupSend directly and
 * check stored rows, the posted JSON and how replies change the status; the last test goes through
 * the engine's own send instead. Replies travel over the main queue, so the tests must turn the
 * run loop before they look at a status.
 */
#include "messaging/groupsend/GroupSend.h"

#include <gtest/gtest.h>

#include <regex>

#include "messaging/groupsend/FakeGroupSendServices.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/testing/EngineRig.h"
#include "platform/foundation/RunLoop.h"

namespace messaging::groupsend {
namespace {

using foundation::Json;
using foundation::RunLoop;
using foundation::Status;
using messaging::testing::EngineRig;
using testing::FakeGroupSendServices;

const std::string kMe = "13800000001";

class GroupSendTest : public ::testing::Test {
  protected:
    GroupSendTest() : services_(std::make_shared<FakeGroupSendServices>()) {
        gs_ = GroupSend::create(services_, rig_.enginePtr());
    }
    // Makes n distinct numbers, 13900001000 onwards, and registers each as a messaging user, so
    // that a refusal can come only from the count.
    std::vector<std::string> numbers(int n) {
        std::vector<std::string> list;
        for (int i = 0; i < n; ++i) {
            list.push_back("1390000" + std::to_string(1000 + i));
            services_->users.insert(list.back());
        }
        return list;
    }
    // Turns the main loop until the id has left the waiting list, or for ten seconds at most, then
    // reads the stored status. It suits only messages whose reply carries a verdict.
    std::string settle(const std::string& id) {
        RunLoop::main().runUntil(
            [&] { return !rig_.engine().ishaveMessageIDInWaitingSendArray(id); },
            std::chrono::seconds(10));
        return rig_.statusOf(id);
    }

    EngineRig rig_{kMe};
    std::shared_ptr<FakeGroupSendServices> services_;
    std::shared_ptr<GroupSend> gs_;
};

// Covers both sides of the limit and the empty list. The alert can be checked at once because the
// fake records it inside the call.
TEST_F(GroupSendTest, TwentyNumbersAreAcceptedTwentyOneRefused) {
    EXPECT_EQ(gs_->startGS(numbers(21)), "");
    EXPECT_EQ(services_->alerts, std::vector<std::string>{"消息群发最多支持20位好友"});
    EXPECT_TRUE(rig_.store().getMessageList().empty());
    EXPECT_NE(gs_->startGS(numbers(20)), "");
    EXPECT_EQ(gs_->startGS({}), "");
}

// No users are registered, so the single number falls on the SMS side.
TEST_F(GroupSendTest, OnlySmsNumbersStoreNothing) {
    EXPECT_EQ(gs_->startGS({"15000000001"}), "all_sms_friends");
    EXPECT_TRUE(rig_.store().getMessageList().empty());
}

TEST_F(GroupSendTest, TheJidCarriesSixDigitsAndTheVersionWithoutDots) {
    // The first digit excludes zero because the drawn number starts at 100000. The JID carries
    // "321", while the record name keeps the dots after its 14 date and time digits.
    EXPECT_TRUE(std::regex_match(gs_->createNewGSJid(), std::regex("Ios_GS_[1-9][0-9]{5}_V321")));
    EXPECT_TRUE(std::regex_match(gs_->gsRecordsCreateing(), std::regex("[0-9]{14}_V3\\.2\\.1")));
}

TEST_F(GroupSendTest, UsersComeFirstInTitleAndMembersAndOnlyUsersAreSentTo) {
    // The own number is registered as a user but is not among those chosen below, so the
    // conversation starts with exactly five members.
    services_->users = {"13900000001", "13900000002", kMe};
    // Users and SMS numbers are interleaved on purpose, so that the regrouping shows in the title
    // and in the roles.
    const std::string jid =
        gs_->startGS({"15000000001", "13900000001", "15000000002", "13900000002", "15000000003"});
    ASSERT_EQ(jid.rfind("Ios_GS_", 0), 0u);

    const auto row = rig_.store().GetOneListInfoByJID(jid);
    EXPECT_EQ(row.mMode, "gs");
    // The count covers all five chosen numbers, although the title below stops at four names.
    EXPECT_EQ(row.mNum, "5");
    EXPECT_EQ(row.mStyle, "1");
    EXPECT_EQ(rig_.store().getroomsubject(jid),
              "N13900000001,N13900000002,N15000000001,N15000000002");
    const Json members = rig_.store().getRoomMemberAndRole(jid);
    std::vector<std::string> roles;
    for (const auto& m : members)
        roles.push_back(m["memberRole"].get<std::string>());
    EXPECT_EQ(roles, (std::vector<std::string>{"vesko", "vesko", "sms", "sms", "sms"}));
    EXPECT_EQ(rig_.store().getAttSaveByJid(jid), "no");

    // The own number among the users is left out of the recipients.
    rig_.store().insertNewMember(jid, std::string("member"), kMe, std::string("vesko"));
    // Must be set before the send, because the fake copies its reply when the post is made.
    services_->reply = Json{{"status", "0"}};
    rig_.storeOwnMessage("gs-1", jid, "hello", "gs");
    // The id has to be waiting before the send; otherwise settle would find it absent and return
    // before the reply had run.
    rig_.engine().addIDInWaitSendArray("gs-1");
    gs_->sendGSMessageByJID(jid, "gs-1", "hello");
    EXPECT_EQ(settle("gs-1"), "2");
    // An assertion that stops the test, since the lines below index the first post.
    ASSERT_EQ(services_->posts.size(), 1u);
    EXPECT_EQ(services_->posts[0].first, "m1_contact_p2p_send");
    const Json sent = Json::parse(services_->posts[0].second);
    // The own number and the three SMS members are absent, and the order is that of the stored
    // members.
    EXPECT_EQ(sent["to_user"], "13900000001,13900000002");
    EXPECT_EQ(sent["from_user"], kMe);
    EXPECT_EQ(sent["body"], "hello");
    EXPECT_EQ(sent["version"], "2.0");
    EXPECT_EQ(sent["action"], "request");
    EXPECT_EQ(sent["device_code"], "0");
}

TEST_F(GroupSendTest, TheReplyDecidesTheStatusAndNoReplyLeavesItToTheWatcher) {
    services_->users = {"13900000001"};
    const std::string jid = gs_->startGS({"13900000001"});
    struct Case {
        Json reply;
        Status error;
        std::string status;
        bool stillWaiting;
    };
    // The first two cases carry a verdict: "0" ends as status 2, "1" as 4, and both leave the
    // waiting list. A failed call and a reply without a status both keep the stored "0" and stay
    // waiting.
    const std::vector<Case> cases = {
        {Json{{"status", "0"}}, Status::ok(), "2", false},
        {Json{{"status", "1"}, {"desc", "no"}}, Status::ok(), "4", false},
        {nullptr, Status::error("timed out"), "0", true},
        {Json{{"desc", "?"}}, Status::ok(), "0", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "m" + std::to_string(n++);
        services_->reply = c.reply;
        services_->error = c.error;
        rig_.storeOwnMessage(id, jid, "x", "gs");
        rig_.engine().addIDInWaitSendArray(id);
        // Posts pile up across the cases, so each round waits for growth beyond its own starting
        // count.
        const auto before = services_->posts.size();
        gs_->sendGSMessageByJID(jid, id, "x");
        // settle cannot be used here: in the last two cases the id never leaves the waiting list,
        // and it would run out its ten seconds. The loop is drained after the post instead, so
        // that the queued reply has run before the checks.
        RunLoop::main().runUntil([&] { return services_->posts.size() > before; },
                                 std::chrono::seconds(5));
        RunLoop::main().runUntilIdle();
        rig_.posted();
        EXPECT_EQ(rig_.statusOf(id), c.status) << id;
        EXPECT_EQ(rig_.engine().ishaveMessageIDInWaitingSendArray(id), c.stillWaiting) << id;
    }
}

}  // namespace
}  // namespace messaging::groupsend

namespace messaging::groupsend {
namespace {

// The engine's send in mode "gs" reaches the contacts service through the
// app's extensions.
TEST(GroupSendRoutingTest, TheEnginesGroupSendGoesToTheContactsService) {
    auto services = std::make_shared<testing::FakeGroupSendServices>();
    services->users = {"13900000001"};
    services->reply = foundation::Json{{"status", "0"}};
    AppEngineExtensions::Dependencies dependencies;
    dependencies.groupSend = services;
    auto extensions = std::make_shared<AppEngineExtensions>(std::move(dependencies));
    messaging::testing::EngineRig rig(kMe, extensions);
    // Checked before use, as the next line calls through the pointer.
    ASSERT_TRUE(extensions->groupSend());
    const std::string jid = extensions->groupSend()->startGS({"13900000001"});

    ASSERT_EQ(rig.storeOwnMessage("r1", jid, "hi", "gs"), 0);
    // Registered as waiting before the engine sends, as in the direct tests.
    rig.engine().addIDInWaitSendArray("r1");
    rig.engine().setIsXmppStatus(kXmppStatusConnected);  // the engine sends only while online
    rig.engine().sendMessageTo(jid, "hi", "r1", "gs");
    // Status 2 can be reached only once the scripted "0" reply has come back, so this wait covers
    // the whole route from the engine to the service and back.
    EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return rig.statusOf("r1") == "2"; },
                                                     std::chrono::seconds(10)));
    // Exactly one post shows that the engine handed the message over once.
    ASSERT_EQ(services->posts.size(), 1u);
    EXPECT_EQ(foundation::Json::parse(services->posts[0].second)["to_user"], "13900000001");
}

}  // namespace
}  // namespace messaging::groupsend
