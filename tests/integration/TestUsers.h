#pragma once
// What the integration programs share besides the stack: fresh account
// names on the program's private stack, their passwords, and waiting on the
// main run loop.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/foundation/RunLoop.h"

namespace integration {

// A mobile-number account name no other test of this program has used.
inline std::string newUser(std::string_view prefix = "1397000") {
    static std::atomic<int> next{0};
    return std::string(prefix) + std::to_string(1000 + next++);
}

inline std::string passwordOf(const std::string& user) {
    return "pw-" + user;
}

// Runs the main run loop until `done` answers true or the time is up. The
// bound is generous: on a loaded machine everything takes longer, and a
// condition that holds ends the wait at once.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return foundation::RunLoop::main().runUntil(done, timeout);
}

}  // namespace integration
