// The notice ticker steps only while it can be seen: off its window (another
// tab, a pushed screen) or hidden, no timer fires and no frame is asked for,
// and back in sight it moves on from where it stood.

#include "home/ScrollLabelView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace home {
namespace {

using foundation::Json;

std::atomic<int> posts{0};
void countPost() {
    ++posts;
}

Json titles(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"TITLE", "通知" + std::to_string(i)}});
    return list;
}

class TickerTest : public ::testing::Test {
  protected:
    TickerTest() {
        foundation::RunLoop::main().setWaker(&countPost);
        window_ = ui.showWindow();
        area_ = std::make_shared<ui::View>(ui::Rect{5, 100, 310, 40});
        window_->addSubview(area_);
        // Wide enough that the cases' 500 points never wrap round.
        ticker_ = std::make_shared<ScrollLabelView>(ui::Rect{0, 0, 300, 40}, titles(3));
        area_->addSubview(ticker_);
        ticker_->beginScroll();
    }
    ~TickerTest() override { foundation::RunLoop::main().setWaker(nullptr); }

    struct Second {
        double moved = 0;  // points
        int posts = 0;     // wake-ups of the main loop
        bool redraw = false;
    };
    // A second on the clock, drawing as the window would after each wake-up.
    Second play() {
        Second out;
        const double from = ticker_->contentOffset().x;
        const int before = posts.load();
        window_->layoutIfNeeded();
        window_->clearNeedsRedraw();
        for (int i = 0; i < 50; ++i) {
            ui.advance(0.02);
            out.redraw = out.redraw || window_->needsRedraw();
            if (window_->needsRedraw())
                (void)render::renderScreen();
        }
        out.moved = ticker_->contentOffset().x - from;
        out.posts = posts.load() - before;
        return out;
    }

    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::View> area_;
    std::shared_ptr<ScrollLabelView> ticker_;
};

TEST_F(TickerTest, StepsOnlyWhileItCanBeSeen) {
    struct Case {
        const char* where;
        std::function<void()> put;
        bool moves;
    };
    const std::vector<Case> cases = {
        {"in sight", [] {}, true},
        {"off the window (another tab)", [&] { ticker_->removeFromSuperview(); }, false},
        {"back on it", [&] { area_->addSubview(ticker_); }, true},
        {"hidden", [&] { ticker_->setHidden(true); }, false},
        {"shown", [&] { ticker_->setHidden(false); }, true},
        {"its area hidden", [&] { area_->setHidden(true); }, false},
        {"its area shown", [&] { area_->setHidden(false); }, true},
        {"its window hidden", [&] { window_->setHidden(true); }, false},
        {"its window shown", [&] { window_->setHidden(false); }, true},
    };
    for (const Case& c : cases) {
        c.put();
        (void)render::renderScreen();  // what showing something does
        play();                        // settles: an ancestor hidden pauses at the next step
        const Second s = play();
        if (c.moves) {
            EXPECT_TRUE(ticker_->isStepping()) << c.where;
            EXPECT_NEAR(s.moved, 50, 1) << c.where;  // a point every 20 ms
            EXPECT_TRUE(s.redraw) << c.where;
        } else {
            EXPECT_FALSE(ticker_->isStepping()) << c.where;
            EXPECT_EQ(s.moved, 0) << c.where;
            EXPECT_EQ(s.posts, 0) << c.where << ": woken with nothing to do";
            EXPECT_FALSE(s.redraw) << c.where;
        }
        EXPECT_TRUE(ticker_->isScrolling()) << c.where;
    }
}

TEST_F(TickerTest, ASingleTitleStandsStillWithoutATimer) {
    ticker_->changeTitleLabelWithNewTitles(titles(1));
    ticker_->beginScroll();
    EXPECT_TRUE(ticker_->isScrolling());
    EXPECT_FALSE(ticker_->isStepping());
    const Second s = play();
    EXPECT_EQ(s.posts, 0);
    EXPECT_EQ(s.moved, 0);

    ticker_->changeTitleLabelWithNewTitles(titles(2));
    EXPECT_FALSE(ticker_->isScrolling());  // new titles stop it until asked again
    ticker_->beginScroll();
    EXPECT_TRUE(ticker_->isStepping());
    ticker_->stopScroll();
    EXPECT_FALSE(ticker_->isStepping());
}

}  // namespace
}  // namespace home
