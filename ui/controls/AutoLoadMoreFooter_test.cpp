#include "ui/controls/AutoLoadMoreFooter.h"

#include <gtest/gtest.h>

#include "ui/controls/testing/ControlsTestEnvironment.h"

namespace {

using controls::testing::ControlsTestEnvironment;

TEST(AutoLoadMoreFooter, TheEndOfTheListAsksForMore) {
    ControlsTestEnvironment env;
    struct Case {
        double content;
        double offset;
        bool atEnd;
    } cases[] = {
        {1000, 0, false},    // at rest at the top
        {1000, 300, false},  // in the middle
        {1000, 560, true},   // 40 points before the end
        {1000, 600, true},   // at the end
        {66, 0, false},      // one row at rest
        {66, 12, true},      // one row dragged up: a short list pages too
        {1000, -40, false},  // pulled down to refresh
    };
    for (const auto& c : cases) {
        ui::ScrollView list(ui::Rect{0, 0, 320, 400});
        list.setContentSize({320, c.content});
        list.setContentOffset({0, c.offset});
        EXPECT_EQ(AutoLoadMoreFooter::isAtEnd(list), c.atEnd) << c.content << " " << c.offset;
    }
}

TEST(AutoLoadMoreFooter, ItShowsWhileLoadingAndLeavesAfterTheLastPage) {
    ControlsTestEnvironment env;
    int asked = 0;
    AutoLoadMoreFooter footer([&] { ++asked; });
    auto table = std::make_shared<ui::TableView>(ui::Rect{0, 0, 320, 400});
    footer.attachTo(*table);
    EXPECT_FALSE(footer.isShown());
    footer.beginLoading();
    EXPECT_TRUE(footer.isShown());
    EXPECT_FALSE(footer.view().waitView()->isHidden());
    EXPECT_TRUE(footer.view().loadMoreBtn()->isHidden());
    footer.endLoading(true);
    EXPECT_TRUE(footer.isShown());
    EXPECT_TRUE(footer.view().waitView()->isHidden());
    EXPECT_FALSE(footer.view().loadMoreBtn()->isHidden());
    footer.view().loadMoreBtnAction(*footer.view().loadMoreBtn());
    EXPECT_EQ(asked, 1);
    ui::ScrollView list(ui::Rect{0, 0, 320, 400});
    list.setContentSize({320, 1000});
    list.setContentOffset({0, 600});
    footer.scrollViewDidScroll(list);
    EXPECT_EQ(asked, 2);
    footer.endLoading(false);
    EXPECT_FALSE(footer.isShown());
    EXPECT_EQ(table->tableFooterView(), nullptr);
}

}  // namespace
