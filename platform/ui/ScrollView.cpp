#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollViewDrawing.h"

namespace ui {

namespace {

using Clock = foundation::Clock;

// A throw covers about half its speed (points per second) in points, as the
// phone's normal deceleration does.
constexpr double kThrowFactor = 0.5;
// Beyond an edge the content follows the finger at this rate.
constexpr double kRubberBand = 0.5;
// A page flick needs this speed (points per second) to turn the page.
constexpr double kPageFlickSpeed = 300;

double easeOut(double t) {
    return Animator::curveValue(Animator::Curve::EaseOut, t);
}

// An offset on whole pixels of the screen (ScrollViewDrawing.h).
double onPixels(double v, double lo, double hi) {
    const double scale = Screen::main().scale();
    if (!(scale > 0) || !std::isfinite(v))
        return v;
    // An edge offset computed the other way round may differ in its last bits.
    constexpr double kSame = 1e-6;
    if (v <= lo + kSame)
        return std::floor(v * scale + kSame) / scale;
    if (v >= hi - kSame)
        return std::ceil(v * scale - kSame) / scale;
    return std::round(v * scale) / scale;
}

}  // namespace

class ScrollView::Pan : public PanGestureRecognizer {
  public:
    explicit Pan(ScrollView* owner) : owner_(owner) {}

  protected:
    bool canBeginWithMovement(Point d) const override {
        if (!owner_->scrollEnabled_)
            return false;
        bool h = owner_->canScrollHorizontally();
        bool v = owner_->canScrollVertically();
        if (h && v)
            return true;
        // A one-way scroller leaves the other direction to views around it.
        if (h)
            return std::fabs(d.x) >= std::fabs(d.y);
        if (v)
            return std::fabs(d.y) >= std::fabs(d.x);
        return false;
    }

  private:
    ScrollView* owner_;
};

ScrollView::ScrollView() {
    setup();
}

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setup();
}

ScrollView::~ScrollView() {
    if (ticker_)
        ticker_->invalidate();
}

void ScrollView::setup() {
    setClipsToBounds(true);
    setMultipleTouchEnabled(true);
    pan_ = std::make_shared<Pan>(this);
    pan_->addAction([this](GestureRecognizer& g) { panChanged(g); });
    addGestureRecognizer(pan_);
    pinch_ = std::make_shared<PinchGestureRecognizer>();
    pinch_->addAction([this](GestureRecognizer& g) { pinchChanged(g); });
    addGestureRecognizer(pinch_);
}

// --- Content ---

void ScrollView::setContentSize(Size size) {
    // Set again from layoutSubviews(): the same size must not ask for
    // another layout (and a frame) each time.
    if (size == contentSize_)
        return;
    contentSize_ = size;
    setNeedsLayout();
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
    const Point drawn = drawnContentOffset(*this);
    inset_ = inset;
    // Keep the content where it may rest.
    if (!dragging_ && !animating_)
        applyOffset(clampOffset(contentOffset()));
    // An edge moved under an offset that stayed: the content is drawn a
    // pixel from where it was, all of it. (A new content size lays out
    // and so draws the window anew.)
    if (!(drawnContentOffset(*this) == drawn))
        invalidateBox();
}

Point ScrollView::minimumContentOffset() const {
    return {-inset_.left, -inset_.top};
}

Point ScrollView::maximumContentOffset() const {
    double w = bounds().width();
    double h = bounds().height();
    return {std::max(contentSize_.width + inset_.right - w, -inset_.left),
            std::max(contentSize_.height + inset_.bottom - h, -inset_.top)};
}

