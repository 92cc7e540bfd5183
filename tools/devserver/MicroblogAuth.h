#pragma once
// The microblog platforms' authorising service as the test double plays it.
// A phone's share package signs a microblog account in on the platform and
// gets a token; the account request then answers the platform user id
// ("usid") of every platform the phone holds a token for, which the sign-in
// screen hands to the operator's binding query (m1_auth_oaccount).
//
// Stand-in: the real platforms show their own authorisation page and
// redirect with an OAuth code; here the package posts the account name and
// password the person typed. The accounts come from seed/microblog.json:
// [{"platform": "sina"|"tencent", "name", "password", "usid", "nickname",
// "bound": mobile or absent}]; "bound" binds the account to that mobile on
// the operator's server at start and after every reset. A test signs new
// people up on the platform (the control route below), as real people keep
// coming who have never bound their account; a reset forgets them.

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace httplib {
class Server;
}

namespace devserver {

struct ServerContext;

// The cookie an authorisation sets on the connection that made it. The
// operator's binding calls give a bound account's password, or bind an
// account, only on the connection that authorised that account on its
// platform, and only for a while after: the platform user ids are sequential,
// so naming one proves nothing.
inline constexpr std::string_view kAuthorisedCookie = "KVOAUTH";
// The binding calls' refusal on any other connection.
inline constexpr std::string_view kNotAuthorisedHere = "请先授权该第三方帐号";

// The binding calls' code of a platform: "0" sina, "1" tencent.
std::string_view bindingOpt(std::string_view platform);

struct MicroblogAccount {
    std::string platform;
    std::string name;
    std::string password;
    std::string usid;
    std::string nickname;
    std::string bound;  // mobile the operator's server binds it to, if any
};

class MicroblogAuth {
  public:
    static constexpr std::size_t kMaxTokens = 10000;
    // Accounts signed up beyond the seed's; the oldest go first.
    static constexpr std::size_t kMaxSignedUp = 1000;
    // How long an authorisation lets its connection use the binding calls.
    static constexpr std::int64_t kAuthorisedSeconds = 600;

    // Reads seed/microblog.json; a missing file means no accounts.
    foundation::Status load(const std::filesystem::path& file);
    std::vector<MicroblogAccount> accounts() const;
    // A new account on the platform ("sina" or "tencent"): a name and a
    // platform user id no account had before, password "123456".
    MicroblogAccount signUp(const std::string& platform);
    // Back to the seed's accounts (a reset); their tokens go too.
    void forgetSignedUp();

    // A token for the account, or nothing for a wrong name or password.
    std::optional<std::string> authorise(const std::string& platform, const std::string& name,
                                         const std::string& password);
    // The account a token stands for.
    std::optional<MicroblogAccount> holder(const std::string& token) const;
    void clearTokens();

    // Remembers that a connection just authorised the account `usid` of
    // `platform`; answers the key its cookie carries from then on.
    std::string rememberAuthorised(const std::string& platform, const std::string& usid,
                                   std::int64_t now);
    // Whether the connection whose cookie carries `key` authorised the
    // account `usid` of the platform whose binding code is `opt` within
    // kAuthorisedSeconds before `now`.
    bool authorisedOn(const std::string& key, const std::string& usid, const std::string& opt,
                      std::int64_t now) const;

  private:
    struct Authorised {
        std::string platform;
        std::string usid;
        std::int64_t at = 0;
    };

    mutable std::mutex mutex_;
    std::vector<MicroblogAccount> accounts_;
    std::size_t seeded_ = 0;     // the first accounts_ are the seed's
    std::uint64_t signedUp_ = 0;  // accounts signed up since the start
    std::map<std::string, std::size_t> tokens_;  // token -> index in accounts_
    std::map<std::string, Authorised> authorised_;  // cookie key -> account
    std::deque<std::string> authorisedOrder_;       // oldest first
};

// The seed's bindings on the operator's server (start and reset).
void bindSeededMicroblogAccounts(ServerContext& context);

// POST /oauth/authorize {"platform", "account", "password"}:
//   {"code": 200, "access_token", "usid", "nickname"} or {"code": 401, "message"};
// POST /oauth/accounts {"tokens": {platform: token}}:
//   {"code": 200, "accounts": {platform: {"usid", "nickname"}}} for the valid
//   tokens, {"code": 401, "message"} when none is.
// Malformed requests get HTTP 400 with code 400.
// POST /_control/microblog/account {"platform"[, "bound": mobile]}: a new
// account signed up (bound to that mobile on the operator's server when
// given): {"status": "0", "name", "password", "usid"}; HTTP 400 with status
// "1" for an unknown platform or a malformed number.
void addMicroblogRoutes(httplib::Server& http, ServerContext& context);

}  // namespace devserver
