/*
 * Keeps the list of windows, the key window and the first responder, and turns finger events into
 * Touch objects that travel through recognizers and views. touchBegan picks the window, view and
 * recognizers for a finger and records them in fingers_; later moves, lifts and cancels look that
 * record up and go through deliver, which serves the recognizers before the view. A finger without
 * a record is ignored, so a touch refused at landing stays silent until it lands again. Windows
 * are held as raw pointers and ordered by the number in order_, so they must be unregistered
 * before they are destroyed.
 */
#include "platform/ui/Application.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/ToolkitStrings.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

using Clock = foundation::Clock;

// Seconds from the previous lift to the new landing, not from landing to landing.
constexpr double kMultiTapInterval = 0.35;
// Measured on the screen, from where the last finger lifted to where the new one lands.
constexpr double kMultiTapDistance = 45;

// The shake alert's answer, against the window whose history it offered:
// a window gone meanwhile leaves nothing to undo.
class ShakeUndoAlert : public AlertViewDelegate {
  public:
    // The flags record what the alert offered, because they decide the button numbers; the
    // manager's state may have changed by the time of the answer.
    ShakeUndoAlert(std::weak_ptr<View> window, bool undo, bool redo)
        : window_(std::move(window)), undo_(undo), redo_(redo) {}
    // Buttons: cancel (0), then undo when offered, then redo when offered.
    void clickedButtonAtIndex(AlertView&, int index) override {
        auto window = window_.lock();
        UndoManager* manager = window ? window->undoManager() : nullptr;
        if (!manager || index < 1)
            return;
        // With both offered, 1 is undo and 2 is redo; with redo alone, redo moves up to 1.
        if (undo_ && index == 1) {
            manager->undo();
        } else if (redo_ && index == (undo_ ? 2 : 1)) {
            manager->redo();
        }
    }

  private:
    std::weak_ptr<View> window_;
    bool undo_;
    bool redo_;
};

}  // namespace

void Application::shake() {
    Responder* responder = firstResponder_;
    if (!responder && keyWindow_) {
        responder = keyWindow_;
    }
    if (!responder || responder->motionEnded(Motion::Shake)) {
        return;
    }
    UndoManager* manager = responder->undoManager();
    auto* view = dynamic_cast<View*>(responder);
    // A window stands for itself here; other views are asked for theirs. A responder that is no
    // view has no window, and the shake then ends without an alert.
    Window* window = view ? (dynamic_cast<Window*>(view) ? static_cast<Window*>(view) : view->window())
                          : nullptr;
    if (!manager || !window) {
        return;
    }
    const bool canUndo = manager->canUndo();
    const bool canRedo = manager->canRedo();
    if (!canUndo && !canRedo) {
        return;
    }
    std::vector<std::string> buttons;
    if (canUndo) buttons.push_back(toolkitString("Undo"));
    if (canRedo) buttons.push_back(toolkitString("Redo"));
    // The alert holds its delegate weakly; the latest one is kept here.
    static std::shared_ptr<ShakeUndoAlert> answer;
    answer = std::make_shared<ShakeUndoAlert>(window->weak_from_this(), canUndo, canRedo);
    auto alert = std::make_shared<AlertView>(buttons.front(), "", answer,
                                             toolkitString("Cancel"), std::move(buttons));
    alert->show();
}

// --- Touch ---

View* Touch::view() const {
    // The lock lasts only for this expression, so the pointer does not keep the view alive; it is
    // null once the view is gone.
    return view_.lock().get();
}

