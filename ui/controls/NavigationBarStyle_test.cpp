#include "ui/controls/NavigationBarStyle.h"

#include <gtest/gtest.h>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"

namespace {

TEST(NavigationBarStyleTest, ImageButtonsHaveTheirSizeAndRunTheirAction) {
    ui::NavigationItem item;
    int taps = 0;
    navstyle::setLeftBarButtonItem(item, "RPW_back.png", "RPW_back_press.png", [&] { ++taps; },
                                   20, 20);
    navstyle::setRightBarButtonItem(item, "a.png", "b.png", nullptr, 30, 24);
    ASSERT_TRUE(item.leftBarButtonItem());
    auto* left = dynamic_cast<ui::Button*>(item.leftBarButtonItem()->customView().get());
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->frame().size, (ui::Size{20, 20}));
    left->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(item.rightBarButtonItem());
    EXPECT_EQ(item.rightBarButtonItem()->customView()->frame().size, (ui::Size{30, 24}));
}

TEST(NavigationBarStyleTest, BarGetsWhiteTitlesOnTheAppsColour) {
    ui::NavigationBar bar;
    navstyle::setNavigationBGImage(bar);
    EXPECT_EQ(bar.tintColor(), ui::Color::white());
    EXPECT_EQ(bar.barStyle(), ui::NavigationBar::Style::Black);
}

}  // namespace
