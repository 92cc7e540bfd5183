// The ask screen's attachments: five 4032 x 3024 camera photos prepared for
// upload by the submitter's path (read, scaled decode, drawn at twice the
// screen width, JPEG 0.9, written) against bare libjpeg-turbo (scaled decode
// plus encode), and the first-frame thumbnail of a 10 s 1080p video through
// platform/video against a bare libav seek and decode. The main thread never
// waits on either: both run on the submitter's and the slots' work queues.
// ratio = baseline time / app time.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <jpeglib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/SampleMedia.h"
#include "platform/video/Video.h"
#include "platform/video/testing/TestClips.h"
#include "questions/submit/AskAttachments.h"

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
            auto jpeg = media::jpegRepresentation(media::samplePicture(4032, 3024, i + 1), 0.92);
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
        video::testing::writeClip(p, {1920, 1080, 10.0, 30, 0, true});
        return p;
    }();
    return path;
}

void report(benchmark::State& state, double app, double base) {
    const double n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = 1000 * app / n;
    state.counters["baseline_ms"] = 1000 * base / n;
    state.counters["ratio"] = app > 0 ? base / app : 0;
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
    double app = 0, base = 0;
    int round = 0;
    for (auto _ : state) {
        how.pictureNames.clear();
        for (int i = 0; i < kPhotos; ++i)
            how.pictureNames.push_back("r" + std::to_string(round) + "-" + std::to_string(i) + "-big.jpg");
        ++round;
        auto start = std::chrono::steady_clock::now();
        auto files = questions::prepareAskFiles(form, how);
        const double a = secondsSince(start);
        if (!files || files->size() != kPhotos) {
            state.SkipWithError("the photos were not prepared");
            return;
        }
        questions::removeMadeFiles(*files);
        start = std::chrono::steady_clock::now();
        for (const std::string& path : photos())
            bareScaledRecode(path);
        const double b = secondsSince(start);
        app += a;
        base += b;
        state.SetIterationTime(a);
    }
    report(state, app, base);
}

// Bare: open, seek to the start, decode the first frame; no conversion.
void bareSeekAndDecode(const std::string& source) {
    AVFormatContext* in = nullptr;
    avformat_open_input(&in, source.c_str(), nullptr, nullptr);
    avformat_find_stream_info(in, nullptr);
    const int vi = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(in->streams[vi]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, in->streams[vi]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    av_seek_frame(in, vi, 0, AVSEEK_FLAG_BACKWARD);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool got = false;
    while (!got && av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == vi) {
            avcodec_send_packet(dec, packet);
            got = avcodec_receive_frame(dec, frame) == 0;
        }
        av_packet_unref(packet);
    }
    if (!got) {
        avcodec_send_packet(dec, nullptr);
        got = avcodec_receive_frame(dec, frame) == 0;
    }
    benchmark::DoNotOptimize(frame->data[0]);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avformat_close_input(&in);
}

void BM_VideoThumbnail(benchmark::State& state) {
    const std::string source = tenSecondClip();
    double app = 0, base = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto image = video::firstFrame(source);
        const double a = secondsSince(start);
        if (!image) {
            state.SkipWithError("no frame");
            return;
        }
        start = std::chrono::steady_clock::now();
        bareSeekAndDecode(source);
        const double b = secondsSince(start);
        app += a;
        base += b;
        state.SetIterationTime(a);
    }
    report(state, app, base);
}

}  // namespace

BENCHMARK(BM_PrepareFivePhotos)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoThumbnail)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
