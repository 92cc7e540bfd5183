#include "platform/ui/Animator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"

namespace ui {

namespace {

using Clock = foundation::Clock;

struct Group {
    Clock::TimePoint start;
    Clock::Duration duration;
    Animator::Curve curve;
    bool allowInteraction;
    Animator::Completion completion;
    int live = 0;
    bool completed = false;
};

struct PropertyAnimation {
    Animator::Property property;
    Animator::Value from;
    Animator::Value to;
    std::shared_ptr<Group> group;
};

struct Record {
    View* view;
    Animator::Property property;
    Animator::Value from;
    Animator::Value to;
};

struct Capture {
    bool animated;
    std::vector<Record> records;
};

// Animations belong to the main thread, like the views they move.
struct State {
    std::vector<Capture*> captures;
    std::unordered_map<const View*, std::vector<PropertyAnimation>> running;
    std::size_t groups = 0;
    // Set while the process's animations are torn down at exit: a completion
    // dropped then may release the last screen holding a moving view, whose
    // end must not reach back into the maps being destroyed.
    bool ending = false;

    ~State() {
        ending = true;
        auto left = std::move(running);
        running.clear();
        left.clear();
    }
};

State& state() {
    static State s;
    return s;
}

Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double>(std::max(0.0, s)));
}

// Cubic Bézier through (0,0), (x1,y1), (x2,y2), (1,1): y at x = t.
double bezier(double x1, double y1, double x2, double y2, double t) {
    auto coord = [](double p1, double p2, double u) {
        double v = 1 - u;
        return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
    };
    double lo = 0, hi = 1, u = t;
    for (int i = 0; i < 50; ++i) {
        u = (lo + hi) / 2;
        double x = coord(x1, x2, u);
        if (std::fabs(x - t) < 1e-7)
            break;
        if (x < t) {
            lo = u;
        } else {
            hi = u;
        }
    }
    return coord(y1, y2, u);
}

Animator::Value currentValue(const View& v, Animator::Property p) {
    View::Presentation pr = v.presentation();
    switch (p) {
        case Animator::Property::Center:
            return pr.center;
        case Animator::Property::Bounds:
            return pr.bounds;
        case Animator::Property::Transform:
            return pr.transform;
        case Animator::Property::Alpha:
            return pr.alpha;
        case Animator::Property::BackgroundColor:
            return pr.backgroundColor;
    }
    return 0.0;
}

Animator::Value interpolate(const Animator::Value& from, const Animator::Value& to, double k) {
    auto mix = [k](double a, double b) { return a + (b - a) * k; };
    if (auto* a = std::get_if<Point>(&from)) {
        const Point& b = std::get<Point>(to);
        return Point{mix(a->x, b.x), mix(a->y, b.y)};
    }
    if (auto* a = std::get_if<Rect>(&from)) {
        const Rect& b = std::get<Rect>(to);
        return Rect{mix(a->x(), b.x()), mix(a->y(), b.y()), mix(a->width(), b.width()),
                    mix(a->height(), b.height())};
    }
    if (auto* a = std::get_if<AffineTransform>(&from)) {
        return AffineTransform::interpolate(*a, std::get<AffineTransform>(to), k);
    }
    if (auto* a = std::get_if<double>(&from))
        return mix(*a, std::get<double>(to));
    return Color::interpolate(std::get<Color>(from), std::get<Color>(to), k);
}

void setPresentation(View::Presentation& p, Animator::Property prop, const Animator::Value& v) {
    switch (prop) {
        case Animator::Property::Center:
            p.center = std::get<Point>(v);
            break;
        case Animator::Property::Bounds:
            p.bounds = std::get<Rect>(v);
            break;
        case Animator::Property::Transform:
            p.transform = std::get<AffineTransform>(v);
            break;
        case Animator::Property::Alpha:
            p.alpha = std::get<double>(v);
            break;
        case Animator::Property::BackgroundColor:
            p.backgroundColor = std::get<Color>(v);
            break;
    }
}

void finishGroup(const std::shared_ptr<Group>& g, bool finished);

// Takes one property animation off its view; returns the group that lost
// its last property without completing.
std::shared_ptr<Group> dropAnimation(View* view, std::vector<PropertyAnimation>& list,
                                     std::size_t index) {
    std::shared_ptr<Group> g = list[index].group;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    --g->live;
    Animator::viewLostAnimation(view);
    if (g->live == 0 && !g->completed)
        return g;
    return nullptr;
}

void removeGroupAnimations(const std::shared_ptr<Group>& g) {
    State& s = state();
    for (auto it = s.running.begin(); it != s.running.end();) {
        auto& list = it->second;
        for (std::size_t i = list.size(); i-- > 0;) {
            if (list[i].group == g) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                Animator::viewLostAnimation(const_cast<View*>(it->first));
            }
        }
        it = list.empty() ? s.running.erase(it) : std::next(it);
    }
    g->live = 0;
}

void finishGroup(const std::shared_ptr<Group>& g, bool finished) {
    if (g->completed)
        return;
    g->completed = true;
    --state().groups;
    removeGroupAnimations(g);
    if (g->completion) {
        Animator::Completion c = std::move(g->completion);
        c(finished);
    }
}

void completeStopped(std::vector<std::shared_ptr<Group>>& stopped) {
    for (auto& g : stopped)
        finishGroup(g, false);
}

}  // namespace

void Animator::animate(double duration, Animations animations, Completion completion) {
    animate(duration, Options{}, std::move(animations), std::move(completion));
}

void Animator::animate(double duration, double delay, Curve curve, Animations animations,
                       Completion completion) {
    Options o;
    o.delay = delay;
    o.curve = curve;
    animate(duration, o, std::move(animations), std::move(completion));
}

