// The ask screen's attachments: five 4032 x 3024 camera photos prepared for
// upload by the submitter's path (read, scaled decode, drawn at twice the
// screen width, JPEG 0.9, written) against bare libjpeg-turbo (scaled decode
// plus encode), and the first-frame thumbnail of a 10 s 1080p video through
// platform/video against a bare libav seek and decode. The main thread never
// waits on either: both run on the submitter's and the slots' work queues.
// ratio = baseline time / app time.

#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BareVideo.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/SampleMedia.h"
#include "platform/video/Video.h"
#include "platform/video/testing/TestClips.h"
#include "questions/submit/AskAttachments.h"
#include "bench/Smoke.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 5;
// Twice the width of the phone's screen in points.
constexpr int kUploadWidth = 750;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const fs::path& folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "bench_ask";
        fs::create_directories(d / "out");
        return d;
    }();
    return dir;
}

const std::vector<std::string>& photos() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> made;
        for (int i = 0; i < kPhotos; ++i) {
            const std::string path = (folder() / ("IMG_" + std::to_string(i) + ".JPG")).string();
            // The smoke run's photos are smaller, still wider than the upload.
            auto jpeg = media::jpegRepresentation(
                media::samplePicture(static_cast<int>(bench::sized(4032, 1600)),
                                     static_cast<int>(bench::sized(3024, 1200)), i + 1),
                0.92);
            (void)foundation::files::writeAtomically(path, jpeg.valueOr({}));
            made.push_back(path);
        }
        return made;
    }();
    return paths;
}

const std::string& tenSecondClip() {
    static const std::string path = [] {
        const std::string p = (folder() / "clip1080.mp4").string();
        // The smoke run's clip: a second of a small picture.
        video::testing::writeClip(p, {static_cast<int>(bench::sized(1920, 320)),
                                      static_cast<int>(bench::sized(1080, 180)),
                                      bench::smokeRun() ? 1.0 : 10.0, 30, 0, true});
        return p;
    }();
    return path;
}

// Times the app's path and the baseline in turn, each round; `app` answers
// whether it did its work.
template <class App, class Baseline>
void measure(benchmark::State& state, App app, Baseline baseline) {
    double appSeconds = 0, baseSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!app()) {
            state.SkipWithError("the app's path failed");
            return;
        }
        const double a = secondsSince(start);
        start = std::chrono::steady_clock::now();
        baseline();
        baseSeconds += secondsSince(start);
        appSeconds += a;
        state.SetIterationTime(a);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = 1000 * appSeconds / n;
    state.counters["baseline_ms"] = 1000 * baseSeconds / n;
    state.counters["ratio"] = appSeconds > 0 ? baseSeconds / appSeconds : 0;
}

// Bare: the file's bytes, decoded at 1/4 (1008 x 756 covers 750 wide) as
// RGB with the settings the app's reduced decode uses (fast transform, plain
// upsampling), encoded again at quality 90 into memory.
void bareScaledRecode(const std::string& path) {
    const std::string bytes = foundation::files::readFile(path).valueOr({});
    jpeg_decompress_struct in;
    jpeg_error_mgr inErrors;
    in.err = jpeg_std_error(&inErrors);
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&in, TRUE);
    in.scale_num = 1;
    in.scale_denom = 4;
    in.do_fancy_upsampling = FALSE;
    in.dct_method = JDCT_IFAST;
    in.out_color_space = JCS_RGB;
    jpeg_start_decompress(&in);
    const int w = static_cast<int>(in.output_width);
    const int h = static_cast<int>(in.output_height);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
    while (in.output_scanline < in.output_height) {
        unsigned char* row = pixels.data() + static_cast<std::size_t>(in.output_scanline) * w * 3;
        jpeg_read_scanlines(&in, &row, 1);
    }
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);

    jpeg_compress_struct out;
    jpeg_error_mgr outErrors;
    out.err = jpeg_std_error(&outErrors);
    jpeg_create_compress(&out);
    unsigned char* encoded = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &encoded, &size);
    out.image_width = static_cast<JDIMENSION>(w);
    out.image_height = static_cast<JDIMENSION>(h);
    out.input_components = 3;
    out.in_color_space = JCS_RGB;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, 90, TRUE);
    jpeg_start_compress(&out, TRUE);
    while (out.next_scanline < out.image_height) {
        unsigned char* row = pixels.data() + static_cast<std::size_t>(out.next_scanline) * w * 3;
        jpeg_write_scanlines(&out, &row, 1);
    }
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    benchmark::DoNotOptimize(encoded);
    std::free(encoded);
}

void BM_PrepareFivePhotos(benchmark::State& state) {
    questions::AskForm form;
    for (const std::string& path : photos())
        form.pictures.push_back({path, std::nullopt});
    questions::FilePreparation how;
    how.folder = (folder() / "out").string();
    how.widthPixels = kUploadWidth;
    int round = 0;
    measure(
        state,
        [&] {
            how.pictureNames.clear();
            for (int i = 0; i < kPhotos; ++i)
                how.pictureNames.push_back("r" + std::to_string(round) + "-" + std::to_string(i) +
                                           "-big.jpg");
            ++round;
            auto files = questions::prepareAskFiles(form, how);
            if (!files || files->size() != kPhotos)
                return false;
            questions::removeMadeFiles(*files);
            return true;
        },
        [] {
            for (const std::string& path : photos())
                bareScaledRecode(path);
        });
}

// Bare: open, seek to the start, decode the first frame; no conversion.
void BM_VideoThumbnail(benchmark::State& state) {
    const std::string source = tenSecondClip();
    measure(
        state, [&] { return video::firstFrame(source).isOk(); },
        [&] {
            bench::BareFirstFrame decoded(source, true);
            benchmark::DoNotOptimize(decoded.frame()->data[0]);
        });
}

}  // namespace

BENCHMARK(BM_PrepareFivePhotos)->Iterations(bench::iterations(10))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoThumbnail)->Iterations(bench::iterations(30))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
