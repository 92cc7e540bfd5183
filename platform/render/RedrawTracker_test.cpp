// The desktop window's frames: an alert that fades out and hides its window
// gets the frame that shows it gone.

#include "platform/render/RedrawTracker.h"

#include <gtest/gtest.h>

#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "platform/ui/Window.h"

namespace render {
namespace {

class RedrawTrackerTest : public ::testing::Test {
  protected:
    ~RedrawTrackerTest() override {
        ui::AlertWindow::shared().reset();
        ui::Animator::reset();
    }
    // One turn of the main loop: whether it draws; a drawn frame leaves the
    // windows clean, as drawing them does.
    bool turn() {
        auto visible = ui::Application::shared().visibleWindows();
        const bool draws = tracker.needsDrawing(false, ui::Animator::runningCount(), visible);
        if (draws) {
            for (ui::Window* w : visible)
                w->clearNeedsRedraw();
        }
        return draws;
    }

    ui::testing::UiTestEnvironment ui;
    RedrawTracker tracker;
};

TEST_F(RedrawTrackerTest, DrawsOnceMoreWhenAnAlertHasFadedOutAndItsWindowHidden) {
    auto main = ui.showWindow();
    turn();
    EXPECT_FALSE(turn()) << "nothing changed";

    auto alert = std::make_shared<ui::AlertView>("Done", "", std::weak_ptr<ui::AlertViewDelegate>{},
                                                 "OK");
    alert->show();
    EXPECT_TRUE(turn()) << "the alert fades in";
    ui.advance(1);
    EXPECT_TRUE(turn()) << "the fade-in has ended";
    EXPECT_FALSE(turn());

    alert->clickButton(0);
    EXPECT_TRUE(turn()) << "the alert fades out";
    ui.advance(0.1);
    EXPECT_TRUE(turn());
    ui.advance(1);
    ASSERT_EQ(ui::AlertWindow::shared().window()->isHidden(), true);
    EXPECT_TRUE(turn()) << "the frame without the alert";
    EXPECT_FALSE(turn());
}

}  // namespace
}  // namespace render
