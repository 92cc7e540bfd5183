#include "platform/ui/GrowingTextView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"

namespace ui {

GrowingTextView::GrowingTextView(const Rect& frame) : View(frame) {
    text_ = std::make_shared<TextView>(Rect{0, 0, frame.width(), frame.height()});
    text_->setDelegate(this);
    text_->setScrollEnabled(false);
    text_->setShowsHorizontalScrollIndicator(false);
    text_->setFont(Font::system(13));
    text_->setTextContainerInset({4, 0, 4, 0});
    text_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(text_);
    updateLimits();
}

GrowingTextView::~GrowingTextView() {
    text_->setDelegate(nullptr);
}

double GrowingTextView::heightForLines(int lines) const {
    const EdgeInsets& in = text_->textContainerInset();
    return std::ceil(font().lineHeight() * std::max(1, lines)) + in.top + in.bottom +
           contentInset_.top + contentInset_.bottom;
}

void GrowingTextView::updateLimits() {
    minHeight_ = heightForLines(minLines_);
    if (!explicitMaxHeight_)
        maxHeight_ = heightForLines(maxLines_);
}

void GrowingTextView::setText(std::string_view text) {
    text_->setText(text);
    refreshHeight();
}

void GrowingTextView::setFont(const Font& font) {
    text_->setFont(font);
    updateLimits();
    refreshHeight();
}

void GrowingTextView::setContentInset(const EdgeInsets& inset) {
    contentInset_ = inset;
    updateLimits();
    setNeedsLayout();
}

void GrowingTextView::setMinNumberOfLines(int lines) {
    minLines_ = std::max(1, lines);
    updateLimits();
    refreshHeight();
}

void GrowingTextView::setMaxNumberOfLines(int lines) {
    maxLines_ = std::max(1, lines);
    explicitMaxHeight_ = false;
    updateLimits();
    refreshHeight();
}

void GrowingTextView::setMaxHeight(double height) {
    maxHeight_ = height;
    explicitMaxHeight_ = height > 0;
    updateLimits();
    refreshHeight();
}

void GrowingTextView::layoutSubviews() {
    Rect b = bounds();
    text_->setFrame(b.inset(contentInset_));
}

void GrowingTextView::refreshHeight() {
    double width = bounds().width() - contentInset_.left - contentInset_.right;
    double needed = text_->contentHeightForWidth(width) + contentInset_.top + contentInset_.bottom;
    double target = std::clamp(needed, minHeight_, std::max(minHeight_, maxHeight_));
    // Past the maximum the text scrolls inside.
    text_->setScrollEnabled(needed > target);
    Rect f = frame();
    if (target == f.height())
        return;
    if (delegate_)
        delegate_->willChangeHeight(*this, target);
    auto apply = [this, target] {
        Rect r = frame();
        setFrame({r.x(), r.y(), r.width(), target});
    };
    if (animate_) {
        Animator::animate(kAnimationDuration, apply,
                          ui::whileAlive(this, [target](GrowingTextView& self, bool) {
                              if (self.delegate_)
                                  self.delegate_->didChangeHeight(self, target);
                          }));
    } else {
        apply();
        if (delegate_)
            delegate_->didChangeHeight(*this, target);
    }
    if (needed > target)
        text_->scrollRangeToVisible(text_->selectedRange());
}

bool GrowingTextView::shouldBeginEditing(TextView&) {
    return !delegate_ || delegate_->growingTextViewShouldBeginEditing(*this);
}

bool GrowingTextView::shouldEndEditing(TextView&) {
    return !delegate_ || delegate_->growingTextViewShouldEndEditing(*this);
}

void GrowingTextView::didBeginEditing(TextView&) {
    if (delegate_)
        delegate_->growingTextViewDidBeginEditing(*this);
}

void GrowingTextView::didEndEditing(TextView&) {
    if (delegate_)
        delegate_->growingTextViewDidEndEditing(*this);
}

bool GrowingTextView::shouldChangeText(TextView&, Range range, std::string_view text) {
    if (!text_->hasText() && text.empty())
        return false;
    if (delegate_ && !delegate_->shouldChangeText(*this, range, text))
        return false;
    if (text == "\n" && delegate_ && delegate_->growingTextViewShouldReturn(*this))
        return false;
    return true;
}

void GrowingTextView::didChange(TextView&) {
    refreshHeight();
    if (delegate_)
        delegate_->growingTextViewDidChange(*this);
}

void GrowingTextView::didChangeSelection(TextView&) {
    if (delegate_)
        delegate_->growingTextViewDidChangeSelection(*this);
}

}  // namespace ui
