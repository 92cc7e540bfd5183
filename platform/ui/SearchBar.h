#pragma once
// A search field in a 44-point bar, with an optional cancel button. Typing
// tells the delegate the new text; the keyboard's search key and the cancel
// button are reported too.

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace ui {

class SearchBar;

class SearchBarDelegate {
  public:
    virtual ~SearchBarDelegate() = default;
    virtual bool shouldBeginEditing(SearchBar& bar) {
        (void)bar;
        return true;
    }
    virtual void textDidBeginEditing(SearchBar& bar) { (void)bar; }
    virtual bool shouldEndEditing(SearchBar& bar) {
        (void)bar;
        return true;
    }
    virtual void textDidEndEditing(SearchBar& bar) { (void)bar; }
    virtual bool shouldChangeText(SearchBar& bar, Range range, std::string_view text) {
        (void)bar;
        (void)range;
        (void)text;
        return true;
    }
    virtual void textDidChange(SearchBar& bar, const std::string& text) {
        (void)bar;
        (void)text;
    }
    virtual void searchButtonClicked(SearchBar& bar) { (void)bar; }
    virtual void cancelButtonClicked(SearchBar& bar) { (void)bar; }
};

class SearchBar : public View, private TextFieldDelegate {
  public:
    static constexpr double kHeight = 44;

    explicit SearchBar(const Rect& frame = {0, 0, 320, kHeight});
    ~SearchBar() override;

    std::string text() const { return field_->text(); }
    void setText(std::string_view text);
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(std::string placeholder) { field_->setPlaceholder(std::move(placeholder)); }
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows, bool animated = false);
    void setBarTintColor(const Color& color) { setBackgroundColor(color); }

    SearchBarDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(SearchBarDelegate* delegate) { delegate_ = delegate; }

    TextField* textField() const { return field_.get(); }
    Button* cancelButton() const { return cancel_.get(); }

    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    bool isEditing() const { return field_->isEditing(); }

    void layoutSubviews() override;

  private:
    bool shouldBeginEditing(TextField&) override;
    void didBeginEditing(TextField&) override;
    bool shouldEndEditing(TextField&) override;
    void didEndEditing(TextField&) override;
    bool shouldChangeCharacters(TextField&, Range range, std::string_view text) override;
    bool shouldReturn(TextField&) override;

    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    bool showsCancel_ = false;
    SearchBarDelegate* delegate_ = nullptr;
};

using SearchBarPtr = std::shared_ptr<SearchBar>;

}  // namespace ui
