/*
 * Checks where the project room's links lead: each maker is called with a circle or task id, and
 * the screen that comes back is cast to the expected type. A wrong type casts to null, and where
 * the screen is read afterwards an ASSERT stops the test before that.
 */
#include "shell/AppProjectRoom.h"

#include <gtest/gtest.h>

#include <string>

#include "app/testing/AppTestEnvironment.h"
#include "projects/detail/TDItemDetailViewController.h"
#include "projects/feedback/TDFeedbackListViewController.h"
#include "projects/tasks/TDNPTaskDetailViewController.h"
#include "projects/tasks/TDTaskListViewController.h"

namespace shell {
namespace {

// The room's buttons and task-stage rows lead to the project screens, each
// for the circle or task the room names.
TEST(AppProjectRoom, TheRoomsLinksOpenTheProjectScreens) {
    AppTestEnvironment env;
    const ProjectRoomLinks links = projectRoomLinks(env.app());
    auto list = std::dynamic_pointer_cast<projects::TDTaskListViewController>(links.makeTaskList("P1"));
    ASSERT_NE(list, nullptr);
    auto detail = std::dynamic_pointer_cast<projects::TDItemDetailViewController>(links.makeItemDetail("P1"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->itemId(), "P1");
    auto stageTask = std::dynamic_pointer_cast<projects::TDNPTaskDetailViewController>(links.makeTaskDetail("T7", "2"));
    ASSERT_NE(stageTask, nullptr);
    EXPECT_EQ(stageTask->itemStatus(), "2");
    // The same task T7, but this entry passes no stage, so the status must be empty and not the
    // "2" above.
    auto task = std::dynamic_pointer_cast<projects::TDNPTaskDetailViewController>(links.makeBusinessTaskDetail("T7"));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->itemStatus(), "");
    EXPECT_NE(std::dynamic_pointer_cast<projects::TDFeedbackListViewController>(links.makeMonthlyFeedback("P1")),
              nullptr);
}

}  // namespace
}  // namespace shell
