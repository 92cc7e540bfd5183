// The statistics server over the seed's directory: the unit levels the chart
// and the ranking read, the counts and fractions of each method, and the
// notices with their read state.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/foundation/Clock.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/Statistics.h"

namespace devserver {
namespace {

using foundation::Json;

constexpr const char* kAdmin = "13800000001";

class StatisticsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Config config;
        config.stateDir = state.path();
        config.seedDir = std::filesystem::path(APP_SOURCE_DIR) / "tools/devserver/seed";
        context = std::make_unique<ServerContext>(config);
        Json seed = Json::parse(std::ifstream(config.seedDir / "accounts.json"));
        context->accounts.replace(Accounts::fromJson(seed).value());
        ASSERT_TRUE(context->directory.load((config.seedDir / "directory").string(),
                                            ServerContext::nowSeconds()));
        addStatisticsRestMethods(rest, *context);
    }

    Json call(const std::string& service, const std::string& method, Json body,
              const std::string& phone = kAdmin) {
        body["phone_no"] = phone;
        body["phone"] = phone;
        body["token"] = context->tokens.issue(phone).value();
        return rest.dispatch(service, method, body.dump(), context->tokens, context->jsonLimits())
            .reply;
    }

    foundation::ScopedVirtualClock clock;
    foundation::testing::TemporaryDirectory state;
    std::unique_ptr<ServerContext> context;
    RestTable rest;
};

std::vector<std::string> namesOf(const Json& units) {
    std::vector<std::string> names;
    for (const Json& unit : units)
        names.push_back(unit.value("unitName", ""));
    return names;
}

TEST_F(StatisticsTest, TheUnitsAreTheDirectorysDepartmentsThreeLevelsDeep) {
    // Top level: every branch, more than a chart's twelve columns.
    const Json top = call("addrbookservice", "watcherqsat", {{"offsetday", "0"}});
    ASSERT_EQ(top["status"], "0");
    ASSERT_GT(top["result"].size(), 13u);
    // Drilling: 北京分公司 → 产品部 → its groups, whose own units end the tree.
    auto unitNamed = [](const Json& list, const std::string& name) {
        for (const Json& unit : list)
            if (unit["unitName"] == name)
                return unit;
        return Json();
    };
    const Json beijing = unitNamed(top["result"], "北京分公司");
    ASSERT_TRUE(beijing.is_object());
    EXPECT_EQ(beijing["is_subject"], "N");
    const Json second = call("addrbookservice", "watcherqsat",
                             {{"offsetday", "0"}, {"selectedUnit", beijing["unitID"]}});
    const Json product = unitNamed(second["result"], "产品部");
    ASSERT_TRUE(product.is_object());
    EXPECT_EQ(product["is_subject"], "N");
    EXPECT_EQ(unitNamed(second["result"], "市场部")["is_subject"], "Y");
    const Json third = call("addrbookservice", "watcherqsat",
                            {{"offsetday", "0"}, {"selectedUnit", product["unitID"]}});
    auto names = namesOf(third["result"]);  // in rank order
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"产品一组", "产品三组", "产品二组"}));
    EXPECT_EQ(third["result"][0]["is_subject"], "Y");
    // A unit's own total is what its sub-units add up to.
    int sum = 0;
    for (const Json& unit : third["result"])
        sum += unit["q_num"].get<int>();
    EXPECT_EQ(third["total"], sum);
    EXPECT_EQ(product["q_num"], sum);
}

