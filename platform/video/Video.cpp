#include "platform/video/Video.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/av/MediaSource.h"
#include "platform/video/GrowingFile.h"
#include "platform/video/LibAv.h"
#include "platform/video/VideoFrameReader.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace video {

using foundation::Result;
using foundation::Status;

namespace av {

int uprightRotation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix =
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterClockwise))
        return 0;
    int degrees = static_cast<int>(std::lround(-counterClockwise / 90.0)) * 90;
    degrees %= 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

}  // namespace av

namespace {

// Larger pictures than this are refused rather than decoded.
constexpr int kMaxSide = 8192;

Status avError(const char* what, int code) {
    return Status::error(std::string(what) + ": " + av::errorText(code));
}

struct Opened {
    av::Input input;
    AVStream* stream = nullptr;
    av::Codec decoder;
};

int cancelledRead(void* flag) {
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// `io`: read through it instead of opening `url` (the caller keeps it).
// `cancel`: once it is set, a connection, a read or a wait for the server
// that libav is in ends with an error (the flag outlives the input).
Result<av::Input> openInput(const std::string& url, AVIOContext* io = nullptr,
                            const std::atomic<bool>* cancel = nullptr) {
    // libav's notes about the files it reads belong in no one's console.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    AVFormatContext* raw = nullptr;
    if (io || cancel) {
        raw = avformat_alloc_context();
        if (!raw)
            return Status::error("cannot open the video: out of memory");
    }
    if (io) {
        raw->pb = io;
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    if (cancel)
        raw->interrupt_callback = {cancelledRead, const_cast<std::atomic<bool>*>(cancel)};
    // libav reads only what the address checks allow, through the protocols
    // that serve it; through our own I/O it opens nothing itself.
    std::string target;
    const char* protocols = ::av::kNoProtocols;
    if (!io) {
        auto source = ::av::checkMediaSource(url);
        if (!source)
            return Status::error("cannot open the video: " + source.status().message());
        target = source->url;
        protocols = source->protocols;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", protocols, 0);
    av_dict_set(&options, "format_whitelist", ::av::kFormatWhitelist, 0);
    int rc = avformat_open_input(&raw, target.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        return avError("cannot open the video", rc);
    av::Input input(raw);
    rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0)
        return avError("cannot read the video's streams", rc);
    return input;
}

// The largest reduction the decoder can make while it decodes (MPEG-4 Part 2,
// MPEG-1/2, JPEG frames) whose picture still covers a box of boxW x boxH,
// either way round; 0 without a box.
int reductionCovering(const AVStream* stream, const AVCodec* codec, int boxW, int boxH) {
    const int w = stream->codecpar->width;
    const int h = stream->codecpar->height;
    if (boxW <= 0 || boxH <= 0 || w <= 0 || h <= 0)
        return 0;
    // The box of the stored picture; the turn does not change the scale.
    const double scale = std::min({1.0, static_cast<double>(std::max(boxW, boxH)) / std::max(w, h),
                                   static_cast<double>(std::min(boxW, boxH)) / std::min(w, h)});
    const int needW = static_cast<int>(std::ceil(w * scale));
    const int needH = static_cast<int>(std::ceil(h * scale));
    int reduction = 0;
    while (reduction < codec->max_lowres && (w >> (reduction + 1)) >= needW &&
           (h >> (reduction + 1)) >= needH)
        ++reduction;
    return reduction;
}

// With a box, the decoder reduces the picture as far as the box allows.
Result<av::Codec> openDecoder(const AVStream* stream, int boxW = 0, int boxH = 0) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return Status::error("no decoder for the stream");
    av::Codec ctx(avcodec_alloc_context3(codec));
    int rc = avcodec_parameters_to_context(ctx.get(), stream->codecpar);
    if (rc < 0)
        return avError("bad stream parameters", rc);
    ctx->pkt_timebase = stream->time_base;
    ctx->lowres = reductionCovering(stream, codec, boxW, boxH);
    rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0)
        return avError("cannot open the decoder", rc);
    return ctx;
}

Result<Opened> openVideo(const std::string& url, AVIOContext* io = nullptr, int boxW = 0,
                         int boxH = 0, const std::atomic<bool>* cancel = nullptr) {
    auto input = openInput(url, io, cancel);
    if (!input)
        return input.status();
    const int index = av_find_best_stream(input->get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return Status::error("the file holds no video");
    AVStream* stream = (*input)->streams[index];
    if (stream->codecpar->width <= 0 || stream->codecpar->height <= 0 ||
        stream->codecpar->width > kMaxSide || stream->codecpar->height > kMaxSide)
        return Status::error("the video's size is out of range");
    auto decoder = openDecoder(stream, boxW, boxH);
    if (!decoder)
        return decoder.status();
    return Opened{std::move(input).value(), stream, std::move(decoder).value()};
}

// Reads packets of `stream` into `decoder` until it gives a frame; false at
// the end or on an error. Packets of other streams go to `other` (null
// packet: the end of the file), when given.
bool decodeNext(AVFormatContext* input, const AVStream* stream, AVCodecContext* decoder,
                AVFrame* frame, bool& flushed, const std::function<void(const AVPacket*)>& other = {}) {
    auto packet = av::packet();
    for (;;) {
        const int rc = avcodec_receive_frame(decoder, frame);
        if (rc == 0)
            return true;
        if (rc != AVERROR(EAGAIN))
            return false;
        if (flushed)
            return false;
        const int read = av_read_frame(input, packet.get());
        if (read < 0) {
            flushed = true;
            avcodec_send_packet(decoder, nullptr);
            if (other)
                other(nullptr);
            continue;
        }
        if (packet->stream_index == stream->index)
            avcodec_send_packet(decoder, packet.get());
        else if (other)
            other(packet.get());
        av_packet_unref(packet.get());
    }
}

media::Image rotate(const media::Image& image, int degrees) {
    if (degrees == 0 || image.isNull())
        return image;
    const int w = image.pixelWidth();
    const int h = image.pixelHeight();
    const bool quarter = degrees == 90 || degrees == 270;
    media::Bitmap out(quarter ? h : w, quarter ? w : h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int nx = x, ny = y;
            if (degrees == 90) {
                nx = h - 1 - y;
                ny = x;
            } else if (degrees == 180) {
                nx = w - 1 - x;
                ny = h - 1 - y;
            } else if (degrees == 270) {
                nx = y;
                ny = w - 1 - x;
            }
            out.at(nx, ny) = image.pixel(x, y);
        }
    }
    return media::Image(std::move(out), image.scale());
}

// The frame as a picture of `w` x `h` pixels.
Result<media::Image> toImage(const AVFrame* frame, int w, int h) {
    // Scaling takes the fast filter (stills and playback shrink by less than
    // half after the decoder's own reduction); a same-size conversion keeps
    // the exact one.
    const int filter = w == frame->width && h == frame->height ? SWS_BILINEAR : SWS_FAST_BILINEAR;
    av::Sws sws(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                               w, h, AV_PIX_FMT_BGRA, filter, nullptr, nullptr, nullptr));
    if (!sws)
        return Status::error("cannot convert the video's pixels");
    media::Bitmap bitmap(w, h);
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(bitmap.pixels.data()), nullptr, nullptr, nullptr};
    int strides[4] = {w * 4, 0, 0, 0};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    // BGRA bytes are 0xAARRGGBB words here; video is opaque, so the alpha
    // libswscale writes is 255 and the pixels are already premultiplied.
    return media::Image(std::move(bitmap));
}

