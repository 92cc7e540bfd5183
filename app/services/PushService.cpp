/*
 * Gets a device token from the devserver, then receives payloads over a long poll and passes them
 * to the delegate. Registration leads to requestToken(), whose success stores the token and starts
 * poll(); after that each finished poll leads either to another at once or to one after a delay.
 * The token must be stored before polling, and stopped_ ends the cycle wherever it stands. The
 * file also holds the app-wide service slot, guarded by a mutex.
 */
#include "app/services/PushService.h"

#include <chrono>
#include <mutex>

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"

using foundation::Json;

namespace {

// A token is 32 bytes, as the phone's are; the text is their hexadecimal.
constexpr std::size_t kTokenTextLength = 64;

// Guards the slot's content: the static's first construction is thread-safe by the language, but
// reading it while it is replaced is not. Callers of sharedSlot() hold this lock.
std::mutex sharedMutex;
std::shared_ptr<PushService>& sharedSlot() {
    static std::shared_ptr<PushService> service = std::make_shared<RecordingPushService>();
    return service;
}

}  // namespace

// Returns a copy of the pointer, so a caller's service stays alive even if setShared() replaces it
// meanwhile.
std::shared_ptr<PushService> PushService::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedSlot();
}

// Null installs a fresh recording service, so shared() does not return null. The old service may
// be destroyed while the lock is held, so its destructor must not call shared().
void PushService::setShared(std::shared_ptr<PushService> service) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = service ? std::move(service) : std::make_shared<RecordingPushService>();
}

// Malformed input yields an empty list rather than an error. poll() uses this on the client's
// thread as well as in its completion, so it must keep to local state.
std::vector<Json> pushPayloadsOf(const std::string& body) {
    std::vector<Json> payloads;
    auto reply = foundation::parseBoundedJsonObject(
        body, {DevserverPushService::kMaxReplyBytes, 32});
    if (!reply.isOk())
        return payloads;
    const Json& list = foundation::jsonMember(*reply, "payloads");
    if (!list.is_array())
        return payloads;
    for (const Json& payload : list) {
        // Counts the payloads kept, not the entries seen: skipped entries do not use up the limit.
        if (payloads.size() == DevserverPushService::kMaxPayloadsPerPoll)
            break;
        if (!payload.is_object())
            continue;
        // The size is that of the compact re-serialised text, so whitespace in the answer does not
        // count. The replace handler keeps dump() from throwing on invalid UTF-8.
        if (payload.dump(-1, ' ', false, Json::error_handler_t::replace).size() >
            DevserverPushService::kMaxPayloadBytes)
            continue;
        payloads.push_back(payload);
    }
    return payloads;
}

DevserverPushService::DevserverPushService(std::string base, std::string deviceId,
                                           bool notificationsEnabled)
    : base_(std::move(base)),
      deviceId_(std::move(deviceId)),
      notificationsEnabled_(notificationsEnabled),
      client_([] {
          http::HttpClient::Options options;
          options.name = "push";
          // One transfer is enough, as polling starts only after the token request has been
          // answered.
          options.maxConcurrentTransfers = 1;
          return options;
      }()) {}

DevserverPushService::~DevserverPushService() {
    stop();
}

// Final, since nothing sets stopped_ back to false. It is set before the cancel so that a
// completion arriving because of it returns without calling the delegate.
void DevserverPushService::stop() {
    stopped_ = true;
    if (task_)
        task_->cancel();
    task_.reset();
}

void DevserverPushService::registerUserNotificationSettings(int types) {
    types_ = types;
}

// Counts as registered from here on, before any token arrives and even if the request fails. With
// a token already held, the delegate gets it again without a new request or a second poll.
void DevserverPushService::registerForRemoteNotifications() {
    registered_ = true;
    if (token_.empty())
        requestToken();
    else if (auto d = delegate())
        d->didRegisterForRemoteNotificationsWithDeviceToken(*foundation::hexDecode(token_));
}

void DevserverPushService::registerForRemoteNotificationTypes(int types) {
    types_ = types;
    registerForRemoteNotifications();
}

bool DevserverPushService::isRegisteredForRemoteNotifications() const {
    return registered_ && notificationsEnabled_;
}

int DevserverPushService::enabledRemoteNotificationTypes() const {
    return registered_ && notificationsEnabled_ ? types_ : 0;
}

