#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/DrawPlanning.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollViewDrawing.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

Rect contentRect(ContentMode mode, Size content, const Rect& b) {
    double w = content.width;
    double h = content.height;
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw:
            return b;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            if (w <= 0 || h <= 0)
                return b;
            double sx = b.width() / w;
            double sy = b.height() / h;
            double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            double cw = w * s;
            double ch = h * s;
            return {b.x() + (b.width() - cw) / 2, b.y() + (b.height() - ch) / 2, cw, ch};
        }
        case ContentMode::Center:
            return {b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h};
        case ContentMode::Top:
            return {b.x() + (b.width() - w) / 2, b.y(), w, h};
        case ContentMode::Bottom:
            return {b.x() + (b.width() - w) / 2, b.maxY() - h, w, h};
        case ContentMode::Left:
            return {b.x(), b.y() + (b.height() - h) / 2, w, h};
        case ContentMode::Right:
            return {b.maxX() - w, b.y() + (b.height() - h) / 2, w, h};
        case ContentMode::TopLeft:
            return {b.x(), b.y(), w, h};
        case ContentMode::TopRight:
            return {b.maxX() - w, b.y(), w, h};
        case ContentMode::BottomLeft:
            return {b.x(), b.maxY() - h, w, h};
        case ContentMode::BottomRight:
            return {b.maxX() - w, b.maxY() - h, w, h};
    }
    return b;
}

View::View() = default;

View::View(const Rect& frame) {
    center_ = frame.center();
    bounds_ = {0, 0, frame.width(), frame.height()};
}

View::~View() {
    if (runningAnimations_ > 0)
        Animator::viewDestroyed(this);
    for (auto& s : subviews_)
        s->superview_ = nullptr;
    for (auto& g : recognizers_)
        g->view_ = nullptr;
}

// --- Geometry ---

Rect View::frame() const {
    double w = bounds_.width();
    double h = bounds_.height();
    if (transform_.isIdentity())
        return {center_.x - w / 2, center_.y - h / 2, w, h};
    return transform_.apply(Rect{-w / 2, -h / 2, w, h}).offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& frame) {
    if (frame == this->frame() && !Animator::isCapturing())
        return;
    Size old = bounds_.size;
    Rect newBounds = bounds_;
    newBounds.size = frame.size;
    Animator::willChange(*this, Animator::Property::Center, frame.center());
    center_ = frame.center();
    if (!(newBounds == bounds_) || Animator::isCapturing()) {
        Animator::willChange(*this, Animator::Property::Bounds, newBounds);
        bounds_ = newBounds;
    }
    if (!(old == bounds_.size)) {
        resizeSubviews(old);
        setNeedsLayout();
        setNeedsDisplay();
        boundsSizeDidChange(old);
    }
    invalidate();
}

void View::setBounds(const Rect& bounds) {
    if (bounds == bounds_ && !Animator::isCapturing())
        return;
    Size old = bounds_.size;
    Animator::willChange(*this, Animator::Property::Bounds, bounds);
    bounds_ = bounds;
    if (!(old == bounds_.size)) {
        resizeSubviews(old);
        setNeedsDisplay();
        boundsSizeDidChange(old);
    }
    // Scrolling moves the bounds origin; subviews are placed anew. A view
    // that clips changes nothing outside its box by scrolling.
    if (old == bounds_.size && clipsToBounds_) {
        needsLayout_ = true;
        invalidateBox();
        return;
    }
    setNeedsLayout();
    invalidate();
}

void View::setCenter(Point center) {
    if (center == center_ && !Animator::isCapturing())
        return;
    Animator::willChange(*this, Animator::Property::Center, center);
    center_ = center;
    invalidate();
}

void View::setTransform(const AffineTransform& transform) {
    if (transform == transform_ && !Animator::isCapturing())
        return;
    Animator::willChange(*this, Animator::Property::Transform, transform);
    transform_ = transform;
    invalidate();
}

