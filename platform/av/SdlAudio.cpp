#include "platform/av/SdlAudio.h"

#include <SDL.h>

#include <mutex>

namespace av::detail {

bool ensureSdlAudio(std::string* why) {
    static std::once_flag once;
    static bool ok = false;
    static std::string error;
    std::call_once(once, [] {
        ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!ok)
            error = SDL_GetError();
    });
    if (!ok && why)
        *why = error;
    return ok;
}

}  // namespace av::detail
