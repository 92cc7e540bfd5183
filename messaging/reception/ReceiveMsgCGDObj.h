#pragma once
// The two throttles that keep a burst of arriving messages from making the
// screens reload once per message:
//
// - ListNewMessage (conversation lists): posted at once with its object when
//   the previous request is older than 0.2 s; requests closer together
//   postpone one post without object until 0.2 s after the last of them.
//   Every post's userInfo "rooms" lists the conversations it announces,
//   each [mode, JID], so a screen that follows one room still sees it among
//   a gathered burst (app/ListNewMessage.h reads them).
// - IMInfoNewMessage (the open chat screen), per conversation: the first
//   message after 0.5 s of quiet is announced at once with count 1 when the
//   conversation is open; closer ones are counted and announced together
//   0.5 s after the last of them, or at once when 5 are pending. Each
//   conversation has its own date, count and timer, so one conversation
//   never cancels or empties another's pending post; a question
//   conversation ("<JID>|||<question id>") counts under that whole key.
//
// Requests return at once. The list throttle lives on the engine's queue
// (where its requests come from, so they cost no thread hop); the chat-screen
// throttle on this object's serial queue. Every post leaves through the
// engine's main-queue posting routine.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Timer.h"

namespace messaging {

class ReceiveMsgCGDObj : public std::enable_shared_from_this<ReceiveMsgCGDObj> {
  public:
    static constexpr auto kListInterval = std::chrono::milliseconds(200);
    static constexpr auto kIMInfoInterval = std::chrono::milliseconds(500);
    static constexpr int kIMInfoFlushCount = 5;
    static constexpr const char* kQueueLabel =
        "com.kovara.XMPPDelegate.Receive.PostNotification.Queue";

    using Post = std::function<void(const std::string& name, foundation::Json object,
                                    foundation::Json userInfo)>;
    using IsActive = std::function<bool(const std::string& key)>;

    // `listQueue` runs the list throttle; this object's own queue when null.
    static std::shared_ptr<ReceiveMsgCGDObj> create(Post post, IsActive isActive,
                                                    foundation::QueuePtr listQueue = nullptr);
    ~ReceiveMsgCGDObj();
    ReceiveMsgCGDObj(const ReceiveMsgCGDObj&) = delete;
    ReceiveMsgCGDObj& operator=(const ReceiveMsgCGDObj&) = delete;

    // `object` is [mode, conversation JID], or null.
    void postNotificationListNewMessageByObject(foundation::Json object);
    // The conversation JID, or the JID, "|||" and the question id.
    void postNotificationIMInfoNewMessageByObject(std::string object);

    // Cancels every timer and waits for work in progress; nothing is posted
    // afterwards.
    void shutdown();

    const foundation::QueuePtr& postNotificationQueue() const { return queue_; }
    // Conversations with a post pending (for tests).
    std::size_t pendingIMInfoCount() const;

  private:
    struct Conversation {
        std::string jid;  // what RefreshMsgJID carries
        std::optional<foundation::Clock::TimePoint> lastPost;
        int pending = 0;
        std::shared_ptr<foundation::DispatchTimer> timer;
    };

    ReceiveMsgCGDObj(Post post, IsActive isActive, foundation::QueuePtr listQueue);
    void listRequest(foundation::Json object);
    void startPostListTimeout(foundation::Clock::Duration delay, foundation::Json object);
    void endPostListTimeout();
    void postList(foundation::Json object);
    void imInfoRequest(const std::string& object);
    void startPostIMInfoTimeout(foundation::Clock::Duration delay, const std::string& object);
    void postIMInfo(const std::string& jid, int count);
    void forgetQuietConversations(foundation::Clock::TimePoint now);

    foundation::QueuePtr queue_;
    foundation::QueuePtr listQueue_;
    Post post_;
    IsActive isActive_;
    std::atomic<bool> stopped_{false};
    // Touched only on listQueue_.
    std::optional<foundation::Clock::TimePoint> lastPostListNewMsgDate_;
    std::shared_ptr<foundation::DispatchTimer> postListTimer_;
    // The conversations requested since the last list post, [mode, JID] each.
    foundation::Json gathered_ = foundation::Json::array();
    // Touched only on queue_.
    std::unordered_map<std::string, Conversation> conversations_;
};

}  // namespace messaging
