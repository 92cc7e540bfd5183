// The rules of the statistics figures, one table each.

#include "home/StatisticsData.h"

#include <gtest/gtest.h>

#include "net/NetError.h"
#include "platform/http/HttpError.h"

namespace home {
namespace {

using foundation::Json;

TEST(StatisticsData, PeriodsAreSentAsTheServerCodesThem) {
    const std::pair<long long, const char*> cases[] = {{0, "0"}, {1, "1"}, {2, "7"}, {9, "0"}};
    for (auto [flag, sent] : cases)
        EXPECT_EQ(offsetDayOf(flag), sent) << flag;
}

// 2000 gives n = 100 and one step of headroom, 2000 + 80; 2010 gives n = 101 and two, 2020 + 160.
// 37.9 must match 37 because the fraction is dropped before rounding up.
TEST(StatisticsData, TheChartRangeRoundsUpToTwentiesWithHeadroom) {
    const std::pair<double, double> cases[] = {
        {150, 240}, {37, 120}, {2000, 2080}, {2010, 2180}, {0, 0}, {37.9, 120}};
    for (auto [largest, max] : cases) {
        EXPECT_EQ(chartRange(largest).max, max) << largest;
        EXPECT_EQ(chartRange(largest).min, 0) << largest;
    }
}

TEST(StatisticsData, RatesAreWrittenAsTheScreensShowThem) {
    // fractionText multiplies by 100 before rounding to one decimal, so 0.8567 becomes 85.67 and
    // then "85.7%"; the text "0.853000" takes the same path through numberOf.
    EXPECT_EQ(fractionText(Json(0.5)), "50.0%");
    EXPECT_EQ(fractionText(Json(0.8567)), "85.7%");
    EXPECT_EQ(fractionText(Json("0.853000")), "85.3%");
    EXPECT_EQ(fractionText(Json()), "0.0%");
    EXPECT_EQ(summaryRateText(Json("0")), "0%");
    EXPECT_EQ(summaryRateText(Json("85.26")), "85.3%");
    EXPECT_EQ(summaryRateText(Json(12.0)), "12.0%");
    EXPECT_EQ(textOf(Json(12)), "12");
    EXPECT_EQ(textOf(Json("12")), "12");
    EXPECT_EQ(textOf(Json()), "");
    // Figures beyond any count read as none rather than overflowing a conversion.
    for (const Json huge : {Json(1e300), Json(-1e300), Json("1e300"), Json("-1e16")}) {
        // numberOf turns both signs, sent as number or text, into 0 from 1e15 on, and fractionText
        // inherits that. The dump names the failing value.
        EXPECT_EQ(numberOf(huge), 0) << huge.dump();
        EXPECT_EQ(fractionText(huge), "0.0%") << huge.dump();
    }
    // Still below the 1e15 limit, so it must come back unchanged; a double holds whole numbers of
    // this size exactly, hence the strict comparison.
    EXPECT_EQ(numberOf(Json(99999999999999.0)), 99999999999999.0);
}

TEST(StatisticsData, UnreadNoticesAreThoseNotMarkedRead) {
    // In the first list the text "0", the number 0 and the entry without READ_STATUS make 3. A
    // status of "2" counts as read, and a bare object is no list, so it gives 0.
    const std::pair<const char*, int> cases[] = {
        {R"([{"READ_STATUS":"0"},{"READ_STATUS":"1"},{"READ_STATUS":0},{"ID":"N"}])", 3},
        {R"([{"READ_STATUS":"2"}])", 0},
        {"[]", 0},
        {"null", 0},
        {R"({"READ_STATUS":"0"})", 0},
    };
    for (auto [list, unread] : cases)
        EXPECT_EQ(unreadNoticeCount(Json::parse(list)), unread) << list;
}

TEST(StatisticsData, TheNoticeBadgeGrowsWithItsCount) {
    const ui::Rect area{0, 100, 320, 40};  // a = 310
    // With the top edge at 100, the tops are 100 - 9 = 91 and 100 - 7.5 = 92.5. The counts sit on
    // both sides of the steps after 9 and 99; a count of 0 still gets its text and frame, merely
    // hidden.
    struct Case {
        int count;
        bool hidden;
        const char* text;
        double left, top, width, height;
        const char* picture;
    } cases[] = {{0, true, "0", 301, 91, 18, 18, "IM-Badge.png"},
                 {9, false, "9", 301, 91, 18, 18, "IM-Badge.png"},
                 {10, false, "10", 294.666667, 91, 23, 18, "IM-Badge2.png"},
                 {99, false, "99", 294.666667, 91, 23, 18, "IM-Badge2.png"},
                 {100, false, "99+", 290.5, 92.5, 26, 15, "IM-Badge3.png"},
                 {2500, false, "99+", 290.5, 92.5, 26, 15, "IM-Badge3.png"}};
    for (const Case& c : cases) {
        const NoticeBadge badge = noticeBadge(c.count, area);
        EXPECT_EQ(badge.hidden, c.hidden) << c.count;
        EXPECT_EQ(badge.text, c.text) << c.count;
        // The two-digit badge's offset is a rounded decimal fraction, so the left edge is compared
        // with a tolerance; the other figures are exact.
        EXPECT_NEAR(badge.frame.x(), c.left, 1e-5) << c.count;
        EXPECT_EQ(badge.frame.y(), c.top) << c.count;
        EXPECT_EQ(badge.frame.width(), c.width) << c.count;
        EXPECT_EQ(badge.frame.height(), c.height) << c.count;
        EXPECT_EQ(badge.picture, c.picture) << c.count;
    }
}

TEST(StatisticsData, TheSearchAddressKeepsEachFieldWhole) {
    // Unescaped, the & would start a new field and the # would end the query. A space is sent as
    // %20 rather than +, and an empty city still leaves its field in place.
    struct Case {
        const char* text;
        const char* city;
        const char* address;
    } cases[] = {
        {"A&B", "010", "http://h/voktSearch/SearchMain.do?context=A%26B&city=010"},
        {"5G 套餐", "", "http://h/voktSearch/SearchMain.do?context=5G%20%E5%A5%97%E9%A4%90&city="},
        {"a=b?c#d", "0&1", "http://h/voktSearch/SearchMain.do?context=a%3Db%3Fc%23d&city=0%261"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchPageAddress("http://h/", c.text, c.city), c.address) << c.text;
    EXPECT_EQ(searchPageAddress("http://h", "x", "1"),
              "http://h/voktSearch/SearchMain.do?context=x&city=1");
}

TEST(StatisticsData, RepliesAreReadPerKindAndFailuresNamed) {
    // Kind 0 reads the nested shape: units in result.rankRecord, totals beside them in result. The
    // id is text, so its leading zero has to survive.
    const Json solved = {{"status", "0"},
                         {"result",
                          {{"rankRecord",
                            Json::array({{{"unitName", "北京分公司"},
                                          {"unitID", "010"},
                                          {"q_num", 12},
                                          {"q_all_sol", 0.75},
                                          {"q_sol", 0.5},
                                          {"ranking", 1},
                                          {"is_subject", "N"}}})},
                           {"all_num", "57"},
                           {"all_sol", 0.8567},
                           {"endtime", "2026-12-12 18:00:00"}}}};
    auto read = readStatReply(*statKind(0), solved, foundation::Status::ok());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->units.size(), 1u);
    EXPECT_EQ(read->units[0].count, "12");
    EXPECT_EQ(read->units[0].id, "010");
    // rate2h comes from q_sol, the kind's second rate, and is stored raw, so it is formatted here.
    EXPECT_EQ(fractionText(read->units[0].rate2h), "50.0%");
    EXPECT_EQ(read->total, "57");
    EXPECT_EQ(read->rate, "85.7%");
    EXPECT_EQ(read->time, "2026-12-12 18:00:00");

    // Kind 1 reads the flat shape: result is the list and the totals sit at the top level. An
    // empty list is still a success, and the total 41.7 is cut to 41, not rounded.
    const Json sat = {{"status", "0"},
                      {"result", Json::array()},
                      {"total", 41.7},
                      {"sat", "0.5"},
                      {"end", "2026-12-12"}};
    read = readStatReply(*statKind(1), sat, foundation::Status::ok());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->units.empty());
    EXPECT_EQ(read->total, "41");
    EXPECT_EQ(read->rate, "50.0%");

