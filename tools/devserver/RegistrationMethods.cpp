// Registration and recovery as the operator's account server runs them:
// verification codes go out through the SMS outbox, a registration creates
// the account and its messaging user, recovery texts a new password, and
// every sign-in (the session renewal included) checks the current password.
// These replace the simpler profile methods of the same names, so they are
// added after them.
//
// Verification-code replies: "0" sent, "2" a number the server cannot use,
// "3" a code was sent within the last minute. Registration: "0" created
// (with "password"), "2" a bad number, "3" the code expired (or none was
// sent), "4" a wrong code, "5" the number is registered. Recovery: "0" the
// new password was texted, "2" no such account, "3" a password was texted
// within the last minute, "4" a wrong code, "5" the code expired. Nickname:
// "2" no such account, "3" too long, "4" another account has it.

#include <algorithm>

#include "tools/devserver/AccountControl.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/WireText.h"

#include <httplib.h>

namespace devserver {

using foundation::Json;

namespace {

constexpr std::size_t kMaxNicknameBytes = 96;
constexpr std::size_t kMaxSmsNumberBytes = 32;
constexpr std::size_t kMaxSmsBodyBytes = 1024;
// Dialling codes of the countries the app offers, longest first where one
// could be read as the start of another.
constexpr std::string_view kCountryCodes[] = {"254", "852", "853", "886", "86", "1", "44"};

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isPrintableAscii(std::string_view text) {
    return text.size() <= 128 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 127; });
}

struct PhoneNumber {
    std::string countryCode;  // digits, may be empty when unknown
    std::string national;
};

// Reads "0086139...", "+86139..." or a bare national number (taken as
// Chinese). Nothing for anything but 3 to 20 digits.
std::optional<PhoneNumber> readNumber(std::string_view text) {
    std::string_view digits = text;
    bool international = false;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        international = true;
    } else if (digits.starts_with("00")) {
        digits.remove_prefix(2);
        international = true;
    }
    if (!isDigits(digits) || digits.size() < 3 || digits.size() > 20)
        return std::nullopt;
    if (!international)
        return PhoneNumber{"86", std::string(digits)};
    for (std::string_view code : kCountryCodes) {
        if (digits.starts_with(code) && digits.size() > code.size() + 2)
            return PhoneNumber{std::string(code), std::string(digits.substr(code.size()))};
    }
    return PhoneNumber{"", std::string(digits)};
}

// The mobile under which the account of a number is kept: the national
// number for China (as the seed's accounts are), the whole number otherwise.
std::string accountMobile(const PhoneNumber& number) {
    return number.countryCode == "86" ? number.national : number.countryCode + number.national;
}

std::string currentPassword(const ServerContext& context, const Account& account) {
    return context.users.password(account.mobile).value_or(account.password);
}

std::string nicknameOf(const ServerContext& context, const Account& account) {
    return context.users.nickname(account.mobile).value_or(account.nickname);
}

const Account* findAccount(const Accounts& accounts, std::string_view name) {
    if (auto number = readNumber(name)) {
        if (const Account* account = accounts.findByMobile(accountMobile(*number)))
            return account;
    }
    return accounts.findByLoginName(name);
}

