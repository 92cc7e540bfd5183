// The project screens on the stack, each user with their own app core and
// window: the office assigns a task, the member finds it from the project
// detail (its stage strip) through the task list, receives it and reports
// it done in the task detail, the creator accepts it there; a member writes
// the month's feedback and the customer manager grades it; a business stage
// with its file opens in the business task detail.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/services/UserPrompts.h"
#include "app/testing/AppTestEnvironment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "projects/detail/TDItemDetailViewController.h"
#include "projects/feedback/TDFeedbackCell.h"
#include "projects/feedback/TDFeedbackListViewController.h"
#include "projects/tasks/TDNPTaskDetailViewController.h"
#include "projects/tasks/TDTaskDetailViewController.h"
#include "projects/tasks/TDTaskListViewController.h"
#include "tests/integration/projects/StackProjectServer.h"
#include "tests/integration/questions/WorkRoomMember.h"

namespace integration {
namespace {

using foundation::Json;

// This account plays both senior parts below: it accepts the finished task and grades the month's
// feedback.
constexpr const char* kCreator = "13800000001";
constexpr const char* kMember = "13800000002";

// One user's phone: the app core signed in as them, their prompts and a
// window with a navigation controller.
struct Phone {
    // The context is filled in before any screen is built from it. It holds plain pointers to this
    // object's own center and app core, so a Phone must stay where it was made and outlive its
    // screens. The empty root controller gives pushed screens something to sit on.
    explicit Phone(const std::string& mobile, ui::testing::UiTestEnvironment& ui) {
        env.app().setUserMobile(mobile);
        env.app().setUserPrompts(prompts);
        context.app = &env.app();
        context.center = &center;
        context.server = std::make_shared<StackProjectServer>(mobile);
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window = ui.showWindow(nav);
    }
    template <typename T>
    T* top() const {
        // Null when another kind of screen is on top, so the callers' null checks also prove that
        // the navigation happened. The pointer is borrowed and good only while the screen stays in
        // the stack.
        return dynamic_cast<T*>(nav->topViewController());
    }
    // Empty when nothing has been hinted yet, so a comparison fails cleanly instead of reading the
    // back of an empty list.
    std::string lastHint() const {
        const auto hints = prompts->hints();
        return hints.empty() ? "" : hints.back();
    }

    // Members go in reverse order, so the window and navigation references are released before the
    // context, the app core and the center that the screens point to.
    foundation::NotificationCenter center;
    AppTestEnvironment env;
    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
    projects::ProjectContext context;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

// A fatal failure in SetUp keeps the test body from running, so no test goes on without the
// devserver or after a refused reset.
class ProjectScreensOnStack : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
        ASSERT_EQ(postJson("_control/reset", Json::object()).value("status", ""), "0");
        // The months the devserver counts are today's.
        ui.clock().setWallTime(std::chrono::time_point_cast<foundation::Clock::Duration>(std::chrono::system_clock::now()));
    }
    // Run after steps that load or send, before the screen is read. The server helper replies
    // before its call returns, so there is no network wait here, just the UI's clock to move on.
    void settle() { ui.advance(0.6); }

    ui::testing::UiTestEnvironment ui;
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
};

// The two phones share nothing but the server, so each change of the task crosses over through it.
// The same button carries the task along: 接收, then 我已完成, then 待验收 for the member, and 验收, then 已完成
// for the creator.
TEST_F(ProjectScreensOnStack, ATaskGoesRoundFromTheProjectDetail) {
    const Json task = postJson("_control/project/task", {{"circle_id", "P1"},
                                                         {"receivers", Json::array({kMember})},
                                                         {"desc", "安装核心交换机"},
                                                         {"limit_time", "2027-02-01 18:00:00"}});
    ASSERT_EQ(task.value("status", ""), "0") << task.dump();
    // The server picks the id, and it is the one sure key to this task in the list and on the
    // creator's phone.
    const std::string taskId = task["task_id"];

    Phone member(kMember, ui);
    member.nav->pushViewController(std::make_shared<projects::TDItemDetailViewController>(member.context, "P1"), false);
    settle();
    auto* detail = member.top<projects::TDItemDetailViewController>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->itemNameLabel()->text(), "智慧园区");
    ASSERT_NE(detail->drawView(), nullptr);  // P1 is drawn with the stage strip
    // Marks count from zero, so this is the third stage of the strip.
    EXPECT_EQ(detail->drawView()->marks()[2], projects::StageMark::kCurrent);
    EXPECT_EQ(detail->memberAry().size(), 3u);