    struct Failure {
        Json reply;
        foundation::Status error;
        const char* message;
    } failures[] = {
        {Json(), http::makeError(http::Error::TimedOut, "timed out"), "网络异常"},
        {{{"status", "1"}, {"desc", "no such unit"}}, foundation::Status::ok(), "no such unit"},
        {{{"status", "1"}}, foundation::Status::ok(), "服务器异常"},
        {Json(), foundation::Status::ok(), "网络异常或服务器异常"},
        // The parser's complaint and a number for words are never shown.
        {Json(), net::clientError("JSON nesting deeper than 64"), "网络异常或服务器异常"},
        {{{"status", "1"}, {"desc", 15}}, foundation::Status::ok(), "服务器异常"},
        {{{"status", 0}, {"desc", "成功"}}, foundation::Status::ok(), "网络异常或服务器异常"},
    };
    // Any kind would do, since the verdict is checked before the kind's fields are used.
    for (const Failure& f : failures) {
        auto failed = readStatReply(*statKind(2), f.reply, f.error);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.status().message(), f.message);
    }
    // 5 and -1 lie just outside the table and must give null instead of reading past it.
    EXPECT_EQ(statKind(5), nullptr);
    EXPECT_EQ(statKind(-1), nullptr);
}

}  // namespace
}  // namespace home
