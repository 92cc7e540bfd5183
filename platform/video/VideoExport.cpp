// Export to MP4: MPEG-4 Part 2 video and AAC sound, index at the front.
#include "platform/video/Video.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/video/LibAv.h"
#include "platform/video/VideoDecoding.h"

namespace video {

using foundation::Result;
using foundation::Status;

namespace {

// Copies one source video to one MP4 by decoding and encoding again. run() opens the input, then
// the encoders, writes the header, lets transcode() pump packets and writes the trailer. Pictures
// go decodeVideo, convertAndEncode, encodeVideo. Sound goes decodeAudio, resample, fifo_,
// drainFifo, encodeAudio. Both end in encode(), which writes to the shared output_. An object
// serves one run(): the clocks and contexts it leaves behind are not reset.
class Exporter {
  public:
    Exporter(const ExportSettings& settings) : settings_(settings) {}

    // Returns at the first failure and leaves the half-made file on disk; exportMp4 removes it.
    // The order matters: the encoders take their settings from the open decoders and streams, and
    // the output streams must exist before the header is written.
    Status run(const std::string& source, const std::string& destination) {
        auto input = openInput(source);
        if (!input)
            return input.status();
        input_ = std::move(input).value();
        const int v = av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (v < 0)
            return Status::error("the file holds no video");
        inVideo_ = input_->streams[v];
        // Checked on the declared size before a decoder is opened. convertAndEncode checks again
        // for each frame, because a stream can change size on the way.
        if (inVideo_->codecpar->width <= 0 || inVideo_->codecpar->height <= 0 ||
            inVideo_->codecpar->width > kMaxSide || inVideo_->codecpar->height > kMaxSide)
            return Status::error("the video's size is out of range");
        auto vdec = openDecoder(inVideo_);
        if (!vdec)
            return vdec.status();
        videoDecoder_ = std::move(vdec).value();
        // Passing the video's index makes libav prefer sound that belongs with that picture. A
        // negative result means no sound track, and the export goes on without one.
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
        // The format is named outright, so the destination's extension does not decide it.
        int rc = avformat_alloc_output_context2(&raw, nullptr, "mp4", destination.c_str());
        if (rc < 0 || !raw)
            return avError("cannot make the MP4", rc);
        // Owned from here on, so the early returns below free it.
        output_.reset(raw);
        if (Status s = openVideoEncoder(); !s)
            return s;
        // audioDecoder_ is empty for a clip without readable sound. Then no audio stream is made,
        // audioEncoder_ stays empty and transcode() skips the sound's final flush.
        if (audioDecoder_)
            if (Status s = openAudioEncoder(); !s)
                return s;
        rc = avio_open(&output_->pb, destination.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0)
            return avError("cannot write the MP4", rc);
        AVDictionary* options = nullptr;
        // Makes the muxer move the index in front of the media data when the trailer is written,
        // so a player can start before it has the whole file.
        av_dict_set(&options, "movflags", "+faststart", 0);
        // The muxer may replace the streams' time bases here, which is why encode() rescales each
        // packet instead of counting on the bases set earlier.
        rc = avformat_write_header(output_.get(), &options);
        // Options the muxer did not take are left in the dictionary, so it is freed whether or not
        // the header succeeded.
        av_dict_free(&options);
        if (rc < 0)
            return avError("cannot start the MP4", rc);
        headerWritten_ = true;

        if (Status s = transcode(); !s)
            return s;
        // Writes the index, without which an MP4 cannot be played. All encoders must be drained by
        // now, as transcode() does last.
        rc = av_write_trailer(output_.get());
        if (rc < 0)
            return avError("cannot finish the MP4", rc);
        return Status::ok();
    }

    // avformat_free_context does not close the file, so it is closed here, before output_ itself
    // is destroyed. pb is null when run() failed before avio_open.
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

