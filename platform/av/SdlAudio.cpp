#include "platform/av/SdlAudio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace av::detail {
namespace {

// Sinks and sources open on different threads; SDL's start and stop of a
// subsystem are not safe to run at once.
std::mutex& subsystemMutex() {
    static std::mutex mutex;
    return mutex;
}

// ALSA's library writes every failure of its own to standard error (about
// nine lines each time a device is looked for on a machine without a sound
// card, so one for every message that plays a tone). Its lines are kept
// here instead; the last one joins the reason a device did not open, which
// the app says once.
std::mutex& alsaMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& lastAlsaLine() {
    static std::string line;
    return line;
}

void keepAlsaLine(const char* file, int line, const char* function, int err,
                  const char* format, ...) {
    (void)file;
    (void)line;
    (void)function;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string kept = text;
    if (err != 0)
        kept += std::string(": ") + std::strerror(err);
    std::lock_guard lock(alsaMutex());
    lastAlsaLine() = std::move(kept);
}

// SDL loads ALSA's library by name when its ALSA driver starts; loaded here
// first, it is the same library SDL then uses, and its handler is ours.
void quietAlsaOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!alsa)
            return;  // no ALSA here: nothing to quieten; the library stays loaded
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&keepAlsaLine);
    });
}

}  // namespace

std::string takeLastAlsaLine() {
    std::lock_guard lock(alsaMutex());
    return std::exchange(lastAlsaLine(), std::string());
}

bool SdlAudioHold::acquire(std::string* why) {
    if (held_)
        return true;
    quietAlsaOnce();
    std::lock_guard lock(subsystemMutex());
    // TERM and INT stay the app's own (SDL's events, which audio starts,
    // would take them into a quit event).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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
