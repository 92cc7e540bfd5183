#include "tools/devserver/TextField.h"

#include <gtest/gtest.h>

#include "platform/foundation/BoundedJson.h"

namespace devserver {
namespace {

TEST(TextFieldTest, ReadsMembersOfAnObject) {
    auto value =
        foundation::parseBoundedJsonObject(R"({"type":"m1","id":123456,"nested":{"a":[1,2]}})", {});
    ASSERT_TRUE(value.isOk()) << value.status().message();
    EXPECT_EQ(textField(*value, "type"), "m1");
    EXPECT_EQ(textField(*value, "id"), "123456");  // numbers are read as their text
    EXPECT_EQ(textField(*value, "nested"), "");
    EXPECT_EQ(textField(*value, "absent"), "");
}

TEST(TextFieldTest, OnlyTextsAndIntegersAreCodes) {
    const foundation::Json object = foundation::Json::parse(
        R"({"u":18446744073709551615,"neg":-7,"f":2.5,"whole":2.0,"b":true,"z":null})");
    EXPECT_EQ(textField(object, "u"), "18446744073709551615");
    EXPECT_EQ(textField(object, "neg"), "-7");
    for (const char* key : {"f", "whole", "b", "z"})
        EXPECT_EQ(textField(object, key), "") << key;
    EXPECT_EQ(textField(foundation::Json::array({1}), "u"), "");
}

}  // namespace
}  // namespace devserver
