#pragma once
// The smoke run of the benchmarks (ctest bench.<area>, KOVARA_BENCH_SMOKE
// set): each benchmark runs once on its smallest input, to show that it still
// builds and runs; its figures mean nothing there. A benchmark with a fixed
// iteration count or a large input asks here.

#include <cstdint>
#include <cstdlib>

namespace bench {

inline bool smokeRun() {
    static const bool smoke = [] {
        const char* value = std::getenv("KOVARA_BENCH_SMOKE");
        return value && *value && *value != '0';
    }();
    return smoke;
}

// `count` iterations, or one in the smoke run.
inline std::int64_t iterations(std::int64_t count) {
    return smokeRun() ? 1 : count;
}

// `size`, or `smokeSize` in the smoke run.
inline std::int64_t sized(std::int64_t size, std::int64_t smokeSize) {
    return smokeRun() ? smokeSize : size;
}

}  // namespace bench