// Recovery texts are remembered per number for the "already sent" answer.
class RecoveryTimes {
  public:
    bool recentlySent(const std::string& mobile, std::int64_t now) {
        std::lock_guard lock(mutex_);
        auto it = sent_.find(mobile);
        return it != sent_.end() && now - it->second < VerificationCodes::kResendSeconds;
    }
    void record(const std::string& mobile, std::int64_t now) {
        std::lock_guard lock(mutex_);
        std::erase_if(sent_, [now](const auto& e) {
            return now - e.second >= VerificationCodes::kResendSeconds;
        });
        sent_[mobile] = now;
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::int64_t> sent_;
};

struct IssuedAccount {
    std::string status;  // "0" made, "5" the number had one (a new password), else a failure
    std::string message;
    std::string password;
};

// Makes the account of `number` with its messaging user, or issues a new
// password when the number is registered already.
IssuedAccount issueAccount(ServerContext& context, const PhoneNumber& number) {
    const std::string mobile = accountMobile(number);
    auto accounts = context.accounts.snapshot();
    if (const Account* existing = accounts->findByMobile(mobile)) {
        // The operator's server issues a new password for a registered
        // number, which the phone then uses to sign in.
        const std::string password = randomDigits(6);
        context.users.setPassword(existing->mobile, password);
        return {"5", "this number is already registered", password};
    }
    Account account;
    account.username = mobile;
    account.mobile = mobile;
    account.countryCode = number.countryCode;
    account.password = randomDigits(6);
    account.xmppPassword = randomHex(12);
    account.sipUsername = account.username;
    account.sipPassword = account.xmppPassword;
    account.isBinding = "0";
    account.profile = Json::object();
    if (!isSafeNode(account.username))
        return {"2", "this number cannot be an account", ""};
    // The messaging user comes first: an account that cannot chat is no account.
    if (context.prosody.configured()) {
        if (auto made = context.prosody.createUser(account.username, account.xmppPassword);
            !made) {
            return {"1", "the messaging server refused the account: " + made.message(), ""};
        }
    }
    const std::string password = account.password;
    if (!context.accounts.add(std::move(account)))
        return {"5", "this number is already registered", ""};
    return {"0", "registered", password};
}

Json registerAccount(ServerContext& context, const RpcCall& call) {
    const std::string sentTo = textField(call.params, "mobile");
    auto number = readNumber(sentTo);
    if (!number)
        return rpcReply("2", "missing or malformed mobile");
    const std::string mobile = accountMobile(*number);
    switch (context.codes.take(mobile, textField(call.params, "verify_code"),
                               ServerContext::nowSeconds())) {
        case VerificationCodes::Check::kExpired:
            return rpcReply("3", "the verification code expired");
        case VerificationCodes::Check::kWrong:
            return rpcReply("4", "wrong verification code");
        case VerificationCodes::Check::kAccepted:
            break;
    }
    auto made = issueAccount(context, *number);
    Json reply = rpcReply(made.status, made.message);
    if (!made.password.empty())
        reply["password"] = made.password;
    return reply;
}

}  // namespace

void addRegistrationMethods(RpcTable& table, ServerContext& context) {
    table.add("m1_send_verify_code", {Endpoint::kAuth}, [&context](const RpcCall& call) {
        const std::string sentTo = textField(call.params, "mobile");
        auto number = readNumber(sentTo);
        if (!number)
            return rpcReply("2", "missing or malformed mobile");
        const auto now = ServerContext::nowSeconds();
        auto code = context.codes.issue(accountMobile(*number), now);
        if (!code)
            return rpcReply("3", "a code was sent less than a minute ago");
        context.sms.send(sentTo, "【Kerul】您的验证码是" + *code + "，5分钟内有效。", now);
        return rpcReply("0", "the code was sent");
    });

    table.add("m1_register_via_mobile", {Endpoint::kAuth},
              [&context](const RpcCall& call) { return registerAccount(context, call); });

    // One-key registration: the number to text, then the account the text made.
    table.add("get_a_key_1", {Endpoint::kContactsPlugin}, [](const RpcCall& call) {
        if (textField(call.params, "imsiNumber").empty())
            return rpcReply("2", "missing imsiNumber");
        Json reply = rpcReply("0", "send an SMS to this number");
        reply["mobile"] = kOneKeyGatewayNumber;
        return reply;
    });
    table.add("get_a_key_2", {Endpoint::kContactsPlugin}, [&context](const RpcCall& call) {
        const std::string deviceId = textField(call.params, "imsiNumber");
        if (deviceId.empty())
            return rpcReply("2", "missing imsiNumber");
        auto done = context.oneKey.find(deviceId, ServerContext::nowSeconds());
        if (!done)
            return rpcReply("1", "no SMS received yet");
        Json reply = rpcReply("0", "registered");
        reply["mobile"] = done->mobile;
        reply["cc"] = done->cc;
        reply["password"] = done->password;
        return reply;
    });

    auto recoveries = std::make_shared<RecoveryTimes>();
    table.add("m1_contact_findPwd", {Endpoint::kAuth}, [&context,
                                                         recoveries](const RpcCall& call) {
        const std::string sentTo = textField(call.params, "username");
        auto accounts = context.accounts.snapshot();
        const Account* account = findAccount(*accounts, sentTo);
        if (!account)
            return rpcReply("2", "no account for this number");
        const auto now = ServerContext::nowSeconds();
        if (recoveries->recentlySent(account->mobile, now))
            return rpcReply("3", "the password was sent less than a minute ago");
        switch (context.codes.take(account->mobile, textField(call.params, "verify_code"), now)) {
            case VerificationCodes::Check::kExpired:
                return rpcReply("5", "the verification code expired");
            case VerificationCodes::Check::kWrong:
                return rpcReply("4", "wrong verification code");
            case VerificationCodes::Check::kAccepted:
                break;
        }
        const std::string password = randomDigits(6);
        context.users.setPassword(account->mobile, password);
        recoveries->record(account->mobile, now);
        context.sms.send(sentTo, "【Kerul】您的新密码是" + password + "，请登录后及时修改。", now);
        return rpcReply("0", "a new password was sent");
    });

    // Sign-in by callback and the session renewal: the password checked is
    // the current one, whatever registration, change or recovery set last.
    table.add("m1_contact_login", {Endpoint::kAuth, Endpoint::kContactsPlugin},
              [&context](const RpcCall& call) {
                  auto accounts = context.accounts.snapshot();
                  const Account* account =
                      findAccount(*accounts, textField(call.params, "username"));
                  if (!account)
                      return rpcReply("2", "no account for this number");
                  if (textField(call.params, "password") != currentPassword(context, *account))
                      return rpcReply("3", "wrong password");
                  Json reply = signInReply(*account, context);
                  reply["nickname"] = nicknameOf(context, *account);
                  const std::string session = "S" + randomHex(16);
                  context.users.setSession(account->mobile, session);
                  reply["sessionId"] = session;
                  return reply;
              });

    table.add("m1_contact_nickname_upd", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        auto accounts = context.accounts.snapshot();
        const Account* account = findAccount(*accounts, textField(call.params, "username"));
        if (!account)
            return rpcReply("2", "no account for this name");
        const std::string nickname = textField(call.params, "nickname");
        if (nickname.empty())
            return rpcReply("1", "missing nickname");
        if (nickname.size() > kMaxNicknameBytes)
            return rpcReply("3", "the nickname is too long");
        for (const Account& other : accounts->all()) {
            if (&other != account && nicknameOf(context, other) == nickname)
                return rpcReply("4", "another account has this nickname");
        }
        context.users.setNickname(account->mobile, nickname);
        return rpcReply("0", "nickname changed");
    });
}

