#pragma once
// The sign-in subsystem's services on the services singleton: the country
// code, gesture-lock and log-off categories behind the SignIn interface that
// the application core, the stores, the server client and the engine call.
// install() makes the process's object and sets it as the singleton's
// neighbour; the screens of this folder reach it through of().

#include <memory>

#include "account/MySingletonCountryCode.h"
#include "account/MySingletonGestureLock.h"
#include "account/MySingletonReSignIn.h"
#include "app/neighbours/SignIn.h"

class MySingleton;

namespace account {

class AccountHost;

class AccountServices final : public SignIn {
  public:
    AccountServices(MySingleton& app, MySingletonReSignIn::Stores stores = {},
                    foundation::NotificationCenter* center = nullptr);

    // Makes the services of `app` and installs them as its sign-in neighbour.
    static std::shared_ptr<AccountServices> install(
        MySingleton& app, MySingletonReSignIn::Stores stores = {},
        foundation::NotificationCenter* center = nullptr);
    // The services installed on `app`; null when another SignIn (or none) is.
    static std::shared_ptr<AccountServices> of(MySingleton& app);

    // The delegate the log-off sequences call back into.
    void setHost(std::weak_ptr<AccountHost> host) { reSignIn_.setHost(std::move(host)); }

    MySingleton& app() const { return app_; }
    MySingletonCountryCode& countryCode() { return countryCode_; }
    MySingletonGestureLock& gestureLock() { return gestureLock_; }
    MySingletonReSignIn& reSignIn() { return reSignIn_; }

    // --- SignIn ---
    std::optional<std::string> getUserCountryCode() override;
    void setUserCountryCode(const std::string& code) override;
    std::string getJIDWithCountryCode(const std::string& number) override;
    std::vector<std::string> dealWithRegStatusCountryCodeForArray(
        const std::vector<std::string>& numbers) override;
    // Stores the registration status in the contacts store, off the caller's thread.
    void updateRegistStatusForArray(const std::vector<std::string>& numbers,
                                    const std::string& flag) override;
    void updateLockTime() override;
    bool isDisplayGestureLockView() override;
    std::string getGestureLockStatus() override;
    std::string getGestureLockDisplaymode() override;
    std::optional<std::string> getMobileNumberPrivatePassWord() override;
    bool getSwitchAccountStatus() override;
    void reSignInStep1() override;
    void reSignInStep2() override;

  private:
    MySingleton& app_;
    MySingletonCountryCode countryCode_;
    MySingletonGestureLock gestureLock_;
    MySingletonReSignIn reSignIn_;
};

}  // namespace account
