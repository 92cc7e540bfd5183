#include "platform/ui/Animator.h"

#include <gtest/gtest.h>

#include <numbers>

#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using testing::UiTestEnvironment;

TEST(AnimatorTest, ModelChangesAtOnceAndThePresentationFollowsTheClock) {
    UiTestEnvironment env;
    auto v = std::make_shared<View>(Rect{0, 0, 100, 100});
    std::vector<bool> done;
    Animator::animate(
        1.0, 0, Animator::Curve::Linear,
        [&] {
            v->setFrame({100, 0, 100, 100});
        },
        [&](bool finished) { done.push_back(finished); });
    EXPECT_EQ(v->frame().x(), 100);
    EXPECT_EQ(v->presentation().frame().x(), 0);
    env.advance(0.25);
    EXPECT_NEAR(v->presentation().frame().x(), 25, 1e-6);
    EXPECT_TRUE(done.empty());
    env.advance(0.75);
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_EQ(v->presentation().frame().x(), 100);
    EXPECT_FALSE(Animator::isAnimating(*v));
}

TEST(AnimatorTest, DelayHoldsTheOldValueAndCurvesEase) {
    UiTestEnvironment env;
    auto v = std::make_shared<View>();
    bool done = false;
    Animator::animate(
        0.5, 0.5, Animator::Curve::EaseOut, [&] { v->setAlpha(0); }, [&](bool) { done = true; });
    env.advance(0.4);
    EXPECT_EQ(v->presentation().alpha, 1);
    env.advance(0.35);  // halfway through: ease-out is past the middle
    EXPECT_LT(v->presentation().alpha, 0.5);
    env.advance(0.25);
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(Animator::curveValue(Animator::Curve::EaseInOut, 0.5), 0.5);
}

TEST(AnimatorTest, ANewAnimationOfAPropertyStopsTheOldOneUnfinished) {
    UiTestEnvironment env;
    auto v = std::make_shared<View>();
    std::vector<std::string> log;
    Animator::animate(
        0.5, [&] { v->setTransform(AffineTransform::rotation(std::numbers::pi)); },
        [&](bool f) { log.push_back(f ? "first finished" : "first stopped"); });
    env.advance(0.2);
    Animator::animate(
        0.5, [&] { v->setTransform(AffineTransform::rotation(std::numbers::pi)); },
        [&](bool f) { log.push_back(f ? "second finished" : "second stopped"); });
    EXPECT_EQ(log, std::vector<std::string>{"first stopped"});
    env.advance(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"first stopped", "second finished"}));
}

TEST(AnimatorTest, BlocksThatChangeNothingCompleteAtOnce) {
    UiTestEnvironment env;
    bool done = false;
    Animator::animate(
        3.0, [] {}, [&](bool f) { done = f; });
    EXPECT_FALSE(done);  // never inside the call
    env.runMain();
    EXPECT_TRUE(done);
}

TEST(AnimatorTest, ChangesWithoutAnimationShowAtOnceButKeepTheCompletionsTime) {
    UiTestEnvironment env;
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    bool done = false;
    Animator::animate(
        1.0,
        [&] {
            v->setCenter({100, 100});
        },
        [&](bool) { done = true; });
    Animator::performWithoutAnimation([&] { v->setAlpha(0.5); });
    v->setCenter({50, 50});
    EXPECT_EQ(v->presentation().center, (Point{50, 50}));
    env.advance(0.5);
    EXPECT_FALSE(done);
    env.advance(0.5);
    EXPECT_TRUE(done);
}

TEST(AnimatorTest, CancellingAndDestroyingViewsEndCleanly) {
    UiTestEnvironment env;
    auto v = std::make_shared<View>();
    std::vector<bool> log;
    Animator::animate(
        1.0, [&] { v->setAlpha(0); }, [&](bool f) { log.push_back(f); });
    Animator::cancelAnimations(*v);
    EXPECT_EQ(log, std::vector<bool>{false});
    EXPECT_EQ(v->presentation().alpha, 0);

    auto w = std::make_shared<View>();
    Animator::animate(
        1.0, [&] { w->setAlpha(0); }, [&](bool f) { log.push_back(f); });
    w.reset();
    env.advance(1.0);
    EXPECT_EQ(log, (std::vector<bool>{false, true}));
    EXPECT_EQ(Animator::runningCount(), 0u);
}

TEST(AnimatorTest, AnimatingViewsTakeNoTouchesUnlessAllowed) {
    UiTestEnvironment env;
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    Animator::animate(1.0, [&] { v->setAlpha(0.5); });
    EXPECT_EQ(v->hitTest({5, 5}), nullptr);
    env.advance(1.0);
    EXPECT_EQ(v->hitTest({5, 5}), v.get());
    Animator::Options o;
    o.allowUserInteraction = true;
    Animator::animate(1.0, o, [&] { v->setAlpha(1); });
    EXPECT_EQ(v->hitTest({5, 5}), v.get());
    env.advance(1.0);
}

}  // namespace
}  // namespace ui
