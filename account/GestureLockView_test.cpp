#include "account/GestureLockView.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTest.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace account {
namespace {

class Recorder : public GestureLockViewDelegate {
  public:
    std::vector<std::string> passcodes;
    void gestureLockViewDidEndWithPasscode(GestureLockView&, const std::string& p) override {
        passcodes.push_back(p);
    }
};

class GestureLockViewTest : public ::testing::Test {
  protected:
    GestureLockViewTest() {
        window = ui.showWindow();
        view = std::make_shared<GestureLockView>(ui::Rect{0, 0, 320, 568});
        view->setContentInsets({150, 20, 100, 20});
        view->setDelegate(&recorder);
        window->addSubview(view);
    }

    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<GestureLockView> view;
    Recorder recorder;
};

TEST_F(GestureLockViewTest, NodesSitInThreeRowsInsideTheInsets) {
    const ui::Rect content = ui::Rect{0, 0, 320, 568}.inset({150, 20, 100, 20});
    for (int i = 0; i < GestureLockView::kNodeCount; ++i) {
        const ui::Rect node = view->nodeFrame(i);
        EXPECT_TRUE(content.contains(node.center())) << i;
    }
    EXPECT_LT(view->nodeFrame(0).midX(), view->nodeFrame(1).midX());
    EXPECT_DOUBLE_EQ(view->nodeFrame(0).midY(), view->nodeFrame(2).midY());
    EXPECT_LT(view->nodeFrame(2).midY(), view->nodeFrame(3).midY());
}

TEST_F(GestureLockViewTest, AStrokeReportsTheNodesInTheOrderTouched) {
    testing::drawPattern(*view, {6, 3, 0, 1, 2, 5});
    testing::drawPattern(*view, {4});
    EXPECT_EQ(recorder.passcodes, (std::vector<std::string>{"6,3,0,1,2,5", "4"}));
    EXPECT_TRUE(view->selectedNodes().empty());
}

TEST_F(GestureLockViewTest, ANodeCountsOncePerStroke) {
    testing::drawPattern(*view, {0, 1, 0, 1, 2});
    EXPECT_EQ(recorder.passcodes, std::vector<std::string>{"0,1,2"});
}

TEST_F(GestureLockViewTest, AStrokeOutsideEveryNodeReportsNothing) {
    ui::testing::drag(*view, {5, 5}, {5, 140});
    EXPECT_TRUE(recorder.passcodes.empty());
}

TEST_F(GestureLockViewTest, PatternTextJoinsNodeNumbersWithCommas) {
    EXPECT_EQ(GestureLockView::passcodeFor({}), "");
    EXPECT_EQ(GestureLockView::passcodeFor({8, 0, 4}), "8,0,4");
}

}  // namespace
}  // namespace account