void View::resizeSubviews(Size old) {
    if (!autoresizesSubviews_)
        return;
    double dw = bounds_.width() - old.width;
    double dh = bounds_.height() - old.height;
    if (dw == 0 && dh == 0)
        return;
    // Each axis: the change is shared among the flexible parts (margin
    // before, size, margin after) in proportion to their sizes, or equally
    // when they are all zero.
    auto share = [](double delta, double before, double size, double after, bool fb, bool fs,
                    bool fa, double& x, double& w) {
        int count = fb + fs + fa;
        if (count == 0 || delta == 0)
            return;
        double total = (fb ? before : 0) + (fs ? size : 0) + (fa ? after : 0);
        auto part = [&](bool flex, double v) {
            if (!flex)
                return 0.0;
            return total > 0 ? delta * v / total : delta / count;
        };
        x += part(fb, before);
        w += part(fs, size);
    };
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) {
        unsigned m = s->autoresizingMask_;
        if (m == Autoresizing::None)
            continue;
        Rect f = s->frame();
        double x = f.x(), y = f.y(), w = f.width(), h = f.height();
        share(dw, f.x(), f.width(), old.width - f.maxX(), m & Autoresizing::FlexibleLeftMargin,
              m & Autoresizing::FlexibleWidth, m & Autoresizing::FlexibleRightMargin, x, w);
        share(dh, f.y(), f.height(), old.height - f.maxY(), m & Autoresizing::FlexibleTopMargin,
              m & Autoresizing::FlexibleHeight, m & Autoresizing::FlexibleBottomMargin, y, h);
        s->setFrame({x, y, w, h});
    }
}

// --- Hierarchy ---

void View::addSubview(std::shared_ptr<View> view) {
    insertSubview(std::move(view), subviews_.size() + 1);
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t from = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        if (index > from)
            --index;
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
        invalidate();
        return;
    }
    Window* oldWindow = view->window();
    Window* newWindow = window();
    if (view->superview_)
        view->removeFromSuperview();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        view->notifyWindowChange(oldWindow, newWindow, false);
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = this;
    view->setNeedsLayout();
    if (oldWindow != newWindow)
        view->notifyWindowChange(oldWindow, newWindow, true);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    setNeedsLayout();
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& s) { return s.get() == sibling; });
    std::size_t index = it == subviews_.end()
                            ? subviews_.size()
                            : static_cast<std::size_t>(it - subviews_.begin()) + 1;
    insertSubview(std::move(view), index);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& s) { return s.get() == sibling; });
    std::size_t index =
        it == subviews_.end() ? 0 : static_cast<std::size_t>(it - subviews_.begin());
    insertSubview(std::move(view), index);
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent)
        return;
    // Keep this view alive through the hooks even if the parent held the
    // last reference.
    std::shared_ptr<View> self;
    for (auto& s : parent->subviews_) {
        if (s.get() == this)
            self = s;
    }
    Window* oldWindow = window();
    parent->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    if (oldWindow)
        notifyWindowChange(oldWindow, nullptr, false);
    parent->subviews_.erase(std::remove(parent->subviews_.begin(), parent->subviews_.end(), self),
                            parent->subviews_.end());
    superview_ = nullptr;
    if (oldWindow)
        notifyWindowChange(oldWindow, nullptr, true);
    didMoveToSuperview();
    parent->setNeedsLayout();
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& s) { return s.get() == view; });
    if (it == subviews_.end())
        return;
    std::shared_ptr<View> v = *it;
    subviews_.erase(it);
    subviews_.push_back(std::move(v));
    invalidate();
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& s) { return s.get() == view; });
    if (it == subviews_.end())
        return;
    std::shared_ptr<View> v = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), std::move(v));
    invalidate();
}

void View::exchangeSubviews(std::size_t a, std::size_t b) {
    if (a >= subviews_.size() || b >= subviews_.size() || a == b)
        return;
    std::swap(subviews_[a], subviews_[b]);
    invalidate();
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_) {
        if (v == view)
            return true;
    }
    return false;
}

