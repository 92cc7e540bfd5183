/*
 * Checks the overlay builders by their tags and frames, and the alerts by what the shared alert
 * window holds after the queued main work has run. The expected frames are literal and assume the
 * test environment's 320 by 568 screen, so a change to a layout number or a tag shows up here. The
 * alert tests follow one order: install or create the prompts, show, run the main queue, then
 * look.
 */
#include "shell/HintViews.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/testing/AppTestEnvironment.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "shell/WindowUserPrompts.h"

namespace {

class HintViews : public ::testing::Test {
  protected:
    // The destructor's body runs before the members are destroyed, so the shared application is
    // reset while the UI environment still exists.
    ~HintViews() override { ui::Application::shared().reset(); }
    // Shares its name with the namespace: "ui." in the tests is this environment, while "ui::"
    // still finds the namespace, since a name before "::" is never looked up as a variable.
    ui::testing::UiTestEnvironment ui;
};

TEST_F(HintViews, WaitingPanelAndToastSitWhereThePhonePutsThem) {
    auto waiting = hintviews::pleaseWaitingView("请稍候...");
    // Written as numbers instead of the header's constants, so that changing a constant fails the
    // test.
    EXPECT_EQ(waiting->tag(), 4321);
    EXPECT_EQ(waiting->frame(), (ui::Rect{0, 0, 320, 568}));
    ASSERT_EQ(waiting->subviews().size(), 1u);
    EXPECT_EQ(waiting->subviews()[0]->frame(), (ui::Rect{100, 150, 120, 120}));

    auto toast = hintviews::TDPleaseWaitingView("已保存");
    EXPECT_EQ(toast->tag(), 4322);
    ASSERT_EQ(toast->subviews().size(), 1u);
    // (320 - 260) / 2 = 30.
    EXPECT_EQ(toast->subviews()[0]->frame(), (ui::Rect{30, 220, 260, 50}));
}

TEST_F(HintViews, ThePanelLabelIsCentredSixtyPointsIn) {
    auto waiting = hintviews::pleaseWaitingView("初始化...");
    const auto& panel = waiting->subviews()[0];
    const ui::Label* label = nullptr;
    // Found by type, so the order of spinner and label in the panel does not matter.
    for (const auto& child : panel->subviews())
        if (auto* l = dynamic_cast<ui::Label*>(child.get()))
            label = l;
    ASSERT_NE(label, nullptr);
    // The expected size comes from the same measurer and font as the label's, so the test checks
    // the centring and does not depend on one font's widths.
    const ui::Size size = ui::TextMeasurer::current().size("初始化...", ui::Font::system(16));
    EXPECT_EQ(label->frame(), (ui::Rect{60 - size.width / 2, 80, size.width, size.height}));
}

TEST_F(HintViews, ALongBannerTextShowsTwoLinesAtMostFortyPointsHigh) {
    // Three hundred letters need far more than two lines at 257 points, which drives the height to
    // its limit of 40.
    auto banner = hintviews::getWaiteView(std::string(300, 'x'));
    EXPECT_EQ(banner->tag(), 4356);
    EXPECT_EQ(banner->frame(), (ui::Rect{0, 0, 320, 75}));
    // The message is the last view getWaiteView adds; adding another after it would make this cast
    // fail or pick the wrong label.
    auto* message = dynamic_cast<ui::Label*>(banner->subviews().back().get());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->numberOfLines(), 2);
    EXPECT_EQ(message->frame(), (ui::Rect{53, 32, 257, 40}));
}

TEST_F(HintViews, ASecondHintAlertReplacesTheFirst) {
    AppTestEnvironment env;
    auto prompts = WindowUserPrompts::create();
    env.app().setUserPrompts(prompts);
    hintviews::showAlertViewByMsg(env.app(), "第一条");
    // The alert is looked for only after the queued main work has run.
    ui.runMain();
    auto* first = prompts->visibleHintAlert();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->message(), "第一条");
    hintviews::showAlertViewByMsg(env.app(), "第二条");
    ui.runMain();
    auto* second = prompts->visibleHintAlert();
    ASSERT_NE(second, nullptr);
    // Only the address of the first alert is compared; it is not read again once the second has
    // been asked for.
    EXPECT_NE(first, second);
    EXPECT_EQ(second->message(), "第二条");
    EXPECT_EQ(second->buttonTitleAtIndex(0), "确定");
    ui.advance(1);
}

