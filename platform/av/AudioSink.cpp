/*
 * Plays interleaved 16-bit samples through an SDL queue, or only pretends to by measuring time on
 * the current clock. Both sinks follow the same path: open() fixes the format and resets the
 * counts, enqueue() appends whole frames, and the play position is worked out when asked for. The
 * SDL sink subtracts what is still queued from what was accepted, while the null sink turns
 * unpaused time into frames, capped at what it holds. Each sink guards its state with a mutex of
 * its own.
 */
#include "platform/av/AudioSink.h"

#include <SDL.h>

#include <algorithm>

#include "platform/av/SdlAudio.h"

namespace av {

using foundation::Clock;
using foundation::Status;

namespace {
constexpr int kBytesPerSample = 2;
}

// --- SdlAudioSink ---

SdlAudioSink::SdlAudioSink() = default;

SdlAudioSink::~SdlAudioSink() { close(); }

Status SdlAudioSink::open(AudioFormat format) {
    if (format.sampleRate <= 0 || format.channels <= 0 || format.channels > 8)
        return Status::error("unsupported audio format");
    std::lock_guard lock(mutex_);
    // A reopen closes the old device first, and its queue goes with it.
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    std::string why;
    if (!audio_.acquire(&why))
        return Status::error("no audio output: " + why);
    SDL_AudioSpec want{};
    want.freq = format.sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = 1024;
    want.callback = nullptr;  // fed with SDL_QueueAudio
    SDL_AudioSpec have{};
    // The last 0 allows no format changes, so SDL converts for the hardware itself. Queue sizes
    // therefore stay in the format asked for, which the byte arithmetic in queuedFrames() and
    // playedFrames() relies on.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        std::string error = SDL_GetError();
        if (const std::string alsa = detail::takeLastAlsaLine(); !alsa.empty())
            error += " (ALSA: " + alsa + ")";
        audio_.release();
        return Status::error("cannot open the audio output: " + error);
    }
    detail::takeLastAlsaLine();  // what ALSA said while looking is no news now
    format_ = format;
    enqueuedFrames_ = 0;
    paused_ = false;
    // SDL opens a device paused; without this call the queue would never drain.
    SDL_PauseAudioDevice(device_, 0);
    return Status::ok();
}

AudioFormat SdlAudioSink::format() const {
    std::lock_guard lock(mutex_);
    return format_;
}

void SdlAudioSink::enqueue(std::span<const std::int16_t> samples) {
    std::lock_guard lock(mutex_);
    if (device_ == 0 || samples.empty())
        return;
    // A trailing partial frame is dropped to keep the channels aligned: 7 stereo samples give 7 -
    // 7 % 2 = 6, which is 12 bytes and 3 frames. Frames are counted only when SDL accepts them, or
    // playedFrames() would run ahead.
    const std::size_t whole = samples.size() - samples.size() % static_cast<std::size_t>(format_.channels);
    if (SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(whole * kBytesPerSample)) == 0)
        enqueuedFrames_ += static_cast<std::int64_t>(whole) / format_.channels;
}

std::int64_t SdlAudioSink::queuedFrames() const {
    std::lock_guard lock(mutex_);
    if (device_ == 0)
        return 0;
    return static_cast<std::int64_t>(SDL_GetQueuedAudioSize(device_)) / (kBytesPerSample * format_.channels);
}

std::int64_t SdlAudioSink::playedFrames() const {
    std::lock_guard lock(mutex_);
    if (device_ == 0)
        return 0;
    // SDL reports bytes: 8000 queued bytes of stereo are 8000 / (2 * 2) = 2000 frames. With 5000
    // frames accepted, 3000 have left the queue.
    const auto queued =
        static_cast<std::int64_t>(SDL_GetQueuedAudioSize(device_)) / (kBytesPerSample * format_.channels);
    return std::max<std::int64_t>(0, enqueuedFrames_ - queued);
}

void SdlAudioSink::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
    if (device_ != 0)
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

bool SdlAudioSink::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

