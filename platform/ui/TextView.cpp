/*
 * A scrolling, editable text view whose text, selection and marked range live in one buffer that
 * measuring, drawing and the caret all read. Typed text and deletions go through change(), which
 * asks the delegate and edits the buffer; changed() then measures again, scrolls to the caret and
 * tells the delegate and observers. Compositions go to the buffer without asking. Gaining the
 * first responder status turns editing on and losing it turns it off, and keyboard input in
 * between is the only input taken. Measuring uses the same attributed text that is drawn, so the
 * two agree on where lines break.
 */
#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextMeasurer.h"

namespace ui {

namespace {

void post(const char* name, const TextView* view) {
    foundation::NotificationCenter::defaultCenter().post(name, nullptr, nullptr, view);
}

}  // namespace

TextView::TextView() {
    setBackgroundColor(Color::white());
}

TextView::TextView(const Rect& frame) : ScrollView(frame) {
    setBackgroundColor(Color::white());
}

// The same object also serves as the scroll view's delegate. Setting only one of the two would
// leave scroll callbacks with the former delegate.
void TextView::setDelegate(TextViewDelegate* delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(delegate);
}

// Text set by the program is not put to the delegate and posts no change notification; only edits
// that pass through changed() do.
void TextView::setText(std::string_view text) {
    buffer_.setText(text);
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setFont(const Font& font) {
    font_ = font;
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

// Alignment moves lines sideways but does not change where they break, so the content size stands.
void TextView::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextView::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void TextView::setPlaceholderColor(const Color& color) {
    placeholderColor_ = color;
    setNeedsDisplay();
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    // The flag is already cleared here, so callbacks run by the resignation see a view that can no
    // longer be edited.
    if (!editable && isFirstResponder())
        resignFirstResponder();
}

void TextView::setTextContainerInset(const EdgeInsets& inset) {
    containerInset_ = inset;
    updateContentSize();
    setNeedsDisplay();
}

// Tells the delegate on each call, even when the range is the same. Typing moves the selection
// inside the buffer and does not come through here.
void TextView::setSelectedRange(Range range) {
    buffer_.setSelection(range);
    if (delegate_)
        delegate_->didChangeSelection(*this);
    setNeedsDisplay();
}

AttributedString TextView::displayText() const {
    TextAttributes a;
    a.font = font_;
    a.foregroundColor = textColor_;
    ParagraphStyle p;
    p.alignment = alignment_;
    p.lineBreakMode = LineBreakMode::WordWrap;
    a.paragraphStyle = p;
    AttributedString s(buffer_.text(), a);
    if (buffer_.hasMarked())
        s.setUnderline(buffer_.marked(), UnderlineStyle::Single);
    // The highlight needs both focus and a selection with some length; a bare caret is drawn
    // separately in draw().
    if (editing_ && buffer_.selection().length > 0)
        s.setBackgroundColor(buffer_.selection(), selectionColor(tintColor()));
    return s;
}

double TextView::contentHeightForWidth(double width) const {
    // Held at zero, so a view narrower than its insets and padding never asks for a negative
    // width.
    double textWidth =
        std::max(0.0, width - containerInset_.left - containerInset_.right - 2 * kLinePadding);
    // An empty view still gets one line's height, which leaves room for the caret.
    double h = buffer_.length() == 0
                   ? font_.lineHeight()
                   : TextMeasurer::current().size(displayText(), textWidth).height;
    // A trailing line break opens a new, empty line for the caret.
    const std::u16string& t = buffer_.utf16();
    if (!t.empty() && t.back() == u'\n')
        h += font_.lineHeight();
    return std::ceil(h) + containerInset_.top + containerInset_.bottom;
}

void TextView::updateContentSize() {
    setContentSize({bounds().width(), contentHeightForWidth(bounds().width())});
}

void TextView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    // Lines wrap by width alone, so a change of height needs no new measuring.
    if (oldSize.width != bounds().width())
        updateContentSize();
}

// Lays out only the text before the caret and takes the top of its last line. After a line break
// that last line is the one the break ended, so the caret goes below everything measured: with
// 18-point lines, "ab\n" puts it 18 under the top inset, not 0.
double TextView::caretY() const {
    double textWidth = std::max(
        0.0, bounds().width() - containerInset_.left - containerInset_.right - 2 * kLinePadding);
    AttributedString before = displayText().substring({0, buffer_.selection().location});
    if (before.empty())
        return containerInset_.top;
    TextLayout l = TextMeasurer::current().layout(before, textWidth);
    double y = l.lines.empty() ? 0 : l.lines.back().y;
    if (before.utf16().back() == u'\n')
        y = l.size.height;
    return containerInset_.top + y;
}

double TextView::caretX() const {
    double textWidth = std::max(
        0.0, bounds().width() - containerInset_.left - containerInset_.right - 2 * kLinePadding);
    AttributedString before = displayText().substring({0, buffer_.selection().location});
    // At the start of the text or just after a line break the caret is at the left edge, and no
    // layout is needed.
    if (before.empty() || before.utf16().back() == u'\n')
        return 0;
    TextLayout l = TextMeasurer::current().layout(before, textWidth);
    return l.lines.empty() ? 0 : std::min(l.lines.back().width, textWidth);
}

Rect TextView::caretRect() const {
    return {containerInset_.left + kLinePadding + caretX(), caretY(), 2, font_.lineHeight()};
}

// Scrolls to the line on which the range ends: the height of the text up to that point gives its
// bottom, and one line height less gives its top. The bottom inset is added so the line does not
// stick to the view's edge.
void TextView::scrollRangeToVisible(Range range) {
    double textWidth = std::max(
        0.0, bounds().width() - containerInset_.left - containerInset_.right - 2 * kLinePadding);
    AttributedString upTo = displayText().substring({0, range.end()});
    double bottom = containerInset_.top + TextMeasurer::current().size(upTo, textWidth).height;
    double top = bottom - font_.lineHeight();
    scrollRectToVisible({0, top, bounds().width(), bottom - top + containerInset_.bottom}, false);
}

// --- Editing ---

void TextView::changed() {
    // The content size comes first, so that scrolling to the caret below works with the new
    // height. The delegate hears of the change before the notification's observers.
    updateContentSize();
    setNeedsDisplay();
    if (editing_)
        scrollRangeToVisible(buffer_.selection());
    if (delegate_)
        delegate_->didChange(*this);
    post(kTextViewTextDidChangeNotification, this);
}

// A refusal leaves the buffer as it was and sends out nothing.
bool TextView::change(Range range, std::string_view text) {
    if (delegate_ && !delegate_->shouldChangeText(*this, range, text))
        return false;
    buffer_.replace(range, text);
    changed();
    return true;
}

void TextView::insertText(std::string_view text) {
    if (!editing_)
        return;
    change(buffer_.insertionRange(), text);
}

void TextView::deleteBackward() {
    if (!editing_)
        return;
    Range r = buffer_.deleteRange();
    // Nothing to delete, as in an empty text, so the delegate is not asked about an empty change.
    if (r.length == 0)
        return;
    change(r, "");
}

void TextView::setMarkedText(std::string_view text, Range selected) {
    if (!editing_)
        return;
    // The delegate is not asked about a composition, but changed() still tells it that the text is
    // different.
    buffer_.setMarked(text, selected);
    changed();
}

void TextView::unmarkText() {
    if (!buffer_.hasMarked())
        return;
    // The characters stay and only the underline goes, so nothing is measured or announced.
    buffer_.unmark();
    setNeedsDisplay();
}

bool TextView::becomeFirstResponder() {
    // Already focused counts as success, without asking the delegate a second time.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder() || !window())
        return false;
    if (delegate_ && !delegate_->shouldBeginEditing(*this))
        return false;
    return Responder::becomeFirstResponder();
}

// Outside editing there is nothing to end, so the delegate is asked only while it is under way.
// The cast is there because the delegate takes a view it may change.
bool TextView::canResignFirstResponder() const {
    if (!editing_ || !delegate_)
        return true;
    return delegate_->shouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    // Set before the callbacks, so a delegate that inserts text from didBeginEditing() is not
    // ignored. Each new focus puts the caret at the end.
    editing_ = true;
    buffer_.setSelection({buffer_.length(), 0});
    setNeedsDisplay();
    if (delegate_)
        delegate_->didBeginEditing(*this);
    post(kTextViewTextDidBeginEditingNotification, this);
}

void TextView::didResignFirstResponder() {
    // A composition still open is kept as typed text when the focus goes.
    buffer_.unmark();
    editing_ = false;
    setNeedsDisplay();
    if (delegate_)
        delegate_->didEndEditing(*this);
    post(kTextViewTextDidEndEditingNotification, this);
}

bool TextView::canPerformAction(std::string_view action) const {
    Range sel = buffer_.selection();
    if (action == "copy:")
        return sel.length > 0;
    if (action == "selectAll:")
        return buffer_.length() > 0 && sel.length < buffer_.length();
    // Copying and selecting all work on a view that is only read; the commands below need editing.
    if (!editing_)
        return false;
    if (action == "cut:" || action == "delete:")
        return sel.length > 0;
    if (action == "paste:")
        return Pasteboard::general().hasStrings();
    if (action == "select:")
        return buffer_.length() > 0 && sel.length == 0;
    return false;
}

bool TextView::performAction(std::string_view action) {
    if (!canPerformAction(action))
        return false;
    Range sel = buffer_.selection();
    // Taken before change() runs, because a cut still needs the text after it has left the buffer.
    std::string selected = foundation::substring(buffer_.text(), sel);
    if (action == "copy:") {
        Pasteboard::general().setString(selected);
    } else if (action == "cut:") {
        Pasteboard::general().setString(selected);
        change(sel, "");
    } else if (action == "delete:") {
        change(sel, "");
    } else if (action == "paste:") {
        // Pasted text takes the same way as typed text, so it replaces the selection and the
        // delegate can refuse it.
        insertText(Pasteboard::general().string());
    } else if (action == "selectAll:") {
        setSelectedRange({0, buffer_.length()});
    } else if (action == "select:") {
        // Selects what deleteBackward() would remove at the caret.
        setSelectedRange(buffer_.deleteRange());
    }
    return true;
}

void TextView::touchesEnded(const Touches& touches, const Event& event) {
    // Comes before the early return, so the end of the touch is handled wherever the finger lifts.
    // Only a lift inside the view gives it the focus.
    fingerUp();
    (void)event;
    if (touches.empty() || !bounds().contains(touches.front()->locationInView(this)))
        return;
    if (editable_ && !isFirstResponder())
        becomeFirstResponder();
}

void TextView::draw(GraphicsContext& context, const Rect&) {
    Rect b = bounds();
    double x = containerInset_.left + kLinePadding;
    double width =
        std::max(0.0, b.width() - containerInset_.left - containerInset_.right - 2 * kLinePadding);
    if (buffer_.length() == 0) {
        if (!placeholder_.empty()) {
            TextAttributes a;
            a.font = font_;
            a.foregroundColor = placeholderColor_;
            context.drawText(AttributedString(placeholder_, a),
                             {x, containerInset_.top, width, b.height()});
        }
    } else {
        // Uses the content's height, not the view's, so text that reaches past the visible part is
        // drawn in full for scrolling.
        context.drawText(displayText(), {x, containerInset_.top, width, contentSize().height});
    }
    if (editing_) {
        context.fillRect(caretRect(), tintColor());
    }
}

}  // namespace ui
