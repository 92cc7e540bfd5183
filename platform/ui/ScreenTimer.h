#pragma once
// A repeating timer that serves only what a screen shows (a countdown, a
// moving view's steps): it rests in the background (a screen timer of
// foundation::AppState: nothing wakes for it there, and back on the screen it
// fires once if a step fell due meanwhile), it reaches its target only
// through the target's handle, and it ends itself once the target is gone.
//
//     timer_ = ui::screenTimer(this, std::chrono::seconds(1),
//                              [](SignInScreen& self) { self.updateTimeLabel(); });
//
// The target keeps the returned timer and invalidates it when it stops
// counting; the clock holds the timer while it is scheduled, so a target
// that goes without doing so leaves nothing behind but one last firing.

#include <memory>

#include "platform/foundation/AppState.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Alive.h"

namespace ui {

template <class T, class Tick>
std::shared_ptr<foundation::Timer> screenTimer(T* target, foundation::Clock::Duration interval,
                                               Tick tick) {
    return foundation::AppState::pauseInBackground(foundation::Timer::scheduled(
        interval, true,
        [handle = alive(target), tick = std::move(tick)](foundation::Timer& timer) mutable {
            if (auto self = handle.lock())
                tick(*self);
            else
                timer.invalidate();
        }));
}

}  // namespace ui