    detail->pushToTaskView();
    settle();
    auto* list = member.top<projects::TDTaskListViewController>();
    ASSERT_NE(list, nullptr);
    // Stays at -1 when the task is missing, which the check after the loop catches. The list may
    // hold other tasks too, so the row is searched for by id and not assumed.
    int row = -1;
    for (std::size_t i = 0; i < list->dataAry().size(); ++i)
        if (list->dataAry()[i].value("TASK_ID", "") == taskId)
            row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    list->didSelectRow(*list->listTableView(), {0, row});
    settle();
    auto* mine = member.top<projects::TDTaskDetailViewController>();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->descLabel()->text(), "安装核心交换机");
    EXPECT_EQ(mine->agreeBtn()->currentTitle(), "接收");
    mine->agreeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(member.lastHint(), "接收成功");
    EXPECT_EQ(mine->agreeBtn()->currentTitle(), "我已完成");
    // The same button now sends the next step, because its action follows the task's state. The
    // title check before this tap makes sure the first step has gone through.
    mine->agreeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(member.lastHint(), "申请验收成功");
    EXPECT_EQ(mine->agreeBtn()->currentTitle(), "待验收");
    // The member can do no more from here; the next move is the creator's.
    EXPECT_FALSE(mine->agreeBtn()->isEnabled());

    // Opened after the member's report, so the detail's first load already finds the task waiting
    // for acceptance.
    Phone creator(kCreator, ui);
    creator.nav->pushViewController(
        std::make_shared<projects::TDTaskDetailViewController>(creator.context, taskId, "P1"), false);
    settle();
    auto* theirs = creator.top<projects::TDTaskDetailViewController>();
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->agreeBtn()->currentTitle(), "验收");
    EXPECT_FALSE(theirs->refuseBtn()->isHidden());
    theirs->agreeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(creator.lastHint(), "验收成功");
    EXPECT_EQ(theirs->agreeBtn()->currentTitle(), "已完成");
    EXPECT_EQ(theirs->statusLabel()->text(), "已完成");
    // Checked at the end, this covers every step before it: no alert came up on either phone.
    EXPECT_TRUE(creator.prompts->alerts().empty());
    EXPECT_TRUE(member.prompts->alerts().empty());

    // Back in the list, the member sees it done.
    member.nav->popViewController(false);
    settle();
    // The list stayed in the stack under the detail, so its pointer still holds, while the popped
    // detail must not be touched. The acceptance came from the other phone, so this status shows
    // that the list asked the server again. The row is reused and relies on an unchanged order.
    EXPECT_EQ(list->dataAry()[static_cast<std::size_t>(row)].value("TASK_STATUS", ""), "3");
}

TEST_F(ProjectScreensOnStack, TheMonthsFeedbackWrittenAndGraded) {
    Phone member(kMember, ui);
    member.nav->pushViewController(std::make_shared<projects::TDFeedbackListViewController>(member.context, "P1"), false);
    settle();
    auto* mine = member.top<projects::TDFeedbackListViewController>();
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(mine->isShowInput()) << "the month's feedback is open to write";
    mine->setFeedbackText("完成机房勘察");
    mine->submitFeedback();
    settle();
    EXPECT_EQ(member.lastHint(), "提交成功");
    // One entry now stands for the month, and the input closes with it.
    ASSERT_EQ(mine->dataAry().size(), 1u);
    EXPECT_FALSE(mine->isShowInput());
    // Amended while ungraded.
    mine->amentFeedbackContent(projects::TDFeedbackCell::kAmendTag);
    mine->setFeedbackText("完成机房勘察与布线");
    mine->submitFeedback();
    settle();
    // Still one entry: the second submission replaced the text of the first and did not add
    // another.
    ASSERT_EQ(mine->dataAry().size(), 1u);
    EXPECT_EQ(mine->dataAry()[0].value("FEEDBACK_INFO", ""), "完成机房勘察与布线");

    Phone manager(kCreator, ui);
    manager.nav->pushViewController(std::make_shared<projects::TDFeedbackListViewController>(manager.context, "P1"), false);
    settle();
    auto* grading = manager.top<projects::TDFeedbackListViewController>();
    ASSERT_NE(grading, nullptr);
    ASSERT_EQ(grading->dataAry().size(), 1u);
    // Follows the user's order: open the marking view, type the score, submit. The score goes in
    // through the text change callback, under its field's tag, as typing would bring it.
    grading->showMarkView(projects::TDFeedbackCell::kGradeTag);
    grading->textFieldDidChange(projects::TDFeedbackCell::kScoreTag, "88");
    grading->addGradeForFeedback(projects::TDFeedbackCell::kSubmitTag);
    settle();
    EXPECT_EQ(manager.lastHint(), "评价成功");
    EXPECT_TRUE(manager.prompts->alerts().empty());

    // The grade was given on the other phone, so the member's screen has to fetch the list again
    // to see it.
    mine->getFeedbackList();
    settle();
    EXPECT_EQ(mine->dataAry()[0].value("GRADE", ""), "88");
    EXPECT_EQ(mine->dataAry()[0].value("COM_STATUS", ""), "1");
}

TEST_F(ProjectScreensOnStack, ABusinessStageOpensWithItsFile) {
    // One handler and one file go in, and the detail must show the same counts at the end: 1人 and
    // a single file.
    ASSERT_EQ(postJson("_control/project/stage",
                       {{"circle_id", "P1"},
                        {"stage", "3"},
                        {"handler_phones", Json::array({kMember})},
                        {"files", Json::array({{{"name", "发货单.pdf"}, {"address", stack().httpBase + "f.pdf"}}})}})
                  .value("status", ""),
              "0");
    Phone creator(kCreator, ui);
    creator.nav->pushViewController(std::make_shared<projects::TDTaskListViewController>(creator.context, "P1"), false);
    settle();
    auto* list = creator.top<projects::TDTaskListViewController>();
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->dataAry().empty());
    // A copy of the last row, where the new stage is expected; the type check after it stops the
    // test if an ordinary task sits there.
    const Json stage = list->dataAry().back();
    ASSERT_EQ(stage.value("TASK_TYPE", ""), "2");
    // The stage passed here is the one posted above, and the detail names it 发货.
    creator.nav->pushViewController(
        std::make_shared<projects::TDNPTaskDetailViewController>(creator.context, stage.value("TASK_ID", ""), "3"),
        false);
    settle();
    auto* detail = creator.top<projects::TDNPTaskDetailViewController>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->statusLabel()->text(), "发货");
    ASSERT_EQ(detail->fileAry().size(), 1u);
    EXPECT_EQ(detail->numberLabel()->text(), "1人");
}

}  // namespace
}  // namespace integration
