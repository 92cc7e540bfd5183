/*
 * Gives out a video's pictures one by one, upright and fitted into a box, and on request the sound
 * read along with them. A reader is opened from a URL or from a file that is still arriving; the
 * second kind makes libav read and seek through callbacks on that file. Each next() reads packets
 * until a picture is complete, and sound packets met on the way are decoded into a queue that
 * takeSound() empties. Sound is thus collected only after decodeSound() has succeeded, and only as
 * far as the pictures have been read.
 */
#include "platform/video/VideoFrameReader.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>

#include "platform/video/GrowingFile.h"
#include "platform/video/LibAv.h"
#include "platform/video/VideoDecoding.h"

namespace video {

using foundation::Result;
using foundation::Status;

// The sound track decoded beside the pictures, converted to 16-bit frames
// of its first frame's rate and channels.
struct SoundTrack {
    // A channel layout can own memory, which the plain struct does not free by itself.
    ~SoundTrack() { av_channel_layout_uninit(&inLayout); }

    AVStream* stream = nullptr;
    av::Codec decoder;
    av::Frame frame = av::frame();
    av::Swr swr;
    int rate = 0;
    int channels = 0;
    // What the converter was made for.
    int inRate = 0;
    // No real sample format is -1.
    int inFormat = -1;
    AVChannelLayout inLayout{};
    // Where the last chunk ended, used as the start of a frame that carries no time.
    double nextSeconds = 0;
    std::deque<SoundChunk> chunks;
};

// Holds everything the reader needs at one fixed address. The I/O callbacks keep a pointer to it,
// so it must not be moved or replaced while `io` exists.
struct VideoFrameReader::Impl {
    ~Impl() {
        // The input reads through `io`: it goes first.
        sound.reset();
        opened.decoder.reset();
        opened.input.reset();
        if (io) {
            // Freed through `io` and not through the pointer first allocated, because libav may
            // have swapped the buffer for another. Freeing the context does not free its buffer.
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
    // Kept between next() calls for decodeNext, which takes it by reference.
    bool flushed = false;
    bool ended = false;
    // Reading a file that is still arriving.
    std::shared_ptr<GrowingFile> source;
    // Null for a reader opened from a URL.
    AVIOContext* io = nullptr;
    // The offset of the next read, moved by readGrowing and seekGrowing.
    std::uint64_t position = 0;
};

namespace {

// libav reads in pieces of this size; a read waits for at most this much.
constexpr int kStreamBufferBytes = 64 * 1024;

// Read callback for libav, called from within openVideo and decodeNext. A negative count becomes
// AVERROR_EXIT, and zero becomes AVERROR_EOF, since libav expects a code and not 0 at the end.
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

// Seek callback. It only moves `position`; the bytes are asked for by the next read. From position
// 1000, SEEK_CUR with 24 gives 1024; SEEK_END with -100 in a file of 5000 gives 4900. On an error
// the position stays as it was.
int64_t seekGrowing(void* opaque, int64_t offset, int whence) {
    auto& d = *static_cast<VideoFrameReader::Impl*>(opaque);
    const auto total = d.source->totalSize();
    // A question about the size, not a seek. While the size is unknown the answer is an error, as
    // it is for seeking from the end.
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
    // Set before openVideo, which already reads through the callbacks.
    d.source = std::move(source);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kStreamBufferBytes));
    if (!buffer)
        return Status::error("cannot open the video: out of memory");
    d.io = avio_alloc_context(buffer, kStreamBufferBytes, 0, &d, readGrowing, nullptr, seekGrowing);
    if (!d.io) {
        // The context was not made, so nothing else owns the buffer yet. Later failures leave both
        // to ~Impl.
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
    // A box side of zero or less counts as one pixel.
    d.boxW = std::max(1, maxWidth);
    d.boxH = std::max(1, maxHeight);
    return reader;
}

// Reads the URL through libav's own I/O, so `io` and `source` stay empty. `cancel` must outlive
// the reader, which keeps the input.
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

// Turns one decoded frame into a chunk of interleaved 16-bit samples with a start time. A frame
// that cannot be converted is left out and adds no chunk.
void convertSound(SoundTrack& t, const AVFrame* f) {
    if (f->nb_samples <= 0 || f->sample_rate < kMinSoundRate || f->sample_rate > kMaxSoundRate)
        return;
    AVChannelLayout inLayout{};
    // Some decoders give only a number of channels. The usual layout for that number is assumed,
    // as the converter needs a real one.
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&inLayout, std::max(1, f->ch_layout.nb_channels));
    else if (av_channel_layout_copy(&inLayout, &f->ch_layout) < 0)
        return;
    // The converter is made at the first frame and again when the input changes. Its output keeps
    // the track's rate and channels, so chunks stay alike through such a change.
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
            // An empty converter makes the next frame try again.
            t.swr.reset();
            av_channel_layout_uninit(&inLayout);
            return;
        }
        t.inRate = f->sample_rate;
        t.inFormat = f->format;
        av_channel_layout_uninit(&t.inLayout);
        t.inLayout = inLayout;
        // The layout's memory now belongs to the track. Clearing the local one keeps the call
        // below from freeing it a second time.
        inLayout = {};
    }
    av_channel_layout_uninit(&inLayout);
    // An upper limit; the chunk is cut to the real count after the conversion.
    const int room = swr_get_out_samples(t.swr.get(), f->nb_samples);
    if (room <= 0)
        return;
    SoundChunk chunk;
    chunk.sampleRate = t.rate;
    chunk.channels = t.channels;
    chunk.samples.resize(static_cast<std::size_t>(room) * static_cast<std::size_t>(t.channels));
    // Interleaved samples have a single plane, so one pointer is enough.
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.samples.data())};
    const int got = swr_convert(t.swr.get(), out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (got <= 0)
        return;
    chunk.samples.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(t.channels));
    chunk.seconds = t.nextSeconds;
    // The frame's own time wins over the predicted one, so small errors do not add up. At 44100 Hz
    // a chunk of 1024 samples starting at 1.0 s predicts about 1.0232 s for the next.
    if (const int64_t ts = f->best_effort_timestamp; ts != AV_NOPTS_VALUE) {
        const int64_t start = t.stream->start_time == AV_NOPTS_VALUE ? 0 : t.stream->start_time;
        chunk.seconds = std::max(0.0, static_cast<double>(ts - start) * av_q2d(t.stream->time_base));
    }
    t.nextSeconds = chunk.seconds + static_cast<double>(got) / t.rate;
    t.chunks.push_back(std::move(chunk));
}

