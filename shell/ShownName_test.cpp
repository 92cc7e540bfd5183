// The app names itself one way: the display name, the sign-in title's
// table entry and the notification banner all say the same, and no other
// name is left in the string table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Json.h"
#include "shell/HintViews.h"

namespace shell {
namespace {

TEST(ShownName, EveryPlaceTheAppNamesItselfUsesTheOneName) {
    const std::string name = foundation::DeviceInfo{}.appName;
    EXPECT_EQ(name, "Kerul");
    EXPECT_EQ(std::string(hintviews::kBannerAppName), name + "专家版");

    std::ifstream file(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/strings/zh.json");
    const foundation::Json table = foundation::Json::parse(file, nullptr, false);
    ASSERT_TRUE(table.is_object());
    // The sign-in screen's title is the entry of this key.
    EXPECT_EQ(table.value("Dorva", ""), name);
    for (const auto& [key, value] : table.items()) {
        if (!value.is_string())
            continue;
        const std::string text = value.get<std::string>();
        for (const char* other : {"科瓦拉", "Kovara", "Dorva"})
            EXPECT_EQ(text.find(other), std::string::npos) << key << ": " << text;
    }
}

}  // namespace
}  // namespace shell
