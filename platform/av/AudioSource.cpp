/*
 * Supplies a recorder with 16-bit mono samples, from a WAV file paced by the current clock or from
 * an SDL capture device. For a file, start() has readWavMono() parse, mix and resample the whole
 * clip, then a chain of clock callbacks hands out whatever has fallen due since the start. The
 * microphone source passes on the buffers SDL's capture callback receives. In both, the sample
 * block runs with the source's mutex held, so a slow block holds up whoever else needs that lock.
 */
#include "platform/av/AudioSource.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/av/SdlAudio.h"

namespace av {

using foundation::Clock;
using foundation::Result;
using foundation::Status;

namespace {

// A voice clip is short; a fixture or fallback file larger than this is refused.
constexpr std::uintmax_t kMaxWavBytes = 64u << 20;

// Assembled byte by byte, so the host's byte order does not matter. The top byte is widened to
// unsigned first, because 128 or more shifted by 24 does not fit a signed int.
std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

// Linear interpolation is plenty for speech fed to an 8 kHz recorder.
std::vector<std::int16_t> resampleLinear(const std::vector<std::int16_t>& in, int fromRate, int toRate) {
    if (fromRate == toRate || in.empty())
        return in;
    // Input samples per output sample. From 16000 to 8000 Hz the step is 2 and 100 samples become
    // 50; from 8000 to 16000 Hz it is 0.5, and output 1 lies midway between inputs 0 and 1.
    const double step = static_cast<double>(fromRate) / toRate;
    const auto outCount = static_cast<std::size_t>(static_cast<double>(in.size()) / step);
    std::vector<std::int16_t> out(outCount);
    for (std::size_t i = 0; i < outCount; ++i) {
        const double pos = static_cast<double>(i) * step;
        const auto k = static_cast<std::size_t>(pos);
        const double frac = pos - static_cast<double>(k);
        // When the rate goes up, the last positions have no right-hand neighbour: with 100 inputs
        // doubled, output 199 sits at 99.5. Clamping repeats the final sample instead of reading
        // past the end.
        const double a = in[std::min(k, in.size() - 1)];
        const double b = in[std::min(k + 1, in.size() - 1)];
        out[i] = static_cast<std::int16_t>(a + (b - a) * frac);
    }
    return out;
}

}  // namespace

Result<std::vector<std::int16_t>> readWavMono(const std::filesystem::path& file, int sampleRate) {
    if (sampleRate <= 0)
        return Status::error("bad sample rate");
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        return Status::error("cannot read " + file.filename().string());
    // Checked before the whole file is read into memory.
    if (size > kMaxWavBytes)
        return Status::error(file.filename().string() + " is too large for a sound");
    std::ifstream in(file, std::ios::binary);
    std::string bytes(size, '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
        return Status::error("cannot read " + file.filename().string());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return Status::error(file.filename().string() + " is not a WAV file");

    int channels = 0, rate = 0, bits = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t pos = 12;
    // Each chunk is a 4-byte tag, a 4-byte length and a body. A 16-byte "fmt " chunk at offset 12
    // puts the next one at 12 + 8 + 16 = 36.
    while (pos + 8 <= size) {
        const std::uint32_t chunk = le32(p + pos + 4);
        const std::size_t body = pos + 8;
        const std::size_t avail = size - body;
        if (std::memcmp(p + pos, "fmt ", 4) == 0) {
            // Guarantees that the fields up to body + 16 lie inside the file; together with the
            // test for 40 bytes it also covers the read at body + 24.
            if (chunk < 16 || chunk > avail)
                return Status::error("broken WAV header");
            std::uint16_t tag = le16(p + body);
            channels = le16(p + body + 2);
            rate = static_cast<int>(le32(p + body + 4));
            bits = le16(p + body + 14);
            // 0xFFFE marks the extensible format, which keeps the real tag in its sub-format
            // field.
            if (tag == 0xFFFE && chunk >= 40)
                tag = le16(p + body + 24);  // the sub-format's first two bytes
            if (tag != 1)
                return Status::error("only PCM WAV files can be read");
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            data = p + body;
            dataSize = std::min<std::size_t>(chunk, avail);  // a stream may leave the size open
            // The walk ends at the sound data, so a "fmt " chunk placed after it is not seen and
            // the format check below refuses the file.
            break;
        }
        if (chunk > avail)
            break;
        // Chunks are padded to an even length: a 5-byte body takes up 6 bytes.
        pos = body + chunk + (chunk & 1);
    }
    // Must come before the divisions below, which need a nonzero channel count and sample size. A
    // file without a "fmt " chunk still has zeros here, and a rate too big for an int has turned
    // negative.
    if (channels <= 0 || channels > 8 || rate <= 0 || rate > 384000 || (bits != 8 && bits != 16))
        return Status::error("unsupported WAV format");
    if (!data)
        return Status::error("WAV file without sound data");

    const std::size_t frameBytes = static_cast<std::size_t>(channels) * (bits / 8);
    // Integer division drops an incomplete last frame: 10 bytes of 16-bit stereo make 2 frames.
    const std::size_t frames = dataSize / frameBytes;
    std::vector<std::int16_t> mono(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) {
            const unsigned char* s = data + f * frameBytes + static_cast<std::size_t>(c) * (bits / 8);
            // 8-bit WAV samples are unsigned with silence at 128, so 128 becomes 0, 0 becomes
            // -32768 and 255 becomes 32512. The channels are averaged, not just added, which keeps
            // the result within 16 bits: 1000 and -200 give 400.
            sum += bits == 16 ? static_cast<std::int16_t>(le16(s)) : (static_cast<int>(s[0]) - 128) * 256;
        }
        mono[f] = static_cast<std::int16_t>(sum / channels);
    }
    return resampleLinear(mono, rate, sampleRate);
}

Status writeWavMono(const std::filesystem::path& file, std::span<const std::int16_t> mono, int sampleRate) {
    std::string out;
    const auto dataBytes = static_cast<std::uint32_t>(mono.size() * 2);
    out += "RIFF";
    // The RIFF length leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and
    // 8 for the data header make 36. With 100 samples it is 236, in a file of 244 bytes.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    // The format fields must follow in this order: chunk length, PCM tag, channels, sample rate,
    // bytes per second, bytes per frame, bits per sample.
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate * 2));
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (auto s : mono)
        put16(out, static_cast<std::uint16_t>(s));
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (!f.write(out.data(), static_cast<std::streamsize>(out.size())))
        return Status::error("cannot write " + file.filename().string());
    return Status::ok();
}

