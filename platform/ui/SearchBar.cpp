/*
 * Puts a rounded text field and an optional cancel button side by side in one bar and passes what
 * happens in them to a single delegate. The bar is itself the text field's delegate, so editing
 * questions and events arrive here first and go on with the bar as sender. Typing and the cancel
 * tap come in as control actions instead. Without a delegate, events are dropped and each question
 * is answered with yes.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/ToolkitStrings.h"

namespace ui {

namespace {

constexpr double kMargin = 8;
constexpr double kFieldHeight = 28;

}  // namespace

SearchBar::SearchBar(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::rgb255(201, 201, 206));
    field_ = std::make_shared<TextField>();
    field_->setBorderStyle(TextField::BorderStyle::RoundedRect);
    field_->setFont(Font::system(14));
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setClearButtonMode(TextField::ViewMode::WhileEditing);
    field_->setDelegate(this);
    field_->addAction(ControlEvent::EditingChanged, [this](Control&) {
        if (delegate_)
            delegate_->textDidChange(*this, field_->text());
    });
    addSubview(field_);
    cancel_ = std::make_shared<Button>(ButtonType::System);
    cancel_->setTitle(toolkitString("Cancel"));
    cancel_->titleLabel()->setFont(Font::system(17));
    cancel_->addAction(ControlEvent::TouchUpInside, [this](Control&) {
        if (delegate_)
            delegate_->cancelButtonClicked(*this);
    });
    cancel_->setHidden(true);
    addSubview(cancel_);
}

SearchBar::~SearchBar() {
    // The field is shared and can outlive the bar, so it must not keep pointing at it.
    field_->setDelegate(nullptr);
}

// Text set from code is reported to the delegate too, so a delegate that calls this from
// textDidChange must guard against recursion.
void SearchBar::setText(std::string_view text) {
    field_->setText(text);
    if (delegate_)
        delegate_->textDidChange(*this, field_->text());
}

// The second argument is ignored: the button appears or goes without animation. The field's width
// depends on the button, hence the new layout.
void SearchBar::setShowsCancelButton(bool shows, bool) {
    showsCancel_ = shows;
    cancel_->setHidden(!shows);
    setNeedsLayout();
}

void SearchBar::layoutSubviews() {
    Rect b = bounds();
    // `right` is the edge still free, used up from the right. In a bar 320 wide with a button 50
    // wide, the button starts at 262 and the field runs from 8 to 254; without the button it runs
    // to 312.
    double right = b.width() - kMargin;
    if (showsCancel_) {
        Size s = cancel_->sizeThatFits({});
        cancel_->setFrame({right - s.width, 0, s.width, b.height()});
        right -= s.width + kMargin;
    }
    field_->setFrame({kMargin, (b.height() - kFieldHeight) / 2, right - kMargin, kFieldHeight});
}

bool SearchBar::shouldBeginEditing(TextField&) {
    return !delegate_ || delegate_->shouldBeginEditing(*this);
}

void SearchBar::didBeginEditing(TextField&) {
    if (delegate_)
        delegate_->textDidBeginEditing(*this);
}

bool SearchBar::shouldEndEditing(TextField&) {
    return !delegate_ || delegate_->shouldEndEditing(*this);
}

void SearchBar::didEndEditing(TextField&) {
    if (delegate_)
        delegate_->textDidEndEditing(*this);
}

bool SearchBar::shouldChangeCharacters(TextField&, Range range, std::string_view text) {
    return !delegate_ || delegate_->shouldChangeText(*this, range, text);
}

// The delegate hears of the search but can't refuse the return.
bool SearchBar::shouldReturn(TextField&) {
    if (delegate_)
        delegate_->searchButtonClicked(*this);
    return true;
}

}  // namespace ui
