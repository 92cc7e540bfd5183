#include "ui/controls/TDSegmentView.h"

#include <gtest/gtest.h>

#include "ui/controls/testing/ControlsTestEnvironment.h"
#include "ui/controls/testing/SnapshotTest.h"

namespace {

using controls::testing::ControlsTestEnvironment;
using ui::AffineTransform;

class TDSegmentViewTest : public ::testing::Test {
  protected:
    TDSegmentViewTest() {
        strip_->setFrame({0, 64, 320, 40});
        env_.host().addSubview(strip_);
    }
    // What the owner does: index first, then the view, then the block.
    void build(std::int32_t index) {
        segment_->setSelectIndex(index);
        segment_->initSegmentViewBySuperView(*strip_);
        env_.advance(0.5);
        segment_->setSegmentIndex([this](std::int32_t i) {
            reported_.push_back(i);
            segment_->setColorFromIndex(i);
        });
    }
    double lineOffset() { return segment_->selectedLine1()->transform().tx; }

    ControlsTestEnvironment env_;
    std::shared_ptr<ui::View> strip_ = std::make_shared<ui::View>();
    std::shared_ptr<TDSegmentView> segment_ = TDSegmentView::loadFromLayout();
    std::vector<std::int32_t> reported_;
};

TEST_F(TDSegmentViewTest, JoinsItsSuperviewColouredForTheStoredIndex) {
    build(1);
    EXPECT_EQ(segment_->superview(), strip_.get());
    EXPECT_EQ(segment_->frame(), (ui::Rect{0, -1, 320, 40}));
    EXPECT_TRUE(segment_->selectedLine2()->isHidden());
    EXPECT_EQ(segment_->selectedItem1()->textColor(), TDSegmentView::kNormalColor);
    EXPECT_EQ(segment_->selectedItem2()->textColor(), TDSegmentView::kSelectedColor);
    EXPECT_EQ(lineOffset(), 188);
    EXPECT_TRUE(reported_.empty());
}

TEST_F(TDSegmentViewTest, AnyNonZeroIndexPlacesTheUnderlineUnderTheSecondItem) {
    build(7);
    EXPECT_EQ(lineOffset(), 188);
    EXPECT_EQ(segment_->selectedItem2()->textColor(), TDSegmentView::kSelectedColor);
    EXPECT_EQ(segment_->getDidSelectedSegmentIndex(), 7);
}

TEST_F(TDSegmentViewTest, TheUnderlineSlidesInHalfASecond) {
    build(0);
    segment_->setSelectedSegmentViewIndex(1);
    EXPECT_EQ(lineOffset(), 188);  // the model value at once
    env_.advance(0.25);
    const double shown = segment_->selectedLine1()->presentation().transform.tx;
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 188);
    env_.advance(0.25);
    EXPECT_EQ(segment_->selectedLine1()->presentation().transform.tx, 188);
    EXPECT_EQ(reported_, (std::vector<std::int32_t>{1}));
}

TEST_F(TDSegmentViewTest, TappingTheItemsSelectsThemOnce) {
    build(0);
    ui::testing::tap(*segment_->selectedItem2());
    ui::testing::tap(*segment_->selectedItem2());
    env_.advance(0.5);
    EXPECT_EQ(reported_, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(segment_->selectedItem2()->textColor(), TDSegmentView::kSelectedColor);
    EXPECT_EQ(segment_->selectedItem1()->textColor(), TDSegmentView::kNormalColor);

    ui::testing::tap(*segment_->selectedItem1());
    env_.advance(0.5);
    EXPECT_EQ(reported_, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(lineOffset(), 0);
    EXPECT_EQ(segment_->selectedItem1()->textColor(), TDSegmentView::kSelectedColor);
}

TEST_F(TDSegmentViewTest, WithoutABlockTheIndexIsStoredButNothingMoves) {
    segment_->initSegmentViewBySuperView(*strip_);
    segment_->setSelectedSegmentViewIndex(1);
    env_.advance(0.5);
    EXPECT_EQ(segment_->getDidSelectedSegmentIndex(), 1);
    EXPECT_EQ(lineOffset(), 0);
    segment_->selectedRightSegment();
    EXPECT_EQ(lineOffset(), 0);
}

TEST_F(TDSegmentViewTest, ColoursChangeOnlyForZeroOrOne) {
    build(0);
    segment_->setColorFromIndex(2);
    EXPECT_EQ(segment_->selectedItem1()->textColor(), TDSegmentView::kSelectedColor);
    EXPECT_EQ(segment_->selectedItem2()->textColor(), TDSegmentView::kNormalColor);
    segment_->setColorFromIndex(1);
    EXPECT_EQ(segment_->selectedItem1()->textColor(), TDSegmentView::kNormalColor);
    EXPECT_EQ(segment_->selectedItem2()->textColor(), TDSegmentView::kSelectedColor);
}

class TDSegmentViewSnapshot : public controls::testing::SnapshotTest {};

TEST_F(TDSegmentViewSnapshot, SecondItemSelected) {
    auto strip = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 41});
    strip->setBackgroundColor(ui::Color::white());
    env_.host().addSubview(strip);
    auto segment = TDSegmentView::loadFromLayout();
    segment->setSelectIndex(1);
    segment->initSegmentViewBySuperView(*strip);
    env_.advance(0.5);
    EXPECT_TRUE(matches(*strip, "segment_second_selected"));
}

}  // namespace
