/*
 * Keeps the REST methods by service and name and takes a call through fixed stages: lookup,
 * parsing, gate, token, handler. The first stage that objects supplies the reply, so a handler
 * sees only parsed bodies that passed the checks before it. An unknown method or a malformed body
 * shows in the HTTP status; later refusals travel as HTTP 200 with a status in the reply.
 */
#include "tools/devserver/Rest.h"

#include "tools/devserver/Rpc.h"

namespace devserver {

using foundation::Json;

void RestTable::add(std::string service, std::string method, Token token, RestHandler handler) {
    // Built before the strings are moved into the key; afterwards they may be empty. On a
    // duplicate try_emplace keeps the first entry, and this name is recorded.
    const std::string name = service + "/" + method;
    if (!entries_.try_emplace({std::move(service), std::move(method)}, Entry{token, std::move(handler)}).second)
        duplicates_.push_back(name);
}

std::vector<std::string> RestTable::methods() const {
    std::vector<std::string> names;
    for (const auto& [key, entry] : entries_)
        names.push_back(key.first + "/" + key.second);
    return names;
}

RestOutcome RestTable::dispatch(std::string_view service, std::string_view method,
                                std::string_view body, const TokenService& tokens,
                                const foundation::JsonLimits& limits,
                                std::string_view caller) const {
    auto it = entries_.find(std::pair{std::string(service), std::string(method)});
    if (it == entries_.end()) {
        return {404, rpcReply(kStatusUnknownMethod, "未知的服务方法 " + std::string(service) +
                                                        "/" + std::string(method))};
    }
    auto request = foundation::parseBoundedJsonObject(body, limits);
    if (!request)
        return {400, rpcReply(kStatusMalformed, request.status().message())};

    RestCall call{std::string(service), std::string(method), std::move(request).value(),
                  std::string(caller)};
    // The gate receives the call by mutable reference and runs before the token check, so any
    // change it makes to the body is what the check and the handler read.
    if (gate_) {
        if (auto refusal = gate_(call))
            return {200, std::move(*refusal)};
    }
    if (it->second.token == Token::kRequired) {
        // The token is checked together with phone_no, so a valid token sent with another user's
        // number is refused too.
        switch (tokens.check(textField(call.body, "token"), textField(call.body, "phone_no"))) {
            case TokenService::Check::kValid:
                break;
            case TokenService::Check::kMissing:
                return {200, rpcReply(kStatusTokenRefused, "缺少令牌")};
            case TokenService::Check::kUnknown:
                return {200, rpcReply(kStatusTokenRefused, "令牌无效")};
            case TokenService::Check::kExpired:
                return {200, rpcReply(kStatusTokenRefused, "令牌已过期")};
            case TokenService::Check::kOtherUser:
                return {200, rpcReply(kStatusTokenRefused, "令牌不属于该用户")};
        }
    }
    return {200, it->second.handler(call)};
}

}  // namespace devserver