// --- WavFileSource ---

struct WavFileSource::Impl : std::enable_shared_from_this<Impl> {
    std::filesystem::path file;
    bool loop = false;
    // Recursive because the blocks are called with it held: a stop() made from onEnd locks it
    // again on the same thread.
    std::recursive_mutex mutex;
    bool running = false;
    std::vector<std::int16_t> samples;
    int rate = 0;
    // Keeps growing past the clip's length when looping; the place in the clip is taken from it by
    // modulo.
    std::size_t delivered = 0;   // frames handed out since start
    Clock::TimePoint startedAt{};
    Clock::Token token = 0;
    SampleBlock onSamples;
    EndBlock onEnd;

    static constexpr auto kBlock = std::chrono::milliseconds(20);

    void scheduleNext() {
        // The pending callback holds only a weak pointer, so it does not keep a discarded source
        // alive and does nothing once the source is gone.
        std::weak_ptr<Impl> weak = shared_from_this();
        auto& clock = Clock::current();
        const auto elapsed = clock.now() - startedAt;
        // Aims at the next multiple of 20 ms from the start, not at now plus 20 ms, so late
        // callbacks do not add up to a drift: at 47 ms, 47 / 20 + 1 = 3 gives 60 ms.
        const auto next = startedAt + (elapsed / kBlock + 1) * kBlock;
        token = clock.schedule(next, [weak] {
            if (auto self = weak.lock())
                self->tick();
        });
    }

    void tick() {
        std::lock_guard lock(mutex);
        if (!running)
            return;
        const auto elapsed = std::chrono::duration<double>(Clock::current().now() - startedAt).count();
        // Reckoned from the total time, so a late tick catches up: at 0.5 s and 8000 Hz 4000
        // frames are due, and with 2000 delivered this tick hands out the other 2000.
        const auto due = static_cast<std::size_t>(elapsed * rate);
        while (delivered < due && running) {
            // A block never crosses the clip's end. For a looping clip of 1000 frames with 900
            // delivered and 1060 due, the first pass hands out 100 frames and the second 60 from
            // the beginning.
            const std::size_t offset = loop ? delivered % samples.size() : delivered;
            if (offset >= samples.size())
                break;
            const std::size_t count = std::min(due - delivered, samples.size() - offset);
            onSamples(std::span<const std::int16_t>(samples.data() + offset, count));
            delivered += count;
        }
        if (!running)
            return;
        if (!loop && delivered >= samples.size()) {
            // Cleared before onEnd runs, so a stop() from inside it returns at once.
            running = false;
            if (onEnd)
                onEnd(true, {});
            return;
        }
        scheduleNext();
    }
};

WavFileSource::WavFileSource(std::filesystem::path file, bool loop) : impl_(std::make_shared<Impl>()) {
    impl_->file = std::move(file);
    impl_->loop = loop;
}

WavFileSource::~WavFileSource() { stop(); }

