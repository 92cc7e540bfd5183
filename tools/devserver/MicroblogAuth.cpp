/*
 * Plays the sign-in side of two microblog platforms over HTTP, with accounts taken from a seed
 * file or signed up through a control route. A successful sign-in yields a token, which later
 * answers the account it stands for, and a cookie key that records which account was authorised
 * and when. Tokens are stored as positions in the account list, so whatever removes or replaces
 * accounts must drop the tokens under the same lock. Each public method that touches the shared
 * state takes the mutex itself, so none may call another while holding it.
 */
#include "tools/devserver/MicroblogAuth.h"

#include <httplib.h>

#include <algorithm>

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/FileManager.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/ServerContext.h"
#include "tools/devserver/TextField.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;
using foundation::Status;

namespace {

constexpr std::size_t kMaxSeedBytes = 256 * 1024;
constexpr std::size_t kMaxFieldBytes = 128;

// The other functions test for "sina" and treat the rest as tencent, which holds only for
// platforms that passed this check.
bool isPlatform(const std::string& platform) {
    return platform == "sina" || platform == "tencent";
}

void replyJson(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    // Compact output. The replace handler swaps invalid UTF-8 for a replacement character; with
    // the default handler dump would throw on such a string.
    response.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                         "application/json");
}

Json failure(int code, const std::string& message) {
    return Json{{"code", code}, {"message", message}};
}

}  // namespace

std::string_view bindingOpt(std::string_view platform) {
    return platform == "sina" ? "0" : platform == "tencent" ? "1" : "";
}

// Reads into a local list and swaps it in at the end, so an unreadable file or a single bad entry
// leaves the current accounts and tokens as they were. A missing file is no error and empties the
// list.
Status MicroblogAuth::load(const std::filesystem::path& file) {
    std::vector<MicroblogAccount> accounts;
    if (std::filesystem::exists(file)) {
        auto text = foundation::files::readFile(file, kMaxSeedBytes);
        if (!text)
            return Status::error(file.string() + ": " + text.status().message());
        auto json = foundation::parseBoundedJson(*text, foundation::JsonLimits{kMaxSeedBytes, 8});
        if (!json || !json->is_array())
            return Status::error(file.string() + ": a JSON array of accounts is expected");
        for (const Json& entry : *json) {
            MicroblogAccount account;
            account.platform = textField(entry, "platform");
            account.name = textField(entry, "name");
            account.password = textField(entry, "password");
            account.usid = textField(entry, "usid");
            account.nickname = textField(entry, "nickname");
            account.bound = textField(entry, "bound");
            if (!isPlatform(account.platform) || account.name.empty() || account.usid.empty())
                return Status::error(file.string() + ": an account needs platform, name and usid");
            accounts.push_back(std::move(account));
        }
    }
    std::lock_guard lock(mutex_);
    accounts_ = std::move(accounts);
    // Marks the border in the list: positions below it belong to the seed, those from it on to
    // signUp. The old tokens go because their positions referred to the replaced list.
    seeded_ = accounts_.size();
    tokens_.clear();
    return Status::ok();
}

MicroblogAccount MicroblogAuth::signUp(const std::string& platform) {
    std::lock_guard lock(mutex_);
    // With 1000 signed-up accounts present, the one at position seeded_ is the oldest, since new
    // ones are appended. Seed accounts are never removed here.
    if (accounts_.size() - seeded_ >= kMaxSignedUp) {
        // The oldest signed-up account goes, and the tokens, whose indexes moved.
        accounts_.erase(accounts_.begin() + static_cast<std::ptrdiff_t>(seeded_));
        tokens_.clear();
    }
    const std::uint64_t n = ++signedUp_;
    const bool sina = platform == "sina";
    MicroblogAccount account;
    account.platform = platform;
    account.name = "walker" + std::to_string(n) + (sina ? "@weibo.demo" : "@t.qq.demo");
    account.password = "123456";
    // Apart from the seed's ids, which end in the low numbers.
    account.usid = (sina ? "28" : "39") + std::to_string(60000000 + n);
    account.nickname = (sina ? "微博新用户" : "腾讯微博新用户") + std::to_string(n);
    accounts_.push_back(account);
    return account;
}

