#pragma once
// A one-line text entry. A tap makes it the first responder (the keyboard
// rises); typed text, deletions and input-method composition arrive through
// TextInput; the return key asks the delegate and sends
// EditingDidEndOnExit. The delegate may refuse each change. Changes post
// "UITextFieldTextDidChangeNotification" (sender: the field) and send
// EditingChanged.

#include <memory>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextBuffer.h"
#include "platform/ui/TextInput.h"

namespace ui {

class TextField;

inline constexpr const char* kTextFieldTextDidBeginEditingNotification =
    "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification =
    "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification =
    "UITextFieldTextDidEndEditingNotification";

class TextFieldDelegate {
  public:
    virtual ~TextFieldDelegate() = default;
    virtual bool shouldBeginEditing(TextField& field) {
        (void)field;
        return true;
    }
    virtual void didBeginEditing(TextField& field) { (void)field; }
    virtual bool shouldEndEditing(TextField& field) {
        (void)field;
        return true;
    }
    virtual void didEndEditing(TextField& field) { (void)field; }
    // `range` in UTF-16 units of the current text.
    virtual bool shouldChangeCharacters(TextField& field, Range range,
                                        std::string_view replacement) {
        (void)field;
        (void)range;
        (void)replacement;
        return true;
    }
    virtual bool shouldClear(TextField& field) {
        (void)field;
        return true;
    }
    virtual bool shouldReturn(TextField& field) {
        (void)field;
        return true;
    }
};

class TextField : public Control, public TextInput {
  public:
    enum class BorderStyle { None, Line, Bezel, RoundedRect };
    enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };

    TextField();
    explicit TextField(const Rect& frame);

    std::string text() const { return buffer_.text(); }
    // Replaces the text without asking the delegate, as on the phone.
    void setText(std::string_view text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    BorderStyle borderStyle() const { return border_; }
    void setBorderStyle(BorderStyle style);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    ViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(ViewMode mode);
    const std::shared_ptr<View>& leftView() const { return left_; }
    void setLeftView(std::shared_ptr<View> view, ViewMode mode = ViewMode::Always);
    const std::shared_ptr<View>& rightView() const { return right_; }
    void setRightView(std::shared_ptr<View> view, ViewMode mode = ViewMode::Always);
    bool enablesReturnKeyAutomatically() const { return autoReturn_; }
    void setEnablesReturnKeyAutomatically(bool value) { autoReturn_ = value; }

    TextFieldDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

    bool isEditing() const { return editing_; }
    Range selectedRange() const { return buffer_.selection(); }
    void setSelectedRange(Range range);
    // Clears the text when the delegate agrees (the clear button).
    void clear();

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
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    bool wantsKeyboard() const override { return true; }
    bool canPerformAction(std::string_view action) const override;
    bool performAction(std::string_view action) override;

    // What is drawn: the text (bullets when secure) or the placeholder.
    std::string displayedText() const;
    Rect textRect(const Rect& bounds) const;

    void touchesEnded(const Touches& touches, const Event& event) override;
    void layoutSubviews() override;
    void draw(GraphicsContext& context, const Rect& rect) override;

  protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

  private:
    bool viewShown(ViewMode mode) const;
    // Applies a change the delegate allowed; false when refused.
    bool change(Range range, std::string_view text);
    void changed();

    TextBuffer buffer_;
    std::string placeholder_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    BorderStyle border_ = BorderStyle::None;
    bool secure_ = false;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    ViewMode clearMode_ = ViewMode::Never;
    std::shared_ptr<View> left_;
    std::shared_ptr<View> right_;
    ViewMode leftMode_ = ViewMode::Always;
    ViewMode rightMode_ = ViewMode::Always;
    bool autoReturn_ = false;
    bool editing_ = false;
    TextFieldDelegate* delegate_ = nullptr;
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace ui