// An alert whose cause has ended goes by itself: only the one with that
// title and message, with no button's answer.
TEST_F(HintViews, AnAlertIsTakenAwayByItsTitleAndMessage) {
    AppTestEnvironment env;
    // The alert window is shared by the whole process, so it is emptied first to make the count of
    // two mean this test's alerts.
    ui::AlertWindow::shared().reset();
    auto prompts = WindowUserPrompts::create();
    int answered = 0;
    prompts->showAlert({"提示", "被占用", "确定", {}, 0}, [&](int) { ++answered; });
    prompts->showAlert({"提示", "别的", "确定", {}, 0}, nullptr);
    ui.runMain();
    ASSERT_EQ(ui::AlertWindow::shared().overlays().size(), 2u);
    // The title matches but the message does not, so this call must remove nothing. Were the title
    // enough, both alerts would go and the count of one below would fail.
    prompts->dismissAlert("提示", "没有这条");
    prompts->dismissAlert("提示", "被占用");
    ui.runMain();
    ui.advance(1);
    const auto& left = ui::AlertWindow::shared().overlays();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::AlertView>(left[0])->message(), "别的");
    // Taking an alert away must not run its handler, or the app would act on a choice the user
    // never made.
    EXPECT_EQ(answered, 0);
}

// An alert whose cause has ended is taken down by its tag, without an
// answer; alerts of other tags stay.
TEST_F(HintViews, AlertsOfATagAreTakenDownWithoutAnAnswer) {
    AppTestEnvironment env;
    auto prompts = WindowUserPrompts::create();
    int answers = 0;
    // The two alerts share a title and differ in tag, 7010 against 1, so only the tag can tell
    // which one is taken down.
    prompts->showAlert({"提示", "加密连接", std::string("确定"), {}, 7010},
                       [&](int) { ++answers; });
    prompts->showAlert({"提示", "另一条", std::string("确定"), {}, 1}, nullptr);
    ui.runMain();
    auto shown = [] {
        std::vector<std::string> messages;
        for (const auto& view : ui::AlertWindow::shared().overlays()) {
            // Counts only visible alerts, so one that is still in the overlay list but already
            // dismissed is left out and no time has to pass before the check.
            if (auto* alert = dynamic_cast<ui::AlertView*>(view.get()); alert && alert->isVisible())
                messages.push_back(alert->message());
        }
        return messages;
    };
    EXPECT_THAT(shown(), ::testing::UnorderedElementsAre("加密连接", "另一条"));
    prompts->dismissAlerts(7010);
    ui.runMain();
    EXPECT_THAT(shown(), ::testing::ElementsAre("另一条"));
    EXPECT_EQ(answers, 0);
    prompts->dismissAlerts(7010);  // none left: nothing happens
    prompts->dismissAlerts(1);
    ui.runMain();
    EXPECT_TRUE(shown().empty());
}

TEST_F(HintViews, TheBarLookAndItsImageButtons) {
    ui::NavigationBar bar;
    hintviews::setNavigationBGImage(bar);
    EXPECT_EQ(bar.titleTextAttributes().foregroundColor, ui::Color::white());
    EXPECT_EQ(bar.titleTextAttributes().font, ui::Font::named("Helvetica-Bold", 18));

    ui::NavigationItem item;
    int taps = 0;
    hintviews::setRightBarButtonItem(
        item, "RPW_back.png", "RPW_back_press.png", [&] { ++taps; }, 20, 20);
    ASSERT_TRUE(item.rightBarButtonItem());
    auto view = item.rightBarButtonItem()->customView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->frame(), (ui::Rect{0, 0, 20, 20}));
    // The cast is to a reference, so a custom view that is not a control throws and fails the test
    // instead of passing without a tap.
    dynamic_cast<ui::Control&>(*view).sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(taps, 1);
}

}  // namespace
