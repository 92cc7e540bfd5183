#pragma once
// The devserver's control routes (/_control/...) answer only the holder of
// the stack's admin secret (ADMIN_SECRET in stack.env), sent in the header
// Prosody's admin API takes it in. Every test client of them comes from here.

#include <httplib.h>

#include <string>

#include "platform/http/Request.h"
#include "tests/integration/StackFixture.h"

namespace integration {

inline constexpr const char* kControlSecretHeader = "X-Kovara-Secret";

// The devserver's address without the trailing slash, as httplib takes it.
inline std::string devserverAddress() {
    std::string base = stack().httpBase;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

// A client of the devserver whose every request carries the admin secret.
inline httplib::Client controlClient() {
    httplib::Client client(devserverAddress());
    client.set_default_headers({{kControlSecretHeader, stack().adminSecret}});
    return client;
}

// A request of the app's own HTTP client, with the secret when it goes to a
// control route (a helper that posts to both kinds of route wraps them all);
// any other request is left as it is.
inline http::Request withControlSecret(http::Request request) {
    if (request.url.starts_with(stack().httpBase + "_control/"))
        request.headers.set(kControlSecretHeader, stack().adminSecret);
    return request;
}

}  // namespace integration
