#include "platform/foundation/WebAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

TEST(WebAddressTest, OnlyPlainHttpAddressesPass) {
    const struct {
        std::string url;
        bool plain;
    } cases[] = {
        {"http://127.0.0.1:9090/install/index.html", true},
        {"https://example.com", true},
        {"http://", false},
        {"ftp://example.com", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"--help http://example.com", false},
        {"http://example.com/a b", false},
        {"http://example.com/\n", false},
        {"http://example.com/\x7f", false},
        {"http://example.com/" + std::string(3000, 'a'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPlainWebAddress(c.url), c.plain) << c.url;
    EXPECT_FALSE(isPlainWebAddress("http://example.com/abc", 10));
}

}  // namespace
}  // namespace foundation
