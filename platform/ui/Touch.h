#pragma once
// A finger on the screen, from the moment it lands until it lifts. The
// application keeps one Touch object per finger for that whole time and hands
// it to the view it landed on (hit-testing happens once, at the start) and to
// the gesture recognizers of that view and its ancestors.

#include <memory>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/ui/Geometry.h"

namespace ui {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
  public:
    TouchPhase phase() const { return phase_; }
    // Taps in quick succession at about the same place: 1, 2, ...
    int tapCount() const { return tapCount_; }
    foundation::Clock::TimePoint timestamp() const { return timestamp_; }
    Window* window() const { return window_; }
    // The view it landed on (null once that view has gone).
    View* view() const;
    // In `view`'s coordinates (window coordinates for null).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    Point windowLocation() const { return location_; }

  private:
    friend class Application;
    friend class GestureRecognizer;
    TouchPhase phase_ = TouchPhase::Began;
    int tapCount_ = 1;
    foundation::Clock::TimePoint timestamp_{};
    Window* window_ = nullptr;
    std::weak_ptr<View> view_;
    Point location_;
    Point previous_;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers_;
    // The view has had touchesBegan and not yet its end.
    bool viewTracking_ = false;
    // A recognizer took this finger's gesture: the view gets no more.
    bool takenByRecognizer_ = false;
    // Phases held back from the view while a recognizer delays them.
    std::vector<TouchPhase> held_;
};

using Touches = std::vector<Touch*>;

struct Event {
    foundation::Clock::TimePoint timestamp{};
    // Every finger on the screen, including the ones that did not change.
    Touches allTouches;
};

}  // namespace ui
