#include "ui/controls/KRAlbumFootView.h"

#include <gtest/gtest.h>

#include "ui/controls/testing/ControlsTestEnvironment.h"
#include "ui/controls/testing/SnapshotTest.h"

namespace {

using controls::testing::ControlsTestEnvironment;

class KRAlbumFootViewTest : public ::testing::Test {
  protected:
    KRAlbumFootViewTest() {
        footer_->setFrame({0, 400, 320, 50});
        env_.host().addSubview(footer_);
        // What an owner does after loading the footer.
        footer_->waitView()->setHidden(true);
    }

    ControlsTestEnvironment env_;
    std::shared_ptr<KRAlbumFootView> footer_ = KRAlbumFootView::loadFromLayout();
};

TEST_F(KRAlbumFootViewTest, LoadingPutsInTheTexts) {
    auto button = footer_->loadMoreBtn();
    EXPECT_EQ(button->titleForState(ui::ControlState::Normal), "点击加载更多");
    EXPECT_EQ(button->titleForState(ui::ControlState::Highlighted), "点击加载更多");
    EXPECT_EQ(footer_->waitLabel()->text(), "正在加载...");
    EXPECT_FALSE(footer_->waitActivityView()->isAnimating());
}

TEST_F(KRAlbumFootViewTest, BothStatesSitCentred) {
    footer_->layoutIfNeeded();
    EXPECT_EQ(footer_->loadView()->center(), (ui::Point{160, 25}));
    EXPECT_EQ(footer_->waitView()->center(), (ui::Point{160, 25}));
    footer_->setFrame({0, 400, 375, 60});
    footer_->layoutIfNeeded();
    EXPECT_EQ(footer_->loadView()->center(), (ui::Point{187.5, 30}));
}

TEST_F(KRAlbumFootViewTest, ATapRunsTheBlockWhenThereIsOne) {
    footer_->layoutIfNeeded();
    ui::testing::tap(*footer_->loadMoreBtn());  // no block: nothing happens

    int runs = 0;
    footer_->setHandleLoadMoreEvent([&] {
        ++runs;
        // The owner's waiting state.
        footer_->loadView()->setHidden(true);
        footer_->waitView()->setHidden(false);
        footer_->waitActivityView()->startAnimating();
    });
    ui::testing::tap(*footer_->loadMoreBtn());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(footer_->waitActivityView()->isAnimating());
    EXPECT_FALSE(footer_->waitView()->isHidden());
}

class KRAlbumFootViewSnapshot : public controls::testing::SnapshotTest {};

TEST_F(KRAlbumFootViewSnapshot, LoadMoreAndWaiting) {
    auto list = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 88});
    list->setBackgroundColor(ui::Color::rgb255(245, 245, 245));
    env_.host().addSubview(list);
    auto normal = KRAlbumFootView::loadFromLayout();
    normal->waitView()->setHidden(true);
    list->addSubview(normal);
    auto waiting = KRAlbumFootView::loadFromLayout();
    waiting->setFrame({0, 44, 320, 44});
    waiting->loadView()->setHidden(true);
    waiting->waitActivityView()->startAnimating();
    list->addSubview(waiting);
    EXPECT_TRUE(matches(*list, "load_more_footer"));
}

}  // namespace
