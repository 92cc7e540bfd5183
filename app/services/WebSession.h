#pragma once
// What the web page port needs of a web site that signs its users in: a form
// posted to it, the session cookie it sets, that cookie sent again with the
// next pages, and nothing of it sent to, nor any navigation to, another site.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Result.h"

namespace http {
class HttpClient;
}

// One exchange of the web page port: a GET, or a POST of a url-encoded form.
struct WebRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> form;  // not empty: a POST
    std::string cookie;  // the Cookie header; empty for none
    // A session's exchanges follow no redirect: one could carry its cookie
    // to another site.
    bool followRedirects = true;
};

struct WebReply {
    std::string body;
    std::vector<std::string> setCookies;  // each Set-Cookie field as received
};

using WebFetcher = std::function<void(const WebRequest& request,
                                      std::function<void(foundation::Result<WebReply>)> done)>;

// Sends `request` through `client`; `done` gets the body of a 2xx reply, or
// the error ("HTTP <status>" for any other), on the main queue.
void sendWebRequest(http::HttpClient& client, const WebRequest& request,
                    std::function<void(foundation::Result<WebReply>)> done);

// "scheme://host[:port]" in lower case, for http and https addresses; empty
// for anything else, and for an address that names a user ("http://a@b/").
std::string webOrigin(std::string_view url);

// The cookies one site set, kept for that site alone.
class WebSession {
  public:
    // Bound to the site of `url`.
    explicit WebSession(std::string_view url);

    const std::string& origin() const { return origin_; }
    // Whether `url` lies on the session's site.
    bool allows(std::string_view url) const;

    // The request for `url` with the session's cookies; an address on
    // another site gets none (the caller should not go there).
    WebRequest request(std::string url) const;
    // Keeps the cookies a reply from the site set; an empty value drops one.
    void take(const WebReply& reply);
    // "a=1; b=2"
    std::string cookieHeader() const;
    bool empty() const { return cookies_.empty(); }

  private:
    std::string origin_;
    std::map<std::string, std::string> cookies_;
};
