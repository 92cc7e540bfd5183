// Measuring paths, the ring and shape views' animated values, and moving a
// view along a path at constant speed.

#include "platform/ui/ShapeViews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/PathMeasure.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using testing::UiTestEnvironment;
constexpr double kPi = std::numbers::pi;

// A line of 100 from (0, 0) to (100, 0), then a half circle of radius 50
// around (100, 50) down to (100, 100): 100 + 50π long.
Path lineAndArc() {
    Path p;
    p.moveTo({0, 0});
    p.lineTo({100, 0});
    p.addArc({100, 50}, 50, -kPi / 2, kPi / 2, true);
    return p;
}

TEST(PathMeasureTest, LinesAndArcsAreMeasuredExactly) {
    const PathMeasure m(lineAndArc());
    EXPECT_NEAR(m.length(), 100 + 50 * kPi, 1e-9);
    struct Case {
        double distance;
        Point expected;
    } cases[] = {{0, {0, 0}},
                 {50, {50, 0}},
                 {100 + 25 * kPi, {150, 50}},  // the arc's rightmost point
                 {1e9, {100, 100}},            // clamped to the end
                 {-5, {0, 0}}};
    for (const Case& c : cases) {
        const Point p = m.pointAt(c.distance);
        EXPECT_NEAR(p.x, c.expected.x, 1e-6) << c.distance;
        EXPECT_NEAR(p.y, c.expected.y, 1e-6) << c.distance;
    }
    // A trimmed path is as long as the fraction asks and ends where pointAt says.
    const Path half = m.trimmed(0.5);
    const PathMeasure h(half);
    EXPECT_NEAR(h.length(), m.length() / 2, 1e-6);
    EXPECT_NEAR(half.currentPoint().x, m.pointAt(m.length() / 2).x, 1e-6);
    EXPECT_TRUE(m.trimmed(0).isEmpty());
    EXPECT_EQ(PathMeasure(Path()).length(), 0);
}

TEST(RingProgressViewTest, ProgressMovesOnTheClockAndIsClamped) {
    UiTestEnvironment env;
    auto ring = std::make_shared<RingProgressView>(Rect{0, 0, 100, 100});
    ring->setProgress(0.853, true, 1.0);
    EXPECT_EQ(ring->presentedProgress(), 0);
    env.advance(0.5);
    EXPECT_GT(ring->presentedProgress(), 0);
    EXPECT_LT(ring->presentedProgress(), 0.853);
    env.advance(0.6);
    EXPECT_DOUBLE_EQ(ring->presentedProgress(), 0.853);
    ring->setProgress(7);
    EXPECT_EQ(ring->progress(), 1);
    ring->setProgress(std::nan(""));
    EXPECT_EQ(ring->progress(), 0);
}

TEST(ShapeViewTest, TheStrokeEndGrowsAndTheFillSlidesUp) {
    UiTestEnvironment env;
    auto shape = std::make_shared<ShapeView>(Rect{0, 0, 20, 100});
    shape->path.addRect({0, 40, 20, 60});
    shape->setStrokeEnd(0);
    shape->setStrokeEnd(1, true, 0.3, Animator::Curve::Linear);
    shape->slideFillUp(100, 1.5, Animator::Curve::Linear);
    env.advance(0.15);
    EXPECT_NEAR(shape->presentedStrokeEnd(), 0.5, 1e-6);
    EXPECT_NEAR(shape->presentedFillOffset(), 90, 1e-6);
    env.advance(1.5);
    EXPECT_EQ(shape->presentedStrokeEnd(), 1);
    EXPECT_EQ(shape->presentedFillOffset(), 0);
}

TEST(AnimationGroupTest, ACentreRunsAlongThePathAtConstantSpeed) {
    UiTestEnvironment env;
    auto parent = std::make_shared<View>(Rect{0, 0, 300, 300});
    auto marker = std::make_shared<View>(Rect{0, 0, 10, 10});
    parent->addSubview(marker);
    auto group = std::make_shared<AnimationGroup>();
    group->tag = 3;
    group->duration = 1.0;
    group->animations.push_back({marker, lineAndArc()});
    std::vector<std::string> events;
    group->onStart = [&](AnimationGroup& g) { events.push_back("start " + std::to_string(g.tag)); };
    group->onStop = [&](AnimationGroup&, bool finished) {
        events.push_back(finished ? "stop" : "cancelled");
    };
    group->start();
    EXPECT_EQ(events, std::vector<std::string>{"start 3"});
    // Halfway in time is halfway in length, within one frame's travel.
    env.advance(0.5);
    const double oneFrame = (100 + 50 * kPi) / 60;
    const Point expected = PathMeasure(lineAndArc()).pointAt((100 + 50 * kPi) / 2);
    EXPECT_NEAR(marker->center().x, expected.x, oneFrame);
    EXPECT_NEAR(marker->center().y, expected.y, oneFrame);
    env.advance(0.6);
    EXPECT_EQ(events, (std::vector<std::string>{"start 3", "stop"}));
    EXPECT_NEAR(marker->center().x, 100, 1e-6);
    EXPECT_NEAR(marker->center().y, 100, 1e-6);
    EXPECT_FALSE(group->running());

    group->start();
    group->cancel();
    EXPECT_EQ(events.back(), "cancelled");
}

}  // namespace
}  // namespace ui
