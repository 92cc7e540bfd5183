#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/ScrollViewDrawing.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using testing::UiTestEnvironment;

class Log : public ScrollViewDelegate {
  public:
    std::vector<std::string> events;
    int scrolls = 0;
    std::shared_ptr<View> zoomView;
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView&) override {
        events.push_back("willBeginDragging");
    }
    void scrollViewDidEndDragging(ScrollView&, bool d) override {
        events.push_back(d ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override {
        events.push_back("willBeginDecelerating");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override {
        events.push_back("didEndDecelerating");
    }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override {
        events.push_back("didEndScrollingAnimation");
    }
    View* viewForZooming(ScrollView&) override { return zoomView.get(); }
    void scrollViewDidEndZooming(ScrollView&, View*, double) override {
        events.push_back("didEndZooming");
    }
};

struct Fixture {
    UiTestEnvironment env;
    std::shared_ptr<Window> window = env.showWindow();
    std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 400});
    Log log;
    Fixture() {
        scroll->setDelegate(&log);
        scroll->setContentSize({320, 1000});
        window->addSubview(scroll);
    }
};

TEST(ScrollViewTest, OffsetsAreBoundedByContentAndInsets) {
    Fixture f;
    EXPECT_EQ(f.scroll->maximumContentOffset(), (Point{0, 600}));
    f.scroll->setContentInset({64, 0, 49, 0});
    EXPECT_EQ(f.scroll->minimumContentOffset(), (Point{0, -64}));
    EXPECT_EQ(f.scroll->maximumContentOffset(), (Point{0, 649}));
    f.scroll->setContentOffset({0, 100});
    EXPECT_EQ(f.scroll->contentOffset(), (Point{0, 100}));
    EXPECT_EQ(f.log.scrolls, 1);
    // Programmatic offsets are not bounded, as on the phone.
    f.scroll->setContentOffset({0, 5000});
    EXPECT_EQ(f.scroll->bounds().y(), 5000);
}

// Views set their content size again on every layout pass; the same size
// must not leave the window wanting another layout and frame each time.
TEST(ScrollViewTest, TheSameContentSizeAsksForNoLayout) {
    Fixture f;
    f.window->layoutIfNeeded();
    f.window->clearNeedsRedraw();
    f.scroll->setContentSize({320, 1000});
    EXPECT_FALSE(f.scroll->needsLayout());
    EXPECT_FALSE(f.window->needsRedraw());
    f.scroll->setContentSize({320, 1200});
    EXPECT_TRUE(f.scroll->needsLayout());
}

TEST(ScrollViewTest, DraggingMovesTheContentAndAThrowDecelerates) {
    Fixture f;
    testing::drag(*f.scroll, {160, 300}, {160, 100}, 10, 0.2);
    EXPECT_EQ(f.log.events[0], "willBeginDragging");
    EXPECT_EQ(f.log.events[1], "didEndDragging(decelerate)");
    EXPECT_EQ(f.log.events[2], "willBeginDecelerating");
    double afterDrag = f.scroll->contentOffset().y;
    EXPECT_GE(afterDrag, 180);  // the finger's 200 points, less the hysteresis
    f.env.advance(ScrollView::kDecelerationMaxDuration + 0.1);
    EXPECT_EQ(f.log.events.back(), "didEndDecelerating");
    EXPECT_GT(f.scroll->contentOffset().y, afterDrag);
    EXPECT_LE(f.scroll->contentOffset().y, 600);
    EXPECT_FALSE(f.scroll->isDecelerating());
}

TEST(ScrollViewTest, PullingPastTheTopBouncesBack) {
    Fixture f;
    testing::drag(*f.scroll, {160, 100}, {160, 300}, 10, 2.0, false);
    EXPECT_LT(f.scroll->contentOffset().y, -50);  // rubber band: half the pull
    EXPECT_GT(f.scroll->contentOffset().y, -200);
    Application::shared().touchEnded(0, {160, 300});
    f.env.advance(ScrollView::kDecelerationMaxDuration + 0.1);
    EXPECT_EQ(f.scroll->contentOffset().y, 0);

    f.scroll->setBounces(false);
    testing::drag(*f.scroll, {160, 100}, {160, 300}, 10, 2.0, false);
    EXPECT_EQ(f.scroll->contentOffset().y, 0);
    Application::shared().touchEnded(0, {160, 300});
}

