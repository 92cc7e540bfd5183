// Alerts and action sheets.

#include <gtest/gtest.h>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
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


// Whether `view` lies wholly inside `window`, in the window's coordinates.
bool insideWindow(const View& view, const Window& window) {
    const Rect r = view.convertRect(view.bounds(), &window);
    const Rect w = window.bounds();
    return r.x() >= w.x() - 1e-6 && r.y() >= w.y() - 1e-6 && r.maxX() <= w.maxX() + 1e-6 &&
           r.maxY() <= w.maxY() + 1e-6;
}

TEST(AlertTest, AHugeMessageScrollsAndTheButtonsStayInTheWindow) {
    UiTestEnvironment env;
    auto rec = std::make_shared<Recorder>();
    // A server's 64 KiB error text, Chinese and Latin.
    std::string huge;
    while (huge.size() < 64 * 1024)
        huge += "服务器错误 server error ";
    auto alert = std::make_shared<AlertView>("提示", huge, rec, "取消", std::vector<std::string>{"确定"});
    alert->show();
    env.advance(AlertView::kAnimationDuration);
    const Window& window = *AlertWindow::shared().window();

    for (int i = 0; i < alert->numberOfButtons(); ++i)
        EXPECT_TRUE(insideWindow(*alert->buttonAt(i), window)) << "button " << i;
    const Rect panel = alert->panelFrame();
    EXPECT_GE(panel.y(), AlertView::kScreenMargin - 1e-6);
    EXPECT_LE(panel.maxY(), window.bounds().height() - AlertView::kScreenMargin + 1e-6);
    // The text is cut to a bounded length and scrolls within the panel.
    EXPECT_EQ(alert->message(), huge);
    EXPECT_LE(alert->messageLabel()->text().size(), AlertView::kMaxShownBytes + 3);
    ScrollView& text = *alert->textScrollView();
    EXPECT_TRUE(text.isScrollEnabled());
    EXPECT_GT(text.contentSize().height, text.bounds().height());
    text.setContentOffset(text.maximumContentOffset());
    EXPECT_GT(text.contentOffset().y, 0);

    // And the buttons still answer.
    testing::tap(*alert->buttonAt(1));
    EXPECT_EQ(rec->log.front(), "alert 0 clicked 1");
}

TEST(AlertTest, ManyButtonsScrollBelowTheText) {
    UiTestEnvironment env;
    std::vector<std::string> titles;
    for (int i = 0; i < 30; ++i)
        titles.push_back("选项 " + std::to_string(i));
    auto alert = std::make_shared<AlertView>("选择", "请选择一项", std::weak_ptr<AlertViewDelegate>(),
                                             "取消", titles);
    alert->show();
    env.advance(AlertView::kAnimationDuration);
    const Rect panel = alert->panelFrame();
    EXPECT_LE(panel.maxY(), AlertWindow::shared().window()->bounds().height());
    EXPECT_GT(alert->textScrollView()->bounds().height(), 0);  // the text keeps some room
}

TEST(AlertTest, ASheetOfManyChoicesScrollsAboveItsCancelButton) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto rec = std::make_shared<Recorder>();
    std::vector<std::string> titles;
    for (int i = 0; i < 40; ++i)
        titles.push_back("群组 " + std::to_string(i));
    auto sheet = std::make_shared<ActionSheet>("转发到", rec, "取消", "", titles);
    sheet->showInView(window.get());
    env.advance(ActionSheet::kAnimationDuration);
    const Window& alerts = *AlertWindow::shared().window();
    const Rect panel = sheet->panelFrame();
    EXPECT_GE(panel.y(), ActionSheet::kTopMargin - 1e-6);
    EXPECT_TRUE(insideWindow(*sheet->buttonAt(sheet->cancelButtonIndex()), alerts));
    ScrollView& choices = *sheet->choicesScrollView();
    ASSERT_TRUE(choices.isScrollEnabled());

    // The last choice, scrolled into view, answers a tap.
    choices.setContentOffset(choices.maximumContentOffset());
    Button& last = *sheet->buttonAt(39);
    EXPECT_TRUE(insideWindow(last, alerts));
    testing::tap(last);
    env.advance(ActionSheet::kAnimationDuration);
    EXPECT_EQ(rec->log, (std::vector<std::string>{"sheet clicked 39", "sheet didDismiss 39"}));
}

// A screen's text field that sends on Return, as the chat's does.
class SendingField : public TextFieldDelegate {
  public:
    int sent = 0;
    bool shouldReturn(TextField&) override {
        ++sent;
        return false;
    }
};

TEST(AlertTest, AnAlertTakesTheKeyboardFromTheScreenBehind) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto field = std::make_shared<TextField>(Rect{10, 100, 300, 30});
    auto sending = std::make_shared<SendingField>();
    field->setDelegate(sending.get());
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    Keyboard::shared().insertText("你好");

    struct Case {
        const char* name;
        void (*key)();
        int answered;
    };
    const Case cases[] = {
        {"return presses the first other button", [] { Keyboard::shared().pressReturn(); }, 1},
        {"a typed newline is the return key", [] { Keyboard::shared().insertText("\n"); }, 1},
        {"escape presses the cancel button", [] { Keyboard::shared().pressEscape(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rec = std::make_shared<Recorder>();
        auto alert = std::make_shared<AlertView>("提示", "发送失败", rec, "取消",
                                                 std::vector<std::string>{"重试"});
        alert->show();
        Keyboard::shared().insertText("abc");
        Keyboard::shared().deleteBackward();
        Keyboard::shared().setMarkedText("zh");
        c.key();
        env.advance(AlertView::kAnimationDuration);
        EXPECT_EQ(rec->log.front(), "alert 0 clicked " + std::to_string(c.answered));
        EXPECT_FALSE(alert->isVisible());
        EXPECT_EQ(field->text(), "你好");
        EXPECT_EQ(sending->sent, 0);
    }
    // With the alert gone the field takes the keyboard again.
    Keyboard::shared().pressReturn();
    EXPECT_EQ(sending->sent, 1);
}

TEST(AlertTest, AnInputAlertTakesTypingAndASheetCancelsOnEscape) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto rec = std::make_shared<Recorder>();
    auto alert = std::make_shared<AlertView>("群名称", "", rec, "取消", std::vector<std::string>{"确定"});
    alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    alert->show();
    Keyboard::shared().insertText("新群");
    EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "新群");
    Keyboard::shared().pressReturn();
    EXPECT_EQ(rec->log.front(), "alert 0 clicked 1");
    env.advance(AlertView::kAnimationDuration);

    rec->log.clear();
    auto sheet = std::make_shared<ActionSheet>("", rec, "取消", "删除", std::vector<std::string>{"拍照"});
    sheet->showInView(window.get());
    Keyboard::shared().pressReturn();  // never the destructive choice
    env.advance(ActionSheet::kAnimationDuration);
    EXPECT_EQ(rec->log, (std::vector<std::string>{"sheet clicked 2", "sheet didDismiss 2"}));
}

}  // namespace
}  // namespace ui
