#pragma once
// Ends the devserver by itself: after its maximum lifetime, or once the
// process that started it is gone, so that no test run leaves a server behind.
// Both are timers on foundation::Clock.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace devserver {

// True while a process with this id exists.
bool processIsAlive(int pid);

class Watchdog {
  public:
    using AliveCheck = std::function<bool(int pid)>;

    // `onExpired` runs once, on the clock's thread, with the reason.
    Watchdog(std::optional<std::chrono::seconds> lifetime, std::optional<int> parentPid,
             std::function<void(const std::string&)> onExpired, AliveCheck isAlive = processIsAlive,
             std::chrono::milliseconds checkEvery = std::chrono::seconds(1));
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void start();
    void stop();

  private:
    // Shared with the clock's callbacks, which may still run while the
    // watchdog goes away.
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace devserver
