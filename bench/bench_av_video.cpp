// Videos through platform/video against the same libav calls made bare:
// exporting a 10 s 720p clip with sound to a fast-start MP4 (bare: demux,
// decode, scale, MPEG-4 and AAC encode, mux, written inline without the
// app's checks, name reservation or queue), and the first frame of a 1080p
// MP4 (bare: open, decode one frame, convert). ratio = baseline time / app time.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/BareVideo.h"
#include "platform/video/Video.h"
#include "platform/video/testing/TestClips.h"
#include "bench/Smoke.h"

namespace {

namespace fs = std::filesystem;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const fs::path& folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "bench_av_video";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

const std::string& clip720() {
    static const std::string path = [] {
        const std::string p = (folder() / "clip720.mov").string();
        // The smoke run's clip: a second of a small picture.
        video::testing::writeClip(p, {static_cast<int>(bench::sized(1280, 320)),
                                      static_cast<int>(bench::sized(720, 180)),
                                      bench::smokeRun() ? 1.0 : 10.0, 30, 0, true});
        return p;
    }();
    return path;
}

const std::string& clip1080() {
    static const std::string path = [] {
        const std::string p = (folder() / "clip1080.mp4").string();
        video::testing::writeClip(p, {static_cast<int>(bench::sized(1920, 320)),
                                      static_cast<int>(bench::sized(1080, 180)), 0.5, 30, 0,
                                      false});
        return p;
    }();
    return path;
}

// The bare export: the same encoders and settings, no error paths worth the name.
void bareExport(const std::string& source, const std::string& target) {
    AVFormatContext* in = nullptr;
    avformat_open_input(&in, source.c_str(), nullptr, nullptr);
    avformat_find_stream_info(in, nullptr);
    const int vi = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int ai = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, vi, nullptr, 0);
    auto openDecoder = [&](int index) {
        const AVCodec* c = avcodec_find_decoder(in->streams[index]->codecpar->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(c);
        avcodec_parameters_to_context(ctx, in->streams[index]->codecpar);
        ctx->pkt_timebase = in->streams[index]->time_base;
        avcodec_open2(ctx, c, nullptr);
        return ctx;
    };
    AVCodecContext* vdec = openDecoder(vi);
    AVCodecContext* adec = openDecoder(ai);

    AVFormatContext* out = nullptr;
    avformat_alloc_output_context2(&out, nullptr, "mp4", target.c_str());
    const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* venc = avcodec_alloc_context3(vc);
    venc->width = 640;
    venc->height = 360;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->time_base = {1, 30};
    venc->framerate = {30, 1};
    venc->bit_rate = 1'000'000;
    venc->gop_size = 12;
    venc->max_b_frames = 0;
    venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    avcodec_open2(venc, vc, nullptr);
    AVStream* vs = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(vs->codecpar, venc);
    vs->time_base = venc->time_base;
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVCodecContext* aenc = avcodec_alloc_context3(ac);
    aenc->sample_rate = 44100;
    aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&aenc->ch_layout, 2);
    aenc->bit_rate = 96000;
    aenc->time_base = {1, 44100};
    aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    avcodec_open2(aenc, ac, nullptr);
    AVStream* as = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(as->codecpar, aenc);
    as->time_base = aenc->time_base;
    avio_open(&out->pb, target.c_str(), AVIO_FLAG_WRITE);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    avformat_write_header(out, &options);
    av_dict_free(&options);

    SwsContext* sws = sws_getContext(vdec->width, vdec->height, vdec->pix_fmt, 640, 360, AV_PIX_FMT_YUV420P,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVFrame* scaled = av_frame_alloc();
    scaled->format = AV_PIX_FMT_YUV420P;
    scaled->width = 640;
    scaled->height = 360;
    av_frame_get_buffer(scaled, 0);
    AVPacket* packet = av_packet_alloc();
    AVPacket* encoded = av_packet_alloc();
    auto write = [&](AVCodecContext* enc, AVStream* st, AVFrame* f) {
        avcodec_send_frame(enc, f);
        while (avcodec_receive_packet(enc, encoded) == 0) {
            av_packet_rescale_ts(encoded, enc->time_base, st->time_base);
            encoded->stream_index = st->index;
            av_interleaved_write_frame(out, encoded);
        }
    };
    int64_t vpts = 0;
    auto drainVideo = [&] {
        while (avcodec_receive_frame(vdec, frame) == 0) {
            av_frame_make_writable(scaled);
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, scaled->data, scaled->linesize);
            scaled->pts = vpts++;
            write(venc, vs, scaled);
        }
    };
    auto drainAudio = [&] {
        // The clip's sound is already 1024-sample FLTP stereo at 44.1 kHz.
        while (avcodec_receive_frame(adec, frame) == 0) {
            frame->pts = av_rescale_q(frame->pts, in->streams[ai]->time_base, aenc->time_base);
            write(aenc, as, frame);
        }
    };
    while (av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == vi) {
            avcodec_send_packet(vdec, packet);
            drainVideo();
        } else if (packet->stream_index == ai) {
            avcodec_send_packet(adec, packet);
            drainAudio();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(vdec, nullptr);
    drainVideo();
    write(venc, vs, nullptr);
    avcodec_send_packet(adec, nullptr);
    drainAudio();
    write(aenc, as, nullptr);
    av_write_trailer(out);
    avio_closep(&out->pb);
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_frame_free(&scaled);
    av_packet_free(&packet);
    av_packet_free(&encoded);
    avcodec_free_context(&vdec);
    avcodec_free_context(&adec);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    avformat_free_context(out);
    avformat_close_input(&in);
}

// The bare first frame: open, decode one picture, convert it to BGRA.
void bareFirstFrame(const std::string& source) {
    bench::BareFirstFrame decoded(source, false);
    const AVFrame* frame = decoded.frame();
    SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), 800,
                                     450, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<uint8_t> pixels(800 * 450 * 4);
    uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {800 * 4, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    benchmark::DoNotOptimize(pixels.data());
    sws_freeContext(sws);
}

void report(benchmark::State& state, double app, double base) {
    const double n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = 1000 * app / n;
    state.counters["baseline_ms"] = 1000 * base / n;
    state.counters["ratio"] = app > 0 ? base / app : 0;
}

void BM_ExportTenSecondsOf720p(benchmark::State& state) {
    const std::string source = clip720();
    const std::string target = (folder() / "out.mp4").string();
    double app = 0, base = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!video::exportMp4(source, target)) {
            state.SkipWithError("export failed");
            return;
        }
        const double a = secondsSince(start);
        start = std::chrono::steady_clock::now();
        bareExport(source, (folder() / "bare.mp4").string());
        const double b = secondsSince(start);
        app += a;
        base += b;
        state.SetIterationTime(a);
    }
    report(state, app, base);
}

void BM_FirstFrameOf1080p(benchmark::State& state) {
    const std::string source = clip1080();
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
        bareFirstFrame(source);
        const double b = secondsSince(start);
        app += a;
        base += b;
        state.SetIterationTime(a);
    }
    report(state, app, base);
}

}  // namespace

BENCHMARK(BM_ExportTenSecondsOf720p)->Iterations(bench::iterations(3))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrameOf1080p)->Iterations(bench::iterations(30))->UseManualTime()->Unit(benchmark::kMillisecond);