// Fits w x h into the box without enlarging; even sizes when asked.
std::pair<int, int> fitInto(int w, int h, int boxW, int boxH, bool even) {
    double scale = std::min({1.0, static_cast<double>(boxW) / w, static_cast<double>(boxH) / h});
    int outW = std::max(1, static_cast<int>(std::lround(w * scale)));
    int outH = std::max(1, static_cast<int>(std::lround(h * scale)));
    if (even) {
        outW = std::max(2, outW & ~1);
        outH = std::max(2, outH & ~1);
    }
    return {outW, outH};
}

}  // namespace

Result<VideoInfo> probe(const std::string& url) {
    auto opened = openVideo(url);
    if (!opened)
        return opened.status();
    VideoInfo info;
    info.width = opened->stream->codecpar->width;
    info.height = opened->stream->codecpar->height;
    info.rotation = av::uprightRotation(opened->stream);
    info.videoCodec = avcodec_get_name(opened->stream->codecpar->codec_id);
    info.container = opened->input->iformat ? opened->input->iformat->name : "";
    if (opened->input->duration > 0)
        info.duration = static_cast<double>(opened->input->duration) / AV_TIME_BASE;
    const int audio = av_find_best_stream(opened->input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        info.hasAudio = true;
        info.audioCodec = avcodec_get_name(opened->input->streams[audio]->codecpar->codec_id);
    }
    return info;
}

