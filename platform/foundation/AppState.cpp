#include "platform/foundation/AppState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"

namespace foundation {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<AppState::ObserverId, std::shared_ptr<std::function<void(bool)>>> observers;
    AppState::ObserverId next = 1;

    // Screen timers, and while in the background when each was due.
    struct ScreenTimer {
        std::weak_ptr<Timer> timer;
        std::optional<Clock::TimePoint> due;
    };
    std::vector<ScreenTimer> screenTimers;  // guarded by mutex
};

// Never destroyed: timers may still leave it while the program exits.
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

std::atomic<bool> gBackground{false};

// Far enough never to come: where a screen timer waits in the background.
Clock::TimePoint parkedDate() {
    return Clock::current().now() + std::chrono::hours(24 * 365 * 100);
}

void park(Registry::ScreenTimer& entry, Timer& timer) {
    if (!timer.isValid() || entry.due)
        return;
    entry.due = timer.fireDate();
    timer.setFireDate(parkedDate());
}

void unpark(Registry::ScreenTimer& entry, Timer& timer) {
    if (!entry.due)
        return;
    const Clock::TimePoint due = *entry.due;
    entry.due.reset();
    if (timer.isValid())
        timer.setFireDate(std::max(due, Clock::current().now()));
}

// Parks or brings back every live screen timer; forgets the ended ones.
void moveScreenTimers(bool background) {
    std::lock_guard lock(registry().mutex);
    auto& timers = registry().screenTimers;
    std::erase_if(timers, [](const Registry::ScreenTimer& entry) {
        auto timer = entry.timer.lock();
        return !timer || !timer->isValid();
    });
    for (auto& entry : timers) {
        if (auto timer = entry.timer.lock())
            background ? park(entry, *timer) : unpark(entry, *timer);
    }
}

}  // namespace

bool AppState::isInBackground() {
    return gBackground.load(std::memory_order_acquire);
}

void AppState::setInBackground(bool background) {
    if (gBackground.exchange(background, std::memory_order_acq_rel) == background)
        return;
    moveScreenTimers(background);
    std::vector<std::shared_ptr<std::function<void(bool)>>> told;
    {
        std::lock_guard lock(registry().mutex);
        for (const auto& [id, observer] : registry().observers)
            told.push_back(observer);
    }
    for (const auto& observer : told)
        (*observer)(background);
}

AppState::ObserverId AppState::addObserver(std::function<void(bool background)> observer) {
    std::lock_guard lock(registry().mutex);
    const ObserverId id = registry().next++;
    registry().observers.emplace(id,
                                 std::make_shared<std::function<void(bool)>>(std::move(observer)));
    return id;
}

void AppState::removeObserver(ObserverId id) {
    std::shared_ptr<std::function<void(bool)>> gone;
    std::lock_guard lock(registry().mutex);
    auto it = registry().observers.find(id);
    if (it == registry().observers.end())
        return;
    gone = std::move(it->second);
    registry().observers.erase(it);
}

std::shared_ptr<Timer> AppState::pauseInBackground(std::shared_ptr<Timer> timer) {
    if (!timer)
        return timer;
    std::lock_guard lock(registry().mutex);
    registry().screenTimers.push_back({timer, std::nullopt});
    if (isInBackground())
        park(registry().screenTimers.back(), *timer);
    return timer;
}

}  // namespace foundation
