#pragma once
// Notifications by name. Delivery runs on the posting thread, or on the queue
// an observer named. An observer may be removed at any time, during delivery
// too: after removeObserver() returns it is never called again (unless the
// removal happens inside that observer's own call, which then just finishes).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"

namespace foundation {

struct Notification {
    std::string name;
    // Who posted it; observers may filter on it. Compared by address only.
    const void* sender = nullptr;
    // The notification's object when it is a value (the JSON-RPC wrappers
    // post a dictionary here).
    Json object;
    Json userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();

    // `owner` groups observers for removeObserver(owner); `sender` non-null
    // restricts delivery to notifications posted by it; `queue` non-null makes
    // delivery asynchronous on that queue.
    Token addObserver(const void* owner, std::string name, Callback callback,
                      const void* sender = nullptr, QueuePtr queue = nullptr);
    void removeObserver(Token token);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);

    void post(const Notification& n);
    void post(std::string name, Json object = nullptr, Json userInfo = nullptr,
              const void* sender = nullptr);
    // Posts on the main queue (asynchronously), the way screens expect it.
    void postOnMain(Notification n);

    std::size_t observerCount(const std::string& name) const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace foundation
