#pragma once
// A scrolling, multi-line text, editable by default. Typed text, the return
// key (a line break) and input-method composition go through the delegate's
// shouldChangeText, so a screen can turn the return key into "send". Shows a
// placeholder while empty. Changes post "UITextViewTextDidChangeNotification"
// (sender: the view).

#include <memory>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextBuffer.h"
#include "platform/ui/TextInput.h"

namespace ui {

class TextView;

inline constexpr const char* kTextViewTextDidBeginEditingNotification =
    "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification =
    "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification =
    "UITextViewTextDidEndEditingNotification";

class TextViewDelegate : public ScrollViewDelegate {
  public:
    virtual bool shouldBeginEditing(TextView& view) {
        (void)view;
        return true;
    }
    virtual void didBeginEditing(TextView& view) { (void)view; }
    virtual bool shouldEndEditing(TextView& view) {
        (void)view;
        return true;
    }
    virtual void didEndEditing(TextView& view) { (void)view; }
    virtual bool shouldChangeText(TextView& view, Range range, std::string_view replacement) {
        (void)view;
        (void)range;
        (void)replacement;
        return true;
    }
    virtual void didChange(TextView& view) { (void)view; }
    virtual void didChangeSelection(TextView& view) { (void)view; }
};

class TextView : public ScrollView, public TextInput {
  public:
    TextView();
    explicit TextView(const Rect& frame);

    std::string text() const { return buffer_.text(); }
    // Replaces the text without asking the delegate.
    void setText(std::string_view text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const Color& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const Color& color);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    // Space around the text inside the view (8 above and below by default).
    const EdgeInsets& textContainerInset() const { return containerInset_; }
    void setTextContainerInset(const EdgeInsets& inset);
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    bool enablesReturnKeyAutomatically() const { return autoReturn_; }
    void setEnablesReturnKeyAutomatically(bool value) { autoReturn_ = value; }

    TextViewDelegate* textDelegate() const { return delegate_; }
    // Not owned; also the scroll view's delegate.
    void setDelegate(TextViewDelegate* delegate);

    bool isEditing() const { return editing_; }
    Range selectedRange() const { return buffer_.selection(); }
    void setSelectedRange(Range range);
    void scrollRangeToVisible(Range range);
    // The text with the view's font, colour and alignment (what is drawn).
    AttributedString displayText() const;
    // The height the whole text needs, insets included.
    double contentHeightForWidth(double width) const;

    // --- TextInput ---
    void insertText(std::string_view text) override;
    void deleteBackward() override;
    bool hasText() const override { return buffer_.length() > 0; }
    void setMarkedText(std::string_view text, Range selected) override;
    void unmarkText() override;
    Range markedTextRange() const override { return buffer_.marked(); }
    KeyboardType keyboardType() const override { return keyboardType_; }
    ReturnKeyType returnKeyType() const override { return returnKeyType_; }

    // --- Responder ---
    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    bool wantsKeyboard() const override { return editable_; }
    bool canPerformAction(std::string_view action) const override;
    bool performAction(std::string_view action) override;

    void touchesEnded(const Touches& touches, const Event& event) override;
    void draw(GraphicsContext& context, const Rect& rect) override;

    // Sideways room the lines leave at both ends, as on the phone.
    static constexpr double kLinePadding = 5;

    // Where the caret is drawn while editing, in the view's content: after
    // the last character before it on its line.
    Rect caretRect() const;

  protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void boundsSizeDidChange(Size oldSize) override;

  private:
    bool change(Range range, std::string_view text);
    void changed();
    void updateContentSize();
    double caretY() const;
    double caretX() const;

    TextBuffer buffer_;
    Font font_ = Font::system(12);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    std::string placeholder_;
    Color placeholderColor_ = Color::white(0.7, 1);
    bool editable_ = true;
    EdgeInsets containerInset_{8, 0, 8, 0};
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    bool autoReturn_ = false;
    bool editing_ = false;
    TextViewDelegate* delegate_ = nullptr;
};

using TextViewPtr = std::shared_ptr<TextView>;

}  // namespace ui
