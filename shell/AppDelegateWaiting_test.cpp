/*
 * Calls the delegate's window-view methods on a launched app and checks which tagged views are
 * left among the window's direct subviews. Time moves by ui.advance, so a test decides which
 * removal timers have run by the time it counts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/testing/ShellTest.h"

namespace {

using shell::testing::ShellTest;

class Waiting : public ShellTest {
  protected:
    int count(int tag) {
        int n = 0;
        for (const auto& view : app->window()->subviews())
            n += view->tag() == tag;
        return n;
    }
    // Goes down from tagged view to panel to label and returns the first label's text. Empty means
    // no such label was found, so deeper nesting would also read as empty.
    std::string panelText(int tag) {
        for (const auto& view : app->window()->subviews()) {
            if (view->tag() != tag)
                continue;
            for (const auto& panel : view->subviews())
                for (const auto& child : panel->subviews())
                    if (auto* label = dynamic_cast<ui::Label*>(child.get()))
                        return label->text();
        }
        return {};
    }
};

TEST_F(Waiting, OneBlockingViewWithTheLatestText) {
    launch();
    app->appWaitingEnd();  // nothing to end
    app->appWaitingStart("请稍候...");
    app->appWaitingStart("初始化...");
    EXPECT_EQ(count(AppDelegate::kWaitingViewTag), 1);
    EXPECT_EQ(panelText(AppDelegate::kWaitingViewTag), "初始化...");
    // It takes every touch while shown.
    EXPECT_EQ(app->window()->hitTest({10, 500})->tag(), AppDelegate::kWaitingViewTag);
    ui.advance(600);
    EXPECT_EQ(count(AppDelegate::kWaitingViewTag), 1);
    app->appWaitingEnd();
    EXPECT_EQ(count(AppDelegate::kWaitingViewTag), 0);
}

TEST_F(Waiting, FullScreenWaitingDimsTheScreen) {
    launch();
    app->appWaitingStart("Logging off", /*fullScreen=*/true);
    auto* view = app->window()->viewWithTag(AppDelegate::kWaitingViewTag);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->backgroundColor(), ui::Color::black());
    EXPECT_DOUBLE_EQ(view->alpha(), 0.9);
}

TEST_F(Waiting, AToastGoesWithTheFirstToastsTimer) {
    launch();
    app->TDAppWaitingStart("已复制");
    ui.advance(1.0);
    app->TDAppWaitingStart("已保存");
    EXPECT_EQ(count(AppDelegate::kToastTag), 1);
    // At 1.2 seconds the first toast's timer has run; it looks up the tag, so it takes the second
    // toast after 0.2 seconds.
    ui.advance(0.2);
    EXPECT_EQ(count(AppDelegate::kToastTag), 0);
}

// A banner replaces the one before it and stays its own two seconds: the
// first one's time running out does not take the second away.
TEST_F(Waiting, TheWindowIsBackAtItsLevelTwoSecondsAfterTheLastBanner) {
    launch();
    app->TDAppWaiting("一", true);
    ui.advance(1.5);
    app->TDAppWaiting("二", true);
    EXPECT_EQ(count(AppDelegate::kBannerTag), 1);
    // At 2.0 seconds the first banner's timer runs, but its weak pointer no longer leads to a view
    // on the window, so nothing changes. The second one's timer is due at 1.5 + 2 = 3.5.
    ui.advance(0.5);
    EXPECT_EQ(app->window()->windowLevel(), ui::WindowLevel::Alert);
    EXPECT_EQ(count(AppDelegate::kBannerTag), 1);
    ui.advance(1.5);
    EXPECT_EQ(app->window()->windowLevel(), ui::WindowLevel::Normal);
    EXPECT_EQ(count(AppDelegate::kBannerTag), 0);
}

TEST_F(Waiting, TheGuideShowsOnceAndTakesTheToastsPlace) {
    launch();
    app->TDAppWaitingStart("已复制");
    // This key yields no guide, yet the toast is gone: removal comes before the guide is made. The
    // next key's guide carries the toast's tag, so the count is 1 again.
    app->loadGuideImageWithKey("key_guide_2");
    EXPECT_EQ(count(AppDelegate::kToastTag), 0);
    app->loadGuideImageWithKey("key_guide_1");
    EXPECT_EQ(count(AppDelegate::kToastTag), 1);
}

}  // namespace
