#pragma once
// Who a call acts for. The operator's servers act for the account signed in
// on the call's connection (the session cookie its sign-in set), never for a
// name the body writes: the body may still name the caller, as the phones'
// requests do, but a name of anyone else is refused, and so is a call on a
// connection where nobody signed in.

#include <memory>
#include <string_view>

#include "platform/foundation/Json.h"
#include "tools/devserver/Accounts.h"
#include "tools/devserver/Rest.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/ServerContext.h"

namespace devserver {

// The refusals, as the operator's servers word them.
inline constexpr std::string_view kNotSignedIn = "用户未登录";
inline constexpr std::string_view kNotTheCaller = "不是登录的用户";

// The account signed in on the call's connection, or none. `caller` is
// the mobile its session cookie names, empty without one.
const Account* signedInCaller(const Accounts& accounts, std::string_view caller);
const Account* signedInCaller(const Accounts& accounts, const RpcCall& call);

// Whether `name` (a number with or without its dialling code, a login name,
// a messaging node or address, with or without its resource) names
// `account`. An address of another domain names nobody here.
bool namesAccount(const ServerContext& context, const Accounts& accounts, std::string_view name,
                  const Account& account);

// The caller a call acts for, or the reply that refuses it.
struct Acting {
    std::shared_ptr<const Accounts> accounts;  // keeps `account` alive
    const Account* account = nullptr;          // null: refused
    foundation::Json refusal;                  // the reply when refused
    explicit operator bool() const { return account != nullptr; }
};

// The signed-in caller when the body's member `field` is absent, empty or
// names that caller; otherwise a refusal of status `status`: kNotSignedIn
// without a caller, "<field>" kNotTheCaller for a name of someone else.
Acting actingCaller(const ServerContext& context, const RpcCall& call, std::string_view field,
                    std::string_view status);
// The same for a call of the REST frame, whose body is `body`.
Acting actingCaller(const ServerContext& context, std::string_view caller,
                    const foundation::Json& body, std::string_view field, std::string_view status);

// The signed-in caller, whoever the body names (a query about another
// person), or a refusal of status `status` without one.
Acting signedInOnly(const ServerContext& context, const RpcCall& call, std::string_view status);
Acting signedInOnly(const ServerContext& context, std::string_view caller, std::string_view status);

// The gates of the two frames, by the rules of Routes.h. The JSON-RPC gate
// refuses a method without a rule and, for one that acts for the caller, a
// call without a session or naming someone else. The REST gate does so for
// every method and hands the handler a body whose `phone_no`, and every other
// member naming the caller, is the signed-in caller's number.
RpcGate rpcGate(const ServerContext& context);
RestGate restGate(const ServerContext& context);

}  // namespace devserver
