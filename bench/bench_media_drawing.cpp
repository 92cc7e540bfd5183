// bench_media (drawing): the annotation surface's cost of one new stroke
// segment once many are drawn.
//
//   StrokeSegment/n   the surface holds n segments; the app adds one more
//                     (recorded with its undo step) and brings its cached
//                     layer up to date; the baseline strokes that one
//                     segment alone onto a bitmap of the same size. Flat in
//                     n means no redraw of what was there.
//
// `ratio` = baseline time / app time (1.0: as fast as the baseline).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "media/TDTouchDrawImageView.h"
#include "platform/render/CairoBitmapContext.h"
#include "platform/ui/Window.h"
#include "bench/Smoke.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A scribble across the surface: short segments, each where the last ended.
ui::Point scribble(int i) {
    return {160 + 140 * std::sin(i * 0.037) * std::cos(i * 0.011),
            252 + 230 * std::sin(i * 0.023 + 1)};
}

void BM_StrokeSegment(benchmark::State& state) {
    render::installBitmapContexts();
    const int existing = static_cast<int>(state.range(0));
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
    auto surface = std::make_shared<photos::TDTouchDrawImageView>(ui::Rect{0, 0, 320, 504});
    window->addSubview(surface);
    auto pen = photos::TDRGBColorInfo::initColorWithRed(0.996f, 0.878f, 0.055f, 1);
    surface->setStrokeColor(pen);
    for (int i = 0; i < existing; ++i) {
        surface->addPath(photos::TDDrawingPath::initPathWithStart(scribble(i), scribble(i + 1), pen));
    }
    surface->drawPendingSegments();

    auto bare = ui::BitmapContext::make(ui::Size{320, 504}, false, 2);
    const ui::StrokeStyle style{2, ui::LineCap::Round, ui::LineJoin::Round};
    const ui::Color colour(pen->r, pen->g, pen->b, pen->a);
    double appTime = 0, bareTime = 0;
    int i = existing;
    for (auto _ : state) {
        const ui::Point from = scribble(i), to = scribble(i + 1);
        ++i;
        auto start = Clock::now();
        surface->addPath(photos::TDDrawingPath::initPathWithStart(from, to, pen));
        surface->drawPendingSegments();
        const double seconds = since(start);
        state.SetIterationTime(seconds);
        appTime += seconds;

        start = Clock::now();
        ui::Path line;
        line.moveTo(from);
        line.lineTo(to);
        bare->context().strokePath(line, colour, style);
        bareTime += since(start);
    }
    state.counters["bare_us"] = bareTime * 1e6 / static_cast<double>(state.iterations());
    state.counters["ratio"] = bareTime / appTime;
    state.counters["full_redraws"] = surface->fullRedrawCount();
}
BENCHMARK(BM_StrokeSegment)
    ->Arg(100)
    ->Arg(bench::sized(4999, 200))
    ->Arg(bench::sized(50000, 300))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(bench::iterations(2000));

}  // namespace
