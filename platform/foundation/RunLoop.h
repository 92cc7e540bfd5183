#pragma once
// The main run loop: the thread that runs it is the app's main thread, where
// every screen and every notification to a screen runs. The desktop app calls
// run(); tests call the run*() helpers from the test thread.

#include <chrono>
#include <functional>

#include "platform/foundation/Clock.h"

namespace foundation {

class RunLoop {
public:
    static RunLoop& main();

    // Makes the calling thread the main thread. The first call to main()
    // binds the calling thread unless this was called before.
    void bindToCurrentThread();
    bool isMainThread() const;

    void post(std::function<void()> block);

    // Called after every post(), on the posting thread, so that a loop that
    // sleeps somewhere else (the window waiting for input) wakes to run what
    // came. Set before other threads post; nullptr removes it.
    using Waker = void (*)();
    void setWaker(Waker waker);

    // Runs until stop() is called (the app's loop).
    void run();
    void stop();

    // Runs posted blocks until none is left; returns how many ran.
    std::size_t runUntilIdle();
    // Runs the blocks posted before the call, not those they or other
    // threads post meanwhile; returns how many ran. A loop that also serves
    // input drains this way, so work that keeps posting more (a timer whose
    // block takes longer than its interval) cannot keep input waiting.
    std::size_t runPending();
    // Runs posted blocks until `done` holds or `timeout` of real time passed;
    // returns whether `done` holds. For tests that wait on real I/O.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

    std::size_t pendingCount() const;

private:
    RunLoop();
    struct Impl;
    Impl* impl_;
};

}  // namespace foundation
