/*
 * Turns the bytes of a sound file into interleaved 16-bit samples, all in one call and without
 * libav opening a file. The bytes pass through MemoryReader to the demuxer, from there as packets
 * to the decoder, and as frames through convert(), which appends them to the result either
 * directly or by way of the resampler. IMA4 in CAF skips the demuxer's packets and is cut straight
 * from the data chunk. At the end the decoder is flushed first and the resampler second, since the
 * decoder's last frames may still have to pass through it. Decoding a path and measuring a
 * duration both end in this same routine.
 */
#include "platform/av/AudioDecoder.h"

#include "platform/av/MediaSource.h"
#include "platform/foundation/OwnFiles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

namespace av {

using foundation::Result;
using foundation::Status;

namespace {

// The read position libav works on. It borrows the bytes and libav keeps its address as the opaque
// pointer, so both the bytes and this object must outlive the I/O context.
struct MemoryReader {
    std::string_view bytes;
    std::int64_t pos = 0;

    static int read(void* opaque, uint8_t* buf, int size) {
        auto* self = static_cast<MemoryReader*>(opaque);
        const auto left = static_cast<std::int64_t>(self->bytes.size()) - self->pos;
        // The end is told by AVERROR_EOF, since libav does not take a return of 0 for it. With
        // 40000 bytes and requests of 16384, the calls give 16384, 16384, 7232 and then the end.
        if (left <= 0)
            return AVERROR_EOF;
        const int n = static_cast<int>(std::min<std::int64_t>(left, size));
        std::memcpy(buf, self->bytes.data() + self->pos, static_cast<std::size_t>(n));
        self->pos += n;
        return n;
    }
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<MemoryReader*>(opaque);
        const auto size = static_cast<std::int64_t>(self->bytes.size());
        // Here libav asks for the total length; the position must not move.
        if (whence == AVSEEK_SIZE)
            return size;
        std::int64_t target = 0;
        // AVSEEK_FORCE is a flag added to the origin and has to be masked off before the
        // comparison. In 100 bytes, SEEK_END with -10 gives 90.
        switch (whence & ~AVSEEK_FORCE) {
            case SEEK_SET: target = offset; break;
            case SEEK_CUR: target = self->pos + offset; break;
            case SEEK_END: target = size + offset; break;
            default: return -1;
        }
        // Landing exactly on the end is allowed, and the next read then reports the end. A refused
        // seek leaves the position as it was.
        if (target < 0 || target > size)
            return -1;
        self->pos = target;
        return target;
    }
};

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// One deleter for all the libav objects held in unique_ptr. The libav calls take the address of a
// pointer to null it, which here touches just the local copy.
struct Closer {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(AVFrame* f) const { av_frame_free(&f); }
    void operator()(SwrContext* s) const { swr_free(&s); }
    void operator()(AVIOContext* io) const {
        if (io) {
            // The buffer is freed through the context and not through the pointer first passed in,
            // because libav may have replaced it with another. avio_context_free does not release
            // it.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

// The sound data of a CAF file: the body of its "data" chunk after the edit
// count. Nothing when the chunks do not add up.
std::optional<std::string_view> cafAudioData(std::string_view bytes) {
    // Reads n bytes as a big-endian number, as CAF stores them: 00 00 01 04 gives 260. The caller
    // must have checked that the bytes are there.
    auto be = [&](std::size_t at, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    if (bytes.size() < 8 || bytes.substr(0, 4) != "caff")
        return std::nullopt;
    // Chunks start after the 8-byte file header. Each has a 4-byte type and an 8-byte size, hence
    // the 12 bytes the loop asks for before it reads one.
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const std::string_view type = bytes.substr(at, 4);
        const std::uint64_t size = be(at + 4, 8);
        const std::size_t body = at + 12;
        const std::size_t left = bytes.size() - body;
        if (type == "data") {
            // -1: the data runs to the end of the file.
            const std::size_t length = size == ~std::uint64_t{0} ? left : static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
            // The body begins with the 4-byte edit count, which is not sound. A stated size beyond
            // the end was already cut to what is left, so a truncated clip still gives its
            // remaining blocks.
            if (length < 4)
                return std::nullopt;
            return bytes.substr(body + 4, length - 4);
        }
        // This keeps the step below inside the bytes: a huge size could otherwise wrap `at` around
        // and make the loop go over the same chunks again.
        if (size > left)
            return std::nullopt;
        at = body + static_cast<std::size_t>(size);
    }
    return std::nullopt;
}

}  // namespace

Result<DecodedAudio> decodeAudio(std::string_view bytes, AudioFormat out) {
    // Received clips are often a little odd; the errors we report say enough.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    if (bytes.empty())
        return Status::error("the sound file is empty");
    if (bytes.size() > kMaxAudioFileBytes)
        return Status::error("the sound file is too large");

    MemoryReader reader{bytes};
    constexpr int kIoBuffer = 16 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    if (!buffer)
        return Status::error("out of memory");
    // Declared before the format context below so that it is destroyed after it; the demuxer may
    // use its I/O until it is closed. On failure the buffer still belongs to us and is freed by
    // hand.
    std::unique_ptr<AVIOContext, Closer> io(
        avio_alloc_context(buffer, kIoBuffer, 0, &reader, &MemoryReader::read, nullptr, &MemoryReader::seek));
    if (!io) {
        av_free(buffer);
        return Status::error("out of memory");
    }

    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return Status::error("out of memory");
    raw->pb = io.get();
    // With this flag avformat_close_input leaves pb alone, so the I/O context is freed once, by
    // its own unique_ptr.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The container is told by its content; no file name is given to guess from.
    // Through our own I/O libav opens nothing itself (a playlist or concat
    // list among the bytes names files in vain).
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kNoProtocols, 0);
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    int rc = avformat_open_input(&raw, nullptr, nullptr, &options);
    // libav leaves the options it did not use in the dictionary, so it is freed whether or not the
    // open succeeded.
    av_dict_free(&options);
    if (rc < 0)
        return Status::error("not a sound file (" + avError(rc) + ")");
    // Ownership is taken after the check because a failed avformat_open_input has already freed
    // the context.
    std::unique_ptr<AVFormatContext, Closer> fmt(raw);
    // Voice containers (CAF, WAV, AMR) tell everything in their header; only
    // a container that does not is read ahead to learn its streams.
    auto described = [&] {
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            const AVCodecParameters* p = fmt->streams[i]->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_AUDIO && p->codec_id != AV_CODEC_ID_NONE && p->sample_rate > 0 &&
                p->ch_layout.nb_channels > 0)
                return true;
        }
        return false;
    };
    if (!described()) {
        rc = avformat_find_stream_info(fmt.get(), nullptr);
        if (rc < 0)
            return Status::error("unreadable sound file (" + avError(rc) + ")");
    }
    // -1 twice: no particular stream is wished for and none has to be related to it. libav picks
    // among the audio streams.
    const int streamIndex = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0)
        return Status::error("the file holds no sound");
    AVStream* stream = fmt->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return Status::error(std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
    std::unique_ptr<AVCodecContext, Closer> dec(avcodec_alloc_context3(codec));
    if (!dec || avcodec_parameters_to_context(dec.get(), stream->codecpar) < 0)
        return Status::error("cannot set up the decoder");
    rc = avcodec_open2(dec.get(), codec, nullptr);
    if (rc < 0)
        return Status::error(std::string("cannot open the ") + codec->name + " decoder (" + avError(rc) + ")");
    // The rate divides and multiplies further down, and the channel count sizes the buffers, so
    // values out of range stop here.
    if (dec->sample_rate <= 0 || dec->sample_rate > 384000 || dec->ch_layout.nb_channels <= 0)
        return Status::error("the sound has no usable format");

    DecodedAudio result;
    result.container = fmt->iformat->name;
    result.codec = codec->name;
    // A zero in `out` keeps the stream's own value. Channels never exceed 2: a six-channel stream
    // becomes stereo, and so does a request for six.
    result.format.sampleRate = out.sampleRate > 0 ? out.sampleRate : dec->sample_rate;
    result.format.channels = out.channels > 0 ? std::min(out.channels, 2) : std::min(dec->ch_layout.nb_channels, 2);

    std::unique_ptr<AVPacket, Closer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, Closer> frame(av_frame_alloc());
    if (!packet || !frame)
        return Status::error("out of memory");
    std::unique_ptr<SwrContext, Closer> swr;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, result.format.channels);
    // The limit is counted in output frames: at 8000 Hz, 1800 seconds make 14400000 frames.
    const auto maxFrames = static_cast<std::int64_t>(kMaxDecodedSeconds * result.format.sampleRate);

    // Voice codecs mostly give 16-bit frames at the rate wanted: those are
    // copied as they are, without the converter.
    const int frameChannels = dec->ch_layout.nb_channels;
    auto direct = [&](const AVFrame* f) {
        // A null frame is the final flush and goes to the converter. Once the converter exists all
        // later frames go through it too, since it may hold back samples that must come before
        // them.
        if (!f || swr || f->sample_rate != result.format.sampleRate || f->ch_layout.nb_channels != frameChannels ||
            frameChannels != result.format.channels)
            return false;
        const auto format = static_cast<AVSampleFormat>(f->format);
        // Planar mono has a single plane and so lies in memory just like interleaved mono; planar
        // stereo would need interleaving.
        return format == AV_SAMPLE_FMT_S16 || (format == AV_SAMPLE_FMT_S16P && frameChannels == 1);
    };
    if (stream->duration > 0 && stream->time_base.den > 0) {
        const double seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        // The stated duration is just a hint to save reallocations. A header that claims more than
        // the limit reserves nothing, so it cannot ask for a huge block. Ten seconds at 8000 Hz
        // mono reserve 84096 samples, the 4096 being spare.
        if (seconds > 0 && seconds < kMaxDecodedSeconds)
            result.samples.reserve(static_cast<std::size_t>(seconds * result.format.sampleRate + 4096) *
                                   static_cast<std::size_t>(result.format.channels));
    }

    auto convert = [&](const AVFrame* f) -> Status {
        if (direct(f)) {
            const auto* first = reinterpret_cast<const std::int16_t*>(f->extended_data[0]);
            result.samples.insert(result.samples.end(), first,
                                  first + static_cast<std::size_t>(f->nb_samples) * frameChannels);
            if (result.frames() > maxFrames)
                return Status::error("the sound is too long");
            return Status::ok();
        }
        // The converter is built from the first frame that needs it, not from the stream's header,
        // so its input format is the one the decoder really gives.
        if (!swr) {
            SwrContext* s = nullptr;
            const AVChannelLayout* inLayout = &f->ch_layout;
            AVChannelLayout fallback;
            // A layout that gives a channel count but no order, or no channels at all, is replaced
            // by the default layout for the decoder's count, at least mono.
            if (inLayout->order == AV_CHANNEL_ORDER_UNSPEC || inLayout->nb_channels <= 0) {
                av_channel_layout_default(&fallback, std::max(1, dec->ch_layout.nb_channels));
                inLayout = &fallback;
            }
            if (swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_S16, result.format.sampleRate,
                                    const_cast<AVChannelLayout*>(inLayout),
                                    static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
                swr_init(s) < 0) {
                swr_free(&s);
                return Status::error("cannot convert the sound");
            }
            swr.reset(s);
        }
        // The answer is an upper bound that includes samples still held inside. The vector grows
        // by that much, is written in place and is then cut back to the count really produced.
        const int room = swr_get_out_samples(swr.get(), f ? f->nb_samples : 0);
        if (room <= 0)
            return Status::ok();
        const std::size_t old = result.samples.size();
        result.samples.resize(old + static_cast<std::size_t>(room) * result.format.channels);
        auto* dst = reinterpret_cast<uint8_t*>(result.samples.data() + old);
        const int got = swr_convert(swr.get(), &dst, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                                    f ? f->nb_samples : 0);
        if (got < 0)
            return Status::error("cannot convert the sound");
        result.samples.resize(old + static_cast<std::size_t>(got) * result.format.channels);
        if (result.frames() > maxFrames)
            return Status::error("the sound is too long");
        return Status::ok();
    };

    // Takes out all the frames the decoder has ready. It runs after each packet sent, so the
    // decoder has room for the next. EAGAIN (more input needed) and the end of the stream are both
    // normal ways to finish.
    auto drain = [&]() -> Status {
        while (true) {
            const int r = avcodec_receive_frame(dec.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return Status::ok();
            if (r < 0)
                return Status::error("broken sound data (" + avError(r) + ")");
            auto s = convert(frame.get());
            // Released before the result is looked at, so the shared frame is empty again on the
            // error path as well.
            av_frame_unref(frame.get());
            if (!s)
                return s;
        }
    };

    // Counts packets the decoder refused. They do not stop the decoding and matter just for the
    // wording when no sample came out; an error while receiving frames does end it.
    int badPackets = 0;
    // Our own recordings: IMA4 blocks of a fixed size back to back. The
    // demuxer would hand them over one 34-byte block at a time; the decoder
    // takes many blocks in one packet.
    std::optional<std::string_view> blocks;
    if (result.container == "caf" && codec->id == AV_CODEC_ID_ADPCM_IMA_QT && dec->block_align > 0)
        blocks = cafAudioData(bytes);
    if (blocks) {
        const auto align = static_cast<std::size_t>(dec->block_align);
        const std::size_t chunk = align * 256;
        // A trailing partial block is dropped. With 34-byte blocks and 10000 bytes, 9996 are used:
        // one packet of 8704 bytes (256 blocks) and one of 1292 (38 blocks).
        const std::size_t whole = blocks->size() - blocks->size() % align;
        for (std::size_t at = 0; at < whole; at += chunk) {
            const std::size_t n = std::min(chunk, whole - at);
            if (av_new_packet(packet.get(), static_cast<int>(n)) < 0)
                return Status::error("out of memory");
            std::memcpy(packet->data, blocks->data() + at, n);
            const int sent = avcodec_send_packet(dec.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                ++badPackets;
            if (auto s = drain(); !s)
                return s;
        }
    }
    // The ordinary way for other formats, and for a CAF whose chunks gave no data. Packets of
    // other streams are released unread.
    while (!blocks && (rc = av_read_frame(fmt.get(), packet.get())) >= 0) {
        if (packet->stream_index == streamIndex) {
            const int sent = avcodec_send_packet(dec.get(), packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                ++badPackets;  // one damaged packet of a received clip is skipped, as a player does
            auto s = drain();
            if (!s) {
                av_packet_unref(packet.get());
                return s;
            }
        }
        av_packet_unref(packet.get());
    }
    // An empty packet tells the decoder that no more input comes, so it gives out frames it has
    // held back.
    avcodec_send_packet(dec.get(), nullptr);
    if (auto s = drain(); !s)
        return s;
    if (swr) {
        // The resampler keeps a few samples for its filter. Without this last call the end of a
        // resampled clip would be cut off.
        if (auto s = convert(nullptr); !s)
            return s;
    }
    if (result.samples.empty())
        return Status::error(badPackets > 0 ? "broken sound data" : "the file holds no sound");
    return result;
}

Result<DecodedAudio> decodeAudioFile(const std::filesystem::path& file, AudioFormat out) {
    // The check needs an absolute path, so a relative one is resolved against the current
    // directory first.
    if (!foundation::files::isOwnFile(std::filesystem::absolute(file)))
        return Status::error("not a sound file of the app's: " + file.filename().string());
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        return Status::error("cannot read " + file.filename().string());
    if (size > kMaxAudioFileBytes)
        return Status::error("the sound file is too large");
    std::ifstream in(file, std::ios::binary);
    std::string bytes(size, '\0');
    // A file that shrank since its size was taken gives a short read and fails here. An empty file
    // passes and is reported by decodeAudio.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
        return Status::error("cannot read " + file.filename().string());
    return decodeAudio(bytes, out);
}

Result<double> audioDurationSeconds(std::string_view bytes) {
    // Costs a full decode, with the same limits and errors as playing. 12000 frames at 8000 Hz
    // give 1.5 seconds.
    auto decoded = decodeAudio(bytes);
    if (!decoded)
        return decoded.status();
    return decoded->durationSeconds();
}

}  // namespace av
