#pragma once
// The first picture of a file's video with libav's own calls and nothing
// else: the baseline of the benchmarks that measure platform/video's stills.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string>

namespace bench {

class BareFirstFrame {
  public:
    // `seek`: ask for the start before reading, as a thumbnail at time 0 does.
    BareFirstFrame(const std::string& source, bool seek) {
        avformat_open_input(&in_, source.c_str(), nullptr, nullptr);
        avformat_find_stream_info(in_, nullptr);
        const int vi = av_find_best_stream(in_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(in_->streams[vi]->codecpar->codec_id);
        dec_ = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec_, in_->streams[vi]->codecpar);
        avcodec_open2(dec_, codec, nullptr);
        if (seek)
            av_seek_frame(in_, vi, 0, AVSEEK_FLAG_BACKWARD);
        AVPacket* packet = av_packet_alloc();
        frame_ = av_frame_alloc();
        bool got = false;
        while (!got && av_read_frame(in_, packet) >= 0) {
            if (packet->stream_index == vi) {
                avcodec_send_packet(dec_, packet);
                got = avcodec_receive_frame(dec_, frame_) == 0;
            }
            av_packet_unref(packet);
        }
        if (!got) {
            avcodec_send_packet(dec_, nullptr);
            avcodec_receive_frame(dec_, frame_);
        }
        av_packet_free(&packet);
    }
    ~BareFirstFrame() {
        av_frame_free(&frame_);
        avcodec_free_context(&dec_);
        avformat_close_input(&in_);
    }
    BareFirstFrame(const BareFirstFrame&) = delete;
    BareFirstFrame& operator=(const BareFirstFrame&) = delete;

    const AVFrame* frame() const { return frame_; }

  private:
    AVFormatContext* in_ = nullptr;
    AVCodecContext* dec_ = nullptr;
    AVFrame* frame_ = nullptr;
};

}  // namespace bench
