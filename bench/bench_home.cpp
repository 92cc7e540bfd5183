// The statistics screens' speed, each against a bare baseline in the same
// run; `ratio` = baseline time / app time (1.0: as fast as the baseline).
//
// - BM_BuildChart500: the chart screen rebuilding its two charts for 500
//   units (bars, texts, grid, line, markers) against 500 plain views with one
//   label each.
// - BM_LayoutPassSameSize: a layout pass of that chart screen that keeps the
//   chart area's size, against placing the two markers alone (what such a
//   pass has to do).
// - BM_RankingScrollFrame: one frame of scrolling the ranking of 2,000 units
//   (layout of the visible rows and drawing the window), with the frame's
//   time in ms; the baseline lays out and draws the same window unscrolled.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/AppTestEnvironment.h"
#include "home/ColumnChartViewController.h"
#include "home/TDObserver3ViewController.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "bench/Smoke.h"

namespace {

using Clock = std::chrono::steady_clock;
using foundation::Json;

// Seconds as a double, the unit SetIterationTime takes, so one value can go both to the library
// and into a benchmark's own sum.
double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Answers every statistic at once with `units` units.
class InstantServer : public home::HomeServer {
  public:
    // The whole reply is built once here, so no request has to put the list together inside a
    // timed span.
    explicit InstantServer(int units) {
        Json list = Json::array();
        // The figures vary with the index so that neighbouring units differ, and they repeat from
        // run to run: unit 37 gets q_num 10 + 1369 % 300 = 179. q_num stays within 10 to 309,
        // q_all_sol within 0.3 to 0.99 and q_sol within 0.2 to 0.69.
        for (int i = 0; i < units; ++i)
            list.push_back({{"unitName", "单位" + std::to_string(i)},
                            {"unitID", std::to_string(i)},
                            {"q_num", 10 + (i * 37) % 300},
                            {"q_all_sol", 0.3 + (i % 70) / 100.0},
                            {"q_sol", 0.2 + (i % 50) / 100.0},
                            {"ranking", i + 1},
                            {"is_subject", "N"}});
        reply_ = {{"status", "0"},
                  {"result",
                   {{"rankRecord", list}, {"all_num", 9999}, {"all_sol", 0.8}, {"endtime", "E"}}}};
    }
    // The requests with an empty body drop their callback, so code that waits for one of them gets
    // no answer; only observerUnits replies.
    void noticeList(const std::string&, const std::string&, Callback) override {}
    void observerTotal(const std::string&, const std::string&, Callback) override {}
    bool observerUnits(int, const std::string&, const std::string&, const Json&,
                       Callback callback) override {
        // The callback runs before this call returns, so a caller handles the reply while still
        // inside its own request, and no queue or waiting time enters the measurement.
        callback(reply_, foundation::Status::ok());
        return true;
    }
    void syncDirectory(bool, bool) override {}

  private:
    Json reply_;
};

// Must outlive every controller made from its context, so each benchmark declares it first and its
// other locals are destroyed before it.
struct World {
    AppTestEnvironment env;
    ui::testing::UiTestEnvironment ui{ui::Size{375, 667}};
    foundation::NotificationCenter center;
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};

    // Makes a new server on each call but passes plain pointers to this World's app and center,
    // which the context does not own.
    home::HomeContext context(int units) {
        home::HomeContext c;
        c.app = &env.app();
        c.server = std::make_shared<InstantServer>(units);
        c.center = &center;
        c.hint = [](const std::string&) {};
        return c;
    }
};

// Each iteration times the app's rebuild and the bare views one after the other, so a slow stretch
// of the machine weighs on both sums. Only the app's span is reported as the iteration's time; the
// baseline shows up in `ratio` alone: 2 ms bare against 4 ms in the app gives 0.5.
void BM_BuildChart500(benchmark::State& state) {
    World w;
    auto chart = std::make_shared<home::ColumnChartViewController>(w.context(500));
    auto nav = std::make_shared<ui::NavigationController>(chart);
    auto window = w.ui.showWindow(nav);
    // Lays the screen out once before the loop, so the first timed refresh does not pay for it.
    window->layoutIfNeeded();
    double app = 0;
    double bare = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        chart->refreshNewData();
        const double seconds = since(start);
        state.SetIterationTime(seconds);
        app += seconds;

        start = Clock::now();
        // Made inside the span but destroyed at the end of the loop body, after `bare` has been
        // summed, so taking the views down is not part of the baseline.
        auto host = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 500});
        for (int i = 0; i < 500; ++i) {
            auto v = std::make_shared<ui::View>(ui::Rect{i * 30.0, 20, 24, 400});
            auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 24, 10});
            label->setText(std::to_string(i));
            v->addSubview(label);
            host->addSubview(v);
        }
        bare += since(start);
        benchmark::DoNotOptimize(host);
        // Comes after both spans, so whatever it runs is charged to neither side.
        w.ui.advance(0);
    }
    state.counters["units"] = static_cast<double>(chart->dataInfoArr().size());
    state.counters["ratio"] = bare / app;
    window.reset();
    w.ui.advance(200);  // the delayed chart steps find their charts gone
}
// With manual time the library would repeat until the app spans alone filled its minimum time,
// leaving the baseline's share uncounted; the fixed count bounds the run.
BENCHMARK(BM_BuildChart500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(20));

