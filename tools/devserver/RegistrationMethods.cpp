// Registration and recovery as the operator's account server runs them:
// verification codes go out through the SMS outbox, a registration creates
// the account and its messaging user, recovery texts a new password, and
// every sign-in (the session renewal included) checks the current password.
// These replace the simpler profile methods of the same names, so they are
// added after them.
//
// Verification-code replies: "0" sent, "2" a number the server cannot use,
// "3" a code was sent within the last minute, "4" the number's region gets
// no verification SMS (seed/sms.json; the phone then offers one-key
// registration). Registration: "0" created
// (with "password"), "2" a bad number, "3" the code expired (or none was
// sent), "4" a wrong code, "5" the number is registered. Recovery: "0" the
// new password was texted, "2" no such account, "3" a password was texted
// within the last minute, "4" a wrong code, "5" the code expired. Nickname:
// "2" no such account, "3" too long, "4" another account has it. Binding an
// account of another platform: "0" bound (with "pwd", the password to sign
// in with; a number without an account gets one, as registration makes it),
// "1" a malformed request, "2" a wrong code, "3" an expired code.

#include <algorithm>

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/FileManager.h"

#include "tools/devserver/AccountControl.h"
#include "tools/devserver/Caller.h"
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
        return {"5", "该手机号码已注册", password};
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
        return {"2", "该号码不能注册为帐号", ""};
    // The messaging user comes first: an account that cannot chat is no account.
    if (context.prosody.configured()) {
        if (auto made = context.prosody.createUser(account.username, account.xmppPassword);
            !made) {
            return {"1", "消息服务器拒绝创建该帐号: " + made.message(), ""};
        }
    }
    const std::string password = account.password;
    if (!context.accounts.add(std::move(account)))
        return {"5", "该手机号码已注册", ""};
    return {"0", "注册成功", password};
}

Json registerAccount(ServerContext& context, const RpcCall& call) {
    const std::string sentTo = textField(call.params, "mobile");
    auto number = readNumber(sentTo);
    if (!number)
        return rpcReply("2", "缺少手机号码或格式不正确");
    const std::string mobile = accountMobile(*number);
    switch (context.codes.take(mobile, textField(call.params, "verify_code"),
                               ServerContext::nowSeconds())) {
        case VerificationCodes::Check::kExpired:
            return rpcReply("3", "验证码已失效");
        case VerificationCodes::Check::kWrong:
            return rpcReply("4", "验证码错误");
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
            return rpcReply("2", "缺少手机号码或格式不正确");
        if (context.smsUnreachable.count(accountMobile(*number)))
            return rpcReply("4", "您所在的地区无法接收验证码短信");
        const auto now = ServerContext::nowSeconds();
        auto code = context.codes.issue(accountMobile(*number), now);
        if (!code)
            return rpcReply("3", "验证码已经发送，请一分钟后再试");
        context.sms.send(sentTo, "【Kerul】您的验证码是" + *code + "，5分钟内有效。", now);
        return rpcReply("0", "验证码已发送");
    });

    table.add("m1_register_via_mobile", {Endpoint::kAuth},
              [&context](const RpcCall& call) { return registerAccount(context, call); });

    // One-key registration: the number to text, then the account the text made.
    table.add("get_a_key_1", {Endpoint::kContactsPlugin}, [](const RpcCall& call) {
        if (textField(call.params, "imsiNumber").empty())
            return rpcReply("2", "缺少设备标识");
        Json reply = rpcReply("0", "请发送短信到该号码");
        reply["mobile"] = kOneKeyGatewayNumber;
        return reply;
    });
    table.add("get_a_key_2", {Endpoint::kContactsPlugin}, [&context](const RpcCall& call) {
        const std::string deviceId = textField(call.params, "imsiNumber");
        if (deviceId.empty())
            return rpcReply("2", "缺少设备标识");
        auto done = context.oneKey.find(deviceId, ServerContext::nowSeconds());
        if (!done)
            return rpcReply("1", "尚未收到短信");
        Json reply = rpcReply("0", "注册成功");
        reply["mobile"] = done->mobile;
        reply["cc"] = done->cc;
        reply["password"] = done->password;
        return reply;
    });

    table.add("m1_banding_oaccount", {Endpoint::kAuth}, [&context](const RpcCall& call) {
        const std::string account = textField(call.params, "account");
        const std::string opt = textField(call.params, "opt");
        auto number = readNumber(textField(call.params, "mobile"));
        if (account.empty() || account.size() > 64 || (opt != "0" && opt != "1") || !number)
            return rpcReply("1", "缺少参数或参数格式不正确: account, opt, mobile");
        // Only the connection that just authorised the account binds it, so
        // nobody binds another's account to a number of their own.
        if (!context.microblogs.authorisedOn(cookieValue(call.cookies, kAuthorisedCookie), account,
                                             opt, ServerContext::nowSeconds()))
            return rpcReply("1", kNotAuthorisedHere);
        const std::string mobile = accountMobile(*number);
        switch (context.codes.take(mobile, textField(call.params, "ver_code"),
                                   ServerContext::nowSeconds())) {
            case VerificationCodes::Check::kExpired:
                return rpcReply("3", "验证码已失效");
            case VerificationCodes::Check::kWrong:
                return rpcReply("2", "验证码错误");
            case VerificationCodes::Check::kAccepted:
                break;
        }
        std::string password;
        auto accounts = context.accounts.snapshot();
        if (const Account* owner = accounts->findByMobile(mobile)) {
            // The owner proved the number by its code: the password it signs in with.
            password = currentPassword(context, *owner);
        } else {
            auto made = issueAccount(context, *number);
            if (made.status != "0")
                return rpcReply(made.status == "5" ? "1" : made.status, made.message);
            password = made.password;
        }
        context.users.bind(account, opt, mobile);
        Json reply = rpcReply("0", "绑定成功");
        reply["pwd"] = password;
        return reply;
    });

    auto recoveries = std::make_shared<RecoveryTimes>();
    table.add("m1_contact_findPwd", {Endpoint::kAuth}, [&context,
                                                         recoveries](const RpcCall& call) {
        const std::string sentTo = textField(call.params, "username");
        auto accounts = context.accounts.snapshot();
        const Account* account = findAccount(*accounts, sentTo);
        if (!account)
            return rpcReply("2", "该手机号码尚未注册");
        const auto now = ServerContext::nowSeconds();
        if (recoveries->recentlySent(account->mobile, now))
            return rpcReply("3", "密码已经发送，请一分钟后再试");
        switch (context.codes.take(account->mobile, textField(call.params, "verify_code"), now)) {
            case VerificationCodes::Check::kExpired:
                return rpcReply("5", "验证码已失效");
            case VerificationCodes::Check::kWrong:
                return rpcReply("4", "验证码错误");
            case VerificationCodes::Check::kAccepted:
                break;
        }
        const std::string password = randomDigits(6);
        context.users.setPassword(account->mobile, password);
        recoveries->record(account->mobile, now);
        context.sms.send(sentTo, "【Kerul】您的新密码是" + password + "，请登录后及时修改。", now);
        return rpcReply("0", "新密码已通过短信发送");
    });

    // Sign-in by callback and the session renewal: the password checked is
    // the current one, whatever registration, change or recovery set last.
    table.add("m1_contact_login", {Endpoint::kAuth, Endpoint::kContactsPlugin},
              [&context](const RpcCall& call) {
                  auto accounts = context.accounts.snapshot();
                  const Account* account =
                      findAccount(*accounts, textField(call.params, "username"));
                  if (!account)
                      return rpcReply("2", "该手机号码尚未注册");
                  if (textField(call.params, "password") != currentPassword(context, *account))
                      return rpcReply("3", "密码错误");
                  Json reply = signInReply(*account, context, call);
                  reply["nickname"] = nicknameOf(context, *account);
                  const std::string session = "S" + randomHex(16);
                  context.users.setSession(account->mobile, session);
                  reply["sessionId"] = session;
                  return reply;
              });

    // The caller's own nickname, whom `username` names.
    table.add("m1_contact_nickname_upd", {Endpoint::kCommon}, [&context](const RpcCall& call) {
        const Acting caller = actingCaller(context, call, "username", "2");
        if (!caller)
            return caller.refusal;
        const Accounts& accounts = *caller.accounts;
        const Account* account = caller.account;
        const std::string nickname = textField(call.params, "nickname");
        if (nickname.empty())
            return rpcReply("1", "缺少昵称");
        if (nickname.size() > kMaxNicknameBytes)
            return rpcReply("3", "昵称过长");
        for (const Account& other : accounts.all()) {
            if (&other != account && nicknameOf(context, other) == nickname)
                return rpcReply("4", "昵称已存在");
        }
        context.users.setNickname(account->mobile, nickname);
        return rpcReply("0", "昵称修改成功");
    });
}