Result<media::Image> firstFrame(const std::string& url, int maxWidth, int maxHeight) {
    auto opened = openVideo(url, nullptr, maxWidth, maxHeight);
    if (!opened)
        return opened.status();
    auto frame = av::frame();
    bool flushed = false;
    if (!decodeNext(opened->input.get(), opened->stream, opened->decoder.get(), frame.get(), flushed))
        return Status::error("the video has no picture");
    const int rotation = av::uprightRotation(opened->stream);
    const bool quarter = rotation == 90 || rotation == 270;
    // Fit the upright picture: a portrait clip stored sideways fits by its
    // upright sides.
    const int uprightW = quarter ? frame->height : frame->width;
    const int uprightH = quarter ? frame->width : frame->height;
    auto [w, h] = fitInto(uprightW, uprightH, maxWidth, maxHeight, false);
    auto image = toImage(frame.get(), quarter ? h : w, quarter ? w : h);
    if (!image)
        return image.status();
    return rotate(*image, rotation);
}

// --- Export ---

namespace {

class Exporter {
  public:
    Exporter(const ExportSettings& settings) : settings_(settings) {}

    Status run(const std::string& source, const std::string& destination) {
        auto input = openInput(source);
        if (!input)
            return input.status();
        input_ = std::move(input).value();
        const int v = av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (v < 0)
            return Status::error("the file holds no video");
        inVideo_ = input_->streams[v];
        if (inVideo_->codecpar->width <= 0 || inVideo_->codecpar->height <= 0 ||
            inVideo_->codecpar->width > kMaxSide || inVideo_->codecpar->height > kMaxSide)
            return Status::error("the video's size is out of range");
        auto vdec = openDecoder(inVideo_);
        if (!vdec)
            return vdec.status();
        videoDecoder_ = std::move(vdec).value();
        const int a = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, v, nullptr, 0);
        if (a >= 0) {
            inAudio_ = input_->streams[a];
            auto adec = openDecoder(inAudio_);
            if (adec)
                audioDecoder_ = std::move(adec).value();
            else
                inAudio_ = nullptr;  // a clip whose sound we cannot read goes out silent
        }

        AVFormatContext* raw = nullptr;
        int rc = avformat_alloc_output_context2(&raw, nullptr, "mp4", destination.c_str());
        if (rc < 0 || !raw)
            return avError("cannot make the MP4", rc);
        output_.reset(raw);
        if (Status s = openVideoEncoder(); !s)
            return s;
        if (audioDecoder_)
            if (Status s = openAudioEncoder(); !s)
                return s;
        rc = avio_open(&output_->pb, destination.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0)
            return avError("cannot write the MP4", rc);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        rc = avformat_write_header(output_.get(), &options);
        av_dict_free(&options);
        if (rc < 0)
            return avError("cannot start the MP4", rc);
        headerWritten_ = true;

        if (Status s = transcode(); !s)
            return s;
        rc = av_write_trailer(output_.get());
        if (rc < 0)
            return avError("cannot finish the MP4", rc);
        return Status::ok();
    }

    ~Exporter() {
        if (output_) {
            if (output_->pb)
                avio_closep(&output_->pb);
        }
    }

  private:
    struct OutputCloser {
        void operator()(AVFormatContext* c) const { avformat_free_context(c); }
    };