// Locations are stored in the window's coordinates, and a null view returns them as they are.
Point Touch::locationInView(const View* view) const {
    return view ? view->convertPointFrom(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(const View* view) const {
    return view ? view->convertPointFrom(previous_, nullptr) : previous_;
}

// --- Application ---

Application& Application::shared() {
    // Allocated and not deleted, so it outlives static destruction at exit.
    static Application* app = new Application();
    return *app;
}

std::vector<Window*> Application::windows() const {
    // Sorting a copy leaves windows_ in registration order.
    std::vector<Window*> out = windows_;
    std::stable_sort(out.begin(), out.end(), [](const Window* a, const Window* b) {
        if (a->windowLevel() != b->windowLevel())
            return a->windowLevel() < b->windowLevel();
        return a->order_ < b->order_;
    });
    return out;
}

std::vector<Window*> Application::visibleWindows() const {
    std::vector<Window*> out;
    for (Window* w : windows()) {
        if (!w->isHidden())
            out.push_back(w);
    }
    return out;
}

void Application::registerWindow(Window* w) {
    w->order_ = nextOrder_++;
    windows_.push_back(w);
}

void Application::unregisterWindow(Window* w) {
    // Erased before a successor is sought, so the departing window cannot be chosen again.
    windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
    if (keyWindow_ == w) {
        keyWindow_ = nullptr;
        // The frontmost visible window of normal level takes over.
        for (Window* other : visibleWindows())
            keyWindow_ = other;
    }
    // The touches live on without a window; touchMoved and touchEnded then take the screen point
    // unconverted.
    for (auto& [finger, f] : fingers_) {
        if (f.touch->window_ == w)
            f.touch->window_ = nullptr;
    }
}

void Application::windowVisibilityChanged(Window* w, bool visible) {
    if (visible) {
        // Shown last: in front of its level.
        w->order_ = nextOrder_++;
    } else if (keyWindow_ == w) {
        Window* next = nullptr;
        // Skipping `w` makes the result the same whether or not its hidden flag is set yet. The
        // last one found is the frontmost, and with none left there is no key window.
        for (Window* other : visibleWindows()) {
            if (other != w)
                next = other;
        }
        makeKey(next);
    }
}

void Application::makeKey(Window* w) {
    if (w == keyWindow_)
        return;
    Window* old = keyWindow_;
    // Set before the callbacks, so both windows see the new key window when they ask.
    keyWindow_ = w;
    if (old)
        old->resignKeyWindow();
    if (w)
        w->becomeKeyWindow();
}

void Application::setFirstResponder(Responder* r) {
    if (r == firstResponder_)
        return;
    Responder* old = firstResponder_;
    firstResponder_ = r;
    if (old)
        old->didResignFirstResponder();
    if (r)
        r->didBecomeFirstResponder();
    // The keyboard follows the first responder: it stays up between two
    // text inputs and goes down when none takes typed text.
    bool wants = r && r->wantsKeyboard();
    // Either callback above may have changed the first responder again. The nested call has then
    // settled the keyboard already, and this older one must not overwrite it.
    if (firstResponder_ == r)
        Keyboard::shared().setFirstResponder(wants ? r : nullptr);
}

void Application::endIgnoringInteractionEvents() {
    // Begin and end nest: two begins need two ends. Surplus ends are dropped, so the count stays
    // at zero or above. The count blocks new landings; fingers already down go on being delivered.
    if (ignoringEvents_ > 0)
        --ignoringEvents_;
}

bool Application::openURL(const std::string& url) {
    return openURL_ ? openURL_(url) : false;
}

void Application::reset() {
    // Runs while the records still exist, so recognizers and views hear that their touches were
    // cancelled.
    cancelAllTouches();
    fingers_.clear();
    if (firstResponder_)
        setFirstResponder(nullptr);
    keyWindow_ = nullptr;
    ignoringEvents_ = 0;
    badge_ = 0;
    openURL_ = nullptr;
    lastTapCount_ = 0;
}

// --- Touches ---

Window* Application::windowAt(Point p) const {
    std::vector<Window*> list = visibleWindows();
    // Walked from the front; a window whose hitTest finds nothing lets the point through to the
    // one behind.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Window* w = *it;
        if (w->hitTest(w->fromSuperview(p)))
            return w;
    }
    return nullptr;
}

Event Application::eventFor(Touch& touch) const {
    Event e;
    e.timestamp = touch.timestamp_;
    // Lists all fingers that are down, whatever their window. The pointers are borrowed from
    // fingers_, so the event must not be kept.
    for (const auto& [finger, f] : fingers_)
        e.allTouches.push_back(f.touch.get());
    return e;
}

Application::TimePoint Application::stampOf(std::optional<TimePoint> when, TimePoint after) {
    const TimePoint now = Clock::current().now();
    if (!when)
        return std::max(now, after);
    // With `after` at 10 s and now at 12 s, a stamp of 15 becomes 12 and one of 9 becomes 10. The
    // outer max lets `after` win, which keeps a finger's time from running backwards.
    return std::max(std::min(*when, now), after);
}

void Application::touchBegan(int finger, Point screenPoint, std::optional<TimePoint> when) {
    // A second landing without a lift closes the old touch first; otherwise its receivers would
    // wait for an end that cannot come.
    if (fingers_.count(finger))
        touchCancelled(finger, when);
    if (ignoringEvents_ > 0)
        return;
    Window* w = windowAt(screenPoint);
    if (!w)
        return;
    auto touch = std::make_shared<Touch>();
    touch->window_ = w;
    touch->timestamp_ = stampOf(when, TimePoint{});
    // Both points start equal, so the first event shows no movement.
    touch->location_ = touch->previous_ = w->fromSuperview(screenPoint);
    View* hit = w->hitTest(touch->location_);
    if (hit)
        touch->view_ = hit->weak_from_this();
    // As on the phone, a touch anywhere but on the edit menu puts it away.
    MenuController::shared().touchBeganOn(hit);

    // Taps in quick succession at about the same place count up.
    double since = std::chrono::duration<double>(touch->timestamp_ - lastTapTime_).count();
    // After a lift at 10.00 s, a landing at 10.30 s close by raises the count by one, while one at
    // 10.40 s starts again at 1.
    if (lastTapCount_ > 0 && since <= kMultiTapInterval &&
        std::hypot(screenPoint.x - lastTapPoint_.x, screenPoint.y - lastTapPoint_.y) <=
            kMultiTapDistance) {
        touch->tapCount_ = lastTapCount_ + 1;
    } else {
        touch->tapCount_ = 1;
    }

    // The recognizers of the view and its ancestors, innermost first.
    for (View* v = hit; v; v = v->superview()) {
        for (auto& g : v->gestureRecognizers()) {
            // The list is fixed at landing: a recognizer enabled later does not join this touch,
            // whereas one disabled later is skipped by deliver.
            if (!g->isEnabled())
                continue;
            if (g->delegate() && !g->delegate()->shouldReceiveTouch(*g, *touch))
                continue;
            touch->recognizers_.push_back(g);
        }
    }
    // Stored before delivery, because eventFor collects the event's touches from fingers_.
    fingers_[finger] = {touch};
    deliver(*touch, TouchPhase::Began);
}

void Application::touchMoved(int finger, Point screenPoint, std::optional<TimePoint> when) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end())
        return;
    Touch& t = *it->second.touch;
    Point local = t.window_ ? t.window_->fromSuperview(screenPoint) : screenPoint;
    if (local == t.location_)
        return;
    t.previous_ = t.location_;
    t.location_ = local;
    t.timestamp_ = stampOf(when, t.timestamp_);
    deliver(t, TouchPhase::Moved);
}

