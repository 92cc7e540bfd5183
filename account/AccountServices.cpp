#include "account/AccountServices.h"

#include "app/MySingleton.h"
#include "platform/foundation/DispatchQueue.h"

namespace account {

AccountServices::AccountServices(MySingleton& app, MySingletonReSignIn::Stores stores,
                                 foundation::NotificationCenter* center)
    : app_(app),
      countryCode_(app),
      gestureLock_(app),
      reSignIn_(app, countryCode_, gestureLock_, std::move(stores), center) {}

std::shared_ptr<AccountServices> AccountServices::install(MySingleton& app,
                                                          MySingletonReSignIn::Stores stores,
                                                          foundation::NotificationCenter* center) {
    auto services = std::make_shared<AccountServices>(app, std::move(stores), center);
    app.setSignIn(services);
    return services;
}

std::shared_ptr<AccountServices> AccountServices::of(MySingleton& app) {
    return std::dynamic_pointer_cast<AccountServices>(app.signIn());
}

std::optional<std::string> AccountServices::getUserCountryCode() {
    return countryCode_.getUserCountryCode();
}

void AccountServices::setUserCountryCode(const std::string& code) {
    countryCode_.setUserCountryCode(code);
}

std::string AccountServices::getJIDWithCountryCode(const std::string& number) {
    return countryCode_.getJIDWithCountryCode(number);
}

std::vector<std::string> AccountServices::dealWithRegStatusCountryCodeForArray(
    const std::vector<std::string>& numbers) {
    return countryCode_.dealWithRegStatusCountryCodeForArray(numbers);
}

void AccountServices::updateRegistStatusForArray(const std::vector<std::string>& numbers,
                                                 const std::string& flag) {
    app_.updateRegistStatusForArray(numbers, flag);
}

void AccountServices::updateLockTime() {
    gestureLock_.updateLockTime();
}

bool AccountServices::isDisplayGestureLockView() {
    return gestureLock_.isDisplayGestureLockView();
}

std::string AccountServices::getGestureLockStatus() {
    return gestureLock_.getGestureLockStatus();
}

std::string AccountServices::getGestureLockDisplaymode() {
    return gestureLock_.getGestureLockDisplaymode();
}

std::optional<std::string> AccountServices::getMobileNumberPrivatePassWord() {
    return gestureLock_.getMobileNumberPrivatePassWord();
}

bool AccountServices::getSwitchAccountStatus() {
    return reSignIn_.getSwitchAccountStatus();
}

void AccountServices::reSignInStep1() {
    reSignIn_.reSignInStep1();
}

void AccountServices::reSignInStep2() {
    reSignIn_.reSignInStep2();
}

}  // namespace account
