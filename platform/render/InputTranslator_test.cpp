#include "platform/render/InputTranslator.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace render {
namespace {

using Kind = InputEvent::Kind;

InputEvent at(Kind kind, double x, double y) {
    InputEvent e;
    e.kind = kind;
    e.position = {x, y};
    return e;
}

InputEvent wheel(double x, double y, double dx, double dy) {
    InputEvent e = at(Kind::kWheel, x, y);
    e.delta = {dx, dy};
    return e;
}

InputEvent typed(Kind kind, std::string text = {}, int cursor = 0) {
    InputEvent e;
    e.kind = kind;
    e.text = std::move(text);
    e.cursor = cursor;
    return e;
}

// Records what the keyboard delivers.
class TypingView : public ui::View, public ui::TextInput {
  public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    bool wantsKeyboard() const override { return true; }
    void insertText(std::string_view text) override { log += "insert(" + std::string(text) + ")"; }
    void deleteBackward() override { log += "delete"; }
    bool hasText() const override { return !log.empty(); }
    void setMarkedText(std::string_view text, foundation::Range selected) override {
        log += "mark(" + std::string(text) + "@" + std::to_string(selected.location) + ")";
    }
    void unmarkText() override { log += "unmark"; }
    foundation::Range markedTextRange() const override { return {foundation::kNotFound, 0}; }
    std::string log;
};

class InputTranslatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = env_.showWindow();
        target_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 400});
        window_->addSubview(target_);
    }
    // Each action records the recognizer's state (recognizers go back to
    // Possible once a gesture is over).
    template <typename Recognizer>
    std::shared_ptr<Recognizer> add() {
        auto r = std::make_shared<Recognizer>(
            [this](ui::GestureRecognizer& g) { states_.push_back(g.state()); });
        target_->addGestureRecognizer(r);
        return r;
    }
    ui::GestureState last() const {
        return states_.empty() ? ui::GestureState::Possible : states_.back();
    }

    ui::testing::UiTestEnvironment env_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::View> target_;
    InputTranslator input_;
    std::vector<ui::GestureState> states_;
};

TEST_F(InputTranslatorTest, ClickIsATap) {
    add<ui::TapGestureRecognizer>();
    input_.handle(at(Kind::kButtonDown, 50, 50));
    env_.advance(0.05);
    input_.handle(at(Kind::kButtonUp, 50, 50));
    env_.runMain();
    EXPECT_EQ(states_, std::vector{ui::GestureState::Ended});
    EXPECT_FALSE(input_.isPressing());
}

TEST_F(InputTranslatorTest, HeldPressBecomesALongPress) {
    add<ui::LongPressGestureRecognizer>();
    input_.handle(at(Kind::kButtonDown, 60, 60));
    env_.advance(0.3);
    EXPECT_TRUE(states_.empty());
    env_.advance(0.3);
    EXPECT_EQ(last(), ui::GestureState::Began);
    input_.handle(at(Kind::kButtonUp, 60, 60));
    env_.runMain();
    EXPECT_EQ(last(), ui::GestureState::Ended);
}

TEST_F(InputTranslatorTest, DragMovesTheFingerAndHoveringDoesNothing) {
    auto pan = add<ui::PanGestureRecognizer>();
    input_.handle(at(Kind::kMotion, 10, 10));  // no button: no touch
    EXPECT_TRUE(states_.empty());
    input_.handle(at(Kind::kButtonDown, 100, 100));
    for (int y = 110; y <= 160; y += 10) {
        env_.advance(0.02);
        input_.handle(at(Kind::kMotion, 100, y));
    }
    EXPECT_EQ(pan->translationInView(target_.get()).y, 60);
    input_.handle(at(Kind::kButtonUp, 100, 160));
    env_.runMain();
    EXPECT_EQ(last(), ui::GestureState::Ended);
}

TEST_F(InputTranslatorTest, WheelDragsASecondFingerAndLiftsItWhenItRests) {
    auto pan = add<ui::PanGestureRecognizer>();
    input_.handle(wheel(100, 100, 0, 1));  // away from the user: content moves down
    env_.advance(0.02);
    input_.handle(wheel(100, 100, 0, 0.5));
    EXPECT_TRUE(input_.isWheeling());
    EXPECT_EQ(pan->translationInView(target_.get()).y, 60);
    env_.advance(0.1);
    input_.handle(wheel(100, 100, 1, 0));  // sideways, to the right: content moves left
    EXPECT_EQ(pan->translationInView(target_.get()).x, -40);
    env_.advance(InputTranslator::kWheelRestSeconds / 2);
    EXPECT_TRUE(input_.isWheeling());  // each turn postpones the lift
    env_.advance(InputTranslator::kWheelRestSeconds);
    EXPECT_FALSE(input_.isWheeling());
    EXPECT_EQ(last(), ui::GestureState::Ended);
}

