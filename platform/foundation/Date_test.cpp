#include "platform/foundation/Date.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"

namespace foundation {
namespace {

using namespace std::chrono_literals;

Date utcDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return Calendar(TimeZone::utc()).date({year, month, day, hour, minute, second}).value();
}

TimeZone zone(std::string_view id) {
    return TimeZone::named(id).value();
}

// --- Date ---

TEST(DateTest, KeepsWholeMillisecondsExactlyAndFloorsBefore1970) {
    const Date d = Date::fromMillisecondsSince1970(1767225600123.0);
    EXPECT_EQ(d.millisecondsSince1970(), 1767225600123);
    EXPECT_DOUBLE_EQ(d.secondsSince1970(), 1767225600.123);
    EXPECT_EQ(Date::fromMillisecondsSince1970(-1.5).millisecondsSince1970(), -2);
    EXPECT_EQ(Date::fromSecondsSince1970(2.5).millisecondsSince1970(), 2500);
    EXPECT_DOUBLE_EQ(d.addingSeconds(1.5).secondsSince(d), 1.5);
    EXPECT_LT(d, d.addingSeconds(0.001));
}

TEST(DateTest, NowComesFromTheInjectedClock) {
    ScopedVirtualClock clock;  // 2026-01-05 09:30:00 UTC
    EXPECT_EQ(Date::now(), utcDate(2026, 1, 5, 9, 30));
    clock->advance(1500ms);
    EXPECT_EQ(Date::now().millisecondsSince1970(),
              utcDate(2026, 1, 5, 9, 30).millisecondsSince1970() + 1500);
    EXPECT_EQ(Date::fromWallTime(Date::now().wallTime()), Date::now());
}

// --- TimeZone ---

TEST(TimeZoneTest, NamedZonesChinaAndUnknownNames) {
    EXPECT_EQ(TimeZone::china().identifier(), "GMT+08:00");
    EXPECT_EQ(TimeZone::china(), zone("GMT+08:00"));
    EXPECT_EQ(TimeZone::china().secondsFromGMT(utcDate(1990, 7, 1)), 8 * 3600);  // no old DST
    EXPECT_EQ(zone("Europe/Berlin").secondsFromGMT(utcDate(2026, 1, 5)), 3600);
    EXPECT_EQ(zone("Europe/Berlin").secondsFromGMT(utcDate(2025, 7, 1)), 7200);
    for (const char* bad : {"", "Mars/Olympus", "Europe/Berlin\n", "GMT+99:00"}) {
        EXPECT_FALSE(TimeZone::named(bad).isOk()) << bad;
    }
}

TEST(TimeZoneTest, ScopedLocalZonesNestAndRestore) {
    const TimeZone host = TimeZone::local();
    {
        ScopedLocalTimeZone berlin("Europe/Berlin");
        EXPECT_EQ(TimeZone::local().identifier(), "Europe/Berlin");
        {
            ScopedLocalTimeZone newYork("America/New_York");
            EXPECT_EQ(TimeZone::local().identifier(), "America/New_York");
        }
        EXPECT_EQ(TimeZone::local().identifier(), "Europe/Berlin");
    }
    EXPECT_EQ(TimeZone::local(), host);
}

// --- DateFormatter ---

// "YYYY" is the year of the week (weeks start on Monday in the app's locale;
// week 1 holds January 1), so it runs ahead of "yyyy" in the last days of some
// years. The once-a-day keys ("YYYYMMdd") carry that year on purpose.
TEST(DateFormatterTest, WeekYearDiffersFromCalendarYearAtTheYearEnd) {
    struct Case {
        Date date;
        const char* calendarYear;
        const char* weekYear;
    };
    const Case cases[] = {
        {utcDate(2025, 12, 27), "2025-12-27", "2025-12-27"},
        {utcDate(2025, 12, 28), "2025-12-28", "2025-12-28"},  // a Sunday: last week of 2025
        {utcDate(2025, 12, 29), "2025-12-29", "2026-12-29"},  // the Monday of week 1 of 2026
        {utcDate(2025, 12, 31, 23, 59, 59), "2025-12-31", "2026-12-31"},
        {utcDate(2026, 1, 1), "2026-01-01", "2026-01-01"},
        {utcDate(2022, 12, 26), "2022-12-26", "2023-12-26"},  // 2023-01-01 was a Sunday
        {utcDate(2021, 1, 1), "2021-01-01", "2021-01-01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDate(c.date, "yyyy-MM-dd", TimeZone::utc()), c.calendarYear);
        EXPECT_EQ(formatDate(c.date, "YYYY-MM-dd", TimeZone::utc()), c.weekYear);
    }
    EXPECT_EQ(formatDate(utcDate(2025, 12, 29), "YYYYMMdd", TimeZone::utc()), "20261229");
}

TEST(DateFormatterTest, FormatsTheAppsPatternsInChinaTime) {
    const Date d = Date::fromMillisecondsSince1970(
        utcDate(2025, 12, 31, 16, 5, 9).millisecondsSince1970() + 42);
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2026-01-01 00:05:09"},
        {"yyyyMMddHHmmss", "20260101000509"},
        {"yyyyMMddHHmmssSSS", "20260101000509042"},
        {"yyyyMMddHH", "2026010100"},
        {"yyyy:MM:dd HH:mm:ss:SSS", "2026:01:01 00:05:09:042"},
        {"YYYY-MM-dd-HH-mm", "2026-01-01-00-05"},
        {"MM-dd HH:mm", "01-01 00:05"},
        {"HH:mm", "00:05"},
        {"ddHHmm", "010005"},
        {"MMdd", "0101"},
        {"yyyy/MM/dd HH:mm:ss", "2026/01/01 00:05:09"},
        {" yyyy    MM月    dd日", " 2026    01月    01日"},
        {"yyyy-MM-dd HH:mm:ss ZZZ", "2026-01-01 00:05:09 +0800"},
    };
    for (const auto& [pattern, expected] : cases) {
        EXPECT_EQ(formatDate(d, pattern, TimeZone::china()), expected) << pattern;
    }
}

// What a received China-time text shows on a phone set to another zone.
TEST(DateFormatterTest, ChinaTimeTextReadAndShownInTheLocalZone) {
    struct Case {
        const char* localZone;
        const char* chinaText;
        const char* localText;
    };
    const Case cases[] = {
        {"Europe/Berlin", "2026-01-05 09:30:00", "2026-01-05 02:30:00"},
        {"Europe/Berlin", "2025-07-01 08:00:00", "2025-07-01 02:00:00"},     // summer time
        {"America/New_York", "2026-01-05 09:30:00", "2026-01-04 20:30:00"},  // the day before
        {"America/New_York", "2025-07-01 08:00:00", "2025-06-30 20:00:00"},
        {"Asia/Shanghai", "2026-01-05 09:30:00", "2026-01-05 09:30:00"},
        {"UTC", "2026-01-01 07:59:59", "2025-12-31 23:59:59"},
    };
    for (const auto& c : cases) {
        ScopedLocalTimeZone local(c.localZone);
        const auto moment = parseDate(c.chinaText, "yyyy-MM-dd HH:mm:ss", TimeZone::china());
        ASSERT_TRUE(moment.isOk()) << c.chinaText;
        EXPECT_EQ(formatDate(*moment, "yyyy-MM-dd HH:mm:ss"), c.localText) << c.localZone;
        // The same with the zone written into the text, as the app reads it.
        const auto withOffset = parseDate(std::string(c.chinaText) + " +0800",
                                          "yyyy-MM-dd HH:mm:ss ZZZ", TimeZone::local());
        ASSERT_TRUE(withOffset.isOk());
        EXPECT_EQ(*withOffset, *moment);
    }
}

TEST(DateFormatterTest, ParseThenFormatGivesTheTextBack) {
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2024-02-29 23:59:59"},
        {"yyyyMMddHHmmssSSS", "20251231235959999"},
        {"yyyyMMddHHmmss", "19991231000000"},
        {"yyyy-MM-dd", "2026-01-01"},
        {"HH:mm", "07:05"},
        {"yyyy/MM/dd HH:mm:ss", "2030/06/15 12:00:00"},
    };
    for (const char* zoneId : {"Asia/Shanghai", "America/New_York", "UTC"}) {
        for (const auto& [pattern, text] : cases) {
            const DateFormatter formatter(pattern, zone(zoneId));
            const auto date = formatter.parse(text);
            ASSERT_TRUE(date.isOk()) << pattern << " " << text << ": " << date.status().message();
            EXPECT_EQ(formatter.format(*date), text) << zoneId;
        }
    }
}

