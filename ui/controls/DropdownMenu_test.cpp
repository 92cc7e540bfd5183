#include "ui/controls/DropdownMenu.h"

#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "ui/controls/testing/ControlsTestEnvironment.h"
#include "ui/controls/testing/SnapshotTest.h"

namespace {

using controls::testing::ControlsTestEnvironment;
using ui::Rect;

struct RecordingDelegate : DropdownMenuDelegate {
    void menuItemSelected(const ui::IndexPath& path) override { selected.push_back(path); }
    void dropdownAnimated(bool wasOpen) override { animated.push_back(wasOpen); }
    std::vector<ui::IndexPath> selected;
    std::vector<bool> animated;
};

const std::vector<std::string> kFilters = {"全部", "单聊", "群聊", "群发", "未读"};

class DropdownMenuTest : public ::testing::Test {
  protected:
    DropdownMenuTest() {
        env_.host().addSubview(menu_);
        menu_->setDelegate(&delegate_);
        menu_->setMenuItems(kFilters);
        menu_->loadMenu();
    }
    void open() {
        menu_->animateDropDown();
        env_.advance(0.3);
        ASSERT_TRUE(menu_->isFullyOpen());
    }

    ControlsTestEnvironment env_;
    std::shared_ptr<DropdownMenu> menu_ = std::make_shared<DropdownMenu>();
    RecordingDelegate delegate_;
};

TEST_F(DropdownMenuTest, StartsClosedWithTheListAboveTheTopEdge) {
    auto fresh = std::make_shared<DropdownMenu>();
    EXPECT_TRUE(fresh->isHidden());
    EXPECT_FALSE(fresh->isFullyOpen());
    EXPECT_TRUE(fresh->menuItems().empty());
    EXPECT_EQ(fresh->frame(), (Rect{0, -548, 320, 548}));
    EXPECT_EQ(fresh->bgView()->frame(), (Rect{0, 0, 320, 548}));
    EXPECT_EQ(fresh->menuTableView()->rowHeight(), 45);
    EXPECT_FALSE(fresh->menuTableView()->isScrollEnabled());
    EXPECT_EQ(fresh->animationDuration(), 0.3);

    EXPECT_EQ(menu_->menuHeight(), 225);
    EXPECT_EQ(menu_->menuTableView()->frame(), (Rect{0, -225, 320, 225}));
}

TEST_F(DropdownMenuTest, TheListKeepsItsWidthOnAWiderScreenAndCentresWhenOpen) {
    ui::ScopedScreen wide({375, 667});
    auto menu = std::make_shared<DropdownMenu>();
    env_.host().addSubview(menu);
    menu->setMenuItems(kFilters);
    menu->loadMenu();
    EXPECT_EQ(menu->menuTableView()->frame(), (Rect{0, -225, 320, 225}));
    menu->animateDropDown();
    env_.advance(0.3);
    EXPECT_EQ(menu->frame(), (Rect{0, 0, 375, 647}));
    EXPECT_EQ(menu->menuTableView()->frame(), (Rect{27.5, 0, 320, 225}));
}

TEST_F(DropdownMenuTest, TwoTogglesOpenThenCloseTellingTheDelegateEachTime) {
    menu_->animateDropDown();
    EXPECT_TRUE(menu_->isFullyOpen());
    EXPECT_FALSE(menu_->isHidden());
    EXPECT_EQ(menu_->frame(), (Rect{0, 0, 320, 548}));
    env_.advance(0.3);
    EXPECT_EQ(menu_->menuTableView()->frame(), (Rect{0, 0, 320, 225}));
    EXPECT_EQ(menu_->bgView()->backgroundColor(), ui::Color::black());
    EXPECT_DOUBLE_EQ(menu_->bgView()->alpha(), 0.6);

    menu_->animateDropDown();
    EXPECT_FALSE(menu_->isFullyOpen());
    EXPECT_FALSE(menu_->isHidden());
    env_.advance(0.3);
    EXPECT_TRUE(menu_->isHidden());
    EXPECT_EQ(menu_->frame(), (Rect{0, -548, 320, 548}));
    EXPECT_EQ(menu_->menuTableView()->frame(), (Rect{0, -225, 320, 225}));
    EXPECT_EQ(delegate_.animated, (std::vector<bool>{false, true}));
}

TEST_F(DropdownMenuTest, RowsShowTheItemsAndATapReportsTheRowLeavingTheMenuOpen) {
    open();
    auto* cell = menu_->menuTableView()->cellForRow({0, 2});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel()->text(), "群聊");
    EXPECT_EQ(cell->reuseIdentifier(), "menuListCell");

    ui::testing::tap(*cell);
    EXPECT_EQ(delegate_.selected, (std::vector<ui::IndexPath>{{0, 2}}));
    EXPECT_TRUE(menu_->isFullyOpen());
    env_.advance(0.5);
    EXPECT_FALSE(menu_->menuTableView()->indexPathForSelectedRow().has_value());
}

TEST_F(DropdownMenuTest, ATapOnTheDimmedBackgroundCloses) {
    open();
    ui::testing::tap(*menu_->bgView(), {160, 400});
    EXPECT_FALSE(menu_->isFullyOpen());
    env_.advance(0.3);
    EXPECT_TRUE(menu_->isHidden());
    EXPECT_TRUE(delegate_.selected.empty());
    EXPECT_EQ(delegate_.animated, (std::vector<bool>{false, true}));
}

TEST_F(DropdownMenuTest, ResetClosesWithoutANotice) {
    open();
    menu_->resetDropDown();
    EXPECT_FALSE(menu_->isFullyOpen());
    EXPECT_TRUE(menu_->isHidden());
    EXPECT_EQ(menu_->frame(), (Rect{0, -548, 320, 548}));
    EXPECT_EQ(menu_->menuTableView()->frame(), (Rect{0, -225, 320, 225}));
    EXPECT_EQ(menu_->bgView()->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(menu_->bgView()->alpha(), 1);
    EXPECT_EQ(delegate_.animated, (std::vector<bool>{false}));
}

TEST_F(DropdownMenuTest, WithoutItemsItOpensAnEmptyListOverTheDimmedBackground) {
    menu_->setMenuItems({});
    menu_->loadMenu();
    open();
    EXPECT_EQ(menu_->menuHeight(), 0);
    EXPECT_EQ(menu_->menuTableView()->frame(), (Rect{0, 0, 320, 0}));
    EXPECT_EQ(menu_->bgView()->backgroundColor(), ui::Color::black());
}

class DropdownMenuSnapshot : public controls::testing::SnapshotTest {};

TEST_F(DropdownMenuSnapshot, OpenWithFiveFilters) {
    auto& host = env_.host();
    host.setBackgroundColor(ui::Color::white());
    auto menu = std::make_shared<DropdownMenu>();
    host.addSubview(menu);
    menu->setMenuItems(kFilters);
    menu->loadMenu();
    menu->animateDropDown();
    env_.advance(0.3);
    menu->setFrame({0, 0, 320, 300});
    menu->bgView()->setFrame({0, 0, 320, 300});
    EXPECT_TRUE(matches(*menu, "dropdown_menu_open"));
}

}  // namespace
