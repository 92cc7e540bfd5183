/*
 * Encodes a synthetic clip with libav: an MPEG-4 picture and, if asked for, an AAC tone. The
 * encoders and their streams are set up first, because the container's header describes every
 * stream and has to be written before the first packet. Each picture is then painted and passed
 * through drain, which moves finished packets from encoder to file, and the tone is brought up to
 * the same moment so the two stay interleaved. At the end both encoders are flushed before the
 * trailer closes the container. The first failing step that is checked ends the work with its name
 * and libav's error text.
 */
#include "platform/video/testing/TestClips.h"

#include <cmath>

#include "platform/video/LibAv.h"

extern "C" {
#include <libavutil/display.h>
}

namespace video::testing {

using foundation::Status;

namespace {

// Freeing the context does not close the file it writes to, so that comes first. `pb` is still
// null when setup failed before the file was opened.
struct OutputFree {
    void operator()(AVFormatContext* c) const {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

Status fail(const char* what, int rc) { return Status::error(std::string(what) + ": " + av::errorText(rc)); }

// Sends one picture or block of sound and writes whatever packets are ready, which can be none or
// several, as encoders may hold frames back. A null `frame` tells the encoder that no more will
// come and brings out what it held.
Status drain(AVFormatContext* out, AVCodecContext* enc, AVStream* st, const AVFrame* frame) {
    int rc = avcodec_send_frame(enc, frame);
    if (rc < 0 && rc != AVERROR_EOF)
        return fail("send", rc);
    auto pkt = av::packet();
    while ((rc = avcodec_receive_packet(enc, pkt.get())) == 0) {
        // The muxer may choose its own time base when it writes the header. With a stream base of
        // 1/15000, picture 3 at 15 frames a second goes from 3 to 3000.
        av_packet_rescale_ts(pkt.get(), enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        // The muxer takes over the packet's data and leaves `pkt` blank, so the loop can fill it
        // again.
        if ((rc = av_interleaved_write_frame(out, pkt.get())) < 0)
            return fail("write", rc);
    }
    return Status::ok();
}

}  // namespace

Status writeClip(const std::string& path, const ClipSpec& spec) {
    AVFormatContext* raw = nullptr;
    int rc = avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str());
    if (rc < 0 || !raw)
        return fail("container", rc);
    std::unique_ptr<AVFormatContext, OutputFree> out(raw);

    const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    av::Codec venc(avcodec_alloc_context3(vcodec));
    venc->width = spec.width;
    venc->height = spec.height;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, which lets the loop below use the picture's index as its timestamp.
    venc->time_base = {1, spec.fps};
    venc->framerate = {spec.fps, 1};
    venc->bit_rate = 2'000'000;
    venc->gop_size = 10;
    // Such containers keep the codec's setup in their header instead of in the packets. The flag
    // has to be set before the encoder is opened.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(venc.get(), vcodec, nullptr)) < 0)
        return fail("video encoder", rc);
    AVStream* vst = avformat_new_stream(out.get(), nullptr);
    avcodec_parameters_from_context(vst->codecpar, venc.get());
    vst->time_base = venc->time_base;
    // The pixels stay unturned; the turn is only a 3x3 matrix stored with the stream, and it must
    // be there before the header is written.
    if (spec.rotation != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(vst, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        av_display_rotation_set(matrix, spec.rotation);  // clockwise, as the players read it
    }

    // Stays null for a silent clip, which is what the later checks of `aenc` go by.
    av::Codec aenc;
    AVStream* ast = nullptr;
    if (spec.audio) {
        const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        aenc.reset(avcodec_alloc_context3(acodec));
        aenc->sample_rate = 44100;
        aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&aenc->ch_layout, 2);
        aenc->bit_rate = 96000;
        aenc->time_base = {1, 44100};
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(aenc.get(), acodec, nullptr)) < 0)
            return fail("audio encoder", rc);
        ast = avformat_new_stream(out.get(), nullptr);
        avcodec_parameters_from_context(ast->codecpar, aenc.get());
        ast->time_base = aenc->time_base;
    }
    if ((rc = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return fail("open", rc);
    if ((rc = avformat_write_header(out.get(), nullptr)) < 0)
        return fail("header", rc);

    // Rounds to the nearest picture: 0.5 seconds at 15 a second is 7.5 and gives 8.
    const int frames = static_cast<int>(std::lround(spec.seconds * spec.fps));
    auto frame = av::frame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = spec.width;
    frame->height = spec.height;
    av_frame_get_buffer(frame.get(), 0);
    int64_t samples = 0;
    for (int i = 0; i < frames; ++i) {
        // The encoder may still refer to the last picture's buffer; this makes a copy in that
        // case, so painting does not change a picture it holds.
        av_frame_make_writable(frame.get());
        // Top half: red on the first frame, then shifting hues; bottom: grey
        // with a white bar that moves one step a frame.
        const int y0 = i == 0 ? 81 : 40 + (i * 37) % 180;
        const int u0 = i == 0 ? 90 : (i * 53) % 256;
        const int v0 = i == 0 ? 240 : (i * 29) % 256;
        for (int y = 0; y < spec.height; ++y) {
            for (int x = 0; x < spec.width; ++x) {
                const bool top = y < spec.height / 2;
                // The bar is 11 pixels wide, moves 8 pixels a picture and starts again at the left
                // edge once it passes the width.
                const bool bar = !top && std::abs(x - (i * 8) % spec.width) < 6;
                frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(top ? y0 : (bar ? 235 : 128));
            }
        }
        // Colour is stored at half the width and half the height, so the top half of the picture
        // ends at a quarter of `height` here.
        for (int y = 0; y < spec.height / 2; ++y) {
            for (int x = 0; x < spec.width / 2; ++x) {
                const bool top = y < spec.height / 4;
                frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(top ? u0 : 128);
                frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(top ? v0 : 128);
            }
        }
        frame->pts = i;
        if (Status s = drain(out.get(), venc.get(), vst, frame.get()); !s)
            return s;
        if (aenc) {
            // The number of samples due by the end of this picture. At 15 pictures a second the
            // first is owed 2940, which holds two blocks of 1024; the other 892 wait for the next
            // picture. A last part shorter than a block is not written.
            const int64_t until = static_cast<int64_t>((i + 1) * 44100LL / spec.fps);
            while (samples + aenc->frame_size <= until) {
                auto af = av::frame();
                af->format = AV_SAMPLE_FMT_FLTP;
                af->sample_rate = 44100;
                af->nb_samples = aenc->frame_size;
                av_channel_layout_copy(&af->ch_layout, &aenc->ch_layout);
                av_frame_get_buffer(af.get(), 0);
                // The format is planar, so each channel has a buffer of its own. Counting from
                // `samples` carries the sine on from block to block without a click.
                for (int c = 0; c < 2; ++c) {
                    auto* data = reinterpret_cast<float*>(af->data[c]);
                    for (int n = 0; n < af->nb_samples; ++n)
                        data[n] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440 * (samples + n) / 44100.0));
                }
                af->pts = samples;
                samples += af->nb_samples;
                if (Status s = drain(out.get(), aenc.get(), ast, af.get()); !s)
                    return s;
            }
        }
    }
    // Packets still held in the encoders have to reach the file before the trailer, which
    // completes the container's index.
    if (Status s = drain(out.get(), venc.get(), vst, nullptr); !s)
        return s;
    if (aenc)
        if (Status s = drain(out.get(), aenc.get(), ast, nullptr); !s)
            return s;
    if ((rc = av_write_trailer(out.get())) < 0)
        return fail("trailer", rc);
    return Status::ok();
}

}  // namespace video::testing
