/*
 * Plays short sounds through the shared sound table, hands vibration to a callback that may be
 * empty, and chooses the process-wide audio system, null or SDL.
 */
#include "shell/AppSounds.h"

#include <iostream>

#include "platform/av/AudioSystem.h"
#include "platform/av/SystemSounds.h"

namespace shell {

void AppSoundPlayer::playSystemSound(const std::string& resource) {
    auto played = av::SystemSounds::shared().play(resource);
    // The exchange runs only after a failed play, so a sound that works leaves the flag unset;
    // being atomic, it lets one thread report.
    if (played || toldNoSound_.exchange(true))
        return;
    std::cerr << "vesko: sound " << resource << ": " << played.message()
              << " (said once; later sounds that cannot play are not reported)\n";
}

void AppSoundPlayer::vibrate() {
    if (vibrate_)
        vibrate_();
}

void prepareAudio(const AppConfiguration& config, const std::filesystem::path& resources) {
    const auto standin = resources / "sounds" / "microphone-standin.wav";
    if (config.headless)
        av::AudioSystem::setCurrent(std::make_shared<av::NullAudioSystem>(standin));
    else
        av::AudioSystem::setCurrent(std::make_shared<av::SdlAudioSystem>(standin));
    av::SystemSounds::shared().reset(resources / "sounds");
}

}  // namespace shell
