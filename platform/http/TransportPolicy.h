#pragma once
// Which addresses may carry what the app sends. Every call of the app carries
// a credential of some kind (the password, the business token, the session
// cookie), so the rule is one for all of them: https goes anywhere (curl
// verifies the certificate and the name), plain http only to this machine,
// unless the deployment's configuration says its servers speak nothing else
// (HttpClient::setPlainHttpAllowed). A redirect never leads from https back
// to http, whatever the setting. "This machine" is read from the address's
// host before any connection: "localhost", 127.0.0.0/8 and ::1.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace http {

// `host` as an address names it (an IPv6 address with or without brackets).
bool isLoopbackHost(std::string_view host);

// The scheme and host curl connects to for `url` (lower-case; a numeric IPv4
// host in its dotted form), read the way curl reads it; nothing when it is no
// address.
struct UrlTarget {
    std::string scheme;
    std::string host;
};
std::optional<UrlTarget> urlTarget(const std::string& url);

// Whether a request may go to `url`: Error::Insecure when it would go over
// plain http to another machine and `allowPlainHttp` is off. Other schemes
// are the transfer's business (it refuses them itself).
foundation::Status checkTransport(const std::string& url, bool allowPlainHttp);

}  // namespace http
