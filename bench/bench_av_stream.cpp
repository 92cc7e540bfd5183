// Playing a video from its download: every picture of a 10 s 720p fast-start
// MP4 read through the growing file (libav custom I/O, the download's
// bookkeeping on every read), against the same reader opening the finished
// file by its path (libav's own file I/O). Both on the calling thread: the
// player's pump only moves the pictures to another thread, and its pace is
// the clock's, not the decoder's. ratio = baseline time / app time.
//
// With its sound: the same pass through the growing file decodes the sound
// track too (16-bit stereo chunks), against the reader by path for the
// pictures plus a bare libav loop decoding and converting the sound.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "platform/video/GrowingFile.h"
#include "platform/video/VideoFrameReader.h"
#include "platform/video/testing/DownloadInProgress.h"
#include "bench/Smoke.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBoxW = 640;
constexpr int kBoxH = 1136;

const std::string& fastStart720() {
    static const std::string path = [] {
        const fs::path dir = fs::temp_directory_path() / "bench_av_stream";
        fs::create_directories(dir);
        const fs::path out = dir / "clip720.mp4";
        // The smoke run's clip: a second of a small picture.
        video::testing::writeFastStartClip(
            out, {static_cast<int>(bench::sized(1280, 320)), static_cast<int>(bench::sized(720, 180)),
                  bench::smokeRun() ? 1.0 : 10.0, 30, 0, true});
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

// Pictures and sound in one pass; the sound frames decoded.
long readWithSoundByGrowingFile(const std::string& path) {
    auto file = std::make_shared<video::GrowingFile>(path);
    file->finished(path);
    auto reader = video::VideoFrameReader::open(file, kBoxW, kBoxH);
    long frames = 0;
    if (!reader || !(*reader)->decodeSound())
        return 0;
    while ((*reader)->next())
        for (const auto& chunk : (*reader)->takeSound())
            frames += chunk.frames();
    for (const auto& chunk : (*reader)->takeSound())
        frames += chunk.frames();
    return frames;
}

// Bare libav: the sound track decoded and converted to 16-bit stereo.
long bareSound(const std::string& path) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(input, nullptr);
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&input);
        return 0;
    }
    const AVStream* stream = input->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, decoder->sample_rate, &decoder->ch_layout,
                        decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<std::int16_t> out;
    long frames = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            out.resize(static_cast<std::size_t>(swr_get_out_samples(swr, frame->nb_samples)) * 2);
            uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
            frames += swr_convert(swr, planes, static_cast<int>(out.size() / 2),
                                  const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return frames;
}

// Times `app` and `baseline` alternately on the same clip.
template <class App, class Baseline>
void compare(benchmark::State& state, App app, Baseline baseline) {
    double appSeconds = 0, baseSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        app();
        auto t1 = std::chrono::steady_clock::now();
        baseline();
        auto t2 = std::chrono::steady_clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        appSeconds += a;
        baseSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = 1000 * appSeconds / n;
    state.counters["baseline_ms"] = 1000 * baseSeconds / n;
    state.counters["ratio"] = appSeconds > 0 ? baseSeconds / appSeconds : 0;
}

void BM_PicturesOfADownloadedVideo(benchmark::State& state) {
    const std::string& path = fastStart720();
    compare(
        state, [&] { benchmark::DoNotOptimize(readByGrowingFile(path)); },
        [&] { benchmark::DoNotOptimize(readByPath(path)); });
}

void BM_PicturesAndSoundOfADownloadedVideo(benchmark::State& state) {
    const std::string& path = fastStart720();
    compare(
        state, [&] { benchmark::DoNotOptimize(readWithSoundByGrowingFile(path)); },
        [&] {
            benchmark::DoNotOptimize(readByPath(path));
            benchmark::DoNotOptimize(bareSound(path));
        });
}

}  // namespace

BENCHMARK(BM_PicturesOfADownloadedVideo)->Iterations(bench::iterations(5))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturesAndSoundOfADownloadedVideo)->Iterations(bench::iterations(5))->UseManualTime()->Unit(benchmark::kMillisecond);
