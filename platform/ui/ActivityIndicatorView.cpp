#include "platform/ui/ActivityIndicatorView.h"

#include <chrono>
#include <cmath>
#include <numbers>

#include "platform/ui/Alive.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {

double side(ActivityIndicatorView::Style s) {
    return s == ActivityIndicatorView::Style::WhiteLarge ? 37 : 20;
}

}  // namespace

ActivityIndicatorView::ActivityIndicatorView(Style style)
    : View(Rect{0, 0, side(style), side(style)}), style_(style) {
    setUserInteractionEnabled(false);
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() {
    if (ticker_)
        ticker_->invalidate();
}

void ActivityIndicatorView::setStyle(Style style) {
    style_ = style;
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(const Color& color) {
    color_ = color;
    setNeedsDisplay();
}

Color ActivityIndicatorView::color() const {
    if (color_)
        return *color_;
    return style_ == Style::Gray ? Color::gray() : Color::white();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (!animating_)
        setHidden(hides);
}

void ActivityIndicatorView::startAnimating() {
    if (animating_)
        return;
    animating_ = true;
    started_ = foundation::Clock::current().now();
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicatorView::askForNextSpoke() {
    // The next frame is asked for by drawing this one: a spinner out of sight
    // (scrolled away, hidden, off the window) is not drawn and stops asking.
    if (!animating_ || ticker_)
        return;
    using Clock = foundation::Clock;
    const Clock::Duration spoke = Clock::Duration(std::chrono::seconds(1)) / kSpokes;
    const Clock::Duration into = (Clock::current().now() - started_) % spoke;
    auto weak = ui::alive(this);
    ticker_ = foundation::Timer::scheduled(spoke - into, false, [weak](foundation::Timer&) {
        auto v = weak.lock();
        if (!v)
            return;
        v->ticker_.reset();
        v->setNeedsDisplay();
    });
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_)
        return;
    animating_ = false;
    if (ticker_) {
        ticker_->invalidate();
        ticker_.reset();
    }
    if (hidesWhenStopped_)
        setHidden(true);
    setNeedsDisplay();
}

int ActivityIndicatorView::currentSpoke() const {
    if (!animating_)
        return 0;
    double s = std::chrono::duration<double>(foundation::Clock::current().now() - started_).count();
    return static_cast<int>(std::fmod(s, 1.0) * kSpokes) % kSpokes;
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    return {side(style_), side(style_)};
}

void ActivityIndicatorView::draw(GraphicsContext& context, const Rect&) {
    askForNextSpoke();
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    Point c{b.midX(), b.midY()};
    Color base = color();
    int lead = currentSpoke();
    double width = std::max(1.5, r * 0.2);
    for (int i = 0; i < kSpokes; ++i) {
        double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
        int age = (lead - i + kSpokes) % kSpokes;
        double alpha = 1.0 - 0.7 * age / (kSpokes - 1);
        Point from{c.x + std::cos(angle) * r * 0.45, c.y + std::sin(angle) * r * 0.45};
        Point to{c.x + std::cos(angle) * (r - width / 2), c.y + std::sin(angle) * (r - width / 2)};
        context.strokeLine(from, to, base.withAlpha(base.a * alpha), width, LineCap::Round);
    }
}

}  // namespace ui
