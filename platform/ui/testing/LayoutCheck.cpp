#include "platform/ui/testing/LayoutCheck.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <typeinfo>

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/View.h"

namespace ui::testing {
namespace {

// Overlaps and cuts smaller than this in either direction are anti-aliasing,
// an overhanging glyph or a hairline, not something a user sees as covered.
constexpr double kSlack = 1.5;

bool visibleColor(const Color& c) {
    return c.a > 0.01;
}

bool meaningful(const Rect& r) {
    return r.width() > kSlack && r.height() > kSlack;
}

// The part of `r` that is not inside `within`, in the larger direction.
bool sticksOut(const Rect& r, const Rect& within) {
    return r.minX() < within.minX() - kSlack || r.maxX() > within.maxX() + kSlack ||
           r.minY() < within.minY() - kSlack || r.maxY() > within.maxY() + kSlack;
}

Rect intersect(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect unite(const Rect& a, const Rect& b) {
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.unionWith(b);
}

const Rect kEverywhere{-1e9, -1e9, 2e9, 2e9};

// Where text goes within `rect`: as wide and tall as its lines, placed by
// its alignment.
Rect textExtent(const AttributedString& text, const Rect& rect, int maxLines) {
    if (text.length() == 0)
        return {};
    const TextLayout layout = TextMeasurer::current().layout(text, rect.width(), maxLines);
    // As wide as drawn: a line that does not truncate may reach past `rect`.
    const double w = layout.size.width;
    const double h = layout.size.height;
    TextAlignment alignment = TextAlignment::Left;
    if (!text.runs().empty() && text.runs().front().attributes->paragraphStyle)
        alignment = text.runs().front().attributes->paragraphStyle->alignment;
    double x = rect.x();
    if (alignment == TextAlignment::Center)
        x += (rect.width() - w) / 2;
    else if (alignment == TextAlignment::Right)
        x += rect.width() - w;
    return {x, rect.y(), w, h};
}

// A drawing context that draws nothing and keeps where each call would
// have painted, in the scene's coordinates: drawn as clipped, and as it
// would be without the clips.
class PaintRecorder : public GraphicsContext {
  public:
    struct Paint {
        Rect drawn;
        Rect whole;
        bool text = false;
        // An opaque fill: nothing under it shows.
        bool opaque = false;
    };

    PaintRecorder(const AffineTransform& ctm, const Rect& clip) : state_{ctm, clip} {}
    std::vector<Paint> paints;

    void save() override { stack_.push_back(state_); }
    void restore() override {
        if (!stack_.empty()) {
            state_ = stack_.back();
            stack_.pop_back();
        }
    }
    void translate(double dx, double dy) override {
        state_.ctm = AffineTransform::translation(dx, dy).concat(state_.ctm);
    }
    void concatTransform(const AffineTransform& t) override { state_.ctm = t.concat(state_.ctm); }
    void clipToRect(const Rect& rect, double) override {
        state_.clip = intersect(state_.clip, state_.ctm.apply(rect));
    }
    void beginTransparencyLayer(double) override {}
    void endTransparencyLayer() override {}
    void setBlendMode(BlendMode) override {}
    void fillRect(const Rect& r, const Color& c, double) override { add(r, c); }
    void strokeRect(const Rect& r, const Color& c, double w, double) override {
        add(r.insetBy(-w / 2, -w / 2), c);
    }
    void fillEllipse(const Rect& r, const Color& c) override { add(r, c); }
    void strokeEllipse(const Rect& r, const Color& c, double w) override {
        add(r.insetBy(-w / 2, -w / 2), c);
    }
    void strokeLine(Point from, Point to, const Color& c, double w, LineCap) override {
        const Rect r{std::min(from.x, to.x), std::min(from.y, to.y), std::abs(to.x - from.x),
                     std::abs(to.y - from.y)};
        add(r.insetBy(-w / 2, -w / 2), c);
    }
    void fillPath(const Path& path, const Color& c, FillRule) override { add(path.bounds(), c); }
    void strokePath(const Path& path, const Color& c, const StrokeStyle& s) override {
        add(path.bounds().insetBy(-s.lineWidth / 2, -s.lineWidth / 2), c);
    }
    void drawImage(const Image& image, const Rect& r, double alpha) override {
        if (!image.isNull() && alpha > 0.01)
            add(r, Color::black());
    }
    void drawText(const AttributedString& text, const Rect& rect, int maxLines) override {
        const Rect extent = textExtent(text, rect, maxLines);
        if (extent.isEmpty())
            return;
        add(extent, Color::black(), true);
    }

  private:
    struct State {
        AffineTransform ctm;
        Rect clip;
    };
    void add(const Rect& r, const Color& c, bool text = false) {
        if (!visibleColor(c) || r.isEmpty())
            return;
        const Rect whole = state_.ctm.apply(r.standardized());
        paints.push_back({intersect(whole, state_.clip), whole, text});
    }
    State state_;
    std::vector<State> stack_;
};

struct Node {
    View* view = nullptr;
    // Paint order of the view and of the last view of its subtree.
    std::size_t order = 0;
    std::size_t lastInTree = 0;
    AffineTransform box;  // the view's box (0,0,w,h) to the scene
    Rect frame;           // its box in the scene
    Rect clip;            // what its ancestors let be seen
    // Clipped by ancestors below the nearest scroll view (scrolling out of
    // sight is no cut), and by which.
    Rect innerClip = kEverywhere;
    View* innerClipper = nullptr;
    // The nearest scroll view's content, or the scene; and which.
    Rect area;
    View* scroll = nullptr;
    bool touchable = true;  // every ancestor takes touches
    std::vector<PaintRecorder::Paint> paints;
};

std::string className(const View& view) {
    const char* mangled = typeid(view).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : mangled;
}

// At most `n` characters of UTF-8 text.
std::string shortText(const std::string& text, std::size_t n = 16) {
    std::size_t at = 0, count = 0;
    while (at < text.size() && count < n) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        at += c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        ++count;
    }
    std::string out = text.substr(0, std::min(at, text.size()));
    for (char& c : out)
        if (c == '\n')
            c = ' ';
    return at < text.size() ? out + "…" : out;
}

std::string rectText(const Rect& r) {
    std::ostringstream s;
    s << "(" << std::round(r.x() * 10) / 10 << "," << std::round(r.y() * 10) / 10 << " "
      << std::round(r.width() * 10) / 10 << "x" << std::round(r.height() * 10) / 10 << ")";
    return s.str();
}

std::string describe(const Node& n) {
    std::string out = className(*n.view);
    if (auto* label = dynamic_cast<Label*>(n.view)) {
        out +=
            " \"" +
            shortText(label->attributedText() ? label->attributedText()->string() : label->text()) +
            "\"";
    } else if (auto* button = dynamic_cast<Button*>(n.view)) {
        if (!button->currentTitle().empty())
            out += " \"" + shortText(button->currentTitle()) + "\"";
    }
    if (n.view->tag() != 0)
        out += " tag " + std::to_string(n.view->tag());
    return out + " " + rectText(n.frame);
}

class Walk {
  public:
    // The scene's coordinates are the root's bounds'.
    explicit Walk(View& root) {
        scene_ = root.presentation().bounds;
        visit(root, AffineTransform::identity(), kEverywhere, kEverywhere, nullptr, scene_, nullptr,
              true, true);
    }