View* View::viewWithTag(int tag) {
    if (tag_ == tag)
        return this;
    for (auto& s : subviews_) {
        if (View* v = s->viewWithTag(tag))
            return v;
    }
    return nullptr;
}

Window* View::window() const {
    const View* v = this;
    while (v->superview_)
        v = v->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

void View::notifyWindowChange(Window* from, Window* to, bool after) {
    if (!after) {
        willMoveToWindow(to);
        if (!to) {
            // A first responder leaving the screen gives up its status.
            Responder* first = Application::shared().firstResponder();
            if (auto* fv = dynamic_cast<View*>(first); fv && fv->isDescendantOf(this)) {
                Application::shared().setFirstResponder(nullptr);
            }
        }
    } else {
        didMoveToWindow();
    }
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) {
        s->notifyWindowChange(from, to, after);
    }
}

// --- Appearance ---

void View::setHidden(bool hidden) {
    if (hidden == hidden_)
        return;
    hidden_ = hidden;
    hiddenDidChange();
    invalidate();
}

void View::setAlpha(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_ && !Animator::isCapturing())
        return;
    Animator::willChange(*this, Animator::Property::Alpha, alpha);
    alpha_ = alpha;
    invalidate();
}

void View::setBackgroundColor(const Color& color) {
    if (color == backgroundColor_ && !Animator::isCapturing())
        return;
    Animator::willChange(*this, Animator::Property::BackgroundColor, color);
    backgroundColor_ = color;
    invalidate();
}

void View::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    invalidate();
}

void View::setBorderWidth(double width) {
    borderWidth_ = width;
    invalidate();
}

void View::setBorderColor(const Color& color) {
    borderColor_ = color;
    invalidate();
}

void View::setClipsToBounds(bool clips) {
    clipsToBounds_ = clips;
    invalidate();
}

void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    setNeedsDisplay();
}

Color View::tintColor() const {
    for (const View* v = this; v; v = v->superview_) {
        if (v->tintColor_)
            return *v->tintColor_;
    }
    return Color::systemBlue();
}

void View::setTintColor(const Color& color) {
    tintColor_ = color;
    setNeedsDisplay();
}

// --- Touches ---

View* View::hitTest(Point point) {
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01)
        return nullptr;
    if (runningAnimations_ > 0 && !Animator::allowsInteraction(*this))
        return nullptr;
    if (!pointInside(point))
        return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* s = it->get();
        if (View* hit = s->hitTest(s->fromSuperview(point)))
            return hit;
    }
    return this;
}

bool View::pointInside(Point point) const {
    return bounds_.contains(point);
}

// --- Gestures ---

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer)
        return;
    if (recognizer->view_ && recognizer->view_ != this) {
        recognizer->view_->removeGestureRecognizer(recognizer.get());
    }
    if (recognizer->view_ == this)
        return;
    recognizer->view_ = this;
    recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                           [&](const auto& g) { return g.get() == recognizer; });
    if (it == recognizers_.end())
        return;
    (*it)->reset();
    (*it)->view_ = nullptr;
    recognizers_.erase(it);
}

// --- Layout ---

void View::setNeedsLayout() {
    needsLayout_ = true;
    invalidate();
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        if (viewController_)
            viewController_->viewWillLayoutSubviews();
        layoutSubviews();
        if (viewController_)
            viewController_->viewDidLayoutSubviews();
    }
    // Layout may add or remove subviews; walk a copy.
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews_))
        s->layoutIfNeeded();
}

Size View::sizeThatFits(Size) const {
    return bounds_.size;
}

void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame({f.origin, s});
}

// --- Drawing ---

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    // Hidden, the new content shows only once shown, and showing redraws.
    for (const View* v = this; v; v = v->superview_) {
        if (v->hidden_)
            return;
    }
    invalidateBox();
}

void View::draw(GraphicsContext&, const Rect&) {}

