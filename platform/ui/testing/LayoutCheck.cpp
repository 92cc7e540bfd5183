#include "platform/ui/testing/LayoutCheck.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <typeinfo>
#include <unordered_map>

#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PathMeasure.h"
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

// Where text goes within `rect`, line by line: as wide as each line, placed
// by its alignment (a blank line paints nothing).
std::vector<Rect> textExtents(const AttributedString& text, const Rect& rect, int maxLines) {
    std::vector<Rect> out;
    if (text.length() == 0)
        return out;
    const TextLayout layout = TextMeasurer::current().layout(text, rect.width(), maxLines);
    TextAlignment alignment = TextAlignment::Left;
    if (!text.runs().empty() && text.runs().front().attributes->paragraphStyle)
        alignment = text.runs().front().attributes->paragraphStyle->alignment;
    for (const TextLine& line : layout.lines) {
        // As wide as drawn: a line that does not truncate may reach past `rect`.
        const double w = line.width;
        if (w <= 0 || line.height <= 0)
            continue;
        double x = rect.x();
        if (alignment == TextAlignment::Center)
            x += (rect.width() - w) / 2;
        else if (alignment == TextAlignment::Right)
            x += rect.width() - w;
        // The line's box leaves a little room above and below its glyphs.
        const double room = std::min(1.0, line.height * 0.08);
        out.push_back({x, rect.y() + line.y + room, w, line.height - 2 * room});
    }
    return out;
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
        Path line;
        line.moveTo(from);
        line.lineTo(to);
        addStroke(line, c, w);
    }
    void fillPath(const Path& path, const Color& c, FillRule) override { add(path.bounds(), c); }
    void strokePath(const Path& path, const Color& c, const StrokeStyle& s) override {
        addStroke(path, c, s.lineWidth);
    }
    void drawImage(const Image& image, const Rect& r, double alpha) override {
        if (!image.isNull() && alpha > 0.01)
            add(r, Color::black());
    }
    void drawText(const AttributedString& text, const Rect& rect, int maxLines) override {
        for (const Rect& extent : textExtents(text, rect, maxLines))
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
        const Rect rect = r.standardized();
        const AffineTransform& t = state_.ctm;
        // Turned (a column text at 45 degrees): its box would take in its
        // neighbours', so it is kept as a row of small boxes along it.
        const bool turned = std::abs(t.b) > 1e-6 || std::abs(t.c) > 1e-6;
        const double longSide = std::max(rect.width(), rect.height());
        const double shortSide = std::max(1.0, std::min(rect.width(), rect.height()));
        const int pieces =
            turned ? std::clamp(static_cast<int>(std::ceil(2 * longSide / shortSide)), 1, 64) : 1;
        const bool alongX = rect.width() >= rect.height();
        for (int i = 0; i < pieces; ++i) {
            const Rect piece =
                alongX ? Rect{rect.x() + rect.width() * i / pieces, rect.y(), rect.width() / pieces,
                              rect.height()}
                       : Rect{rect.x(), rect.y() + rect.height() * i / pieces, rect.width(),
                              rect.height() / pieces};
            const Rect whole = t.apply(piece);
            paints.push_back({intersect(whole, state_.clip), whole, text});
        }
    }
    // A stroke paints along its path, not the box around it (the inside of a
    // ring, the room beside a slanted line): small boxes along its length.
    void addStroke(const Path& path, const Color& c, double width) {
        if (!visibleColor(c) || path.isEmpty())
            return;
        const PathMeasure measure(path);
        const double half = std::max(width, 1.0) / 2;
        const double step = std::max(1.0, half);
        const int samples = std::min(4000, static_cast<int>(std::ceil(measure.length() / step)));
        if (samples <= 0) {
            add(path.bounds().insetBy(-half, -half), c);
            return;
        }
        for (int i = 0; i <= samples; ++i) {
            const Point at = measure.pointAt(measure.length() * i / samples);
            const Rect box{at.x - half, at.y - half, 2 * half, 2 * half};
            const Rect whole = state_.ctm.apply(box);
            paints.push_back({intersect(whole, state_.clip), whole, false});
        }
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
        } else if (const Overlay* o = overlayOf(v); o && o->contentMovesThrough) {
            // A marquee: what moves through it is cut at its edges and may
            // lie anywhere along its way.
            childArea = kEverywhere;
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

    std::unordered_map<const View*, std::size_t> indexOf;
    for (const Node& n : nodes)
        indexOf[n.view] = n.order;
    for (const Node& v : nodes) {
        auto* label = dynamic_cast<Label*>(v.view);
        auto* control = dynamic_cast<Control*>(v.view);
        // A button's title and picture are its own; the button is checked.
        const bool partOfButton =
            v.view->superview() && dynamic_cast<Button*>(v.view->superview()) != nullptr;
        if (!label && !control)
            continue;

        // What the user sees of it: a label's text, a control's drawing; as
        // a whole and piece by piece.
        Rect drawn, whole;
        std::vector<Rect> drawnPieces;
        if (label) {
            for (const auto& p : v.paints)
                if (p.text) {
                    drawn = unite(drawn, p.drawn);
                    whole = unite(whole, p.whole);
                    drawnPieces.push_back(p.drawn);
                }
            if (whole.isEmpty())
                continue;
        } else {
            for (std::size_t i = v.order; i <= v.lastInTree; ++i) {
                // What the control's own parts cut (a wheel's rows beyond
                // its window) is no part of it.
                Rect within = kEverywhere;
                for (const View* a = nodes[i].view; a && a != v.view; a = a->superview())
                    if (a->clipsToBounds()) {
                        const auto at = indexOf.find(a);
                        if (at != indexOf.end())
                            within = intersect(within, nodes[at->second].frame);
                    }
                for (const auto& p : nodes[i].paints) {
                    const Rect seen = intersect(p.whole, within);
                    if (seen.isEmpty())
                        continue;
                    drawn = unite(drawn, p.drawn);
                    whole = unite(whole, seen);
                    drawnPieces.push_back(p.drawn);
                }
            }
            if (whole.isEmpty()) {
                whole = v.frame, drawn = intersect(v.frame, v.clip);
                drawnPieces.push_back(drawn);
            }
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
                bool found = false;
                for (const auto& p : c.paints) {
                    if (!meaningful(intersect(p.drawn, drawn)))
                        continue;
                    for (const Rect& piece : drawnPieces) {
                        const Rect at = intersect(p.drawn, piece);
                        if (!meaningful(at) || declared(c, v, at, nodes, {}))
                            continue;
                        coverers.push_back(describe(c) + " at " + rectText(at));
                        found = true;
                        break;
                    }
                    if (found)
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
            // In the middle of an animation that takes no touches it is out
            // of reach until the animation ends, on purpose.
            bool animating = false;
            for (const View* a = v.view; a && !animating; a = a->superview())
                animating = Animator::isAnimating(*a) && !Animator::allowsInteraction(*a);
            if (animating)
                continue;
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