// A list that brings rows in above while the finger is still down (a chat
// paging at its top) moves the offset by what it added: the drag goes on
// from there, not back to where the finger's start would put it.
TEST(ScrollViewTest, ADragGoesOnFromAnOffsetSetWhileItRuns) {
    Fixture f;
    f.scroll->setContentOffset({0, 400});
    auto& app = Application::shared();
    app.touchBegan(0, {160, 100});
    for (int y = 110; y <= 200; y += 10) {
        testing::wait(0.02);
        app.touchMoved(0, {160, static_cast<double>(y)});
    }
    const double dragged = f.scroll->contentOffset().y;
    ASSERT_LT(dragged, 320);
    f.scroll->setContentOffset({0, dragged + 300});
    testing::wait(0.02);
    app.touchMoved(0, {160, 250});
    EXPECT_DOUBLE_EQ(f.scroll->contentOffset().y, dragged + 300 - 50);
    testing::wait(0.02);
    app.touchEnded(0, {160, 250});
    f.env.advance(ScrollView::kDecelerationMaxDuration + 0.1);
}

TEST(ScrollViewTest, PagingSnapsToWholePages) {
    Fixture f;
    f.scroll->setContentSize({960, 400});
    f.scroll->setPagingEnabled(true);
    // A slow drag of less than half a page falls back.
    testing::drag(*f.scroll, {300, 200}, {200, 200}, 10, 2.0);
    f.env.advance(1);
    EXPECT_EQ(f.scroll->contentOffset().x, 0);
    // A flick turns the page.
    testing::drag(*f.scroll, {300, 200}, {200, 200}, 5, 0.05);
    f.env.advance(1);
    EXPECT_EQ(f.scroll->contentOffset().x, 320);
}

TEST(ScrollViewTest, AnimatedOffsetsTickOnTheClock) {
    Fixture f;
    f.scroll->setContentOffset({0, 300}, true);
    EXPECT_EQ(f.scroll->contentOffset().y, 0);
    f.env.advance(0.15);
    double mid = f.scroll->contentOffset().y;
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 300);
    f.env.advance(0.2);
    EXPECT_EQ(f.scroll->contentOffset().y, 300);
    EXPECT_EQ(f.log.events, std::vector<std::string>{"didEndScrollingAnimation"});
    EXPECT_GT(f.log.scrolls, 3);

    f.scroll->scrollRectToVisible({0, 900, 320, 50}, false);
    EXPECT_EQ(f.scroll->contentOffset().y, 550);
}

// The content is drawn on whole pixels of the screen (scale 2 here),
// however the offset was reached; at an edge on no whole pixel it is drawn
// so that the content's end (or start) is whole in sight. The offset itself
// stays where it was set, edges and bounces included.
TEST(ScrollViewTest, TheContentIsDrawnOnWholePixels) {
    Fixture f;
    auto drawn = [&] { return drawnContentOffset(*f.scroll); };
    f.scroll->setContentOffset({0.3, 10.3});
    EXPECT_EQ(f.scroll->contentOffset(), (Point{0.3, 10.3}));
    EXPECT_EQ(drawn(), (Point{0.5, 10.5}));
    f.scroll->setContentOffset({0, 10.2});
    EXPECT_EQ(drawn(), (Point{0, 10}));

    // A content 1000.7 tall under an inset of 20.3: the edges are -20.3
    // and 600.7, on no pixel.
    f.scroll->setContentInset({20.3, 0, 0, 0});
    f.scroll->setContentSize({320, 1000.7});
    f.scroll->setContentOffset({0, 600.7}, true);
    std::vector<double> steps;
    for (int i = 0; i < 30; ++i) {
        f.env.advance(ScrollView::kTick);
        steps.push_back(drawn().y);
    }
    for (double y : steps)
        EXPECT_EQ(y * 2, std::round(y * 2)) << y;
    EXPECT_EQ(f.scroll->contentOffset().y, 600.7);
    EXPECT_EQ(steps.back(), 601);  // the end 0.3 above the bottom, not cut
    EXPECT_EQ(f.log.events, std::vector<std::string>{"didEndScrollingAnimation"});
    f.scroll->setContentOffset({0, -20.3});
    EXPECT_EQ(drawn().y, -20.5);  // the start whole below the top
    // Past the edges (a bounce) the drawing stays on whole pixels too.
    f.scroll->setContentOffset({0, -40.3});
    EXPECT_EQ(drawn().y, -40.5);
    f.scroll->setContentOffset({0, 640.3});
    EXPECT_EQ(drawn().y, 640.5);
}