void Animator::animate(double duration, const Options& options, Animations animations,
                       Completion completion) {
    State& s = state();
    Capture capture{true, {}};
    s.captures.push_back(&capture);
    if (animations)
        animations();
    s.captures.pop_back();

    auto group = std::make_shared<Group>();
    group->start = Clock::current().now() + seconds(options.delay);
    group->duration = seconds(duration);
    group->curve = options.curve;
    group->allowInteraction = options.allowUserInteraction;
    group->completion = std::move(completion);
    ++s.groups;

    std::vector<std::shared_ptr<Group>> stopped;
    for (Record& r : capture.records) {
        auto& list = s.running[r.view];
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].property == r.property) {
                if (auto g = dropAnimation(r.view, list, i))
                    stopped.push_back(g);
                break;
            }
        }
        list.push_back({r.property, r.from, r.to, group});
        ++group->live;
        ++r.view->runningAnimations_;
    }
    Clock::Duration total = capture.records.empty() ? Clock::Duration::zero()
                                                    : seconds(options.delay) + group->duration;
    // Its end is kept even when every property was taken over by changes
    // made without animation.
    foundation::DispatchQueue::main()->asyncAfter(total, [group] { finishGroup(group, true); });
    completeStopped(stopped);
}

void Animator::transition(View&, double duration, const Options& options, Animations animations,
                          Completion completion) {
    animate(duration, options, std::move(animations), std::move(completion));
}

void Animator::performWithoutAnimation(const Animations& changes) {
    State& s = state();
    Capture capture{false, {}};
    s.captures.push_back(&capture);
    if (changes)
        changes();
    s.captures.pop_back();
}

void Animator::cancelAnimations(View& view) {
    State& s = state();
    auto it = s.running.find(&view);
    if (it == s.running.end())
        return;
    std::vector<std::shared_ptr<Group>> stopped;
    auto& list = it->second;
    while (!list.empty()) {
        if (auto g = dropAnimation(&view, list, list.size() - 1))
            stopped.push_back(g);
    }
    s.running.erase(&view);
    completeStopped(stopped);
}

bool Animator::isAnimating(const View& view) {
    return view.runningAnimations_ > 0;
}

std::size_t Animator::runningCount() {
    return state().groups;
}

void Animator::reset() {
    State& s = state();
    for (auto& [view, list] : s.running) {
        for (PropertyAnimation& a : list)
            a.group->completed = true;
        const_cast<View*>(view)->runningAnimations_ = 0;
    }
    s.running.clear();
    s.groups = 0;
}

bool Animator::isCapturing() {
    State& s = state();
    return !s.captures.empty() && s.captures.back()->animated;
}

double Animator::curveValue(Curve curve, double t) {
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    switch (curve) {
        case Curve::Linear:
            return t;
        case Curve::EaseIn:
            return bezier(0.42, 0, 1, 1, t);
        case Curve::EaseOut:
            return bezier(0, 0, 0.58, 1, t);
        case Curve::EaseInOut:
            return bezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

void Animator::willChange(View& view, Property property, const Value& to) {
    State& s = state();
    if (!s.captures.empty() && s.captures.back()->animated) {
        Capture& c = *s.captures.back();
        for (Record& r : c.records) {
            if (r.view == &view && r.property == property) {
                r.to = to;
                return;
            }
        }
        c.records.push_back({&view, property, currentValue(view, property), to});
        return;
    }
    // A change outside an animation shows at once: the running animation of
    // that property stops moving it (its completion keeps its time).
    if (view.runningAnimations_ == 0)
        return;
    auto it = s.running.find(&view);
    if (it == s.running.end())
        return;
    auto& list = it->second;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].property == property) {
            std::shared_ptr<Group> g = list[i].group;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            --g->live;
            --view.runningAnimations_;
            break;
        }
    }
    if (list.empty())
        s.running.erase(it);
}

void Animator::applyPresentation(const View& view, View::Presentation& p) {
    State& s = state();
    auto it = s.running.find(&view);
    if (it == s.running.end())
        return;
    Clock::TimePoint now = Clock::current().now();
    for (const PropertyAnimation& a : it->second) {
        const Group& g = *a.group;
        double t;
        if (now < g.start) {
            t = 0;
        } else if (g.duration <= Clock::Duration::zero()) {
            t = 1;
        } else {
            t = std::chrono::duration<double>(now - g.start) /
                std::chrono::duration<double>(g.duration);
        }
        setPresentation(p, a.property, interpolate(a.from, a.to, curveValue(g.curve, t)));
    }
}

bool Animator::allowsInteraction(const View& view) {
    State& s = state();
    auto it = s.running.find(&view);
    if (it == s.running.end())
        return true;
    for (const PropertyAnimation& a : it->second) {
        if (!a.group->allowInteraction)
            return false;
    }
    return true;
}

void Animator::viewDestroyed(View* view) {
    State& s = state();
    if (s.ending)
        return;
    auto it = s.running.find(view);
    if (it == s.running.end())
        return;
    for (PropertyAnimation& a : it->second)
        --a.group->live;
    s.running.erase(it);
    view->runningAnimations_ = 0;
    // Captures of a running animations block must not keep the dead view.
    for (Capture* c : s.captures) {
        c->records.erase(std::remove_if(c->records.begin(), c->records.end(),
                                        [&](const Record& r) { return r.view == view; }),
                         c->records.end());
    }
}

void Animator::viewLostAnimation(View* view) {
    if (view->runningAnimations_ > 0)
        --view->runningAnimations_;
}

}  // namespace ui
