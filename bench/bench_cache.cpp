// The categorised cache under contention: reads, writes and a 9:1 mix from
// several threads, on one shared category and on a category per thread,
// beside the raw baseline of one mutex around one hash map.

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/GlobalCache.h"

namespace {

constexpr int kKeys = 1000;

const std::vector<std::string>& keys() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> k;
        for (int i = 0; i < kKeys; ++i)
            k.push_back("1380000" + std::to_string(1000 + i));
        return k;
    }();
    return all;
}

// A category per thread, or the one shared by all; filled once, with room
// to spare so no write evicts.
std::string categoryFor(const benchmark::State& state, bool shared) {
    std::string name = shared ? std::string("bench.shared")
                              : "bench.thread" + std::to_string(state.thread_index());
    static std::mutex made;
    static std::unordered_map<std::string, bool> filled;
    std::lock_guard lock(made);
    if (!filled[name]) {
        GlobalCache::setCacheCapacity(kKeys * 4, name);
        for (const auto& key : keys())
            GlobalCache::cacheObject(std::string("张三"), key, name);
        filled[name] = true;
    }
    return name;
}

void cacheWork(benchmark::State& state, bool shared, int writeEvery) {
    const std::string category = categoryFor(state, shared);
    const auto& k = keys();
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7919;
    for (auto _ : state) {
        const std::string& key = k[i % kKeys];
        if (writeEvery > 0 && i % writeEvery == 0) {
            GlobalCache::cacheObject(std::string("李四"), key, category);
        } else {
            benchmark::DoNotOptimize(GlobalCache::getCached<std::string>(key, category));
        }
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// Baseline: what one mutex around one map costs for the same work.
struct Baseline {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> map;
};

Baseline& baseline(const benchmark::State& state, bool shared) {
    static std::mutex made;
    static std::unordered_map<int, Baseline> maps;
    std::lock_guard lock(made);
    Baseline& b = maps[shared ? -1 : state.thread_index()];
    if (b.map.empty()) {
        for (const auto& key : keys())
            b.map[key] = "张三";
    }
    return b;
}

void baselineWork(benchmark::State& state, bool shared, int writeEvery) {
    Baseline& b = baseline(state, shared);
    const auto& k = keys();
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7919;
    for (auto _ : state) {
        const std::string& key = k[i % kKeys];
        std::lock_guard lock(b.mutex);
        if (writeEvery > 0 && i % writeEvery == 0) {
            b.map[key] = "李四";
        } else {
            auto it = b.map.find(key);
            benchmark::DoNotOptimize(it == b.map.end() ? std::string() : it->second);
        }
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CacheRead_SharedCategory(benchmark::State& s) {
    cacheWork(s, true, 0);
}
void BM_CacheWrite_SharedCategory(benchmark::State& s) {
    cacheWork(s, true, 1);
}
void BM_CacheMixed_SharedCategory(benchmark::State& s) {
    cacheWork(s, true, 10);
}
void BM_CacheMixed_CategoryPerThread(benchmark::State& s) {
    cacheWork(s, false, 10);
}
void BM_Baseline_Read_SharedMap(benchmark::State& s) {
    baselineWork(s, true, 0);
}
void BM_Baseline_Write_SharedMap(benchmark::State& s) {
    baselineWork(s, true, 1);
}
void BM_Baseline_Mixed_SharedMap(benchmark::State& s) {
    baselineWork(s, true, 10);
}
void BM_Baseline_Mixed_MapPerThread(benchmark::State& s) {
    baselineWork(s, false, 10);
}

#define THREADS ->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime()
BENCHMARK(BM_CacheRead_SharedCategory) THREADS;
BENCHMARK(BM_Baseline_Read_SharedMap) THREADS;
BENCHMARK(BM_CacheWrite_SharedCategory) THREADS;
BENCHMARK(BM_Baseline_Write_SharedMap) THREADS;
BENCHMARK(BM_CacheMixed_SharedCategory) THREADS;
BENCHMARK(BM_Baseline_Mixed_SharedMap) THREADS;
BENCHMARK(BM_CacheMixed_CategoryPerThread) THREADS;
BENCHMARK(BM_Baseline_Mixed_MapPerThread) THREADS;

}  // namespace

BENCHMARK_MAIN();
