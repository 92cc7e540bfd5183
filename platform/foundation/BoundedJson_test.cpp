#include "platform/foundation/BoundedJson.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

TEST(BoundedJsonTest, ReadsAnObject) {
    auto value = parseBoundedJsonObject(R"({"type":"m1","id":123456,"nested":{"a":[1,2]}})", {});
    ASSERT_TRUE(value.isOk()) << value.status().message();
    EXPECT_EQ((*value)["type"], "m1");
    EXPECT_EQ((*value)["nested"]["a"][1], 2);
}

TEST(BoundedJsonTest, AnyValueWhereNoObjectIsAsked) {
    for (const char* text : {"[1,2]", "\"text\"", "5", "null"}) {
        auto value = parseBoundedJson(text, {});
        EXPECT_TRUE(value.isOk()) << text << " -> " << value.status().message();
    }
}

TEST(BoundedJsonTest, RefusesBadTextWithAReason) {
    struct Case {
        std::string text;
        JsonLimits limits;
        const char* reason;
    };
    const Case cases[] = {
        {"{\"a\":", {}, "malformed JSON"},
        {"", {}, "malformed JSON"},
        {"{\"a\":1} trailing", {}, "malformed JSON"},
        {"[1,2]", {}, "not an object"},
        {"\"text\"", {}, "not an object"},
        {"{\"a\":\"\xff\"}", {}, "malformed JSON"},
        {std::string(100, '[') + std::string(100, ']'), {1024, 64}, "nesting deeper"},
        {"[[[[1]]]]", {1024, 3}, "nesting deeper"},
        {"{\"a\":\"" + std::string(200, 'x') + "\"}", {100, 64}, "exceeds the limit"},
        {std::string(100, ' '), {10, 64}, "exceeds the limit"},
        // The bounds are checked before the parser: an unclosed deep text is
        // refused for its depth, an oversized one for its size.
        {std::string(100, '['), {1024, 64}, "nesting deeper"},
        {std::string(200, '['), {100, 64}, "exceeds the limit"},
    };
    for (const Case& c : cases) {
        auto value = parseBoundedJsonObject(c.text, c.limits);
        ASSERT_FALSE(value.isOk()) << c.text;
        EXPECT_NE(value.status().message().find(c.reason), std::string::npos)
            << c.text << " -> " << value.status().message();
    }
}

TEST(BoundedJsonTest, BracketsInsideStringsDoNotCountAsDepth) {
    std::string text = "{\"a\":\"" + std::string(500, '[') + "\\\"" + "\"}";
    EXPECT_TRUE(parseBoundedJsonObject(text, {4096, 4}).isOk());
    EXPECT_TRUE(parseBoundedJson(R"({"a":[1,{"b":"]]]]"}]})", {1024, 3}).isOk());
}

TEST(BoundedJsonTest, DeepestAllowedNestingPasses) {
    std::string text = std::string(64, '[') + std::string(64, ']');
    EXPECT_TRUE(parseBoundedJson(text, {4096, 64}).isOk());
    EXPECT_FALSE(parseBoundedJson("[" + text + "]", {4096, 64}).isOk());
}

}  // namespace
}  // namespace foundation
