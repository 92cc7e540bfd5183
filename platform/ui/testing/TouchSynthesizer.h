#pragma once
// Synthesised touches for tests and tools: taps, drags, long presses,
// pinches and swipes on a view, delivered through Application as a finger
// would be. Points are in the view's coordinates (a scroll view's are in its
// content). The view's window is laid out first, as the screen would be.
// When the current clock is a VirtualClock the gestures take time on it (and
// what falls due runs).

#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/ui/Geometry.h"

namespace ui {
class View;
}

namespace ui::testing {

// The view's centre in its own coordinates.
Point centreOf(const View& view);
Point toScreen(const View& view, Point local);

// `when`: the time the finger did it (Application's touch methods); none: now.
void touchDown(const View& view, Point local, int finger = 0,
               std::optional<foundation::Clock::TimePoint> when = std::nullopt);
void touchMove(const View& view, Point local, int finger = 0,
               std::optional<foundation::Clock::TimePoint> when = std::nullopt);
void touchUp(const View& view, Point local, int finger = 0,
             std::optional<foundation::Clock::TimePoint> when = std::nullopt);

// `taps` quick taps at one place, 0.1 s apart.
void tap(const View& view, Point local, int taps = 1);
inline void tap(const View& view) {
    tap(view, centreOf(view));
}
// Down at `from`, `steps` moves to `to` over `seconds`, up at `to`.
void drag(const View& view, Point from, Point to, int steps = 10, double seconds = 0.3,
          bool lift = true);
// Down, held for `seconds`, up.
void longPress(const View& view, Point local, double seconds = 1.0);
// Two fingers around `centre` from `fromSpread` to `toSpread` apart.
void pinch(const View& view, Point centre, double fromSpread, double toSpread, int steps = 10);
// A quick straight drag (0.1 s).
void swipe(const View& view, Point from, Point to);

// Advances a virtual clock (no-op on a real one) and runs the main queue.
void wait(double seconds);

}  // namespace ui::testing