TEST_F(StatisticsTest, EachMethodAnswersItsCountsAndFractions) {
    struct Case {
        const char* method;
        const char* count;
        const char* rate;
        const char* ownRate;
    } cases[] = {{"watcherqsat", "q_num", "q_stat", "sat"},
                 {"watcherqres", "q_num", "q_res", "response"},
                 {"watcheresol", "e_num", "e_sol", "solve"}};
    for (const Case& c : cases) {
        const Json reply = call("addrbookservice", c.method, {{"offsetday", "7"}});
        ASSERT_EQ(reply["status"], "0") << c.method;
        ASSERT_TRUE(reply["result"].is_array()) << c.method;
        int ranking = 0;
        for (const Json& unit : reply["result"]) {
            EXPECT_EQ(unit["ranking"], ++ranking) << c.method;
            const double rate = unit[c.rate].get<double>();
            EXPECT_GE(rate, 0.0) << c.method;
            EXPECT_LE(rate, 1.0) << c.method;
            EXPECT_TRUE(unit[c.count].is_number_integer()) << c.method;
        }
        EXPECT_TRUE(reply["total"].is_number_integer()) << c.method;
        EXPECT_GT(reply["total"].get<int>(), 0) << c.method;
        EXPECT_LE(reply[c.ownRate].get<double>(), 1.0) << c.method;
        EXPECT_EQ(reply["end"].get<std::string>().size(), 19u) << c.method;
    }
    const Json solved = call("addrbookservice", "watcherqsol", {{"offsetday", "1"}});
    ASSERT_EQ(solved["status"], "0");
    const Json& result = solved["result"];
    EXPECT_GT(result["rankRecord"].size(), 13u);
    EXPECT_TRUE(result["all_num"].is_number_integer());
    EXPECT_LE(result["all_sol"].get<double>(), 1.0);
    EXPECT_EQ(result["endtime"].get<std::string>().size(), 19u);
    for (const Json& unit : result["rankRecord"])
        EXPECT_LE(unit["q_sol"].get<double>(), unit["q_all_sol"].get<double>() + 1e-9);
}

TEST_F(StatisticsTest, LongerPeriodsCountMoreAndBadArgumentsAreRefused) {
    auto total = [this](const char* offsetday) {
        return call("addrbookservice", "watcherqsat", {{"offsetday", offsetday}})["total"].get<int>();
    };
    EXPECT_LE(total("0"), total("1"));
    EXPECT_LT(total("1"), total("7"));
    EXPECT_EQ(call("addrbookservice", "watcherqsat", {{"offsetday", "30"}})["status"], "1");
    EXPECT_EQ(call("addrbookservice", "watcherqsol",
                   {{"offsetday", "0"}, {"selectedUnit", "nope"}})["status"],
              "1");
    // The same directory and day give the same figures.
    EXPECT_EQ(call("addrbookservice", "watcheresol", {{"offsetday", "7"}}),
              call("addrbookservice", "watcheresol", {{"offsetday", "7"}}));
}

TEST_F(StatisticsTest, TheSummaryGivesPercents) {
    const Json reply = call("addrbookservice", "watcherfq", {{"offsetday", "0"}});
    ASSERT_EQ(reply["status"], "0");
    const Json& r = reply["result"];
    for (const char* rate : {"Q_SOLUTION", "Q_SAT", "Q_2H_SOLUTION", "Q_5M_RES", "FE_SOLUTION"}) {
        const double value = std::stod(r[rate].get<std::string>());
        EXPECT_GE(value, 0.0) << rate;
        EXPECT_LE(value, 100.0) << rate;
    }
    EXPECT_GT(r["Q_TOTAL"].get<int>(), 0);
}

TEST_F(StatisticsTest, NoticesCarryTheirReadStatus) {
    auto unread = [this] {
        return call("questionservice", "shownoticeandrole", {{"read_status", "0"}})["list"];
    };
    ASSERT_EQ(unread().size(), 3u);
    EXPECT_EQ(unread()[0]["READ_STATUS"], "0");
    ASSERT_EQ(call("questionservice", "insertreadrecode", {{"read_id", "N2"}})["status"], "0");
    EXPECT_EQ(unread().size(), 2u);
    const Json all = call("questionservice", "shownoticeandrole", {{"read_status", "1"}})["list"];
    ASSERT_EQ(all.size(), 3u);
    for (const Json& notice : all)
        EXPECT_EQ(notice["READ_STATUS"], notice["ID"] == "N2" ? "1" : "0");
    // Read by one user only.
    EXPECT_EQ(call("questionservice", "shownoticeandrole", {{"read_status", "0"}}, "13800000002")
                  ["list"]
                      .size(),
              3u);
}

