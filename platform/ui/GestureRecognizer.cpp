#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

using Clock = foundation::Clock;

// Recognizers that took touches since their last reset: the ones that
// compete when one of them recognizes.
std::vector<std::weak_ptr<GestureRecognizer>>& activeRecognizers() {
    static std::vector<std::weak_ptr<GestureRecognizer>> list;
    return list;
}

bool isTerminal(GestureState s) {
    return s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed;
}

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

Point windowCentroid(const std::vector<Touch*>& touches) {
    Point sum;
    for (Touch* t : touches)
        sum = sum + t->windowLocation();
    double n = static_cast<double>(std::max<std::size_t>(1, touches.size()));
    return {sum.x / n, sum.y / n};
}

Point convertFromWindow(Point p, const View* view) {
    return view ? view->convertPointFrom(p, nullptr) : p;
}

Point convertVector(Point from, Point to, const View* view) {
    return convertFromWindow(to, view) - convertFromWindow(from, view);
}

}  // namespace

struct GestureArbiter {
    static bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
        return (a.delegate_ && a.delegate_->shouldRecognizeSimultaneously(a, b)) ||
               (b.delegate_ && b.delegate_->shouldRecognizeSimultaneously(b, a));
    }

    // `winner` began or recognized: the others give way.
    static void excludeOthers(GestureRecognizer& winner) {
        auto list = activeRecognizers();
        for (auto& weak : list) {
            auto other = weak.lock();
            if (!other || other.get() == &winner || isTerminal(other->state_))
                continue;
            if (simultaneous(winner, *other))
                continue;
            if (other->state_ == GestureState::Possible) {
                other->waiting_ = false;
                other->applyState(GestureState::Failed);
            } else {
                other->applyState(GestureState::Cancelled);
            }
        }
    }
};

GestureRecognizer::GestureRecognizer(Action action) {
    if (action)
        actions_.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addAction(Action action) {
    if (action)
        actions_.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (!enabled) {
        if (state_ == GestureState::Began || state_ == GestureState::Changed) {
            applyState(GestureState::Cancelled);
        }
        reset();
    }
}

void GestureRecognizer::requireToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (!other || other.get() == this)
        return;
    requiredToFail_.push_back(other);
    other->dependents_.push_back(weak_from_this());
}

Point GestureRecognizer::locationInView(const View* view) const {
    Point p = touches_.empty() ? lastLocation_ : windowCentroid(touches_);
    return convertFromWindow(p, view);
}

Point GestureRecognizer::locationOfTouch(std::size_t index, const View* view) const {
    if (index >= touches_.size())
        return locationInView(view);
    return touches_[index]->locationInView(view);
}

void GestureRecognizer::handleTouches(TouchPhase phase, const Touches& touches,
                                      const Event& event) {
    if (!enabled_)
        return;
    if (phase == TouchPhase::Began) {
        if (!active_) {
            active_ = true;
            recognized_ = false;
            activeRecognizers().push_back(weak_from_this());
        }
        for (Touch* t : touches) {
            if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) {
                touches_.push_back(t);
            }
        }
    }
    if (!touches_.empty())
        lastLocation_ = windowCentroid(touches_);
    if (!isTerminal(state_)) {
        switch (phase) {
            case TouchPhase::Began:
                touchesBegan(touches, event);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                touchesMoved(touches, event);
                break;
            case TouchPhase::Ended:
                touchesEnded(touches, event);
                break;
            case TouchPhase::Cancelled:
                touchesCancelled(touches, event);
                break;
        }
    }
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        for (Touch* t : touches) {
            touches_.erase(std::remove(touches_.begin(), touches_.end(), t), touches_.end());
        }
        if (touches_.empty() && isTerminal(state_) && !waiting_)
            reset();
    }
}

void GestureRecognizer::reset() {
    ++generation_;
    state_ = GestureState::Possible;
    waiting_ = false;
    touches_.clear();
    if (active_) {
        active_ = false;
        auto& list = activeRecognizers();
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const std::weak_ptr<GestureRecognizer>& w) {
                                      auto p = w.lock();
                                      return !p || p.get() == this;
                                  }),
                   list.end());
    }
}

void GestureRecognizer::touchesBegan(const Touches&, const Event&) {}
void GestureRecognizer::touchesMoved(const Touches&, const Event&) {}
void GestureRecognizer::touchesEnded(const Touches&, const Event&) {}
void GestureRecognizer::touchesCancelled(const Touches&, const Event&) {}

