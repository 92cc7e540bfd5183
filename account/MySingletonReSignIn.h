#pragma once
// MySingleton(reSignIn): ends the signed-in state. The personal page's
// log-off, the account switch of the re-authentication screen, the lock
// screen's forgotten pattern and the messaging engine's report of a later
// sign-in elsewhere all start sequence A; a change of mobile number starts
// B, a refused stored messaging password C. Each stops the timers and the
// messaging connection, clears the user's settings and passwords, closes both
// stores and runs the start path again, which finds nobody signed in.
//
// Every step runs on the main queue, on the injectable clock's delays: the
// steps touch the delegate's views and the lock flow as well as the stores.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Alive.h"

class MySingleton;

namespace foundation {
class NotificationCenter;
}

namespace account {

class AccountHost;
class MySingletonCountryCode;
class MySingletonGestureLock;

inline constexpr const char* kNotifyChangePhoneNum = "NotifyChangePhoneNum";
inline constexpr const char* kDoSipLogoutNotification = "DoSipLogoutNotification";
// Flag of reSignInForSwitchAccount that also discards the gesture pattern.
inline constexpr const char* kDiscardGesturePattern = "1";
inline constexpr int kXmppPasswordErrorAlertTag = 7004;
inline constexpr int kSignedInElsewhereAlertTag = 7005;
inline constexpr const char* kSignedInElsewhereMessage =
    "您的账号已在另一台设备上登录，本机已退出。如非本人操作，请尽快修改密码。";

class MySingletonReSignIn {
  public:
    // The stores the steps close; the defaults are the shared stores.
    struct Stores {
        std::function<void()> resetContacts;
        // Deletes the current user's contacts file and its record.
        std::function<void()> removeCurrentContacts;
        std::function<void()> resetMessages;
        // Drops the servers' session the server client keeps (its cookies).
        std::function<void()> forgetServerSession;
    };

    MySingletonReSignIn(MySingleton& app, MySingletonCountryCode& countryCode,
                        MySingletonGestureLock& gestureLock, Stores stores = {},
                        foundation::NotificationCenter* center = nullptr);
    ~MySingletonReSignIn();
    MySingletonReSignIn(const MySingletonReSignIn&) = delete;
    MySingletonReSignIn& operator=(const MySingletonReSignIn&) = delete;

    void setHost(std::weak_ptr<AccountHost> host) { host_ = std::move(host); }

    // Sequence A: log-off and account switch; the flag "1" also discards the
    // gesture pattern.
    void reSignInForSwitchAccount(const std::optional<std::string>& flag = std::nullopt);
    // Sequence A because the account signed in on another terminal: once
    // the sign-in screen is back, an alert says why the user was signed out.
    void reSignInForOtherTerminal();
    // Sequence B, after the mobile number changed (the new values are not used).
    void changeMobileSwitchAccountByNewMobile(const std::string& mobile,
                                              const std::string& countryCode);
    // Sequence C: tells the user, then signs out once the alert is answered.
    // Once at a time: the messaging engine may report each refused attempt.
    void reSignInForXmppPasswordError();
    void delayToRSIFXPE();

    void reSignInStep1(const std::optional<std::string>& flag = std::nullopt);
    void reSignInStep2();
    // Removes the user's contacts file when its directory was never synchronised.
    void delCurrentAccountInfoWhereEnterSynError();
    void cancelOauthPlatforms();

    void startSwitchAccount() { switching_ = true; }
    void stopSwitchAccount() { switching_ = false; }
    bool getSwitchAccountStatus() const { return switching_; }
    bool isSwitchAccount() const { return switching_; }
    void setIsSwitchAccount(bool switching) { switching_ = switching; }

  private:
    std::shared_ptr<AccountHost> host() const { return host_.lock(); }
    foundation::NotificationCenter& center() const;
    void finish(bool postChange);
    // Runs `step` on the main queue after `delay` seconds, unless this object
    // has gone by then.
    void later(double delay, std::function<void(MySingletonReSignIn&)> step);

    MySingleton& app_;
    MySingletonCountryCode& countryCode_;
    MySingletonGestureLock& gestureLock_;
    Stores stores_;
    foundation::NotificationCenter* center_;
    std::weak_ptr<AccountHost> host_;
    std::atomic<bool> switching_{false};
    // Sequence C is under way: a later refusal asks nothing more of the user.
    bool passwordErrorPending_ = false;
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace account
