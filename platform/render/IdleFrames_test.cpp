// The window's loop at rest: with nothing changing it draws no frame and is
// not woken; a spinner asks for frames only while it can be seen. The loop is
// played on the virtual clock as the desktop window runs it: a turn when
// something was posted to the main run loop (the window's wake-up) or, while
// an animation runs, once a frame.

#include <gtest/gtest.h>

#include <cairo.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/AppState.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/render/RedrawTracker.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace render {
namespace {

std::atomic<int> posts{0};
void countPost() {
    ++posts;
}

class IdleFramesTest : public ::testing::Test {
  protected:
    IdleFramesTest() {
        foundation::RunLoop::main().setWaker(&countPost);
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
        window_ = ui.showWindow();
    }
    ~IdleFramesTest() override {
        foundation::AppState::setInBackground(false);
        foundation::RunLoop::main().setWaker(nullptr);
        cairo_surface_destroy(surface_);
        ui::Animator::reset();
    }

    struct Counts {
        int turns = 0;
        int frames = 0;
        int wholeFrames = 0;
        int pixelRows = 0;  // drawn, over all frames
    };

    // What the user does comes as an event: a turn of its own.
    void input(const std::function<void()>& action) {
        action();
        Counts ignored;
        turn(ignored);
    }

    // Plays the loop for `seconds` of virtual time.
    Counts play(double seconds) {
        Counts counts;
        const double frame = RedrawTracker::kFrameMs / 1000.0;
        for (double t = 0; t < seconds; t += frame) {
            const int before = posts.load();
            const bool ticking = RedrawTracker::waitMs(ui::Animator::runningCount()) >= 0;
            ui.advance(frame);
            if (posts.load() == before && !ticking)
                continue;  // asleep in the wait
            turn(counts);
        }
        return counts;
    }

    void turn(Counts& counts) {
        ++counts.turns;
        ui.runMain();
        const auto frame = tracker_.nextFrame(false, ui::Animator::runningCount(),
                                              ui::Application::shared().visibleWindows());
        if (frame != RedrawTracker::Frame::None) {
            ++counts.frames;
            cairo_t* cr = cairo_create(surface_);
            const auto drawn = drawScreen(cr, 2, frame == RedrawTracker::Frame::Whole);
            cairo_destroy(cr);
            for (const PixelRect& r : drawn) {
                counts.pixelRows += r.height;
                counts.wholeFrames += r.height == 1136 ? 1 : 0;
            }
        }
    }

    // A chat's worth of text rows in a scrolling list, with a spinner above
    // the first row (the "loading older" header); scrolled to the end.
    void showTextRows() {
        list_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 64, 320, 454});
        spinner_ = std::make_shared<ui::ActivityIndicatorView>();
        spinner_->setFrame({150, 6, 20, 20});
        list_->addSubview(spinner_);
        for (int i = 0; i < 60; ++i) {
            auto row = std::make_shared<ui::Label>(ui::Rect{10, 32 + 44.0 * i, 300, 40});
            row->setText("message " + std::to_string(i));
            list_->addSubview(row);
        }
        list_->setContentSize({320, 32 + 44.0 * 60});
        list_->setContentOffset({0, 32 + 44.0 * 60 - 454});
        window_->addSubview(list_);
    }

    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ScrollView> list_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;

  private:
    cairo_surface_t* surface_ = nullptr;
    RedrawTracker tracker_;
};

TEST_F(IdleFramesTest, TextRowsAtRestDrawNothingAndSleep) {
    input([&] { showTextRows(); });
    play(1);
    const Counts idle = play(30);
    EXPECT_EQ(idle.frames, 0);
    EXPECT_EQ(idle.turns, 0);
}

TEST_F(IdleFramesTest, ASpinnerTicksOnlyWhileItCanBeSeen) {
    input([&] {
        showTextRows();
        spinner_->startAnimating();
    });
    play(1);

    struct Case {
        const char* where;
        std::function<void()> put;
        int minFrames, maxFrames;  // over 10 s
    };
    const std::vector<Case> cases = {
        {"scrolled away", [] {}, 0, 0},
        {"scrolled into sight", [&] { list_->setContentOffset({0, 0}); }, 110, 125},
        {"hidden", [&] { spinner_->setHidden(true); }, 0, 0},
        {"shown again", [&] { spinner_->setHidden(false); }, 110, 125},
        {"its list hidden", [&] { list_->setHidden(true); }, 0, 0},
        {"its list shown, the spinner stopped",
         [&] {
             list_->setHidden(false);
             spinner_->stopAnimating();
         },
         0, 0},
    };
    for (const Case& c : cases) {
        input(c.put);
        play(1);  // settles
        const Counts counts = play(10);
        EXPECT_GE(counts.frames, c.minFrames) << c.where;
        EXPECT_LE(counts.frames, c.maxFrames) << c.where;
        EXPECT_LE(counts.turns, c.maxFrames) << c.where << ": woken without drawing";
    }
}

