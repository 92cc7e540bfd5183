// Voice clips through the audio port against bare libavcodec loops over the
// same sound: encoding 60 s of 8 kHz speech to IMA4 in CAF (bare: the
// adpcm_ima_qt encoder fed 64-frame blocks), and decoding 60 s of iLBC and
// of IMA4 from their CAF files (bare: the decoder fed the raw packets, no
// container, no conversion). ratio = baseline time / app time.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/av/AudioDecoder.h"
#include "platform/av/CafFile.h"
#include "platform/av/testing/AudioFixtures.h"
#include "bench/Smoke.h"

namespace {

// A minute of sound; a second in the smoke run.
const double kSeconds = bench::smokeRun() ? 1 : 60;
constexpr int kRate = 8000;
// The CAF header our writer puts in front of the packets.
constexpr std::size_t kCafHeader = 8 + 12 + 32 + 12 + 4;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Speech-like: syllables of changing pitch and loudness with pauses.
std::vector<std::int16_t> speech() {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(kSeconds * kRate));
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double syllable = std::fmod(t, 0.3);
        const double envelope = syllable < 0.2 ? std::sin(M_PI * syllable / 0.2) : 0;
        const double pitch = 150 + 60 * std::sin(2 * M_PI * 0.7 * t);
        pcm[i] = static_cast<std::int16_t>(12000 * envelope *
                                           (std::sin(2 * M_PI * pitch * t) + 0.4 * std::sin(6 * M_PI * pitch * t)));
    }
    return pcm;
}

struct Codec {
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Codec() {
        avcodec_free_context(&ctx);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

double bareEncode(const std::vector<std::int16_t>& pcm) {
    const auto start = std::chrono::steady_clock::now();
    Codec c;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_IMA_QT);
    c.ctx = avcodec_alloc_context3(codec);
    c.ctx->sample_rate = kRate;
    c.ctx->sample_fmt = AV_SAMPLE_FMT_S16P;
    av_channel_layout_default(&c.ctx->ch_layout, 1);
    avcodec_open2(c.ctx, codec, nullptr);
    c.frame->nb_samples = c.ctx->frame_size;
    c.frame->format = AV_SAMPLE_FMT_S16P;
    av_channel_layout_default(&c.frame->ch_layout, 1);
    av_frame_get_buffer(c.frame, 0);
    std::size_t bytes = 0;
    for (std::size_t at = 0; at + 64 <= pcm.size(); at += 64) {
        av_frame_make_writable(c.frame);
        std::memcpy(c.frame->data[0], pcm.data() + at, 64 * sizeof(std::int16_t));
        avcodec_send_frame(c.ctx, c.frame);
        while (avcodec_receive_packet(c.ctx, c.packet) == 0) {
            bytes += static_cast<std::size_t>(c.packet->size);
            av_packet_unref(c.packet);
        }
    }
    benchmark::DoNotOptimize(bytes);
    return secondsSince(start);
}

double bareDecode(AVCodecID id, int blockAlign, const std::string& caf, int packetBytes) {
    const auto start = std::chrono::steady_clock::now();
    Codec c;
    const AVCodec* codec = avcodec_find_decoder(id);
    c.ctx = avcodec_alloc_context3(codec);
    c.ctx->sample_rate = kRate;
    c.ctx->block_align = blockAlign;
    av_channel_layout_default(&c.ctx->ch_layout, 1);
    avcodec_open2(c.ctx, codec, nullptr);
    std::size_t samples = 0;
    for (std::size_t at = kCafHeader; at + static_cast<std::size_t>(packetBytes) <= caf.size(); at += packetBytes) {
        av_new_packet(c.packet, packetBytes);
        std::memcpy(c.packet->data, caf.data() + at, static_cast<std::size_t>(packetBytes));
        avcodec_send_packet(c.ctx, c.packet);
        av_packet_unref(c.packet);
        while (avcodec_receive_frame(c.ctx, c.frame) == 0) {
            samples += static_cast<std::size_t>(c.frame->nb_samples);
            av_frame_unref(c.frame);
        }
    }
    benchmark::DoNotOptimize(samples);
    return secondsSince(start);
}

void report(benchmark::State& state, double app, double base) {
    const double n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = 1000 * app / n;
    state.counters["baseline_ms"] = 1000 * base / n;
    state.counters["ratio"] = app > 0 ? base / app : 0;
}

void BM_EncodeSixtySecondsToIma4Caf(benchmark::State& state) {
    const auto pcm = speech();
    double app = 0, base = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto caf = av::encodeIma4Caf(pcm, kRate);
        benchmark::DoNotOptimize(caf);
        const double seconds = secondsSince(start);
        app += seconds;
        state.SetIterationTime(seconds);
        base += bareEncode(pcm);
    }
    report(state, app, base);
}

void decodeBench(benchmark::State& state, const std::string& caf, AVCodecID id, int packetBytes) {
    double app = 0, base = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto decoded = av::decodeAudio(caf);
        benchmark::DoNotOptimize(decoded);
        const double seconds = secondsSince(start);
        app += seconds;
        state.SetIterationTime(seconds);
        base += bareDecode(id, packetBytes, caf, packetBytes);
    }
    report(state, app, base);
}

void BM_DecodeSixtySecondsOfIlbc(benchmark::State& state) {
    decodeBench(state, av::testing::ilbcCaf(kSeconds), AV_CODEC_ID_ILBC, 50);
}

void BM_DecodeSixtySecondsOfIma4(benchmark::State& state) {
    decodeBench(state, av::encodeIma4Caf(speech(), kRate).value(), AV_CODEC_ID_ADPCM_IMA_QT, 34);
}

BENCHMARK(BM_EncodeSixtySecondsToIma4Caf)->Iterations(bench::iterations(20))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSixtySecondsOfIlbc)->Iterations(bench::iterations(20))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSixtySecondsOfIma4)->Iterations(bench::iterations(20))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