void BM_LayoutPassSameSize(benchmark::State& state) {
    World w;
    auto chart = std::make_shared<home::ColumnChartViewController>(w.context(500));
    auto nav = std::make_shared<ui::NavigationController>(chart);
    auto window = w.ui.showWindow(nav);
    window->layoutIfNeeded();
    // Taken after the first layout, so that `rebuilds` counts only charts built during the loop; 0
    // means that no pass rebuilt them.
    const int builds = chart->chartBuilds();
    auto marker = std::make_shared<ui::View>(ui::Rect{0, 37, 10, 2});
    auto under = std::make_shared<ui::View>(ui::Rect{125, 0, 125, 36});
    double app = 0;
    double bare = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // Called directly rather than through the window, so the pass runs even when nothing is
        // marked as needing layout.
        chart->viewWillLayoutSubviews();
        const double seconds = since(start);
        state.SetIterationTime(seconds);
        app += seconds;
        start = Clock::now();
        // One view stands in for both markers. Its x goes to 125 and then 126, and back to 125 in
        // the next iteration, so each setFrame receives a frame different from the current one.
        for (int i = 0; i < 2; ++i) {
            ui::Rect f = marker->frame();
            f.origin.x = under->frame().x() + i;
            f.size.width = under->frame().width();
            marker->setFrame(f);
        }
        bare += since(start);
    }
    state.counters["rebuilds"] = chart->chartBuilds() - builds;
    state.counters["ratio"] = bare / app;
    window.reset();
    w.ui.advance(200);
}
BENCHMARK(BM_LayoutPassSameSize)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(bench::iterations(2000));

void BM_RankingScrollFrame(benchmark::State& state) {
    World w;
    auto ranking = std::make_shared<home::TDObserver3ViewController>(w.context(2000));
    ranking->dataStyle = 0;
    auto nav = std::make_shared<ui::NavigationController>(ranking);
    auto window = w.ui.showWindow(nav);
    window->layoutIfNeeded();
    ui::TableView& table = *ranking->dataTableView();
    // The furthest offset that still fills the table; 0 when the content is shorter than the
    // table.
    const double maxY = std::max(0.0, table.contentSize().height - table.bounds().height());
    // Shared by the timed loop and the baseline, so the two differ only in the change of offset.
    auto frame = [&] {
        window->layoutIfNeeded();
        auto picture = render::renderView(*window);
        benchmark::DoNotOptimize(picture);
    };
    std::vector<double> times;
    double y = 0;
    for (auto _ : state) {
        // Going past the end starts again at the top: with maxY 1000 the offsets run 173, 346,
        // 519, 692, 865, then 0. The jump back is timed like the other frames.
        y += 173;  // a brisk flick: several rows a frame
        if (y > maxY)
            y = 0;
        const auto start = Clock::now();
        table.setContentOffset({0, y});
        frame();
        const double seconds = since(start);
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    double app = 0;
    for (double t : times)
        app += t;
    const auto b = Clock::now();
    // Draws as many frames as the loop did, with the table left at its last offset.
    for (std::size_t i = 0; i < times.size(); ++i)
        frame();
    const double bare = since(b);
    std::sort(times.begin(), times.end());
    state.counters["rows"] = static_cast<double>(ranking->dataList().size());
    state.counters["frame_ms"] = app / static_cast<double>(times.size()) * 1000;
    // Needs the sorted times. With 200 frames the index is 200 * 95 / 100 = 190, which leaves nine
    // slower frames above it.
    state.counters["p95_ms"] = times[times.size() * 95 / 100] * 1000;
    state.counters["ratio"] = bare / app;
}
BENCHMARK(BM_RankingScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(200));

}  // namespace

BENCHMARK_MAIN();
