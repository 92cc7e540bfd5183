#pragma once
// The phone's push notifications as a port. This machine has no push
// service, so the local stack's devserver plays it: registering asks it for
// the device's token (one per device, the same at every start), and a
// running app keeps one long poll open there, through which the operator (or
// `POST /_control/push`) delivers payloads. Tests use RecordingPushService
// and hand it tokens and payloads themselves.
//
// Whether the user let the app notify comes from the device profile
// ("notificationsEnabled"): with it off the device still gets its token, but
// the app counts as not registered, as a phone whose settings turned the
// app's notifications off.
//
// Threads: every method and every delegate call belongs to the main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/http/HttpClient.h"

// The kinds of notice a registration asks for; 7 is all three.
inline constexpr int kPushTypeBadge = 1;
inline constexpr int kPushTypeSound = 2;
inline constexpr int kPushTypeAlert = 4;

class PushDelegate {
  public:
    virtual ~PushDelegate() = default;
    // The token's raw bytes.
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) = 0;
    virtual void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) = 0;
    virtual void didReceiveRemoteNotification(const foundation::Json& userInfo) = 0;
};

class PushService {
  public:
    virtual ~PushService() = default;
    // The app's push port: a RecordingPushService until the wiring installs
    // the stack's (or a test its own).
    static std::shared_ptr<PushService> shared();
    static void setShared(std::shared_ptr<PushService> service);

    void setDelegate(std::weak_ptr<PushDelegate> delegate) { delegate_ = std::move(delegate); }

    // Systems from 8.0 on: the kinds of notice, then the token.
    virtual void registerUserNotificationSettings(int types) = 0;
    virtual void registerForRemoteNotifications() = 0;
    // Systems before 8.0: both in one call.
    virtual void registerForRemoteNotificationTypes(int types) = 0;
    // What the user allowed: registered and notifications on (8.0 on) ...
    virtual bool isRegisteredForRemoteNotifications() const = 0;
    // ... and the kinds enabled (before 8.0); 0 when none.
    virtual int enabledRemoteNotificationTypes() const = 0;

  protected:
    std::shared_ptr<PushDelegate> delegate() const { return delegate_.lock(); }

  private:
    std::weak_ptr<PushDelegate> delegate_;
};

// Keeps what was asked; a test hands out the token and the payloads.
class RecordingPushService : public PushService {
  public:
    bool notificationsEnabled = true;

    void registerUserNotificationSettings(int types) override {
        calls_.push_back("settings " + std::to_string(types));
        types_ = types;
    }
    void registerForRemoteNotifications() override {
        calls_.push_back("register");
        registered_ = true;
    }
    void registerForRemoteNotificationTypes(int types) override {
        calls_.push_back("register types " + std::to_string(types));
        types_ = types;
        registered_ = true;
    }
    bool isRegisteredForRemoteNotifications() const override {
        return registered_ && notificationsEnabled;
    }
    int enabledRemoteNotificationTypes() const override {
        return registered_ && notificationsEnabled ? types_ : 0;
    }

    void giveToken(const std::string& token) {
        if (auto d = delegate())
            d->didRegisterForRemoteNotificationsWithDeviceToken(token);
    }
    void fail(const std::string& error) {
        if (auto d = delegate())
            d->didFailToRegisterForRemoteNotificationsWithError(error);
    }
    void deliver(const foundation::Json& payload) {
        if (auto d = delegate())
            d->didReceiveRemoteNotification(payload);
    }
    const std::vector<std::string>& calls() const { return calls_; }

  private:
    std::vector<std::string> calls_;
    int types_ = 0;
    bool registered_ = false;
};

// The devserver's push service: `base` is its address ending in "/" (the
// routes are "push/register" and "push/poll"). Registering asks for the
// token and then keeps a long poll open, renewed on the push client's thread
// and connection while nothing comes; a failed poll, or an empty answer that
// came sooner than kMinHeldSeconds, is retried after kRetrySeconds on the
// app's clock. Payloads are bounded (kMaxPayloadBytes
// each, kMaxPayloadsPerPoll per answer), as the phone's push service bounds
// them; anything else in an answer is ignored.
class DevserverPushService : public PushService,
                             public std::enable_shared_from_this<DevserverPushService> {
  public:
    static constexpr double kRetrySeconds = 5;
    static constexpr int kPollWaitSeconds = 25;
    static constexpr int kMinHeldSeconds = 1;
    static constexpr std::size_t kMaxPayloadBytes = 4096;
    static constexpr std::size_t kMaxPayloadsPerPoll = 100;
    static constexpr std::size_t kMaxReplyBytes =
        kMaxPayloadsPerPoll * (kMaxPayloadBytes + 64) + 1024;

    DevserverPushService(std::string base, std::string deviceId, bool notificationsEnabled);
    ~DevserverPushService() override;

    void registerUserNotificationSettings(int types) override;
    void registerForRemoteNotifications() override;
    void registerForRemoteNotificationTypes(int types) override;
    bool isRegisteredForRemoteNotifications() const override;
    int enabledRemoteNotificationTypes() const override;

    // The token as text (hexadecimal), once registered.
    const std::string& tokenText() const { return token_; }
    // Stops polling (the app is quitting).
    void stop();

  private:
    void requestToken();
    void poll();
    void retryLater();

    std::string base_;
    std::string deviceId_;
    bool notificationsEnabled_ = true;
    http::HttpClient client_;
    int types_ = 0;
    bool registered_ = false;
    bool stopped_ = false;
    bool asking_ = false;
    std::string token_;
    std::shared_ptr<http::Task> task_;
};

// The payloads of a poll answer {"status":"0","payloads":[{...}, ...]}:
// objects only, each within kMaxPayloadBytes, at most kMaxPayloadsPerPoll.
std::vector<foundation::Json> pushPayloadsOf(const std::string& body);
