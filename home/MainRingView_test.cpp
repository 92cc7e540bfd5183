// The statistics ring on its own: the count-up, a refresh during it, a drag
// that springs back, and a ring whose places were never laid out.

#include "home/MainRingView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/testing/UiTestEnvironment.h"

namespace home {
namespace {

std::shared_ptr<MainRingView> makeRing(const ui::Rect& frame) {
    auto ring = std::make_shared<MainRingView>(frame);
    ring->initializeView();
    ring->qTotal = "12";
    ring->qSat = "85.3%";
    ring->q2HourSolution = "0%";
    ring->initializeData();
    return ring;
}

TEST(MainRingView, TheRateCountsUpForTwoSecondsAndARefreshStartsAgain) {
    ui::testing::UiTestEnvironment ui;
    auto ring = makeRing({0, 0, 320, 400});
    ui.advance(0.2 + 1.0);  // the refresh, then half the count
    RingItem& satisfied = *ring->satisfiedRingItem();
    EXPECT_EQ(satisfied.labelBottom()->text(), "43%");  // 0.853 × 0.5 × 1.0
    ring->loadNewData();
    ui.advance(0.2 + 0.1);
    EXPECT_EQ(satisfied.labelBottom()->text(), "4%");  // from 0 again
    ui.advance(2);
    EXPECT_EQ(satisfied.labelBottom()->text(), "85%");
    EXPECT_FALSE(satisfied.counting());
    EXPECT_EQ(ring->solveRingItem()->labelBottom()->text(), "0%");
    EXPECT_EQ(ring->solveRingItem()->progress()->progress(), 0);
}

// A ring's texts stay inside its stroke, however long the count or the
// caption: a smaller font rather than text over the ring or cut off.
TEST(MainRingView, TheTextsFitInsideTheirRing) {
    ui::testing::UiTestEnvironment ui;
    for (long long style : {0LL, 1LL, 2LL}) {
        for (const char* top : {"提问题8单", "提问题812单", "提问题1234567单"}) {
            SCOPED_TRACE(std::to_string(style) + " " + top);
            auto item = std::make_shared<RingItem>();
            item->setFrame({0, 0, 100, 100});
            item->initializeView(style);
            item->setupLabelWithTop(top, "", 0.5);
            item->layoutIfNeeded();
            for (ui::Label* label : {item->labelTop(), item->labelMiddle(), item->labelBottom()}) {
                EXPECT_LE(label->sizeThatFits({0, 0}).width, item->roomInRing(*label) + 0.5)
                    << "\"" << label->text() << "\" runs over the ring";
                EXPECT_GE(label->font().pointSize, RingItem::kSmallestFont);
            }
        }
    }
}

TEST(MainRingView, AShortDragSpringsBackToThePlaces) {
    ui::testing::UiTestEnvironment ui;
    auto ring = makeRing({0, 0, 320, 400});
    ui.advance(0.5);
    const ui::Point middle = ring->viewsArray()[1]->center();
    ring->panGestureChangedFunction({-20, 0}, ui::GestureState::Changed);
    EXPECT_LT(ring->viewsArray()[1]->center().x, middle.x);
    ring->panGestureChangedFunction({0, 0}, ui::GestureState::Ended);
    ui.advance(0.4);
    EXPECT_EQ(ring->viewsArray()[1].get(), ring->satisfiedRingItem()->superview());
    EXPECT_NEAR(ring->viewsArray()[1]->center().x, middle.x, 1e-6);
    EXPECT_FALSE(ring->isSwitchOver());
}

TEST(MainRingView, ARingWithoutPlacesIgnoresDrags) {
    ui::testing::UiTestEnvironment ui;
    // Zero-sized: every place has the same centre, so every spacing is 0.
    auto ring = makeRing({0, 0, 0, 0});
    ui.advance(0.5);
    const ui::Point before = ring->viewsArray()[2]->center();
    ring->panGestureChangedFunction({-30, 0}, ui::GestureState::Changed);
    ring->panGestureChangedFunction({0, 0}, ui::GestureState::Ended);
    ui.advance(0.4);
    for (const auto& v : ring->viewsArray()) {
        EXPECT_TRUE(std::isfinite(v->center().x));
        EXPECT_TRUE(std::isfinite(v->center().y));
    }
    EXPECT_EQ(ring->viewsArray()[2]->center().x, before.x);
}

}  // namespace
}  // namespace home
