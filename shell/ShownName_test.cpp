// The app names itself one way: the display name, the sign-in title's
// table entry and the notification banner all say the same, and no other
// name is left in the string table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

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

namespace shell {
namespace {

// An English key the app looks up must have its Chinese words in the
// table, or the user reads the key. Keys with a format ("%@") and file
// names ("countrycode") are not shown as they stand.
TEST(ShownName, EveryEnglishKeyTheAppLooksUpHasItsChineseWords) {
    std::ifstream file(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/strings/zh.json");
    const foundation::Json table = foundation::Json::parse(file, nullptr, false);
    ASSERT_TRUE(table.is_object());
    const std::regex lookup(R"re((?:localizedString|\bL)\("([ -~]*[A-Za-z][ -~]*)"\))re");
    std::vector<std::string> missing;
    for (const char* folder : {"account", "app", "chat", "experts", "home", "media", "questions",
                               "shell", "ui", "messaging", "net", "processes", "projects",
                               "business", "community", "notices"}) {
        const auto root = std::filesystem::path(APP_SOURCE_DIR) / folder;
        if (!std::filesystem::exists(root))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".cpp" || name.ends_with("_test.cpp"))
                continue;
            std::ifstream source(entry.path());
            const std::string text((std::istreambuf_iterator<char>(source)), {});
            for (std::sregex_iterator it(text.begin(), text.end(), lookup), end; it != end; ++it) {
                const std::string key = (*it)[1];
                if (key.find('%') != std::string::npos || key == "countrycode" || key.find('"') != std::string::npos)
                    continue;
                if (!table.contains(key))
                    missing.push_back(name + ": " + key);
            }
        }
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace shell