    Status openVideoEncoder() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!codec)
            return Status::error("no MPEG-4 encoder");
        videoEncoder_.reset(avcodec_alloc_context3(codec));
        const int w = inVideo_->codecpar->width;
        const int h = inVideo_->codecpar->height;
        const bool landscape = w >= h;
        auto [ow, oh] = fitInto(w, h, landscape ? settings_.maxLongSide : settings_.maxShortSide,
                                landscape ? settings_.maxShortSide : settings_.maxLongSide, true);
        AVRational rate = av_guess_frame_rate(input_.get(), inVideo_, nullptr);
        if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 120)
            rate = {30, 1};
        videoEncoder_->width = ow;
        videoEncoder_->height = oh;
        videoEncoder_->pix_fmt = AV_PIX_FMT_YUV420P;
        videoEncoder_->time_base = av_inv_q(rate);
        videoEncoder_->framerate = rate;
        videoEncoder_->bit_rate = settings_.videoBitRate;
        videoEncoder_->gop_size = 12;
        videoEncoder_->max_b_frames = 0;
        videoEncoder_->sample_aspect_ratio = {1, 1};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER)
            videoEncoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(videoEncoder_.get(), codec, nullptr);
        if (rc < 0)
            return avError("cannot open the MPEG-4 encoder", rc);
        outVideo_ = avformat_new_stream(output_.get(), nullptr);
        avcodec_parameters_from_context(outVideo_->codecpar, videoEncoder_.get());
        outVideo_->time_base = videoEncoder_->time_base;
        // A portrait clip keeps its rotation: the players turn it upright.
        size_t size = 0;
        if (const uint8_t* matrix = av_stream_get_side_data(inVideo_, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
            if (uint8_t* copy = av_stream_new_side_data(outVideo_, AV_PKT_DATA_DISPLAYMATRIX, size))
                std::copy(matrix, matrix + size, copy);
        }
        return Status::ok();
    }

    Status openAudioEncoder() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return Status::error("no AAC encoder");
        audioEncoder_.reset(avcodec_alloc_context3(codec));
        int rate = 44100;
        if (const int* rates = codec->supported_samplerates) {
            for (const int* r = rates; *r; ++r)
                if (*r == audioDecoder_->sample_rate)
                    rate = *r;
        }
        audioEncoder_->sample_rate = rate;
        audioEncoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        const int channels = std::min(2, std::max(1, audioDecoder_->ch_layout.nb_channels));
        av_channel_layout_default(&audioEncoder_->ch_layout, channels);
        audioEncoder_->bit_rate = settings_.audioBitRate;
        audioEncoder_->time_base = {1, rate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER)
            audioEncoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(audioEncoder_.get(), codec, nullptr);
        if (rc < 0)
            return avError("cannot open the AAC encoder", rc);
        outAudio_ = avformat_new_stream(output_.get(), nullptr);
        avcodec_parameters_from_context(outAudio_->codecpar, audioEncoder_.get());
        outAudio_->time_base = audioEncoder_->time_base;

        SwrContext* swr = nullptr;
        rc = swr_alloc_set_opts2(&swr, &audioEncoder_->ch_layout, audioEncoder_->sample_fmt, rate,
                                 &audioDecoder_->ch_layout, audioDecoder_->sample_fmt,
                                 audioDecoder_->sample_rate, 0, nullptr);
        swr_.reset(swr);
        if (rc < 0 || (rc = swr_init(swr_.get())) < 0)
            return avError("cannot convert the sound", rc);
        fifo_.reset(av_audio_fifo_alloc(audioEncoder_->sample_fmt, channels,
                                        audioEncoder_->frame_size > 0 ? audioEncoder_->frame_size : 1024));
        return Status::ok();
    }

    Status transcode() {
        auto packet = av::packet();
        auto frame = av::frame();
        for (;;) {
            const int rc = av_read_frame(input_.get(), packet.get());
            if (rc == AVERROR_EOF)
                break;
            if (rc < 0)
                return avError("cannot read the video", rc);
            Status s;
            if (packet->stream_index == inVideo_->index)
                s = decodeVideo(packet.get(), frame.get());
            else if (inAudio_ && packet->stream_index == inAudio_->index)
                s = decodeAudio(packet.get(), frame.get());
            av_packet_unref(packet.get());
            if (!s)
                return s;
        }
        if (Status s = decodeVideo(nullptr, frame.get()); !s)
            return s;
        if (Status s = encodeVideo(nullptr); !s)
            return s;
        if (audioEncoder_) {
            if (Status s = decodeAudio(nullptr, frame.get()); !s)
                return s;
            if (Status s = drainFifo(true); !s)
                return s;
            if (Status s = encodeAudio(nullptr); !s)
                return s;
        }
        return Status::ok();
    }

    Status decodeVideo(const AVPacket* packet, AVFrame* frame) {
        int rc = avcodec_send_packet(videoDecoder_.get(), packet);
        if (rc < 0 && rc != AVERROR_EOF)
            return avError("cannot decode the video", rc);
        while ((rc = avcodec_receive_frame(videoDecoder_.get(), frame)) == 0) {
            Status s = convertAndEncode(frame);
            av_frame_unref(frame);
            if (!s)
                return s;
        }
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF ? Status::ok()
                                                          : avError("cannot decode the video", rc);
    }

    Status convertAndEncode(const AVFrame* in) {
        if (in->width <= 0 || in->height <= 0 || in->width > kMaxSide || in->height > kMaxSide)
            return Status::error("the video's size is out of range");
        if (!sws_ || in->width != swsW_ || in->height != swsH_ || in->format != swsFormat_) {
            sws_.reset(sws_getContext(in->width, in->height, static_cast<AVPixelFormat>(in->format),
                                      videoEncoder_->width, videoEncoder_->height, AV_PIX_FMT_YUV420P,
                                      SWS_BICUBIC, nullptr, nullptr, nullptr));
            if (!sws_)
                return Status::error("cannot convert the video's pixels");
            swsW_ = in->width;
            swsH_ = in->height;
            swsFormat_ = in->format;
        }
        auto out = av::frame();
        out->format = AV_PIX_FMT_YUV420P;
        out->width = videoEncoder_->width;
        out->height = videoEncoder_->height;
        if (int rc = av_frame_get_buffer(out.get(), 0); rc < 0)
            return avError("out of memory", rc);
        sws_scale(sws_.get(), in->data, in->linesize, 0, in->height, out->data, out->linesize);
        int64_t ts = in->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = nextVideoPts_;
        else
            ts = av_rescale_q(ts - (inVideo_->start_time == AV_NOPTS_VALUE ? 0 : inVideo_->start_time),
                              inVideo_->time_base, videoEncoder_->time_base);
        // The encoder wants strictly rising times; a repeated one is dropped.
        if (ts < nextVideoPts_) {
            if (ts <= lastVideoPts_)
                return Status::ok();
        }
        lastVideoPts_ = ts;
        nextVideoPts_ = ts + 1;
        out->pts = ts;
        return encodeVideo(out.get());
    }

    Status encodeVideo(const AVFrame* frame) {
        return encode(videoEncoder_.get(), outVideo_, frame);
    }

    Status encodeAudio(const AVFrame* frame) {
        return encode(audioEncoder_.get(), outAudio_, frame);
    }

    Status encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame) {
        int rc = avcodec_send_frame(encoder, frame);
        if (rc < 0 && rc != AVERROR_EOF)
            return avError("cannot encode", rc);
        auto packet = av::packet();
        while ((rc = avcodec_receive_packet(encoder, packet.get())) == 0) {
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            rc = av_interleaved_write_frame(output_.get(), packet.get());
            if (rc < 0)
                return avError("cannot write the MP4", rc);
        }
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF ? Status::ok() : avError("cannot encode", rc);
    }

    Status decodeAudio(const AVPacket* packet, AVFrame* frame) {
        int rc = avcodec_send_packet(audioDecoder_.get(), packet);
        if (rc < 0 && rc != AVERROR_EOF)
            return Status::ok();  // damaged sound is skipped, the picture goes on
        while ((rc = avcodec_receive_frame(audioDecoder_.get(), frame)) == 0) {
            Status s = resample(frame);
            av_frame_unref(frame);
            if (!s)
                return s;
        }
        if (!packet) {
            // What the resampler still holds.
            if (Status s = resample(nullptr); !s)
                return s;
        }
        return drainFifo(false);
    }

    Status resample(const AVFrame* in) {
        const int channels = audioEncoder_->ch_layout.nb_channels;
        const int room = swr_get_out_samples(swr_.get(), in ? in->nb_samples : 0);
        if (room <= 0)
            return Status::ok();
        uint8_t** data = nullptr;
        if (av_samples_alloc_array_and_samples(&data, nullptr, channels, room, audioEncoder_->sample_fmt, 0) < 0)
            return Status::error("out of memory");
        const int got = swr_convert(swr_.get(), data, room, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                    in ? in->nb_samples : 0);
        if (got > 0)
            av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(data), got);
        av_freep(&data[0]);
        av_freep(&data);
        return Status::ok();
    }

    Status drainFifo(bool all) {
        const int size = audioEncoder_->frame_size > 0 ? audioEncoder_->frame_size : 1024;
        while (av_audio_fifo_size(fifo_.get()) >= size || (all && av_audio_fifo_size(fifo_.get()) > 0)) {
            const int n = std::min(size, av_audio_fifo_size(fifo_.get()));
            auto frame = av::frame();
            frame->nb_samples = n;
            frame->format = audioEncoder_->sample_fmt;
            frame->sample_rate = audioEncoder_->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &audioEncoder_->ch_layout);
            if (int rc = av_frame_get_buffer(frame.get(), 0); rc < 0)
                return avError("out of memory", rc);
            av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), n);
            frame->pts = audioPts_;
            audioPts_ += n;
            if (Status s = encodeAudio(frame.get()); !s)
                return s;
        }
        return Status::ok();
    }

    ExportSettings settings_;
    av::Input input_;
    std::unique_ptr<AVFormatContext, OutputCloser> output_;
    AVStream* inVideo_ = nullptr;
    AVStream* inAudio_ = nullptr;
    AVStream* outVideo_ = nullptr;
    AVStream* outAudio_ = nullptr;
    av::Codec videoDecoder_, audioDecoder_, videoEncoder_, audioEncoder_;
    av::Sws sws_;
    int swsW_ = 0, swsH_ = 0, swsFormat_ = -1;
    av::Swr swr_;
    av::Fifo fifo_;
    int64_t nextVideoPts_ = 0;
    int64_t lastVideoPts_ = -1;
    int64_t audioPts_ = 0;
    bool headerWritten_ = false;
};

}  // namespace

