// The short-process theme: its room prefix, the date text of a list row,
// and the detail and list caches, each the signed-in user's own.

#include "app/MySingletonTDShortPro.h"

#include <gtest/gtest.h>

#include "app/testing/AppTestEnvironment.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"

namespace {

using foundation::Json;

TEST(TDShortPro, TheRoomPrefixTellsProcessRoomsApart) {
    EXPECT_TRUE(MySingletonTDShortPro::isShortProRoomID("dorva_0_13800000003_4"));
    EXPECT_FALSE(MySingletonTDShortPro::isShortProRoomID("dorva_1_13800000003_0_4_1"));
    EXPECT_FALSE(MySingletonTDShortPro::isShortProRoomID(""));
}

TEST(TDShortPro, ARowsDateIsTheTimeTodayTheDayThisYearElseTheDate) {
    AppTestEnvironment env;
    const auto now = foundation::Date::now();
    auto ms = [](foundation::Date d) { return std::to_string(d.millisecondsSince1970()); };
    EXPECT_EQ(env.app().getShortProCellDateByValue(ms(now)), foundation::formatDate(now, "HH:mm"));
    // A year long past fails both the today and the year test, so the full date is expected on
    // whatever day the test runs.
    const auto old = foundation::parseDate("2001-03-04 05:06:07", "yyyy-MM-dd HH:mm:ss").value();
    EXPECT_EQ(env.app().getShortProCellDateByValue(ms(old)), "2001-03-04");
    EXPECT_EQ(env.app().getShortProCellDateByValue(""), "");
    // There is no leading number, so parsing fails and the text is empty rather than a date in
    // 1970.
    EXPECT_EQ(env.app().getShortProCellDateByValue("soon"), "");
}

TEST(TDShortPro, TheDetailCacheIsNamedSafelyAndPerUser) {
    AppTestEnvironment env;
    MySingleton& app = env.app();
    app.setUserMobile("13800000003");
    // A text, a number that must come back as text, and a null that must be left out.
    app.synShortProDetailBySid("S1", {{"status", "0"}, {"sp_status", 2}, {"gone", nullptr}});
    const auto kept = app.getShortProDetailBySid("S1");
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["sp_status"], "2");
    EXPECT_FALSE(kept->contains("gone"));
    // An id that would name another folder, an empty id, a reply that is no
    // dictionary: nothing written, nothing read.
    for (const char* sid : {"../../S1", "a/b", ""}) {
        // The first two ids are refused when the path is joined, the empty one before that; writer
        // and reader share the helper that does both.
        app.synShortProDetailBySid(sid, {{"status", "0"}});
        EXPECT_FALSE(app.getShortProDetailBySid(sid)) << sid;
    }
    // The sid is usable here; the array reply alone stops the write, so there is no S2 detail to
    // read.
    app.synShortProDetailBySid("S2", Json::array({1}));
    EXPECT_FALSE(app.getShortProDetailBySid("S2"));
    // The same sid under another mobile names a different file, 13800000002_S1.plist, which was
    // never written.
    app.setUserMobile("13800000002");
    EXPECT_FALSE(app.getShortProDetailBySid("S1"));
}

TEST(TDShortPro, TheListCacheKeepsFifteenRowsWithoutTheirUnreadCounts) {
    AppTestEnvironment env;
    MySingleton& app = env.app();
    app.setUserMobile("13800000003");
    EXPECT_EQ(app.getCacheShortProBlogList(), Json::array());
    Json rows = Json::array();
    for (int i = 0; i < 20; ++i)
        rows.push_back({{"sid", "S" + std::to_string(i)}, {"Look", "3"}});
    app.cacheShortProListBlogByArray(rows);
    const Json kept = app.getCacheShortProBlogList();
    ASSERT_EQ(kept.size(), 15u);
    // Comparing the whole row shows that `Look` is gone and that nothing else was added.
    EXPECT_EQ(kept[0], (Json{{"sid", "S0"}}));
    // A null list is still written, so the 15 rows give way to an empty array.
    app.cacheShortProListBlogByArray(nullptr);
    EXPECT_EQ(app.getCacheShortProBlogList(), Json::array());
}

}  // namespace
