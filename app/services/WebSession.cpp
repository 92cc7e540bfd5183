/*
 * Sends the web view's requests through the HTTP client and keeps one site's cookies between them.
 * sendWebRequest passes on the body and Set-Cookie fields of a successful reply, take stores the
 * cookies, and request puts them on the next request to the same site. webOrigin reduces addresses
 * to a comparable form, and that comparison decides where cookies go.
 */
#include "app/services/WebSession.h"

#include "platform/foundation/Codecs.h"
#include "platform/foundation/Text.h"
#include "platform/http/HttpClient.h"

namespace {

// A site that sets more, or longer, cookies than this is not a site we sign in to.
constexpr std::size_t kMaxCookies = 20;
// Measured on the whole Set-Cookie field, attributes included.
constexpr std::size_t kMaxCookieBytes = 4096;
constexpr std::size_t kMaxPageBytes = 2u << 20;

// Names and values are encoded, so an '&' or '=' inside them cannot pass for a separator: "a" with
// "1&2" gives "a=1%262". Order and repeated names are kept.
std::string formBody(const std::vector<std::pair<std::string, std::string>>& form) {
    using foundation::PercentEncodingSet;
    std::string body;
    for (const auto& [name, value] : form) {
        if (!body.empty())
            body += '&';
        body += foundation::percentEncode(name, PercentEncodingSet::Unreserved);
        body += '=';
        body += foundation::percentEncode(value, PercentEncodingSet::Unreserved);
    }
    return body;
}

}  // namespace

void sendWebRequest(http::HttpClient& client, const WebRequest& request,
                    std::function<void(foundation::Result<WebReply>)> done) {
    http::Request out = request.form.empty()
                            ? http::Request::get(request.url)
                            : http::Request::post(request.url,
                                                  http::Body::bytes(formBody(request.form)),
                                                  "application/x-www-form-urlencoded");
    if (!request.cookie.empty())
        out.headers.set("Cookie", request.cookie);
    out.maxRedirects = request.followRedirects ? 5 : 0;
    out.maxBodyBytes = kMaxPageBytes;
    client.send(std::move(out), [done = std::move(done)](foundation::Result<http::Response> reply) {
        if (!reply.isOk()) {
            done(reply.status());
            return;
        }
        // Cookies on such a reply are dropped with its body, so they never reach a session.
        if (!reply->isSuccess()) {
            done(foundation::Status::error("HTTP " + std::to_string(reply->statusCode)));
            return;
        }
        WebReply page;
        page.body = std::move(reply->body);
        for (const auto& [name, value] : reply->headers) {
            // Header names ignore case. Each field stays separate, because an Expires date
            // contains a comma and joined fields could not be split reliably.
            if (foundation::lowercased(name) == "set-cookie")
                page.setCookies.push_back(value);
        }
        done(std::move(page));
    });
}

std::string webOrigin(std::string_view url) {
    const std::string head = foundation::lowercased(url.substr(0, 8));
    std::size_t start = 0;
    if (head.starts_with("http://"))
        start = 7;
    else if (head.starts_with("https://"))
        start = 8;
    else
        return {};
    const std::size_t end = url.find_first_of("/?#", start);
    const std::string_view authority =
        url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A backslash is refused because some URL readers treat it as a slash and would see the host
    // end there.
    if (authority.empty() || authority.find('@') != std::string_view::npos ||
        authority.find_first_of(" \\\t\r\n") != std::string_view::npos)
        return {};
    return foundation::lowercased(url.substr(0, start)) + foundation::lowercased(authority);
}

WebSession::WebSession(std::string_view url) : origin_(webOrigin(url)) {}

bool WebSession::allows(std::string_view url) const {
    // Without the first test, a session with no valid origin would match every address that has
    // none either.
    return !origin_.empty() && webOrigin(url) == origin_;
}

WebRequest WebSession::request(std::string url) const {
    WebRequest request;
    request.followRedirects = false;
    // Must come before `url` is moved from below.
    if (allows(url))
        request.cookie = cookieHeader();
    request.url = std::move(url);
    return request;
}

// A reply does not say where it came from, so pass only replies from the session's site.
void WebSession::take(const WebReply& reply) {
    for (const std::string& field : reply.setCookies) {
        if (field.size() > kMaxCookieBytes)
            continue;
        // Attributes after the first ';' are ignored. "sid=a=b; Path=/" leaves "sid=a=b", split at
        // the first '=' into "sid" and "a=b".
        const std::string pair = foundation::trimmed(std::string_view(field).substr(0, field.find(';')));
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = foundation::trimmed(std::string_view(pair).substr(0, equals));
        const std::string value = foundation::trimmed(std::string_view(pair).substr(equals + 1));
        // Only what a Cookie header can carry back unchanged.
        if (name.empty() || name.find_first_of(";,= \t\r\n") != std::string::npos ||
            value.find_first_of(";\r\n") != std::string::npos)
            continue;
        // Once 20 cookies are held, new names are ignored but known ones still change.
        if (value.empty())
            cookies_.erase(name);
        else if (cookies_.size() < kMaxCookies || cookies_.contains(name))
            cookies_[name] = value;
    }
}

std::string WebSession::cookieHeader() const {
    std::string header;
    // The map is sorted by name, so the same cookies give the same header.
    for (const auto& [name, value] : cookies_) {
        if (!header.empty())
            header += "; ";
        header += name + "=" + value;
    }
    return header;
}
