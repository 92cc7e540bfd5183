#include "platform/foundation/AppState.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace foundation {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<AppState::ObserverId, std::shared_ptr<std::function<void(bool)>>> observers;
    AppState::ObserverId next = 1;
};

// Never destroyed: timers may still leave it while the program exits.
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

std::atomic<bool> gBackground{false};

}  // namespace

bool AppState::isInBackground() {
    return gBackground.load(std::memory_order_acquire);
}

void AppState::setInBackground(bool background) {
    if (gBackground.exchange(background, std::memory_order_acq_rel) == background)
        return;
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
    registry().observers.emplace(
        id, std::make_shared<std::function<void(bool)>>(std::move(observer)));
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

}  // namespace foundation
