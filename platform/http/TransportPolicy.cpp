#include "platform/http/TransportPolicy.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "platform/http/HttpError.h"

namespace http {

namespace {

std::string lowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string text = lowerCase(host);
    if (text == "localhost")
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

std::optional<UrlTarget> urlTarget(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed)
        return std::nullopt;
    // As the transfer reads it: an address without a scheme is taken as curl
    // takes it (http, or what its host's name suggests).
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(),
                     CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto scheme = part(parsed.get(), CURLUPART_SCHEME);
    auto host = part(parsed.get(), CURLUPART_HOST);
    if (!scheme || !host)
        return std::nullopt;
    return UrlTarget{lowerCase(*scheme), lowerCase(*host)};
}

foundation::Status checkTransport(const std::string& url, bool allowPlainHttp) {
    const auto target = urlTarget(url);
    if (!target || target->scheme != "http" || allowPlainHttp || isLoopbackHost(target->host))
        return {};
    return makeError(Error::Insecure, std::string(errorName(Error::Insecure)) + ": " +
                                          target->host +
                                          " is not this machine and the address is plain http; "
                                          "nothing was sent");
}

}  // namespace http