GatewayReply receiveGatewaySms(ServerContext& context, std::string_view text) {
    auto answer = [](int http, const std::string& status, const std::string& desc) {
        return GatewayReply{http, rpcReply(status, desc)};
    };
    auto parsed = foundation::parseBoundedJson(text, context.jsonLimits());
    if (!parsed || !parsed->is_object())
        return answer(400, "2", "the body must be a JSON object");
    const std::string from = textField(*parsed, "from");
    const std::string to = textField(*parsed, "to");
    const std::string body = textField(*parsed, "body");
    auto sender = readNumber(from);
    if (!sender)
        return answer(400, "2", "missing or malformed from");
    if (to.empty() || to.size() > kMaxSmsNumberBytes || body.size() > kMaxSmsBodyBytes)
        return answer(400, "2", "missing or oversized to or body");
    const auto now = ServerContext::nowSeconds();
    if (to != kOneKeyGatewayNumber) {
        context.sms.send(to, body, now);
        return answer(200, "0", "delivered");
    }
    // The body is the device identifier the phone will query with.
    if (body.empty() || !isPrintableAscii(body))
        return answer(200, "3", "not a device identifier; nothing registered");
    auto made = issueAccount(context, *sender);
    if (made.status != "0" && made.status != "5")
        return answer(200, made.status, made.message);
    OneKeyRegistrations::Account account;
    if (sender->countryCode.empty()) {
        account.mobile = "00" + sender->national;
    } else {
        account.mobile = sender->national;
        account.cc = "00" + sender->countryCode;
    }
    account.password = made.password;
    account.time = now;
    context.oneKey.complete(body, std::move(account));
    return answer(200, "0", "registered");
}

void addAccountControlRoutes(httplib::Server& http, ServerContext& context) {
    // The operator's SMS gateway: a phone's text arrives as {"from", "to",
    // "body"}. A text to the one-key number registers the sender; any other
    // is delivered, which here means kept in the SMS log.
    http.Post("/sms/gateway", [&context](const httplib::Request& request,
                                         httplib::Response& response) {
        GatewayReply reply = receiveGatewaySms(context, request.body);
        response.status = reply.httpStatus;
        response.set_content(reply.body.dump(-1, ' ', false, Json::error_handler_t::replace),
                             "application/json");
    });

    http.Get("/_control/sms", [&context](const httplib::Request& request,
                                         httplib::Response& response) {
        Json reply = rpcReply("0", "ok");
        reply["messages"] = context.sms.sent(request.get_param_value("mobile"));
        response.status = 200;
        response.set_content(reply.dump(-1, ' ', false, Json::error_handler_t::replace),
                             "application/json");
    });
}

}  // namespace devserver
