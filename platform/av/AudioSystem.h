#pragma once
// The phone's sound hardware, as the app reaches it: sinks for playback and
// the source of recordings. The app installs the SDL2 system at start (with
// the file source when the machine has no microphone); tests install a null
// system whose sinks keep what they were given.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/av/AudioSink.h"
#include "platform/av/AudioSource.h"

namespace av {

class AudioSystem {
  public:
    virtual ~AudioSystem() = default;

    virtual std::shared_ptr<AudioSink> makeSink() = 0;
    // Null when there is nothing to record from.
    virtual std::unique_ptr<AudioSource> makeInput() = 0;
    virtual bool inputAvailable() const = 0;

    static AudioSystem& current();
    static std::shared_ptr<AudioSystem> currentShared();
    static void setCurrent(std::shared_ptr<AudioSystem> system);
};

// SDL2 speakers; the microphone when SDL sees one, else the fallback file
// (a WAV played over and over as if spoken) when one is given, else no input.
class SdlAudioSystem final : public AudioSystem {
  public:
    explicit SdlAudioSystem(std::filesystem::path fallbackInputWav = {});
    std::shared_ptr<AudioSink> makeSink() override;
    std::unique_ptr<AudioSource> makeInput() override;
    bool inputAvailable() const override;

  private:
    std::filesystem::path fallbackInputWav_;
};

// Null sinks that it keeps, and a WAV file played over and over as the
// microphone (none: no input).
class NullAudioSystem final : public AudioSystem {
  public:
    explicit NullAudioSystem(std::filesystem::path inputWav = {});
    std::shared_ptr<AudioSink> makeSink() override;
    std::unique_ptr<AudioSource> makeInput() override;
    bool inputAvailable() const override;

    void setInputWav(std::filesystem::path inputWav);
    // Every sink made so far, oldest first.
    std::vector<std::shared_ptr<NullAudioSink>> sinks() const;

  private:
    mutable std::mutex mutex_;
    std::filesystem::path inputWav_;
    std::vector<std::shared_ptr<NullAudioSink>> sinks_;
};

// Installs a NullAudioSystem for the life of a test, then puts back the previous one.
class ScopedNullAudioSystem {
  public:
    explicit ScopedNullAudioSystem(std::filesystem::path inputWav = {});
    ~ScopedNullAudioSystem();
    ScopedNullAudioSystem(const ScopedNullAudioSystem&) = delete;
    ScopedNullAudioSystem& operator=(const ScopedNullAudioSystem&) = delete;

    NullAudioSystem& system() { return *system_; }
    NullAudioSystem* operator->() { return system_.get(); }

  private:
    std::shared_ptr<NullAudioSystem> system_;
    std::shared_ptr<AudioSystem> previous_;
};

}  // namespace av
