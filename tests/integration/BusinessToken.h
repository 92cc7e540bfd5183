#pragma once
// A business token as a phone gets one: the token service gives a token only
// to the account signed in on the connection that asks, so the phone signs
// in on that connection first.

#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/JsonText.h"
#include "platform/http/HttpClient.h"
#include "tests/integration/RoomControl.h"
#include "tests/integration/StackFixture.h"

namespace integration {

// The token the service gives on `client`'s connection for `user`, who
// signed in on it; empty when none came.
inline std::string businessTokenOn(http::HttpClient& client, const std::string& user) {
    const foundation::Json body = {{"phone_no", user}, {"user_id", user}};
    auto reply = client.perform(
        http::Request::post(stack().httpBase + "throwbill/CXF/rest/tokenservice/qrytoken",
                            http::Body::bytes(body.dump()), "application/json"));
    if (!reply.isOk())
        return {};
    return foundation::jsonMemberTextOr(foundation::Json::parse(reply->body, nullptr, false),
                                        "token");
}

// A business REST call ("<service>/<method>") as `user`, as the phone makes
// it: signed in on a connection of its own, with the token asked for on it
// and the caller named in the body; the reply, or a discarded value when
// none came.
inline foundation::Json businessCall(const std::string& serviceAndMethod, foundation::Json body,
                                     const std::string& user) {
    auto client = newConnection();
    if (!signInOn(*client, user))
        return foundation::Json(foundation::Json::value_t::discarded);
    body["token"] = businessTokenOn(*client, user);
    body["phone_no"] = user;
    body["user_id"] = user;
    auto reply = client->perform(http::Request::post(
        stack().httpBase + "throwbill/CXF/rest/" + serviceAndMethod,
        http::Body::bytes(body.dump()), "application/json"));
    if (!reply.isOk())
        return foundation::Json(foundation::Json::value_t::discarded);
    return foundation::Json::parse(reply->body, nullptr, false);
}

// `user`'s token, signed in on a connection of its own; empty when the
// sign-in or the token failed.
inline std::string businessToken(const std::string& user) {
    auto client = newConnection();
    if (!signInOn(*client, user))
        return {};
    return businessTokenOn(*client, user);
}

}  // namespace integration
