#pragma once
// Timers the main run loop keeps itself: a call runs on the main thread,
// among the posted blocks, once its deadline (steady clock) has passed.
// Every wait of the loop (RunLoop::run(), the window's loop) ends at the
// earliest deadline, so a firing wakes the main thread and no other: the
// real clock times main-queue timers and delays this way, where its timer
// thread would wake first and then post. Any thread may add and cancel.

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/foundation/Clock.h"

namespace foundation::main_loop {

using TimerId = std::uint64_t;
using Deadline = std::chrono::steady_clock::time_point;

TimerId addTimer(Deadline deadline, std::function<void()> fn);
// False when it already ran (or was taken to run) or was cancelled.
bool cancelTimer(TimerId id);
// Milliseconds until the earliest timer is due, rounded up (0: one is due);
// -1 when there is none. For a loop that waits elsewhere.
int msUntilNextTimer();

// Schedules `fn` on the main loop through `clock` where the clock is the
// real one; its token then goes to clock.cancel() as any other. 0 for
// another clock (a virtual one fires everything from advance()): the caller
// schedules on the clock as before.
Clock::Token scheduleOnMainLoop(Clock& clock, Clock::TimePoint deadline, std::function<void()> fn);
// Whether a token came from scheduleOnMainLoop().
bool isMainLoopToken(Clock::Token token);

}  // namespace foundation::main_loop
