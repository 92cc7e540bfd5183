// Playing a video from its download: every picture of a 10 s 720p fast-start
// MP4 read through the growing file (libav custom I/O, the download's
// bookkeeping on every read), against the same reader opening the finished
// file by its path (libav's own file I/O). Both on the calling thread: the
// player's pump only moves the pictures to another thread, and its pace is
// the clock's, not the decoder's. ratio = baseline time / app time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/video/GrowingFile.h"
#include "platform/video/VideoFrameReader.h"
#include "platform/video/testing/DownloadInProgress.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBoxW = 640;
constexpr int kBoxH = 1136;

const std::string& fastStart720() {
    static const std::string path = [] {
        const fs::path dir = fs::temp_directory_path() / "bench_av_stream";
        fs::create_directories(dir);
        const fs::path out = dir / "clip720.mp4";
        video::testing::writeFastStartClip(out, {1280, 720, 10.0, 30, 0, true});
        return out.string();
    }();
    return path;
}

int readByPath(const std::string& path) {
    auto reader = video::VideoFrameReader::open(path, kBoxW, kBoxH);
    int frames = 0;
    if (reader)
        while ((*reader)->next())
            ++frames;
    return frames;
}

int readByGrowingFile(const std::string& path) {
    auto file = std::make_shared<video::GrowingFile>(path);
    file->finished(path);
    auto reader = video::VideoFrameReader::open(file, kBoxW, kBoxH);
    int frames = 0;
    if (reader)
        while ((*reader)->next())
            ++frames;
    return frames;
}

void BM_PicturesOfADownloadedVideo(benchmark::State& state) {
    const std::string& path = fastStart720();
    double app = 0, base = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readByGrowingFile(path));
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readByPath(path));
        auto t2 = std::chrono::steady_clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        app += a;
        base += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = 1000 * app / n;
    state.counters["baseline_ms"] = 1000 * base / n;
    state.counters["ratio"] = app > 0 ? base / app : 0;
}

}  // namespace

BENCHMARK(BM_PicturesOfADownloadedVideo)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
