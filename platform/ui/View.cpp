#include "platform/ui/View.h"

#include <algorithm>

#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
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