// A gentle drag whose moves reached the app late and all together, as on a
// busy machine: the pan reads the moves' own times (20 points every 50 ms,
// 400 points a second), so the throw goes on about as far again as the
// finger went, never to the top of the list.
TEST_F(InputTranslatorTest, AThrowFollowsWhenTheMovesHappenedNotWhenTheyWereHandled) {
    using foundation::Clock;
    const struct {
        const char* delivered;
        double apart;  // seconds between the handling of two events
    } cases[] = {{"at one instant", 0}, {"a millisecond apart", 0.001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delivered);
        auto list = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, 400});
        list->setContentSize({320, 4000});
        list->setContentOffset({0, 3600});  // at the end
        window_->addSubview(list);
        const Clock::TimePoint start = Clock::current().now();
        // The whole drag is over before the app gets to it.
        env_.advance(1.0);
        auto stamped = [&](Kind kind, double y, int fiftieths) {
            InputEvent e = at(kind, 160, y);
            e.timestamp = start + std::chrono::milliseconds(50 * fiftieths);
            input_.handle(e);
            env_.clock().advance(std::chrono::duration_cast<Clock::Duration>(
                std::chrono::duration<double>(c.apart)));
        };
        stamped(Kind::kButtonDown, 100, 0);
        for (int i = 1; i <= 10; ++i)
            stamped(Kind::kMotion, 100 + 20 * i, i);
        stamped(Kind::kButtonUp, 300, 11);
        const double afterDrag = list->contentOffset().y;
        EXPECT_LE(afterDrag, 3600 - 180);  // the finger's 200 points, less the hysteresis
        env_.advance(ui::ScrollView::kDecelerationMaxDuration + 0.1);
        // Half the speed in points: 200 more, give or take the smoothing.
        EXPECT_NEAR(list->contentOffset().y, afterDrag - 200, 20);
        list->removeFromSuperview();
    }
}

TEST_F(InputTranslatorTest, LosingFocusCancelsTheTouches) {
    add<ui::PanGestureRecognizer>();
    input_.handle(at(Kind::kButtonDown, 100, 100));
    input_.handle(at(Kind::kMotion, 100, 150));
    ASSERT_EQ(last(), ui::GestureState::Began);
    input_.handle(typed(Kind::kFocusLost));
    env_.runMain();
    EXPECT_EQ(last(), ui::GestureState::Cancelled);
    EXPECT_FALSE(input_.isPressing());
    const std::size_t seen = states_.size();
    input_.handle(at(Kind::kButtonUp, 100, 150));  // the release that follows means nothing
    env_.runMain();
    EXPECT_EQ(states_.size(), seen);
}

// Ctrl+Z is the phone shaken: the first responder's window offers its undo.
TEST_F(InputTranslatorTest, TheShakeKeyOffersUndoOfTheFirstRespondersWindow) {
    auto view = std::make_shared<TypingView>(ui::Rect{0, 0, 10, 10});
    window_->addSubview(view);
    ASSERT_TRUE(view->becomeFirstResponder());
    bool undone = false;
    view->undoManager()->registerUndo([&] { undone = true; });
    input_.handle(typed(Kind::kShake));
    auto& overlays = ui::AlertWindow::shared().overlays();
    ASSERT_EQ(overlays.size(), 1u);
    auto* alert = dynamic_cast<ui::AlertView*>(overlays.back().get());
    ASSERT_NE(alert, nullptr);
    alert->clickButton(1);
    EXPECT_TRUE(undone);
    ui::AlertWindow::shared().reset();
}

