/*
 * Checks notice heights against a text measurer with fixed metrics, and the level marking on an
 * array of mixed elements. The expected heights hold only for those metrics, so the measurer is
 * installed before anything is measured.
 */
#include "app/MySingletonTDString.h"

#include <gtest/gtest.h>

#include "app/testing/AppTestEnvironment.h"
#include "platform/ui/FixedMetricsTextMeasurer.h"

namespace {

// Fixed metrics at 15 points: a CJK character is 15 wide, a line 18 high.
TEST(MySingletonTDString, NoticeHeights) {
    AppTestEnvironment env;
    ui::ScopedTextMeasurer measurer(std::make_shared<ui::FixedMetricsTextMeasurer>());
    // 28 is one line of 18 plus the 10 added; 49 is two lines, 36, plus 3 of line spacing and the
    // 10. Absent and empty text give 0, without the 10.
    const struct {
        std::optional<std::string> text;
        float height;
    } cases[] = {
        {std::nullopt, 0},
        {"", 0},
        {"一行通知", 28},
        // 14 characters are 210 wide: two lines within 200, 3 apart.
        {"十四个字的通知会在两百点处换行", 49},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(env.app().getTDNoticeMsgHeightForMessage(c.text), c.height)
            << c.text.value_or("(none)");
}

TEST(MySingletonTDString, MarksTheDepthOfEveryDictionary) {
    AppTestEnvironment env;
    // An entry without the key, an element that is no dictionary and an entry with an old level:
    // one gains the key, one is skipped, one is overwritten.
    const foundation::Json entries = foundation::Json::parse(R"([{"name": "a"}, "x", {"OrgLevelKey": "0"}])");
    const foundation::Json marked = env.app().updateTDEnterInfoByValue(entries, "2");
    EXPECT_EQ(marked, foundation::Json::parse(R"([{"name": "a", "OrgLevelKey": "2"}, "x", {"OrgLevelKey": "2"}])"));
    EXPECT_EQ(env.app().updateTDEnterInfoByValue(foundation::Json::array(), "1"),
              foundation::Json::array());
}

}  // namespace
