#include "ui/controls/PullRefreshView.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/TouchSynthesizer.h"
#include "ui/controls/testing/ControlsTestEnvironment.h"
#include "ui/controls/testing/SnapshotTest.h"

namespace {

using controls::testing::ControlsTestEnvironment;

// A list whose scroll events go to its pull control, as a list's owner does.
struct Forwarder : ui::ScrollViewDelegate {
    PullRefreshView* control = nullptr;
    void scrollViewDidScroll(ui::ScrollView& list) override { control->scrollViewDidScroll(list); }
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point, ui::Point* target) override {
        control->scrollViewWillEndDragging(list, target);
    }
};

class PullRefreshTest : public ::testing::Test {
  protected:
    PullRefreshTest() {
        list_->setContentSize({320, 1000});
        env_.host().addSubview(list_);
        control_->attachTo(*list_);
        forwarder_.control = control_.get();
        list_->setDelegate(&forwarder_);
        control_->onPull = [this] { ++pulls_; };
    }
    void pull(double distance) {
        ui::testing::drag(*list_, {160, 100}, {160, 100 + distance}, 10, 0.3);
        env_.advance(1);  // the list springs back or stays held open
    }

    ControlsTestEnvironment env_;
    std::shared_ptr<ui::ScrollView> list_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, 400});
    std::shared_ptr<PullRefreshView> control_ = std::make_shared<PullRefreshView>();
    Forwarder forwarder_;
    int pulls_ = 0;
};

TEST_F(PullRefreshTest, AFarPullIsReportedOnceAndHoldsUntilEnded) {
    pull(300);
    EXPECT_EQ(pulls_, 1);
    EXPECT_EQ(control_->state(), PullRefreshView::State::kRefreshing);
    EXPECT_EQ(list_->contentInset().top, PullRefreshView::kHeight);
    EXPECT_EQ(list_->contentOffset().y, -PullRefreshView::kHeight);  // held open
    pull(300);  // a second pull while refreshing is not reported
    EXPECT_EQ(pulls_, 1);

    control_->endRefreshing();
    env_.advance(0.5);
    EXPECT_EQ(control_->state(), PullRefreshView::State::kIdle);
    EXPECT_EQ(list_->contentInset().top, 0);
    EXPECT_GE(list_->contentOffset().y, 0);
    pull(300);
    EXPECT_EQ(pulls_, 2);
}

TEST_F(PullRefreshTest, AShortPullOrNoHandlerSpringsBack) {
    pull(20);
    EXPECT_EQ(pulls_, 0);
    EXPECT_EQ(control_->state(), PullRefreshView::State::kIdle);
    control_->onPull = nullptr;
    pull(300);
    EXPECT_EQ(control_->state(), PullRefreshView::State::kIdle);
    EXPECT_EQ(list_->contentInset().top, 0);
}

TEST_F(PullRefreshTest, AttachingTwiceKeepsOneControl) {
    control_->attachTo(*list_);
    int controls = 0;
    for (const auto& view : list_->subviews())
        controls += dynamic_cast<PullRefreshView*>(view.get()) != nullptr;
    EXPECT_EQ(controls, 1);
    EXPECT_EQ(control_->frame(), (ui::Rect{0, -PullRefreshView::kHeight, 320, PullRefreshView::kHeight}));
    control_->setWidth(200);
    EXPECT_EQ(control_->frame().width(), 200);
    EXPECT_EQ(control_->frame().y(), -PullRefreshView::kHeight);
}

class PullRefreshSnapshot : public controls::testing::SnapshotTest {};

TEST_F(PullRefreshSnapshot, PulledAndRefreshing) {
    auto list = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, 120});
    list->setBackgroundColor(ui::Color::white());
    list->setContentSize({320, 400});
    env_.host().addSubview(list);
    auto control = std::make_shared<PullRefreshView>();
    control->attachTo(*list);
    control->onPull = [] {};
    Forwarder forwarder;
    forwarder.control = control.get();
    list->setDelegate(&forwarder);
    list->setContentOffset({0, -40});
    EXPECT_TRUE(matches(*list, "pull_refresh_pulling"));
    list->setContentOffset({0, -70});
    control->scrollViewWillEndDragging(*list, nullptr);
    list->setContentOffset({0, -PullRefreshView::kHeight});
    env_.advance(0.25);
    EXPECT_TRUE(matches(*list, "pull_refresh_refreshing"));
}

}  // namespace
