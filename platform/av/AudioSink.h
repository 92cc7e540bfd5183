#pragma once
// Where decoded sound goes: the speaker (SDL2) or, in tests and headless
// runs, a null sink that keeps every sample it was given and "plays" them at
// real-time pace on the current clock. Samples are signed 16-bit, channels
// interleaved. A sink is one stream: one voice clip, one movie's sound track.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/av/SdlAudio.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Result.h"

namespace av {

struct AudioFormat {
    int sampleRate = 8000;
    int channels = 1;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

class AudioSink {
  public:
    virtual ~AudioSink() = default;

    // Starts a stream of this format; what an earlier open queued is dropped.
    virtual foundation::Status open(AudioFormat format) = 0;
    virtual AudioFormat format() const = 0;
    // Queues interleaved frames behind what is already queued.
    virtual void enqueue(std::span<const std::int16_t> samples) = 0;
    // Frames the device has played since open(): the stream's position.
    virtual std::int64_t playedFrames() const = 0;
    // Frames queued and not yet played.
    virtual std::int64_t queuedFrames() const = 0;
    virtual void setPaused(bool paused) = 0;
    virtual bool isPaused() const = 0;
    // Stops at once and drops what is queued.
    virtual void close() = 0;
};

// The speaker: an SDL2 playback device of its own per sink, fed from a queue
// (SDL converts to what the device takes). Opens the SDL audio subsystem on
// first use.
class SdlAudioSink final : public AudioSink {
  public:
    SdlAudioSink();
    ~SdlAudioSink() override;

    foundation::Status open(AudioFormat format) override;
    AudioFormat format() const override;
    void enqueue(std::span<const std::int16_t> samples) override;
    std::int64_t playedFrames() const override;
    std::int64_t queuedFrames() const override;
    void setPaused(bool paused) override;
    bool isPaused() const override;
    void close() override;

  private:
    mutable std::mutex mutex_;
    std::uint32_t device_ = 0;
    detail::SdlAudioHold audio_;
    AudioFormat format_;
    std::int64_t enqueuedFrames_ = 0;
    bool paused_ = false;
};

// Keeps every sample and consumes them at the format's rate on the current
// clock, so a test advancing a virtual clock by 3 s sees 3 s played.
class NullAudioSink final : public AudioSink {
  public:
    NullAudioSink() = default;

    foundation::Status open(AudioFormat format) override;
    AudioFormat format() const override;
    void enqueue(std::span<const std::int16_t> samples) override;
    std::int64_t playedFrames() const override;
    std::int64_t queuedFrames() const override;
    void setPaused(bool paused) override;
    bool isPaused() const override;
    void close() override;

    // Everything enqueued since the last open(), interleaved.
    std::vector<std::int16_t> samples() const;
    // Frames that had been played when the stream was closed (or now, while open).
    std::int64_t framesPlayedAtClose() const;
    bool isOpen() const;
    int openCount() const;

  private:
    std::int64_t playedLocked() const;

    mutable std::mutex mutex_;
    AudioFormat format_;
    bool open_ = false;
    int openCount_ = 0;
    std::vector<std::int16_t> samples_;
    // Play time accumulated before the last pause, and when playing resumed.
    foundation::Clock::Duration playedBefore_{};
    foundation::Clock::TimePoint resumedAt_{};
    bool paused_ = false;
    std::int64_t playedAtClose_ = 0;
};

}  // namespace av