// asking_ folds repeated registrations into the request under way. A failure is not retried here;
// the app has to register again.
void DevserverPushService::requestToken() {
    if (stopped_ || asking_)
        return;
    asking_ = true;
    Json body{{"device", deviceId_}};
    auto request = http::Request::post(base_ + "push/register", http::Body::bytes(body.dump()),
                                       "application/json");
    request.timeout = std::chrono::seconds(15);
    request.maxBodyBytes = 4096;
    std::weak_ptr<DevserverPushService> weak = weak_from_this();
    task_ = client_.send(std::move(request), [weak](foundation::Result<http::Response> reply) {
        auto self = weak.lock();
        if (!self || self->stopped_)
            return;
        // Cleared before the delegate is told, so that it can register again from inside its
        // failure call.
        self->asking_ = false;
        std::string error;
        std::string token;
        if (!reply.isOk()) {
            error = reply.status().message();
        } else if (!reply->isSuccess()) {
            error = "HTTP " + std::to_string(reply->statusCode);
        } else {
            auto json = foundation::parseBoundedJsonObject(reply->body, {4096, 4});
            token = json.isOk() ? foundation::jsonMemberString(*json, "token").value_or("") : "";
            auto bytes = foundation::hexDecode(token);
            // Both checks are needed: "ab" is valid hexadecimal but only one byte, and 64 other
            // characters need not decode.
            if (token.size() != kTokenTextLength || !bytes.isOk())
                error = "推送服务的回答中没有令牌";
        }
        if (!error.empty()) {
            if (auto d = self->delegate())
                d->didFailToRegisterForRemoteNotificationsWithError(error);
            return;
        }
        // Stored before poll(), which returns at once while token_ is empty.
        self->token_ = token;
        if (auto d = self->delegate())
            d->didRegisterForRemoteNotificationsWithDeviceToken(*foundation::hexDecode(token));
        self->poll();
    });
}

void DevserverPushService::poll() {
    if (stopped_ || token_.empty())
        return;
    auto request = http::Request::get(base_ + "push/poll?token=" + token_ +
                                      "&wait=" + std::to_string(kPollWaitSeconds));
    // Outlasts the server's hold: 25 seconds of waiting plus 15 of slack make 40, so a quiet poll
    // is not taken for a failure.
    request.timeout = std::chrono::seconds(kPollWaitSeconds + 15);
    request.maxBodyBytes = kMaxReplyBytes;
    std::weak_ptr<DevserverPushService> weak = weak_from_this();
    // An answer with nothing to deliver renews the poll on the push client's
    // own thread and connection: a quiet service wakes no other thread. One
    // that held the poll for less than kMinHeldSeconds (a service too busy
    // to hold it, or one answering at once) comes here instead and the poll
    // waits kRetrySeconds, so no server makes it spin.
    auto nothingCame = [sent = foundation::Clock::current().now()](
                           const http::Response& answer) mutable {
        // Each answer is timed from the one before. If the first comes after 25 seconds it counts
        // as held; if the next follows 0.2 seconds later it does not, and renewing ends. The
        // lambda runs off the main thread, so it captures the time alone and not the service.
        const auto now = foundation::Clock::current().now();
        const bool held = now - sent >= std::chrono::seconds(kMinHeldSeconds);
        sent = now;
        return held && answer.isSuccess() && pushPayloadsOf(answer.body).empty();
    };
    task_ = client_.sendRenewing(
        std::move(request), std::move(nothingCame),
        [weak](foundation::Result<http::Response> reply) {
            auto self = weak.lock();
            if (!self || self->stopped_)
                return;
            if (!reply.isOk() || !reply->isSuccess()) {
                self->retryLater();
                return;
            }
            const auto payloads = pushPayloadsOf(reply->body);
            for (const Json& payload : payloads) {
                // Looked up again for each payload, because handling one may stop the service or
                // release the delegate. The payloads left over are then dropped.
                auto d = self->delegate();
                if (!d || self->stopped_)
                    break;
                d->didReceiveRemoteNotification(payload);
            }
            // Empty here also covers an answer whose entries were all rejected. Waiting applies to
            // that too, while an answer with payloads is followed by a new poll at once.
            if (payloads.empty())
                self->retryLater();
            else
                self->poll();
        });
}

// The service may be restarting (the stack was stopped): try again a
// little later rather than spin.
void DevserverPushService::retryLater() {
    if (stopped_)
        return;
    std::weak_ptr<DevserverPushService> weak = weak_from_this();
    const auto delay = std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(kRetrySeconds));
    // stop() does not cancel this timer; poll() checks stopped_ when it fires, and the weak
    // pointer lets the service be destroyed meanwhile.
    foundation::DispatchQueue::main()->asyncAfter(delay, [weak] {
        if (auto self = weak.lock())
            self->poll();
    });
}
