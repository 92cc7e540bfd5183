#include "account/MySingletonGestureLock.h"

#include <cmath>

#include "app/MySingleton.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/UserDefaults.h"

namespace account {

namespace {

constexpr std::string_view kLockTimePattern = "yyyy-MM-dd HH:mm:ss";

// getUserMobile answers a placeholder text while no mobile is stored.
std::optional<std::string> signedInMobile(MySingleton& app) {
    std::string mobile = app.getUserMobile();
    if (mobile.empty() || mobile == kNoMobileText)
        return std::nullopt;
    return mobile;
}

}  // namespace

MySingletonGestureLock::MySingletonGestureLock(MySingleton& app) : app_(app) {}

void MySingletonGestureLock::setGestureLockStatus(const std::string& status) {
    app_.userDefaults().set(kGestureLockStatusKey, status);
    app_.userDefaults().synchronize();
}

void MySingletonGestureLock::setGestureLockDisplaymode(const std::string& mode) {
    app_.userDefaults().set(kGestureLockDisplayModeKey, mode);
    app_.userDefaults().synchronize();
}

std::optional<std::string> MySingletonGestureLock::getMobilePrivateKey() {
    auto mobile = signedInMobile(app_);
    if (!mobile)
        return std::nullopt;
    return std::string(kPrivatePasswordKey) + *mobile;
}

std::optional<std::string> MySingletonGestureLock::readPattern(const std::string& key) {
    const std::string stored = app_.userDefaults().string(key);
    if (stored.empty())
        return std::nullopt;
    return app_.AESBase64DecryptStr(stored, kLoginPasswordKeyText);
}

int MySingletonGestureLock::writePattern(const std::string& key, const std::string& pattern) {
    auto sealed = app_.AESBase64EncryptStr(pattern, kLoginPasswordKeyText);
    if (!sealed)
        return 1;
    app_.userDefaults().set(key, *sealed);
    app_.userDefaults().synchronize();
    return 0;
}

std::optional<std::string> MySingletonGestureLock::getMobileNumberPrivatePassWord() {
    auto key = getMobilePrivateKey();
    return key ? readPattern(*key) : std::nullopt;
}

int MySingletonGestureLock::setMobileNumberPrivatePassWord(const std::string& pattern) {
    auto key = getMobilePrivateKey();
    // Without a number there is nowhere to keep the pattern: saying it was
    // kept would leave the app behind a lock nobody can check.
    if (!key)
        return 1;
    return writePattern(*key, pattern);
}

bool MySingletonGestureLock::isStoredPatternUnreadable() {
    auto key = getMobilePrivateKey();
    if (!key || app_.userDefaults().string(*key).empty())
        return false;
    auto pattern = readPattern(*key);
    return !pattern || pattern->empty();
}

std::optional<std::string> MySingletonGestureLock::getPrivatePassword() {
    return readPattern(std::string(kPrivatePasswordKey));
}

int MySingletonGestureLock::setPrivatePassword(const std::string& pattern) {
    return writePattern(std::string(kPrivatePasswordKey), pattern);
}

void MySingletonGestureLock::updateLockTime() {
    setLockTime(foundation::formatDate(foundation::Date::now(), kLockTimePattern));
}

bool MySingletonGestureLock::isDisplayGestureLockView() {
    double locked = 0;
    if (auto time = lockTime()) {
        if (auto parsed = foundation::parseDate(*time, kLockTimePattern); parsed.isOk())
            locked = parsed->secondsSince1970();
    }
    const double elapsed = foundation::Date::now().secondsSince1970() - locked;
    return static_cast<long long>(std::trunc(elapsed)) >= kGestureLockSeconds;
}

std::optional<std::string> MySingletonGestureLock::lockTime() const {
    std::lock_guard lock(mutex_);
    return lockTime_;
}

void MySingletonGestureLock::setLockTime(const std::optional<std::string>& time) {
    std::lock_guard lock(mutex_);
    lockTime_ = time;
}

}  // namespace account