// --- Drawing plan ---
//
// Before drawing, the tree is walked front to back in the context's pixels,
// collecting the rectangles of whole pixels that opaque backgrounds surely
// cover. What is drawn before such a background and lies inside its
// rectangle cannot show: a background, a draw() or a whole subtree there is
// left out, as is a subtree that lies wholly outside the clip. A view's
// paint reaches its box (the overhang margin more for draw() unless it
// clips); an opaque background counts only where nothing can show through
// it: colour and view alpha 1, no animation, no rotation or skew on the way
// to the pixels, within its clipping ancestors, inside its rounded corners.
// A square background that such covers hide across a whole side (a root
// view under a table that leaves a band above it) is filled only where it
// still shows.

namespace {

constexpr std::uint8_t kSkipTree = 1;
constexpr std::uint8_t kSkipBackground = 2;
constexpr std::uint8_t kSkipContent = 4;
// View::kOverhang, which drawHierarchy() checks it against.
constexpr double kMargin = 8;
// Beyond this many rectangles, further opaque backgrounds are not collected.
constexpr std::size_t kMaxCovers = 32;
// A rectangle in pixels by its edges: the plan's arithmetic, kept cheap.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool isEmpty() const { return !(x1 > x0 && y1 > y0); }
    double area() const { return isEmpty() ? 0 : (x1 - x0) * (y1 - y0); }
    bool contains(const Box& b) const {
        return b.x0 >= x0 && b.x1 <= x1 && b.y0 >= y0 && b.y1 <= y1;
    }
    Box intersection(const Box& b) const {
        return {std::max(x0, b.x0), std::max(y0, b.y0), std::min(x1, b.x1), std::min(y1, b.y1)};
    }
    Box unionWith(const Box& b) const {
        if (isEmpty())
            return b;
        if (b.isEmpty())
            return *this;
        return {std::min(x0, b.x0), std::min(y0, b.y0), std::max(x1, b.x1), std::max(y1, b.y1)};
    }
};
constexpr Box kEverywhere{-1e12, -1e12, 1e12, 1e12};