// The older announcement list asks by index range and reads its rows under
// `announceList`.
TEST_F(StatisticsTest, TheOlderListGetsAnnouncementsByRange) {
    const Json reply =
        call("questionservice", "shownoticeandrole", {{"start_index", "0"}, {"end_index", "1"}});
    ASSERT_EQ(reply["status"], "0") << reply.dump();
    const Json& list = reply["announceList"];
    ASSERT_EQ(list.size(), 2u);
    const Json all = call("questionservice", "shownoticeandrole", {{"read_status", "1"}})["list"];
    EXPECT_EQ(list[0]["ID"], all[0]["ID"]);
    EXPECT_EQ(list[0]["announce_date"], all[0]["PUBLISH_TIME"]);
    EXPECT_EQ(list[0]["announce_desc"], all[0]["CONTENT"]);
    EXPECT_TRUE(list[0]["announce_images"].is_array());
    for (const Json& bad : {Json{{"start_index", "2"}, {"end_index", "1"}},
                            Json{{"start_index", "x"}, {"end_index", "1"}}})
        EXPECT_EQ(call("questionservice", "shownoticeandrole", bad)["status"], "1") << bad.dump();
}

// The detail answers what the detail screen shows and is the reader's read
// record; a second showing or a read record on top counts no second reader.
TEST_F(StatisticsTest, ShowingANoticeRecordsOneReadAndAnswersItsDetail) {
    const Json detail = call("questionservice", "shownoticemessage", {{"id", "N1"}});
    ASSERT_EQ(detail["status"], "0");
    EXPECT_EQ(detail["TITLE"], "系统升级通知");
    EXPECT_EQ(detail["CONTENT"], "本周六凌晨系统升级。");
    EXPECT_EQ(detail["PUBLISH_TIME"], "2026-01-02 09:00:00");
    EXPECT_EQ(detail["G_NAME"], "信息技术部");
    EXPECT_EQ(detail["P_NAME"], "系统管理员");
    EXPECT_TRUE(detail["PIC_URL"].is_array());
    EXPECT_EQ(detail["READ_COUNT"], "1");
    EXPECT_EQ(detail["total"], std::to_string(context->accounts.snapshot()->all().size()));
    call("questionservice", "shownoticemessage", {{"id", "N1"}});
    call("questionservice", "insertreadrecode", {{"read_id", "N1"}});
    EXPECT_EQ(call("questionservice", "shownoticemessage", {{"id", "N1"}})["READ_COUNT"], "1");
    EXPECT_EQ(call("questionservice", "shownoticemessage", {{"id", "N1"}}, "13800000002")
                  ["READ_COUNT"],
              "2");
    const Json unread =
        call("questionservice", "shownoticeandrole", {{"read_status", "0"}})["list"];
    ASSERT_EQ(unread.size(), 2u);
    EXPECT_EQ(unread[0]["NOTICE_CONTENT"], unread[0]["CONTENT"]);
    EXPECT_EQ(call("questionservice", "shownoticemessage", {{"id", "N9"}})["status"], "1");
}

}  // namespace
}  // namespace devserver

namespace devserver {
namespace {

// The phone opens the notice by the part of `msg` before its first "###" and
// shows the part after its last: the id first, the title last.
TEST(PublishedNoticeMessage, CarriesTheIdBeforeTheTitle) {
    const std::string body = publishedNoticeMessage("P1a2b3c", "机房割接通知|||今晚");
    const auto msg = body.find("|||msg=");
    ASSERT_NE(msg, std::string::npos) << body;
    const std::string value = body.substr(msg + 7, body.find("|||", msg + 7) - msg - 7);
    EXPECT_EQ(value.substr(0, value.find("###")), "P1a2b3c");
    EXPECT_EQ(value.substr(value.rfind("###") + 3), "机房割接通知| |今晚");
    EXPECT_NE(body.find("|||type=1005|||subtype=4|||"), std::string::npos);
    EXPECT_NE(body.find("|||noticeid=P1a2b3c"), std::string::npos);
}

}  // namespace
}  // namespace devserver