GatewayReply receiveGatewaySms(ServerContext& context, std::string_view text) {
    auto answer = [](int http, const std::string& status, const std::string& desc) {
        return GatewayReply{http, rpcReply(status, desc)};
    };
    auto parsed = foundation::parseBoundedJson(text, context.jsonLimits());
    if (!parsed || !parsed->is_object())
        return answer(400, "2", "请求内容必须是JSON对象");
    const std::string from = textField(*parsed, "from");
    const std::string to = textField(*parsed, "to");
    const std::string body = textField(*parsed, "body");
    auto sender = readNumber(from);
    if (!sender)
        return answer(400, "2", "发送号码为空或格式不正确");
    if (to.empty() || to.size() > kMaxSmsNumberBytes || body.size() > kMaxSmsBodyBytes)
        return answer(400, "2", "接收号码或短信内容为空或过长");
    const auto now = ServerContext::nowSeconds();
    if (to != kOneKeyGatewayNumber) {
        context.sms.send(to, body, now);
        return answer(200, "0", "已送达");
    }
    // The body is the device identifier the phone will query with.
    if (body.empty() || !isPrintableAscii(body))
        return answer(200, "3", "短信内容不是设备标识，未注册");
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
    return answer(200, "0", "注册成功");
}

foundation::Status loadSmsRegions(ServerContext& context) {
    const auto file = context.config.seedDir / "sms.json";
    context.smsUnreachable.clear();
    if (!std::filesystem::exists(file))
        return foundation::Status::ok();
    auto text = foundation::files::readFile(file, 64 * 1024);
    if (!text)
        return foundation::Status::error(file.string() + ": " + text.status().message());
    auto json = foundation::parseBoundedJson(*text, foundation::JsonLimits{64 * 1024, 4});
    if (!json || !json->is_object() || !json->contains("unreachable") ||
        !(*json)["unreachable"].is_array()) {
        return foundation::Status::error(file.string() + ": {\"unreachable\": [numbers]} is expected");
    }
    for (const Json& entry : (*json)["unreachable"]) {
        auto number = entry.is_string() ? readNumber(entry.get<std::string>()) : std::nullopt;
        if (!number)
            return foundation::Status::error(file.string() + ": not a number: " + entry.dump());
        context.smsUnreachable.insert(accountMobile(*number));
    }
    return foundation::Status::ok();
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
        Json reply = rpcReply("0", "成功");
        reply["messages"] = context.sms.sent(request.get_param_value("mobile"));
        response.status = 200;
        response.set_content(reply.dump(-1, ' ', false, Json::error_handler_t::replace),
                             "application/json");
    });
}

}  // namespace devserver
