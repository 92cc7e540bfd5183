#include "account/MySingletonCountryCode.h"

#include "app/IdRules.h"
#include "app/MySingleton.h"
#include "platform/foundation/UserDefaults.h"

namespace account {

MySingletonCountryCode::MySingletonCountryCode(MySingleton& app) : app_(app) {}

std::optional<std::string> MySingletonCountryCode::getUserCountryCode() {
    std::lock_guard lock(mutex_);
    if (!KRUserCountryCode_) {
        auto stored = app_.userDefaults().object(kUserCountryCodeKey);
        if (stored && stored->is_string())
            KRUserCountryCode_ = stored->get<std::string>();
    }
    return KRUserCountryCode_;
}

void MySingletonCountryCode::setUserCountryCode(const std::string& code) {
    {
        std::lock_guard lock(mutex_);
        KRUserCountryCode_ = code;
    }
    app_.userDefaults().set(kUserCountryCodeKey, code);
    app_.userDefaults().synchronize();
}

std::string MySingletonCountryCode::getPureNumberCountryCode(std::string_view displayCode) {
    if (displayCode.empty())
        return {};
    return "00" + std::string(displayCode.substr(1));
}

std::vector<std::string> MySingletonCountryCode::variantsForCode(const std::string& number,
                                                                 const std::string& code) {
    std::string n = number;
    if (n.starts_with('+'))
        n = "00" + n.substr(1);
    if (!code.empty() && !n.starts_with("00"))
        n = code + n;
    std::optional<std::string> plus;
    if (n.starts_with("00"))
        plus = "+" + n.substr(2);
    std::optional<std::string> local;
    if (!code.empty() && n.starts_with(code))
        local = n.substr(code.size());
    if (code != "0086" && n.starts_with("0086"))
        local = n.substr(4);

    std::vector<std::string> variants;
    if (local)
        variants.push_back(*local);
    if (plus)
        variants.push_back(*plus);
    variants.push_back(n);
    return variants;
}

std::optional<std::vector<std::string>> MySingletonCountryCode::dealWithCountryCodeForMobile(
    const std::optional<std::string>& number) {
    if (!number)
        return std::nullopt;
    return variantsForCode(*number, getUserCountryCode().value_or(""));
}

std::vector<std::string> MySingletonCountryCode::dealWithRegStatusCountryCodeForArray(
    const std::vector<std::string>& numbers) {
    const std::string code = getUserCountryCode().value_or("");
    std::vector<std::string> all;
    for (const std::string& number : numbers) {
        auto variants = variantsForCode(number, code);
        all.insert(all.end(), variants.begin(), variants.end());
    }
    return all;
}

std::optional<std::vector<std::string>> MySingletonCountryCode::writtenFormsForCode(
    const std::string& number, const std::string& code) {
    if (code.size() < 2)
        return std::nullopt;
    std::vector<std::string> forms{number};
    if (code == "0086") {
        if (number.starts_with("0086")) {
            const std::string rest = number.substr(4);
            forms.push_back("+86" + rest);
            forms.push_back(rest);
        } else if (number.starts_with("+86")) {
            const std::string rest = number.substr(3);
            forms.push_back("0086" + rest);
            forms.push_back(rest);
        }
        return forms;
    }
    if (number.starts_with("00")) {
        if (number.starts_with(code)) {
            forms.push_back("+" + number.substr(2));
            forms.push_back(number.substr(code.size()));
        }
    } else if (number.starts_with('+')) {
        const std::string plusCode = "+" + code.substr(2);
        if (number.starts_with(plusCode)) {
            forms.push_back("00" + number.substr(1));
            forms.push_back(number.substr(plusCode.size()));
        }
    }
    return forms;
}

std::optional<std::vector<std::string>> MySingletonCountryCode::countryCodeForMobile(
    const std::optional<std::string>& number) {
    if (!number)
        return std::nullopt;
    return writtenFormsForCode(*number, getUserCountryCode().value_or(""));
}

std::string MySingletonCountryCode::getJIDWithCountryCode(const std::string& number) {
    if (ids::isServiceAccount(number))
        return number;
    if (auto contacts = app_.contactsStore()) {
        if (auto known = contacts->veskoUserForMobile(number))
            return *known;
    }
    return number;
}

std::optional<std::string> MySingletonCountryCode::countrycodeJIDByMode(
    const std::string& mode, const std::string& roomJID, const std::string& phoneJID) {
    if (mode == "chat")
        return getJIDWithCountryCode(phoneJID);
    if (mode == "room")
        return roomJID;
    if (mode == "gs")
        return phoneJID;
    return std::nullopt;
}

}  // namespace account
