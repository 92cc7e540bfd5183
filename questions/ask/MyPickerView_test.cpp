// The older systems' wheel: rows on a cylinder, at most nine showing, the
// first and last row as far as it turns, a slow release settling at once
// and a fast one turning on.

#include "questions/ask/MyPickerView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/ViewRenderer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace questions {
namespace {

class Days : public MyPickerViewDataSource, public MyPickerViewDelegate {
  public:
    int rows = 31;
    std::vector<int> chosen;
    int numberOfRowsInComponent(MyPickerView&, int) override { return rows; }
    std::string titleForRow(MyPickerView&, int row, int) override {
        return "第" + std::to_string(row) + "天";
    }
    void didSelectRow(MyPickerView&, int row, int) override { chosen.push_back(row); }
};

class WheelTest : public ::testing::Test {
  protected:
    void open(int start) {
        picker = std::make_shared<MyPickerView>(ui::Rect{0, 100, 320, 216});
        picker->setDataSource(&days);
        picker->setDelegate(&days);
        picker->setCurrentIndex(start);
        auto host = std::make_shared<ui::ViewController>();
        window = ui.showWindow(host);
        host->view()->addSubview(picker);
        picker->update();
        ui.advance(0.5);
    }
    WheelView& wheel() { return *picker->tables().at(0); }
    void swipe(double dy) {
        const ui::Point mid = ui::testing::centreOf(wheel());
        ui::testing::swipe(wheel(), {mid.x, mid.y - dy / 2}, {mid.x, mid.y + dy / 2});
        ui.advance(2);
    }

    ui::testing::UiTestEnvironment ui;
    Days days;
    std::shared_ptr<MyPickerView> picker;
    std::shared_ptr<ui::Window> window;
};

TEST_F(WheelTest, RowsAQuarterTurnAwayAreHiddenAndTheStartRowIsChosen) {
    open(10);
    ASSERT_EQ(picker->tables().size(), 1u);
    EXPECT_EQ(wheel().viewsNum(), 31);
    EXPECT_EQ(days.chosen, std::vector<int>{10});
    const auto& rows = wheel().rowViews();
    for (int i = 0; i < 31; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[std::size_t(i)]->isHidden(), std::abs(i - 10) >= 5);
        EXPECT_NEAR(wheel().angleOfRow(i), (i - 10) * WheelView::kStep, 1e-9);
    }
    // The centre row stands in the middle, full height; the next one higher up the drum.
    EXPECT_NEAR(rows[10]->center().y, 108, 1e-6);
    EXPECT_NEAR(rows[11]->center().y, 108 + std::sin(WheelView::kStep) * 108, 1e-6);
    EXPECT_NEAR(rows[11]->frame().height(), 24 * std::cos(WheelView::kStep), 1e-6);
    EXPECT_EQ(picker->loop()->frame().height(), MagnifierView::kHeight);
}

// The chosen row is marked: a band with a green line above and below,
// drawn where the chosen row stands and only there.
TEST_F(WheelTest, TheChosenRowIsMarked) {
    open(10);
    const ui::Rect band = picker->selectionBand();
    const auto& rows = wheel().rowViews();
    const ui::Rect chosen = rows[10]->convertRect(rows[10]->bounds(), picker.get());
    EXPECT_TRUE(band.insetBy(-0.5, -0.5).contains(chosen));
    const ui::Rect next = rows[11]->convertRect(rows[11]->bounds(), picker.get());
    EXPECT_FALSE(band.insetBy(1, 1).intersects(next));
    render::RenderOptions options;
    options.scale = 1;
    auto image = render::renderView(*picker, options);
    ASSERT_TRUE(image.isOk());
    auto pixel = [&](double x, double y) {
        const auto& bitmap = image->bitmap();
        return bitmap.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.width) + static_cast<std::size_t>(x)];
    };
    // The line above the band is drawn; the middle of a row far from it is not.
    EXPECT_NE(pixel(5, band.y()), pixel(5, 10));
    EXPECT_NE(pixel(5, band.maxY() - 1), pixel(5, 10));
}

TEST_F(WheelTest, TheWheelStopsAtItsFirstAndLastRow) {
    struct Case {
        int rows, start;
        double dy;  // upwards is negative
        int expected;
    } cases[] = {{31, 0, 120, 0}, {5, 4, -120, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        days.rows = c.rows;
        open(c.start);
        swipe(c.dy);
        EXPECT_EQ(wheel().currentIndex(), c.expected);
    }
}

TEST_F(WheelTest, AFastSwipeTurnsOnAndReportsWhereItStops) {
    open(3);
    days.chosen.clear();
    swipe(-120);
    EXPECT_GT(wheel().currentIndex(), 3);
    ASSERT_FALSE(days.chosen.empty());
    EXPECT_EQ(days.chosen.back(), wheel().currentIndex());
    EXPECT_EQ(WheelView::accumulatedRotation(), 0);
    for (int i = 0; i < wheel().viewsNum(); ++i)
        EXPECT_NEAR(wheel().angleOfRow(i), (i - wheel().currentIndex()) * WheelView::kStep, 1e-9);
}

// A finger that stops before it lifts (no speed at the release) still
// leaves the wheel on a row, and that row is the one chosen.
TEST_F(WheelTest, AHeldThenLiftedFingerSettlesOnARow) {
    for (double dy : {-60.0, -20.0, 40.0}) {
        SCOPED_TRACE(dy);
        open(10);
        const ui::Point mid = ui::testing::centreOf(wheel());
        ui::testing::touchDown(wheel(), mid);
        for (int i = 1; i <= 8; ++i) {
            ui::testing::touchMove(wheel(), {mid.x, mid.y + dy * i / 8});
            ui.advance(0.03);
        }
        ui.advance(0.5);  // held still
        ui::testing::touchUp(wheel(), {mid.x, mid.y + dy});
        ui.advance(1);
        for (int i = 0; i < wheel().viewsNum(); ++i)
            EXPECT_NEAR(wheel().angleOfRow(i), (i - wheel().currentIndex()) * WheelView::kStep,
                        1e-9)
                << i;
        ASSERT_FALSE(days.chosen.empty());
        EXPECT_EQ(days.chosen.back(), wheel().currentIndex());
    }
}

TEST(WheelWithoutRows, APickerWithoutAnswersHasOneEmptyWheel) {
    ui::testing::UiTestEnvironment ui;
    auto picker = std::make_shared<MyPickerView>(ui::Rect{0, 0, 320, 216});
    picker->update();
    ASSERT_EQ(picker->tables().size(), 1u);
    EXPECT_EQ(picker->tables()[0]->viewsNum(), 0);
    picker->tables()[0]->animateViewsWithVelocity(-2000);
    EXPECT_EQ(picker->tables()[0]->currentIndex(), 0);
}

}  // namespace
}  // namespace questions
