// bench_media: the picture paths of the photo picker against bare baselines.
//
//   Thumbnail      a 4000x3000 JPEG to a 150-pixel thumbnail: the app decodes
//                  at a DCT reduction and scales what is left; the baseline
//                  decodes the full picture and scales it.
//   Enumerate      a folder of 100,000 entries listed as assets (type by
//                  name, size and time, oldest first); the baseline is a
//                  bare readdir walk that stats every entry.
//   Filter/i       filter i on 12 megapixels; the baseline is a bare
//                  per-pixel pass (read, invert the colour, write).
//
// `ratio` = baseline time / app time (1.0: as fast as the baseline).

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageTransform.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/media/PictureFilters.h"
#include "platform/media/PictureLoading.h"
#include "platform/media/SampleMedia.h"
#include "bench/Smoke.h"

#ifndef MEDIA_CURVES_DIR
#define MEDIA_CURVES_DIR "media/resources/curves"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The smoke run takes a tenth of each side and a small folder: it only shows
// that the paths still run.
const int kWidth = static_cast<int>(bench::sized(4000, 400));
const int kHeight = static_cast<int>(bench::sized(3000, 300));
const int kFolderEntries = static_cast<int>(bench::sized(100000, 500));

const std::string& bigJpeg() {
    static const std::string bytes =
        *media::jpegRepresentation(media::samplePicture(kWidth, kHeight, 7), 0.9);
    return bytes;
}

void BM_Thumbnail(benchmark::State& state) {
    (void)bigJpeg();  // made before the clock runs
    double app = 0, bare = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto thumb = media::decodeUpright(bigJpeg(), 150);
        const double seconds = since(start);
        benchmark::DoNotOptimize(thumb);
        state.SetIterationTime(seconds);
        app += seconds;

        start = Clock::now();
        auto full = media::decodeJpeg(bigJpeg());
        auto scaledDown = media::scaled(*full, 150, 150 * kHeight / kWidth);
        benchmark::DoNotOptimize(scaledDown);
        bare += since(start);
    }
    state.counters["bare_ms"] = bare * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = bare / app;
}
BENCHMARK(BM_Thumbnail)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(5));

struct BigFolder {
    foundation::testing::TemporaryDirectory dir;
    fs::path folder = dir / "Pictures";
    BigFolder() {
        fs::create_directories(folder);
        for (int i = 0; i < kFolderEntries; ++i) {
            const std::string name = "IMG_" + std::to_string(i) + (i % 10 == 0 ? ".mp4" : ".jpg");
            const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                (void)::write(fd, "x", 1);
                ::close(fd);
            }
        }
    }
};

BigFolder& bigFolder() {
    static BigFolder folder;
    return folder;
}

std::size_t bareWalk(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    std::size_t count = 0;
    struct stat st {};
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) ++count;
    }
    ::closedir(dir);
    return count;
}

void BM_Enumerate(benchmark::State& state) {
    auto& big = bigFolder();
    media::PhotoLibrary library(big.folder, big.dir / "thumbs");
    double app = 0, bare = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto assets = library.assetsIn(big.folder);
        const double seconds = since(start);
        if (!assets.isOk() || assets->size() != static_cast<std::size_t>(kFolderEntries)) state.SkipWithError("listing failed");
        state.SetIterationTime(seconds);
        app += seconds;

        start = Clock::now();
        benchmark::DoNotOptimize(bareWalk(big.folder));
        bare += since(start);
    }
    state.counters["bare_ms"] = bare * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = bare / app;
}
BENCHMARK(BM_Enumerate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(5));

const media::Image& twelveMegapixels() {
    static const media::Image image = media::samplePicture(kWidth, kHeight, 3);
    return image;
}

void BM_Filter(benchmark::State& state) {
    static const auto filters = media::PictureFilters::load(MEDIA_CURVES_DIR);
    if (!filters.isOk()) {
        state.SkipWithError(filters.status().message().c_str());
        return;
    }
    const int index = static_cast<int>(state.range(0));
    const media::Image& source = twelveMegapixels();
    (void)source.isOpaque();
    double app = 0, bare = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        media::Image out = filters->apply(source, index);
        const double seconds = since(start);
        benchmark::DoNotOptimize(out);
        state.SetIterationTime(seconds);
        app += seconds;

        start = Clock::now();
        const media::Bitmap& in = source.bitmap();
        media::Bitmap result(in.width, in.height);
        const std::size_t n = in.pixels.size();
        for (std::size_t i = 0; i < n; ++i) result.pixels[i] = in.pixels[i] ^ 0x00ffffffu;
        media::Image wrapped(std::move(result));
        benchmark::DoNotOptimize(wrapped);
        bare += since(start);
    }
    state.counters["bare_ms"] = bare * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = bare / app;
}
BENCHMARK(BM_Filter)->DenseRange(0, 8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(5));

}  // namespace

BENCHMARK_MAIN();
