#include "tools/devserver/Watchdog.h"

#include <signal.h>

#include <cerrno>
#include <mutex>

#include "platform/foundation/Clock.h"

namespace devserver {

bool processIsAlive(int pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

struct Watchdog::State : std::enable_shared_from_this<State> {
    std::optional<std::chrono::seconds> lifetime;
    std::optional<int> parentPid;
    std::function<void(const std::string&)> onExpired;
    AliveCheck isAlive;
    std::chrono::milliseconds checkEvery{0};

    std::mutex mutex;
    bool running = false;
    bool expired = false;
    std::optional<foundation::Clock::Token> lifetimeTimer;
    std::optional<foundation::Clock::Token> parentTimer;

    void expire(const std::string& reason) {
        {
            std::lock_guard lock(mutex);
            if (!running || expired)
                return;
            expired = true;
        }
        onExpired(reason);
    }

    // Called with the mutex held.
    void scheduleParentCheck() {
        auto& clock = foundation::Clock::current();
        parentTimer = clock.schedule(clock.now() + checkEvery, [self = shared_from_this()] {
            if (!self->isAlive(*self->parentPid)) {
                self->expire("process " + std::to_string(*self->parentPid) + " is gone");
                return;
            }
            std::lock_guard lock(self->mutex);
            if (self->running && !self->expired)
                self->scheduleParentCheck();
        });
    }
};

Watchdog::Watchdog(std::optional<std::chrono::seconds> lifetime, std::optional<int> parentPid,
                   std::function<void(const std::string&)> onExpired, AliveCheck isAlive,
                   std::chrono::milliseconds checkEvery)
    : state_(std::make_shared<State>()) {
    state_->lifetime = lifetime;
    state_->parentPid = parentPid;
    state_->onExpired = std::move(onExpired);
    state_->isAlive = std::move(isAlive);
    state_->checkEvery = checkEvery;
}

Watchdog::~Watchdog() {
    stop();
}

void Watchdog::start() {
    auto& clock = foundation::Clock::current();
    std::lock_guard lock(state_->mutex);
    if (state_->running)
        return;
    state_->running = true;
    if (state_->lifetime) {
        state_->lifetimeTimer = clock.schedule(clock.now() + *state_->lifetime, [self = state_] {
            self->expire("maximum lifetime of " + std::to_string(self->lifetime->count()) +
                         " s reached");
        });
    }
    if (state_->parentPid)
        state_->scheduleParentCheck();
}

void Watchdog::stop() {
    std::optional<foundation::Clock::Token> lifetime;
    std::optional<foundation::Clock::Token> parent;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->running)
            return;
        state_->running = false;
        lifetime = state_->lifetimeTimer;
        parent = state_->parentTimer;
    }
    auto& clock = foundation::Clock::current();
    if (lifetime)
        clock.cancel(*lifetime);
    if (parent)
        clock.cancel(*parent);
}

}  // namespace devserver
