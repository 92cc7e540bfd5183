#include "platform/ui/ProgressView.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"

namespace ui {

ProgressView::ProgressView(Style style) : View(Rect{0, 0, 150, 2}), style_(style) {}

ProgressView::ProgressView(const Rect& frame, Style style) : View(frame), style_(style) {}

void ProgressView::setProgress(double progress, bool) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    setNeedsDisplay();
}

Size ProgressView::sizeThatFits(Size size) const {
    return {size.width > 0 ? size.width : bounds().width(), 2};
}

void ProgressView::draw(GraphicsContext& context, const Rect&) {
    Rect b = bounds();
    if (style_ == Style::Default)
        context.fillRect(b, trackTint_);
    context.fillRect({b.x(), b.y(), b.width() * progress_, b.height()},
                     progressTint_.value_or(tintColor()));
}

}  // namespace ui
