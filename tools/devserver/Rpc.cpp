/*
 * Turns a request body into one JSON object and runs the handler registered for its endpoint and
 * method. RpcTable::dispatch has decodeRpcBody unwrap the body, settles the method from the
 * address and "type", checks "action", looks the handler up, asks the gate and then calls the
 * handler. Handler replies and gate refusals carry "id" and "type" back; the frame errors before
 * them do not. The table has no lock of its own, so add and setGate belong before the first
 * concurrent dispatch.
 */
#include "tools/devserver/Rpc.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/Codecs.h"
#include "tools/devserver/Crypto.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;
using foundation::JsonLimits;
using foundation::parseBoundedJsonObject;
using foundation::Result;
using foundation::Status;

namespace {

constexpr std::string_view kFormField = "requestJson=";

std::string_view trimLeft(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    return text;
}

// The value of requestJson in a form body that may carry other fields too.
std::string_view formValue(std::string_view body) {
    // With "a=1&requestJson=x&b=2" the first pass cuts "a=1" and moves `start` to 4, the second
    // finds the field and returns "x". A last field without "&" ends at body.size(), which also
    // ends the loop.
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos)
            end = body.size();
        std::string_view field = body.substr(start, end - start);
        if (field.starts_with(kFormField))
            return field.substr(kFormField.size());
        start = end + 1;
    }
    return {};
}

bool looksLikeCipherHex(std::string_view text) {
    // An AES block is 16 bytes, or 32 hex digits, so whole blocks give a length divisible by 32:
    // 64 digits pass as two blocks, "hello" fails.
    if (text.empty() || text.size() % 32 != 0)
        return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

}  // namespace

std::string_view endpointName(Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::kAuth:
            return "httpserver/auth";
        case Endpoint::kCommon:
            return "httpserver/common";
        case Endpoint::kContact:
            return "httpserver/contact";
        case Endpoint::kContactsPlugin:
            return "plugins/contacts/apis";
        case Endpoint::kRoomControl:
            return "plugins/controlchatroom/chatroomservlet";
        case Endpoint::kImServer:
            return "apis (IM server)";
    }
    return "?";
}

Result<Json> decodeRpcBody(std::string_view body, const std::vector<std::string>& appKeys,
                           const JsonLimits& limits) {
    if (body.size() > limits.maxBytes) {
        return Status::error("请求内容 " + std::to_string(body.size()) +
                             " 字节，超过上限 " + std::to_string(limits.maxBytes));
    }
    std::string_view trimmed = trimLeft(body);
    // The field counts only at the start or right after "&", so "myrequestJson=x" is not taken for
    // it and the body goes to the JSON parser as it stands.
    if (!trimmed.starts_with(kFormField) &&
        trimmed.find("&" + std::string(kFormField)) == std::string_view::npos) {
        return parseBoundedJsonObject(body, limits);
    }
    // Form encoding writes a space as "+".
    std::string value(formValue(trimmed));
    // Done before percentDecode: a real plus arrives as "%2B" and would turn into a space if the
    // order were reversed.
    std::replace(value.begin(), value.end(), '+', ' ');
    auto text = foundation::percentDecode(value);
    if (!text)
        return Status::error("requestJson: " + text.status().message());
    if (trimLeft(*text).starts_with('{'))
        return parseBoundedJsonObject(*text, limits);
    if (!looksLikeCipherHex(*text)) {
        return Status::error("requestJson既不是JSON也不是AES十六进制文本");
    }
    auto cipher = foundation::hexDecode(*text);
    if (!cipher)
        return Status::error("requestJson: " + cipher.status().message());
    // Nothing in the body says which key was used, so each is tried in order. A wrong key shows as
    // a failed decryption or as text not starting with "{"; the first that fits decides, even if
    // its text then fails to parse.
    for (const std::string& key : appKeys) {
        auto plain = aes128EcbDecrypt(*cipher, key);
        if (plain && trimLeft(*plain).starts_with('{'))
            return parseBoundedJsonObject(*plain, limits);
    }
    return Status::error("requestJson无法用本服务器的应用密钥解密");
}

Json rpcReply(std::string_view status, std::string_view desc) {
    return Json{{"status", status}, {"desc", desc}};
}

void RpcTable::add(std::string method, std::vector<Endpoint> endpoints, RpcHandler handler) {
    for (Endpoint endpoint : endpoints)
        handlers_[{endpoint, method}] = handler;
}

RpcOutcome RpcTable::dispatch(Endpoint endpoint, std::string_view pathMethod, std::string_view body,
                              const std::vector<std::string>& appKeys, const JsonLimits& limits,
                              std::string_view caller, std::string_view cookies) const {
    auto request = decodeRpcBody(body, appKeys, limits);
    if (!request)
        return {400, rpcReply(kStatusMalformed, request.status().message()), {}};

    // Braced initialisers run left to right, so "type" is read before the request object is moved
    // into `params`. Swapping these members in RpcCall would read a moved-from object.
    RpcCall call{endpoint, textField(*request, "type"), std::move(request).value(),
                 std::string(caller), {}, std::string(cookies)};
    if (!pathMethod.empty()) {
        if (!call.method.empty() && call.method != pathMethod) {
            return {400,
                    rpcReply(kStatusInvalidRequest, "地址中的方法是 " + std::string(pathMethod) +
                                                        "，但\"type\"是 " + call.method),
                    {}};
        }
        call.method = pathMethod;
    }
    if (call.method.empty()) {
        return {400, rpcReply(kStatusInvalidRequest, "请求缺少\"type\"(方法名)"), {}};
    }
    if (auto it = call.params.find("action");
        it != call.params.end() && !(it->is_string() && *it == "request")) {
        return {400, rpcReply(kStatusInvalidRequest, "\"action\"必须是\"request\""), {}};
    }

    // The key is the pair, so a method known on one endpoint is still a 404 on another.
    auto handler = handlers_.find(std::pair{endpoint, call.method});
    if (handler == handlers_.end()) {
        return {404,
                rpcReply(kStatusUnknownMethod, "未知的方法 " + call.method + "，接口 " +
                                                   std::string(endpointName(endpoint))),
                {}};
    }
    // The gate runs after the lookup, so it sees only calls that have a handler. Its refusal is a
    // reply of the method, hence HTTP 200.
    if (gate_) {
        if (auto refusal = gate_(call)) {
            if (auto id = call.params.find("id"); id != call.params.end())
                (*refusal)["id"] = *id;
            (*refusal)["type"] = call.method;
            return {200, std::move(*refusal), {}};
        }
    }
    Json reply = handler->second(call);
    if (auto id = call.params.find("id"); id != call.params.end())
        reply["id"] = *id;
    reply["type"] = call.method;
    // `signedIn` is mutable so that a handler given a const call can set it; it is therefore read
    // only after the handler has run.
    return {200, std::move(reply), std::move(call.signedIn)};
}

std::vector<std::string> RpcTable::methods() const {
    // The map sorts by endpoint first, so the entries of one method need not be neighbours and the
    // whole list is searched for repeats.
    std::vector<std::string> names;
    for (const auto& [key, handler] : handlers_) {
        if (std::find(names.begin(), names.end(), key.second) == names.end())
            names.push_back(key.second);
    }
    return names;
}

std::string cookieValue(std::string_view header, std::string_view name) {
    // "a=1; b=2": pairs cut at ";", blanks around them.
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        std::string_view pair = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        // The size test makes the index valid, and the "=" must follow at once: "KVSESSION2=x"
        // does not answer for "KVSESSION".
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
    }
    return {};
}

}  // namespace devserver