void GestureRecognizer::setState(GestureState s) {
    if (s == GestureState::Began || s == GestureState::Ended) {
        if (state_ == GestureState::Possible) {
            // A control under a single tap takes the tap for itself.
            if (yieldsToControls() && !touches_.empty()) {
                View* hit = touches_.front()->view();
                if (hit && hit != view_ && dynamic_cast<Control*>(hit)) {
                    applyState(GestureState::Failed);
                    return;
                }
            }
            if (delegate_ && !delegate_->gestureRecognizerShouldBegin(*this)) {
                applyState(GestureState::Failed);
                return;
            }
            bool wait = false;
            for (auto& weak : requiredToFail_) {
                auto r = weak.lock();
                if (!r)
                    continue;
                if (r->recognized_ && r->active_) {
                    applyState(GestureState::Failed);
                    return;
                }
                if (r->active_ && r->state_ == GestureState::Possible)
                    wait = true;
            }
            if (wait) {
                waiting_ = true;
                waitingState_ = s;
                return;
            }
        }
    }
    applyState(s);
}

void GestureRecognizer::applyState(GestureState s) {
    GestureState old = state_;
    state_ = s;
    ++generation_;
    bool recognizes =
        (s == GestureState::Began || s == GestureState::Ended) && old == GestureState::Possible;
    if (recognizes) {
        recognized_ = true;
        if (cancelsTouches_) {
            for (Touch* t : touches_)
                t->takenByRecognizer_ = true;
        }
        GestureArbiter::excludeOthers(*this);
    }
    if (s != GestureState::Failed && s != GestureState::Possible)
        sendActions();
    // Tell the recognizers that wait for this one.
    if (s == GestureState::Failed || recognizes) {
        auto deps = dependents_;
        for (auto& weak : deps) {
            if (auto d = weak.lock())
                d->dependencyResolved(*this, s == GestureState::Failed);
        }
    }
    if (isTerminal(state_) && touches_.empty() && state_ == s)
        reset();
}

void GestureRecognizer::dependencyResolved(GestureRecognizer&, bool failed) {
    if (!waiting_)
        return;
    if (!failed) {
        waiting_ = false;
        applyState(GestureState::Failed);
        return;
    }
    for (auto& weak : requiredToFail_) {
        auto r = weak.lock();
        if (r && r->active_ && r->state_ == GestureState::Possible)
            return;
    }
    waiting_ = false;
    GestureState s = waitingState_;
    // The others may have moved on meanwhile.
    auto self = shared_from_this();
    if (delegate_ && !delegate_->gestureRecognizerShouldBegin(*this)) {
        applyState(GestureState::Failed);
        return;
    }
    applyState(s);
}

void GestureRecognizer::sendActions() {
    auto self = shared_from_this();
    auto actions = actions_;
    for (auto& a : actions)
        a(*this);
}

void GestureRecognizer::after(double seconds, std::function<void()> fn) {
    auto weak = ui::alive(this);
    std::uint64_t gen = generation_;
    auto delay =
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
    foundation::DispatchQueue::main()->asyncAfter(delay, [weak, gen, fn = std::move(fn)] {
        auto self = weak.lock();
        if (self && self->generation_ == gen)
            fn();
    });
}

// --- Tap ---

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    tapsSeen_ = 0;
    down_ = 0;
    maxDown_ = 0;
}

void TapGestureRecognizer::touchesBegan(const Touches& touches, const Event&) {
    Point p = windowCentroid(trackedTouches());
    if (tapsSeen_ == 0 && down_ == 0)
        start_ = p;
    down_ += static_cast<int>(touches.size());
    maxDown_ = std::max(maxDown_, down_);
    if (down_ > fingers_ || distance(p, start_) > kAllowableMovement) {
        setState(GestureState::Failed);
    }
}

void TapGestureRecognizer::touchesMoved(const Touches&, const Event&) {
    if (distance(windowCentroid(trackedTouches()), start_) > kAllowableMovement) {
        setState(GestureState::Failed);
    }
}

