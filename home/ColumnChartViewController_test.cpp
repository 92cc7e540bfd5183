// The chart screen over a scripted server: what each switch asks for, what
// a reply draws, stale replies, layout passes, bar taps and the steps that
// run after the chart is gone.

#include "home/ColumnChartViewController.h"

#include <gtest/gtest.h>

#include "home/TDObserver3ViewController.h"
#include "home/testing/HomeTest.h"
#include "platform/ui/NavigationController.h"

namespace home {
namespace {

using foundation::Json;

// A reply of kind 1 with units of the given counts and rates.
Json satReply(const std::vector<std::pair<int, double>>& units) {
    // Unit i is named "单位i" with the ID "Ui". Even units carry "N" and can open a ranking, odd
    // ones "Y" and cannot.
    Json list = Json::array();
    int i = 0;
    for (auto [count, rate] : units) {
        list.push_back({{"unitName", "单位" + std::to_string(i)},
                        {"unitID", "U" + std::to_string(i)},
                        {"q_num", count},
                        {"q_stat", rate},
                        {"ranking", i + 1},
                        {"is_subject", i % 2 == 0 ? "N" : "Y"}});
        ++i;
    }
    // The overall figures are fixed and differ from those open() sets, so a test can tell whether
    // the reply or the opener supplied a text.
    return {{"status", "0"}, {"result", list}, {"total", 99}, {"sat", 0.5}, {"end", "E"}};
}

class ChartScreen : public testing::HomeTest {
  protected:
    void open(long long kind) {
        screen = std::make_shared<ColumnChartViewController>(context());
        // The fields are filled before the window is shown, because viewDidLoad reads them.
        screen->dataStyle = kind;
        screen->titleString = "满意率";
        screen->qTotal = "12";
        screen->qPercent = "85.3%";
        nav = std::make_shared<ui::NavigationController>(screen);
        window = ui.showWindow(nav);
        ui.advance(0);
    }

