// The home tab, the ring, the chart screen, the ranking and the search page drawn with the
// app's font and compared with the reference pictures in
// testdata/snapshots (UPDATE_SNAPSHOTS=1 rewrites them).

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "app/MySingleton.h"
#include "home/ColumnChartViewController.h"
#include "home/FirstViewController.h"
#include "home/TDObserver3ViewController.h"
#include "home/TDSearchViewController.h"
#include "home/testing/HomeTest.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace home {
namespace {

using foundation::Json;

// Units of a reply: fourteen branches, so the chart scrolls.
Json units(const char* countField, const char* rateField, bool twoRates,
           const std::vector<std::string>& given = {}) {
    static const char* names[] = {"北京分公司", "广州分公司", "上海分公司", "天津分公司",
                                  "重庆分公司", "南京分公司", "武汉分公司", "成都分公司",
                                  "西安分公司", "杭州分公司", "长沙分公司", "济南分公司",
                                  "沈阳分公司", "郑州分公司"};
    Json list = Json::array();
    const int count = given.empty() ? 14 : static_cast<int>(given.size());
    for (int i = 0; i < count; ++i) {
        Json unit = {{"unitName", given.empty() ? std::string(names[i]) : given[i]},
                     {"unitID", std::to_string(100 + i)},
                     {countField, 20 + (i * 37) % 90},
                     {rateField, 0.35 + ((i * 13) % 60) / 100.0},
                     {"ranking", i + 1},
                     {"is_subject", i < 3 ? "N" : "Y"}};
        if (twoRates)
            unit["q_sol"] = 0.2 + ((i * 7) % 50) / 100.0;
        list.push_back(unit);
    }
    return list;
}

Json replyOf(long long kind, const std::vector<std::string>& names = {}) {
    if (kind == 0 || kind == 4)
        return {{"status", "0"},
                {"result",
                 {{"rankRecord", units("q_num", "q_all_sol", true, names)},
                  {"all_num", 812},
                  {"all_sol", 0.8567},
                  {"endtime", "2026-12-12 18:00:00"}}}};
    const char* count = kind == 3 ? "e_num" : "q_num";
    const char* rate = kind == 1 ? "q_stat" : kind == 2 ? "q_res" : "e_sol";
    const char* own = kind == 1 ? "sat" : kind == 2 ? "response" : "solve";
    return {{"status", "0"},
            {"result", units(count, rate, false, names)},
            {"total", 812},
            {own, 0.8567},
            {"end", "2026-12-12 18:00:00"}};
}

// The chart's column texts, each turned on its slant: none reaches out of
// the band under the plot or left of the scroll area, neighbours keep apart
// across their slants, and a text is cut (with an ellipsis) only where the
// band cannot hold it. Returns which were cut.
std::vector<bool> checkColumnTexts(const GZBarChart& chart) {
    const double h = chart.bounds().height();
    const auto& labels = chart.xLabelViews();
    std::vector<bool> cut;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]->text());
        const ui::Rect f = labels[i]->frame();
        EXPECT_GE(f.minX(), -1e-9);
        EXPECT_LE(f.maxY(), h + 1e-9);
        EXPECT_GE(f.minY(), h - 40 - 1e-9);  // under the plot
        const double thick = labels[i]->bounds().height();
        if (i > 0) {
            // Parallel slants: their distance across is the centres' offset along (1, 1)/root 2.
            const ui::Point a = labels[i - 1]->center(), b = labels[i]->center();
            EXPECT_GE(((b.x - a.x) + (b.y - a.y)) / std::sqrt(2.0), thick);
        }
        cut.push_back(labels[i]->sizeThatFits({1e6, 1e6}).width > labels[i]->bounds().width() + 0.5);
    }
    return cut;
}

class HomeSnapshots : public testing::HomeTest {
  protected:
    HomeSnapshots() : font_(render::PangoTextMeasurer::create().value()) {
        ui.clock().setWallTime(foundation::Clock::WallTime(std::chrono::seconds(1797062400)));
    }

