#pragma once
// A modal alert: a title, a message, optional text fields and buttons, over a
// dimmed screen in the alert window. The cancel button (when there is one)
// has index 0, the others follow in order. A tap on a button tells the
// delegate clickedButtonAtIndex, then willDismiss at once and didDismiss
// when the alert has faded out (0.2 s on the clock).
//
// The delegate is held weakly: an alert can outlive the screen that showed
// it, and then tells nobody. While shown, the alert keeps itself alive.
//
// However long its text, the alert stays inside the window with its buttons
// on screen: the title and message scroll in what room is left (and a
// message is cut at kMaxShownBytes), and a stack of many buttons scrolls too.
// While it is up it takes the keyboard (see AlertWindow): Return presses
// the first other button (the cancel button when there is none), Escape
// the cancel button.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace ui {

class AlertView;

class AlertViewDelegate {
  public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView& alert, int index) {
        (void)alert;
        (void)index;
    }
    virtual void willPresentAlertView(AlertView& alert) { (void)alert; }
    virtual void didPresentAlertView(AlertView& alert) { (void)alert; }
    virtual void willDismissWithButtonIndex(AlertView& alert, int index) {
        (void)alert;
        (void)index;
    }
    virtual void didDismissWithButtonIndex(AlertView& alert, int index) {
        (void)alert;
        (void)index;
    }
    virtual bool shouldEnableFirstOtherButton(AlertView& alert) {
        (void)alert;
        return true;
    }
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertView : public View {
  public:
    static constexpr double kWidth = 270;
    static constexpr double kButtonHeight = 44;
    static constexpr double kAnimationDuration = 0.2;
    // The panel keeps this far from the window's top and bottom edges.
    static constexpr double kScreenMargin = 20;
    // The most of the title or message shown; the rest is cut with an ellipsis.
    static constexpr std::size_t kMaxShownBytes = 4096;

    AlertView(std::string title, std::string message,
              std::weak_ptr<AlertViewDelegate> delegate = {}, std::string cancelButtonTitle = {},
              std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::string& message() const { return message_; }
    void setMessage(std::string message);
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }

    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    // Empty for an index out of range.
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    // -1 when there is no other button.
    int firstOtherButtonIndex() const;

    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle style);
    // The text fields of the input styles; null otherwise.
    TextField* textFieldAtIndex(int index) const;

    // Shows it in the alert window (in front of any alert already up).
    void show();
    bool isVisible() const { return visible_; }
    // What a tap on button `index` does.
    void clickButton(int index);
    // What Return and Escape do while the alert is in front.
    void answerReturn();
    void answerEscape();
    // Dismisses without a click (no clickedButtonAtIndex).
    void dismissWithClickedButtonIndex(int index, bool animated);

    // The button views, for tests and the desktop.
    Button* buttonAt(int index) const;
    // The panel's frame in the alert.
    Rect panelFrame() const;
    // The title and message, which scroll when the panel cannot hold them.
    ScrollView* textScrollView() const { return textScroll_.get(); }
    Label* messageLabel() const { return messageLabel_.get(); }

    void layoutSubviews() override;

  private:
    void rebuild();
    // In display order: two buttons side by side, more stacked with the
    // cancel button last.
    std::vector<int> displayOrder() const;

    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    AlertViewStyle style_ = AlertViewStyle::Default;
    bool visible_ = false;
    bool dismissing_ = false;
    std::shared_ptr<View> panel_;
    std::shared_ptr<ScrollView> textScroll_;
    std::shared_ptr<ScrollView> buttonScroll_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
    std::vector<std::shared_ptr<TextField>> fields_;
};

using AlertViewPtr = std::shared_ptr<AlertView>;

}  // namespace ui
