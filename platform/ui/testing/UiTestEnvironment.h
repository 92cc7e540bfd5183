#pragma once
// What a test of views and screens runs in: a virtual clock, the
// fixed-metrics text measurer, a 320 x 568 screen, and on the way out a
// clean application (no windows' touches, no first responder, keyboard down,
// empty pasteboard and menu). Create it first in a test (or fixture) so that
// it outlives the windows and views of the test.

#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace ui {
class ViewController;
class Window;
}  // namespace ui

namespace ui::testing {

class UiTestEnvironment {
  public:
    explicit UiTestEnvironment(Size screen = {320, 568});
    ~UiTestEnvironment();
    UiTestEnvironment(const UiTestEnvironment&) = delete;
    UiTestEnvironment& operator=(const UiTestEnvironment&) = delete;

    foundation::VirtualClock& clock() { return clock_.clock(); }
    // Moves the clock on, running the timers, animation completions and
    // main-queue work that fall due.
    void advance(double seconds);
    // Runs what is queued on the main queue now.
    void runMain();

    // A visible key window of the screen's size showing `root`.
    std::shared_ptr<Window> showWindow(std::shared_ptr<ViewController> root = nullptr);

  private:
    foundation::ScopedVirtualClock clock_;
    ScopedTextMeasurer measurer_;
    ScopedScreen screen_;
};

}  // namespace ui::testing