Point ScrollView::clampOffset(Point p) const {
    Point lo = minimumContentOffset();
    Point hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

bool ScrollView::canScrollHorizontally() const {
    return alwaysBounceHorizontal_ ||
           contentSize_.width + inset_.left + inset_.right > bounds().width();
}

bool ScrollView::canScrollVertically() const {
    return alwaysBounceVertical_ ||
           contentSize_.height + inset_.top + inset_.bottom > bounds().height();
}

void ScrollView::applyOffset(Point offset) {
    if (offset == contentOffset())
        return;
    Rect b = bounds();
    setBounds({offset, b.size});
    contentOffsetDidChange();
    if (delegate_)
        delegate_->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    stopScrolling();
    // A finger still down goes on from the offset set now (rows added above
    // it, say), not from where its start would put it.
    if (dragging_)
        dragStart_ = {offset.x + dragTranslation_.x, offset.y + dragTranslation_.y};
    if (!animated) {
        applyOffset(offset);
        return;
    }
    animateTo(offset, kScrollAnimationDuration, false);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    Point o = contentOffset();
    Rect visible{o, bounds().size};
    Point target = o;
    if (rect.minX() < visible.minX()) {
        target.x = rect.minX();
    } else if (rect.maxX() > visible.maxX()) {
        target.x = std::min(rect.minX(), rect.maxX() - visible.width());
    }
    if (rect.minY() < visible.minY()) {
        target.y = rect.minY();
    } else if (rect.maxY() > visible.maxY()) {
        target.y = std::min(rect.minY(), rect.maxY() - visible.height());
    }
    target = clampOffset(target);
    if (target == o)
        return;
    setContentOffset(target, animated);
}

bool ScrollView::scrollToTop() {
    if (!scrollsToTop_)
        return false;
    if (delegate_ && !delegate_->scrollViewShouldScrollToTop(*this))
        return false;
    setContentOffset({contentOffset().x, -inset_.top}, true);
    return true;
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

void ScrollView::boundsSizeDidChange(Size) {
    if (!dragging_ && !animating_) {
        Point o = contentOffset();
        Point c = clampOffset(o);
        if (!(c == o))
            applyOffset(c);
    }
}

// --- Touches: a finger on moving content stops it ---

void ScrollView::fingerDown() {
    tracking_ = true;
    if (animating_ && decelerating_)
        stopScrolling();
}

void ScrollView::touchesBegan(const Touches& touches, const Event& event) {
    fingerDown();
    View::touchesBegan(touches, event);
}

void ScrollView::touchesEnded(const Touches& touches, const Event& event) {
    fingerUp();
    View::touchesEnded(touches, event);
}

void ScrollView::touchesCancelled(const Touches& touches, const Event& event) {
    fingerUp();
    View::touchesCancelled(touches, event);
}

// --- Dragging ---

Point ScrollView::dragOffset(Point t) const {
    Point raw{dragStart_.x - t.x, dragStart_.y - t.y};
    if (!canScrollHorizontally())
        raw.x = dragStart_.x;
    if (!canScrollVertically())
        raw.y = dragStart_.y;
    Point lo = minimumContentOffset();
    Point hi = maximumContentOffset();
    auto band = [this](double v, double a, double b) {
        if (!bounces_)
            return std::clamp(v, a, b);
        if (v < a)
            return a - (a - v) * kRubberBand;
        if (v > b)
            return b + (v - b) * kRubberBand;
        return v;
    };
    return {band(raw.x, lo.x, hi.x), band(raw.y, lo.y, hi.y)};
}

Point ScrollView::pageTarget(Point from, Point velocity) const {
    double w = bounds().width();
    double h = bounds().height();
    auto page = [](double offset, double size, double v, double lo, double hi) {
        if (size <= 0)
            return offset;
        double current = std::round(offset / size);
        double exact = offset / size;
        if (v > kPageFlickSpeed) {
            current = std::floor(exact) + 1;
        } else if (v < -kPageFlickSpeed) {
            current = std::ceil(exact) - 1;
        }
        return std::clamp(current * size, lo, hi);
    };
    Point lo = minimumContentOffset();
    Point hi = maximumContentOffset();
    // Content velocity is opposite to the finger's.
    return {page(from.x, w, -velocity.x, lo.x, hi.x), page(from.y, h, -velocity.y, lo.y, hi.y)};
}

void ScrollView::panChanged(GestureRecognizer& g) {
    auto& pan = static_cast<PanGestureRecognizer&>(g);
    switch (g.state()) {
        case GestureState::Began: {
            stopScrolling();
            dragging_ = true;
            dragStart_ = contentOffset();
            if (delegate_)
                delegate_->scrollViewWillBeginDragging(*this);
            dragTranslation_ = pan.translationInView(this);
            applyOffset(dragOffset(dragTranslation_));
            break;
        }
        case GestureState::Changed:
            dragTranslation_ = pan.translationInView(this);
            applyOffset(dragOffset(dragTranslation_));
            break;
        case GestureState::Ended:
        case GestureState::Cancelled: {
            Point v = g.state() == GestureState::Ended ? pan.velocityInView(this) : Point{};
            if (!canScrollHorizontally())
                v.x = 0;
            if (!canScrollVertically())
                v.y = 0;
            Point from = contentOffset();
            Point target;
            if (paging_) {
                target = pageTarget(from, v);
            } else {
                target = clampOffset({from.x - v.x * kThrowFactor, from.y - v.y * kThrowFactor});
            }
            if (delegate_) {
                delegate_->scrollViewWillEndDragging(*this, {-v.x / 1000, -v.y / 1000}, &target);
            }
            dragging_ = false;
            bool decelerate = !(target == from);
            if (delegate_)
                delegate_->scrollViewDidEndDragging(*this, decelerate);
            if (decelerate) {
                decelerating_ = true;
                if (delegate_)
                    delegate_->scrollViewWillBeginDecelerating(*this);
                double speed = std::hypot(v.x, v.y);
                double distance = std::hypot(target.x - from.x, target.y - from.y);
                // Slower throws stop sooner; a bounce back takes a moment.
                double seconds = speed > 0 && !paging_ ? std::clamp(2 * distance / speed, 0.25,
                                                                    kDecelerationMaxDuration)
                                                       : kScrollAnimationDuration;
                animateTo(target, seconds, true);
            }
            break;
        }
        default:
            break;
    }
}

// --- Moving on the clock ---

void ScrollView::animateTo(Point target, double seconds, bool deceleration) {
    if (ticker_)
        ticker_->invalidate();
    animating_ = true;
    decelerating_ = deceleration;
    animFrom_ = contentOffset();
    animTo_ = target;
    animStart_ = Clock::current().now();
    animSeconds_ = seconds;
    auto tick = ui::whileAlive(this, [](ScrollView& self, foundation::Timer&) {
        if (!self.animating_)
            return;
        double t = std::chrono::duration<double>(Clock::current().now() - self.animStart_).count() /
                   self.animSeconds_;
        if (t >= 1) {
            self.applyOffset(self.animTo_);
            self.finishAnimation(true);
            return;
        }
        double k = easeOut(t);
        self.applyOffset({self.animFrom_.x + (self.animTo_.x - self.animFrom_.x) * k,
                          self.animFrom_.y + (self.animTo_.y - self.animFrom_.y) * k});
    });
    ticker_ = foundation::Timer::scheduled(
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(kTick)), true,
        tick);
}

void ScrollView::finishAnimation(bool completed) {
    if (!animating_)
        return;
    animating_ = false;
    if (ticker_) {
        ticker_->invalidate();
        ticker_.reset();
    }
    bool wasDecelerating = decelerating_;
    decelerating_ = false;
    if (!completed || !delegate_)
        return;
    if (wasDecelerating) {
        delegate_->scrollViewDidEndDecelerating(*this);
    } else {
        delegate_->scrollViewDidEndScrollingAnimation(*this);
    }
}

void ScrollView::stopScrolling() {
    finishAnimation(false);
}

// --- Zoom ---

void ScrollView::updateZoomContent() {
    View* z = delegate_ ? delegate_->viewForZooming(*this) : nullptr;
    if (!z)
        return;
    Rect b = z->bounds();
    z->setTransform(AffineTransform::scale(zoomScale_, zoomScale_));
    Size s{b.width() * zoomScale_, b.height() * zoomScale_};
    z->setCenter({s.width / 2, s.height / 2});
    contentSize_ = s;
}

void ScrollView::zoomTo(double scale, Point anchor) {
    View* z = delegate_ ? delegate_->viewForZooming(*this) : nullptr;
    if (!z)
        return;
    double old = zoomScale_;
    zoomScale_ = scale;
    updateZoomContent();
    // Keep the content point under `anchor` (view coordinates) where it is.
    Point o = contentOffset();
    Point contentPoint{(o.x + anchor.x) / old, (o.y + anchor.y) / old};
    Point next{contentPoint.x * scale - anchor.x, contentPoint.y * scale - anchor.y};
    applyOffset(zooming_ ? next : clampOffset(next));
    if (delegate_)
        delegate_->scrollViewDidZoom(*this);
}

void ScrollView::setZoomScale(double scale, bool animated) {
    (void)animated;
    scale = std::clamp(scale, minZoom_, maxZoom_);
    if (scale == zoomScale_)
        return;
    zoomTo(scale, {0, 0});
    applyOffset(clampOffset(contentOffset()));
}

void ScrollView::zoomToRect(const Rect& rect, bool animated) {
    if (rect.isEmpty())
        return;
    double scale = std::min(bounds().width() / rect.width(), bounds().height() / rect.height());
    scale = std::clamp(scale, minZoom_, maxZoom_);
    zoomScale_ = scale;
    updateZoomContent();
    if (delegate_)
        delegate_->scrollViewDidZoom(*this);
    Point target = clampOffset(
        {rect.midX() * scale - bounds().width() / 2, rect.midY() * scale - bounds().height() / 2});
    setContentOffset(target, animated);
}

void ScrollView::pinchChanged(GestureRecognizer& g) {
    auto& pinch = static_cast<PinchGestureRecognizer&>(g);
    View* z = delegate_ ? delegate_->viewForZooming(*this) : nullptr;
    if (!z || minZoom_ == maxZoom_)
        return;
    Point anchor = g.locationInView(this);
    anchor = {anchor.x - contentOffset().x, anchor.y - contentOffset().y};
    switch (g.state()) {
        case GestureState::Began:
            stopScrolling();
            zooming_ = true;
            zoomStart_ = zoomScale_;
            delegate_->scrollViewWillBeginZooming(*this, z);
            [[fallthrough]];
        case GestureState::Changed: {
            double s = zoomStart_ * pinch.scale();
            if (!bouncesZoom_)
                s = std::clamp(s, minZoom_, maxZoom_);
            zoomTo(s, anchor);
            break;
        }
        case GestureState::Ended:
        case GestureState::Cancelled: {
            zooming_ = false;
            double s = std::clamp(zoomScale_, minZoom_, maxZoom_);
            if (s != zoomScale_)
                zoomTo(s, anchor);
            applyOffset(clampOffset(contentOffset()));
            delegate_->scrollViewDidEndZooming(*this, z, zoomScale_);
            break;
        }
        default:
            break;
    }
}

Point drawnContentOffset(const ScrollView& scrollView) {
    const Point offset = scrollView.contentOffset();
    const Point lo = scrollView.minimumContentOffset();
    const Point hi = scrollView.maximumContentOffset();
    return {onPixels(offset.x, lo.x, hi.x), onPixels(offset.y, lo.y, hi.y)};
}

Point drawnBoundsOrigin(const View& view, Point origin) {
    const auto* scrollView = dynamic_cast<const ScrollView*>(&view);
    if (!scrollView)
        return origin;
    const Point lo = scrollView->minimumContentOffset();
    const Point hi = scrollView->maximumContentOffset();
    return {onPixels(origin.x, lo.x, hi.x), onPixels(origin.y, lo.y, hi.y)};
}

}  // namespace ui
