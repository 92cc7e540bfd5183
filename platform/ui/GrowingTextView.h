#pragma once
// A text entry that grows with its text from a minimum to a maximum number
// of lines (then scrolls), as chat input bars use it. Before each height
// change the delegate hears the new height so the bar around it can move;
// the change itself animates in 0.1 s unless switched off. The return key
// asks the delegate first: when it answers yes no line break goes in (the
// key sends).

#include <memory>
#include <string>

#include "platform/ui/TextView.h"

namespace ui {

class GrowingTextView;

class GrowingTextViewDelegate {
  public:
    virtual ~GrowingTextViewDelegate() = default;
    virtual bool growingTextViewShouldBeginEditing(GrowingTextView& view) {
        (void)view;
        return true;
    }
    virtual bool growingTextViewShouldEndEditing(GrowingTextView& view) {
        (void)view;
        return true;
    }
    virtual void growingTextViewDidBeginEditing(GrowingTextView& view) { (void)view; }
    virtual void growingTextViewDidEndEditing(GrowingTextView& view) { (void)view; }
    virtual bool shouldChangeText(GrowingTextView& view, Range range, std::string_view text) {
        (void)view;
        (void)range;
        (void)text;
        return true;
    }
    virtual void growingTextViewDidChange(GrowingTextView& view) { (void)view; }
    virtual void willChangeHeight(GrowingTextView& view, double height) {
        (void)view;
        (void)height;
    }
    virtual void didChangeHeight(GrowingTextView& view, double height) {
        (void)view;
        (void)height;
    }
    virtual void growingTextViewDidChangeSelection(GrowingTextView& view) { (void)view; }
    // True: the return key sends and puts no line break in.
    virtual bool growingTextViewShouldReturn(GrowingTextView& view) {
        (void)view;
        return false;
    }
};

class GrowingTextView : public View, private TextViewDelegate {
  public:
    static constexpr double kAnimationDuration = 0.1;

    explicit GrowingTextView(const Rect& frame = {});
    ~GrowingTextView() override;

    TextView* internalTextView() const { return text_.get(); }
    std::string text() const { return text_->text(); }
    void setText(std::string_view text);
    void setFont(const Font& font);
    const Font& font() const { return text_->font(); }
    void setTextColor(const Color& color) { text_->setTextColor(color); }
    void setPlaceholder(std::string placeholder) { text_->setPlaceholder(std::move(placeholder)); }
    void setPlaceholderColor(const Color& color) { text_->setPlaceholderColor(color); }
    void setReturnKeyType(ReturnKeyType type) { text_->setReturnKeyType(type); }
    void setKeyboardType(KeyboardType type) { text_->setKeyboardType(type); }
    void setEnablesReturnKeyAutomatically(bool value) {
        text_->setEnablesReturnKeyAutomatically(value);
    }
    void setEditable(bool editable) { text_->setEditable(editable); }
    // Insets of the text inside the field (left and right move the text).
    const EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& inset);

    int minNumberOfLines() const { return minLines_; }
    void setMinNumberOfLines(int lines);
    int maxNumberOfLines() const { return maxLines_; }
    void setMaxNumberOfLines(int lines);
    // Zero: from the line counts.
    double maxHeight() const { return maxHeight_; }
    void setMaxHeight(double height);
    double minHeight() const { return minHeight_; }
    bool animateHeightChange() const { return animate_; }
    void setAnimateHeightChange(bool animate) { animate_ = animate; }

    GrowingTextViewDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(GrowingTextViewDelegate* delegate) { delegate_ = delegate; }

    bool becomeFirstResponder() override { return text_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return text_->resignFirstResponder(); }
    bool isFirstResponder() const { return text_->isFirstResponder(); }
    bool hasText() const { return text_->hasText(); }

    // Grows or shrinks to fit the text now.
    void refreshHeight();
    void layoutSubviews() override;

  private:
    double heightForLines(int lines) const;
    void updateLimits();

    // TextViewDelegate
    bool shouldBeginEditing(TextView&) override;
    bool shouldEndEditing(TextView&) override;
    void didBeginEditing(TextView&) override;
    void didEndEditing(TextView&) override;
    bool shouldChangeText(TextView&, Range range, std::string_view text) override;
    void didChange(TextView&) override;
    void didChangeSelection(TextView&) override;

    std::shared_ptr<TextView> text_;
    EdgeInsets contentInset_;
    int minLines_ = 1;
    int maxLines_ = 3;
    double minHeight_ = 0;
    double maxHeight_ = 0;
    bool explicitMaxHeight_ = false;
    bool animate_ = true;
    GrowingTextViewDelegate* delegate_ = nullptr;
};

using GrowingTextViewPtr = std::shared_ptr<GrowingTextView>;

}  // namespace ui
