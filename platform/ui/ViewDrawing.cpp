// A view tree on a context: marking what needs drawing, planning what can
// show, and drawing the tree with that plan.
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/ui/Animator.h"
#include "platform/ui/DrawPlanning.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollViewDrawing.h"
#include "platform/ui/Window.h"

namespace ui {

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

}  // namespace ui
