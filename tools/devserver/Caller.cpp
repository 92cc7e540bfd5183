#include "tools/devserver/Caller.h"

#include <algorithm>
#include <cctype>

#include "tools/devserver/Routes.h"
#include "tools/devserver/TextField.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

namespace {

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

const Account* signedInCaller(const Accounts& accounts, std::string_view caller) {
    return caller.empty() ? nullptr : accounts.findByMobile(caller);
}

const Account* signedInCaller(const Accounts& accounts, const RpcCall& call) {
    return signedInCaller(accounts, call.caller);
}

bool namesAccount(const ServerContext& context, const Accounts& accounts, std::string_view name,
                  const Account& account) {
    const std::string_view bare = name.substr(0, name.find('/'));
    const std::string_view domain = domainOf(bare);
    if (bare.find('@') != std::string_view::npos && !sameText(domain, context.config.xmppDomain))
        return false;
    const std::string_view node = nodeOf(bare);
    if (node.empty())
        return false;
    if (node == account.mobile || node == account.username)
        return true;
    return accounts.findByLoginName(node) == &account;
}

Acting signedInOnly(const ServerContext& context, std::string_view caller,
                    std::string_view status) {
    Acting acting;
    acting.accounts = context.accounts.snapshot();
    acting.account = signedInCaller(*acting.accounts, caller);
    if (!acting.account)
        acting.refusal = rpcReply(status, std::string(kNotSignedIn));
    return acting;
}

Acting signedInOnly(const ServerContext& context, const RpcCall& call, std::string_view status) {
    return signedInOnly(context, call.caller, status);
}

Acting actingCaller(const ServerContext& context, const RpcCall& call, std::string_view field,
                    std::string_view status) {
    return actingCaller(context, call.caller, call.params, field, status);
}

Acting actingCaller(const ServerContext& context, std::string_view caller, const Json& body,
                    std::string_view field, std::string_view status) {
    Acting acting = signedInOnly(context, caller, status);
    if (!acting)
        return acting;
    const std::string named = textField(body, field);
    if (!named.empty() && !namesAccount(context, *acting.accounts, named, *acting.account)) {
        acting.account = nullptr;
        acting.refusal = rpcReply(status, std::string(field) + std::string(kNotTheCaller));
    }
    return acting;
}

RpcGate rpcGate(const ServerContext& context) {
    return [&context](const RpcCall& call) -> std::optional<Json> {
        const RpcRoute* route = findRpcRoute(call.method);
        if (!route)
            return rpcReply(kStatusUnknownMethod, "没有该接口的访问规则: " + call.method);
        if (route->access != Access::kCaller)
            return std::nullopt;
        const Acting caller = route->field.empty()
                                  ? signedInOnly(context, call, route->status)
                                  : actingCaller(context, call, route->field, route->status);
        if (!caller)
            return caller.refusal;
        return std::nullopt;
    };
}

RestGate restGate(const ServerContext& context) {
    return [&context](RestCall& call) -> std::optional<Json> {
        const Acting caller = signedInOnly(context, call.caller, "1");
        if (!caller)
            return restRefusal("1", kNotSignedIn);
        const std::string& mobile = caller.account->mobile;
        for (std::string_view field : restActingFields(call.service, call.method)) {
            const std::string named = textField(call.body, field);
            if (!named.empty() && !namesAccount(context, *caller.accounts, named, *caller.account))
                return restRefusal("1", std::string(field) + std::string(kNotTheCaller));
            // Whatever form the phone wrote the caller's name in, the
            // handler reads the number.
            if (!named.empty() || field == "phone_no")
                call.body[std::string(field)] = mobile;
        }
        return std::nullopt;
    };
}

}  // namespace devserver
