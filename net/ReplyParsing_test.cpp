#include "net/ReplyParsing.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(ReplyParsing, AcceptedContentTypes) {
    EXPECT_TRUE(isAcceptedJsonType("text/plain; charset=utf-8"));
    EXPECT_TRUE(isAcceptedJsonType("Application/JSON"));
    EXPECT_FALSE(isAcceptedJsonType("application/octet-stream"));
    EXPECT_FALSE(isAcceptedJsonType(""));
    EXPECT_TRUE(isAcceptedXmlType("text/xml; charset=utf-8"));
    EXPECT_FALSE(isAcceptedXmlType("application/json"));
}

}  // namespace
}  // namespace net
