// Row heights of a long history through the services singleton, beside the
// bare text measurement of the same texts.
//
// - BM_RowHeights_New: 50,000 messages with new ids (texts as a history
//   import brings them: a number and a Latin sentence after Chinese), so
//   every call measures and stores three values in the cache.
// - BM_RowHeights_Stored: the same calls again; every answer is stored.
// - BM_Baseline_Measure: the same texts styled and measured directly, with
//   nothing stored.
// - BM_CacheWrites: 50,000 new keys written into a category without and
//   with the app's capacity of 1000 (which drops 10 keys every 10 writes),
//   beside BM_Baseline_MapWrites, one hash map.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/GlobalCache.h"
#include "app/testing/AppTestEnvironment.h"
#include "platform/ui/FixedMetricsTextMeasurer.h"
#include "platform/ui/TextMeasurer.h"
#include "bench/Smoke.h"

namespace {

const int kMessages = static_cast<int>(bench::sized(50000, 200));

struct Rows {
    std::vector<std::string> ids, texts;
};

const Rows& rows() {
    static const Rows all = [] {
        Rows r;
        for (int i = 0; i < kMessages; ++i) {
            r.ids.push_back("8F0C3A52-1B7D-4E2A-9C55-" + std::to_string(100000000000L + i));
            r.texts.push_back("第" + std::to_string(i) +
                              "条消息: the quick brown fox jumps over the lazy dog");
        }
        return r;
    }();
    return all;
}

struct Services {
    ui::ScopedTextMeasurer measurer{std::make_shared<ui::FixedMetricsTextMeasurer>()};
    AppTestEnvironment env;
};

Services& services() {
    static Services* s = new Services();
    return *s;
}

void clearRowHeights() {
    for (const char* category :
         {GlobalCache::kCellHeight, GlobalCache::kCellLabelWidth, GlobalCache::kCellLabelHeight})
        GlobalCache::clearCachedObjects(category);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double measureAll(MySingleton& app) {
    const Rows& r = rows();
    const std::string desc;
    const std::string style = "1";
    double sum = 0;
    for (int i = 0; i < kMessages; ++i)
        sum += app.getAndCacheIMCellHeightForMessage(r.texts[i], r.ids[i], style, desc);
    return sum;
}

// What the text-row rule measures, without the cache.
double baselineMeasure() {
    const Rows& r = rows();
    const ui::TextMeasurer& measurer = ui::TextMeasurer::current();
    double sum = 0;
    for (int i = 0; i < kMessages; ++i) {
        ui::AttributedString text(r.texts[i]);
        ui::ParagraphStyle paragraph;
        paragraph.lineBreakMode = ui::LineBreakMode::CharWrap;
        paragraph.lineSpacing = 3;
        text.setFont(text.fullRange(), ui::Font::system(15));
        text.setParagraphStyle(text.fullRange(), paragraph);
        sum += measurer.size(text, 200).height;
        sum += measurer.size(std::string(), ui::Font::system(10)).height;
    }
    return sum;
}

void BM_RowHeights_New(benchmark::State& state) {
    MySingleton& app = services().env.app();
    rows();
    for (auto _ : state) {
        clearRowHeights();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(measureAll(app));
        state.SetIterationTime(secondsSince(start));
    }
    clearRowHeights();
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_RowHeights_New)->Iterations(bench::iterations(5))->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RowHeights_Stored(benchmark::State& state) {
    MySingleton& app = services().env.app();
    clearRowHeights();
    measureAll(app);
    for (auto _ : state)
        benchmark::DoNotOptimize(measureAll(app));
    clearRowHeights();
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_RowHeights_Stored)->Iterations(bench::iterations(5))->Unit(benchmark::kMillisecond);

void BM_Baseline_Measure(benchmark::State& state) {
    services();
    rows();
    for (auto _ : state)
        benchmark::DoNotOptimize(baselineMeasure());
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_Baseline_Measure)->Iterations(bench::iterations(5))->Unit(benchmark::kMillisecond);

// state.range(0): the category's capacity, 0 for none.
void BM_CacheWrites(benchmark::State& state) {
    const std::string category = "bench.writes." + std::to_string(state.range(0));
    if (state.range(0) > 0)
        GlobalCache::setCacheCapacity(static_cast<std::size_t>(state.range(0)), category);
    const Rows& r = rows();
    for (auto _ : state) {
        state.PauseTiming();
        GlobalCache::clearCachedObjects(category);
        state.ResumeTiming();
        for (int i = 0; i < kMessages; ++i) {
            benchmark::DoNotOptimize(GlobalCache::getCached<std::string>(r.ids[i], category));
            GlobalCache::cacheObject(std::string("98.000000"), r.ids[i], category);
        }
    }
    GlobalCache::clearCachedObjects(category);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_CacheWrites)->Arg(0)->Arg(1000)->Iterations(bench::iterations(5))->Unit(benchmark::kMillisecond);

void BM_Baseline_MapWrites(benchmark::State& state) {
    const Rows& r = rows();
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> map;
        for (int i = 0; i < kMessages; ++i) {
            benchmark::DoNotOptimize(map.find(r.ids[i]));
            map[r.ids[i]] = "98.000000";
        }
        state.PauseTiming();
        map = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_Baseline_MapWrites)->Iterations(bench::iterations(5))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
