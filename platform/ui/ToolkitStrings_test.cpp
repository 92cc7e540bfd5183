#include "platform/ui/ToolkitStrings.h"

#include <gtest/gtest.h>

#include "platform/foundation/LocalizedStrings.h"

namespace ui {
namespace {

TEST(ToolkitStrings, InTheAppsLanguageWithTheAppsTableFirst) {
    auto& strings = foundation::LocalizedStrings::shared();
    ASSERT_TRUE(strings.loadTableFromJson("zh", R"({"Back": "上一步"})").isOk());
    const struct {
        const char* language;
        const char* key;
        const char* shown;
    } cases[] = {
        {"zh", "Select All", "全选"},  {"zh", "Cancel", "取消"},  {"zh-Hans", "Undo", "撤销"},
        {"zh", "Back", "上一步"},      {"zh-Hant", "Back", "上一步"},  // the app's table wins
        {"en", "Select All", "Select All"}, {"en", "Back", "Back"},
        {"fr", "Copy", "Copy"},        {"zh", "Unknown", "Unknown"},
    };
    for (const auto& c : cases) {
        strings.setLanguage(c.language);
        EXPECT_EQ(toolkitString(c.key), c.shown) << c.language << " " << c.key;
    }
    strings.setLanguage("zh");
    ASSERT_TRUE(strings.loadTableFromJson("zh", "{}").isOk());
}

}  // namespace
}  // namespace ui
