#pragma once
// A sheet of choices sliding up from the bottom of the screen over a dimmed
// background, in the alert window. The sheet view is the panel of buttons
// (its background colour shows between them); the dimmed cover is its own. Button indexes: the
// destructive button first (when there is one), then the others in order, the cancel button last. A
// tap on a button tells the delegate clickedButtonAtIndex, then willDismiss at once and didDismiss
// when the sheet has slid away (0.3 s on the clock). The delegate is held weakly; while shown, the
// sheet keeps itself alive.
//
// A sheet of more choices than the screen holds stays on screen: its title
// and choices scroll above the cancel button, which stays put. While it is up
// it takes the keyboard (see AlertWindow): Return and Escape cancel it.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace ui {

class ActionSheet;

class ActionSheetDelegate {
  public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet& sheet, int index) {
        (void)sheet;
        (void)index;
    }
    virtual void willPresentActionSheet(ActionSheet& sheet) { (void)sheet; }
    virtual void didPresentActionSheet(ActionSheet& sheet) { (void)sheet; }
    virtual void willDismissWithButtonIndex(ActionSheet& sheet, int index) {
        (void)sheet;
        (void)index;
    }
    virtual void didDismissWithButtonIndex(ActionSheet& sheet, int index) {
        (void)sheet;
        (void)index;
    }
};

enum class ActionSheetStyle { Automatic, Default, BlackTranslucent, BlackOpaque };

class ActionSheet : public View {
  public:
    static constexpr double kButtonHeight = 44;
    static constexpr double kAnimationDuration = 0.3;
    // The sheet keeps this far from the top of the screen (the status bar's
    // room and a margin).
    static constexpr double kTopMargin = 28;

    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate = {},
                std::string cancelButtonTitle = {}, std::string destructiveButtonTitle = {},
                std::vector<std::string> otherButtonTitles = {});
    ~ActionSheet() override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }

    // Added at the end; a cancel button keeps its index and still shows at
    // the bottom.
    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index);
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int index);
    int firstOtherButtonIndex() const;
    ActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(ActionSheetStyle style) { style_ = style; }

    // Shows over `view`'s screen (the key window's when null).
    void showInView(View* view);
    void show() { showInView(nullptr); }
    bool isVisible() const { return visible_; }
    void clickButton(int index);
    void dismissWithClickedButtonIndex(int index, bool animated);
    // What Return and Escape do while the sheet is in front: the cancel
    // button, or a dismissal with no button when there is none.
    void answerCancel();

    Button* buttonAt(int index) const;
    // Where the sheet sits on the screen (its frame while shown).
    Rect panelFrame() const { return frame(); }
    // The height its buttons and title need at `width`.
    double heightForWidth(double width) const;
    // The title and the choices above the cancel button.
    ScrollView* choicesScrollView() const { return choices_.get(); }

    void layoutSubviews() override;

  private:
    void rebuild();
    Rect restingFrame() const;

    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    ActionSheetStyle style_ = ActionSheetStyle::Automatic;
    bool visible_ = false;
    bool dismissing_ = false;
    // The alert window owns the cover while the sheet is up, and the cover
    // the sheet: a window that lets go of its views lets go of both.
    std::weak_ptr<View> cover_;
    std::shared_ptr<ScrollView> choices_;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
};

using ActionSheetPtr = std::shared_ptr<ActionSheet>;

}  // namespace ui
