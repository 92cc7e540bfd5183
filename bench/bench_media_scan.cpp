// bench_media (code reading): one 640x480 camera frame holding a QR code,
// read through the app's code reader (the frame turned to grey, then zbar
// with the app's settings) against bare zbar_scan_image on a grey buffer
// prepared before the clock runs.
//
// `ratio` = baseline time / app time (1.0: as fast as the baseline).

#include <benchmark/benchmark.h>
#include <zbar.h>

#include <chrono>

#include "platform/media/CodeReader.h"
#include "platform/media/SampleMedia.h"
#include "bench/Smoke.h"

using namespace zbar;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

media::Image cameraFrame() {
    return media::pictureWithCode(
        *media::qrCodePicture("https://kovara.example/invite/demo?from=bench", 5), 640, 480, 180,
        60, 11);
}

void BM_ScanFrame(benchmark::State& state) {
    const media::Image frame = cameraFrame();
    const media::GreyFrame grey = media::greyFrame(frame);
    zbar_image_scanner_t* bare = zbar_image_scanner_create();
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, grey.width, grey.height);
    media::CodeReader reader;
    double app = 0, baseline = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto symbols = reader.scan(frame);
        const double seconds = since(start);
        if (!symbols.isOk() || symbols->size() != 1)
            state.SkipWithError("the app's reader missed the code");
        benchmark::DoNotOptimize(symbols);
        state.SetIterationTime(seconds);
        app += seconds;

        start = Clock::now();
        zbar_image_set_data(image, grey.pixels.data(), grey.pixels.size(), nullptr);
        const int found = zbar_scan_image(bare, image);
        zbar_image_scanner_recycle_image(bare, image);
        baseline += since(start);
        if (found != 1)
            state.SkipWithError("bare zbar missed the code");
    }
    zbar_image_set_data(image, nullptr, 0, nullptr);
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(bare);
    state.counters["bare_ms"] = baseline * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = baseline / app;
}
BENCHMARK(BM_ScanFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(200));

}  // namespace
