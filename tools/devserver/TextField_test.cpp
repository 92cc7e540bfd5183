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

}  // namespace
}  // namespace devserver