void SdlAudioSink::close() {
    std::lock_guard lock(mutex_);
    if (device_ != 0) {
        SDL_ClearQueuedAudio(device_);
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    audio_.release();
    enqueuedFrames_ = 0;
}

// --- NullAudioSink ---

Status NullAudioSink::open(AudioFormat format) {
    if (format.sampleRate <= 0 || format.channels <= 0 || format.channels > 8)
        return Status::error("unsupported audio format");
    std::lock_guard lock(mutex_);
    format_ = format;
    open_ = true;
    ++openCount_;
    samples_.clear();
    playedBefore_ = {};
    // Play time runs from here although nothing is queued yet; enqueue() takes the empty stretch
    // out again.
    resumedAt_ = Clock::current().now();
    paused_ = false;
    playedAtClose_ = 0;
    return Status::ok();
}

AudioFormat NullAudioSink::format() const {
    std::lock_guard lock(mutex_);
    return format_;
}

void NullAudioSink::enqueue(std::span<const std::int16_t> samples) {
    std::lock_guard lock(mutex_);
    if (!open_)
        return;
    // A device that ran dry starts the new samples now, not in the past.
    const std::int64_t played = playedLocked();
    const std::int64_t total = static_cast<std::int64_t>(samples_.size()) / format_.channels;
    // Time went on after the last sample, so the position is wound back to the end of what is
    // held. With 8000 mono frames at 8000 Hz and 5 s gone, playedBefore_ becomes 1 s and counting
    // restarts now; otherwise the next 4 s of samples would count as played on arrival.
    if (played >= total && !paused_) {
        playedBefore_ = std::chrono::duration_cast<Clock::Duration>(
            std::chrono::duration<double>(static_cast<double>(total) / format_.sampleRate));
        resumedAt_ = Clock::current().now();
    }
    const std::size_t whole = samples.size() - samples.size() % static_cast<std::size_t>(format_.channels);
    samples_.insert(samples_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(whole));
}

// The caller holds mutex_, which cannot be locked twice. Adds the time banked before the last
// pause to the time since playing resumed: 1.5 s at 8000 Hz is 12000 frames, or fewer if fewer are
// held.
std::int64_t NullAudioSink::playedLocked() const {
    if (!open_)
        return 0;
    auto played = playedBefore_;
    if (!paused_)
        played += Clock::current().now() - resumedAt_;
    const auto seconds = std::chrono::duration<double>(played).count();
    const auto frames = static_cast<std::int64_t>(seconds * format_.sampleRate);
    return std::min<std::int64_t>(frames, static_cast<std::int64_t>(samples_.size()) / format_.channels);
}

std::int64_t NullAudioSink::playedFrames() const {
    std::lock_guard lock(mutex_);
    return playedLocked();
}

std::int64_t NullAudioSink::queuedFrames() const {
    std::lock_guard lock(mutex_);
    if (!open_)
        return 0;
    return static_cast<std::int64_t>(samples_.size()) / format_.channels - playedLocked();
}

void NullAudioSink::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    // A repeated pause would bank the same stretch twice, and a repeated resume would lose the
    // time since the first one.
    if (paused == paused_)
        return;
    const auto now = Clock::current().now();
    if (paused)
        playedBefore_ += now - resumedAt_;
    else
        resumedAt_ = now;
    paused_ = paused;
}

bool NullAudioSink::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

void NullAudioSink::close() {
    std::lock_guard lock(mutex_);
    if (!open_)
        return;
    // Taken while open_ is still true, since playedLocked() answers 0 for a closed stream. The
    // samples stay readable until the next open().
    playedAtClose_ = playedLocked();
    open_ = false;
}

std::vector<std::int16_t> NullAudioSink::samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

std::int64_t NullAudioSink::framesPlayedAtClose() const {
    std::lock_guard lock(mutex_);
    return open_ ? playedLocked() : playedAtClose_;
}

bool NullAudioSink::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

int NullAudioSink::openCount() const {
    std::lock_guard lock(mutex_);
    return openCount_;
}

}  // namespace av
