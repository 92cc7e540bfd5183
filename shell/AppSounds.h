#pragma once
// The app's sound: the audio system it plays and records through, its short
// sounds, and the engine's new-message sound on top of them.
//
// With a window the speakers and the microphone are SDL2's; a machine
// without a microphone records the stand-in clip of the resources
// ("microphone-standin.wav", played over and over as if spoken). Headless,
// sound goes to null sinks and the stand-in clip is the microphone.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "messaging/platform/SoundPlayer.h"
#include "shell/AppConfiguration.h"

namespace shell {

// The system sounds of the resources folder. The phone's vibration has no
// device here: it goes to `vibrate`, the app's vibration stand-in. A machine
// without a sound device is told once, at the first sound that cannot play,
// not at every message.
class AppSoundPlayer final : public messaging::SoundPlayer {
  public:
    explicit AppSoundPlayer(std::function<void()> vibrate = nullptr) : vibrate_(std::move(vibrate)) {}

    void playSystemSound(const std::string& resource) override;
    void vibrate() override;

  private:
    std::function<void()> vibrate_;
    std::atomic<bool> toldNoSound_{false};
};

// Installs the audio system and points the short sounds at `resources`/sounds.
void prepareAudio(const AppConfiguration& config, const std::filesystem::path& resources);

}  // namespace shell
