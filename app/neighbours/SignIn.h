#pragma once
// What the application core and the message store ask of the sign-in
// subsystem: number forms with country codes, the gesture lock's state and
// the log-off steps. The sign-in subsystem implements this; until it is
// wired in, tests use FakeSignIn.

#include <optional>
#include <string>
#include <vector>

class SignIn {
  public:
    virtual ~SignIn() = default;

    virtual std::optional<std::string> getUserCountryCode() = 0;
    virtual void setUserCountryCode(const std::string& code) = 0;
    // The form under which the contacts store knows the number; the text
    // itself when it knows none or when it names a service account.
    virtual std::string getJIDWithCountryCode(const std::string& number) = 0;
    virtual std::vector<std::string> dealWithRegStatusCountryCodeForArray(
        const std::vector<std::string>& numbers) = 0;
    virtual void updateRegistStatusForArray(const std::vector<std::string>& numbers,
                                            const std::string& flag) = 0;

    virtual void updateLockTime() = 0;
    virtual bool isDisplayGestureLockView() = 0;
    virtual std::string getGestureLockStatus() = 0;
    virtual std::string getGestureLockDisplaymode() = 0;
    virtual std::optional<std::string> getMobileNumberPrivatePassWord() = 0;

    virtual bool getSwitchAccountStatus() = 0;
    // Log-off and account switch.
    virtual void reSignInStep1() = 0;
    virtual void reSignInStep2() = 0;
};
