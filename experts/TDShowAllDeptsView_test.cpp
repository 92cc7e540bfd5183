#include "experts/TDShowAllDeptsView.h"

#include <gtest/gtest.h>

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace experts {
namespace {

using foundation::Json;

std::vector<Json> departments(int count) {
    std::vector<Json> list;
    for (int i = 0; i < count; ++i)
        list.push_back({{"deptid", "T" + std::to_string(i)},
                        {"deptname", "地区" + std::to_string(i)},
                        {"dptSeq", std::to_string(i)}});
    return list;
}

class AllDepts : public ::testing::Test {
  protected:
    void SetUp() override {
        root = std::make_shared<ui::ViewController>();
        window = ui.showWindow(root);
        panel->setCurrentDeptId("T0");
        panel->handleDidSelectDeptEvent = [this](const std::string& id) { picked.push_back(id); };
        panel->handleHiddenViewEvent = [this] { ++hides; };
        panel->initWithDataSource(departments(5), *root->view());
        ui.advance(0.1);
    }
    TDShowDeptsCell& cell(int row) {
        panel->tableView()->layoutIfNeeded();
        auto* found = dynamic_cast<TDShowDeptsCell*>(panel->tableView()->cellForRow({0, row}));
        EXPECT_NE(found, nullptr);
        return *found;
    }
    void open() {
        ASSERT_TRUE(panel->showOrHiddenAllDeptsView());
        ui.advance(0.6);
        ASSERT_TRUE(panel->isOpen());
    }

    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<TDShowAllDeptsView> panel = std::make_shared<TDShowAllDeptsView>();
    std::vector<std::string> picked;
    int hides = 0;
};

TEST_F(AllDepts, FiveDepartmentsMakeThreeRowsTheLastWithOnlyItsLeftHalf) {
    ASSERT_EQ(panel->newDataSource().size(), 3u);
    EXPECT_EQ(panel->newDataSource()[2].size(), 1u);
    EXPECT_FALSE(panel->isOpen());
    open();
    EXPECT_EQ(cell(2).firstHalf()->currentTitle(), "地区4");
    EXPECT_TRUE(cell(2).secondHalf()->isHidden());
    EXPECT_EQ(cell(0).secondHalf()->currentTitle(), "地区1");
    // Refilling pairs afresh.
    panel->setDataSource_old(departments(2));
    EXPECT_EQ(panel->newDataSource().size(), 1u);
}

TEST_F(AllDepts, ASecondToggleDuringTheSlideIsIgnored) {
    EXPECT_TRUE(panel->showOrHiddenAllDeptsView());
    ui.advance(0.2);
    EXPECT_FALSE(panel->showOrHiddenAllDeptsView());
    ui.advance(0.4);
    EXPECT_TRUE(panel->isOpen());
    EXPECT_EQ(panel->frame(), root->view()->bounds());
    EXPECT_TRUE(panel->showOrHiddenAllDeptsView());
    ui.advance(0.6);
    EXPECT_FALSE(panel->isOpen());
}

TEST_F(AllDepts, TheScreenBelowTheListIsDimmedAndATapThereAsksToHide) {
    open();
    ASSERT_GT(panel->gesView()->frame().height(), 0);
    EXPECT_EQ(panel->gesView()->frame().y(), 3 * TDShowAllDeptsView::kRowHeight);
    // The screen below the open list is dimmed, not left as if in reach.
    EXPECT_GT(panel->gesView()->backgroundColor().a, 0.2);
    ui::testing::tap(*panel->gesView());
    ui.advance(0.5);
    EXPECT_EQ(hides, 1);
}

TEST_F(AllDepts, APickIsReportedAndTheHighlightMovesASecondLater) {
    open();
    EXPECT_EQ(cell(0).firstHalf()->currentTitleColor(), ui::Color::rgb255(52, 200, 148));
    ui::testing::tap(*cell(1).secondHalf());
    EXPECT_EQ(picked, std::vector<std::string>{"T3"});
    EXPECT_EQ(panel->currentDeptId(), "T3");
    ui.advance(0.5);
    EXPECT_EQ(cell(1).secondHalf()->currentTitleColor(), ui::Color::rgb255(153, 153, 153));
    ui.advance(0.6);
    EXPECT_EQ(cell(1).secondHalf()->currentTitleColor(), ui::Color::rgb255(52, 200, 148));
    EXPECT_EQ(cell(0).firstHalf()->currentTitleColor(), ui::Color::rgb255(153, 153, 153));
    // The current one can be picked again: the screen reloads it.
    ui::testing::tap(*cell(1).secondHalf());
    EXPECT_EQ(picked, (std::vector<std::string>{"T3", "T3"}));
}

}  // namespace
}  // namespace experts