Status WavFileSource::start(int sampleRate, SampleBlock onSamples, EndBlock onEnd) {
    // Loaded before any state changes, so an unreadable file leaves the source as it was.
    auto samples = readWavMono(impl_->file, sampleRate);
    if (!samples)
        return samples.status();
    // The looping modulo divides by the clip's length, so an empty clip must not get through.
    if (samples->empty())
        return Status::error(impl_->file.filename().string() + " holds no sound");
    std::lock_guard lock(impl_->mutex);
    impl_->samples = std::move(samples.value());
    impl_->rate = sampleRate;
    impl_->delivered = 0;
    impl_->onSamples = std::move(onSamples);
    impl_->onEnd = std::move(onEnd);
    impl_->startedAt = Clock::current().now();
    impl_->running = true;
    impl_->scheduleNext();
    return Status::ok();
}

void WavFileSource::stop() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->running)
        return;
    // A tick already waiting for the mutex finds this false and returns without delivering.
    impl_->running = false;
    Clock::current().cancel(impl_->token);
    // Hand over what fell due up to now, as a device flushes its last buffer.
    const auto elapsed = std::chrono::duration<double>(Clock::current().now() - impl_->startedAt).count();
    // The cap keeps a plain clip from being read past its end; a looping one has no last frame.
    // Stopped at 0.5 s and 8000 Hz after 3840 frames, the source still hands over 4000 - 3840 =
    // 160.
    const auto due = std::min(static_cast<std::size_t>(elapsed * impl_->rate),
                              impl_->loop ? SIZE_MAX : impl_->samples.size());
    while (impl_->delivered < due) {
        const std::size_t offset = impl_->loop ? impl_->delivered % impl_->samples.size() : impl_->delivered;
        const std::size_t count = std::min(due - impl_->delivered, impl_->samples.size() - offset);
        impl_->onSamples(std::span<const std::int16_t>(impl_->samples.data() + offset, count));
        impl_->delivered += count;
    }
    // A requested stop does not call onEnd. Letting go of both blocks also frees what they
    // captured.
    impl_->onSamples = nullptr;
    impl_->onEnd = nullptr;
}

std::string WavFileSource::name() const { return "file " + impl_->file.filename().string(); }

// --- SdlMicrophoneSource ---

struct SdlMicrophoneSource::Impl {
    std::mutex mutex;
    SDL_AudioDeviceID device = 0;
    detail::SdlAudioHold audio;
    SampleBlock onSamples;

    // SDL calls this on its own audio thread. The length is in bytes, so 512 bytes are 256 mono
    // samples.
    static void callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<Impl*>(user);
        std::lock_guard lock(self->mutex);
        if (self->onSamples)
            self->onSamples(std::span<const std::int16_t>(reinterpret_cast<const std::int16_t*>(stream),
                                                          static_cast<std::size_t>(len) / 2));
    }
};

SdlMicrophoneSource::SdlMicrophoneSource() : impl_(std::make_shared<Impl>()) {}

SdlMicrophoneSource::~SdlMicrophoneSource() { stop(); }

bool SdlMicrophoneSource::available() {
    detail::SdlAudioHold probe;
    if (!probe.acquire())
        return false;
    // SDL's dummy driver offers a capture device that records silence: that
    // is no microphone, and the stand-in clip is recorded instead.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && std::string_view(driver) == "dummy")
        return false;
    // The 1 asks for capture devices. SDL may answer -1 when it cannot list them, which counts as
    // none here.
    return SDL_GetNumAudioDevices(1) > 0;
}

Status SdlMicrophoneSource::start(int sampleRate, SampleBlock onSamples, EndBlock) {
    // Ends an earlier capture first, so its callback is gone before the block is replaced.
    stop();
    std::string why;
    if (!impl_->audio.acquire(&why))
        return Status::error("no audio input: " + why);
    {
        std::lock_guard lock(impl_->mutex);
        // In place before the device opens, so the first buffer already finds it.
        impl_->onSamples = std::move(onSamples);
    }
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 256;
    want.callback = &Impl::callback;
    want.userdata = impl_.get();
    SDL_AudioSpec have{};
    // A null name picks the default device and the 1 asks for capture. No format changes are
    // allowed, so SDL converts to 16-bit mono at the wanted rate and the callback can read its
    // buffer as it is.
    const auto device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device == 0) {
        const std::string error = SDL_GetError();
        impl_->audio.release();
        return Status::error("cannot open the microphone: " + error);
    }
    impl_->device = device;
    SDL_PauseAudioDevice(device, 0);
    return Status::ok();
}

// The device is closed before the mutex is taken: closing waits for a running callback, and that
// callback needs the mutex, so holding it here would deadlock.
void SdlMicrophoneSource::stop() {
    if (impl_->device != 0) {
        // Closing waits for a callback that is running.
        SDL_CloseAudioDevice(impl_->device);
        impl_->device = 0;
    }
    impl_->audio.release();
    std::lock_guard lock(impl_->mutex);
    impl_->onSamples = nullptr;
}

}  // namespace av