// The home tab's notice ticker: a clipping scroll view moved a point every
// 20 ms. Each step draws its 30-point strip again, not the screen.
TEST_F(IdleFramesTest, AScrollingStripRedrawsOnlyItself) {
    std::shared_ptr<ui::ScrollView> strip;
    std::shared_ptr<foundation::Timer> stepper;
    input([&] {
        showTextRows();
        strip = std::make_shared<ui::ScrollView>(ui::Rect{120, 20, 180, 30});
        for (int i = 0; i < 3; ++i) {
            auto title = std::make_shared<ui::Label>(ui::Rect{180.0 * i, 0, 180, 30});
            title->setText("notice " + std::to_string(i));
            strip->addSubview(title);
        }
        strip->setContentSize({540, 30});
        window_->addSubview(strip);
        stepper = foundation::Timer::scheduled(std::chrono::milliseconds(20), true,
                                               [&](foundation::Timer&) {
                                                   const double x = strip->contentOffset().x + 1;
                                                   strip->setContentOffset({x >= 360 ? 0 : x, 0});
                                               });
    });
    play(1);
    const Counts moving = play(2);
    stepper->invalidate();
    EXPECT_GE(moving.frames, 95);  // a frame a step
    EXPECT_LE(moving.frames, 101);
    EXPECT_EQ(moving.wholeFrames, 0);
    EXPECT_LE(moving.pixelRows, moving.frames * 30 * 2);
    const Counts after = play(10);
    EXPECT_EQ(after.frames, 0);
}

TEST_F(IdleFramesTest, AnAnimationDrawsAFrameEachTurnAndThenTheLoopSleeps) {
    input([&] { showTextRows(); });
    play(1);
    input([&] { ui::Animator::animate(0.5, [&] { list_->setAlpha(0.5); }); });
    const Counts during = play(1);
    EXPECT_GE(during.frames, 25);  // half a second at the frame rate
    EXPECT_LE(during.frames, 40);
    const Counts after = play(10);
    EXPECT_EQ(after.frames, 0);
    EXPECT_EQ(after.turns, 0);
}

// In the background a moving strip (a screen timer, as the ticker's), a
// spinner in sight and an animation wake nothing and draw nothing; the
// first turn back draws the whole screen, the spinner ticks again, and the
// strip steps again by itself.
TEST_F(IdleFramesTest, TheBackgroundDrawsNothingAndMovingViewsRestUntilTheForeground) {
    std::shared_ptr<ui::ScrollView> strip;
    std::shared_ptr<foundation::Timer> stepper;
    int steps = 0;
    input([&] {
        showTextRows();
        list_->setContentOffset({0, 0});
        spinner_->startAnimating();
        strip = std::make_shared<ui::ScrollView>(ui::Rect{120, 20, 180, 30});
        strip->setContentSize({540, 30});
        window_->addSubview(strip);
        stepper = foundation::AppState::pauseInBackground(foundation::Timer::scheduled(
            std::chrono::milliseconds(20), true, [&](foundation::Timer&) {
                ++steps;
                const double x = strip->contentOffset().x + 1;
                strip->setContentOffset({x >= 360 ? 0 : x, 0});
            }));
    });
    play(1);
    input([&] {
        foundation::AppState::setInBackground(true);
        ui::Animator::animate(2, [&] { list_->setAlpha(0.5); });
    });
    const int stepsBefore = steps;
    const Counts away = play(10);
    EXPECT_EQ(steps, stepsBefore);
    EXPECT_EQ(away.frames, 0);
    EXPECT_LE(away.turns, 2);  // the animation's completion, and the spinner's last spoke

    foundation::AppState::setInBackground(false);  // the strip's timer wakes the loop
    const Counts back = play(1);
    EXPECT_GE(back.wholeFrames, 1);
    EXPECT_GE(steps - stepsBefore, 45);  // the strip steps again
    EXPECT_GE(back.frames, 45);
    stepper->invalidate();
    spinner_->stopAnimating();
}

}  // namespace
}  // namespace render