void MicroblogAuth::forgetSignedUp() {
    std::lock_guard lock(mutex_);
    // The seed's accounts sit at the front, so shortening the list removes just the signed-up
    // ones. The authorisations go as well, which makes cookies handed out before the reset
    // useless.
    accounts_.resize(seeded_);
    tokens_.clear();
    authorised_.clear();
    authorisedOrder_.clear();
}

std::string MicroblogAuth::rememberAuthorised(const std::string& platform, const std::string& usid,
                                              std::int64_t now) {
    std::string key = randomHex(16);
    std::lock_guard lock(mutex_);
    // Evicts one at a time from the oldest end, unlike the tokens, which are dropped together. The
    // map and the queue must change in step, or the queue would no longer bound the map.
    while (authorisedOrder_.size() >= kMaxTokens) {
        authorised_.erase(authorisedOrder_.front());
        authorisedOrder_.pop_front();
    }
    authorised_[key] = Authorised{platform, usid, now};
    authorisedOrder_.push_back(key);
    return key;
}

bool MicroblogAuth::authorisedOn(const std::string& key, const std::string& usid,
                                 const std::string& opt, std::int64_t now) const {
    std::lock_guard lock(mutex_);
    // A request without a cookie arrives as an empty key and is turned down without a lookup.
    auto found = key.empty() ? authorised_.end() : authorised_.find(key);
    if (found == authorised_.end())
        return false;
    const Authorised& authorised = found->second;
    // All conditions must hold for the same record. The time limit is inclusive: an authorisation
    // at 1000 counts up to 1600 and fails at 1601, and also at 999, should the clock have been set
    // back.
    return authorised.usid == usid && bindingOpt(authorised.platform) == opt &&
           now >= authorised.at && now - authorised.at <= kAuthorisedSeconds;
}

// Returns a copy, so callers can walk the accounts without holding the mutex.
std::vector<MicroblogAccount> MicroblogAuth::accounts() const {
    std::lock_guard lock(mutex_);
    return accounts_;
}

std::optional<std::string> MicroblogAuth::authorise(const std::string& platform,
                                                    const std::string& name,
                                                    const std::string& password) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
        const MicroblogAccount& account = accounts_[i];
        if (account.platform != platform || account.name != name || account.password != password)
            continue;
        // Tokens carry no age, so a full table is emptied as a whole and earlier holders have to
        // sign in again. This happens only after a matching account was found; wrong passwords
        // cannot trigger it.
        if (tokens_.size() >= kMaxTokens)
            tokens_.clear();
        std::string token = "T" + randomHex(16);
        tokens_[token] = i;
        return token;
    }
    return std::nullopt;
}

std::optional<MicroblogAccount> MicroblogAuth::holder(const std::string& token) const {
    std::lock_guard lock(mutex_);
    auto found = tokens_.find(token);
    if (found == tokens_.end())
        return std::nullopt;
    // The position is valid because every change that shifts or shortens the list also clears the
    // tokens. The account is copied out before the lock is released.
    return accounts_[found->second];
}

// Drops the tokens only; remembered authorisations stay until they expire, are evicted or a reset
// clears them.
void MicroblogAuth::clearTokens() {
    std::lock_guard lock(mutex_);
    tokens_.clear();
}

void bindSeededMicroblogAccounts(ServerContext& context) {
    // Has to run after load, as it reads the accounts held at that moment. Accounts without a
    // bound number are skipped.
    for (const MicroblogAccount& account : context.microblogs.accounts()) {
        if (!account.bound.empty())
            context.users.bind(account.usid, account.platform == "sina" ? "0" : "1", account.bound);
    }
}

