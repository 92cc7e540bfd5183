#include "messaging/session/XMPPDelegateWait.h"

#include <algorithm>

#include "messaging/body/MessageKinds.h"
#include "messaging/session/XMPPDelegate.h"

namespace messaging {

XMPPDelegateWait::~XMPPDelegateWait() {
    std::lock_guard lock(mutex_);
    for (const auto& [id, deadline] : deadlines_)
        cancel(deadline);
}

void XMPPDelegateWait::cancel(const Deadline& deadline) {
    if (auto clock = deadline.clock.lock())
        clock->cancel(deadline.token);
}

void XMPPDelegateWait::addIDInWaitSendArray(const std::string& messageId) {
    std::lock_guard lock(mutex_);
    if (std::find(waiting_.begin(), waiting_.end(), messageId) == waiting_.end())
        waiting_.push_back(messageId);
}

std::vector<std::string> XMPPDelegateWait::waitingSendArray() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

bool XMPPDelegateWait::ishaveMessageIDInWaitingSendArray(const std::string& messageId) const {
    std::lock_guard lock(mutex_);
    return std::find(waiting_.begin(), waiting_.end(), messageId) != waiting_.end();
}

void XMPPDelegateWait::deleteIDInWaitSendArray(const std::string& messageId) {
    std::lock_guard lock(mutex_);
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), messageId), waiting_.end());
}

std::size_t XMPPDelegateWait::pendingWaitCount() const {
    std::lock_guard lock(mutex_);
    return deadlines_.size();
}

void XMPPDelegateWait::startWaitSendOperation(const std::string& messageId, int seconds) {
    const std::shared_ptr<foundation::Clock> clock = foundation::Clock::currentShared();
    const auto deadline = clock->now() + std::chrono::seconds(std::max(seconds, 0));
    std::weak_ptr<XMPPDelegate> weak = self().weak_from_this();
    // Held while scheduling, so a deadline already due cannot finish before
    // its token is recorded.
    std::lock_guard lock(mutex_);
    const auto token = clock->schedule(deadline, [weak, messageId] {
        foundation::DispatchQueue::main()->async([weak, messageId] {
            if (auto engine = weak.lock())
                engine->finishWaitSend(messageId);
        });
    });
    auto [it, added] = deadlines_.try_emplace(messageId, Deadline{clock, token});
    if (!added) {
        cancel(it->second);
        it->second = Deadline{clock, token};
    }
}

void XMPPDelegateWait::finishWaitSend(const std::string& messageId) {
    bool stillWaiting = false;
    {
        std::lock_guard lock(mutex_);
        deadlines_.erase(messageId);
        const auto before = waiting_.size();
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), messageId), waiting_.end());
        stillWaiting = waiting_.size() != before;
    }
    // The server's receipt came first otherwise.
    if (stillWaiting)
        self().changeImStatus(kinds::kStatusFailed, messageId);
}

}  // namespace messaging
