#include "platform/ui/ShapeViews.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/ui/Alive.h"
#include "platform/ui/PathMeasure.h"

namespace ui {

namespace {

constexpr double kPi = 3.141592653589793;

double secondsSince(foundation::Clock::TimePoint start) {
    return std::chrono::duration<double>(foundation::Clock::current().now() - start).count();
}

}  // namespace

// ----- ClockTween -----

void ClockTween::set(double value) {
    from_ = to_ = value;
    duration_ = 0;
}

void ClockTween::animate(double to, double duration, Animator::Curve curve) {
    from_ = value();
    to_ = to;
    duration_ = std::max(0.0, duration);
    curve_ = curve;
    start_ = foundation::Clock::current().now();
}

double ClockTween::value() const {
    if (duration_ <= 0)
        return to_;
    const double t = secondsSince(start_) / duration_;
    if (t >= 1)
        return to_;
    return from_ + (to_ - from_) * Animator::curveValue(curve_, std::max(0.0, t));
}

bool ClockTween::running() const {
    return duration_ > 0 && secondsSince(start_) < duration_;
}

// ----- RedrawTicker -----

void RedrawTicker::start(View& view, std::function<bool()> running) {
    stop();
    auto weak = ui::alive(&view);
    timer_ = foundation::Timer::scheduled(
        std::chrono::microseconds(16667), true,
        [weak, running = std::move(running)](foundation::Timer& timer) {
            auto strong = weak.lock();
            if (!strong) {
                timer.invalidate();
                return;
            }
            strong->setNeedsDisplay();
            if (!running())
                timer.invalidate();
        });
}

void RedrawTicker::stop() {
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

// ----- RingProgressView -----

void RingProgressView::setProgress(double fraction, bool animated, double duration) {
    fraction = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    if (animated && duration > 0) {
        progress_.animate(fraction, duration, Animator::Curve::EaseOut);
        ticker_.start(*this, [this] { return progress_.running(); });
    } else {
        progress_.set(fraction);
    }
    setNeedsDisplay();
}

void RingProgressView::draw(GraphicsContext& context, const Rect& rect) {
    View::draw(context, rect);
    const Rect b = bounds();
    const double inset = std::max(trackWidth, progressWidth) / 2;
    const double radius = std::min(b.size.width, b.size.height) / 2 - inset;
    if (radius <= 0)
        return;
    const Point centre{b.size.width / 2, b.size.height / 2};
    Path track;
    track.addArc(centre, radius, 0, 2 * kPi);
    context.strokePath(track, trackColor, StrokeStyle{trackWidth});
    const double shown = presentedProgress();
    if (shown <= 0)
        return;
    Path arc;
    arc.addArc(centre, radius, -kPi / 2, -kPi / 2 + 2 * kPi * shown, true);
    context.strokePath(arc, progressColor, StrokeStyle{progressWidth, LineCap::Round});
}

// ----- ShapeView -----

void ShapeView::setStrokeEnd(double end, bool animated, double duration, Animator::Curve curve) {
    end = std::clamp(end, 0.0, 1.0);
    if (animated && duration > 0) {
        strokeEnd_.animate(end, duration, curve);
        ticker_.start(*this, [this] { return strokeEnd_.running() || fillOffset_.running(); });
    } else {
        strokeEnd_.set(end);
    }
    setNeedsDisplay();
}

void ShapeView::slideFillUp(double offset, double duration, Animator::Curve curve) {
    fillOffset_.set(offset);
    fillOffset_.animate(0, duration, curve);
    ticker_.start(*this, [this] { return strokeEnd_.running() || fillOffset_.running(); });
    setNeedsDisplay();
}

void ShapeView::draw(GraphicsContext& context, const Rect& rect) {
    View::draw(context, rect);
    if (path.isEmpty())
        return;
    context.save();
    context.clipToRect(bounds());
    const double offset = presentedFillOffset();
    if (fillColor) {
        context.save();
        context.translate(0, offset);
        context.fillPath(path, *fillColor);
        context.restore();
    }
    const double end = presentedStrokeEnd();
    if (end > 0) {
        context.translate(0, offset);
        const Path shown = end >= 1 ? path : PathMeasure(path).trimmed(end);
        context.strokePath(shown, strokeColor, stroke);
    }
    context.restore();
}

}  // namespace ui