// The bounding box of `r` through `t`.
Box boxOf(const AffineTransform& t, const Rect& r) {
    if (t.b == 0 && t.c == 0) {
        const double xa = t.a * r.minX() + t.tx, xb = t.a * r.maxX() + t.tx;
        const double ya = t.d * r.minY() + t.ty, yb = t.d * r.maxY() + t.ty;
        return {std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
    }
    const Rect b = t.apply(r);
    return {b.minX(), b.minY(), b.maxX(), b.maxY()};
}

bool axisAligned(const AffineTransform& t) {
    return t.b == 0 && t.c == 0 && t.a > 0 && t.d > 0;
}

// What a rounded rectangle surely covers: the larger of its two cross bars.
Rect insideCorners(const Rect& r, double radius) {
    if (radius <= 0)
        return r;
    radius = std::min(radius, std::min(r.width(), r.height()) / 2);
    const Rect wide = r.insetBy(0, radius);
    const Rect tall = r.insetBy(radius, 0);
    return wide.width() * wide.height() >= tall.width() * tall.height() ? wide : tall;
}

// The whole pixels inside `b`.
Box wholePixelsIn(const Box& b) {
    const Box whole{std::ceil(b.x0), std::ceil(b.y0), std::floor(b.x1), std::floor(b.y1)};
    return whole.isEmpty() ? Box{} : whole;
}

class DrawPlan {
  public:
    DrawPlan() { covers_.reserve(kMaxCovers); }

    // What drawing `view` leaves out.
    std::uint8_t culled(const View* view) const {
        auto it = culled_.find(view);
        return it == culled_.end() ? 0 : it->second;
    }

    // The part of `view`'s box its background is filled in, when covers
    // hide the rest.
    std::optional<Rect> backgroundPart(const View* view) const {
        if (backgroundParts_.empty())
            return std::nullopt;
        auto it = backgroundParts_.find(view);
        if (it == backgroundParts_.end())
            return std::nullopt;
        return it->second;
    }

    Rect largestCover() const {
        Box largest;
        for (const Box& b : covers_) {
            if (b.area() > largest.area())
                largest = b;
        }
        return largest.isEmpty() ? Rect{}
                                 : Rect{largest.x0, largest.y0, largest.x1 - largest.x0,
                                        largest.y1 - largest.y0};
    }

    // Plans `view`'s subtree, drawn through `toDevice` (the superview's
    // bounds to pixels) within `clip` (pixels); an opaque background counts
    // only within `coverClip`, what its clipping ancestors surely let
    // through. Returns the pixels the subtree may paint.
    Box plan(const View& view, const AffineTransform& toDevice, const Box& clip,
             const Box& coverClip) {
        if (view.isHidden())
            return {};
        const View::Presentation p = view.presentation();
        if (p.alpha <= 0.001)
            return {};
        const double w = p.bounds.width();
        const double h = p.bounds.height();
        AffineTransform boxToDevice = AffineTransform::translation(-w / 2, -h / 2);
        if (!p.transform.isIdentity())
            boxToDevice = boxToDevice.concat(p.transform);
        boxToDevice = boxToDevice.concat(AffineTransform::translation(p.center.x, p.center.y))
                          .concat(toDevice);
        const Rect box{0, 0, w, h};
        const bool clips = view.clipsToBounds();
        const Box boxPixels = boxOf(boxToDevice, box);
        // Its border stays in the box, but for a box smaller than the line.
        const double border = view.borderWidth();
        const Box own = boxOf(boxToDevice, clips ? box.insetBy(-border, -border)
                                                 : box.insetBy(-kMargin, -kMargin));
        const std::size_t after = covers_.size();

        Box inner = clip;
        Box innerCover = coverClip;
        if (clips) {
            inner = clip.intersection(boxPixels);
            innerCover =
                axisAligned(boxToDevice)
                    ? coverClip.intersection(
                          boxOf(boxToDevice, insideCorners(box, view.cornerRadius())))
                    : Box{};
        }
        Box drawn;
        if (!inner.isEmpty()) {
            const Point origin = drawnBoundsOrigin(view, p.bounds.origin);
            const AffineTransform contentToDevice =
                AffineTransform::translation(-origin.x, -origin.y).concat(boxToDevice);
            const auto& subviews = view.subviews();
            for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
                drawn = drawn.unionWith(plan(**it, contentToDevice, inner, innerCover));
        }
        std::uint8_t culled = 0;
        // The background and draw() go under the subviews: their opaque
        // backgrounds hide them too.
        if (!p.backgroundColor.isClear() &&
            hides(boxPixels.intersection(clip), covers_.size()))
            culled |= kSkipBackground;
        if (hides(own.intersection(clip), covers_.size()))
            culled |= kSkipContent;
        // In a half-transparent view's layer a background hides only what
        // the layer holds.
        if (p.alpha < 1)
            covers_.resize(after);
        const Box reach = (clips ? own : own.unionWith(drawn)).intersection(clip);
        if (hides(reach, after)) {
            covers_.resize(after);
            culled_[&view] = kSkipTree;
            return {};
        }
        if (!p.backgroundColor.isClear() && !(culled & kSkipBackground) &&
            view.cornerRadius() <= 0 && axisAligned(boxToDevice) &&
            !trimBackground(view, boxToDevice, boxPixels))
            culled |= kSkipBackground;
        if (culled)
            culled_[&view] = culled;
        if (p.backgroundColor.a >= 1 && p.alpha >= 1 && axisAligned(boxToDevice) &&
            !Animator::isAnimating(view)) {
            add(wholePixelsIn(
                boxOf(boxToDevice, insideCorners(box, view.cornerRadius())).intersection(coverClip)));
        }
        return reach;
    }

  private:
    // Cuts from `view`'s background the bands that covers drawn after it
    // hide across its whole width or height; keeps what is left, in the
    // view's box, when anything was cut. False when nothing is left.
    bool trimBackground(const View& view, const AffineTransform& boxToDevice, Box part) {
        const Box whole = part;
        // Each cut moves an edge onto a cover's edge, so this many rounds
        // take every cut there is.
        // Cuts from [lo, hi) the end that [from, to) covers, if any.
        auto cutEnds = [](double& lo, double& hi, double from, double to) {
            bool cut = false;
            if (from <= lo && to > lo) {
                lo = to;
                cut = true;
            }
            if (to >= hi && from < hi) {
                hi = from;
                cut = true;
            }
            return cut;
        };
        for (std::size_t round = 0; round <= covers_.size() && !part.isEmpty(); ++round) {
            bool cut = false;
            for (const Box& c : covers_) {
                if (c.x0 <= part.x0 && c.x1 >= part.x1)
                    cut = cutEnds(part.y0, part.y1, c.y0, c.y1) || cut;
                if (c.y0 <= part.y0 && c.y1 >= part.y1)
                    cut = cutEnds(part.x0, part.x1, c.x0, c.x1) || cut;
            }
            if (!cut)
                break;
        }
        if (part.x0 == whole.x0 && part.y0 == whole.y0 && part.x1 == whole.x1 &&
            part.y1 == whole.y1)
            return true;
        if (part.isEmpty())
            return false;
        // Back from pixels to the box: the transform only scales and moves.
        const double x0 = (part.x0 - boxToDevice.tx) / boxToDevice.a;
        const double x1 = (part.x1 - boxToDevice.tx) / boxToDevice.a;
        const double y0 = (part.y0 - boxToDevice.ty) / boxToDevice.d;
        const double y1 = (part.y1 - boxToDevice.ty) / boxToDevice.d;
        backgroundParts_[&view] = Rect{x0, y0, x1 - x0, y1 - y0};
        return true;
    }

    // Nothing of `b` can show past covers_[0, count).
    bool hides(const Box& b, std::size_t count) const {
        if (b.isEmpty())
            return true;
        for (std::size_t i = 0; i < count; ++i) {
            if (covers_[i].contains(b))
                return true;
        }
        return false;
    }

    void add(const Box& b) {
        if (b.isEmpty() || hides(b, covers_.size()) || covers_.size() >= kMaxCovers)
            return;
        // Two that continue each other along a whole side (a table above its
        // input bar) also cover their union, kept as a third so that the two
        // keep their places in the order.
        for (const Box& o : covers_) {
            const bool column = o.x0 == b.x0 && o.x1 == b.x1 && o.y1 >= b.y0 && b.y1 >= o.y0;
            const bool row = o.y0 == b.y0 && o.y1 == b.y1 && o.x1 >= b.x0 && b.x1 >= o.x0;
            if (column || row) {
                const Box both = o.unionWith(b);
                covers_.push_back(b);
                if (covers_.size() < kMaxCovers)
                    covers_.push_back(both);
                return;
            }
        }
        covers_.push_back(b);
    }

    // Pixels covered by opaque backgrounds drawn after what is being
    // planned; a subtree's own come after those drawn after the subtree.
    std::vector<Box> covers_;
    std::unordered_map<const View*, std::uint8_t> culled_;
    std::unordered_map<const View*, Rect> backgroundParts_;
};

std::optional<DrawPlan> makePlan(View& root, GraphicsContext& context) {
    const auto space = context.deviceSpace();
    if (!space)
        return std::nullopt;
    DrawPlan plan;
    const Rect& c = space->clip;
    plan.plan(root, space->toDevice, {c.minX(), c.minY(), c.maxX(), c.maxY()}, kEverywhere);
    return plan;
}

// The drawing under way: drawHierarchy() recurses through the subviews on
// its context, with the plan (none when the context cannot say its pixels).
struct Drawing {
    const GraphicsContext* context = nullptr;
    const DrawPlan* plan = nullptr;
};
// Per thread: a picture may be drawn from views off the main thread.
thread_local const Drawing* currentDrawing = nullptr;

// Draws `root` on `context` as the drawing `drawing`.
void drawAs(const Drawing& drawing, View& root, GraphicsContext& context) {
    struct Restore {
        const Drawing* outer = currentDrawing;
        ~Restore() { currentDrawing = outer; }
    } restore;
    currentDrawing = &drawing;
    root.drawHierarchy(context);
}

}  // namespace

