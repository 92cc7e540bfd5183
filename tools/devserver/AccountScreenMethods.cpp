// The sign-in screens' calls: a one-time password sent by SMS, and sign-in
// that takes it. The one-time password is six random digits that go to the
// SMS log like every other text the servers send; it is accepted once,
// within five minutes of being asked for. Sign-in also takes a password set
// after the seed (registration, change, recovery).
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
    // A fresh password for `mobile`; it replaces any earlier one.
    std::string issue(const std::string& mobile, std::int64_t now) {
        std::lock_guard lock(mutex_);
        // Expired entries go, so the table holds only what can still be used.
        std::erase_if(live_, [now](const auto& entry) { return entry.second.expiry <= now; });
        Live& live = live_[mobile];
        live.password = randomDigits(6);
        live.expiry = now + kOneTimePasswordSeconds;
        return live.password;
    }

    // True (and used up) when `password` is the live one-time password of `mobile`.
    bool take(const std::string& mobile, std::string_view password, std::int64_t now) {
        std::lock_guard lock(mutex_);
        auto entry = live_.find(mobile);
        if (entry == live_.end() || entry->second.expiry <= now ||
            password != entry->second.password) {
            return false;
        }
        live_.erase(entry);
        return true;
    }

  private:
    struct Live {
        std::string password;
        std::int64_t expiry = 0;
    };
    std::mutex mutex_;
    std::map<std::string, Live> live_;
};

}  // namespace

void addAccountScreenMethods(RpcTable& table, ServerContext& context) {
    auto passwords = std::make_shared<OneTimePasswords>();

    table.add("m1_send_dynamic_pwd", {Endpoint::kAuth}, [&context, passwords](const RpcCall& call) {
        const std::string mobile = textField(call.params, "mobile");
        if (!isMobile(mobile))
            return rpcReply("1", "缺少手机号码或格式不正确");
        if (!context.accounts.snapshot()->findByMobile(mobile))
            return rpcReply("2", "该手机号码尚未注册");
        const auto now = ServerContext::nowSeconds();
        const std::string password = passwords->issue(mobile, now);
        context.sms.send(mobile, "【Kerul】您的动态密码是" + password + "，5分钟内有效。", now);
        return rpcReply("0", "动态密码已发送");
    });

    table.add(
        "m1_contact_voktlogin", {Endpoint::kAuth}, [&context, passwords](const RpcCall& call) {
            auto accounts = context.accounts.snapshot();
            const Account* account = accounts->findByLoginName(textField(call.params, "username"));
            if (!account)
                return rpcReply("2", "该手机号码尚未注册");
            const std::string password = textField(call.params, "password");
            const auto changed = context.users.password(account->mobile);
            const bool accepted =
                (changed ? password == *changed : password == account->password) ||
                passwords->take(account->mobile, password, ServerContext::nowSeconds());
            if (!accepted)
                return rpcReply("3", "密码错误");
            return signInReply(*account, context, call);
        });
}

}  // namespace devserver
