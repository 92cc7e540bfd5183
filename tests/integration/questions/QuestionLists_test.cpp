// The question lists and the expert groups in the whole app on the stack:
// 李娜 (13800000003) asks, opens "我的问题" from the questions tab and sees
// the question on the open page; the handler's steps (played by the stack's
// step route with 王芳 as the expert) reach the phone as question notices in
// the room, and one second later the pages go back to the server: the
// assigned handler shows, a closed question moves to the closed page and a
// reopened one back. An expert room saved as the find-expert screen saves it
// shows on the open expert-group page.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/MySingleton.h"
#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/NavigationController.h"
#include "questions/lists/TDExpertListViewController.h"
#include "questions/lists/TDQuestionListViewController.h"
#include "questions/lists/TDQuestionViewController.h"
#include "shell/AppDelegate.h"
#include "net/JsonRpcMethods.h"
#include "shell/VeskoMain.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/questions/QuestionSteps.h"

namespace integration {
namespace {

using foundation::Json;

using questionsteps::Asked;
using questionsteps::ask;
using questionsteps::kAsker;
using questionsteps::kExpert;
using questionsteps::settleFor;
using questionsteps::step;

const Json* rowOf(const questions::TDQueAndShortContentView& page, const std::string& key,
                  const std::string& value) {
    for (const Json& row : page.dataList())
        if (foundation::jsonMemberTextOr(row, key) == value)
            return &row;
    return nullptr;
}

class QuestionListsOnStack : public ::testing::Test {
  protected:
    // The app signed in as the asker; it quits when the test ends.
    bool launch() {
        delegate = launchSignedIn(root.path(), kAsker);
        return delegate != nullptr;
    }
    void TearDown() override {
        if (delegate)
            shell::quitApp(*delegate, MySingleton::instance());
    }

    // The questions tab's root, on screen.
    questions::TDQuestionViewController* questionsTab(AppDelegate& app) {
        app.setSelectedBar(2);
        foundation::RunLoop::main().runUntilIdle();
        auto* nav = dynamic_cast<ui::NavigationController*>(app.getTabbarViewControllers().at(2).get());
        return nav ? dynamic_cast<questions::TDQuestionViewController*>(nav->viewControllers().front().get())
                   : nullptr;
    }

    foundation::testing::TemporaryDirectory root;
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(QuestionListsOnStack, AQuestionMovesBetweenThePagesAsItsHandlerActs) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    if (!step("no-such-question", "assign").is_object())
        GTEST_SKIP() << "the stack has no question step route";
    ASSERT_TRUE(launch());

    const Asked q = ask("打印机卡纸了，换了纸盒也不行");
    ASSERT_FALSE(q.id.empty());
    auto engine = messaging::XMPPDelegate::instance();
    dynamic_cast<messaging::AppEngineExtensions&>(engine->extensions()).roomOperations().joinRoom(q.room);
    settleFor(1);

    auto* tab = questionsTab(*delegate);
    ASSERT_NE(tab, nullptr);
    tab->showQuestionList();
    settleFor(0.5);
    auto* list = dynamic_cast<questions::TDQuestionListViewController*>(
        tab->navigationController()->topViewController());
    ASSERT_NE(list, nullptr);
    auto& open = list->contentUnCloseView();
    auto& closed = list->contentCloseView();
    ASSERT_TRUE(waitUntil([&] { return rowOf(open, "question_id", q.id) != nullptr; }));
    EXPECT_EQ(foundation::jsonMemberTextOr(*rowOf(open, "question_id", q.id), "question_status"), "0");

    // Assigned: the notice in the room refreshes the open page a second later.
    ASSERT_EQ(step(q.id, "assign").value("question_status", ""), "1");
    ASSERT_TRUE(waitUntil([&] {
        const Json* row = rowOf(open, "question_id", q.id);
        return row && foundation::jsonMemberTextOr(*row, "handler_phone") == kExpert;
    }));

    // Closed by the handler: the question moves to the closed page.
    ASSERT_EQ(step(q.id, "close").value("question_status", ""), "3");
    ASSERT_TRUE(waitUntil([&] {
        return !rowOf(open, "question_id", q.id) && rowOf(closed, "question_id", q.id);
    }));

    // Reopened by the asker: back on the open page.
    bool reopened = false;
    JsonRpcMethods::instance().TDJsonQuestionsBusiness(
        {{"question_id", q.id}, {"question_operation", "8"}, {"question_owner_id", kAsker}},
        [&](const Json& reply, const foundation::Status&) {
            reopened = foundation::jsonMemberTextOr(reply, "status") == "0";
        });
    ASSERT_TRUE(waitUntil([&] { return reopened; }));
    ASSERT_TRUE(waitUntil([&] {
        return rowOf(open, "question_id", q.id) && !rowOf(closed, "question_id", q.id);
    }));
}

TEST_F(QuestionListsOnStack, AnExpertRoomShowsOnTheOpenExpertGroupPage) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    ASSERT_TRUE(launch());

    // As the find-expert screen saves the room it made.
    const std::string room = "dv_2_" + kAsker + "_" + std::to_string(::getpid());
    bool saved = false;
    JsonRpcMethods::instance().TDJsonSaveExpertRoomId(
        room, kAsker,
        {{"title", "打印机讨论"}, {"chief", kExpert}, {"mlist", "李娜:" + kAsker + ",王芳:" + kExpert},
         {"create_time", "2026-12-13 10:00:00"}},
        [&](const Json& reply, const foundation::Status&) {
            saved = foundation::jsonMemberTextOr(reply, "status") == "0";
        });
    ASSERT_TRUE(waitUntil([&] { return saved; }));

    auto* tab = questionsTab(*delegate);
    ASSERT_NE(tab, nullptr);
    tab->showExpertGroups();
    settleFor(0.5);
    auto* groups = dynamic_cast<questions::TDExpertListViewController*>(
        tab->navigationController()->topViewController());
    ASSERT_NE(groups, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rowOf(groups->contentUnCloseView(), "GROUP_ID", room) != nullptr; }));
    EXPECT_EQ(foundation::jsonMemberTextOr(*rowOf(groups->contentUnCloseView(), "GROUP_ID", room), "TITLE"),
              "打印机讨论");
    EXPECT_FALSE(rowOf(groups->contentCloseView(), "GROUP_ID", room));
}

}  // namespace
}  // namespace integration
