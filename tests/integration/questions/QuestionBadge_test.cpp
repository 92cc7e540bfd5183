// A question's badge across a restart, in the whole app on the stack: 李娜
// (13800000003) asks through the app's own submission, 王芳 (13800000002,
// an expert's terminal with the app's extensions) takes the room and the
// stack's step route plays her side: she is assigned and answers. The
// question is 李娜's own room, so what arrives counts on her 问题 tab, and
// when she starts the app again the recount finds the badge as it stood.
// The expert's terminal keeps the room's messages without counting the
// room as hers.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/MySingleton.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/TabBarController.h"
#include "questions/AskSubmission.h"
#include "shell/AppAskSubmitter.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "chat/parts/TextValue.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StartAgain.h"
#include "tests/integration/Waits.h"
#include "tests/integration/questions/WorkRoomMember.h"

namespace integration {
namespace {

using foundation::Json;

const std::string kAsker = "13800000003";   // 李娜
const std::string kExpert = "13800000002";  // 王芳, the first dispatcher
constexpr int kQuestionTab = 2;

// The expert's terminal: what it stored of a room, and what it counts.
class Expert : public WorkRoomMember {
  public:
    using WorkRoomMember::WorkRoomMember;

    bool holds(const std::string& room, const std::string& text) {
        bool found = false;
        rig().store().dbQueue().inDatabase([&](store::Database& db) {
            db.query("select Message from Message_Info_Table where RoomJID=?;", {room},
                     [&](const store::Row& row) {
                         found = found || row.string(0).find(text) != std::string::npos;
                         return !found;
                     });
        });
        return found;
    }
    int ownQuestionUnread() { return rig().store().getQueMsgTotalLookValues(); }
};

// What the asker's window shows on the question tab: the tab's counter, the
// badge drawn on it, and the recount of the user's own question rooms.
struct Shown {
    std::int64_t counter = -1;
    std::string badge;
    int recount = -1;
};

Shown shownOf(AppDelegate& delegate) {
    Shown shown;
    shown.counter = delegate.questionBadgeNum();
    auto tabs = delegate.getTabbarViewControllers();
    if (tabs.size() > kQuestionTab && tabs[kQuestionTab])
        shown.badge = tabs[kQuestionTab]->tabBarItem().badgeValue();
    shown.recount = IMDBAction::instance()->getQueMsgTotalLookValues();
    return shown;
}

Json step(const std::string& question, const std::string& name, const std::string& text = "") {
    Json body = {{"question_id", question}, {"step", name}, {"expert", kExpert}};
    if (!text.empty())
        body["text"] = text;
    return postJson("_control/question/step", body);
}

TEST(QuestionBadgeOnStack, TheAskersQuestionBadgeIsTheRecountAfterARestart) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kAsker);
    ASSERT_TRUE(delegate);
    Expert expert(kExpert);
    ASSERT_TRUE(expert.signIn());

    // Asked as the ask screen's "确定" asks it: the question, then its room
    // on the phone, entered, with the dispatcher invited.
    std::optional<questions::AskOutcome> outcome;
    questions::AskForm form;
    form.description = "财务室的打印机打不出字";
    auto submitter = shell::makeAskSubmitter(MySingleton::instance());
    submitter->submitQuestion(form, [&](const questions::AskOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(outcome->ok) << outcome->message;
    const std::string room = outcome->roomId;
    const std::string question = outcome->questionId;
    // The asker's own room: the question prefix, her mobile and "0".
    EXPECT_EQ(room.rfind("dorva_1_" + kAsker + "_0_", 0), 0u) << room;
    EXPECT_TRUE(IMDBAction::instance()->isMyOwnerRoom(room)) << room;
    ASSERT_TRUE(waitUntilInRoom(room, kAsker)) << room;

    // The expert's app takes the room (its room list names it) and her
    // answers reach the asker while the chat is not open.
    expert.enter(room);
    ASSERT_TRUE(occupies(room, kExpert)) << room;
    ASSERT_EQ(step(question, "assign").value("question_status", ""), "1");
    ASSERT_EQ(step(question, "reply", "请检查墨盒是否装好").value("status", ""), "0");
    ASSERT_EQ(step(question, "apply_close").value("question_status", ""), "6");
    auto store = IMDBAction::instance();
    ASSERT_TRUE(waitUntil([&] {
        return store->TDGetQuestionsHandleStatusByJID(room, question).value_or("") == "6";
    })) << "the steps never reached the asker";
    // The assignment, the answer and the request to close are unread, and
    // the tab counts them.
    auto unread = [&] {
        return chatparts::integerValue(store->GetOneQueListInfoByJID(room).mLook);
    };
    ASSERT_TRUE(waitUntil([&] { return unread() >= 3; })) << "unread " << unread();
    EXPECT_TRUE(waitUntil([&] {
        foundation::RunLoop::main().runUntilIdle();
        return shownOf(*delegate).counter >= unread();
    })) << "counter " << shownOf(*delegate).counter << " for " << unread() << " unread";
    const Shown live = shownOf(*delegate);
    EXPECT_EQ(live.counter, unread());
    EXPECT_EQ(live.badge, AppDelegate::getBadgeNumStr(live.counter));
    EXPECT_EQ(live.recount, live.counter) << "the tab counts a room that is not the asker's own";

    // The expert's terminal has what was said, in a room that is not hers.
    EXPECT_TRUE(waitUntil([&] { return expert.holds(room, "已处理完毕，请确认并结案"); }));
    EXPECT_TRUE(expert.holds(room, "问题已分派给王芳处理"));
    EXPECT_EQ(expert.ownQuestionUnread(), 0);

    // Started again: the recount gives the tab the badge it had.
    delegate = startAgain(std::move(delegate));
    ASSERT_TRUE(delegate) << "the app did not come back to its tab bar";
    foundation::RunLoop::main().runUntilIdle();
    const Shown again = shownOf(*delegate);
    EXPECT_EQ(again.counter, live.counter);
    EXPECT_EQ(again.badge, live.badge);
    EXPECT_EQ(again.recount, again.counter);
    shell::quitApp(*delegate, MySingleton::instance());
}

}  // namespace
}  // namespace integration