void Application::touchEnded(int finger, Point screenPoint, std::optional<TimePoint> when) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end())
        return;
    // Shared ownership keeps the touch alive if a handler removes its record, for example through
    // cancelAllTouches. For the same reason the erase below goes by key instead of by iterator.
    std::shared_ptr<Touch> t = it->second.touch;
    Point local = t->window_ ? t->window_->fromSuperview(screenPoint) : screenPoint;
    // A lift in place keeps previous_, so the last real movement can still be read.
    if (!(local == t->location_)) {
        t->previous_ = t->location_;
        t->location_ = local;
    }
    t->timestamp_ = stampOf(when, t->timestamp_);
    // Recorded ahead of delivery, so a reset() made by a handler is not undone afterwards. A
    // cancelled touch leaves this record alone.
    lastTapTime_ = t->timestamp_;
    lastTapPoint_ = screenPoint;
    lastTapCount_ = t->tapCount_;
    deliver(*t, TouchPhase::Ended);
    fingers_.erase(finger);
}

void Application::touchCancelled(int finger, std::optional<TimePoint> when) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end())
        return;
    std::shared_ptr<Touch> t = it->second.touch;
    t->timestamp_ = stampOf(when, t->timestamp_);
    deliver(*t, TouchPhase::Cancelled);
    fingers_.erase(finger);
}