Status exportMp4(const std::string& source, const std::string& destination, const ExportSettings& settings) {
    Status status;
    {
        Exporter exporter(settings);
        status = exporter.run(source, destination);
    }
    if (!status) {
        std::error_code ec;
        std::filesystem::remove(destination, ec);
    }
    return status;
}

// --- VideoFrameReader ---

// The sound track decoded beside the pictures, converted to 16-bit frames
// of its first frame's rate and channels.
struct SoundTrack {
    ~SoundTrack() { av_channel_layout_uninit(&inLayout); }

    AVStream* stream = nullptr;
    av::Codec decoder;
    av::Frame frame = av::frame();
    av::Swr swr;
    int rate = 0;
    int channels = 0;
    // What the converter was made for.
    int inRate = 0;
    int inFormat = -1;
    AVChannelLayout inLayout{};
    double nextSeconds = 0;
    std::deque<SoundChunk> chunks;
};

struct VideoFrameReader::Impl {
    ~Impl() {
        // The input reads through `io`: it goes first.
        sound.reset();
        opened.decoder.reset();
        opened.input.reset();
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    Opened opened;
    std::unique_ptr<SoundTrack> sound;
    av::Frame frame = av::frame();
    av::Sws sws;
    int rotation = 0;
    int boxW = 0, boxH = 0;
    bool flushed = false;
    bool ended = false;
    // Reading a file that is still arriving.
    std::shared_ptr<GrowingFile> source;
    AVIOContext* io = nullptr;
    std::uint64_t position = 0;
};

namespace {

// libav reads in pieces of this size; a read waits for at most this much.
constexpr int kStreamBufferBytes = 64 * 1024;

int readGrowing(void* opaque, uint8_t* buffer, int size) {
    auto& d = *static_cast<VideoFrameReader::Impl*>(opaque);
    const long got = d.source->read(d.position, reinterpret_cast<char*>(buffer), static_cast<std::size_t>(size));
    if (got < 0)
        return AVERROR_EXIT;
    if (got == 0)
        return AVERROR_EOF;
    d.position += static_cast<std::uint64_t>(got);
    return static_cast<int>(got);
}

int64_t seekGrowing(void* opaque, int64_t offset, int whence) {
    auto& d = *static_cast<VideoFrameReader::Impl*>(opaque);
    const auto total = d.source->totalSize();
    if (whence & AVSEEK_SIZE)
        return total ? static_cast<int64_t>(*total) : AVERROR(ENOSYS);
    int64_t target = offset;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: break;
        case SEEK_CUR: target += static_cast<int64_t>(d.position); break;
        case SEEK_END:
            if (!total)
                return AVERROR(ENOSYS);
            target += static_cast<int64_t>(*total);
            break;
        default: return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    d.position = static_cast<std::uint64_t>(target);
    return target;
}

}  // namespace

VideoFrameReader::VideoFrameReader() : impl_(std::make_unique<Impl>()) {}
VideoFrameReader::~VideoFrameReader() = default;

Result<std::unique_ptr<VideoFrameReader>> VideoFrameReader::open(std::shared_ptr<GrowingFile> source, int maxWidth,
                                                                 int maxHeight) {
    if (!source)
        return Status::error("no video to read");
    std::unique_ptr<VideoFrameReader> reader(new VideoFrameReader());
    Impl& d = *reader->impl_;
    d.source = std::move(source);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kStreamBufferBytes));
    if (!buffer)
        return Status::error("cannot open the video: out of memory");
    d.io = avio_alloc_context(buffer, kStreamBufferBytes, 0, &d, readGrowing, nullptr, seekGrowing);
    if (!d.io) {
        av_free(buffer);
        return Status::error("cannot open the video: out of memory");
    }
    // While the header is read every seek goes to the file: libav would
    // otherwise read through a short jump (a small video's index after its
    // pictures) byte by byte, waiting for the download instead of fetching
    // the index ahead. The pictures are then read through the buffer.
    d.io->direct = 1;
    auto opened = openVideo("", d.io);
    d.io->direct = 0;
    if (!opened)
        return opened.status();
    d.opened = std::move(opened).value();
    d.rotation = av::uprightRotation(d.opened.stream);
    d.boxW = std::max(1, maxWidth);
    d.boxH = std::max(1, maxHeight);
    return reader;
}

