#include "messaging/reception/ReceiveMsgCGDObj.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "messaging/body/MessageBody.h"
#include "platform/foundation/JsonText.h"

namespace messaging {

using foundation::Clock;
using foundation::Json;

namespace {

std::shared_ptr<foundation::DispatchTimer> oneShot(const foundation::QueuePtr& queue,
                                                   Clock::Duration delay,
                                                   std::function<void()> handler) {
    auto timer = foundation::DispatchTimer::create(queue);
    timer->setEventHandler(std::move(handler));
    timer->schedule(delay, Clock::Duration::zero());
    timer->resume();
    return timer;
}

}  // namespace

std::shared_ptr<ReceiveMsgCGDObj> ReceiveMsgCGDObj::create(Post post, IsActive isActive,
                                                           foundation::QueuePtr listQueue) {
    return std::shared_ptr<ReceiveMsgCGDObj>(
        new ReceiveMsgCGDObj(std::move(post), std::move(isActive), std::move(listQueue)));
}

ReceiveMsgCGDObj::ReceiveMsgCGDObj(Post post, IsActive isActive, foundation::QueuePtr listQueue)
    : queue_(foundation::DispatchQueue::serial(kQueueLabel)),
      listQueue_(listQueue ? std::move(listQueue) : queue_),
      post_(std::move(post)),
      isActive_(std::move(isActive)) {}

ReceiveMsgCGDObj::~ReceiveMsgCGDObj() {
    if (postListTimer_)
        postListTimer_->cancel();
    for (auto& [key, conversation] : conversations_) {
        if (conversation.timer)
            conversation.timer->cancel();
    }
}

void ReceiveMsgCGDObj::shutdown() {
    stopped_ = true;
    listQueue_->sync([this] { endPostListTimeout(); });
    queue_->sync([this] {
        for (auto& [key, conversation] : conversations_) {
            if (conversation.timer)
                conversation.timer->cancel();
        }
        conversations_.clear();
    });
}

std::size_t ReceiveMsgCGDObj::pendingIMInfoCount() const {
    std::size_t count = 0;
    queue_->sync([&] {
        for (const auto& [key, conversation] : conversations_)
            count += conversation.timer ? 1 : 0;
    });
    return count;
}

// ---- ListNewMessage ----

void ReceiveMsgCGDObj::postNotificationListNewMessageByObject(Json object) {
    listQueue_->async([weak = weak_from_this(), object = std::move(object)]() mutable {
        if (auto self = weak.lock())
            self->listRequest(std::move(object));
    });
}

void ReceiveMsgCGDObj::listRequest(Json object) {
    if (stopped_)
        return;
    const auto jid = foundation::jsonText(foundation::jsonElement(object, 1));
    if (jid && !jid->empty() && std::find(gathered_.begin(), gathered_.end(), object) == gathered_.end())
        gathered_.push_back(object);
    const auto now = Clock::current().now();
    const bool due = !lastPostListNewMsgDate_ || *lastPostListNewMsgDate_ < now - kListInterval;
    lastPostListNewMsgDate_ = now;
    if (due) {
        endPostListTimeout();
        postList(std::move(object));
    } else {
        startPostListTimeout(kListInterval, nullptr);
    }
}

void ReceiveMsgCGDObj::startPostListTimeout(Clock::Duration delay, Json object) {
    endPostListTimeout();
    postListTimer_ =
        oneShot(listQueue_, delay, [weak = weak_from_this(), object = std::move(object)] {
            auto self = weak.lock();
            if (!self || self->stopped_)
                return;
            self->endPostListTimeout();
            self->postList(object);
        });
}

void ReceiveMsgCGDObj::postList(Json object) {
    Json rooms = std::exchange(gathered_, Json::array());
    Json userInfo = rooms.empty() ? Json() : Json{{"rooms", std::move(rooms)}};
    post_("ListNewMessage", std::move(object), std::move(userInfo));
}

void ReceiveMsgCGDObj::endPostListTimeout() {
    if (postListTimer_) {
        postListTimer_->cancel();
        postListTimer_.reset();
    }
}

// ---- IMInfoNewMessage ----

void ReceiveMsgCGDObj::postNotificationIMInfoNewMessageByObject(std::string object) {
    queue_->async([weak = weak_from_this(), object = std::move(object)] {
        if (auto self = weak.lock())
            self->imInfoRequest(object);
    });
}

void ReceiveMsgCGDObj::imInfoRequest(const std::string& object) {
    if (stopped_ || object.empty())
        return;
    // "<JID>" or "<JID>|||<question id>"; the open-screen key of the latter
    // is the JID directly followed by the question id.
    std::string jid = object;
    std::string key = object;
    if (const auto cut = object.find(body::kFieldSeparator); cut != std::string::npos) {
        const std::string_view rest =
            std::string_view(object).substr(cut + body::kFieldSeparator.size());
        if (rest.find(body::kFieldSeparator) != std::string_view::npos)
            return;  // names no conversation
        jid = object.substr(0, cut);
        key = jid + std::string(rest);
    }

    const auto now = Clock::current().now();
    forgetQuietConversations(now);
    Conversation& conversation = conversations_[object];
    conversation.jid = jid;
    const bool due = !conversation.lastPost || *conversation.lastPost < now - kIMInfoInterval;
    conversation.lastPost = now;

    const int count = conversation.pending + 1;
    if (!due && count < kIMInfoFlushCount) {
        startPostIMInfoTimeout(kIMInfoInterval, object);
        return;
    }
    if (conversation.timer) {
        conversation.timer->cancel();
        conversation.timer.reset();
    }
    conversation.pending = 0;
    if (isActive_(key))
        postIMInfo(jid, count);
}

void ReceiveMsgCGDObj::startPostIMInfoTimeout(Clock::Duration delay, const std::string& object) {
    Conversation& conversation = conversations_[object];
    if (conversation.timer)
        conversation.timer->cancel();
    conversation.pending += 1;
    conversation.timer = oneShot(queue_, delay, [weak = weak_from_this(), object] {
        auto self = weak.lock();
        if (!self || self->stopped_)
            return;
        auto it = self->conversations_.find(object);
        if (it == self->conversations_.end() || !it->second.timer)
            return;
        Conversation& c = it->second;
        c.timer.reset();
        const int count = c.pending;
        c.pending = 0;
        // The screen compares RefreshMsgJID with its own conversation.
        self->postIMInfo(c.jid, count);
    });
}

void ReceiveMsgCGDObj::postIMInfo(const std::string& jid, int count) {
    post_("IMInfoNewMessage",
          Json{{"RefreshMsgCount", std::to_string(count)}, {"RefreshMsgJID", jid}}, Json());
}

// Conversations without a pending post whose last request is past the
// interval behave exactly like unknown ones, so they need not be kept.
void ReceiveMsgCGDObj::forgetQuietConversations(Clock::TimePoint now) {
    if (conversations_.size() < 64)
        return;
    std::vector<std::string> quiet;
    for (const auto& [key, conversation] : conversations_) {
        if (!conversation.timer && conversation.lastPost &&
            *conversation.lastPost < now - kIMInfoInterval)
            quiet.push_back(key);
    }
    for (const auto& key : quiet)
        conversations_.erase(key);
}

}  // namespace messaging
