#pragma once
// Whether the app's screen can be seen: the foreground, or the background
// (the window minimised; SIGUSR1 in a run without a window). The shell sets
// it when the app leaves the screen and when it comes back.
//
// What serves only the screen rests in the background: the window draws no
// frame and does not tick for animations, and screen timers (made so with
// pauseInBackground(): the steps of moving views such as the notice ticker
// and the home ring) wait. What serves the messaging side goes on:
// the connection, its keep-alive and pings, and the app's own timers (the
// unsent-message check, the reconnect check, the network refresh).
//
// A moving view therefore needs two things: its step timer is a screen timer
// (it stops in the background and comes back by itself, firing once if a
// step fell due meanwhile), and it asks for steps only while it can be seen
// in its window. Whoever needs more observes the change here.

#include <cstdint>
#include <functional>
#include <memory>

namespace foundation {

class Timer;

class AppState {
  public:
    static bool isInBackground();
    // Tells the observers, on the calling thread (the main thread), in the
    // order they came; nothing when the state does not change.
    static void setInBackground(bool background);

    using ObserverId = std::uint64_t;
    // `observer` hears the new state (true: background). Any thread.
    static ObserverId addObserver(std::function<void(bool background)> observer);
    static void removeObserver(ObserverId id);

    // Makes `timer` a screen timer: in the background it is held off the
    // clock (nothing wakes for it); back in the foreground it fires at once
    // if it fell due meanwhile (once, however many firings it missed) and a
    // repeating one goes on every interval from then. Returns `timer`.
    static std::shared_ptr<Timer> pauseInBackground(std::shared_ptr<Timer> timer);
};

}  // namespace foundation