void Application::cancelAllTouches() {
    // touchCancelled erases from fingers_, so the numbers are copied before the walk.
    std::vector<int> list;
    for (auto& [finger, f] : fingers_)
        list.push_back(finger);
    for (int finger : list)
        touchCancelled(finger);
}

void Application::deliver(Touch& touch, TouchPhase phase) {
    touch.phase_ = phase;
    Event event = eventFor(touch);
    Touches one{&touch};

    // Recognizers first, innermost first.
    bool holdForRecognizer = false;
    // Walks a copy, so a handler that changes the touch's list does not disturb the loop.
    for (auto& weak : std::vector<std::weak_ptr<GestureRecognizer>>(touch.recognizers_)) {
        auto g = weak.lock();
        if (!g || !g->view() || !g->isEnabled())
            continue;
        g->handleTouches(phase, one, event);
        // An undecided recognizer holds the view's touches back while the finger is down. A lift
        // or cancel ends the wait, so a short tap still reaches the view.
        if (g->delaysTouchesBegan() && g->state() == GestureState::Possible &&
            phase != TouchPhase::Ended && phase != TouchPhase::Cancelled) {
            holdForRecognizer = true;
        }
    }

    // Then the view, unless a recognizer took the gesture.
    std::shared_ptr<View> view = touch.view_.lock();
    if (!view)
        return;
    // Held phases are dropped, as the view has not seen them. A view that did get Began receives a
    // single Cancelled: viewTracking_ is cleared before the call, so later events do not repeat
    // it.
    if (touch.takenByRecognizer_) {
        touch.held_.clear();
        if (touch.viewTracking_) {
            touch.viewTracking_ = false;
            touch.phase_ = TouchPhase::Cancelled;
            view->touchesCancelled(one, event);
            touch.phase_ = phase;
        }
        return;
    }
    if (holdForRecognizer) {
        touch.held_.push_back(phase);
        return;
    }
    // Held phases are replayed in order before the current one: Began and Moved held, then Ended,
    // gives the view all three in a row. They share the current event and location, since only the
    // phases were stored.
    std::vector<TouchPhase> phases = std::move(touch.held_);
    touch.held_.clear();
    phases.push_back(phase);
    for (TouchPhase p : phases) {
        touch.phase_ = p;
        switch (p) {
            case TouchPhase::Began:
                touch.viewTracking_ = true;
                view->touchesBegan(one, event);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                // Moves, ends and cancels reach the view only while it is tracking, that is,
                // between its Began and its end.
                if (touch.viewTracking_)
                    view->touchesMoved(one, event);
                break;
            case TouchPhase::Ended:
                if (touch.viewTracking_)
                    view->touchesEnded(one, event);
                touch.viewTracking_ = false;
                break;
            case TouchPhase::Cancelled:
                if (touch.viewTracking_)
                    view->touchesCancelled(one, event);
                touch.viewTracking_ = false;
                break;
        }
    }
    touch.phase_ = phase;
}

}  // namespace ui
