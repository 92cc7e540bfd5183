#include "platform/ui/CircularProgressView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/GraphicsContext.h"

namespace ui {

CircularProgressView::CircularProgressView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
}

void CircularProgressView::setProgress(float progress) {
    const float clamped = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    if (clamped != progress_) {
        progress_ = clamped;
        setNeedsDisplay();
    }
}

void CircularProgressView::draw(GraphicsContext& context, const Rect& rect) {
    (void)rect;
    const Rect b = bounds();
    const double radius = std::min(b.width(), b.height()) / 2;
    if (radius <= 4) {
        return;
    }
    const Point centre = b.center();
    Path disc;
    disc.addArc(centre, radius, 0, 2 * std::numbers::pi);
    disc.close();
    context.fillPath(disc, Color(0, 0, 0, 0.5));

    const double ringRadius = radius * 0.7;
    const double width = radius * 0.14;
    Path track;
    track.addArc(centre, ringRadius, 0, 2 * std::numbers::pi);
    context.strokePath(track, Color(1, 1, 1, 0.3), {width});
    if (progress_ > 0) {
        const double start = -std::numbers::pi / 2;
        Path ring;
        ring.addArc(centre, ringRadius, start, start + 2 * std::numbers::pi * progress_);
        context.strokePath(ring, Color::white(), {width, LineCap::Round});
    }
}

}  // namespace ui