void addMicroblogRoutes(httplib::Server& http, ServerContext& context) {
    http.Post("/oauth/authorize", [&context](const httplib::Request& request,
                                             httplib::Response& response) {
        auto body = foundation::parseBoundedJson(request.body, context.jsonLimits());
        if (!body || !body->is_object())
            return replyJson(response, 400, failure(400, "请求内容必须是JSON对象"));
        const std::string platform = textField(*body, "platform");
        const std::string name = textField(*body, "account");
        const std::string password = textField(*body, "password");
        if (!isPlatform(platform) || name.empty() || name.size() > kMaxFieldBytes ||
            password.size() > kMaxFieldBytes) {
            return replyJson(response, 400, failure(400, "缺少参数或参数格式不正确"));
        }
        auto token = context.microblogs.authorise(platform, name, password);
        // A wrong name or password is an HTTP 200 with code 401 in the body; HTTP 400 is kept for
        // malformed requests.
        if (!token)
            return replyJson(response, 200, failure(401, "帐号或密码错误"));
        // The lock is released between authorise and this call, so a reset or a full token table
        // may already have dropped the token. In that case no cookie is set and usid and nickname
        // are empty.
        auto account = context.microblogs.holder(*token);
        if (account) {
            response.set_header("Set-Cookie",
                                std::string(kAuthorisedCookie) + "=" +
                                    context.microblogs.rememberAuthorised(
                                        account->platform, account->usid, ServerContext::nowSeconds()) +
                                    "; Path=/; HttpOnly");
        }
        replyJson(response, 200,
                  Json{{"code", 200},
                       {"access_token", *token},
                       {"usid", account ? account->usid : ""},
                       {"nickname", account ? account->nickname : ""}});
    });

    http.Post("/oauth/accounts", [&context](const httplib::Request& request,
                                            httplib::Response& response) {
        auto body = foundation::parseBoundedJson(request.body, context.jsonLimits());
        // The order matters: indexing the body with "tokens" would insert a null entry if the key
        // were absent, so contains is asked first.
        if (!body || !body->is_object() || !body->contains("tokens") ||
            !(*body)["tokens"].is_object()) {
            return replyJson(response, 400, failure(400, "缺少参数或参数格式不正确"));
        }
        Json accounts = Json::object();
        for (const auto& [platform, token] : (*body)["tokens"].items()) {
            if (!token.is_string())
                continue;
            auto account = context.microblogs.holder(token.get<std::string>());
            // A token counts only under the platform it was issued for: a sina token sent as
            // "tencent" is left out. Unknown tokens are left out too, without failing the valid
            // ones.
            if (account && account->platform == platform)
                accounts[platform] = Json{{"usid", account->usid}, {"nickname", account->nickname}};
        }
        if (accounts.empty())
            return replyJson(response, 200, failure(401, "授权已失效，请重新授权"));
        replyJson(response, 200, Json{{"code", 200}, {"accounts", std::move(accounts)}});
    });

    http.Post("/_control/microblog/account", [&context](const httplib::Request& request,
                                                        httplib::Response& response) {
        auto body = foundation::parseBoundedJson(request.body, context.jsonLimits());
        // An unreadable body gives an empty platform, which the check below refuses, so it needs
        // no reply of its own.
        const std::string platform = body && body->is_object() ? textField(*body, "platform") : "";
        const std::string bound = body && body->is_object() ? textField(*body, "bound") : "";
        // Three to twenty ASCII digits. An empty bound also makes this false, but it is allowed
        // below and just means that nothing is bound.
        const bool number = bound.size() >= 3 && bound.size() <= 20 &&
                            std::all_of(bound.begin(), bound.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        if (!isPlatform(platform) || (!bound.empty() && !number))
            return replyJson(response, 400,
                             rpcReply("1", "wants {\"platform\": \"sina\"|\"tencent\"[, \"bound\": mobile]}"));
        MicroblogAccount account = context.microblogs.signUp(platform);
        // Bound as the seed binds: the national number.
        if (number)
            context.users.bind(account.usid, platform == "sina" ? "0" : "1", bound);
        Json reply = rpcReply("0", "成功");
        reply["name"] = account.name;
        reply["password"] = account.password;
        reply["usid"] = account.usid;
        replyJson(response, 200, reply);
    });
}

}  // namespace devserver