    std::shared_ptr<ColumnChartViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ChartScreen, BeforeTheFirstReplyTheOpenersFiguresAndAnEmptyAxisShow) {
    open(1);
    ASSERT_EQ(server->requests.size(), 1u);
    EXPECT_EQ(server->requests[0].what, "watcherqsat");
    EXPECT_EQ(server->requests[0].offsetDay, "0");
    EXPECT_TRUE(server->requests[0].options.is_null());  // the chart never sends selectedUnit
    EXPECT_EQ(screen->qTotalLabel()->text(), "当前累计12单");
    EXPECT_EQ(screen->qPercentLabel()->text(), "85.3%");
    // Only the ending is checked, since the date depends on the clock.
    EXPECT_TRUE(screen->qUpdateTimeLabel()->text().ends_with("日 00:00:00"));
    auto* bars = screen->chartBarView()->barChart();
    EXPECT_TRUE(bars->bars().empty());
    // No reply has come, so the axis still rests on the initial maxDataValue of 150.
    EXPECT_EQ(bars->yValueMax(), 240);
}

TEST_F(ChartScreen, EachSwitchAsksForItsKindAndPeriod) {
    // The order of the steps matters: each tap changes one choice and must keep the other. 7 days
    // chosen in the second step still gives "1" after both kind changes. The offsets "0", "1" and
    // "7" belong to 3, 7 and 30 days.
    open(0);
    struct Step {
        void (ColumnChartViewController::*tap)();
        const char* method;
        const char* offsetDay;
    } steps[] = {{&ColumnChartViewController::tap30DayAction, "watcherqsol", "7"},
                 {&ColumnChartViewController::tap7DayAction, "watcherqsol", "1"},
                 {&ColumnChartViewController::tagSatisfiedAction, "watcherqsat", "1"},
                 {&ColumnChartViewController::tapResponseAction, "watcherqres", "1"},
                 {&ColumnChartViewController::tap3DayAction, "watcherqres", "0"},
                 {&ColumnChartViewController::tapResolvedAction, "watcherqsol", "0"}};
    for (const Step& s : steps) {
        (screen.get()->*s.tap)();
        EXPECT_EQ(server->requests.back().what, s.method);
        EXPECT_EQ(server->requests.back().offsetDay, s.offsetDay);
    }
    // The last tap chose kind 0, whose title has replaced the "满意率" set by open().
    EXPECT_EQ(screen->title(), "解决率");
}

TEST_F(ChartScreen, AReplyDrawsBarsTheRangeAndTheRateTexts) {
    open(1);
    // Covers a largest value that is not round, a count of 0 and a full rate of 1.0.
    server->answer(0, satReply({{37, 0.75}, {0, 0.2}, {12, 1.0}}));
    EXPECT_EQ(screen->qTotalLabel()->text(), "当前累计99单");
    // From the reply's overall 0.5, not from any unit's rate.
    EXPECT_EQ(screen->qPercentLabel()->text(), "50.0%");
    EXPECT_EQ(screen->qUpdateTimeLabel()->text(), "数据截止到:E");
    EXPECT_EQ(screen->dataPercentArr(), (std::vector<std::string>{"0.750000", "0.200000",
                                                                   "1.000000"}));
    auto* chart = screen->chartBarView()->barChart();
    EXPECT_EQ(chart->yValueMax(), 120);  // largest 37
    std::vector<std::string> yTexts;
    for (const auto& l : chart->yLabels())
        yTexts.push_back(l->text());
    EXPECT_EQ(yTexts, (std::vector<std::string>{"0", "30", "60", "90", "120"}));
    const auto bars = chart->bars();
    ASSERT_EQ(bars.size(), 3u);
    // A bar's grade is its count as a share of the axis top, here about 0.308, not of the largest
    // count.
    EXPECT_NEAR(bars[0]->grade(), 37.0 / 120, 1e-6);
    EXPECT_EQ(bars[1]->chartLine(), nullptr);  // a count of 0 draws no fill
    ui.advance(0.9 + 0.1);                     // the line takes 0.3 s a point
    EXPECT_EQ(chart->percentTexts(), (std::vector<std::string>{"75.0%", "20.0%", "100.0%"}));
}

TEST_F(ChartScreen, ASlowReplyToAnEarlierChoiceIsDropped) {
    open(1);
    screen->tap30DayAction();
    // Request 0 was sent on opening and request 1 by the tap, so answering 1 first makes 0 the
    // outdated one.
    server->answer(1, satReply({{5, 0.5}}));          // the newer choice answers first
    server->answer(0, satReply({{50, 0.5}, {7, 1}}));  // then the older one, late
    // Had the late reply been taken, this would hold "50" and "7". It is dropped quietly, without
    // a hint.
    EXPECT_EQ(screen->dataNumArr(), std::vector<std::string>{"5"});
    EXPECT_TRUE(hints.empty());
}

TEST_F(ChartScreen, FailuresShowAHintAndKeepTheChart) {
    open(1);
    server->answer(0, satReply({{5, 0.5}}));
    screen->tap7DayAction();
    // Any status other than the "0" of satReply would do here; the figures of the first reply must
    // survive.
    server->answer(1, {{"status", "1"}});
    EXPECT_EQ(hints, std::vector<std::string>{"服务器异常"});
    EXPECT_EQ(screen->dataNumArr(), std::vector<std::string>{"5"});
}

TEST_F(ChartScreen, ALayoutPassOfTheSameSizeRebuildsNothing) {
    open(1);
    server->answer(0, satReply({{5, 0.5}}));
    // Taken after the reply, because opening and answering have both built charts already.
    const int builds = screen->chartBuilds();
    GZChart* chart = screen->chartBarView();
    // Calls the handler directly first, then through a real layout pass; neither may replace the
    // chart.
    screen->viewWillLayoutSubviews();
    screen->view()->setNeedsLayout();
    screen->view()->layoutIfNeeded();
    EXPECT_EQ(screen->chartBuilds(), builds);
    EXPECT_EQ(screen->chartBarView(), chart);
    // A new size does.
    ui::Rect frame = screen->mainChartView()->frame();
    frame.size.height -= 40;
    screen->mainChartView()->setFrame(frame);
    // The handler compares the new size with the one last built for, so exactly one more build
    // follows.
    screen->viewWillLayoutSubviews();
    EXPECT_EQ(screen->chartBuilds(), builds + 1);
}

TEST_F(ChartScreen, DelayedStepsOfARemovedChartDrawNothing) {
    open(1);
    server->answer(0, satReply({{5, 0.5}, {9, 0.25}}));
    // A weak pointer, so that the test itself does not keep the old chart alive.
    std::weak_ptr<ui::View> old = screen->chartBarView()->shared_from_this();
    auto* oldBars = screen->chartBarView()->barChart();
    screen->tap7DayAction();
    server->answer(1, satReply({{3, 0.5}}));  // replaces the chart at once
    // Long enough for the steps of both charts: at 0.3 s a point, the old line of two points needs
    // 0.6 s and the new one 0.3 s.
    ui.advance(3);
    EXPECT_TRUE(old.expired());  // nothing kept the removed chart alive
    (void)oldBars;
    // One text from the new reply alone; a step left over from the old chart would have added to
    // it or changed it.
    EXPECT_EQ(screen->chartBarView()->barChart()->percentTexts(),
              std::vector<std::string>{"50.0%"});
}

TEST_F(ChartScreen, ABarOpensTheRankingOnlyForUnitsWithSubUnits) {
    open(1);
    server->answer(0, satReply({{5, 0.8567}, {9, 0.25}}));
    auto* chart = screen->chartBarView()->barChart();
    const auto bars = chart->bars();
    // Unit 1 has no sub-units: nothing opens.
    EXPECT_TRUE(chart->tapAt({bars[1]->frame().x() + 2, bars[1]->frame().maxY() - 2}));
    // Leaves time for a push to finish, so that a wrongly opened ranking would be counted.
    ui.advance(0.5);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // Unit 0 does: its ranking, with the chart's period, kind and figures.
    EXPECT_TRUE(chart->tapAt({bars[0]->frame().x() + 2, bars[0]->frame().y() + 2}));
    ui.advance(0.5);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto ranking = std::dynamic_pointer_cast<TDObserver3ViewController>(nav->viewControllers()[1]);
    ASSERT_TRUE(ranking);
    EXPECT_EQ(ranking->title(), "单位0");
    EXPECT_EQ(ranking->deptId, "U0");
    // The unit's own count, not the overall 99.
    EXPECT_EQ(ranking->qTotal, "5");
    // 0.8567 is stored as "0.856700" and rounded to one decimal as a percentage.
    EXPECT_EQ(ranking->qPercent, "85.7%");
    EXPECT_EQ(ranking->qUpdatetime, screen->qUpdatetime);
    // The last request now comes from the ranking, which names the tapped unit, unlike the chart's
    // own requests.
    EXPECT_EQ(server->requests.back().options, (Json{{"selectedUnit", "U0"}}));
}

TEST_F(ChartScreen, TheResponseKindNeverDrillsDown) {
    open(2);
    Json reply = satReply({{5, 0.5}});
    // Kind 2 reads its rate from "q_res", which satReply does not write.
    reply["result"][0]["q_res"] = 0.5;
    server->answer(0, reply);
    // Unit 0 carries "N", so the kind alone keeps the ranking shut. Index 7 then lies past the
    // single unit and must be ignored.
    screen->NoticeWithSelectBarChart(0);
    screen->NoticeWithSelectBarChart(7);
    ui.advance(0.5);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace home
