#pragma once
// A call of the devserver's room-control servlet, as the app's server client
// makes it: on a connection where the caller signed in (the servlet acts
// for the session's account, never for a name in the body); the reply, or
// a discarded value when none came.

#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/http/CookieJar.h"
#include "platform/http/HttpClient.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {

// A client with its own cookies: one phone's connection to the servers.
inline std::unique_ptr<http::HttpClient> newConnection() {
    http::HttpClient::Options options;
    options.name = "roomcontrol";
    options.cookies = std::make_shared<http::CookieJar>();
    return std::make_unique<http::HttpClient>(options);
}

inline foundation::Json rpcOn(http::HttpClient& client, const std::string& path,
                              const std::string& method, foundation::Json params) {
    params["type"] = method;
    params["version"] = "1.0";
    params["action"] = "request";
    auto reply = client.perform(http::Request::post(
        stack().httpBase + path, http::Body::bytes(params.dump()), "application/json"));
    if (!reply.isOk())
        return foundation::Json();
    return foundation::Json::parse(reply->body, nullptr, false);
}

// The servlet's call on `client`'s connection, whoever signed in on it.
inline foundation::Json roomControlOn(http::HttpClient& client, const std::string& method,
                                      foundation::Json params) {
    return rpcOn(client, "plugins/controlchatroom/chatroomservlet", method, std::move(params));
}

// Signs `user` in on `client`'s connection: a seed account with its seed
// password, an account a test made with passwordOf(), which the operator
// provisions first. Whether the sign-in succeeded.
inline bool signInOn(http::HttpClient& client, const std::string& user) {
    if (user.empty())
        return false;
    (void)client.perform(withControlSecret(http::Request::post(
        stack().httpBase + "_control/account?mobile=" + user + "&password=" + passwordOf(user),
        http::Body::bytes(""), "application/x-www-form-urlencoded")));
    for (const std::string& password : {passwordOf(user), std::string("123456")}) {
        const auto reply =
            rpcOn(client, "httpserver/auth/apis/m1_contact_voktlogin/v1.0", "m1_contact_voktlogin",
                  {{"username", user}, {"password", password}});
        if (reply.is_object() && reply.value("status", "") == "0")
            return true;
    }
    return false;
}

// The call made by the user the body names as its caller (`userJID`, else
// `creator`, else the member who leaves), signed in on a connection of its
// own.
inline foundation::Json roomControl(const std::string& method, foundation::Json params) {
    auto text = [&](const char* key) {
        auto it = params.find(key);
        return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string caller = text("userJID");
    if (caller.empty())
        caller = text("creator");
    if (caller.empty())
        caller = text("memberJID");
    caller = caller.substr(0, caller.find('@'));
    auto client = newConnection();
    signInOn(*client, caller);
    return roomControlOn(*client, method, std::move(params));
}

}  // namespace integration