// An inset that moves the end away from an offset that stays there leaves
// that offset between the edges, drawn on another pixel: the whole box is
// drawn again.
TEST(ScrollViewTest, AnInsetThatMovesTheDrawnContentRedrawsIt) {
    Fixture f;
    f.scroll->setContentInset({0, 0, 0.2, 0});
    f.scroll->setContentOffset({0, 600.2});
    EXPECT_EQ(drawnContentOffset(*f.scroll).y, 600.5);
    f.window->clearNeedsRedraw();
    f.scroll->setContentInset({0, 0, 0.6, 0});
    EXPECT_EQ(f.scroll->contentOffset().y, 600.2);
    EXPECT_EQ(drawnContentOffset(*f.scroll).y, 600);
    ASSERT_TRUE(f.window->needsRedraw());
    ASSERT_FALSE(f.window->damagedRects().empty());
    EXPECT_EQ(f.window->damagedRects().back(), f.scroll->frame());
}

// A view in the content that draws itself again is damaged where it is
// drawn, up to a pixel from where the exact offset puts it.
TEST(ScrollViewTest, AViewRedrawnInNudgedContentIsDamagedWhereItIsDrawn) {
    Fixture f;
    auto row = std::make_shared<View>(Rect{0, 100, 320, 20});
    row->setClipsToBounds(true);
    f.scroll->addSubview(row);
    f.scroll->setContentOffset({0, 10.3});
    f.env.advance(1);
    f.window->clearNeedsRedraw();
    row->setNeedsDisplay();
    ASSERT_EQ(f.window->damagedRects().size(), 1u);
    const Rect drawnAt{0, 100 - drawnContentOffset(*f.scroll).y, 320, 20};
    EXPECT_TRUE(f.window->damagedRects()[0].contains(drawnAt)) << drawnAt.y();
}

TEST(ScrollViewTest, HorizontalScrollersLeaveVerticalDragsToTheirParent) {
    Fixture f;
    auto inner = std::make_shared<ScrollView>(Rect{0, 0, 320, 100});
    inner->setContentSize({640, 100});
    f.scroll->addSubview(inner);
    testing::drag(*inner, {160, 90}, {160, 10}, 10, 0.5);
    EXPECT_EQ(inner->contentOffset(), (Point{0, 0}));
    EXPECT_GT(f.scroll->contentOffset().y, 0);
    f.scroll->setContentOffset({0, 0});
    testing::drag(*inner, {200, 50}, {100, 50}, 10, 0.5);
    EXPECT_GT(inner->contentOffset().x, 0);
}

TEST(ScrollViewTest, PinchZoomsTheZoomingView) {
    Fixture f;
    f.log.zoomView = std::make_shared<View>(Rect{0, 0, 320, 400});
    f.scroll->addSubview(f.log.zoomView);
    f.scroll->setContentSize({320, 400});
    f.scroll->setMaximumZoomScale(4);
    testing::pinch(*f.scroll, {160, 200}, 100, 200);
    EXPECT_NEAR(f.scroll->zoomScale(), 2, 0.05);
    EXPECT_NEAR(f.scroll->contentSize().width, 640, 20);
    EXPECT_EQ(f.log.events.back(), "didEndZooming");
    f.scroll->setZoomScale(10);
    EXPECT_EQ(f.scroll->zoomScale(), 4);
    f.scroll->zoomToRect({0, 0, 160, 200}, false);
    EXPECT_EQ(f.scroll->zoomScale(), 2);
}

}  // namespace
}  // namespace ui