TEST(DateFormatterTest, TextThatIsNoDateIsAnError) {
    const DateFormatter formatter("yyyy-MM-dd HH:mm:ss", TimeZone::china());
    const std::string cases[] = {
        "",
        "abc",
        "2025-13-01 00:00:00",
        "2025-02-30 10:00:00",
        "2025-02-29 10:00:00",
        "2025-01-01 24:00:00",
        "2025-01-01 10:60:00",
        "2025-01-01 10:00",
        "2025-01-01 10:00:00 trailing",
        "2025/01/01 10:00:00",
        std::string(5000, '9'),
    };
    for (const auto& text : cases) {
        EXPECT_FALSE(formatter.parse(text).isOk()) << text.substr(0, 40);
    }
}

// A strict calendar would refuse a wall time that the clocks jump over; the
// app would then lose the date (a store row, a bookkeeping day). It is read as
// the moment right after the jump.
TEST(DateFormatterTest, WallTimeInADaylightSavingGapMovesPastTheJump) {
    const TimeZone berlin = zone("Europe/Berlin");
    const auto skipped = parseDate("2025-03-30 02:30:00", "yyyy-MM-dd HH:mm:ss", berlin);
    ASSERT_TRUE(skipped.isOk());
    EXPECT_EQ(*skipped, utcDate(2025, 3, 30, 1, 30));
    EXPECT_EQ(formatDate(*skipped, "yyyy-MM-dd HH:mm:ss", berlin), "2025-03-30 03:30:00");
    // A repeated wall time takes the second occurrence, after the change.
    const auto repeated = parseDate("2025-10-26 02:30:00", "yyyy-MM-dd HH:mm:ss", berlin);
    ASSERT_TRUE(repeated.isOk());
    EXPECT_EQ(*repeated, utcDate(2025, 10, 26, 1, 30));
    // Day-only texts on a day whose midnight is skipped (Chile, September 2024).
    const auto day = parseDate("2024-09-08", "yyyy-MM-dd", zone("America/Santiago"));
    ASSERT_TRUE(day.isOk());
    EXPECT_EQ(formatDate(*day, "yyyy-MM-dd HH:mm", zone("America/Santiago")), "2024-09-08 01:00");
    // A real error stays one.
    EXPECT_FALSE(parseDate("2025-03-30 02:61:00", "yyyy-MM-dd HH:mm:ss", berlin).isOk());
}