Result<std::unique_ptr<VideoFrameReader>> VideoFrameReader::open(const std::string& url, int maxWidth,
                                                                 int maxHeight, const std::atomic<bool>* cancel) {
    auto opened = openVideo(url, nullptr, 0, 0, cancel);
    if (!opened)
        return opened.status();
    std::unique_ptr<VideoFrameReader> reader(new VideoFrameReader());
    reader->impl_->opened = std::move(opened).value();
    reader->impl_->rotation = av::uprightRotation(reader->impl_->opened.stream);
    reader->impl_->boxW = std::max(1, maxWidth);
    reader->impl_->boxH = std::max(1, maxHeight);
    return reader;
}

namespace {

// Sound tracks outside these are not played.
constexpr int kMinSoundRate = 1000;
constexpr int kMaxSoundRate = 384000;

void convertSound(SoundTrack& t, const AVFrame* f) {
    if (f->nb_samples <= 0 || f->sample_rate < kMinSoundRate || f->sample_rate > kMaxSoundRate)
        return;
    AVChannelLayout inLayout{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&inLayout, std::max(1, f->ch_layout.nb_channels));
    else if (av_channel_layout_copy(&inLayout, &f->ch_layout) < 0)
        return;
    if (!t.swr || f->sample_rate != t.inRate || f->format != t.inFormat ||
        av_channel_layout_compare(&inLayout, &t.inLayout) != 0) {
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, t.channels);
        SwrContext* swr = nullptr;
        int rc = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, t.rate, &inLayout,
                                     static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        t.swr.reset(swr);
        av_channel_layout_uninit(&outLayout);
        if (rc < 0 || swr_init(t.swr.get()) < 0) {
            t.swr.reset();
            av_channel_layout_uninit(&inLayout);
            return;
        }
        t.inRate = f->sample_rate;
        t.inFormat = f->format;
        av_channel_layout_uninit(&t.inLayout);
        t.inLayout = inLayout;
        inLayout = {};
    }
    av_channel_layout_uninit(&inLayout);
    const int room = swr_get_out_samples(t.swr.get(), f->nb_samples);
    if (room <= 0)
        return;
    SoundChunk chunk;
    chunk.sampleRate = t.rate;
    chunk.channels = t.channels;
    chunk.samples.resize(static_cast<std::size_t>(room) * static_cast<std::size_t>(t.channels));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.samples.data())};
    const int got = swr_convert(t.swr.get(), out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (got <= 0)
        return;
    chunk.samples.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(t.channels));
    chunk.seconds = t.nextSeconds;
    if (const int64_t ts = f->best_effort_timestamp; ts != AV_NOPTS_VALUE) {
        const int64_t start = t.stream->start_time == AV_NOPTS_VALUE ? 0 : t.stream->start_time;
        chunk.seconds = std::max(0.0, static_cast<double>(ts - start) * av_q2d(t.stream->time_base));
    }
    t.nextSeconds = chunk.seconds + static_cast<double>(got) / t.rate;
    t.chunks.push_back(std::move(chunk));
}

