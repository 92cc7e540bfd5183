#pragma once
// Waiting on the stack in a test whose timers run on a virtual clock: each
// round lets the pool's work end, runs the main queue and moves the clock on,
// but never faster than real time passes. The engines on that clock wait for
// a real server: a ping unanswered for 10 s reconnects, a message without a
// receipt for 15 s is marked failed. A clock moved by a fixed step every few
// milliseconds would let those fall due while a loaded machine is still
// answering, and the test would see a reconnect or a failed message that no
// user sees.

#include <algorithm>
#include <chrono>
#include <functional>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "tests/integration/TestUsers.h"

namespace integration {

// Until `done`, within waitUntil's bound; each round moves `ui`'s clock by
// `step` seconds at most, and at most by the real time since the last round.
inline bool pumpUntil(ui::testing::UiTestEnvironment& ui, const std::function<bool()>& done,
                      double step = 0) {
    auto last = std::chrono::steady_clock::now();
    return waitUntil([&] {
        foundation::work_tracker::waitIdle();
        const auto now = std::chrono::steady_clock::now();
        const double passed = std::chrono::duration<double>(now - last).count();
        last = now;
        ui.advance(std::min(step, passed));
        return done();
    });
}

}  // namespace integration
