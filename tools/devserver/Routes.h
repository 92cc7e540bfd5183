#pragma once
// Every route of the devserver with the rule it answers by, in one place.
// The server consults these tables before any handler runs: an address or
// method that is not listed here is refused, so a route added without a rule
// answers nobody until it has one (and the route walk of DevServer_test
// fails for it).
//
// The rules:
//   public    anyone may call it: sign-in, registration, the stand-ins of
//             outside services (the microblog platforms, the push service,
//             the SMS and mail gateways) and files reached by their address;
//   caller    it acts for the account signed in on the connection (the
//             session cookie), and a body that names anyone else is refused;
//   control   the operator's and the tests' hand (/_control/...), on
//             loopback like the whole server, for the holder of the admin
//             secret alone (ControlAccess.h).
// The two frames that carry many methods on one address (JSON-RPC and REST)
// decide per method: their addresses are listed as `kFrame`.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"

namespace devserver {

enum class Access { kPublic, kCaller, kControl, kFrame };

std::string_view accessName(Access access);

struct HttpRoute {
    std::string_view method;   // "GET" or "POST" (a HEAD is a GET)
    std::string_view pattern;  // the whole path, as the server registers it
    Access access;
    // A path the pattern matches, for the route walk.
    std::string_view example;
};

std::span<const HttpRoute> httpRoutes();
// The route a request reaches, or none: nothing answers it.
const HttpRoute* findHttpRoute(std::string_view method, std::string_view path);

// A JSON-RPC method: public, or acting for the signed-in caller. `field` is
// the member that names whom the call acts for (empty: the call names
// nobody, or names others it only reads about); a refusal answers `status`.
struct RpcRoute {
    std::string_view method;
    Access access;
    std::string_view field;
    std::string_view status;
};

std::span<const RpcRoute> rpcRoutes();
const RpcRoute* findRpcRoute(std::string_view method);

// Every method of the REST frame acts for the caller: the access token must
// be the caller's and `phone_no` names the caller or nobody. Some methods
// name the caller in another member too; these are all the members that must
// name the caller for `service`/`method`, `phone_no` first.
std::vector<std::string_view> restActingFields(std::string_view service, std::string_view method);

// A refusal of the REST frame, in both the lower-case shape most services
// answer and the upper-case one of the business services, so each reads it
// as the failure it is.
foundation::Json restRefusal(std::string_view status, std::string_view desc);

}  // namespace devserver
