#pragma once
// The app's client of the operator's servers, pointed at the stack's
// devserver, and the business token a signed-in user asks for first.

#include <memory>
#include <optional>
#include <string>

#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/integration/StackFixture.h"

namespace integration {

// The client's options for the stack; callers add what they need more.
inline JsonRpcMethods::Options serverOptionsOnStack(foundation::NotificationCenter& center) {
    JsonRpcMethods::Options options;
    options.addresses = net::ServiceAddresses::forSingleBase(stack().httpBase, stack().mucDomain);
    options.notificationCenter = &center;
    return options;
}

// Asks for `user`'s business token; the flag turns true once one came.
inline std::shared_ptr<bool> requestToken(JsonRpcMethods& server, const std::string& user) {
    auto received = std::make_shared<bool>(false);
    server.TDJsonGetTokenByUserId(user, [received](const std::optional<std::string>& token,
                                                   const foundation::Status&) {
        *received = token.has_value();
    });
    return received;
}

}  // namespace integration
