// The older account page: its five rows, the two entries it never shows,
// and only the last row opening the person card.

#include "account/PersonalViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace account {
namespace {

// Calls the page's data source and delegate methods directly, standing in for the table and for
// the user's taps.
TEST(PersonalViewController, FiveRowsAndOnlyTheLastOpensThePersonCard) {
    ui::testing::UiTestEnvironment ui;
    int cards = 0;
    // Counts its calls, so the test can tell that the first four rows never even make a card.
    auto screen = std::make_shared<PersonalViewController>([&cards] {
        ++cards;
        return std::make_shared<ui::ViewController>();
    });
    auto nav = std::make_shared<ui::NavigationController>(screen);
    auto window = ui.showWindow(nav);
    ui.advance(1);
    EXPECT_EQ(screen->title(), "个人信息");
    ui::TableView& table = *screen->moreTableView();
    ASSERT_EQ(table.numberOfRows(0), 5);
    std::vector<std::string> titles;
    for (int row = 0; row < 5; ++row)
        titles.push_back(screen->cellForRow(table, {0, row})->textLabel()->text());
    // The English titles are the lookup keys themselves, shown when no string table translates
    // them.
    EXPECT_EQ(titles, (std::vector<std::string>{"Account information", "更改昵称", "Change password",
                                                "我的二维码", "完善资料"}));

    for (int row = 0; row < 4; ++row) {
        // Selects the row by hand, since didSelectRow alone would leave nothing for the
        // deselection to undo.
        table.selectRow({0, row}, false);
        screen->didSelectRow(table, {0, row});
        ui.advance(1);
        EXPECT_FALSE(table.indexPathForSelectedRow()) << row;
        EXPECT_EQ(nav->topViewController(), screen.get()) << row;
    }
    EXPECT_EQ(cards, 0);
    screen->didSelectRow(table, {0, 4});
    ui.advance(1);
    EXPECT_EQ(cards, 1);
    EXPECT_NE(nav->topViewController(), screen.get());
    // The maker returned a plain screen, so the flag was set by the page before pushing.
    EXPECT_TRUE(nav->topViewController()->hidesBottomBarWhenPushed());
}

}  // namespace
}  // namespace account