// Decodes one packet of the sound track (null: what the decoder still holds).
void decodeSoundPacket(SoundTrack& t, const AVPacket* packet) {
    // decodeNext passes on packets of all the other streams, so those that are not this track's
    // are dropped here.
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

// Call it before the first next() to get the sound from the start: packets already read are not
// fetched again. On false nothing is kept, and the pictures can still be read. Repeated calls do
// no harm.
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
    // Chunks are mono or stereo; six channels are mixed down to two by the converter.
    track->channels = std::clamp(track->decoder->ch_layout.nb_channels, 1, 2);
    // Stored last, so next() never sees a half-made track.
    d.sound = std::move(track);
    return true;
}

// Hands over the chunks gathered since the last call and leaves an empty queue. They pile up until
// taken, so call it regularly once sound is on.
std::deque<SoundChunk> VideoFrameReader::takeSound() {
    if (!impl_->sound)
        return {};
    return std::exchange(impl_->sound->chunks, {});
}

// Gives nothing at the end, and also after a decoding or conversion error; from then on it keeps
// giving nothing.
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
    // The box is meant for the upright picture, so the sides are swapped for fitting and swapped
    // back for scaling, which comes before the turn. A 1920x1080 frame turned by 90 in a 540x960
    // box is fitted as 1080x1920 to 540x960, scaled to 960x540 and then rotated.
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
    // Times count from the stream's start and are not below zero. Without a timestamp `seconds`
    // keeps its initial value.
    if (ts != AV_NOPTS_VALUE) {
        if (st->start_time != AV_NOPTS_VALUE)
            ts -= st->start_time;
        out.seconds = std::max(0.0, ts * av_q2d(st->time_base));
    }
    return out;
}

// In seconds; libav counts in millionths, so 12500000 gives 12.5. Zero means the length is not
// known.
double VideoFrameReader::duration() const {
    const AVFormatContext* input = impl_->opened.input.get();
    return input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0;
}

// A guess from the container and the codec, such as 30000/1001 for about 29.97, or 30 when there
// is none. For the exact time of a picture use its `seconds`.
double VideoFrameReader::frameRate() const {
    AVRational rate = av_guess_frame_rate(impl_->opened.input.get(), impl_->opened.stream, nullptr);
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30;
}

}  // namespace video
