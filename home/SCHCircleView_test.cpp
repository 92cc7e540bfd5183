// The rotating circle menu and the circular launcher: slot geometry, the
// snap onto the nearest slot, rotations of two menus at once, tap rolls, and
// the launcher's cells, taps and hide.

#include "home/SCHCircleView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "home/TDRotateView.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace home {
namespace {

constexpr double kPi = std::numbers::pi;

// n plain cells around (150, 150), radius 100, slot 0 at the top, as the
// launcher sets them (base scale 0.6).
class Ring : public SCHCircleViewDataSource, public SCHCircleViewDelegate {
  public:
    explicit Ring(long long n) : n(n) {}
    long long n;
    int dragEnds = 0;
    std::vector<long long> touchEnds;
    std::optional<long long> numberOfCellInCircleView(SCHCircleView&) override { return n; }
    std::optional<double> radiusOfCircleView(SCHCircleView&) override { return 100; }
    std::optional<ui::Point> centerOfCircleView(SCHCircleView&) override {
        return ui::Point{150, 150};
    }
    std::optional<double> deviationRadianOfCircleView(SCHCircleView&) override { return kPi; }
    std::optional<double> scaleOfCircleViewCell(SCHCircleView&) override { return 0.6; }
    std::shared_ptr<SCHCircleViewCell> cellAtIndex(SCHCircleView&, long long i) override {
        auto cell = std::make_shared<viewCell>(ui::Rect{0, 0, 40, 40});
        cell->setTag(static_cast<int>(i));
        return cell;
    }
    void dragEndCircleViewCell(SCHCircleViewCell*, long long index) override {
        EXPECT_EQ(index, -1);
        ++dragEnds;
    }
    void touchEndCircleViewCell(SCHCircleViewCell*, long long index) override {
        touchEnds.push_back(index);
    }

