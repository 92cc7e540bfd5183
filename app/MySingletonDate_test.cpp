#include <gtest/gtest.h>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "app/testing/AppTestEnvironment.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"

namespace {

using foundation::Date;

foundation::Clock::WallTime wallAt(double secondsSince1970) {
    return Date::fromSecondsSince1970(secondsSince1970).wallTime();
}

// 2025-12-29 10:11:12.345 UTC: 18:11 in China, a Monday of the week that
// already belongs to 2026.
constexpr double kWeekYearEdge = 1767003072.345;

class DateTest : public ::testing::Test {
  protected:
    foundation::ScopedLocalTimeZone zone{"Asia/Shanghai"};
    AppTestEnvironment env;
    MySingleton& app = env.app();
};

TEST_F(DateTest, FormatsOfNow) {
    foundation::ScopedVirtualClock clock(wallAt(kWeekYearEdge));
    const Date now = Date::now();
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {app.getCurrentTimeToHour(), "2025122918"},
        {app.getCurrentTime(), "20251229181112"},
        {app.getCurrentTimeToMill(), "20251229181112345"},
        {app.getTimesSince1970(), "1767003072345"},
        {app.xmppCurrentTime(now), "2025-12-29 18:11:12"},
        {app.getFileNameTimeString(now), "2025-12-29-18-11"},  // calendar year
        {app.stringFromDate(now), "2025:12:29 18:11:12:345"},
        {app.getTimesFormatMMdd(), "1229"},
        {app.getCurrentTimeFormatYYYYMMdd(), "20261229"},  // week-based year, kept for stored days
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST_F(DateTest, ChinaTimeToTheLocalZone) {
    {
        foundation::ScopedLocalTimeZone utc("UTC");
        EXPECT_EQ(app.localDateStringFromCST("2016-01-01 05:00:00"), "2015-12-31 21:00:00");
    }
    {
        foundation::ScopedLocalTimeZone berlin("Europe/Berlin");
        EXPECT_EQ(app.localDateStringFromCST("2016-07-01 20:00:00"), "2016-07-01 14:00:00");
    }
    EXPECT_EQ(app.localDateStringFromCST("2016-07-01 20:00:00"), "2016-07-01 20:00:00");
    for (const char* bad : {"not a date", "2016-02-30 10:00:00", ""}) {
        EXPECT_EQ(app.localDateStringFromCST(bad), bad);
    }
}

TEST_F(DateTest, MillisecondsSince1970) {
    EXPECT_EQ(app.getAvailableTimeWithMillisecond(std::int64_t{0}), "1970-01-01 08:00:00");
    EXPECT_EQ(app.getAvailableTimeWithMillisecond(std::string("1451606400000")),
              "2016-01-01 08:00:00");
    EXPECT_EQ(app.getAvailableTimeWithMillisecond(std::string("1451606400999")),
              "2016-01-01 08:00:00");
    EXPECT_EQ(app.getAvailableTimeWithMillisecond(std::string("soon")), std::nullopt);
}

TEST_F(DateTest, ImageSyncTimeIsOneTextPerMinute) {
    foundation::ScopedVirtualClock clock(wallAt(1451606400));  // 08:00:00 in China
    GlobalCache::setCacheCapacity(10, GlobalCache::kTimesForImageSyn);
    const std::string first = app.getTimesForImageSyn();
    EXPECT_EQ(first, "010800");
    clock->advance(std::chrono::seconds(59));
    EXPECT_EQ(app.getTimesForImageSyn(), first);
    // The second answer within the minute is the cached one.
    const std::int64_t minute = 1451606400 / 60;
    GlobalCache::cacheObjectForObject(std::string("cached"), minute,
                                      GlobalCache::kTimesForImageSyn);
    EXPECT_EQ(app.getTimesForImageSyn(), "cached");
    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(app.getTimesForImageSyn(), "010801");
}

TEST_F(DateTest, DaysBetweenDayTextsCountCalendarDays) {
    struct Case {
        const char* from;
        const char* to;
        std::optional<int> days;
    };
    const Case cases[] = {
        {"20160131", "20160201", 1},  // the numbers differ by 70
        {"20151231", "20160101", 1},
        {"20160228", "20160301", 2},  // leap year
        {"20150228", "20150301", 1},
        {"20160301", "20160228", -2},
        {"20160101", "20160101", 0},
        {"2016013", "20160101", std::nullopt},
        {"20160230", "20160301", std::nullopt},
        {"abcdefgh", "20160101", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app.daysBetweenDayTexts(c.from, c.to), c.days) << c.from << " " << c.to;
    }
}

TEST_F(DateTest, CutOffDaysUseCalendarArithmetic) {
    struct Case {
        double now;  // 04:00 UTC, noon in China
        int months;
        int days;
        const char* expected;
    };
    const Case cases[] = {
        {1452830400, -3, 0, "2015-10-15"},  // 2016-01-15
        {1464667200, -3, 0, "2016-02-29"},  // 2016-05-31: no February 31st
        {1425355200, 0, -7, "2015-02-24"},  // 2015-03-03
        {1451966400, 0, -7, "2015-12-29"},  // 2016-01-05
        {1456977600, 0, -7, "2016-02-25"},  // 2016-03-03: February 2016 has 29 days
    };
    for (const Case& c : cases) {
        foundation::ScopedVirtualClock clock(wallAt(c.now));
        const std::string text =
            c.months != 0 ? app.dayTextByAddingMonths(c.months) : app.dayTextByAddingDays(c.days);
        EXPECT_EQ(text, c.expected);
    }
}

}  // namespace