    // Needs input_, inVideo_ and output_ set. It opens the encoder first and then adds the stream
    // that describes it.
    Status openVideoEncoder() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!codec)
            return Status::error("no MPEG-4 encoder");
        videoEncoder_.reset(avcodec_alloc_context3(codec));
        const int w = inVideo_->codecpar->width;
        const int h = inVideo_->codecpar->height;
        // The limits are for a long and a short side, so the box is turned to match the picture.
        // With limits of 1280 and 720, a 1080x1920 picture gets a 720x1280 box and not 1280x720.
        // The even sizes suit YUV420P, whose colour planes have half the width and height.
        const bool landscape = w >= h;
        auto [ow, oh] = fitInto(w, h, landscape ? settings_.maxLongSide : settings_.maxShortSide,
                                landscape ? settings_.maxShortSide : settings_.maxLongSide, true);
        AVRational rate = av_guess_frame_rate(input_.get(), inVideo_, nullptr);
        // An unknown or implausible rate becomes 30. A 240 fps clip is then timed in ticks of 1/30
        // s, and convertAndEncode drops the pictures that land on a tick already used.
        if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 120)
            rate = {30, 1};
        videoEncoder_->width = ow;
        videoEncoder_->height = oh;
        videoEncoder_->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one picture at the nominal rate, so at 30 fps the picture at 2 s has time
        // 60.
        videoEncoder_->time_base = av_inv_q(rate);
        videoEncoder_->framerate = rate;
        videoEncoder_->bit_rate = settings_.videoBitRate;
        videoEncoder_->gop_size = 12;
        // Without B-frames the packets leave the encoder in the order the pictures went in.
        videoEncoder_->max_b_frames = 0;
        videoEncoder_->sample_aspect_ratio = {1, 1};
        // MP4 keeps the codec's setup data in the file's header and not in the packets. The flag
        // has to be set before the encoder is opened.
        if (output_->oformat->flags & AVFMT_GLOBALHEADER)
            videoEncoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(videoEncoder_.get(), codec, nullptr);
        if (rc < 0)
            return avError("cannot open the MPEG-4 encoder", rc);
        outVideo_ = avformat_new_stream(output_.get(), nullptr);
        // Done after avcodec_open2, since opening is what fills in the setup data copied here.
        avcodec_parameters_from_context(outVideo_->codecpar, videoEncoder_.get());
        outVideo_->time_base = videoEncoder_->time_base;
        // A portrait clip keeps its rotation: the players turn it upright.
        size_t size = 0;
        // The pixels are encoded as stored, unturned, so the matrix has to travel with them. The
        // new stream gets its own copy, as the original belongs to input_.
        if (const uint8_t* matrix = av_stream_get_side_data(inVideo_, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
            if (uint8_t* copy = av_stream_new_side_data(outVideo_, AV_PKT_DATA_DISPLAYMATRIX, size))
                std::copy(matrix, matrix + size, copy);
        }
        return Status::ok();
    }

