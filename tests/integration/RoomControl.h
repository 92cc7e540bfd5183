#pragma once
// A call of the devserver's room-control servlet, as the app's server client
// makes it; the reply, or a discarded value when none came.

#include <string>

#include "platform/foundation/Json.h"
#include "platform/http/HttpClient.h"
#include "tests/integration/StackFixture.h"

namespace integration {

inline foundation::Json roomControl(const std::string& method, foundation::Json params) {
    params["type"] = method;
    params["version"] = "1.0";
    params["action"] = "request";
    http::HttpClient client;
    auto reply = client.perform(
        http::Request::post(stack().httpBase + "plugins/controlchatroom/chatroomservlet",
                            http::Body::bytes(params.dump()), "application/json"));
    if (!reply.isOk())
        return foundation::Json();
    return foundation::Json::parse(reply->body, nullptr, false);
}

}  // namespace integration
