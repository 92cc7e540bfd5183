#pragma once
// SDL's events as the input translator takes them. Kept apart from the
// window so the mapping is tested without a display.

#include <optional>

#include "platform/render/InputTranslator.h"

union SDL_Event;

namespace render {

// Null for events that mean nothing on the phone's screen (other buttons,
// other keys, window events other than losing focus). `zoom` is window
// pixels per screen point.
std::optional<InputEvent> toInputEvent(const SDL_Event& event, double zoom);

// Whether a window event takes the app off the screen (false: minimised or
// hidden) or brings it back (true: restored, shown, maximised); null for
// every other event.
std::optional<bool> toVisibility(const SDL_Event& event);

}  // namespace render
