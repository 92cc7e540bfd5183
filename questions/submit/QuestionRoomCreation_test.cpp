// The question room's local state after a submission: the owner, the
// subject, exactly one first notice 30 s before, the settings row, and a
// fresh presence; the result on the main queue with the user's mobile.

#include "questions/submit/QuestionRoomCreation.h"

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "questions/submit/testing/FakeAskSubmitHost.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace questions {
namespace {

constexpr const char* kRoom = "dorva_1_13800000003_0_7_1";

class QuestionRoomTest : public MessageStoreTest {
  protected:
    // The expected time is worked out before the submission and the notice's time later on the
    // work queue. Both read this clock, so a slow run cannot push them into different seconds.
    foundation::ScopedVirtualClock clock;
};

// Runs the creation alone, without a submission, and reads each piece back through the store's own
// queries.
TEST_F(QuestionRoomTest, TheRoomGetsItsOwnerSubjectFirstNoticeAndSettings) {
    auto host = std::make_shared<testing::FakeAskSubmitHost>(
        env.app(), store, std::filesystem::path(env.documents()) / "ask");
    // Must match kFirstNoticeLeadSeconds; it is written out so that a changed lead shows up here.
    const std::string expectedTime =
        env.app().xmppCurrentTime(foundation::Date::now().addingSeconds(-30));
    std::optional<std::string> answered;
    TDCreateGroupAction(host, {kRoom, "Q7", "TD20260105Q7"},
                        [&](const std::string& mobile) { answered = mobile; });
    // The result is posted after the writes and presences, so once it arrives everything below can
    // be read without further waiting.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return answered.has_value(); }));
    EXPECT_EQ(*answered, "13800000003");

    EXPECT_EQ(store->getRoleForMember(kRoom, "13800000003"), "owner");
    // The subject is the asker's name followed by the serial number in brackets.
    EXPECT_EQ(store->getroomsubject(kRoom), "张三[TD20260105Q7]");
    EXPECT_EQ(store->getAttSaveByJid(kRoom), "yes");
    EXPECT_EQ(store->getAttPushByJid(kRoom), "yes");
    EXPECT_EQ(store->getAttToneByJid(kRoom), "yes");
    EXPECT_EQ(store->getAttTopByJid(kRoom), "no");
    // The list is compared in order, so a join before the leave fails.
    EXPECT_EQ(host->engineCalls(),
              (std::vector<std::string>{std::string("leave ") + kRoom, std::string("join ") + kRoom}));

    // Counted by question id, which also proves that the notice was filed under "Q7".
    ASSERT_EQ(store->TDGetMessageCountByPhoneId(kRoom, "room", std::string("Q7")), 1);
    const auto rows = store->getTopMessageInfo(20, 0, kRoom, "room", std::string("Q7"), true);
    ASSERT_EQ(rows.size(), 1u);
    const MessageInfo& notice = rows[0];
    EXPECT_EQ(notice.mMessage, "您的问题已提交成功，等待分派处理人");
    EXPECT_EQ(notice.mStyle, "1001");
    EXPECT_EQ(notice.mQueSubtype, "51");
    EXPECT_EQ(notice.mFrom, "3");
    EXPECT_EQ(notice.mMessageStatus, "2");
    EXPECT_EQ(notice.mDate, expectedTime);
    EXPECT_EQ(notice.mQueState, "20150601");
    EXPECT_EQ(notice.mQueQno, "TD20260105Q7");
    EXPECT_EQ(notice.mPhoneJID, "13800000003");
    // The host's row height of 61.5 comes back in this field as the text "61.500000".
    EXPECT_EQ(notice.mSmallImageURL, std::to_string(61.5));
    // The conversation counts as an open question with nothing unread.
    EXPECT_EQ(store->GetOneListInfoByJID(kRoom, std::string("Q7")).mLook, "0");
    // The conversation's own row must carry the notice's state too, so it is read directly from
    // the table.
    EXPECT_EQ(text(std::string("SELECT TDstate FROM Message_List_Table WHERE JID = '") + kRoom +
                   "' AND TDbizid = 'Q7'"),
              "20150601");
}

}  // namespace
}  // namespace questions