void TapGestureRecognizer::touchesEnded(const Touches& touches, const Event&) {
    down_ -= static_cast<int>(touches.size());
    if (down_ > 0)
        return;
    down_ = 0;
    if (maxDown_ != fingers_) {
        setState(GestureState::Failed);
        return;
    }
    maxDown_ = 0;
    ++tapsSeen_;
    if (tapsSeen_ >= taps_) {
        setState(GestureState::Ended);
        return;
    }
    int seen = tapsSeen_;
    after(kTapInterval, [this, seen] {
        if (state() == GestureState::Possible && tapsSeen_ == seen && down_ == 0) {
            setState(GestureState::Failed);
        }
    });
}

void TapGestureRecognizer::touchesCancelled(const Touches&, const Event&) {
    setState(GestureState::Failed);
}

// --- Long press ---

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    down_ = 0;
}

void LongPressGestureRecognizer::touchesBegan(const Touches& touches, const Event&) {
    down_ += static_cast<int>(touches.size());
    if (state() != GestureState::Possible)
        return;
    if (down_ > fingers_) {
        setState(GestureState::Failed);
        return;
    }
    if (down_ == fingers_) {
        start_ = windowCentroid(trackedTouches());
        after(minimumDuration_, [this] {
            if (state() == GestureState::Possible && down_ == fingers_) {
                setState(GestureState::Began);
            }
        });
    }
}

void LongPressGestureRecognizer::touchesMoved(const Touches&, const Event&) {
    if (state() == GestureState::Possible) {
        if (distance(windowCentroid(trackedTouches()), start_) > allowableMovement_) {
            setState(GestureState::Failed);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touches& touches, const Event&) {
    down_ -= static_cast<int>(touches.size());
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Ended);
    } else if (state() == GestureState::Possible) {
        setState(GestureState::Failed);
    }
}

void LongPressGestureRecognizer::touchesCancelled(const Touches&, const Event&) {
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Cancelled);
    } else {
        setState(GestureState::Failed);
    }
}

// --- Pan ---

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    velocity_ = {};
}

Point PanGestureRecognizer::centroid() const {
    return windowCentroid(trackedTouches());
}

Point PanGestureRecognizer::translationInView(const View* view) const {
    Point now = trackedTouches().empty() ? lastPoint_ : centroid();
    return convertVector(origin_, now, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
    Point now = trackedTouches().empty() ? lastPoint_ : centroid();
    // The translation in window terms: convert the wanted vector back.
    Point unit = convertVector({0, 0}, {1, 1}, view);
    double sx = unit.x == 0 ? 1 : unit.x;
    double sy = unit.y == 0 ? 1 : unit.y;
    origin_ = {now.x - translation.x / sx, now.y - translation.y / sy};
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
    return convertVector({0, 0}, velocity_, view);
}

void PanGestureRecognizer::touchesBegan(const Touches& touches, const Event& event) {
    int n = static_cast<int>(trackedTouches().size());
    Point c = centroid();
    if (n == static_cast<int>(touches.size())) {
        // First fingers of the gesture.
        origin_ = start_ = lastPoint_ = c;
        lastTime_ = event.timestamp;
        velocity_ = {};
    } else {
        // Another finger: keep the translation where it was.
        Point before = lastPoint_;
        origin_ = origin_ + (c - before);
        start_ = start_ + (c - before);
        lastPoint_ = c;
    }
    if (n > maxTouches_ && state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void PanGestureRecognizer::touchesMoved(const Touches&, const Event& event) {
    Point c = centroid();
    double dt = std::chrono::duration<double>(event.timestamp - lastTime_).count();
    if (dt > 0) {
        Point v{(c.x - lastPoint_.x) / dt, (c.y - lastPoint_.y) / dt};
        // Smoothed, so one jittery sample does not decide a fling.
        velocity_ = {velocity_.x * 0.2 + v.x * 0.8, velocity_.y * 0.2 + v.y * 0.8};
        lastTime_ = event.timestamp;
    }
    lastPoint_ = c;
    int n = static_cast<int>(trackedTouches().size());
    if (state() == GestureState::Possible) {
        if (n < minTouches_ || n > maxTouches_)
            return;
        Point d = c - start_;
        if (std::hypot(d.x, d.y) >= kHysteresis) {
            if (canBeginWithMovement(d)) {
                setState(GestureState::Began);
            } else {
                setState(GestureState::Failed);
            }
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const Touches& touches, const Event& event) {
    bool last = trackedTouches().size() == touches.size();
    if (!last) {
        // A finger lifted; the others go on without a jump.
        std::vector<Touch*> rest;
        for (Touch* t : trackedTouches()) {
            if (std::find(touches.begin(), touches.end(), t) == touches.end())
                rest.push_back(t);
        }
        Point c = windowCentroid(rest);
        origin_ = origin_ + (c - lastPoint_);
        lastPoint_ = c;
        return;
    }
    double dt = std::chrono::duration<double>(event.timestamp - lastTime_).count();
    // A finger that rested before lifting throws nothing.
    if (dt > 0.1)
        velocity_ = {};
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Ended);
    } else if (state() == GestureState::Possible) {
        setState(GestureState::Failed);
    }
}

void PanGestureRecognizer::touchesCancelled(const Touches&, const Event&) {
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Cancelled);
    } else {
        setState(GestureState::Failed);
    }
}

// --- Pinch ---

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    scale_ = 1;
    baseScale_ = 1;
    velocity_ = 0;
    initialSpread_ = 0;
}

