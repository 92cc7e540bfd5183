#include "platform/ui/testing/TouchSynthesizer.h"

#include <chrono>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui::testing {

Point centreOf(const View& view) {
    const Rect& b = view.bounds();
    return {b.midX(), b.midY()};
}

namespace {

// What is on screen has been laid out before a finger can reach it.
void settle(const View& view) {
    const View* root = &view;
    while (root->superview())
        root = root->superview();
    const_cast<View*>(root)->layoutIfNeeded();
}

}  // namespace

Point toScreen(const View& view, Point local) {
    settle(view);
    Point inWindow = view.convertPoint(local, nullptr);
    const View* root = &view;
    while (root->superview())
        root = root->superview();
    // A window's frame is where it sits on the screen.
    Rect f = root->frame();
    return {inWindow.x + f.x() - root->bounds().x(), inWindow.y + f.y() - root->bounds().y()};
}

void wait(double seconds) {
    auto* clock = dynamic_cast<foundation::VirtualClock*>(&foundation::Clock::current());
    if (clock) {
        clock->advance(std::chrono::duration_cast<foundation::Clock::Duration>(
            std::chrono::duration<double>(seconds)));
    }
    foundation::RunLoop::main().runUntilIdle();
}

void touchDown(const View& view, Point local, int finger,
               std::optional<foundation::Clock::TimePoint> when) {
    Application::shared().touchBegan(finger, toScreen(view, local), when);
}

void touchMove(const View& view, Point local, int finger,
               std::optional<foundation::Clock::TimePoint> when) {
    Application::shared().touchMoved(finger, toScreen(view, local), when);
}

void touchUp(const View& view, Point local, int finger,
             std::optional<foundation::Clock::TimePoint> when) {
    Application::shared().touchEnded(finger, toScreen(view, local), when);
}

void tap(const View& view, Point local, int taps) {
    Point p = toScreen(view, local);
    for (int i = 0; i < taps; ++i) {
        if (i > 0)
            wait(0.1);
        Application::shared().touchBegan(0, p);
        wait(0.05);
        Application::shared().touchEnded(0, p);
    }
    wait(0);
}

void drag(const View& view, Point from, Point to, int steps, double seconds, bool lift) {
    Point a = toScreen(view, from);
    Point b = toScreen(view, to);
    Application::shared().touchBegan(0, a);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        wait(seconds / steps);
        double k = static_cast<double>(i) / steps;
        Application::shared().touchMoved(0, {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k});
    }
    if (lift)
        Application::shared().touchEnded(0, b);
    wait(0);
}

void longPress(const View& view, Point local, double seconds) {
    Point p = toScreen(view, local);
    Application::shared().touchBegan(0, p);
    wait(seconds);
    Application::shared().touchEnded(0, p);
    wait(0);
}

void pinch(const View& view, Point centre, double fromSpread, double toSpread, int steps) {
    Point c = toScreen(view, centre);
    auto at = [&](double spread, int side) { return Point{c.x + side * spread / 2, c.y}; };
    Application::shared().touchBegan(0, at(fromSpread, -1));
    Application::shared().touchBegan(1, at(fromSpread, 1));
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        wait(0.02);
        double s = fromSpread + (toSpread - fromSpread) * i / steps;
        Application::shared().touchMoved(0, at(s, -1));
        Application::shared().touchMoved(1, at(s, 1));
    }
    Application::shared().touchEnded(0, at(toSpread, -1));
    Application::shared().touchEnded(1, at(toSpread, 1));
    wait(0);
}

void swipe(const View& view, Point from, Point to) {
    drag(view, from, to, 5, 0.1);
}

}  // namespace ui::testing
