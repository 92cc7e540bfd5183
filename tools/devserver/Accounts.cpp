#include "tools/devserver/Accounts.h"

#include <set>

#include "tools/devserver/TextField.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;
using foundation::Result;
using foundation::Status;

namespace {

bool isDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

Result<Account> accountFromJson(const Json& item, std::size_t index) {
    auto where = "account #" + std::to_string(index);
    if (!item.is_object())
        return Status::error(where + " is not an object");
    Account a;
    a.username = textField(item, "username");
    a.password = textField(item, "password");
    a.xmppPassword = textField(item, "xmpp_password");
    a.nickname = textField(item, "nickname");
    a.mobile = textField(item, "mobile");
    a.countryCode = textField(item, "country_code");
    a.sipUsername = textField(item, "sip_username");
    a.sipPassword = textField(item, "sip_password");
    a.labels = textField(item, "labels");
    a.isBinding = textField(item, "isBinding");
    if (auto it = item.find("profile"); it != item.end() && it->is_object())
        a.profile = *it;
    if (!a.profile.is_object())
        a.profile = Json::object();

    if (!isSafeNode(a.username))
        return Status::error(where + ": bad or missing \"username\"");
    if (a.password.empty())
        return Status::error(where + " (" + a.username + "): no \"password\"");
    if (a.xmppPassword.empty()) {
        return Status::error(where + " (" + a.username + "): no \"xmpp_password\"");
    }
    if (a.mobile.empty())
        a.mobile = a.username;
    if (a.countryCode.empty())
        a.countryCode = "86";
    if (!isDigits(a.countryCode)) {
        return Status::error(where + " (" + a.username + "): \"country_code\" must be digits");
    }
    if (a.sipUsername.empty())
        a.sipUsername = a.username;
    if (a.sipPassword.empty())
        a.sipPassword = a.xmppPassword;
    if (a.isBinding.empty())
        a.isBinding = "0";
    return a;
}

}  // namespace

Result<Accounts> Accounts::fromJson(const Json& list) {
    if (!list.is_array())
        return Status::error("accounts must be a JSON array");
    Accounts accounts;
    std::set<std::string> usernames;
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto account = accountFromJson(list[i], i);
        if (!account)
            return account.status();
        if (!usernames.insert(account->username).second) {
            return Status::error("account \"" + account->username + "\" is listed twice");
        }
        accounts.accounts_.push_back(std::move(account).value());
    }
    return accounts;
}

const Account* Accounts::findByLoginName(std::string_view name) const {
    if (name.empty())
        return nullptr;
    for (const Account& a : accounts_) {
        if (name == a.mobile || name == a.username)
            return &a;
        if (name.size() <= a.mobile.size() || !name.ends_with(a.mobile))
            continue;
        std::string_view prefix = name.substr(0, name.size() - a.mobile.size());
        if (prefix == a.countryCode || prefix == "00" + a.countryCode ||
            prefix == "+" + a.countryCode) {
            return &a;
        }
    }
    return nullptr;
}

const Account* Accounts::findByMobile(std::string_view mobile) const {
    for (const Account& a : accounts_) {
        if (a.mobile == mobile)
            return &a;
    }
    return nullptr;
}

const Account* Accounts::findByUsername(std::string_view username) const {
    for (const Account& a : accounts_) {
        if (a.username == username)
            return &a;
    }
    return nullptr;
}

std::shared_ptr<const Accounts> AccountRegistry::snapshot() const {
    std::lock_guard lock(mutex_);
    return accounts_;
}

void AccountRegistry::replace(Accounts accounts) {
    auto fresh = std::make_shared<const Accounts>(std::move(accounts));
    std::lock_guard lock(mutex_);
    accounts_ = std::move(fresh);
}

bool AccountRegistry::add(Account account) {
    std::lock_guard lock(mutex_);
    if (accounts_->findByUsername(account.username) || accounts_->findByMobile(account.mobile))
        return false;
    auto grown = std::make_shared<Accounts>(*accounts_);
    grown->accounts_.push_back(std::move(account));
    accounts_ = std::move(grown);
    return true;
}

}  // namespace devserver