TEST_F(InputTranslatorTest, TypingAndCompositionGoToTheFirstResponder) {
    auto field = std::make_shared<TypingView>(ui::Rect{0, 0, 100, 30});
    window_->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(ui::Keyboard::shared().isVisible());

    input_.handle(typed(Kind::kComposition, "ni", 2));
    input_.handle(typed(Kind::kComposition, "ni hao", 6));
    EXPECT_TRUE(input_.isComposing());
    input_.handle(typed(Kind::kBackspace));  // the input method's own
    input_.handle(typed(Kind::kReturn));
    input_.handle(typed(Kind::kText, "你好"));
    input_.handle(typed(Kind::kComposition, "你", 1));  // caret in UTF-16 units
    input_.handle(typed(Kind::kComposition, ""));       // composition dropped
    input_.handle(typed(Kind::kBackspace));
    input_.handle(typed(Kind::kReturn));
    EXPECT_EQ(field->log, "mark(ni@2)mark(ni hao@6)insert(你好)mark(你@1)mark(@0)deleteinsert(\n)");

    // The return key as text from an input method is still the return key.
    field->log.clear();
    input_.handle(typed(Kind::kText, "\r"));
    EXPECT_EQ(field->log, "insert(\n)");
}

// Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V: the edit menu's commands on the field
// or view being typed in.
TEST_F(InputTranslatorTest, EditKeysCopyCutAndPasteInTheFirstResponder) {
    auto field = std::make_shared<ui::TextField>(ui::Rect{0, 0, 200, 30});
    auto view = std::make_shared<ui::TextView>(ui::Rect{0, 40, 200, 100});
    window_->addSubview(field);
    window_->addSubview(view);
    field->setText("room 42");
    ASSERT_TRUE(field->becomeFirstResponder());

    input_.handle(typed(Kind::kEditAction, "copy:"));  // nothing selected: nothing copied
    EXPECT_FALSE(ui::Pasteboard::general().hasStrings());
    input_.handle(typed(Kind::kEditAction, "selectAll:"));
    input_.handle(typed(Kind::kEditAction, "cut:"));
    EXPECT_EQ(ui::Pasteboard::general().string(), "room 42");
    EXPECT_EQ(field->text(), "");
    input_.handle(typed(Kind::kEditAction, "paste:"));
    input_.handle(typed(Kind::kEditAction, "paste:"));
    EXPECT_EQ(field->text(), "room 42room 42");

    ASSERT_TRUE(view->becomeFirstResponder());
    input_.handle(typed(Kind::kText, "你好 "));
    input_.handle(typed(Kind::kEditAction, "paste:"));
    EXPECT_EQ(view->text(), "你好 room 42");
    input_.handle(typed(Kind::kEditAction, "selectAll:"));
    input_.handle(typed(Kind::kEditAction, "copy:"));
    EXPECT_EQ(ui::Pasteboard::general().string(), "你好 room 42");

    // While an input method composes, the keys are its own.
    input_.handle(typed(Kind::kComposition, "ni", 2));
    input_.handle(typed(Kind::kEditAction, "cut:"));
    EXPECT_EQ(ui::Pasteboard::general().string(), "你好 room 42");

    // With nothing to type in, the keys do nothing.
    ASSERT_TRUE(view->resignFirstResponder());
    input_.handle(typed(Kind::kEditAction, "paste:"));
    EXPECT_EQ(field->text(), "room 42room 42");
}

// The desktop's keys while an alert is up: Escape and Return answer it, and
// neither typing nor the edit keys reach the field behind it.
TEST_F(InputTranslatorTest, AnAlertTakesTheDesktopsKeys) {
    auto field = std::make_shared<ui::TextField>(ui::Rect{0, 0, 200, 30});
    window_->addSubview(field);
    field->setText("draft");
    ASSERT_TRUE(field->becomeFirstResponder());
    ui::Pasteboard::general().setString("pasted");
    for (Kind key : {Kind::kEscape, Kind::kReturn}) {
        auto alert = std::make_shared<ui::AlertView>("提示", "发送失败", std::weak_ptr<ui::AlertViewDelegate>(),
                                                     "取消", std::vector<std::string>{"重试"});
        alert->show();
        input_.handle(typed(Kind::kText, "x"));
        input_.handle(typed(Kind::kBackspace));
        input_.handle(typed(Kind::kEditAction, "paste:"));
        input_.handle(typed(Kind::kEditAction, "selectAll:"));
        input_.handle(typed(Kind::kEditAction, "cut:"));
        input_.handle(typed(key));
        env_.advance(ui::AlertView::kAnimationDuration);
        EXPECT_FALSE(alert->isVisible());
        EXPECT_EQ(field->text(), "draft");
    }
    // Escape with nothing up does nothing.
    input_.handle(typed(Kind::kEscape));
    input_.handle(typed(Kind::kText, "!"));
    EXPECT_EQ(field->text(), "draft!");
}

}  // namespace
}  // namespace render
