#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextMeasurer.h"

namespace ui {

namespace {

constexpr double kHorizontalPadding = 7;
const Color kPlaceholderColor = Color::white(0.7, 1);

void post(const char* name, const TextField* field) {
    foundation::NotificationCenter::defaultCenter().post(name, nullptr, nullptr, field);
}

}  // namespace

TextField::TextField() = default;

TextField::TextField(const Rect& frame) : Control(frame) {}

void TextField::setText(std::string_view text) {
    buffer_.setText(text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void TextField::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(BorderStyle style) {
    border_ = style;
    if (style == BorderStyle::RoundedRect && backgroundColor().isClear()) {
        setBackgroundColor(Color::white());
    }
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    setNeedsDisplay();
}

void TextField::setClearButtonMode(ViewMode mode) {
    clearMode_ = mode;
    setNeedsLayout();
}

void TextField::setLeftView(std::shared_ptr<View> view, ViewMode mode) {
    if (left_)
        left_->removeFromSuperview();
    left_ = std::move(view);
    leftMode_ = mode;
    if (left_)
        addSubview(left_);
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> view, ViewMode mode) {
    if (right_)
        right_->removeFromSuperview();
    right_ = std::move(view);
    rightMode_ = mode;
    if (right_)
        addSubview(right_);
    setNeedsLayout();
}

void TextField::setSelectedRange(Range range) {
    buffer_.setSelection(range);
    setNeedsDisplay();
}

bool TextField::viewShown(ViewMode mode) const {
    switch (mode) {
        case ViewMode::Never:
            return false;
        case ViewMode::Always:
            return true;
        case ViewMode::WhileEditing:
            return editing_;
        case ViewMode::UnlessEditing:
            return !editing_;
    }
    return false;
}

void TextField::clear() {
    if (delegate_ && !delegate_->shouldClear(*this))
        return;
    buffer_.setText("");
    changed();
}

// --- Editing ---

void TextField::changed() {
    setNeedsDisplay();
    sendActions(ControlEvent::EditingChanged);
    post(kTextFieldTextDidChangeNotification, this);
}

bool TextField::change(Range range, std::string_view text) {
    if (delegate_ && !delegate_->shouldChangeCharacters(*this, range, text))
        return false;
    buffer_.replace(range, text);
    changed();
    return true;
}

void TextField::insertText(std::string_view text) {
    if (!editing_)
        return;
    if (text == "\n") {
        // Composition ends with the return key; no line break goes in.
        buffer_.unmark();
        std::shared_ptr<View> self = sharedView();
        if (!delegate_ || delegate_->shouldReturn(*this)) {
            sendActions(ControlEvent::EditingDidEndOnExit);
        }
        return;
    }
    // A single line: line breaks from a paste become spaces.
    std::string line(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    change(buffer_.insertionRange(), line);
}

void TextField::deleteBackward() {
    if (!editing_)
        return;
    Range r = buffer_.deleteRange();
    if (r.length == 0)
        return;
    change(r, "");
}

void TextField::setMarkedText(std::string_view text, Range selected) {
    if (!editing_)
        return;
    buffer_.setMarked(text, selected);
    changed();
}

void TextField::unmarkText() {
    if (!buffer_.hasMarked())
        return;
    buffer_.unmark();
    setNeedsDisplay();
}

// --- Responder ---

bool TextField::becomeFirstResponder() {
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder() || !window())
        return false;
    if (delegate_ && !delegate_->shouldBeginEditing(*this))
        return false;
    return Responder::becomeFirstResponder();
}

bool TextField::canResignFirstResponder() const {
    if (!editing_ || !delegate_)
        return true;
    return delegate_->shouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder() {
    editing_ = true;
    buffer_.setSelection({buffer_.length(), 0});
    setNeedsLayout();
    setNeedsDisplay();
    if (delegate_)
        delegate_->didBeginEditing(*this);
    sendActions(ControlEvent::EditingDidBegin);
    post(kTextFieldTextDidBeginEditingNotification, this);
}

void TextField::didResignFirstResponder() {
    buffer_.unmark();
    editing_ = false;
    setNeedsLayout();
    setNeedsDisplay();
    if (delegate_)
        delegate_->didEndEditing(*this);
    sendActions(ControlEvent::EditingDidEnd);
    post(kTextFieldTextDidEndEditingNotification, this);
}

bool TextField::canPerformAction(std::string_view action) const {
    if (!editing_)
        return false;
    Range sel = buffer_.selection();
    if (action == "copy:" || action == "cut:")
        return sel.length > 0 && !secure_;
    if (action == "paste:")
        return Pasteboard::general().hasStrings();
    if (action == "select:" || action == "selectAll:") {
        return buffer_.length() > 0 && sel.length == 0;
    }
    if (action == "delete:")
        return sel.length > 0;
    return false;
}

bool TextField::performAction(std::string_view action) {
    if (!canPerformAction(action))
        return false;
    Range sel = buffer_.selection();
    std::string selected = foundation::substring(buffer_.text(), sel);
    if (action == "copy:") {
        Pasteboard::general().setString(selected);
    } else if (action == "cut:") {
        Pasteboard::general().setString(selected);
        change(sel, "");
    } else if (action == "paste:") {
        insertText(Pasteboard::general().string());
    } else if (action == "delete:") {
        change(sel, "");
    } else if (action == "selectAll:") {
        setSelectedRange({0, buffer_.length()});
    } else if (action == "select:") {
        // The word (or character) before the caret.
        Range r = buffer_.deleteRange();
        setSelectedRange(r);
    }
    return true;
}

// --- Touches and drawing ---

void TextField::touchesEnded(const Touches& touches, const Event& event) {
    bool inside = !touches.empty() && bounds().contains(touches.front()->locationInView(this));
    Control::touchesEnded(touches, event);
    if (!inside || !isEnabled())
        return;
    if (!isFirstResponder())
        becomeFirstResponder();
}

std::string TextField::displayedText() const {
    if (buffer_.length() == 0)
        return placeholder_;
    if (!secure_)
        return buffer_.text();
    std::string dots;
    for (std::size_t i = 0; i < buffer_.length(); ++i)
        dots += "\u25CF";
    return dots;
}

Rect TextField::textRect(const Rect& b) const {
    double left = kHorizontalPadding;
    double right = kHorizontalPadding;
    if (border_ == BorderStyle::None)
        left = right = 0;
    if (left_ && viewShown(leftMode_))
        left = left_->frame().maxX();
    if (right_ && viewShown(rightMode_))
        right = b.width() - right_->frame().minX();
    if (clearMode_ != ViewMode::Never && viewShown(clearMode_) && hasText())
        right += 20;
    return {b.x() + left, b.y(), std::max(0.0, b.width() - left - right), b.height()};
}

void TextField::layoutSubviews() {
    Rect b = bounds();
    if (left_) {
        Rect f = left_->frame();
        left_->setFrame({0, (b.height() - f.height()) / 2, f.width(), f.height()});
        left_->setHidden(!viewShown(leftMode_));
    }
    if (right_) {
        Rect f = right_->frame();
        right_->setFrame(
            {b.width() - f.width(), (b.height() - f.height()) / 2, f.width(), f.height()});
        right_->setHidden(!viewShown(rightMode_));
    }
}

void TextField::draw(GraphicsContext& context, const Rect&) {
    Rect b = bounds();
    switch (border_) {
        case BorderStyle::None:
            break;
        case BorderStyle::Line:
            context.strokeRect(b.insetBy(0.5, 0.5), Color::black(), 1);
            break;
        case BorderStyle::Bezel:
            context.strokeRect(b.insetBy(0.5, 0.5), Color::white(0.5, 1), 1);
            break;
        case BorderStyle::RoundedRect:
            context.strokeRect(b.insetBy(0.5, 0.5), Color::white(0.8, 1), 1, 5);
            break;
    }
    bool placeholder = buffer_.length() == 0;
    std::string shown = displayedText();
    Rect r = textRect(b);
    if (!shown.empty()) {
        TextAttributes a;
        a.font = font_;
        a.foregroundColor = placeholder ? kPlaceholderColor : textColor_;
        ParagraphStyle p;
        p.alignment = alignment_;
        p.lineBreakMode = LineBreakMode::Clip;
        a.paragraphStyle = p;
        AttributedString s(shown, a);
        if (!placeholder && buffer_.hasMarked() && !secure_) {
            s.setUnderline(buffer_.marked(), UnderlineStyle::Single);
        }
        if (!placeholder && editing_ && buffer_.selection().length > 0) {
            s.setBackgroundColor(buffer_.selection(), selectionColor(tintColor()));
        }
        double h = font_.lineHeight();
        context.save();
        context.clipToRect(r);
        context.drawText(s, {r.x(), r.y() + (r.height() - h) / 2, r.width(), h}, 1);
        context.restore();
    }
    if (editing_) {
        // The caret after the text before the selection.
        TextAttributes a;
        a.font = font_;
        std::string before =
            secure_ ? std::string()
                    : foundation::substring(buffer_.text(), {0, buffer_.selection().location});
        if (secure_) {
            for (std::size_t i = 0; i < buffer_.selection().location; ++i)
                before += "\u25CF";
        }
        double x = r.x() + TextMeasurer::current().size(AttributedString(before, a)).width;
        double h = font_.lineHeight();
        context.fillRect({std::min(x, r.maxX() - 2), r.y() + (r.height() - h) / 2, 2, h},
                         tintColor());
    }
}

}  // namespace ui
