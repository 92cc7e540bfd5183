#pragma once
// Where recorded sound comes from: the microphone (SDL2 capture) or a WAV
// file played into the recorder at real-time pace on the current clock (tests,
// and machines without a microphone). A source delivers signed 16-bit mono
// frames at the rate asked for, in blocks, on a thread of its own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Result.h"

namespace av {

class AudioSource {
  public:
    using SampleBlock = std::function<void(std::span<const std::int16_t> mono)>;
    // Called once when the source can deliver no more (end of file, device
    // lost); `ok` false when it stopped on an error.
    using EndBlock = std::function<void(bool ok, const std::string& why)>;

    virtual ~AudioSource() = default;

    virtual foundation::Status start(int sampleRate, SampleBlock onSamples, EndBlock onEnd) = 0;
    // After stop() returns no block is called any more.
    virtual void stop() = 0;
    // A short description for traces and the window ("microphone", "file x.wav").
    virtual std::string name() const = 0;
};

// The default capture device through SDL2.
class SdlMicrophoneSource final : public AudioSource {
  public:
    SdlMicrophoneSource();
    ~SdlMicrophoneSource() override;
    foundation::Status start(int sampleRate, SampleBlock onSamples, EndBlock onEnd) override;
    void stop() override;
    std::string name() const override { return "microphone"; }

    // Whether SDL sees any capture device.
    static bool available();

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Plays a WAV file (PCM 8/16-bit, any rate and channel count; mixed to mono
// and resampled to the rate asked) in 20 ms blocks on the current clock.
// After the file's end it ends the stream (`onEnd(true)`), unless it loops.
class WavFileSource final : public AudioSource {
  public:
    explicit WavFileSource(std::filesystem::path file, bool loop = false);
    ~WavFileSource() override;
    foundation::Status start(int sampleRate, SampleBlock onSamples, EndBlock onEnd) override;
    void stop() override;
    std::string name() const override;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The mono frames of a WAV file at `sampleRate`; a clear error for anything
// that is not a PCM WAV of sane size.
foundation::Result<std::vector<std::int16_t>> readWavMono(const std::filesystem::path& file, int sampleRate);
// Writes 16-bit mono PCM as a WAV file (fixtures, the devserver's clips).
foundation::Status writeWavMono(const std::filesystem::path& file, std::span<const std::int16_t> mono,
                                int sampleRate);

}  // namespace av
