// Alerts and action sheets.

#include <gtest/gtest.h>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using testing::UiTestEnvironment;

class Recorder : public AlertViewDelegate, public ActionSheetDelegate {
  public:
    std::vector<std::string> log;
    void clickedButtonAtIndex(AlertView& a, int i) override {
        log.push_back("alert " + std::to_string(a.tag()) + " clicked " + std::to_string(i));
    }
    void willDismissWithButtonIndex(AlertView&, int i) override {
        log.push_back("alert willDismiss " + std::to_string(i));
    }
    void didDismissWithButtonIndex(AlertView&, int i) override {
        log.push_back("alert didDismiss " + std::to_string(i));
    }
    void clickedButtonAtIndex(ActionSheet&, int i) override {
        log.push_back("sheet clicked " + std::to_string(i));
    }
    void didDismissWithButtonIndex(ActionSheet&, int i) override {
        log.push_back("sheet didDismiss " + std::to_string(i));
    }
};

TEST(AlertTest, ButtonIndexesAndCallbacksInOrder) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto rec = std::make_shared<Recorder>();
    auto alert = std::make_shared<AlertView>("温馨提示", "连接失败，请检查你的网络设置。", rec,
                                             "取消", std::vector<std::string>{"确定"});
    alert->setTag(110021);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->addButtonWithTitle("更多"), 2);
    alert->show();
    ASSERT_NE(AlertWindow::shared().window(), nullptr);
    EXPECT_FALSE(AlertWindow::shared().window()->isHidden());
    EXPECT_EQ(AlertWindow::shared().window()->windowLevel(), WindowLevel::Alert);
    env.advance(AlertView::kAnimationDuration);

    // Three buttons stack with the cancel button last.
    EXPECT_GT(alert->buttonAt(0)->frame().y(), alert->buttonAt(2)->frame().y());
    testing::tap(*alert->buttonAt(1));
    EXPECT_EQ(rec->log,
              (std::vector<std::string>{"alert 110021 clicked 1", "alert willDismiss 1"}));
    env.advance(AlertView::kAnimationDuration);
    EXPECT_EQ(rec->log.back(), "alert didDismiss 1");
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(AlertWindow::shared().window()->isHidden());
    // A second tap after dismissal does nothing.
    alert->clickButton(0);
    EXPECT_EQ(rec->log.size(), 3u);
}

TEST(AlertTest, AlertsSurviveTheirDelegateAndProgrammaticDismissSkipsClicked) {
    UiTestEnvironment env;
    auto rec = std::make_shared<Recorder>();
    std::weak_ptr<AlertView> weak;
    {
        auto alert = std::make_shared<AlertView>("t", "m", rec, "OK");
        alert->show();
        weak = alert;
    }
    ASSERT_FALSE(weak.expired());  // shown alerts keep themselves
    weak.lock()->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(rec->log, (std::vector<std::string>{"alert willDismiss 0", "alert didDismiss 0"}));
    EXPECT_TRUE(weak.expired());

    auto alert = std::make_shared<AlertView>("t", "m", rec, "OK");
    alert->show();
    rec.reset();  // the screen went away
    alert->clickButton(0);
    env.advance(1);
    EXPECT_FALSE(alert->isVisible());
}

TEST(AlertTest, TwoButtonsSitSideBySideAndInputStylesHaveFields) {
    UiTestEnvironment env;
    auto alert = std::make_shared<AlertView>("登录", "", std::weak_ptr<AlertViewDelegate>(), "取消",
                                             std::vector<std::string>{"确定"});
    alert->setAlertViewStyle(AlertViewStyle::LoginAndPasswordInput);
    alert->show();
    alert->layoutIfNeeded();
    EXPECT_EQ(alert->buttonAt(0)->frame().y(), alert->buttonAt(1)->frame().y());
    EXPECT_LT(alert->buttonAt(0)->frame().x(), alert->buttonAt(1)->frame().x());
    ASSERT_NE(alert->textFieldAtIndex(1), nullptr);
    EXPECT_TRUE(alert->textFieldAtIndex(1)->isSecureTextEntry());
    EXPECT_TRUE(alert->textFieldAtIndex(0)->isFirstResponder());
    EXPECT_EQ(alert->textFieldAtIndex(2), nullptr);
    EXPECT_EQ(alert->buttonTitleAtIndex(7), "");
}

TEST(AlertTest, NewerAlertsShowInFrontOfOlderOnes) {
    UiTestEnvironment env;
    auto a = std::make_shared<AlertView>("a", "", std::weak_ptr<AlertViewDelegate>(), "OK");
    auto b = std::make_shared<AlertView>("b", "", std::weak_ptr<AlertViewDelegate>(), "OK");
    a->show();
    b->show();
    EXPECT_TRUE(a->isHidden());
    EXPECT_FALSE(b->isHidden());
    b->dismissWithClickedButtonIndex(0, false);
    EXPECT_FALSE(a->isHidden());
}

TEST(AlertTest, ActionSheetOrdersDestructiveOthersCancel) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto rec = std::make_shared<Recorder>();
    auto sheet = std::make_shared<ActionSheet>("", rec, "取消", "删除",
                                               std::vector<std::string>{"拍照", "从相册选择"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "从相册选择");
    sheet->showInView(window.get());
    env.advance(ActionSheet::kAnimationDuration);
    Rect panel = sheet->panelFrame();
    EXPECT_NEAR(panel.maxY(), 568 - 8, 1e-9);
    // The cancel button sits apart at the bottom.
    EXPECT_EQ(sheet->buttonAt(3)->frame().maxY(), panel.height());
    // A grey sheet is grey behind its buttons only.
    sheet->setBackgroundColor(Color::gray());
    EXPECT_EQ(sheet->frame().width(), 320 - 16);
    testing::tap(*sheet->buttonAt(2));
    env.advance(ActionSheet::kAnimationDuration);
    EXPECT_EQ(rec->log, (std::vector<std::string>{"sheet clicked 2", "sheet didDismiss 2"}));
}

}  // namespace
}  // namespace ui