TEST(DateFormatterTest, UsableFromManyThreadsAtOnce) {
    const Date d = utcDate(2026, 1, 5, 9, 30);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const TimeZone z = t % 2 ? TimeZone::china() : TimeZone::utc();
            const std::string expected = t % 2 ? "2026-01-05 17:30:00" : "2026-01-05 09:30:00";
            for (int i = 0; i < 200; ++i) {
                const std::string text = formatDate(d, "yyyy-MM-dd HH:mm:ss", z);
                const auto back = parseDate(text, "yyyy-MM-dd HH:mm:ss", z);
                if (text != expected || !back.isOk() || *back != d) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(DateFormatter::pooledCount(), 0u);
}

// --- Calendar ---

TEST(CalendarTest, ComponentsAndBackRoundTrip) {
    const Calendar china(TimeZone::china());
    const Date d = utcDate(2025, 12, 31, 16, 5, 9);
    const DateComponents c = china.components(d);
    EXPECT_EQ(c, (DateComponents{2026, 1, 1, 0, 5, 9, 0, 5}));  // a Thursday
    EXPECT_EQ(china.date(c).value(), d);
}

TEST(CalendarTest, InvalidComponentsAreErrors) {
    const Calendar calendar(TimeZone::utc());
    const DateComponents cases[] = {
        {2025, 2, 29},    {2025, 4, 31},       {2025, 13, 1},          {2025, 0, 1}, {2025, 1, 0},
        {2025, 1, 1, 24}, {2025, 1, 1, 0, 60}, {2025, 1, 1, 0, 0, 60}, {0, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(calendar.date(c).isOk()) << c.year << "-" << c.month << "-" << c.day;
    }
    EXPECT_TRUE(calendar.date({2024, 2, 29}).isOk());
}

TEST(CalendarTest, AddingDaysAndMonthsAcrossMonthEnds) {
    const Calendar calendar(TimeZone::china());
    auto at = [&](int y, int m, int d) { return calendar.date({y, m, d, 10, 0, 0}).value(); };
    struct Case {
        Date from;
        int days;
        int months;
        Date expected;
    };
    const Case cases[] = {
        {at(2025, 1, 31), 0, 1, at(2025, 2, 28)},  {at(2024, 1, 31), 0, 1, at(2024, 2, 29)},
        {at(2025, 3, 31), 0, -1, at(2025, 2, 28)}, {at(2025, 12, 15), 0, 1, at(2026, 1, 15)},
        {at(2025, 12, 31), 1, 0, at(2026, 1, 1)},  {at(2024, 2, 28), 1, 0, at(2024, 2, 29)},
        {at(2026, 3, 1), -1, 0, at(2026, 2, 28)},  {at(2025, 1, 1), 365, 0, at(2026, 1, 1)},
    };
    for (const auto& c : cases) {
        const Date result =
            c.days ? calendar.addingDays(c.from, c.days) : calendar.addingMonths(c.from, c.months);
        EXPECT_EQ(result, c.expected) << formatDate(c.from, "yyyy-MM-dd", TimeZone::china());
    }
}

TEST(CalendarTest, DaylightSavingChangesKeepTheWallTime) {
    const TimeZone berlin = zone("Europe/Berlin");
    const Calendar calendar(berlin);
    const Date spring = calendar.date({2025, 3, 29, 12, 0, 0}).value();
    const Date nextSpring = calendar.addingDays(spring, 1);
    EXPECT_EQ(formatDate(nextSpring, "yyyy-MM-dd HH:mm", berlin), "2025-03-30 12:00");
    EXPECT_DOUBLE_EQ(nextSpring.secondsSince(spring), 23 * 3600);

    const Date autumn = calendar.date({2025, 10, 25, 12, 0, 0}).value();
    EXPECT_DOUBLE_EQ(calendar.addingDays(autumn, 1).secondsSince(autumn), 25 * 3600);

    // Midnight of the spring day is still the start of that day, an hour earlier in UTC.
    EXPECT_EQ(calendar.startOfDay(nextSpring), utcDate(2025, 3, 29, 23, 0));
    // Where midnight itself is skipped, the day starts at 01:00.
    const Calendar santiago(zone("America/Santiago"));
    const Date start = santiago.startOfDay(santiago.date({2024, 9, 8, 15, 0, 0}).value());
    EXPECT_EQ(santiago.components(start).hour, 1);
    EXPECT_EQ(santiago.components(start).day, 8);
}

TEST(CalendarTest, SameDayDaysBetweenAndWeekdayDependOnTheZone) {
    const Date lateUtc = utcDate(2026, 1, 4, 23, 59);  // already Jan 5 in China
    const Date earlyUtc = utcDate(2026, 1, 5, 0, 1);
    const Calendar utc(TimeZone::utc());
    const Calendar china(TimeZone::china());
    EXPECT_FALSE(utc.isSameDay(lateUtc, earlyUtc));
    EXPECT_EQ(utc.daysBetween(lateUtc, earlyUtc), 1);
    EXPECT_EQ(utc.daysBetween(earlyUtc, lateUtc), -1);
    EXPECT_TRUE(china.isSameDay(lateUtc, earlyUtc));
    EXPECT_EQ(china.daysBetween(lateUtc, earlyUtc), 0);
    EXPECT_EQ(utc.daysBetween(utcDate(2025, 1, 1), utcDate(2026, 1, 1)), 365);
    EXPECT_EQ(utc.weekday(lateUtc), 1);    // Sunday
    EXPECT_EQ(china.weekday(lateUtc), 2);  // Monday
    const Calendar berlin(zone("Europe/Berlin"));
    EXPECT_EQ(berlin.daysBetween(berlin.date({2025, 3, 29, 0, 0, 0}).value(),
                                 berlin.date({2025, 3, 31, 0, 0, 0}).value()),
              2);
}

}  // namespace
}  // namespace foundation