struct PlannedDrawing::Impl {
    View& root;
    GraphicsContext& context;
    std::optional<DrawPlan> plan;
};

PlannedDrawing::PlannedDrawing(View& root, GraphicsContext& context)
    : impl_(new Impl{root, context, makePlan(root, context)}) {}

PlannedDrawing::~PlannedDrawing() = default;

Rect PlannedDrawing::opaqueCover() const {
    return impl_->plan ? impl_->plan->largestCover() : Rect{};
}

void PlannedDrawing::draw() {
    drawAs({&impl_->context, impl_->plan ? &*impl_->plan : nullptr}, impl_->root,
           impl_->context);
}

void View::drawHierarchy(GraphicsContext& ctx) {
    static_assert(kMargin == kOverhang);
    // A tree drawn on its own context (a picture made while drawing) is
    // planned on its own.
    if (!currentDrawing || currentDrawing->context != &ctx) {
        const std::optional<DrawPlan> plan = makePlan(*this, ctx);
        drawAs({&ctx, plan ? &*plan : nullptr}, *this, ctx);
        return;
    }
    needsDisplay_ = false;
    if (hidden_)
        return;
    const std::uint8_t culled = currentDrawing->plan ? currentDrawing->plan->culled(this) : 0;
    if (culled & kSkipTree)
        return;
    Presentation p = presentation();
    if (p.alpha <= 0.001)
        return;
    double w = p.bounds.width();
    double h = p.bounds.height();
    ctx.save();
    ctx.translate(p.center.x, p.center.y);
    if (!p.transform.isIdentity())
        ctx.concatTransform(p.transform);
    ctx.translate(-w / 2, -h / 2);
    Rect box{0, 0, w, h};
    // Out of sight: a view whose drawing stays inside its box (it clips, or
    // has no subviews that could reach out) is not drawn at all. The margin
    // keeps what a view draws just past its edge (a shadow, an overhanging
    // glyph).
    if ((clipsToBounds_ || subviews_.empty()) &&
        ctx.isClippedOut(box.insetBy(-kOverhang, -kOverhang))) {
        ctx.restore();
        return;
    }
    bool layer = p.alpha < 1;
    if (layer)
        ctx.beginTransparencyLayer(p.alpha);
    if (!p.backgroundColor.isClear() && !(culled & kSkipBackground)) {
        const std::optional<Rect> part =
            currentDrawing->plan ? currentDrawing->plan->backgroundPart(this) : std::nullopt;
        ctx.fillRect(part.value_or(box), p.backgroundColor, cornerRadius_);
    }
    ctx.save();
    if (clipsToBounds_)
        ctx.clipToRect(box, cornerRadius_);
    const Point origin = drawnBoundsOrigin(*this, p.bounds.origin);
    ctx.translate(-origin.x, -origin.y);
    if (!(culled & kSkipContent))
        draw(ctx, {origin, p.bounds.size});
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews_))
        s->drawHierarchy(ctx);
    ctx.restore();
    if (borderWidth_ > 0 && !borderColor_.isClear()) {
        double half = borderWidth_ / 2;
        ctx.strokeRect(box.insetBy(half, half), borderColor_, borderWidth_,
                       std::max(0.0, cornerRadius_ - half));
    }
    if (layer)
        ctx.endTransparencyLayer();
    ctx.restore();
}

