#pragma once
// The app's client of the operator's servers, pointed at the stack's
// devserver, and the business token a signed-in user asks for first.

#include <memory>
#include <optional>
#include <string>

#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/HttpClient.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {

// The client's options for the stack; callers add what they need more.
inline JsonRpcMethods::Options serverOptionsOnStack(foundation::NotificationCenter& center) {
    JsonRpcMethods::Options options;
    options.addresses = net::ServiceAddresses::forSingleBase(stack().httpBase, stack().mucDomain);
    options.notificationCenter = &center;
    return options;
}

// Signs `user` in with the client, as the sign-in screen does: the servers
// act for the account signed in on the client's connection from then on.
// The flag turns true once the sign-in succeeded.
inline std::shared_ptr<bool> signInWithClient(JsonRpcMethods& server, const std::string& user,
                                              const std::string& password = "123456") {
    auto succeeded = std::make_shared<bool>(false);
    server.JsonSignInV2(foundation::Json{{"141_username", user}, {"141_password", password}},
                        [succeeded](const foundation::Json& notice, const foundation::Status&) {
                            *succeeded = notice.value("json_notice_status", "") == "0";
                        });
    return succeeded;
}

// Signs `user` in with the client and waits for the answer: a seed account
// with its seed password, an account a test made with passwordOf(), which
// the operator provisions first. Whether the sign-in succeeded.
inline bool signInToServers(JsonRpcMethods& server, const std::string& user) {
    http::HttpClient control;
    (void)control.perform(withControlSecret(http::Request::post(
        stack().httpBase + "_control/account?mobile=" + user + "&password=" + passwordOf(user),
        http::Body::bytes(""), "application/x-www-form-urlencoded")));
    for (const std::string& password : {passwordOf(user), std::string("123456")}) {
        auto answered = std::make_shared<std::optional<bool>>();
        server.JsonSignInV2(foundation::Json{{"141_username", user}, {"141_password", password}},
                            [answered](const foundation::Json& notice, const foundation::Status&) {
                                *answered = notice.value("json_notice_status", "") == "0";
                            });
        if (!waitUntil([&] { return answered->has_value(); }))
            return false;
        if (**answered)
            return true;
    }
    return false;
}

// Asks for `user`'s business token; the flag turns true once one came. The
// token service gives one only to the account signed in on the client's
// connection: sign `user` in with the client first, as the app does.
inline std::shared_ptr<bool> requestToken(JsonRpcMethods& server, const std::string& user) {
    auto received = std::make_shared<bool>(false);
    server.TDJsonGetTokenByUserId(user, [received](const std::optional<std::string>& token,
                                                   const foundation::Status&) {
        *received = token.has_value();
    });
    return received;
}

}  // namespace integration