    std::shared_ptr<SCHCircleView> make() {
        auto view = std::make_shared<SCHCircleView>(ui::Rect{0, 0, 300, 300});
        view->circle_view_data_source = this;
        view->circle_view_delegate = this;
        view->reloadData();
        return view;
    }
};

// The centre of the ring's point at `angle` (the menu's convention).
ui::Point at(double angle) {
    return SCHCircleView::getPointByRadian(angle, {150, 150}, 100);
}

TEST(SCHCircleView, TheLaunchersSlotsLieTopLowerLeftAndLowerRight) {
    ui::testing::UiTestEnvironment ui;
    Ring source(3);
    auto view = source.make();
    const auto& cells = view->cells();
    ASSERT_EQ(cells.size(), 3u);
    struct Case {
        double radian, scale, x, y;
    } cases[] = {{kPi, 1.0 - 0.4, 150, 50},
                 {kPi + 2 * kPi / 3, 1 - 0.4 / 3, 150 - 86.6025, 200},
                 {kPi + 4 * kPi / 3 - 2 * kPi, 1 - 0.4 / 3, 150 + 86.6025, 200}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(cells[i]->radian, cases[i].radian, 1e-5) << i;
        EXPECT_NEAR(cells[i]->scale, cases[i].scale, 1e-5) << i;
        EXPECT_NEAR(cells[i]->center().x, cases[i].x, 1e-3) << i;
        EXPECT_NEAR(cells[i]->center().y, cases[i].y, 1e-3) << i;
    }
}

TEST(SCHCircleView, ASnapGoesToTheNearestSlot) {
    const double alpha = 2 * kPi / 3;
    struct Case {
        double past;  // how far cell 0 passed slot k, in slots
        long long k;
        long long currentIndex;
        bool clockwise;
        double duration;
    } cases[] = {
        {0.0, 0, 0, true, 0},       // on a slot: stays
        {0.2, 0, 0, true, 0.1},     // a little past slot 0: back
        {0.8, 0, 2, false, 0.1},    // nearly at slot 1: on to it (cell 0 then on slot 1)
        {0.45, 1, 2, true, 0.225},  // past slot 1, nearer to it: back
        {0.55, 2, 0, false, 0.225}, // past slot 2, nearer slot 0: round to it
    };
    for (const Case& c : cases) {
        const double radian = kPi + (static_cast<double>(c.k) + c.past) * alpha;
        const auto snap = SCHCircleView::snapFor(radian, kPi, 3);
        EXPECT_EQ(snap.currentIndex, c.currentIndex) << c.past << " " << c.k;
        EXPECT_EQ(snap.clockwise, c.clockwise) << c.past << " " << c.k;
        EXPECT_NEAR(snap.duration, c.duration, 1e-5) << c.past << " " << c.k;
    }
}

TEST(SCHCircleView, ADragSettlesOnTheNearestSlotAndTwoMenusSnapAtOnce) {
    ui::testing::UiTestEnvironment ui;
    Ring first(3), second(4);
    auto a = first.make();
    auto b = second.make();
    // Turn each a little less than half a slot counter-clockwise (growing angles).
    for (auto [view, n] : {std::pair{a.get(), 3LL}, std::pair{b.get(), 4LL}}) {
        const double step = 2 * kPi / static_cast<double>(n) * 0.4;
        view->cellDidEnterMoveMode(at(0));
        view->cellDidMoved(at(step / 2));
        view->cellDidEndMoved(at(step));
    }
    EXPECT_TRUE(a->isAnimating());
    EXPECT_TRUE(b->isAnimating());
    ui.advance(1);
    // Both finished, each on its own: back where they were.
    EXPECT_EQ(first.dragEnds, 1);
    EXPECT_EQ(second.dragEnds, 1);
    EXPECT_EQ(a->currentIndex(), 0);
    EXPECT_EQ(b->currentIndex(), 0);
    EXPECT_NEAR(a->cells()[0]->center().y, 50, 1e-3);
    EXPECT_FALSE(a->isAnimating());

    // A turn past half a slot goes on to the next one.
    const double step = 2 * kPi / 3 * 0.6;
    a->cellDidEnterMoveMode(at(0));
    a->cellDidEndMoved(at(step));
    ui.advance(1);
    EXPECT_EQ(a->currentIndex(), 2);  // cell 2 now on the top slot
    EXPECT_NEAR(a->cells()[2]->center().y, 50, 1e-3);
}

TEST(SCHCircleView, ATapRollsTheShorterWaySlotBySlot) {
    ui::testing::UiTestEnvironment ui;
    Ring source(4);
    auto view = source.make();
    view->cellTouchEnd(0);  // the cell on slot 0 reports
    EXPECT_EQ(source.touchEnds, std::vector<long long>{0});
    view->cellTouchEnd(3);  // one slot the other way
    ui.advance(0.3);
    EXPECT_EQ(view->currentIndex(), 3);
    EXPECT_FALSE(view->isAnimating());
    view->cellTouchEnd(1);  // exactly half the ring: two steps clockwise
    ui.advance(0.3);
    EXPECT_TRUE(view->isAnimating());
    view->cellTouchEnd(2);  // ignored while rolling
    ui.advance(0.3);
    EXPECT_EQ(view->currentIndex(), 1);
    EXPECT_NEAR(view->cells()[1]->center().y, 50, 1e-3);
    EXPECT_EQ(source.touchEnds, std::vector<long long>{0});  // rolls report nothing
}

TEST(TDRotateView, ItsSizesFollowTheContainerWidth) {
    ui::testing::UiTestEnvironment ui;
    struct Case {
        double width, radius, cellWidth, cellHeight;
    } cases[] = {{320, 80, 80, 110}, {375, 110, 100, 130}};
    for (const Case& c : cases) {
        auto container = std::make_shared<ui::View>(ui::Rect{0, 0, c.width, 300});
        auto launcher = std::make_shared<TDRotateView>();
        launcher->initWithBySuperView(container.get());
        auto* circle = launcher->circleView();
        ASSERT_EQ(circle->cells().size(), 3u);
        EXPECT_EQ(circle->cells()[0]->bounds().width(), c.cellWidth);
        EXPECT_EQ(circle->cells()[0]->bounds().height(), c.cellHeight);
        EXPECT_EQ(circle->cells()[0]->alpha(), 0);  // the top cell is hidden
        EXPECT_NEAR(circle->cells()[0]->view_point.y, 150 - c.radius, 1e-3);
        auto* name = static_cast<viewCell*>(circle->cells()[1].get())->nameLabel.get();
        EXPECT_EQ(name->text(), "找专家");
    }
    auto unplaced = std::make_shared<TDRotateView>();
    unplaced->initWithBySuperView(nullptr);
    EXPECT_EQ(unplaced->superview(), nullptr);
}

TEST(TDRotateView, TapsReportTheirActionsAndACellDoesNotKeepItsLauncher) {
    ui::testing::UiTestEnvironment ui;
    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 300});
    auto launcher = std::make_shared<TDRotateView>();
    launcher->initWithBySuperView(container.get());
    std::vector<std::string> taps;
    launcher->handleTapShortProEvent = [&] { taps.push_back("short"); };
    launcher->handleTapFindExpertEvent = [&] { taps.push_back("expert"); };
    launcher->handleTapAskQueEvent = [&] { taps.push_back("ask"); };
    auto cells = launcher->circleView()->cells();
    for (const auto& c : cells)
        static_cast<viewCell*>(c.get())->handleSingleTap();
    EXPECT_EQ(taps, (std::vector<std::string>{"short", "expert", "ask"}));

    // The launcher goes; a cell still held elsewhere reaches nothing.
    std::weak_ptr<ui::View> gone = launcher;
    launcher->removeFromSuperview();
    launcher.reset();
    EXPECT_TRUE(gone.expired());
    static_cast<viewCell*>(cells[1].get())->handleSingleTap();
    EXPECT_EQ(taps.size(), 3u);
}

TEST(TDRotateView, ALongPressRevealsTheTopCellAndASettleHidesItFiveSecondsLater) {
    ui::testing::UiTestEnvironment ui;
    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 300});
    auto launcher = std::make_shared<TDRotateView>();
    launcher->initWithBySuperView(container.get());
    auto* circle = launcher->circleView();
    ui.advance(1);
    circle->pressedLong();
    ui.advance(1.1);
    EXPECT_EQ(circle->cells()[0]->alpha(), 1);
    EXPECT_TRUE(circle->panEnabled());
    EXPECT_FALSE(circle->longPressEnabled());

    // A short turn settles back; the top cell stops taking taps and hides later.
    circle->cellDidEnterMoveMode({187.5, 40});
    circle->cellDidEndMoved({190, 40});
    ui.advance(0.5);
    EXPECT_TRUE(launcher->hidePending());
    EXPECT_FALSE(static_cast<viewCell*>(circle->cells()[0].get())->takesTaps());
    // A new drag within the five seconds cancels the hide.
    circle->cellDidEnterMoveMode({187.5, 40});
    EXPECT_FALSE(launcher->hidePending());
    circle->cellDidEndMoved({187.5, 40});
    ui.advance(0.5);
    ui.advance(5 + 2.1);
    EXPECT_EQ(circle->cells()[0]->alpha(), 0);
    EXPECT_TRUE(circle->longPressEnabled());
    EXPECT_FALSE(circle->panEnabled());
}

}  // namespace
}  // namespace home