// Decodes one packet of the sound track (null: what the decoder still holds).
void decodeSoundPacket(SoundTrack& t, const AVPacket* packet) {
    if (packet && packet->stream_index != t.stream->index)
        return;
    // Damaged sound is skipped; the pictures go on.
    if (avcodec_send_packet(t.decoder.get(), packet) < 0 && packet)
        return;
    while (avcodec_receive_frame(t.decoder.get(), t.frame.get()) == 0) {
        convertSound(t, t.frame.get());
        av_frame_unref(t.frame.get());
    }
}

}  // namespace

bool VideoFrameReader::decodeSound() {
    Impl& d = *impl_;
    if (d.sound)
        return true;
    AVFormatContext* input = d.opened.input.get();
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, d.opened.stream->index, nullptr, 0);
    if (index < 0)
        return false;
    auto track = std::make_unique<SoundTrack>();
    track->stream = input->streams[index];
    auto decoder = openDecoder(track->stream);
    if (!decoder)
        return false;
    track->decoder = std::move(decoder).value();
    track->rate = track->decoder->sample_rate;
    if (track->rate < kMinSoundRate || track->rate > kMaxSoundRate)
        return false;
    track->channels = std::clamp(track->decoder->ch_layout.nb_channels, 1, 2);
    d.sound = std::move(track);
    return true;
}