void View::invalidate() {
    View* v = this;
    while (v->superview_)
        v = v->superview_;
    if (auto* w = dynamic_cast<Window*>(v))
        w->markChanged();
}

void View::invalidateBox() {
    // A scroll view above draws this box up to a pixel from where its
    // bounds put it (its content stands on whole pixels).
    bool nudged = false;
    View* v = this;
    while (v->superview_) {
        v = v->superview_;
        nudged = nudged || !(drawnBoundsOrigin(*v, v->bounds_.origin) == v->bounds_.origin);
    }
    auto* w = dynamic_cast<Window*>(v);
    if (!w)
        return;
    if (w == this) {
        w->markChanged();
        return;
    }
    // What draw() paints may reach just past an unclipped box, as the
    // out-of-sight test in drawHierarchy() allows for.
    const Rect box = clipsToBounds_ ? bounds_ : bounds_.insetBy(-kOverhang, -kOverhang);
    const Rect damaged = convertRect(box, nullptr);
    w->markDamaged(nudged ? damaged.insetBy(-1, -1) : damaged);
}

// --- Animation ---

Rect View::Presentation::frame() const {
    double w = bounds.width();
    double h = bounds.height();
    if (transform.isIdentity())
        return {center.x - w / 2, center.y - h / 2, w, h};
    return transform.apply(Rect{-w / 2, -h / 2, w, h}).offsetBy(center.x, center.y);
}