double PinchGestureRecognizer::spread() const {
    const auto& t = trackedTouches();
    if (t.size() < 2)
        return 0;
    return distance(t[0]->windowLocation(), t[1]->windowLocation());
}

void PinchGestureRecognizer::setScale(double scale) {
    baseScale_ = scale;
    scale_ = scale;
    initialSpread_ = spread();
}

void PinchGestureRecognizer::touchesBegan(const Touches&, const Event& event) {
    if (trackedTouches().size() == 2) {
        initialSpread_ = spread();
        lastTime_ = event.timestamp;
    }
}

void PinchGestureRecognizer::touchesMoved(const Touches&, const Event& event) {
    if (trackedTouches().size() < 2 || initialSpread_ <= 0)
        return;
    double s = spread();
    double next = baseScale_ * s / initialSpread_;
    double dt = std::chrono::duration<double>(event.timestamp - lastTime_).count();
    if (dt > 0)
        velocity_ = (next - scale_) / dt;
    lastTime_ = event.timestamp;
    if (state() == GestureState::Possible) {
        if (std::fabs(s - initialSpread_) < 5)
            return;
        scale_ = next;
        setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        scale_ = next;
        setState(GestureState::Changed);
    }
}

void PinchGestureRecognizer::touchesEnded(const Touches&, const Event&) {
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Ended);
    } else if (state() == GestureState::Possible && trackedTouches().size() <= 1) {
        setState(GestureState::Failed);
    }
}

void PinchGestureRecognizer::touchesCancelled(const Touches&, const Event&) {
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Cancelled);
    } else {
        setState(GestureState::Failed);
    }
}

// --- Swipe ---

void SwipeGestureRecognizer::reset() {
    GestureRecognizer::reset();
}

void SwipeGestureRecognizer::touchesBegan(const Touches&, const Event& event) {
    if (static_cast<int>(trackedTouches().size()) > fingers_) {
        setState(GestureState::Failed);
        return;
    }
    start_ = windowCentroid(trackedTouches());
    startTime_ = event.timestamp;
}

void SwipeGestureRecognizer::touchesMoved(const Touches&, const Event& event) {
    if (state() != GestureState::Possible)
        return;
    double dt = std::chrono::duration<double>(event.timestamp - startTime_).count();
    if (dt > kMaximumDuration) {
        setState(GestureState::Failed);
        return;
    }
    Point d = windowCentroid(trackedTouches()) - start_;
    double ax = std::fabs(d.x);
    double ay = std::fabs(d.y);
    if (std::max(ax, ay) < kMinimumDistance)
        return;
    unsigned dir;
    if (ax >= ay) {
        // Mostly sideways, or it is no swipe at all.
        if (ay > ax * 0.5) {
            setState(GestureState::Failed);
            return;
        }
        dir = d.x > 0 ? Direction::Right : Direction::Left;
    } else {
        if (ax > ay * 0.5) {
            setState(GestureState::Failed);
            return;
        }
        dir = d.y > 0 ? Direction::Down : Direction::Up;
    }
    if ((direction_ & dir) && static_cast<int>(trackedTouches().size()) == fingers_) {
        setState(GestureState::Ended);
    } else {
        setState(GestureState::Failed);
    }
}

void SwipeGestureRecognizer::touchesEnded(const Touches&, const Event&) {
    if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void SwipeGestureRecognizer::touchesCancelled(const Touches&, const Event&) {
    setState(GestureState::Failed);
}

}  // namespace ui
