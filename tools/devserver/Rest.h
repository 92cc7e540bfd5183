#pragma once
// The REST frame of the business services: POST <base>throwbill/CXF/rest/<service>/<method>
// with one flat JSON object carrying "token" and "phone_no". A call whose token
// is missing, unknown, expired or another user's is answered status "0013",
// which makes the client renew its token and repeat the call.

#include <functional>
#include <map>
#include <optional>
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
// Consulted before the token and the handler: the reply that refuses the
// call, or nothing to let it through, with the body as the handler is to
// read it.
using RestGate = std::function<std::optional<foundation::Json>(RestCall&)>;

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
    // The server's rule of who may call what (Routes.h); without one the
    // token alone decides (the handlers' own tests).
    void setGate(RestGate gate) { gate_ = std::move(gate); }
    // Every method as "<service>/<method>".
    std::vector<std::string> methods() const;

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
    RestGate gate_;
};

}  // namespace devserver