    // Needs audioDecoder_ open. Besides the encoder and its stream it builds the two stages
    // between them: swr_ to convert the samples and fifo_ to cut them into encoder-sized frames.
    Status openAudioEncoder() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return Status::error("no AAC encoder");
        audioEncoder_.reset(avcodec_alloc_context3(codec));
        // The source's rate is kept when the encoder lists it, as with 48000. Otherwise, for
        // instance at 192000, or when there is no list, the sound is resampled to 44100. The list
        // ends with a zero.
        int rate = 44100;
        if (const int* rates = codec->supported_samplerates) {
            for (const int* r = rates; *r; ++r)
                if (*r == audioDecoder_->sample_rate)
                    rate = *r;
        }
        audioEncoder_->sample_rate = rate;
        audioEncoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        // Mono stays mono and everything wider is mixed down to stereo: 6 channels give 2, and an
        // unknown count of 0 gives 1.
        const int channels = std::min(2, std::max(1, audioDecoder_->ch_layout.nb_channels));
        av_channel_layout_default(&audioEncoder_->ch_layout, channels);
        audioEncoder_->bit_rate = settings_.audioBitRate;
        // One tick is one sample, which is what audioPts_ counts.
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
        // Taken over before rc is looked at, so a converter that was made but failed to start is
        // freed too.
        swr_.reset(swr);
        if (rc < 0 || (rc = swr_init(swr_.get())) < 0)
            return avError("cannot convert the sound", rc);
        // frame_size is known only once the encoder is open; 0 means it takes any length, and 1024
        // is used then. This is just the starting room, as the fifo grows when more is written.
        fifo_.reset(av_audio_fifo_alloc(audioEncoder_->sample_fmt, channels,
                                        audioEncoder_->frame_size > 0 ? audioEncoder_->frame_size : 1024));
        return Status::ok();
    }

    // Reads packets in file order and sends each to its decoder; those of other streams are
    // dropped. At the end of the file every stage is drained from front to back, because decoders
    // and encoders hold frames back.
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
            // Released before the status is checked, so an error does not keep the packet's data.
            av_packet_unref(packet.get());
            if (!s)
                return s;
        }
        // The decoder goes first: its last pictures still have to reach the encoder, which takes
        // no more frames once it has been given null.
        if (Status s = decodeVideo(nullptr, frame.get()); !s)
            return s;
        if (Status s = encodeVideo(nullptr); !s)
            return s;
        if (audioEncoder_) {
            if (Status s = decodeAudio(nullptr, frame.get()); !s)
                return s;
            // The samples left are fewer than a full frame. They may go out as a short frame only
            // because nothing follows them.
            if (Status s = drainFifo(true); !s)
                return s;
            if (Status s = encodeAudio(nullptr); !s)
                return s;
        }
        return Status::ok();
    }

    // A null packet drains the decoder. One packet may yield no picture or several, so receiving
    // goes on until libav asks for more input (EAGAIN) or is drained (EOF). An error here ends the
    // export, while decodeAudio skips a packet it cannot send.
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

    // Scales one picture to the encoder's size and format, gives it a time in encoder ticks and
    // encodes it.
    Status convertAndEncode(const AVFrame* in) {
        if (in->width <= 0 || in->height <= 0 || in->width > kMaxSide || in->height > kMaxSide)
            return Status::error("the video's size is out of range");
        // The scaler is kept between frames and rebuilt when the size or pixel format changes in
        // mid-stream. swsFormat_ starts at -1, which no real format has.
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
        // Times are counted from the stream's start. With a 1/90000 base, a start of 9000 and 30
        // fps, 15000 becomes 6000 and then tick 2. A picture without a time takes the tick after
        // the last one.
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
        // nextVideoPts_ stays one above lastVideoPts_. The starting values 0 and -1 follow the
        // same rule, so a picture before time 0 is dropped as well.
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

    // Shared by picture and sound. A null frame drains the encoder. Each send is followed by
    // receiving until the encoder has no more, so it has room for the next frame.
    Status encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame) {
        int rc = avcodec_send_frame(encoder, frame);
        if (rc < 0 && rc != AVERROR_EOF)
            return avError("cannot encode", rc);
        auto packet = av::packet();
        while ((rc = avcodec_receive_packet(encoder, packet.get())) == 0) {
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the loop can
            // use it again. It also holds packets back to interleave picture and sound by time.
            rc = av_interleaved_write_frame(output_.get(), packet.get());
            if (rc < 0)
                return avError("cannot write the MP4", rc);
        }
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF ? Status::ok() : avError("cannot encode", rc);
    }

    // A null packet drains the decoder and then the resampler. Whole frames are encoded at once; a
    // shorter rest waits in fifo_ for the next packet or for drainFifo(true).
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

    // Converts one decoded frame to the encoder's format and puts it in fifo_. A null frame
    // fetches what the converter kept back while changing the rate.
    Status resample(const AVFrame* in) {
        const int channels = audioEncoder_->ch_layout.nb_channels;
        // An upper limit that includes samples held from earlier calls. The count really made is
        // `got`, and only that many are stored.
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
        // The samples are one block that data[0] points to, and the pointer array is a second one.
        // The block must go first, as it is reached through the array.
        av_freep(&data[0]);
        av_freep(&data);
        return Status::ok();
    }

    // Encodes full frames, and with `all` the short rest too. With a frame size of 1024 and 2500
    // samples waiting, two full frames go out; the other 452 stay unless `all` is set.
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
            // Sound is timed by the samples sent so far, so frames of 1024 start at 0, 1024 and
            // 2048.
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

// Returns run()'s status. On failure the destination is deleted, so no partial file is left under
// that name.
Status exportMp4(const std::string& source, const std::string& destination, const ExportSettings& settings) {
    Status status;
    {
        // The inner scope ends the exporter, and with it closes the file, before the removal
        // below; some systems refuse to delete an open file.
        Exporter exporter(settings);
        status = exporter.run(source, destination);
    }
    if (!status) {
        // Taking an error code keeps a failed removal from throwing, and the export's own error is
        // what the caller gets.
        std::error_code ec;
        std::filesystem::remove(destination, ec);
    }
    return status;
}

}  // namespace video
