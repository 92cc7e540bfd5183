#include "platform/av/SdlAudio.h"

#include <SDL.h>

#include <mutex>

namespace av::detail {
namespace {

// Sinks and sources open on different threads; SDL's start and stop of a
// subsystem are not safe to run at once.
std::mutex& subsystemMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

bool SdlAudioHold::acquire(std::string* why) {
    if (held_)
        return true;
    std::lock_guard lock(subsystemMutex());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why)
            *why = SDL_GetError();
        return false;
    }
    held_ = true;
    return true;
}

void SdlAudioHold::release() {
    if (!held_)
        return;
    std::lock_guard lock(subsystemMutex());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    held_ = false;
}

}  // namespace av::detail
