#pragma once
// The phone's system sounds and vibration, as the engine uses them. The app
// installs a player for its platform; tests install RecordingSoundPlayer.

#include <string>

namespace messaging {

class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;

    // Plays a short sound resource of the app's bundle ("sms-received1.caf").
    virtual void playSystemSound(const std::string& resource) = 0;
    virtual void vibrate() = 0;
};

// A player that makes no sound: the desktop build without audio.
class SilentSoundPlayer final : public SoundPlayer {
  public:
    void playSystemSound(const std::string&) override {}
    void vibrate() override {}
};

}  // namespace messaging
