#pragma once
// The JSON-RPC frame of the operator's application server. A call is one flat
// JSON object, {"version", "id", "type": <method>, "action": "request", ...};
// the reply is one flat object with "status" ("0" success), "desc" and the
// method's own members. A call reaches the server on one of several endpoints
// and each method answers only on the endpoints it lives on:
//   httpserver/<auth|common|contact>/apis/<method>/v1.0   the JSON-RPC modules
//   plugins/contacts/apis                                 the contacts plug-in
//   plugins/controlchatroom/chatroomservlet               the room-control servlet
//   apis/<method>/v1.0                                    the IM server's history service
// The body is the JSON text, or the form "requestJson=<escaped JSON>" or
// "requestJson=<hex of the JSON encrypted under an app key>".

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "tools/devserver/TextField.h"

namespace devserver {

enum class Endpoint { kAuth, kCommon, kContact, kContactsPlugin, kRoomControl, kImServer };

std::string_view endpointName(Endpoint endpoint);

// Status texts of the frame itself, apart from every method's own codes.
inline constexpr std::string_view kStatusMalformed = "-32700";
inline constexpr std::string_view kStatusInvalidRequest = "-32600";
inline constexpr std::string_view kStatusUnknownMethod = "-32601";

// The cookie a sign-in sets: the server acts for the account signed in on
// the connection that sends it back, never for a name a body writes.
inline constexpr std::string_view kCallerCookie = "KVSESSION";

struct RpcCall {
    Endpoint endpoint = Endpoint::kContactsPlugin;
    std::string method;
    foundation::Json params;  // the whole request object
    // The mobile of the account whose session cookie came with the call;
    // empty without one.
    std::string caller;
    // Set by a successful sign-in: the account the reply opens a session for.
    mutable std::string signedIn;
    // The call's Cookie header, for the calls that read more than the session.
    std::string cookies;
};

using RpcHandler = std::function<foundation::Json(const RpcCall&)>;
// Consulted before every handler: the reply that refuses the call, or
// nothing to let it through.
using RpcGate = std::function<std::optional<foundation::Json>(const RpcCall&)>;

struct RpcOutcome {
    int httpStatus = 200;
    foundation::Json reply;
    // The mobile a successful sign-in opens a session for, else empty.
    std::string signedIn;
};

// The value of cookie `name` in a Cookie header, or empty.
std::string cookieValue(std::string_view header, std::string_view name);

// The request object from a body in any of its three forms.
foundation::Result<foundation::Json> decodeRpcBody(std::string_view body,
                                                   const std::vector<std::string>& appKeys,
                                                   const foundation::JsonLimits& limits);

foundation::Json rpcReply(std::string_view status, std::string_view desc);

class RpcTable {
  public:
    void add(std::string method, std::vector<Endpoint> endpoints, RpcHandler handler);
    // The server's rule of who may call what (Routes.h); without one every
    // call reaches its handler (the handlers' own tests).
    void setGate(RpcGate gate) { gate_ = std::move(gate); }
    // Every method added, once each.
    std::vector<std::string> methods() const;

    // Decodes, checks the envelope and dispatches. `pathMethod` is the method
    // named by the address (module endpoints); it must agree with "type".
    // `caller`: the mobile of the account signed in on the connection.
    RpcOutcome dispatch(Endpoint endpoint, std::string_view pathMethod, std::string_view body,
                        const std::vector<std::string>& appKeys,
                        const foundation::JsonLimits& limits, std::string_view caller = {},
                        std::string_view cookies = {}) const;

  private:
    std::map<std::pair<Endpoint, std::string>, RpcHandler, std::less<>> handlers_;
    RpcGate gate_;
};

}  // namespace devserver
