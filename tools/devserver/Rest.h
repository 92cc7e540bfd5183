#pragma once
// The REST frame of the business services: POST <base>throwbill/CXF/rest/<service>/<method>
// with one flat JSON object carrying "token" and "phone_no". A call whose token
// is missing, unknown, expired or another user's is answered status "0013",
// which makes the client renew its token and repeat the call.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Json.h"
#include "tools/devserver/TextField.h"
#include "tools/devserver/TokenService.h"

namespace devserver {

inline constexpr std::string_view kStatusTokenRefused = "0013";

struct RestCall {
    std::string service;
    std::string method;
    foundation::Json body;
    // The mobile of the account whose session cookie came with the call;
    // empty without one.
    std::string caller;
};

using RestHandler = std::function<foundation::Json(const RestCall&)>;

struct RestOutcome {
    int httpStatus = 200;
    foundation::Json reply;
};

class RestTable {
  public:
    enum class Token { kRequired, kNone };

    // A method is registered once: a second registration of the same name
    // is refused and kept in `duplicates()`, so that what answers never
    // depends on the order of registration.
    void add(std::string service, std::string method, Token token, RestHandler handler);
    const std::vector<std::string>& duplicates() const { return duplicates_; }

    RestOutcome dispatch(std::string_view service, std::string_view method, std::string_view body,
                         const TokenService& tokens, const foundation::JsonLimits& limits,
                         std::string_view caller = {}) const;

  private:
    struct Entry {
        Token token = Token::kRequired;
        RestHandler handler;
    };
    std::map<std::pair<std::string, std::string>, Entry, std::less<>> entries_;
    std::vector<std::string> duplicates_;
};

}  // namespace devserver
