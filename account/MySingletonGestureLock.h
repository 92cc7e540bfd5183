#pragma once
// MySingleton(GestureLock): the gesture pattern of the signed-in number, the
// lock settings and the moment the app last went to the background, which
// decides whether a return to the foreground asks for the pattern.
//
// The pattern is a text of node numbers 0 to 8 joined by ",", stored
// encrypted (AES under the login password's key text, then Base64) under
// "UserPrivate_Password" followed by the mobile number. Versions up to 1.3.3
// kept one pattern per device under "UserPrivate_Password" alone.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class MySingleton;

namespace account {

inline constexpr std::string_view kPrivatePasswordKey = "UserPrivate_Password";
inline constexpr std::string_view kGestureLockStatusKey = "User_Gesture_Lock_Status";
inline constexpr std::string_view kGestureLockDisplayModeKey = "User_Gesture_Lock_Display_mode";
// Whole seconds in the background after which the lock shows again.
inline constexpr long long kGestureLockSeconds = 31;

class MySingletonGestureLock {
  public:
    explicit MySingletonGestureLock(MySingleton& app);

    // The lock is always on, in mode "Auto", whatever is stored.
    std::string getGestureLockStatus() const { return "YES"; }
    void setGestureLockStatus(const std::string& status);
    std::string getGestureLockDisplaymode() const { return "Auto"; }
    void setGestureLockDisplaymode(const std::string& mode);

    // The per-number key; nothing without a signed-in mobile.
    std::optional<std::string> getMobilePrivateKey();
    // The stored pattern, decrypted; nothing without a key, without a value
    // or when it does not decrypt.
    std::optional<std::string> getMobileNumberPrivatePassWord();
    // 0 stored; 1 when nothing was stored (no mobile, or the pattern could
    // not be encrypted).
    int setMobileNumberPrivatePassWord(const std::string& pattern);
    // True when something is stored under the per-number key that does not
    // read back as a pattern: such a lock cannot be opened by drawing.
    bool isStoredPatternUnreadable();

    // The number-independent pattern of older versions.
    std::optional<std::string> getPrivatePassword();
    int setPrivatePassword(const std::string& pattern);

    // Records now as the lock time ("yyyy-MM-dd HH:mm:ss", local time).
    void updateLockTime();
    // True when 31 whole seconds or more have passed since the lock time; a
    // missing or unreadable lock time counts as the start of 1970.
    bool isDisplayGestureLockView();
    std::optional<std::string> lockTime() const;
    void setLockTime(const std::optional<std::string>& time);

  private:
    std::optional<std::string> readPattern(const std::string& key);
    int writePattern(const std::string& key, const std::string& pattern);

    MySingleton& app_;
    mutable std::mutex mutex_;
    std::optional<std::string> lockTime_;  // guarded by mutex_
};

}  // namespace account