    std::vector<Node> nodes;
    Rect scene_;

  private:
    // `parent` maps the superview's bounds to the scene.
    void visit(View& v, const AffineTransform& parent, const Rect& clip, const Rect& innerClip,
               View* innerClipper, const Rect& area, View* scroll, bool touchable, bool isRoot,
               double alpha = 1) {
        if (v.isHidden())
            return;
        const View::Presentation p = v.presentation();
        if (p.alpha <= 0.01)
            return;
        const double w = p.bounds.width(), h = p.bounds.height();
        const double seenAlpha = alpha * p.alpha;
        const AffineTransform box =
            isRoot ? AffineTransform::translation(p.bounds.x(), p.bounds.y()).concat(parent)
                   : AffineTransform::translation(-w / 2, -h / 2)
                         .concat(p.transform)
                         .concat(AffineTransform::translation(p.center.x, p.center.y))
                         .concat(parent);
        const Rect boxRect{0, 0, w, h};
        const std::size_t index = nodes.size();
        nodes.push_back({});
        {
            Node& n = nodes.back();
            n.view = &v;
            n.order = index;
            n.box = box;
            n.frame = box.apply(boxRect);
            n.clip = clip;
            n.innerClip = innerClip;
            n.innerClipper = innerClipper;
            n.area = area;
            n.scroll = scroll;
            n.touchable = touchable && v.isUserInteractionEnabled();
            if (visibleColor(p.backgroundColor)) {
                const bool opaque = p.backgroundColor.a * seenAlpha > 0.99 && v.cornerRadius() == 0;
                n.paints.push_back({intersect(n.frame, clip), n.frame, false, opaque});
            }
        }
        const Rect ownClip = v.clipsToBounds() ? intersect(clip, box.apply(boxRect)) : clip;
        const AffineTransform contentToScene =
            AffineTransform::translation(-p.bounds.x(), -p.bounds.y()).concat(box);
        {
            PaintRecorder recorder(contentToScene, ownClip);
            v.draw(recorder, p.bounds);
            for (auto& paint : recorder.paints)
                nodes[index].paints.push_back(paint);
        }
        Rect childInner = innerClip;
        View* childClipper = innerClipper;
        Rect childArea = area;
        View* childScroll = scroll;
        if (auto* sv = dynamic_cast<ScrollView*>(&v)) {
            const EdgeInsets in = sv->contentInset();
            const Size cs = sv->contentSize();
            const Rect content{-in.left, -in.top,
                               std::max(cs.width, w - in.left - in.right) + in.left + in.right,
                               std::max(cs.height, h - in.top - in.bottom) + in.top + in.bottom};
            childArea = contentToScene.apply(content);
            childScroll = &v;
            childInner = kEverywhere;
            childClipper = nullptr;
        } else if (v.clipsToBounds()) {
            childInner = intersect(innerClip, box.apply(boxRect));
            childClipper = &v;
        }
        for (auto& s : std::vector<std::shared_ptr<View>>(v.subviews()))
            visit(*s, contentToScene, ownClip, childInner, childClipper, childArea, childScroll,
                  nodes[index].touchable, false, seenAlpha);
        if (v.borderWidth() > 0 && visibleColor(v.borderColor()))
            nodes[index].paints.push_back(
                {intersect(nodes[index].frame, clip), nodes[index].frame, false});
        nodes[index].lastInTree = nodes.size() - 1;
    }
};

// The navigation and tab bars, and what they hold.
bool isBar(const View& view) {
    for (const View* v = &view; v; v = v->superview())
        if (dynamic_cast<const NavigationBar*>(v) || dynamic_cast<const TabBar*>(v))
            return true;
    return false;
}

bool isTruncating(LineBreakMode mode) {
    return mode == LineBreakMode::TruncateHead || mode == LineBreakMode::TruncateTail ||
           mode == LineBreakMode::TruncateMiddle;
}

// Where the overlap `at` of `coverer` over `victim` was declared.
bool declared(const Node& coverer, const Node& victim, const Rect& at,
              const std::vector<Node>& nodes, const std::vector<std::size_t>& indexOf) {
    (void)indexOf;
    for (View* d = coverer.view; d && !victim.view->isDescendantOf(d); d = d->superview()) {
        const Overlay* o = overlayOf(*d);
        if (!o)
            continue;
        if (o->overAnything)
            return true;
        auto over = o->over.lock();
        if (!over || !(victim.view == over.get() || victim.view->isDescendantOf(over.get())))
            continue;
        if (o->place == OverlayPlace::Anywhere)
            return true;
        // The corner: that quarter of `over` as drawn.
        Rect overFrame;
        for (const Node& n : nodes)
            if (n.view == over.get())
                overFrame = n.frame;
        if (overFrame.isEmpty())
            continue;
        const Point c = at.center();
        const bool right = c.x >= overFrame.midX(), bottom = c.y >= overFrame.midY();
        switch (o->place) {
            case OverlayPlace::TopLeft:
                if (!right && !bottom)
                    return true;
                break;
            case OverlayPlace::TopRight:
                if (right && !bottom)
                    return true;
                break;
            case OverlayPlace::BottomLeft:
                if (!right && bottom)
                    return true;
                break;
            case OverlayPlace::BottomRight:
                if (right && bottom)
                    return true;
                break;
            case OverlayPlace::Anywhere:
                return true;
        }
    }
    return false;
}

}  // namespace

const char* kindName(LayoutFinding::Kind kind) {
    switch (kind) {
        case LayoutFinding::Kind::TextCut:
            return "text cut";
        case LayoutFinding::Kind::Clipped:
            return "clipped";
        case LayoutFinding::Kind::Outside:
            return "outside";
        case LayoutFinding::Kind::Covered:
            return "covered";
        case LayoutFinding::Kind::TooSmall:
            return "too small";
        case LayoutFinding::Kind::Untappable:
            return "untappable";
    }
    return "?";
}

std::vector<LayoutFinding> checkLayout(View& root) {
    root.layoutIfNeeded();
    Walk walk(root);
    const std::vector<Node>& nodes = walk.nodes;
    std::vector<LayoutFinding> out;
    auto add = [&](LayoutFinding::Kind kind, std::string what) {
        out.push_back({kind, std::move(what)});
    };

    for (const Node& v : nodes) {
        auto* label = dynamic_cast<Label*>(v.view);
        auto* control = dynamic_cast<Control*>(v.view);
        // A button's title and picture are its own; the button is checked.
        const bool partOfButton =
            v.view->superview() && dynamic_cast<Button*>(v.view->superview()) != nullptr;
        if (!label && !control)
            continue;

        // What the user sees of it: a label's text, a control's drawing.
        Rect drawn, whole;
        if (label) {
            for (const auto& p : v.paints)
                if (p.text) {
                    drawn = unite(drawn, p.drawn);
                    whole = unite(whole, p.whole);
                }
            if (whole.isEmpty())
                continue;
        } else {
            for (std::size_t i = v.order; i <= v.lastInTree; ++i)
                for (const auto& p : nodes[i].paints) {
                    drawn = unite(drawn, p.drawn);
                    whole = unite(whole, p.whole);
                }
            if (whole.isEmpty())
                whole = v.frame, drawn = intersect(v.frame, v.clip);
        }

        // Inside a scroll view, out of sight is scrolled away.
        const bool seen = meaningful(drawn) || !v.scroll;
        if (label && seen && !partOfButton) {
            const AttributedString& text = label->displayText();
            const Rect b = label->bounds();
            const TextLayout all = TextMeasurer::current().layout(text, b.width(), 0);
            int shown = label->numberOfLines() == 0
                            ? static_cast<int>(all.lineCount())
                            : std::min<int>(label->numberOfLines(), all.lineCount());
            int fit = 0;
            for (const TextLine& l : all.lines)
                if (l.y + l.height <= b.height() + kSlack)
                    ++fit;
            shown = std::min(shown, std::max(1, fit));
            if (shown < static_cast<int>(all.lineCount()) &&
                !isTruncating(label->lineBreakMode())) {
                add(LayoutFinding::Kind::TextCut, describe(v) + " shows " + std::to_string(shown) +
                                                      " of its " + std::to_string(all.lineCount()) +
                                                      " lines and does not truncate");
            }
        }
        if (partOfButton)
            continue;
        if (seen && sticksOut(whole, v.innerClip) && meaningful(intersect(whole, v.innerClip))) {
            const Node* clipper = nullptr;
            for (const Node& n : nodes)
                if (n.view == v.innerClipper)
                    clipper = &n;
            add(LayoutFinding::Kind::Clipped,
                describe(v) + " is cut by " + (clipper ? describe(*clipper) : "its superview"));
        }
        // Parked wholly out of sight is no fault; half in, half out is.
        if (sticksOut(whole, v.area) && meaningful(intersect(whole, v.area)) &&
            !(v.scroll && !meaningful(drawn))) {
            std::string where = "the scene " + rectText(walk.scene_);
            if (v.scroll) {
                for (const Node& n : nodes)
                    if (n.view == v.scroll)
                        where = "the content " + rectText(v.area) + " of " + describe(n);
            }
            add(LayoutFinding::Kind::Outside, describe(v) + " reaches out of " + where);
        }

        // Wholly under an opaque view drawn later: not seen at all (a panel
        // behind the one shown), so neither covered nor within reach.
        bool hidden = false;
        for (std::size_t i = v.lastInTree + 1; i < nodes.size() && !hidden && meaningful(drawn);
             ++i)
            for (const auto& p : nodes[i].paints)
                if (p.opaque && !v.view->isDescendantOf(nodes[i].view) &&
                    p.drawn.contains(drawn.insetBy(kSlack, kSlack)))
                    hidden = true;
        if (hidden)
            continue;

        // Drawn over by what comes after it and is none of its own.
        if (meaningful(drawn)) {
            std::vector<std::string> coverers;
            for (std::size_t i = v.lastInTree + 1; i < nodes.size(); ++i) {
                const Node& c = nodes[i];
                // What lies wholly on a control and takes no touches of its
                // own is the control's content (a bubble's play icon).
                if (control && !dynamic_cast<Control*>(c.view) &&
                    v.frame.insetBy(-kSlack, -kSlack).contains(c.frame))
                    continue;
                if (v.view->isDescendantOf(c.view))
                    continue;
                // Content scrolls on under the bars at the screen's edges.
                if (v.scroll && !c.view->isDescendantOf(v.scroll) && isBar(*c.view))
                    continue;
                for (const auto& p : c.paints) {
                    const Rect at = intersect(p.drawn, drawn);
                    if (!meaningful(at) || declared(c, v, at, nodes, {}))
                        continue;
                    coverers.push_back(describe(c) + " at " + rectText(at));
                    break;
                }
                if (coverers.size() == 3)
                    break;
            }
            if (!coverers.empty()) {
                std::string what = describe(v) + " is covered by ";
                for (std::size_t i = 0; i < coverers.size(); ++i)
                    what += (i ? "; " : "") + coverers[i];
                add(LayoutFinding::Kind::Covered, what);
            }
        }

        // A control a finger can use.
        if (control && control->isEnabled() && v.touchable) {
            // Parked out of the scene (a bar slid away) is out of reach on purpose.
            const Rect visible = intersect(intersect(v.frame, v.clip), v.area);
            if (!meaningful(visible))
                continue;
            if (v.frame.width() < kMinimumTapSide || v.frame.height() < kMinimumTapSide) {
                add(LayoutFinding::Kind::TooSmall, describe(v) + " is too small to tap");
            }
            const Point middle = visible.center();
            View* hit = root.hitTest(middle);
            if (hit != v.view && !(hit && hit->isDescendantOf(v.view))) {
                const Node* other = nullptr;
                for (const Node& n : nodes)
                    if (n.view == hit)
                        other = &n;
                // A cover that says it lies there takes the tap on purpose.
                if (other && declared(*other, v, {middle.x - 1, middle.y - 1, 2, 2}, nodes, {}))
                    continue;
                add(LayoutFinding::Kind::Untappable, describe(v) +
                                                         ": a tap on its middle reaches " +
                                                         (other ? describe(*other)
                                                          : hit ? className(*hit)
                                                                : std::string("nothing")));
            }
        }
    }
    return out;
}

std::string describeFindings(const std::string& scene, const std::vector<LayoutFinding>& findings) {
    std::string out;
    for (const LayoutFinding& f : findings)
        out += scene + ": " + kindName(f.kind) + ": " + f.what + "\n";
    return out;
}

}  // namespace ui::testing
