#include "platform/http/CancelToken.h"

#include <atomic>
#include <map>
#include <mutex>

namespace http {

struct CancelToken::State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> handlers;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const {
    std::map<std::uint64_t, std::function<void()>> handlers;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled.exchange(true))
            return;
        handlers.swap(state_->handlers);
    }
    for (auto& [id, fn] : handlers)
        fn();
}

bool CancelToken::isCancelled() const {
    return state_->cancelled.load();
}

std::uint64_t CancelToken::onCancel(std::function<void()> fn) const {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled.load()) {
            auto id = state_->nextId++;
            state_->handlers.emplace(id, std::move(fn));
            return id;
        }
    }
    fn();
    return 0;
}

void CancelToken::removeOnCancel(std::uint64_t id) const {
    std::lock_guard lock(state_->mutex);
    state_->handlers.erase(id);
}

}  // namespace http
