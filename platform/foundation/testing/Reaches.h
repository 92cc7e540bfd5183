#pragma once
// Waits in real time for a count another thread moves (a reader thread, the
// kernel's reports), up to a generous limit: for tests of code that runs
// on threads of its own, where no clock of ours can be advanced.

#include <atomic>
#include <chrono>
#include <thread>

namespace foundation::testing {

// True once `count` reaches `want`; false after about five seconds.
inline bool reaches(const std::atomic<int>& count, int want) {
    for (int i = 0; i < 1000 && count.load() < want; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return count.load() >= want;
}

}  // namespace foundation::testing