    ::testing::AssertionResult matches(const std::string& name) {
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }
    std::shared_ptr<FirstViewController> openHome() {
        HomeRoutes routes;
        routes.unreadNotices = [] { return 3; };
        routes.unreadMessages = [] { return 12; };
        auto screen = std::make_shared<FirstViewController>(context(), routes);
        nav = std::make_shared<ui::NavigationController>(screen);
        window = ui.showWindow(nav);
        ui.advance(0);
        server->answer(0, {{"status", "0"},
                           {"list", Json::array({{{"ID", "N1"}, {"TITLE", "系统升级通知"}},
                                                 {{"ID", "N2"}, {"TITLE", "专家值班表"}}})}});
        return screen;
    }
    void answerLastWith(const Json& reply) { server->answer(server->requests.size() - 1, reply); }

    ui::ScopedTextMeasurer font_;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(HomeSnapshots, HomeForAPlainUser) {
    openHome();
    ui.advance(0.5);
    EXPECT_TRUE(matches("home_plain_user"));
}

TEST_F(HomeSnapshots, TheLauncherWhileRevealed) {
    auto screen = openHome();
    screen->animationView()->showAnimation();
    ui.advance(0.75);  // the marker halfway round, the top item fading in
    EXPECT_TRUE(matches("home_launcher_revealing"));
    ui.advance(1);
    EXPECT_TRUE(matches("home_launcher_revealed"));
}

TEST_F(HomeSnapshots, HomeForAnAdministratorWithTheRing) {
    env.app().setExpertUserRoleIsAdmin(std::string("1"));
    openHome();
    answerLastWith({{"status", "0"},
                    {"result",
                     {{"Q_TOTAL", 812},
                      {"SP_TOTAL", 37},
                      {"FE_TOTAL", 64},
                      {"Q_SOLUTION", "85.67"},
                      {"Q_SAT", "78.2"},
                      {"Q_2H_SOLUTION", "61.5"},
                      {"Q_5M_RES", "92.4"},
                      {"FE_SOLUTION", "70"},
                      {"SP_SOLUTION", "0"}}}});
    ui.advance(3);
    EXPECT_TRUE(matches("home_admin_ring"));
}

TEST_F(HomeSnapshots, TheChartScreenForEachKind) {
    const char* titles[] = {"解决率", "满意率", "服务台5分钟响应率", "找专家解决率", "解决率"};
    for (long long kind = 0; kind <= 4; ++kind) {
        auto chart = std::make_shared<ColumnChartViewController>(context());
        chart->dataStyle = kind;
        chart->titleString = titles[kind];
        chart->qTotal = "812";
        chart->qPercent = "85.7%";
        nav = std::make_shared<ui::NavigationController>(chart);
        window = ui.showWindow(nav);
        ui.advance(0);
        answerLastWith(replyOf(kind));
        ui.advance(14 * 0.3 + 3.5);  // the line, the percent texts, the bar values
        EXPECT_TRUE(matches("chart_kind_" + std::to_string(kind))) << kind;
        // Every branch's name shows whole, except the first column's, which
        // has the least room before it: it keeps three characters and the
        // ellipsis.
        const auto* bars = chart->chartBarView()->barChart();
        const auto cut = checkColumnTexts(*bars);
        EXPECT_EQ(std::count(cut.begin() + 1, cut.end(), true), 0) << kind;
        EXPECT_GE(bars->xLabelViews()[0]->bounds().width(), 3 * 9 + 6) << kind;
    }
}

// Names from one character to many: a name the band under the plot holds
// shows whole, a longer one ends in an ellipsis, and none leaves the band
// or meets its neighbour, in a chart that fits its columns and in one that
// scrolls.
TEST_F(HomeSnapshots, TheChartsColumnTextsKeepToTheirBand) {
    const std::vector<std::string> names = {"京", "广州", "上海分", "天津分公", "重庆分公司",
                                            "内蒙古分公司", "新疆生产建设兵团分公司", "Hangzhou Branch"};
    for (std::size_t count : {names.size(), std::size_t(3)}) {
        SCOPED_TRACE(count);
        std::vector<std::string> shown(names.begin(), names.begin() + static_cast<long>(count));
        if (count == 3)
            shown = {names[6], names[4], names[7]};  // wide columns, the longest first
        auto chart = std::make_shared<ColumnChartViewController>(context());
        chart->dataStyle = 1;
        nav = std::make_shared<ui::NavigationController>(chart);
        window = ui.showWindow(nav);
        ui.advance(0);
        answerLastWith(replyOf(1, shown));
        ui.advance(0.5);
        auto* bars = chart->chartBarView()->barChart();
        ASSERT_EQ(bars->xLabelViews().size(), count);
        const auto cut = checkColumnTexts(*bars);
        if (count == names.size()) {
            // Up to five characters show whole; the two longest are cut.
            EXPECT_EQ(cut, (std::vector<bool>{false, false, false, false, false, true, true, true}));
        } else {
            EXPECT_EQ(cut, (std::vector<bool>{true, false, true}));
        }
    }
}

TEST_F(HomeSnapshots, TheRanking) {
    auto ranking = std::make_shared<TDObserver3ViewController>(context());
    ranking->dataStyle = 0;
    ranking->setTitle("北京分公司");
    ranking->deptId = "010";
    ranking->qTotal = "57";
    ranking->qPercent = "85.7%";
    ranking->qUpdatetime = "2026年12月12日 00:00:00";
    nav = std::make_shared<ui::NavigationController>(ranking);
    window = ui.showWindow(nav);
    ui.advance(0);
    answerLastWith(replyOf(0));
    ui.advance(0.5);
    EXPECT_TRUE(matches("ranking"));
}

TEST_F(HomeSnapshots, TheSearchPage) {
    const std::string url =
        "http://biz.example/voktSearch/SearchMain.do?context=A%26B%205G&city=010";
    auto page = std::make_shared<TDSearchViewController>(
        url, "0", [](const std::string&, auto done) {
            done(std::string("<html><head><title>搜索</title></head><body><h1>搜索结果</h1>"
                             "<p>A&amp;B 5G</p><p>010</p><p>没有找到相关内容。</p>"
                             "<p><a href=\"/voktSearch/more.do\">更多结果</a></p></body></html>"));
        });
    nav = std::make_shared<ui::NavigationController>(page);
    window = ui.showWindow(nav);
    ui.advance(0.5);
    EXPECT_TRUE(matches("search_page"));
}

TEST_F(HomeSnapshots, TheOrderPage) {
    auto page = std::make_shared<TDSearchViewController>(
        "http://biz.example/voktBusiness/do/common/login", "1");
    page->setOfferQuestionId("BO1");
    page->setOrderPageUrl("http://biz.example/voktBusiness/demo/pub-page/public.jsp?order_id=BO1");
    page->setSignInForm({{"phone", "13800000001"}, {"password", "123456"}});
    page->setFetcher([](const WebRequest& request, auto done) {
        if (!request.form.empty()) {
            done(WebReply{R"({"status":"0","desc":"登录成功"})", {"VKBIZSESSION=s1; Path=/"}});
            return;
        }
        done(WebReply{"<html><head><title>商机单 SJD20261201001</title></head><body>"
                      "<h1>SJD20261201001</h1><p>项目圈：智慧园区</p><p>圈主：王芳 13800000002</p>"
                      "<p>园区三号楼机房需新增两台汇聚交换机，请项目圈评估割接方案并报价。</p>"
                      "<p><a href=\"http://elsewhere.example/\">外部链接</a></p></body></html>",
                      {}});
    });
    nav = std::make_shared<ui::NavigationController>(page);
    window = ui.showWindow(nav);
    ui.advance(0.5);
    EXPECT_TRUE(matches("order_page"));
}

}  // namespace
}  // namespace home