View::Presentation View::presentation() const {
    Presentation p{center_, bounds_, transform_, alpha_, backgroundColor_};
    if (runningAnimations_ > 0)
        Animator::applyPresentation(*this, p);
    return p;
}

// --- Coordinates ---

Point View::toSuperview(Point p) const {
    Point local{p.x - bounds_.x() - bounds_.width() / 2, p.y - bounds_.y() - bounds_.height() / 2};
    if (!transform_.isIdentity())
        local = transform_.apply(local);
    return {local.x + center_.x, local.y + center_.y};
}

Point View::fromSuperview(Point p) const {
    Point local{p.x - center_.x, p.y - center_.y};
    if (!transform_.isIdentity())
        local = transform_.inverted().apply(local);
    return {local.x + bounds_.x() + bounds_.width() / 2,
            local.y + bounds_.y() + bounds_.height() / 2};
}

Point View::convertPoint(Point point, const View* to) const {
    // Up to this tree's root.
    const View* v = this;
    while (v->superview_) {
        point = v->toSuperview(point);
        v = v->superview_;
    }
    const View* root = v;
    if (!to)
        return point;
    // Down from the target's root, through the screen when the roots differ.
    std::vector<const View*> chain;
    const View* t = to;
    while (t) {
        chain.push_back(t);
        if (!t->superview_)
            break;
        t = t->superview_;
    }
    const View* targetRoot = chain.back();
    if (targetRoot != root) {
        point = root->toSuperview(point);
        point = targetRoot->fromSuperview(point);
    }
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
        point = (*it)->fromSuperview(point);
    return point;
}

Point View::convertPointFrom(Point point, const View* from) const {
    if (!from) {
        // From window coordinates: the root of this tree.
        const View* root = this;
        while (root->superview_)
            root = root->superview_;
        return root->convertPoint(point, this);
    }
    return from->convertPoint(point, this);
}

Rect View::convertRect(const Rect& rect, const View* to) const {
    Rect r = rect.standardized();
    Point p[4] = {convertPoint({r.minX(), r.minY()}, to), convertPoint({r.maxX(), r.minY()}, to),
                  convertPoint({r.minX(), r.maxY()}, to), convertPoint({r.maxX(), r.maxY()}, to)};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect View::convertRectFrom(const Rect& rect, const View* from) const {
    if (!from) {
        const View* root = this;
        while (root->superview_)
            root = root->superview_;
        return root->convertRect(rect, this);
    }
    return from->convertRect(rect, this);
}

// --- Responder ---

bool View::endEditing(bool force) {
    Application& app = Application::shared();
    auto* first = dynamic_cast<View*>(app.firstResponder());
    if (!first || !first->isDescendantOf(this))
        return true;
    if (first->resignFirstResponder())
        return true;
    if (!force)
        return false;
    app.setFirstResponder(nullptr);
    return true;
}

Responder* View::nextResponder() const {
    if (viewController_)
        return viewController_;
    return superview_;
}

}  // namespace ui
