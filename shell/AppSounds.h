#pragma once
// The app's sound: the audio system it plays and records through, its short
// sounds, and the engine's new-message sound on top of them.
//
// With a window the speakers and the microphone are SDL2's; a machine
// without a microphone records the stand-in clip of the resources
// ("microphone-standin.wav", played over and over as if spoken). Headless,
// sound goes to null sinks and the stand-in clip is the microphone.

#include <filesystem>
#include <functional>
#include <string>

#include "messaging/platform/SoundPlayer.h"
#include "shell/AppConfiguration.h"

namespace shell {

// The system sounds of the resources folder; the phone's vibration has no
// device here, so whoever listens (the window) is told instead.
class AppSoundPlayer final : public messaging::SoundPlayer {
  public:
    explicit AppSoundPlayer(std::function<void(const std::string& hint)> hint = nullptr)
        : hint_(std::move(hint)) {}

    void playSystemSound(const std::string& resource) override;
    void vibrate() override;

  private:
    std::function<void(const std::string&)> hint_;
};

// Installs the audio system and points the short sounds at `resources`/sounds.
void prepareAudio(const AppConfiguration& config, const std::filesystem::path& resources);

}  // namespace shell
