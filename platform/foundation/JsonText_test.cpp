#include "platform/foundation/JsonText.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

TEST(JsonTextTest, MembersReadAsTexts) {
    const Json reply = Json::parse(
        R"({"s":"0","n":5,"u":18446744073709551615,"neg":-3,"f":2.5,"b":true,"z":null,"o":{}})");
    struct Case {
        const char* name;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"s", "0"},          {"n", "5"},          {"u", "18446744073709551615"},
        {"neg", "-3"},       {"f", "2.5"},        {"b", std::nullopt},
        {"z", std::nullopt}, {"o", std::nullopt}, {"missing", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jsonMemberText(reply, c.name), c.text) << c.name;
    EXPECT_EQ(jsonMemberText(Json::array({"s"}), "s"), std::nullopt);
    EXPECT_EQ(jsonMemberText(Json(), "s"), std::nullopt);
    EXPECT_EQ(jsonText(Json(-1.5)), "-1.5");
    EXPECT_EQ(jsonText(Json::array()), std::nullopt);
}

TEST(JsonTextTest, FallbackWhenAbsent) {
    const Json reply = {{"s", "x"}, {"b", false}};
    EXPECT_EQ(jsonMemberTextOr(reply, "s", "y"), "x");
    EXPECT_EQ(jsonMemberTextOr(reply, "b", "y"), "y");
    EXPECT_EQ(jsonMemberTextOr(reply, "missing"), "");
}

}  // namespace
}  // namespace foundation
