// The web session keeps one site's cookies for that site alone.

#include "app/services/WebSession.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(WebOrigin, SchemeHostAndPortOfPlainWebAddressesOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://Biz.Example:9090/a/b?c=1", "http://biz.example:9090"},
        {"HTTPS://biz.example", "https://biz.example"},
        {"http://biz.example?x=1", "http://biz.example"},
        {"http://user@evil.example/", ""},
        {"javascript:alert(1)", ""},
        {"ftp://biz.example/", ""},
        {"http:///path", ""},
        {"/relative", ""},
    };
    for (const auto& [url, origin] : cases)
        EXPECT_EQ(webOrigin(url), origin) << url;
}

TEST(WebSession, CookiesGoBackToTheirSiteOnly) {
    WebSession session("http://biz.example:9090/login");
    session.take(WebReply{"", {"A=1; Path=/; HttpOnly", " B = 2 ", "bad", "C=x;y", "=nameless"}});
    EXPECT_EQ(session.cookieHeader(), "A=1; B=2; C=x");

    const WebRequest same = session.request("http://biz.example:9090/page?id=1");
    EXPECT_EQ(same.cookie, "A=1; B=2; C=x");
    EXPECT_FALSE(same.followRedirects);
    EXPECT_EQ(session.request("http://biz.example:9091/page").cookie, "");
    EXPECT_EQ(session.request("https://biz.example:9090/page").cookie, "");
    EXPECT_EQ(session.request("http://other.example/").cookie, "");

    // An empty value drops the cookie; a site cannot grow the jar without bound.
    session.take(WebReply{"", {"A=; Path=/"}});
    EXPECT_EQ(session.cookieHeader(), "B=2; C=x");
    std::vector<std::string> many;
    for (int i = 0; i < 100; ++i)
        many.push_back("K" + std::to_string(i) + "=v");
    session.take(WebReply{"", many});
    const std::string header = session.cookieHeader();
    EXPECT_LE(std::count(header.begin(), header.end(), ';'), 19);
}

TEST(WebSession, ASessionOfNoSiteAllowsNothing) {
    WebSession session("about:blank");
    EXPECT_FALSE(session.allows("about:blank"));
    EXPECT_FALSE(session.allows("http://biz.example/"));
}

}  // namespace
