#include "net/ReplyParsing.h"

#include <gtest/gtest.h>

namespace net {
namespace {

using foundation::Json;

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

// Floats beyond the range of an integer are written out, not converted.
TEST(ReplyParsing, HugeFloatMembersStayAsWritten) {
    Json reply =
        Json::parse(R"({"big":1e300,"neg":-1e19,"frac":2.5,"edge":-4611686018427387904.0})");
    EXPECT_EQ(memberText(reply, "big"), "1e+300");
    EXPECT_EQ(memberText(reply, "neg"), "-1e+19");
    EXPECT_EQ(memberText(reply, "frac"), "2.5");
    EXPECT_EQ(memberText(reply, "edge"), "-4611686018427387904");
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
