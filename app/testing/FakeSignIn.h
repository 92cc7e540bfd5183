#pragma once
// An in-memory stand-in for the sign-in subsystem's services: number forms
// taken from a table, a lock that is never due, no account switch.

#include <map>

#include "app/neighbours/SignIn.h"

class FakeSignIn : public SignIn {
  public:
    std::optional<std::string> countryCode = "0086";
    std::map<std::string, std::string> knownForms;  // number -> form known to the store
    bool switching = false;
    int reSignInSteps = 0;

    std::optional<std::string> getUserCountryCode() override { return countryCode; }
    void setUserCountryCode(const std::string& code) override { countryCode = code; }
    std::string getJIDWithCountryCode(const std::string& number) override {
        auto it = knownForms.find(number);
        return it == knownForms.end() ? number : it->second;
    }
    std::vector<std::string> dealWithRegStatusCountryCodeForArray(
        const std::vector<std::string>& numbers) override {
        return numbers;
    }
    void updateRegistStatusForArray(const std::vector<std::string>&, const std::string&) override {}
    void updateLockTime() override {}
    bool isDisplayGestureLockView() override { return false; }
    std::string getGestureLockStatus() override { return "YES"; }
    std::string getGestureLockDisplaymode() override { return "Auto"; }
    std::optional<std::string> getMobileNumberPrivatePassWord() override { return std::nullopt; }
    bool getSwitchAccountStatus() override { return switching; }
    void reSignInStep1() override { ++reSignInSteps; }
    void reSignInStep2() override { ++reSignInSteps; }
};
