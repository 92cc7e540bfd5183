#include "tools/devserver/BoundedJson.h"

#include <gtest/gtest.h>

#include <string>

namespace devserver {
namespace {

TEST(BoundedJsonTest, ReadsAnObject) {
    auto value = parseJsonObject(R"({"type":"m1","id":123456,"nested":{"a":[1,2]}})", {});
    ASSERT_TRUE(value.isOk()) << value.status().message();
    EXPECT_EQ(textField(*value, "type"), "m1");
    EXPECT_EQ(textField(*value, "id"), "123456");  // numbers are read as their text
    EXPECT_EQ(textField(*value, "nested"), "");
    EXPECT_EQ(textField(*value, "absent"), "");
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
        {"{\"a\":\"" + std::string(200, 'x') + "\"}", {100, 64}, "exceeds the limit"},
    };
    for (const Case& c : cases) {
        auto value = parseJsonObject(c.text, c.limits);
        ASSERT_FALSE(value.isOk()) << c.text;
        EXPECT_NE(value.status().message().find(c.reason), std::string::npos)
            << c.text << " -> " << value.status().message();
    }
}

TEST(BoundedJsonTest, BracketsInsideStringsDoNotCountAsDepth) {
    std::string text = "{\"a\":\"" + std::string(500, '[') + "\\\"" + "\"}";
    EXPECT_TRUE(parseJsonObject(text, {4096, 4}).isOk());
}

TEST(BoundedJsonTest, DeepestAllowedNestingPasses) {
    std::string text = std::string(64, '[') + std::string(64, ']');
    EXPECT_TRUE(parseJson(text, {4096, 64}).isOk());
    EXPECT_FALSE(parseJson("[" + text + "]", {4096, 64}).isOk());
}

}  // namespace
}  // namespace devserver
