#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"

namespace ui {

PageControl::PageControl() = default;

PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    updateVisibility();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page) {
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    updateVisibility();
}

void PageControl::updateVisibility() {
    if (hidesForSinglePage_)
        setHidden(pages_ <= 1);
}

Size PageControl::sizeForNumberOfPages(int pages) {
    if (pages <= 0)
        return {0, 0};
    return {pages * kDotSize + (pages - 1) * kDotSpacing, 37};
}

Size PageControl::sizeThatFits(Size) const {
    return sizeForNumberOfPages(pages_);
}

Rect PageControl::dotRect(int page) const {
    Size s = sizeForNumberOfPages(pages_);
    Rect b = bounds();
    double x0 = b.midX() - s.width / 2;
    return {x0 + page * (kDotSize + kDotSpacing), b.midY() - kDotSize / 2, kDotSize, kDotSize};
}

void PageControl::endTracking(const Touch& touch, const Event&) {
    if (!isTouchInside() || pages_ == 0)
        return;
    Point p = touch.locationInView(this);
    int next = p.x < bounds().midX() ? current_ - 1 : current_ + 1;
    next = std::clamp(next, 0, pages_ - 1);
    if (next == current_)
        return;
    current_ = next;
    setNeedsDisplay();
    sendActions(ControlEvent::ValueChanged);
}

void PageControl::draw(GraphicsContext& context, const Rect&) {
    for (int i = 0; i < pages_; ++i) {
        context.fillEllipse(dotRect(i), i == current_ ? currentColor_ : dotColor_);
    }
}

}  // namespace ui