std::deque<SoundChunk> VideoFrameReader::takeSound() {
    if (!impl_->sound)
        return {};
    return std::exchange(impl_->sound->chunks, {});
}

std::optional<VideoFrame> VideoFrameReader::next() {
    Impl& d = *impl_;
    if (d.ended)
        return std::nullopt;
    av_frame_unref(d.frame.get());
    std::function<void(const AVPacket*)> sound;
    if (d.sound)
        sound = [&d](const AVPacket* packet) { decodeSoundPacket(*d.sound, packet); };
    if (!decodeNext(d.opened.input.get(), d.opened.stream, d.opened.decoder.get(), d.frame.get(), d.flushed,
                    sound)) {
        d.ended = true;
        return std::nullopt;
    }
    const AVFrame* f = d.frame.get();
    const bool quarter = d.rotation == 90 || d.rotation == 270;
    auto [w, h] = fitInto(quarter ? f->height : f->width, quarter ? f->width : f->height, d.boxW, d.boxH, false);
    auto image = toImage(f, quarter ? h : w, quarter ? w : h);
    if (!image) {
        d.ended = true;
        return std::nullopt;
    }
    VideoFrame out;
    out.image = rotate(*image, d.rotation);
    const AVStream* st = d.opened.stream;
    int64_t ts = f->best_effort_timestamp;
    if (ts != AV_NOPTS_VALUE) {
        if (st->start_time != AV_NOPTS_VALUE)
            ts -= st->start_time;
        out.seconds = std::max(0.0, ts * av_q2d(st->time_base));
    }
    return out;
}

double VideoFrameReader::duration() const {
    const AVFormatContext* input = impl_->opened.input.get();
    return input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0;
}

double VideoFrameReader::frameRate() const {
    AVRational rate = av_guess_frame_rate(impl_->opened.input.get(), impl_->opened.stream, nullptr);
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30;
}

// --- VideoExporter ---

std::shared_ptr<VideoExporter> VideoExporter::shared() {
    static auto exporter = std::make_shared<VideoExporter>();
    return exporter;
}

VideoExporter::VideoExporter() : queue_(foundation::DispatchQueue::serial("video.export")) {}

void VideoExporter::exportMp4(std::string source, std::string destination,
                              std::function<void(Status)> done, foundation::QueuePtr reply,
                              ExportSettings settings) {
    if (!reply)
        reply = foundation::DispatchQueue::main();
    queue_->async([source = std::move(source), destination = std::move(destination),
                   done = std::move(done), reply, settings] {
        Status status = video::exportMp4(source, destination, settings);
        reply->async([done, status] { done(status); });
    });
}

void VideoExporter::firstFrame(std::string url, std::function<void(Result<media::Image>)> done,
                               foundation::QueuePtr reply) {
    if (!reply)
        reply = foundation::DispatchQueue::main();
    queue_->async([url = std::move(url), done = std::move(done), reply] {
        auto image = video::firstFrame(url);
        reply->async([done, image] { done(image); });
    });
}

}  // namespace video
