// The sign-in screens' calls: a one-time password "sent by SMS", and sign-in
// that takes it. The test double has no SMS gateway, so the one-time password
// of a mobile is its last six digits (like its verification codes); it is
// accepted once, within five minutes of being asked for. Sign-in also takes a
// password set after the seed (registration, change, recovery).
//
// Failure codes: "1" a malformed number, "2" an unknown number, "3" a wrong
// password.

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "tools/devserver/Methods.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

namespace {

constexpr std::int64_t kOneTimePasswordSeconds = 5 * 60;

bool isMobile(std::string_view text) {
    return text.size() >= 3 && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One-time passwords asked for and not yet used, by mobile.
class OneTimePasswords {
  public:
    void issue(const std::string& mobile, std::int64_t now) {
        std::lock_guard lock(mutex_);
        // Expired entries go, so the table holds only what can still be used.
        std::erase_if(expiry_, [now](const auto& entry) { return entry.second <= now; });
        expiry_[mobile] = now + kOneTimePasswordSeconds;
    }

    // True (and used up) when `password` is the live one-time password of `mobile`.
    bool take(const std::string& mobile, std::string_view password, std::int64_t now) {
        std::lock_guard lock(mutex_);
        auto entry = expiry_.find(mobile);
        if (entry == expiry_.end() || entry->second <= now ||
            password != UserState::verifyCodeFor(mobile)) {
            return false;
        }
        expiry_.erase(entry);
        return true;
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::int64_t> expiry_;
};

}  // namespace

void addAccountScreenMethods(RpcTable& table, ServerContext& context) {
    auto passwords = std::make_shared<OneTimePasswords>();

    table.add("m1_send_dynamic_pwd", {Endpoint::kAuth}, [&context, passwords](const RpcCall& call) {
        const std::string mobile = textField(call.params, "mobile");
        if (!isMobile(mobile))
            return rpcReply("1", "missing or malformed mobile");
        if (!context.accounts.snapshot()->findByMobile(mobile))
            return rpcReply("2", "no account for this number");
        passwords->issue(mobile, ServerContext::nowSeconds());
        return rpcReply("0", "a one-time password was sent");
    });

    table.add(
        "m1_contact_voktlogin", {Endpoint::kAuth}, [&context, passwords](const RpcCall& call) {
            auto accounts = context.accounts.snapshot();
            const Account* account = accounts->findByLoginName(textField(call.params, "username"));
            if (!account)
                return rpcReply("2", "no account for this number");
            const std::string password = textField(call.params, "password");
            const auto changed = context.users.password(account->mobile);
            const bool accepted =
                (changed ? password == *changed : password == account->password) ||
                passwords->take(account->mobile, password, ServerContext::nowSeconds());
            if (!accepted)
                return rpcReply("3", "wrong password");
            return signInReply(*account, context);
        });
}

}  // namespace devserver
