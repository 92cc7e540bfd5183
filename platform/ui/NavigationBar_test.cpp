#include "platform/ui/NavigationBar.h"

#include <gtest/gtest.h>

#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

// Title buttons are readable on a tinted bar: they take the bar's tint
// unless their item names its own.
TEST(NavigationBar, TitleButtonsTakeTheBarsTint) {
    testing::UiTestEnvironment ui;
    auto bar = std::make_shared<NavigationBar>();
    bar->setBarTintColor(Color::rgb255(36, 178, 120));
    bar->setTintColor(Color::white());
    NavigationItem item;
    auto plain = std::make_shared<BarButtonItem>("成员", BarButtonItem::Style::Plain, nullptr);
    auto own = std::make_shared<BarButtonItem>("完成", BarButtonItem::Style::Done, nullptr);
    own->setTintColor(Color::rgb255(255, 200, 0));
    item.setLeftBarButtonItem(own);
    item.setRightBarButtonItem(plain);
    bar->setItems({&item});
    auto* right = dynamic_cast<Button*>(bar->viewForItem(plain.get()));
    auto* left = dynamic_cast<Button*>(bar->viewForItem(own.get()));
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(right->titleLabel()->textColor(), Color::white());
    EXPECT_EQ(left->titleLabel()->textColor(), Color::rgb255(255, 200, 0));
}

// An item of only a width is room between the buttons, not a button of its
// own that nothing answers.
TEST(NavigationBar, AFixedSpaceIsNoButton) {
    testing::UiTestEnvironment ui;
    auto bar = std::make_shared<NavigationBar>();
    NavigationItem item;
    auto space = std::make_shared<BarButtonItem>();
    space->setWidth(10);
    auto desk = std::make_shared<BarButtonItem>("服务台", BarButtonItem::Style::Plain, nullptr);
    item.setRightBarButtonItems({space, desk});
    bar->setItems({&item});
    View* room = bar->viewForItem(space.get());
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(dynamic_cast<Control*>(room), nullptr);
    EXPECT_FALSE(room->isUserInteractionEnabled());
    EXPECT_EQ(room->frame().width(), 10);
    EXPECT_NE(dynamic_cast<Button*>(bar->viewForItem(desk.get())), nullptr);
}

// Under an untitled screen the back button says "back" in the app's
// language, not in the toolkit's English.
TEST(NavigationBar, AnUntitledBackButtonSpeaksTheAppsLanguage) {
    testing::UiTestEnvironment ui;
    auto& strings = foundation::LocalizedStrings::shared();
    NavigationItem untitled;
    NavigationItem titled;
    titled.setTitle("会话");
    NavigationItem top;
    auto backTitle = [&](NavigationItem& below) {
        auto bar = std::make_shared<NavigationBar>();
        bar->setItems({&below, &top});
        return bar->backButton() ? bar->backButton()->currentTitle() : std::string("(none)");
    };
    EXPECT_EQ(backTitle(untitled), "\u2039 返回");
    EXPECT_EQ(backTitle(titled), "\u2039 会话");
    strings.setLanguage("en");
    EXPECT_EQ(backTitle(untitled), "\u2039 Back");
    strings.setLanguage("zh");
}

}  // namespace
}  // namespace ui
