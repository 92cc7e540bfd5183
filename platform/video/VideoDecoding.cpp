/*
 * Turns a video address, or the caller's own I/O, into decoded pictures and those into upright
 * images. openVideo joins the steps: openInput restricts what libav may open, the best video
 * stream is chosen and its size checked, and openDecoder prepares a decoder that may shrink while
 * decoding. decodeNext is then called repeatedly with the same `flushed` flag, and each frame goes
 * through toImage and, last, rotate. The stream pointer and the custom I/O tie these steps
 * together: the first lives inside the input, the second must outlive it.
 */
#include "platform/video/VideoDecoding.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/av/MediaSource.h"
#include "platform/video/LibAv.h"

extern "C" {
#include <libavutil/display.h>
}

namespace video {

using foundation::Result;
using foundation::Status;

namespace av {

// libav gives the angle counter-clockwise, so it is negated and rounded to the nearest quarter
// turn: -90 becomes 90, and 90 becomes -90, which the last line lifts to 270. No matrix, or a
// short one, counts as upright.
int uprightRotation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix =
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // A matrix that cannot be inverted yields NaN, which lround could not turn into a meaningful
    // number.
    if (std::isnan(counterClockwise))
        return 0;
    int degrees = static_cast<int>(std::lround(-counterClockwise / 90.0)) * 90;
    degrees %= 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

}  // namespace av

namespace {

// libav polls this during blocking I/O, and 1 makes it give up. The flag is atomic because another
// thread may set it meanwhile.
int cancelledRead(void* flag) {
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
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
    // Rounded up so the reduced picture is never smaller than the one wanted. For 1280 x 720 and a
    // box of 320 x 320 the scale is 0.25 and 320 x 180 is needed: two halvings give just that, a
    // third would be too small. A decoder whose max_lowres is 0 stays at 0.
    const int needW = static_cast<int>(std::ceil(w * scale));
    const int needH = static_cast<int>(std::ceil(h * scale));
    int reduction = 0;
    while (reduction < codec->max_lowres && (w >> (reduction + 1)) >= needW &&
           (h >> (reduction + 1)) >= needH)
        ++reduction;
    return reduction;
}

}  // namespace

Status avError(const char* what, int code) {
    return Status::error(std::string(what) + ": " + av::errorText(code));
}

Result<av::Input> openInput(const std::string& url, AVIOContext* io,
                            const std::atomic<bool>* cancel) {
    // libav's notes about the files it reads belong in no one's console.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    AVFormatContext* raw = nullptr;
    // The I/O and the interrupt callback must be in place before opening starts, so the context is
    // made here; otherwise avformat_open_input allocates it.
    if (io || cancel) {
        raw = avformat_alloc_context();
        if (!raw)
            return Status::error("cannot open the video: out of memory");
    }
    // The custom I/O flag keeps libav from closing `io` with the input: the caller still owns it
    // and frees it after the input is gone.
    if (io) {
        raw->pb = io;
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // The flag is only loaded, despite the cast. It must live as long as the input, since later
    // packet reads poll it too.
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
    // On failure this frees the context itself, so `raw` gets its owner only after success.
    int rc = avformat_open_input(&raw, target.c_str(), nullptr, &options);
    // libav leaves the options it did not use in the dictionary, so it is freed on both outcomes.
    av_dict_free(&options);
    if (rc < 0)
        return avError("cannot open the video", rc);
    av::Input input(raw);
    // Fills in sizes and codec details that the header may lack, by reading ahead. The packets
    // read are kept and come again from av_read_frame, so no picture is lost.
    rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0)
        return avError("cannot read the video's streams", rc);
    return input;
}

Result<av::Codec> openDecoder(const AVStream* stream, int boxW, int boxH) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return Status::error("no decoder for the stream");
    av::Codec ctx(avcodec_alloc_context3(codec));
    int rc = avcodec_parameters_to_context(ctx.get(), stream->codecpar);
    if (rc < 0)
        return avError("bad stream parameters", rc);
    ctx->pkt_timebase = stream->time_base;
    // Like the parameters copied above, this must be set before avcodec_open2, which configures
    // the decoder from it.
    ctx->lowres = reductionCovering(stream, codec, boxW, boxH);
    rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0)
        return avError("cannot open the decoder", rc);
    return ctx;
}

Result<Opened> openVideo(const std::string& url, AVIOContext* io, int boxW,
                         int boxH, const std::atomic<bool>* cancel) {
    auto input = openInput(url, io, cancel);
    if (!input)
        return input.status();
    const int index = av_find_best_stream(input->get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return Status::error("the file holds no video");
    AVStream* stream = (*input)->streams[index];
    // Checked before the decoder is opened, so sides of zero or beyond kMaxSide never reach it.
    if (stream->codecpar->width <= 0 || stream->codecpar->height <= 0 ||
        stream->codecpar->width > kMaxSide || stream->codecpar->height > kMaxSide)
        return Status::error("the video's size is out of range");
    auto decoder = openDecoder(stream, boxW, boxH);
    if (!decoder)
        return decoder.status();
    // `stream` points into the input's context; moving the owning handle does not move that
    // context, so the pointer holds for as long as the input lives.
    return Opened{std::move(input).value(), stream, std::move(decoder).value()};
}

// Asks the decoder for a picture first and feeds it only when it wants more, since one packet may
// yield no picture or several. `flushed` must start false and be kept between calls. Each call
// drops what `frame` held before.
bool decodeNext(AVFormatContext* input, const AVStream* stream, AVCodecContext* decoder,
                AVFrame* frame, bool& flushed, const std::function<void(const AVPacket*)>& other) {
    auto packet = av::packet();
    for (;;) {
        const int rc = avcodec_receive_frame(decoder, frame);
        if (rc == 0)
            return true;
        // Anything but a request for more input ends the pictures: the decoder is drained or has
        // failed.
        if (rc != AVERROR(EAGAIN))
            return false;
        if (flushed)
            return false;
        const int read = av_read_frame(input, packet.get());
        // The end of the file and a read error are handled alike: the null packet makes the
        // decoder release the pictures it held back for reordering, and `other` gets a null once
        // so it can drain as well.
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
        // The packet is reused for the next read, so `other` must take its own reference to keep
        // the data beyond its call.
        av_packet_unref(packet.get());
    }
}

// Expects 0, 90, 180 or 270 degrees clockwise. In a 3 x 2 image turned by 90, the top left pixel
// (0, 0) goes to (1, 0), the top right of the 2 x 3 result; by 270 it goes to (0, 2), the bottom
// left.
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
    // Four bytes a pixel with no padding between rows, as the bitmap stores them: a width of 640
    // gives a stride of 2560.
    int strides[4] = {w * 4, 0, 0, 0};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    // BGRA bytes are 0xAARRGGBB words here; video is opaque, so the alpha
    // libswscale writes is 255 and the pixels are already premultiplied.
    return media::Image(std::move(bitmap));
}

// Keeps the proportions and never enlarges to fill the box; `w` and `h` must be positive. 500 x
// 333 in 250 x 250 has scale 0.5 and gives 250 x 167, or 250 x 166 with `even`. The lower limits
// keep a very thin picture from rounding to a side of 0.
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

}  // namespace video
