#include "net/ReplyParsing.h"

#include <gtest/gtest.h>

namespace net {
namespace {

using foundation::Json;

TEST(ReplyParsing, BoundsSizeAndDepthBeforeParsing) {
    EXPECT_TRUE(parseBoundedJson(R"({"a":[1,{"b":"]]]]"}]})", {1024, 3}).isOk());
    EXPECT_FALSE(parseBoundedJson("[[[[1]]]]", {1024, 3}).isOk());
    EXPECT_FALSE(parseBoundedJson(std::string(100, ' '), {10, 64}).isOk());
    EXPECT_FALSE(parseBoundedJson("{\"a\":", {}).isOk());
}

TEST(ReplyParsing, MembersReadAsTheServersMeanThem) {
    Json reply = {{"s", "0"}, {"n", 5}, {"f", 2.0}, {"b", true}, {"z", nullptr}};
    EXPECT_EQ(memberText(reply, "s"), "0");
    EXPECT_EQ(memberText(reply, "n"), "5");
    EXPECT_EQ(memberText(reply, "f"), "2");
    EXPECT_FALSE(memberText(reply, "b"));
    EXPECT_FALSE(memberText(reply, "missing"));
    EXPECT_FALSE(memberText(Json::array({1}), "s"));
    EXPECT_FALSE(hasMember(reply, "z"));
    EXPECT_EQ(memberTextOr(reply, "missing", "x"), "x");
}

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
