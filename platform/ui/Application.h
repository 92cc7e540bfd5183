#pragma once
// The application object: its windows, the key window, the first responder,
// touch delivery, and the hook that opens URLs.
//
// Touches come in screen coordinates from the desktop window or from tests
// (see testing/TouchSynthesizer.h); each finger is hit-tested once when it
// lands, in the frontmost visible window that takes it, and its touches then
// go to the gesture recognizers of that view and its ancestors and to the
// view itself.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Responder.h"
#include "platform/ui/Touch.h"

namespace ui {

class Window;

// Posted by the app delegate on the app's notification centre.
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";

class Application : public Responder {
  public:
    static Application& shared();

    // --- Windows ---
    // Back to front: by level, then by the order they were shown.
    std::vector<Window*> windows() const;
    // Visible windows only, back to front.
    std::vector<Window*> visibleWindows() const;
    Window* keyWindow() const { return keyWindow_; }

    // --- First responder ---
    Responder* firstResponder() const { return firstResponder_; }

    // --- Touches, in screen points; `finger` tells several fingers apart ---
    // `when` is when the finger did it, on the app's clock, as the input
    // source stamped it; none: now. Moves queued while the app was busy then
    // keep their own pace, and a gentle drag is not read as a throw. A stamp
    // is never taken later than now, nor earlier than the finger's last.
    using TimePoint = foundation::Clock::TimePoint;
    void touchBegan(int finger, Point screenPoint, std::optional<TimePoint> when = std::nullopt);
    void touchMoved(int finger, Point screenPoint, std::optional<TimePoint> when = std::nullopt);
    void touchEnded(int finger, Point screenPoint, std::optional<TimePoint> when = std::nullopt);
    void touchCancelled(int finger, std::optional<TimePoint> when = std::nullopt);
    // Cancels every finger (the window lost focus).
    void cancelAllTouches();
    bool isIgnoringInteractionEvents() const { return ignoringEvents_ > 0; }
    void beginIgnoringInteractionEvents() { ++ignoringEvents_; }
    void endIgnoringInteractionEvents();

    // --- Motions ---
    // The device was shaken: the first responder's chain hears of it; when
    // nobody takes it and its undo manager has something to undo or redo,
    // an alert offers "撤销" and "重做" (what the phone's shake to undo does).
    void shake();

    // --- URLs ---
    using OpenURLHandler = std::function<bool(const std::string& url)>;
    void setOpenURLHandler(OpenURLHandler handler) { openURL_ = std::move(handler); }
    // False when no handler is set or it refused.
    bool openURL(const std::string& url);

    int iconBadgeNumber() const { return badge_; }
    void setIconBadgeNumber(int number) { badge_ = number; }

    // Drops windows, touches and the first responder (between tests).
    void reset();

  private:
    Application() = default;
    friend class Window;
    friend class Responder;
    friend class View;

    struct Finger {
        std::shared_ptr<Touch> touch;
    };

    void registerWindow(Window* w);
    void unregisterWindow(Window* w);
    void windowVisibilityChanged(Window* w, bool visible);
    void makeKey(Window* w);
    // Makes `r` the first responder (null: none), handling the keyboard.
    void setFirstResponder(Responder* r);
    void deliver(Touch& touch, TouchPhase phase);
    Window* windowAt(Point screenPoint) const;
    Event eventFor(Touch& touch) const;
    // The time a touch's change happened: `when` within [`after`, now].
    static TimePoint stampOf(std::optional<TimePoint> when, TimePoint after);

    std::vector<Window*> windows_;
    Window* keyWindow_ = nullptr;
    Responder* firstResponder_ = nullptr;
    std::map<int, Finger> fingers_;
    std::uint64_t nextOrder_ = 1;
    int ignoringEvents_ = 0;
    int badge_ = 0;
    OpenURLHandler openURL_;
    // Last tap, for tap counts.
    foundation::Clock::TimePoint lastTapTime_{};
    Point lastTapPoint_;
    int lastTapCount_ = 0;
};

}  // namespace ui
